// A picture's tags written into its JPEG file as IPTC keywords.

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CameraPicture.h"
#include "PictureFiles.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "Image/CFIBitmap.h"
#include "tools/CMetadataFile.h"
#include "tools/WinUtils.h"

using namespace tz::test;

namespace
{
// Drives writeKeywords from a tagged catalogue row to the bytes of the file on disk. A typical
// test makes a file under the picture folder, adds its row, tags it through the fixture, calls
// writeKeywords, and then compares the file's IPTC data and the RotateImages mark with what it
// expects. That order matters: the row must exist before a tag can refer to it, and the tags must
// exist before the write. The helpers share m_pDb with the tests, and two tests close and reopen
// it on the way, so ids taken from one catalogue are not carried into the next. Later tests cover
// a failed write, a locked catalogue, decoding in parallel and the row's size and time afterwards.
class CWriteKeywordsTest : public CPictureFilesTest
{
protected:
    // Passing true lets a name that is new to the catalogue get an id, so tests need not create
    // tags first. A failing ASSERT here leaves just this helper: the calling test runs on with the
    // picture untagged.
    void tag(quint64 nImage, const QString& strName)
    {
        const quint64 nTag = m_pDb->keywordID(strName, true);
        ASSERT_NE(nTag, 0u);
        m_pDb->addToKeyword(nTag, nImage);
    }
    // The count is compared as the text "1", so two rows for one picture would read as unmarked
    // just as none would.
    bool isMarked(quint64 nImage)
    {
        return value(*m_pDb, QStringLiteral("SELECT count(*) FROM RotateImages WHERE ID=?1"), {nImage}) ==
               QLatin1String("1");
    }
    // EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning QString cannot do.
    QString jpeg(const QString& strName)
    {
        const QString strFile = picturePath(strName);
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(24, 16), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
        return strFile;
    }
};
} // namespace

TEST_F(CWriteKeywordsTest, AJpegEndsWithExactlyItsTagsTheLaterNameFirst)
{
    // The Cyrillic folder name sends a non-ASCII path through the whole rewrite. The folder does
    // not come with the fixture, so it is made before the picture is written.
    const QString strFile = picturePath(QStringLiteral("Отпуск/IMG_0001.JPG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(strFile).absolutePath()));
    ASSERT_TRUE(writeCameraPicture(strFile));
    // Others get no access here, unlike the usual default for a new file. A rewrite that put a
    // fresh file in place without carrying the bits over would then show in the permission check
    // below.
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(strFile, perms));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    tag(nId, QStringLiteral("дача"));
    tag(nId, QStringLiteral("Бабушка"));
    m_pDb->writeKeywords(nId);

    // The old keywords are gone; the new ones are in Windows-1251, "дача" after "Бабушка" in name order.
    EXPECT_EQ(iptcKeywords(strFile), (QList<QByteArray>{"\xe4\xe0\xf7\xe0", "\xc1\xe0\xe1\xf3\xf8\xea\xe0"}));
    // No character set is declared while the code page can hold the tags; the UTF-8 test below
    // expects the opposite.
    EXPECT_TRUE(iptcCharacterSet(strFile).isEmpty());
    EXPECT_TRUE(isMarked(nId));
    // The rest of the file's metadata stays; the file keeps its permission bits; no scratch file is left.
    int nWidth = 0;
    int nHeight = 0;
    EXPECT_TRUE(COvideraDB::isCorrectImage(strFile, nWidth, nHeight));
    // Qt also reports what the current user may do in separate bits, 0x0100 to 0x0400. They are
    // masked off because perms names owner and group bits alone.
    EXPECT_EQ(QFile::permissions(strFile) & ~QFile::Permissions(0x0F00), perms);
    EXPECT_EQ(QDir(QFileInfo(strFile).absolutePath()).entryList(QDir::Files), QStringList{"IMG_0001.JPG"});
}

TEST_F(CWriteKeywordsTest, WithoutTagsEveryKeywordGoes)
{
    const QString strFile = jpeg(QStringLiteral("a.jpg"));
    // The keywords are put into the file and not into the catalogue. The write replaces the file's
    // list with the catalogue's and does not merge the two, so a picture with no tags ends with
    // none.
    ASSERT_TRUE(setIptcKeywords(strFile, {"one", "two"}));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    m_pDb->writeKeywords(nId);
    EXPECT_TRUE(iptcKeywords(strFile).isEmpty());
}

TEST_F(CWriteKeywordsTest, TagsOutsideTheCodePageAreWrittenInUtf8AndReadBack)
{
    const QString strFile = jpeg(QStringLiteral("a.jpg"));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    tag(nId, QStringLiteral("日本"));
    // This name would fit Windows-1251 by itself. One name that does not fit, "日本", moves the
    // picture's whole list to UTF-8, because the character set is declared once for the file and
    // not per keyword.
    tag(nId, QStringLiteral("море"));
    m_pDb->writeKeywords(nId);
    EXPECT_EQ(iptcKeywords(strFile),
              (QList<QByteArray>{QStringLiteral("日本").toUtf8(), QStringLiteral("море").toUtf8()}));
    // ESC % G is the ISO 2022 sequence that announces UTF-8; readers use it to tell these bytes
    // from a code page.
    EXPECT_EQ(iptcCharacterSet(strFile), QByteArray("\033%G"));

    // Reading the file into a fresh catalogue gives the same tags.
    m_pDb.reset();
    // The catalogue is closed before its folder is deleted. The new one starts without the tags,
    // so the names read back below must come from the file's keywords.
    QDir(folder()).removeRecursively();
    m_pDb = std::make_unique<COvideraDB>(options());
    const quint64 nAgain = m_pDb->addImage(nullptr, {1}, QStringLiteral("a.jpg"), strFile, true, false, nullptr, false);
    ASSERT_NE(nAgain, 0u);
    std::stack<QString> stkNames;
    m_pDb->keywordNames(nAgain, stkNames);
    QStringList lstNames;
    for (; !stkNames.empty(); stkNames.pop())
        lstNames << stkNames.top();
    // The order on the stack is not what is tested here. Sorting goes by code unit, so "море"
    // (U+043C first) precedes "日本" (U+65E5 first).
    lstNames.sort();
    EXPECT_EQ(lstNames, (QStringList{QStringLiteral("море"), QStringLiteral("日本")}));
}

TEST_F(CWriteKeywordsTest, OtherFilesAreLeftAloneSilently)
{
    const QString strPng = picturePath(QStringLiteral("a.png"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strPng, FIF_PNG));
    const QString strText = picturePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(writeFile(strText, "not a picture"));
    const QString strCut = picturePath(QStringLiteral("c.jpg"));
    // The length is given because the data holds zero bytes, where a plain C string would end: 6 +
    // 4 + 2 + 2 = 14. The literal is split before "Exif" because E is a hex digit and would be
    // read as part of \xff. The APP1 segment claims 0x7fff bytes, yet 8 follow, so the file breaks
    // off inside its header.
    ASSERT_TRUE(writeFile(strCut, QByteArray("\xff\xd8\xff\xe1\x7f\xff"
                                             "Exif\0\0MM",
                                             14)));
    CMessageCapture capture;
    for (const QString& strFile : {strPng, strText, strCut})
    {
        const QByteArray baBefore = fileBytes(strFile);
        const quint64 nId = addPictureRow(*m_pDb, strFile);
        tag(nId, QStringLiteral("x"));
        m_pDb->writeKeywords(nId);
        EXPECT_EQ(fileBytes(strFile), baBefore) << qPrintable(strFile);
        // The mark is expected although the bytes stay the same, so a mark does not prove that a
        // file was rewritten.
        EXPECT_TRUE(isMarked(nId)) << qPrintable(strFile);
    }
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT(")));
    // A picture without a row or file changes nothing either.
    m_pDb->writeKeywords(987654);
}

TEST_F(CWriteKeywordsTest, AFailedRewriteLeavesTheOriginal)
{
    const QString strFile = jpeg(QStringLiteral("a.jpg"));
    ASSERT_TRUE(setIptcKeywords(strFile, {"old"}));
    const QByteArray baBefore = fileBytes(strFile);
    // A folder where the scratch copy would go: the new version cannot be written.
    ASSERT_TRUE(QDir().mkdir(g_scratchPath(strFile)));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    tag(nId, QStringLiteral("new"));
    m_pDb->writeKeywords(nId);
    // Comparing bytes as well as keywords catches a partly overwritten file whose old keyword
    // could still be read.
    EXPECT_EQ(fileBytes(strFile), baBefore);
    EXPECT_EQ(iptcKeywords(strFile), QList<QByteArray>{"old"});
}

TEST_F(CWriteKeywordsTest, WithoutItsMarkNoFileIsRewrittenTheGuiThreadIsToldAndAWorkerWaits)
{
    // The GUI thread waits 300 ms for another program, a worker hours.
    m_pDb.reset();
    COvideraDB::SOptions o = options();
    // 100000 tries with 100 ms between them come to 10000 seconds, nearly three hours. The worker
    // therefore cannot give up within the test, while the GUI thread's 300 ms limit runs out
    // quickly.
    o.nBusyCalls = 100000;
    o.nBusySleepMs = 100;
    o.nGuiBusyMs = 300;
    m_pDb = std::make_unique<COvideraDB>(o);
    ASSERT_TRUE(m_pDb->isOpened());
    const QString strFile = jpeg(QStringLiteral("held.jpg"));
    ASSERT_TRUE(setIptcKeywords(strFile, {"old"}));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    tag(nId, QStringLiteral("new"));
    const QByteArray baBefore = fileBytes(strFile);
    // The reporter appends to lstTold from whichever thread meets the problem, so the list is read
    // and written under this mutex.
    std::mutex lock;
    QStringList lstTold;
    m_pDb->setProblemReporter(
        [&](const QString& strText)
        {
            std::lock_guard<std::mutex> locker(lock);
            lstTold << strText;
        });
    CRawConnection other(file("ov.dat"));
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until COMMIT. The row and the
    // tag had to be written before this point, or adding them would have met the lock too.
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());

    m_pDb->writeKeywords(nId);
    EXPECT_EQ(fileBytes(strFile), baBefore) << "no file is rewritten without its mark";
    // This SELECT gets through while the other connection holds the write lock, since SQLite still
    // admits readers then.
    EXPECT_FALSE(isMarked(nId));
    {
        std::lock_guard<std::mutex> locker(lock);
        // The list must hold exactly one message: a report for each retry would fail here.
        EXPECT_EQ(lstTold, QStringList{QStringLiteral("Каталог занят другой программой. Повторите позже.")});
    }

    // A worker's rewrite waits for the other program, then marks and writes the file.
    std::atomic<bool> bWritten{false};
    std::thread worker(
        [&]
        {
            m_pDb->writeKeywords(nId);
            bWritten = true;
        });
    // Three times 300 ms is 900 ms, well past the point where the GUI thread gave up. A worker
    // using that limit would have returned and set bWritten by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * o.nGuiBusyMs));
    EXPECT_FALSE(bWritten) << "the worker waits past the GUI thread's bound";
    // The lock has to go before join(), which would otherwise wait as long as the worker keeps
    // retrying.
    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    worker.join();
    EXPECT_TRUE(isMarked(nId));
    EXPECT_EQ(iptcKeywords(strFile), QList<QByteArray>{"new"});
    // The reporter holds references to lock and lstTold, which die with this function while m_pDb
    // lives on in the fixture, so it is removed first.
    m_pDb->setProblemReporter({});
}

TEST_F(CWriteKeywordsTest, XmpPacketsSurviveTagWritesWhileOtherThreadsDecode)
{
    // Camera packets: common properties and a maker's namespace of its own, which the toolkit registers
    // when it first parses it.
    const auto xmpOf = [](int n)
    {
        const QByteArray baN = QByteArray::number(n);
        return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:cam" +
               baN + "=\"http://example.org/camera/" + baN + "/\" xmp:Rating=\"" + QByteArray::number(n % 5) +
               "\" cam" + baN + ":Burst=\"" + baN +
               "\">"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Снимок " +
               baN +
               "</rdf:li></rdf:Alt></dc:title>"
               "<dc:subject><rdf:Bag><rdf:li>лес</rdf:li><rdf:li>река</rdf:li></rdf:Bag></dc:subject>"
               "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    };
    const QImage picture = quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white);
    QList<quint64> lstTagged;
    QStringList lstTaggedPaths;
    QList<QMap<QByteArray, QByteArray>> lstExpected;
    for (int i = 0; i < 20; ++i)
    {
        const QString strFile = picturePath(QStringLiteral("tagged%1.jpg").arg(i));
        ASSERT_TRUE(writePicture(picture, strFile, FIF_JPEG));
        ASSERT_TRUE(setXmpPacket(strFile, xmpOf(i)));
        // The expected values are read back from the file before any tag is written, so the final
        // comparison is between two readings of the same kind.
        lstExpected << xmpValues(strFile);
        ASSERT_EQ(lstExpected.last().size(), 4);
        const quint64 nId = addPictureRow(*m_pDb, strFile);
        tag(nId, QStringLiteral("метка %1").arg(i));
        lstTagged << nId;
        lstTaggedPaths << strFile;
    }
    QStringList lstOthers;
    for (int i = 0; i < 200; ++i)
    {
        const QString strFile = picturePath(QStringLiteral("other%1.jpg").arg(i));
        ASSERT_TRUE(writePicture(picture, strFile, FIF_JPEG));
        // Numbers 100 to 299 do not overlap the tagged files' 0 to 19, so decoders and writer work
        // with different namespaces at the same time.
        ASSERT_TRUE(setXmpPacket(strFile, xmpOf(100 + i)));
        lstOthers << strFile;
    }

    // Seven decoders go round the other pictures, as the scanner, the watcher and the task runner do.
    std::atomic<bool> bStop{false};
    std::atomic<int> nPassesStarted{0};
    std::atomic<int> nFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 7; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Thread t starts at picture t and steps by 7 round the 200: thread 0 visits 0, 7,
                // ... 196, then 3. As 7 and 200 share no factor, a thread that runs long enough
                // reaches every picture.
                for (int i = t; !bStop.load(); i = (i + 7) % int(lstOthers.size()))
                {
                    ++nPassesStarted;
                    CFIBitmap bitmap;
                    if (bitmap.loadImage(lstOthers[i]) != QLM::REZ_OK)
                        ++nFailures;
                    // An exception leaving a thread function would end the whole process, so it is
                    // caught here and counted as a failure.
                    try
                    {
                        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(lstOthers[i]);
                        if (!pImage.get())
                            throw std::runtime_error("not opened");
                        g_readMetadata(*pImage);
                        if (pImage->xmpData().count() != 4)
                            ++nFailures;
                    }
                    catch (const std::exception&)
                    {
                        ++nFailures;
                    }
                }
            });
    // Waiting for 14 started passes, two per decoder on average, ensures that decoding is under
    // way before the first file is rewritten.
    while (nPassesStarted.load() < 14)
        std::this_thread::yield();
    // Ten rounds over 20 pictures make 200 rewrites, all from this thread, against the seven
    // decoders.
    for (int nRound = 0; nRound < 10; ++nRound)
        for (const quint64 nId : lstTagged)
            m_pDb->writeKeywords(nId);
    bStop = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(nFailures.load(), 0);
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE(lstTaggedPaths[i].toStdString());
        EXPECT_EQ(xmpValues(lstTaggedPaths[i]), lstExpected[i]);
        // Ten writes of the same tag must leave one keyword, not ten. The name fits the ANSI code
        // page, so no UTF-8 is expected.
        EXPECT_EQ(iptcKeywords(lstTaggedPaths[i]), QList<QByteArray>{g_wideToAnsi(QStringLiteral("метка %1").arg(i))});
    }
}

TEST_F(CWriteKeywordsTest, TheRowTakesTheSizeAndTimeOfTheWrittenFile)
{
    const QString strFile = jpeg(QStringLiteral("written.jpg"));
    // The write time is moved back first, so the rewrite is bound to give the file a different one
    // and a stale value in the row would show.
    ASSERT_TRUE(touchFile(strFile, -3600));
    const quint64 nId = addPictureRow(*m_pDb, strFile);
    ASSERT_TRUE(m_pDb->isImageUpToDate(nId));
    tag(nId, QStringLiteral("Длинное название метки, которое меняет размер файла"));
    m_pDb->writeKeywords(nId);
    ASSERT_EQ(iptcKeywords(strFile).size(), 1);

    qint64 nLastWrite = 0;
    ASSERT_TRUE(g_fileTimes(strFile, nullptr, &nLastWrite));
    // The row has to follow the catalogue's own write. With the old time left in it,
    // isImageUpToDate would take the picture for one changed from outside.
    EXPECT_EQ(m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE), quint64(nLastWrite));
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=?1 AND IDMetaTag=?2"),
                    {nId, int(QLM::MF_FILE_SIZE)}),
              QString::number(QFileInfo(strFile).size()));
    EXPECT_TRUE(m_pDb->isImageUpToDate(nId));
    // The next pass finds nothing to refresh.
    EXPECT_FALSE(m_pDb->updateImage(true, nId, strFile, nullptr, true, false, false));
}
