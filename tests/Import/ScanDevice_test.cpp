// The folder and device scan: the picture walk, its ids, its details, and the counting dialog.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <stack>
#include <thread>

#include "DB/COvideraDB.h"
#include "Import/CScanDeviceWindow.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/ImportFixtures.h"
#include "support/PictureFixtures.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"
#include "tools/WinUtils.h"

namespace tz::test
{
namespace
{
// The scan's threads read this clock while the test thread sets the step, so both are atomic. It
// is not reset between tests, and so just the difference between two readings has a meaning.
std::atomic<quint32> g_nScanClock{1000};
std::atomic<quint32> g_nScanStep{0};
// Moves the clock by the step and returns the new reading. With step 0 time stands still; with 301
// the readings go 1000, 1301, 1602, so any two of them are more than 300 ms apart and a limit of
// 300 ms has passed at each look.
quint32 scanClock()
{
    return g_nScanClock += g_nScanStep;
}

// Gives each test its own folder of real files and runs the real scan thread over it. The lister,
// the reader count and the tick clock are process-wide hooks rather than members, so a test that
// sets one depends on TearDown to undo it.
class CScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        m_strRoot = QDir::cleanPath(m_oDir.path());
    }
    // The listers installed by the tests capture locals by reference. Left in place, one would be
    // called by the next test's scan after those locals are gone.
    void TearDown() override
    {
        CScanDeviceThread::setLister({});
        CScanDeviceThread::setDetailsReaderCount(0);
        g_setTickCountClock(nullptr);
        g_nScanStep = 0;
    }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }
    QString path(const QString& s) const { return m_strRoot + QLatin1Char('/') + s; }
    // Writes a square JPEG with four coloured quarters, creating its folders first, and returns
    // the full path so that the call can be nested in fileBytes(). A failure is reported with
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    QString jpeg(const QString& s, int nSide = 16)
    {
        QDir().mkpath(QFileInfo(path(s)).absolutePath());
        EXPECT_TRUE(writePicture(quadrantImage(QSize(nSide, nSide), Qt::red, Qt::green, Qt::blue, Qt::white), path(s),
                                 FIF_JPEG));
        return path(s);
    }
    // Writes the bytes as they are. Opening with WriteOnly cuts an existing file to nothing first,
    // which lets a test replace a good picture by its own first 30 bytes.
    void text(const QString& s, const QByteArray& ba)
    {
        QDir().mkpath(QFileInfo(path(s)).absolutePath());
        QFile f(path(s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ba);
    }
    // The thread run to its end on this thread's behalf.
    QMap<quint64, SImportItemInfo> scan(const QStringList& lstPaths, bool bDetails,
                                        QList<QList<int>>* pCounters = nullptr)
    {
        CScanDeviceThread thread(lstPaths, bDetails, nullptr);
        // The direct connection runs the lambda inside the scan thread at the moment of the emit.
        // A queued one would not be delivered here, since this thread blocks in wait() and runs no
        // event loop. The caller's list needs no lock because it is read after the thread has
        // ended.
        QObject::connect(
            &thread, &CScanDeviceThread::signal_counters, &thread,
            [pCounters](int a, int b, int c)
            {
                if (pCounters)
                    *pCounters << QList<int>{a, b, c};
            },
            Qt::DirectConnection);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        return thread.result();
    }
    // QMap iterates in ascending key order and the keys come from a rising counter, so this list
    // is also the order in which the walk found the pictures.
    static QStringList pathsOf(const QMap<quint64, SImportItemInfo>& map)
    {
        QStringList lst;
        for (const SImportItemInfo& info : map)
            lst << info.strPath;
        return lst;
    }
    // Builds a tree in which each unwanted file fails for its own reason: a plain text, a text
    // named .jpg, a JPEG without an extension, a hidden file, a link to a file, a link to a
    // folder, and a picture in a hidden folder. A scan of "t" should keep t/a.jpg, t/b.png and
    // t/sub/c.jpg.
    void makeFixtureTree()
    {
        jpeg(QStringLiteral("t/a.jpg"));
        ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white),
                                 path(QStringLiteral("t/b.png")), FIF_PNG));
        text(QStringLiteral("t/notes.txt"), "notes");
        text(QStringLiteral("t/fake.jpg"), "this is text");
        // The bytes are a real JPEG, so the missing extension alone can keep it out. It is the
        // reverse of fake.jpg, whose name fits and whose contents do not.
        QFile::copy(path(QStringLiteral("t/a.jpg")), path(QStringLiteral("t/noext")));
        jpeg(QStringLiteral("t/.h.jpg"));
        QFile::link(path(QStringLiteral("t/a.jpg")), path(QStringLiteral("t/link-a.jpg")));
        jpeg(QStringLiteral("t/sub/c.jpg"));
        QFile::link(path(QStringLiteral("t/sub")), path(QStringLiteral("t/link-sub")));
        jpeg(QStringLiteral("t/.cache/d.jpg"));
    }

    // The XXXXXX is replaced by a unique suffix, and the folder is deleted with the fixture
    // object, so no test sees the files of another.
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/scan-XXXXXX")};
    // Kept in cleaned form because the tests compare the paths found by the scan with path() as
    // plain strings.
    QString m_strRoot;
};

// Runs the scan without details: name, size and file times are filled in, while the date taken,
// the pixel size and the preview stay at zero or empty.
TEST_F(CScanTest, WalkFindsThePicturesOnlyInKeyOrder)
{
    makeFixtureTree();
    const QMap<quint64, SImportItemInfo> map = scan({path(QStringLiteral("t"))}, false);
    EXPECT_EQ(pathsOf(map), (QStringList{path(QStringLiteral("t/a.jpg")), path(QStringLiteral("t/b.png")),
                                         path(QStringLiteral("t/sub/c.jpg"))}));
    const SImportItemInfo& a = map.first();
    EXPECT_EQ(a.strName, QStringLiteral("a.jpg"));
    EXPECT_EQ(a.nSize, QFileInfo(a.strPath).size());
    qint64 nCreated = 0;
    qint64 nModified = 0;
    // The expected times are read from the file itself, since the moment of writing cannot be
    // known beforehand.
    ASSERT_TRUE(g_fileTimes(a.strPath, &nCreated, &nModified));
    EXPECT_EQ(a.nCreated, nCreated);
    EXPECT_EQ(a.nModified, nModified);
    EXPECT_EQ(a.nTaken, 0);
    EXPECT_EQ(a.nWidth, 0);
    EXPECT_TRUE(a.preview.isEmpty());
    EXPECT_EQ(a.nInCatalog, 0);
    for (const quint64 nKey : map.keys())
        EXPECT_TRUE(CContentProvider::isTemporaryId(nKey));
}

TEST_F(CScanTest, IdsAreFreshAcrossThreads)
{
    const quint64 nFirst = g_newImportItemId();
    EXPECT_EQ(nFirst & CContentProvider::c_nTemporaryBit, CContentProvider::c_nTemporaryBit);
    // Two calls in a row give neighbouring numbers as long as nobody else draws an id in between,
    // so this check has to run before the threads below are started.
    EXPECT_EQ(g_newImportItemId(), nFirst + 1);
    // Each thread fills its own vector, so the test needs no lock of its own. The four vectors
    // exist before the first thread starts and the outer one does not grow, which keeps the
    // captured references valid.
    std::vector<std::vector<quint64>> vecIds(4);
    std::vector<std::thread> vecThreads;
    for (auto& ids : vecThreads.empty() ? vecIds : vecIds)
        vecThreads.emplace_back(
            [&ids]
            {
                for (int i = 0; i < 10000; ++i)
                    ids.push_back(g_newImportItemId());
            });
    for (std::thread& t : vecThreads)
        t.join();
    std::set<quint64> setAll;
    for (const auto& ids : vecIds)
        for (const quint64 n : ids)
        {
            EXPECT_TRUE(CContentProvider::isTemporaryId(n));
            // The set drops duplicates, so it reaches 4 x 10000 = 40000 members just when no id
            // was handed out twice.
            setAll.insert(n);
        }
    EXPECT_EQ(setAll.size(), 40000u);
}

// With details on, a picture gets its date, model, size and preview from its contents. The second
// half catalogues one of the two pictures and scans again, to see the mark change for that one and
// not for the other.
TEST_F(CScanTest, DetailsReadTheDateModelSizeAndPreviewAndTheCatalogue)
{
    SCameraJpeg spec;
    spec.baDateTaken = "2009:03:05 12:30:00";
    spec.baModel = "Камера Z";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("d"))));
    ASSERT_TRUE(writeCameraJpeg(path(QStringLiteral("d/a.jpg")), spec));
    jpeg(QStringLiteral("d/b.jpg"), 20);
    const QByteArray baJpeg = fileBytes(jpeg(QStringLiteral("d/c.jpg"), 64));
    // Overwrites the finished JPEG with its first 30 bytes. The name and the start still look like
    // a picture, but no pixel size can be read, so the list below has no entry for c.jpg.
    text(QStringLiteral("d/c.jpg"), baJpeg.left(30));
    QMap<quint64, SImportItemInfo> map = scan({path(QStringLiteral("d"))}, true);
    ASSERT_EQ(pathsOf(map), (QStringList{path(QStringLiteral("d/a.jpg")), path(QStringLiteral("d/b.jpg"))}));
    const SImportItemInfo a = map.first();
    // Compared to the minute; the seconds of the date in the file are not part of this check.
    EXPECT_EQ(g_fileTimeToDateTime(a.nTaken).toString(QStringLiteral("yyyy-MM-dd hh:mm")),
              QStringLiteral("2009-03-05 12:30"));
    EXPECT_EQ(a.strModel, QStringLiteral("Камера Z"));
    EXPECT_EQ(QSize(a.nWidth, a.nHeight), spec.size);
    EXPECT_FALSE(a.preview.isEmpty());
    const SImportItemInfo b = map.last();
    EXPECT_EQ(b.nTaken, b.nCreated) << "no date: the creation time";
    EXPECT_EQ(QSize(b.nWidth, b.nHeight), QSize(20, 20));
    EXPECT_EQ(b.nInCatalog, 0);

    // Catalogued, the picture is known on the next scan.
    const quint64 nFolder = db().addFolderChain(path(QStringLiteral("d")));
    bool bExisted = false;
    // A nonzero result is the id of the new picture. The folder chain has to exist first, because
    // its id is passed in here.
    ASSERT_NE(db().addImage(&bExisted, {nFolder}, QStringLiteral("b.jpg"), b.strPath, true, false, nullptr, false), 0u);
    // A new scan is needed because the entries already held in the map are copies made before the
    // picture was catalogued.
    map = scan({path(QStringLiteral("d"))}, true);
    EXPECT_EQ(map.last().nInCatalog, 1);
    EXPECT_EQ(map.first().nInCatalog, 0);
}

// The details read on several threads give what one thread reading each picture in turn gives: the same
// entries with every field in the same order, the same counters after each item, and a stop seen after the
// same item.
TEST_F(CScanTest, DetailsOnSeveralReadersMatchOneReader)
{
    // The folder follows i % 3 and the kind of file i % 4, so each pair comes up once in twelve
    // numbers. With 24 files each of the three folders holds eight, two of each kind. The numbers
    // are padded to two digits so that sorting by name equals sorting by number.
    for (int i = 0; i < 24; ++i)
    {
        const QString strName = QStringLiteral("p/f%1/IMG_%2.jpg").arg(i % 3).arg(i, 2, 10, QLatin1Char('0'));
        if (i % 4 == 0)
        {
            SCameraJpeg spec;
            // The seconds run from 10 to 30 and the model carries the number, so details attached
            // to the wrong picture would show up in the comparison.
            spec.baDateTaken = QByteArray("2009:03:05 12:30:") + QByteArray::number(10 + i);
            spec.baModel = "Камера " + QByteArray::number(i);
            // Pictures 0, 8 and 16 are marked as turned, the other camera pictures as upright.
            spec.nOrientation = i % 8 == 0 ? 6 : 1;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path(strName)).absolutePath()));
            ASSERT_TRUE(writeCameraJpeg(path(strName), spec));
        }
        else if (i % 4 == 1)
            jpeg(strName, 8 + i);
        else if (i % 4 == 2)
            text(strName, fileBytes(jpeg(strName, 32)).left(30)); // no pixel size: a file, no entry
        else
            text(QString(strName).replace(QStringLiteral(".jpg"), QStringLiteral(".txt")), "notes");
    }
    // What one run leaves for comparison: its entries as text and its counter triples in the order
    // they were sent.
    struct SRun
    {
        QStringList lstEntries;
        QList<QList<int>> lstCounters;
    };
    // Every field of each entry as text, in key order.
    const auto describe = [](const QMap<quint64, SImportItemInfo>& map)
    {
        // The key is checked but left out of the text. Ids come from a counter that goes on from
        // run to run, so including them would make equal runs differ.
        QStringList lst;
        quint64 nLast = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
        {
            EXPECT_GT(it.key(), nLast) << "ids drawn in walk order";
            nLast = it.key();
            const SImportItemInfo& info = it.value();
            // An empty preview has to be tested before getIface() is used. It is described by a
            // default QSize, which prints as -1x-1.
            const QSize preview = info.preview.isEmpty() ? QSize() : info.preview.getIface()->size();
            lst << QStringLiteral("%1|%2|%3|%4|%5|%6|%7x%8|%9|%10x%11")
                       .arg(info.strPath, info.strName, info.strModel)
                       .arg(info.nCreated)
                       .arg(info.nModified)
                       .arg(info.nTaken)
                       .arg(info.nWidth)
                       .arg(info.nHeight)
                       .arg(info.nSize)
                       .arg(preview.width())
                       .arg(preview.height());
        }
        return lst;
    };
    // Scans "p" with the given number of readers and returns the result. nStopAtFiles is the file
    // count at which the scan is stopped; -1 matches no count, so the scan runs to its end.
    const auto run = [&](int nReaders, int nStopAtFiles)
    {
        CScanDeviceThread::setDetailsReaderCount(nReaders);
        g_setTickCountClock(&scanClock);
        // More than 300 ms per reading, so that the counters are sent after each item and the runs
        // can be compared item by item.
        g_nScanStep = 301;
        SRun result;
        CScanDeviceThread thread({path(QStringLiteral("p"))}, true, nullptr);
        QObject::connect(
            &thread, &CScanDeviceThread::signal_counters, &thread,
            [&](int a, int b, int c)
            {
                // Runs in the emitting thread through the direct connection, so stop() takes
                // effect at that very item. A queued call would arrive at some later item and the
                // stopped runs could not be compared.
                result.lstCounters << QList<int>{a, b, c};
                if (b == nStopAtFiles)
                    thread.stop();
            },
            Qt::DirectConnection);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        result.lstEntries = describe(thread.result());
        CScanDeviceThread::setDetailsReaderCount(0);
        return result;
    };
    // The run with one reader is the yardstick for the parallel runs further down.
    const SRun whole = run(1, -1);
    // Per folder of 8: two camera pictures, two plain ones; the cut files and the texts give none.
    ASSERT_EQ(whole.lstEntries.size(), 12);
    // The last folder is walked first; its first picture has no metadata, its camera picture is turned.
    EXPECT_TRUE(whole.lstEntries.first().startsWith(path(QStringLiteral("p/f2/IMG_05.jpg")) + QLatin1Char('|')));
    const QStringList lstCamera =
        whole.lstEntries.filter(QRegularExpression(QStringLiteral("^") + path(QStringLiteral("p/f2/IMG_08.jpg\\|"))));
    ASSERT_EQ(lstCamera.size(), 1);
    EXPECT_TRUE(lstCamera.first().contains(QStringLiteral("|Камера 8|"))) << qPrintable(lstCamera.first());
    // The last field is the preview's size. It is taller than wide for picture 8, whose
    // orientation 6 asks for a quarter turn.
    EXPECT_TRUE(lstCamera.first().endsWith(QStringLiteral("|120x160"))) << qPrintable(lstCamera.first());
    EXPECT_EQ(whole.lstCounters.size(), 24 + 3) << "after every item: the files and the three folders";
    // The folder walked first holds eight files, the texts among them, so a stop at the seventh
    // falls inside a folder and not on its border.
    const SRun stopped = run(1, 7);
    ASSERT_FALSE(stopped.lstEntries.isEmpty());
    EXPECT_LT(stopped.lstEntries.size(), whole.lstEntries.size());
    // A stopped scan keeps what it had found so far: its entries are the beginning of the full
    // list, with no gaps.
    EXPECT_EQ(stopped.lstEntries, whole.lstEntries.mid(0, stopped.lstEntries.size()));
    for (const int nReaders : {2, 4})
    {
        SCOPED_TRACE(nReaders);
        const SRun parallel = run(nReaders, -1);
        EXPECT_EQ(parallel.lstEntries, whole.lstEntries);
        EXPECT_EQ(parallel.lstCounters, whole.lstCounters);
        const SRun parallelStopped = run(nReaders, 7);
        EXPECT_EQ(parallelStopped.lstEntries, stopped.lstEntries);
        EXPECT_EQ(parallelStopped.lstCounters, stopped.lstCounters);
    }
}

// Hands the scan four sorts of path at once: a picture, a text file, a path that does not exist
// and a folder. The text and the missing path are passed over without ending the scan, and the
// folder after them is still walked.
TEST_F(CScanTest, FilesGivenDirectlyAndMissingPaths)
{
    makeFixtureTree();
    QList<QList<int>> lstCounters;
    g_setTickCountClock(&scanClock);
    g_nScanStep = 301;
    const QMap<quint64, SImportItemInfo> map =
        scan({path(QStringLiteral("t/a.jpg")), path(QStringLiteral("t/notes.txt")), path(QStringLiteral("missing")),
              path(QStringLiteral("t/sub"))},
             false, &lstCounters);
    ASSERT_EQ(pathsOf(map), (QStringList{path(QStringLiteral("t/a.jpg")), path(QStringLiteral("t/sub/c.jpg"))}));
    EXPECT_EQ(map.first().strName, g_shellDisplayName(path(QStringLiteral("t/a.jpg"))));
    // Only the walk of "sub" counts: one item, before its folder's listing ended.
    EXPECT_EQ(lstCounters, (QList<QList<int>>{{0, 1, 1}}));
}

// The exclusion is compared with regard to case: "x/skip" hides that folder and "deeper" below it,
// while "x/SKIP" is another folder and is still walked. This needs a file system that tells the
// two names apart.
TEST_F(CScanTest, ExcludedSubfolderIsSkippedWithEverythingBelow)
{
    jpeg(QStringLiteral("x/a.jpg"));
    jpeg(QStringLiteral("x/skip/b.jpg"));
    jpeg(QStringLiteral("x/skip/deeper/c.jpg"));
    jpeg(QStringLiteral("x/SKIP/d.jpg"));
    std::stack<QString> stkOld;
    db().excludedFolders(stkOld);
    // The list is copied and extended, because setExcludedFolders() gets the whole list and the
    // former entries have to stay in it. The untouched stkOld serves to put things back.
    std::stack<QString> stkNew = stkOld;
    stkNew.push(path(QStringLiteral("x/skip")));
    db().setExcludedFolders(stkNew);
    const QMap<quint64, SImportItemInfo> map = scan({path(QStringLiteral("x"))}, false);
    // The catalogue is one object for the whole process, so the former list has to return before
    // other tests scan.
    db().setExcludedFolders(stkOld);
    EXPECT_EQ(pathsOf(map), (QStringList{path(QStringLiteral("x/a.jpg")), path(QStringLiteral("x/SKIP/d.jpg"))}));
}

TEST_F(CScanTest, CountersEmitEveryItemOnlyAfter300ms)
{
    makeFixtureTree();
    g_setTickCountClock(&scanClock);
    QList<QList<int>> lstCounters;
    // With the step still 0 the clock shows no time passing, so the 300 ms are not reached however
    // long the scan really takes. The list stays empty and can be reused below.
    scan({path(QStringLiteral("t"))}, false, &lstCounters);
    EXPECT_TRUE(lstCounters.isEmpty()) << "a still clock: never";
    g_nScanStep = 301;
    // A triple holds folders finished, files seen and pictures found. A folder counts when its
    // listing has ended: the item "sub" itself still sends 0 folders, while c.jpg inside it sends
    // 1, for the root. A link leaves the numbers as they were but still causes a message.
    scan({path(QStringLiteral("t"))}, false, &lstCounters);
    // Root items: a.jpg, b.png, fake.jpg, link-a.jpg, link-sub, noext, notes.txt, sub; then sub's c.jpg. The
    // links are neither counted nor entered; the final counts (2, 6, 3) are never sent.
    EXPECT_EQ(lstCounters,
              (QList<QList<int>>{
                  {0, 1, 1}, {0, 2, 2}, {0, 3, 2}, {0, 3, 2}, {0, 3, 2}, {0, 4, 2}, {0, 5, 2}, {0, 5, 2}, {1, 6, 3}}));
}

// Uses the lister hook to make one folder refuse its listing and to delete another in the middle
// of the scan. Neither may end the scan or mark it as cancelled.
TEST_F(CScanTest, UnreadableOrVanishingFoldersAreSkipped)
{
    jpeg(QStringLiteral("u/a.jpg"));
    jpeg(QStringLiteral("u/locked/b.jpg"));
    jpeg(QStringLiteral("u/gone/c.jpg"));
    jpeg(QStringLiteral("u/z/d.jpg"));
    const QString strLocked = path(QStringLiteral("u/locked"));
    const QString strGone = path(QStringLiteral("u/gone"));
    CScanDeviceThread::setLister(
        [&](const QString& strFolder, QList<platform::shell::SShellItem>& rItems)
        {
            if (strFolder == strLocked)
                return false;
            // Subfolders are walked from the last name to the first, so "z" is listed before
            // "gone". At this point "gone" is already known from the listing of "u" and disappears
            // before its own turn comes.
            if (strFolder == path(QStringLiteral("u/z")))
                QDir(strGone).removeRecursively();
            return platform::shell::enumerate(strFolder, platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS,
                                              rItems);
        });
    QStringList lstPaths{path(QStringLiteral("u"))};
    auto* pWindow = new CScanDeviceWindow(lstPaths, false, nullptr);
    QSignalSpy scanned(pWindow, &CScanDeviceWindow::signal_Scanned);
    ASSERT_TRUE(scanned.wait(20000));
    // False stands for a scan that was not cancelled; skipped folders do not count as a failure.
    EXPECT_FALSE(pWindow->scanResult());
    EXPECT_FALSE(pWindow->isInterrupted());
    EXPECT_EQ(pathsOf(pWindow->items()),
              (QStringList{path(QStringLiteral("u/a.jpg")), path(QStringLiteral("u/z/d.jpg"))}));
    delete pWindow;
}

// Checks the fixed layout of the dialog and then calls its counter slot by hand. The path list is
// empty, so no counts from a real scan get mixed into the label.
TEST_F(CScanTest, CountersTextAndTheForm)
{
    QStringList lstPaths;
    CScanDeviceWindow window(lstPaths, false, nullptr);
    EXPECT_EQ(window.width(), 439);
    EXPECT_EQ(window.minimumWidth(), 439);
    EXPECT_EQ(window.maximumWidth(), 439);
    EXPECT_EQ(window.minimumHeight(), 120);
    EXPECT_EQ(window.maximumHeight(), 127);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Производится сканирование устройства"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
    const auto* pBar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_TRUE(pBar);
    EXPECT_EQ(pBar->minimumSize(), QSize(352, 15));
    EXPECT_EQ(pBar->maximumSize(), QSize(352, 15));
    // A Qt progress bar whose minimum and maximum are both 0 shows a moving busy sign; the number
    // of items is not known in advance.
    EXPECT_EQ(pBar->maximum(), 0);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("pb_Interrupt"))->text(), QStringLiteral("Прервать"));
    const auto* pCancel = window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
    EXPECT_EQ(pCancel->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(pCancel->isDefault());
    const auto* pLabel = window.findChild<QLabel*>(QStringLiteral("label_3"));
    EXPECT_TRUE(pLabel->text().isEmpty());
    struct SCase
    {
        int a, b, c;
        const char* szText;
    };
    // Russian has three plural forms, chosen by the last digits: 1 and 21 take the singular, 2
    // takes the second form, and 0, 5, 11 and 112 the third, as 11 to 14 are exceptions. The verb
    // at the start follows the number of folders in the same way.
    for (const SCase& c : {SCase{1, 5, 2, "Просканирована 1 папка и 5 файлов, найдено 2 изображения"},
                           SCase{2, 1, 0, "Просканированы 2 папки и 1 файл, найдено 0 изображений"},
                           SCase{11, 21, 112, "Просканировано 11 папок и 21 файл, найдено 112 изображений"}})
    {
        window.slot_counters(c.a, c.b, c.c);
        EXPECT_EQ(pLabel->text(), QString::fromUtf8(c.szText));
    }
    window.thread()->wait();
}

// Ends the same scan in four ways: by itself, by Interrupt, by Cancel and by closing the window.
// Interrupt sets both flags, Cancel and closing set just the first.
TEST_F(CScanTest, TheEndOfTheScanAsATable)
{
    for (int i = 0; i < 30; ++i)
        jpeg(QStringLiteral("e/f%1/IMG_%2.JPG").arg(i % 3).arg(i));
    enum
    {
        ALL,
        INTERRUPT,
        CANCEL,
        CLOSE
    };
    struct SCase
    {
        int nHow;
        bool bCancelled;
        bool bInterrupted;
    };
    for (const SCase& c : {SCase{ALL, false, false}, SCase{INTERRUPT, true, true}, SCase{CANCEL, true, false},
                           SCase{CLOSE, true, false}})
    {
        // Declared before the window, so it is destroyed after it. The lister running in the scan
        // thread refers to it and to nListed.
        CStepGate gate;
        int nListed = 0;
        CScanDeviceThread::setLister(
            [&](const QString& strFolder, QList<platform::shell::SShellItem>& rItems)
            {
                // The second folder's listing waits for the test's stop.
                if (++nListed == 2 && c.nHow != ALL)
                    gate.wait();
                return platform::shell::enumerate(strFolder,
                                                  platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS, rItems);
            });
        QStringList lstPaths{path(QStringLiteral("e"))};
        CScanDeviceWindow window(lstPaths, false, nullptr);
        QSignalSpy scanned(&window, &CScanDeviceWindow::signal_Scanned);
        window.show();
        if (c.nHow != ALL)
        {
            // Waits until the scan thread stands at the gate. Without this the scan might be over
            // before the click, and the stop would have nothing left to cut short.
            ASSERT_TRUE(gate.waitArrivals(1));
            if (c.nHow == INTERRUPT)
                window.findChild<QPushButton*>(QStringLiteral("pb_Interrupt"))->click();
            else if (c.nHow == CANCEL)
                window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->click();
            else
                window.close();
            gate.open();
        }
        ASSERT_TRUE(scanned.wait(20000));
        // Gives a possible second signal_Scanned the chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(scanned.count(), 1);
        EXPECT_EQ(window.scanResult(), c.bCancelled) << c.nHow;
        EXPECT_EQ(window.isInterrupted(), c.bInterrupted) << c.nHow;
        // The walk of the second folder ends after its first item.
        EXPECT_EQ(window.items().size(), c.nHow == ALL ? 30 : 1) << c.nHow;
        EXPECT_TRUE(c.nHow == CLOSE || window.isVisible()) << "the owner closes it";
        // The lister refers to the gate and the counter of this round, which end with the loop
        // body.
        CScanDeviceThread::setLister({});
    }
}
} // namespace
} // namespace tz::test

namespace tz::test
{
namespace
{
// The dialog over a tree of 5,000 pictures (500 unless the picture is kept), held in the middle of its walk; saved as a
// picture when TZ_GRAB_DIR is set.
TEST_F(CScanTest, LookOfTheDialogDuringAWalk)
{
    const QString strFirst = jpeg(QStringLiteral("big/first.jpg"), 64);
    // The whole tree only when the picture is kept: the walk itself is the same at any size.
    const int nPictures = grabFolder().isEmpty() ? 500 : 5000;
    // A hundred pictures per folder: 500 give f00 to f04, 5000 give f00 to f49. The padding keeps
    // the order by name equal to the order by number.
    for (int i = 0; i < nPictures; ++i)
    {
        const QString strFolder = path(QStringLiteral("big/f%1").arg(i / 100, 2, 10, QLatin1Char('0')));
        if (i % 100 == 0)
            QDir().mkpath(strFolder);
        QFile::copy(strFirst, strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    }
    g_setTickCountClock(&scanClock);
    g_nScanStep = 301;
    CStepGate gate;
    int nListed = 0;
    CScanDeviceThread::setLister(
        [&](const QString& strFolder, QList<platform::shell::SShellItem>& rItems)
        {
            // Listing 1 is the root and 2 and 3 are the last two folders, f04 and f03 for 500
            // pictures. The scan is held before the fourth, with 1 + 100 + 100 = 201 files seen.
            if (++nListed == 4)
                gate.wait();
            return platform::shell::enumerate(strFolder, platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS,
                                              rItems);
        });
    QStringList lstPaths{path(QStringLiteral("big"))};
    CScanDeviceWindow window(lstPaths, false, nullptr);
    QSignalSpy scanned(&window, &CScanDeviceWindow::signal_Scanned);
    window.show();
    ASSERT_TRUE(gate.waitArrivals(1));
    // The counts sent by the scan thread wait in this thread's queue and reach the label here.
    // They are sent after an item, so the end of the second folder of 100 is not shown yet and the
    // label says two folders.
    QCoreApplication::processEvents();
    // The root and one folder of 100 counted, the second folder's 100 pictures walked.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("label_3"))->text(),
              QStringLiteral("Просканированы 2 папки и 201 файл, найдено 201 изображение"));
    grabWidget(&window, QStringLiteral("scan_dialog"));
    gate.open();
    ASSERT_TRUE(scanned.wait(60000));
    EXPECT_FALSE(window.scanResult());
    // The numbered copies and first.jpg itself.
    EXPECT_EQ(window.items().size(), nPictures + 1);
}
} // namespace
} // namespace tz::test
