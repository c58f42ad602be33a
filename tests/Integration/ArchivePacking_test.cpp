/*
 * Packs chosen pictures into a ZIP, sends it to a scripted local service, and checks names,
 * contents, messages and what stays in the archive folder. Some tests run CPeltoArchiveMaker alone
 * on plain files; others drive CTarvikImzelProcess through uploadBegin(), where the maker works in
 * its own thread and the client goes on from the event loop. A full run packs, names the pictures
 * left out, asks for a storage address, logs in and uploads. Replies have to be scripted before
 * uploadBegin(). The settings, the catalogue and the archive folder are shared by the tests, so
 * TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include "CMarkersLineEdit.h"
#include "DB/COvideraDB.h"
#include "Integration/CPeltoArchiveMaker.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

namespace
{
using tz::test::CBoxRecorder;
using tz::test::CFakeServices;
using tz::test::SRecordedRequest;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// The entries of a ZIP file in their order, with their bytes.
QList<QPair<QString, QByteArray>> zipEntries(const QString& strPath)
{
    // Stays empty when the archive cannot be opened, so that the caller's check of the size fails
    // instead of the helper.
    QList<QPair<QString, QByteArray>> lstEntries;
    int nError = 0;
    zip_t* pArchive = zip_open(QFile::encodeName(strPath).constData(), ZIP_RDONLY, &nError);
    if (!pArchive)
        return lstEntries;
    const zip_int64_t nCount = zip_get_num_entries(pArchive, 0);
    for (zip_int64_t i = 0; i < nCount; ++i)
    {
        zip_stat_t stat;
        zip_stat_index(pArchive, zip_uint64_t(i), 0, &stat);
        // Sized from the unpacked length, as zip_fread() delivers unpacked bytes. An entry that
        // cannot be opened keeps its zero bytes and fails the later comparison with the source.
        QByteArray data(qsizetype(stat.size), '\0');
        zip_file_t* pFile = zip_fopen_index(pArchive, zip_uint64_t(i), 0);
        if (pFile)
        {
            zip_fread(pFile, data.data(), stat.size);
            zip_fclose(pFile);
        }
        // The name is copied here because libzip's pointer belongs to the archive and ends with
        // zip_close().
        lstEntries << qMakePair(QString::fromUtf8(stat.name), data);
    }
    zip_close(pArchive);
    return lstEntries;
}

// The real client with two openings for the tests: createProgress() can be called from outside,
// and each session check is noted in steps before the real one runs.
class CPackingClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::createProgress;
    QStringList steps;

protected:
    void checkSession() override
    {
        steps << QStringLiteral("check");
        CTarvikImzelProcess::checkSession();
    }
};

// Surrounds the client with a fake service, a fixed date, a recorder in place of the links dialog,
// and catalogued pictures in a temporary folder. The helpers that change the catalogue or the
// settings leave traces which TearDown removes.
class ArchivePacking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store();
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_fake.trustCa();
        m_fake.pointSettingsHere();
        // <data>/Tarvik/archive, under the test's own data folder.
        m_strArchiveFolder = store().value(CSettings::SETTING_ARCHIVE_FOLDER, QString()).toString();
        // The tests delete files in this folder and one removes the folder itself, so a path
        // outside the test's data has to stop the test before anything is touched. ASSERT in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(m_strArchiveFolder.startsWith(tz::test::processRoot()) ||
                    m_strArchiveFolder.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        ASSERT_TRUE(QFileInfo(m_strArchiveFolder).isDir());
        // Kept before any test changes it, so that TearDown can write it back.
        m_templateBefore = store().value(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString());
        // The names built from today's date are compared as fixed text, such as "5 мая 2009", so
        // today must not move.
        CTarvikImzelProcess::setTodayForTests([] { return QDate(2009, 5, 5); });
        // Notes the page instead of opening a dialog, which would wait for a user. The lambda
        // holds this fixture's pointer, so TearDown has to take it out before the fixture is gone.
        CTarvikImzelProcess::setLinksDialogRunner([this](QWidget*, const QString& strPage, const QString&, const QString&) {
            m_lstLinks << strPage;
        });
        m_fake.script("/xml/login/", xmlReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
    }
    void TearDown() override
    {
        CTarvikImzelProcess::setTodayForTests(nullptr);
        CTarvikImzelProcess::setLinksDialogRunner(nullptr);
        store().setValue(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString(), m_templateBefore);
        // One test puts a file in the place of the folder. The file has to go first, since
        // mkpath() cannot create a folder where a file of that name stands.
        if (!QFileInfo(m_strArchiveFolder).isDir())
        {
            QFile::remove(m_strArchiveFolder);
            QDir().mkpath(m_strArchiveFolder);
        }
        for (const quint64 nAlbum : std::as_const(m_lstAlbums))
            db().removeFolder(nAlbum);
        // A finished upload adds a folder of this type to the catalogue. keys() gives a separate
        // list, so removing folders does not disturb the loop.
        for (const auto& folder : db().childFolderRows(COvideraDB::FT_PELTO_FILES).keys())
            db().removeFolder(folder);
    }
    static SScriptedReply xmlReply(const QByteArray& body)
    {
        SScriptedReply reply;
        reply.body = body;
        return reply;
    }
    // Creates an album with the given pictures and remembers its id, so that TearDown can remove
    // it even when the test stops early.
    quint64 album(const QString& strName, const QList<ImageItemContainer>& lstItems)
    {
        const quint64 nAlbum = db().addFolder(COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS, strName, QString());
        m_lstAlbums << nAlbum;
        for (const ImageItemContainer& item : lstItems)
            db().addToFolder(nAlbum, item.getIface()->id(), COvideraDB::FT_EVENTS);
        return nAlbum;
    }
    // Stores a template as the upload will read it. In a marker the first number picks the value,
    // the second its style and the third its place in the text, counted before anything is
    // inserted.
    void setTemplate(const QString& strText, const QList<_SMarkerTemplate::SMarker>& lstMarkers)
    {
        _SMarkerTemplate t;
        t.text = strText;
        t.markers = lstMarkers;
        store().setValue(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString(), g_markerTemplateToVariant(t));
    }
    // Takes a new client for each name, so that no earlier name or picture list can play a part.
    QString nameOf(const QList<ImageItemContainer>& lstItems)
    {
        CTarvikImzelProcess client(1);
        client.setItems(lstItems);
        return client.defaultArchiveName();
    }
    // The word serves both as the folder and as the start of the file names: "e" with 4 gives
    // e0.jpg to e3.jpg.
    QList<ImageItemContainer> pictures(const QString& strSub, int nCount)
    {
        return tz::test::cataloguedPictures(m_dir.filePath(strSub), nCount, strSub);
    }
    // Hidden files are listed as well, so a half-written file with a leading dot would be noticed
    // too.
    QStringList archiveFolderFiles() const
    {
        return QDir(m_strArchiveFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir{tz::test::processRoot() + QStringLiteral("/packing-XXXXXX")};
    CFakeServices m_fake;
    QString m_strArchiveFolder;
    QVariant m_templateBefore;
    QList<quint64> m_lstAlbums;
    QStringList m_lstLinks;
};
} // namespace

TEST(FileTimeDate, SameDayInEveryZone)
{
    // Kept to tell an unset variable from an empty one: qgetenv() returns a null array for a
    // variable that does not exist, and the end of the test then unsets it instead of writing an
    // empty value.
    const QByteArray zoneBefore = qgetenv("TZ");
    for (const char* szZone : {"UTC", "Europe/Moscow"})
    {
        qputenv("TZ", szZone);
        // The C library keeps the zone it has read, so it has to be told to read TZ again, here
        // and after the old value is back.
        tzset();
        // The number is a Windows file time, counted in steps of 100 ns from 1601, and means
        // midnight UTC at the start of 5 May 2009. Moscow is some hours ahead at that moment,
        // which is still the same day.
        EXPECT_EQ(g_fileTime2Date(quint64(128859552000000000ULL)), QDate(2009, 5, 5)) << szZone;
    }
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

// Mixes good files with an empty one, a folder named like a picture, a missing path and two files
// of the same name. The maker has to leave out the unusable ones, go on, and report both groups by
// their place in the list.
TEST_F(ArchivePacking, EntriesStepsAndWhatIsLeftOut)
{
    const QString strA = m_dir.filePath(QStringLiteral("a/IMG_0001.JPG"));
    const QString strB = m_dir.filePath(QStringLiteral("b/IMG_0001.JPG"));
    const QString strEmpty = m_dir.filePath(QStringLiteral("empty.jpg"));
    const QString strFolder = m_dir.filePath(QStringLiteral("a folder.jpg"));
    const QString strGone = m_dir.filePath(QStringLiteral("gone.jpg"));
    const QString strC = m_dir.filePath(QStringLiteral("Лето.jpg"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("a"))) && QDir().mkpath(m_dir.filePath(QStringLiteral("b"))));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QByteArray bytesA = QByteArray("\xff\xd8 first") + QByteArray(70000, 'a');
    const QByteArray bytesB = QByteArray("\xff\xd8 second", 9);
    // Three zero bytes in front show that the contents are handled by length and not as a text
    // that ends at the first zero.
    const QByteArray bytesC = QByteArray(3, '\0') + QByteArray("third");
    for (const auto& [strPath, bytes] : {qMakePair(strA, bytesA), qMakePair(strB, bytesB), qMakePair(strEmpty, QByteArray()),
                                         qMakePair(strC, bytesC)})
    {
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString strArchive = m_dir.filePath(QStringLiteral("out.zip"));
    // The order matters for the checks below: places 0, 3 and 5 are good, 1 is empty, 2 is a
    // folder and 4 is missing.
    CPeltoArchiveMaker maker(strArchive, {strA, strEmpty, strFolder, strB, strGone, strC});
    QList<int> lstSteps;
    // A direct connection, since this thread stands in wait() and could not take a queued call.
    // The list is read after the maker has ended.
    QObject::connect(&maker, &CPeltoArchiveMaker::signal_Progress, &maker, [&](int n) { lstSteps << n; }, Qt::DirectConnection);
    maker.start();
    ASSERT_TRUE(maker.wait(20000));
    // One step for each path given, whether it is packed or left out, so the progress does not
    // skip numbers.
    EXPECT_EQ(lstSteps, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(maker.isWritten());
    EXPECT_EQ(maker.packedIndexes(), (QList<int>{0, 3, 5}));
    EXPECT_EQ(maker.skippedIndexes(), (QList<int>{1, 2, 4}));
    const auto lstEntries = zipEntries(strArchive);
    ASSERT_EQ(lstEntries.size(), 3);
    EXPECT_EQ(lstEntries[0].first, QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(lstEntries[0].second, bytesA);
    // Both sources are called IMG_0001.JPG. A ZIP is flat here, so the second gets a number before
    // its extension.
    EXPECT_EQ(lstEntries[1].first, QStringLiteral("IMG_0001 (2).JPG"));
    EXPECT_EQ(lstEntries[1].second, bytesB);
    EXPECT_EQ(lstEntries[2].first, QStringLiteral("Лето.jpg"));
    EXPECT_EQ(lstEntries[2].second, bytesC);

    // uniqueEntryName() adds each name it returns to this list. Names are compared without regard
    // to case but keep their own spelling: after "x.jpg", "X.JPG" becomes "X (2).JPG", and the
    // next "x.jpg" finds both taken and becomes "x (3).jpg". Without an extension the number goes
    // to the end.
    QStringList lstTaken;
    EXPECT_EQ(CPeltoArchiveMaker::uniqueEntryName(QStringLiteral("x.jpg"), lstTaken), QStringLiteral("x.jpg"));
    EXPECT_EQ(CPeltoArchiveMaker::uniqueEntryName(QStringLiteral("X.JPG"), lstTaken), QStringLiteral("X (2).JPG"));
    EXPECT_EQ(CPeltoArchiveMaker::uniqueEntryName(QStringLiteral("x.jpg"), lstTaken), QStringLiteral("x (3).jpg"));
    EXPECT_EQ(CPeltoArchiveMaker::uniqueEntryName(QStringLiteral("noext"), lstTaken), QStringLiteral("noext"));
    EXPECT_EQ(CPeltoArchiveMaker::uniqueEntryName(QStringLiteral("noext"), lstTaken), QStringLiteral("noext (2)"));
}

// Two ways for an archive to fail: a stop during the packing, and a target that cannot be created.
// In both cases isWritten() is false, and a stopped archive leaves nothing on disk.
TEST_F(ArchivePacking, AStopOrABrokenArchiveLeavesNoFile)
{
    QStringList lstFiles;
    for (int i = 0; i < 20; ++i)
    {
        const QString strPath = m_dir.filePath(QStringLiteral("f%1.jpg").arg(i));
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200000, char('a' + i)));
        lstFiles << strPath;
    }
    {
        // Stopped while it packs: from the first step on.
        const QString strArchive = m_dir.filePath(QStringLiteral("stopped.zip"));
        CPeltoArchiveMaker maker(strArchive, lstFiles);
        QList<int> lstSteps;
        // The lambda runs in the maker's own thread, so the stop is set during the first step and
        // not at a moment left to chance. The number of steps then stays below the number of
        // files.
        QObject::connect(&maker, &CPeltoArchiveMaker::signal_Progress, &maker,
                         [&](int n) { lstSteps << n; maker.stop(); }, Qt::DirectConnection);
        maker.start();
        ASSERT_TRUE(maker.wait(20000));
        EXPECT_TRUE(maker.isStopped());
        EXPECT_FALSE(maker.isWritten());
        EXPECT_LT(lstSteps.size(), lstFiles.size());
        EXPECT_FALSE(QFile::exists(strArchive));
        // The star also catches a temporary file that takes the archive's name and adds a suffix,
        // as libzip does while it writes.
        EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("stopped.zip*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    {
        // The folder is a file: nothing can be written there.
        const QString strBlocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(strBlocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // A path below a plain file cannot exist, so creating the archive has to fail whatever
        // rights the user has.
        CPeltoArchiveMaker maker(strBlocker + QStringLiteral("/x.zip"), lstFiles.mid(0, 2));
        maker.start();
        ASSERT_TRUE(maker.wait(20000));
        EXPECT_FALSE(maker.isWritten());
        EXPECT_TRUE(maker.packedIndexes().isEmpty());
        // The file standing in the way is still empty, so nothing was written into it.
        EXPECT_EQ(QFileInfo(strBlocker).size(), 0);
    }
}

TEST_F(ArchivePacking, ArchiveNamesStayInTheArchiveFolder)
{
    // A template without markers, so the default name is simply "x" and does not depend on albums
    // or dates.
    setTemplate(QStringLiteral("x"), {});
    const QList<ImageItemContainer> lstItems = pictures(QStringLiteral("n"), 1);
    ASSERT_EQ(lstItems.size(), 1);
    // The service does not answer the first request, so the client stays at that step and its
    // finished archive can be looked at.
    m_fake.script("/disk/getstoragexml/", [] { SScriptedReply r; r.eFault = SScriptedReply::HANG; return r; }());
    // Each case follows a typed name to the name sent and to the file on disk. ".zip" is added
    // unless it is there in any case of letters. For the file each slash, colon, control character
    // and leading dot becomes "_": "../../etc/x.zip" turns into "___.._etc_x.zip", where the inner
    // dots stay, and "....zip" into "____zip", as there the dot of the extension is a leading one
    // too.
    struct SCase
    {
        QString strTyped;
        QString strName;  // as the upload names it
        QString strFile;  // in the archive folder
    } const cases[] = {
        {QString(), QStringLiteral("x.zip"), QStringLiteral("x.zip")},
        {QStringLiteral("Лето.ZIP"), QStringLiteral("Лето.ZIP"), QStringLiteral("Лето.ZIP")},
        {QStringLiteral("Лето"), QStringLiteral("Лето.zip"), QStringLiteral("Лето.zip")},
        {QStringLiteral("../../etc/x"), QStringLiteral("../../etc/x.zip"), QStringLiteral("___.._etc_x.zip")},
        {QStringLiteral("a/b:c"), QStringLiteral("a/b:c.zip"), QStringLiteral("a_b_c.zip")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden.zip"), QStringLiteral("_hidden.zip")},
        {QStringLiteral("..."), QStringLiteral("....zip"), QStringLiteral("____zip")},
        {QStringLiteral("a\x01\tb"), QStringLiteral("a\x01\tb.zip"), QStringLiteral("a__b.zip")},
    };
    for (const SCase& c : cases)
    {
        CPackingClient client(1);
        client.setItems(lstItems);
        client.setArchiveName(c.strTyped);
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        client.uploadBegin(nullptr);
        EXPECT_EQ(client.archiveName(), c.strName) << c.strTyped.toStdString();
        EXPECT_EQ(client.archivePath(), QDir(m_strArchiveFolder).filePath(c.strFile)) << c.strTyped.toStdString();
        // States the rule apart from the exact name: the file lies directly in the archive folder,
        // not above or below it.
        EXPECT_EQ(QFileInfo(client.archivePath()).absolutePath(), QFileInfo(m_strArchiveFolder).absoluteFilePath());
        // The storage address is asked for after the packing, so at this point the archive is
        // complete.
        ASSERT_TRUE(tz::test::waitUntil([&] { return client.request() == CTarvikImzelProcess::REQ_PELTO_GETURL; }))
            << c.strTyped.toStdString();
        // Just one file although several cases have run, because each client is destroyed at the
        // end of its round.
        EXPECT_EQ(archiveFolderFiles(), QStringList{c.strFile});
    }
    // The clients went, and their unsent archives with them.
    EXPECT_TRUE(archiveFolderFiles().isEmpty());
}

// The album's name is used when exactly one album holds all the pictures; with none or with
// several the word is "Разные". The camera model follows the same pattern: one shared model, or
// "Разные".
TEST_F(ArchivePacking, DefaultNameFromAlbumsAndModels)
{
    const QList<ImageItemContainer> lstSea = pictures(QStringLiteral("sea"), 3);
    ASSERT_EQ(lstSea.size(), 3);
    // An invalid value stands for "no template stored" and brings in the built-in one.
    store().setValue(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString(), QVariant());
    // Default template: album, "-", today.
    const quint64 nSea = album(QStringLiteral("Море"), lstSea);
    EXPECT_EQ(nameOf(lstSea), QStringLiteral("Море- 5 мая 2009"));
    // Another album holding only some of them changes nothing.
    album(QStringLiteral("Лето"), {lstSea[0]});
    EXPECT_EQ(nameOf(lstSea), QStringLiteral("Море- 5 мая 2009"));
    // Two albums holding all: no single one.
    album(QStringLiteral("Юг"), lstSea);
    EXPECT_EQ(nameOf(lstSea), QStringLiteral("Разные- 5 мая 2009"));
    // Takes the first of the two full albums away. Its id also leaves the clean-up list, so that
    // TearDown does not remove it a second time.
    db().removeFolder(nSea);
    m_lstAlbums.removeAll(nSea);
    const QList<ImageItemContainer> lstNone = pictures(QStringLiteral("none"), 2);
    EXPECT_EQ(nameOf(lstNone), QStringLiteral("Разные- 5 мая 2009"));

    // Camera model (metadata 1): one shared, or "Разные".
    setTemplate(QString(), {{2, 0, 0, QString()}});
    // Gives a picture another camera model. The tests need it because the pictures have to share
    // one model first and then differ in one of them.
    const auto setModel = [](const ImageItemContainer& item, const QString& strModel) {
        item.getIface()->setMetadata(QLM::MF_MODEL, strModel, 0);
        item.getIface()->invalidate();
    };
    for (const ImageItemContainer& item : lstNone)
        setModel(item, QStringLiteral("Canon EOS"));
    EXPECT_EQ(nameOf(lstNone), QStringLiteral("Canon EOS"));
    // The same marker in its second style, which is upper case. It applies to the word "Разные" as
    // well, as the last check of this group shows.
    setTemplate(QString(), {{2, 1, 0, QString()}});
    EXPECT_EQ(nameOf(lstNone), QStringLiteral("CANON EOS"));
    setModel(lstNone[1], QStringLiteral("Nikon"));
    EXPECT_EQ(nameOf(lstNone), QStringLiteral("РАЗНЫЕ"));

    // No pictures at all: the template with "Разные" and empty dates.
    setTemplate(QStringLiteral("[]"), {{1, 0, 0, QString()}, {3, 0, 1, QString()}, {4, 1, 2, QString()}, {5, 0, 2, QString()}});
    // The album marker stands before "[]" and gives "Разные". The two date markers have no value
    // and vanish without leaving a space, while the count is still written as 0, with a space in
    // front because "]" is not one.
    EXPECT_EQ(nameOf({}), QStringLiteral("Разные[] 0 Фото"));
}

// Takes twelve pictures through the markers for today, first date, last date and count, in their
// styles and at several places in the text.
TEST_F(ArchivePacking, MarkerTable)
{
    const QList<ImageItemContainer> lstTwelve = pictures(QStringLiteral("m"), 12);
    ASSERT_EQ(lstTwelve.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        // The earliest date sits at place 4 and the latest at place 7, with 5 May at both ends.
        // Taking the dates of the first and the last picture would therefore give wrong names.
        const QDate day = i == 4 ? QDate(2009, 5, 3) : i == 7 ? QDate(2009, 5, 7) : QDate(2009, 5, 5);
        const qint64 nTaken = g_dateTimeToFileTime(QDateTime(day, QTime(10, i)));
        lstTwelve[i].getIface()->setMetadata(QLM::MF_DATE_TAKEN, QString::number(nTaken), nTaken);
    }
    // In the rows 0 is today, 3 the earliest date, 4 the latest and 5 the count. Date style 1 is
    // 2009.05.03, style 2 is 09.05.07 and style 3 gives nothing. A space is set before a value if
    // the text in front has none: "a-b" with markers at 1 and 3 becomes "a 09.05.05-b 12 Фото",
    // while "end " gets no second one.
    struct SCase
    {
        QString strText;
        QList<_SMarkerTemplate::SMarker> lstMarkers;
        QString strName;
    } const cases[] = {
        {QString(), {{5, 0, 0, QString()}}, QStringLiteral("12 Фото")},
        {QString(), {{5, 1, 0, QString()}}, QStringLiteral("12 ФОТО")},
        {QString(), {{5, 2, 0, QString()}}, QStringLiteral("12 фото")},
        {QString(), {{3, 0, 0, QString()}}, QStringLiteral("3 мая 2009")},
        {QString(), {{3, 1, 0, QString()}}, QStringLiteral("2009.05.03")},
        {QString(), {{4, 0, 0, QString()}}, QStringLiteral("7 мая 2009")},
        {QString(), {{4, 2, 0, QString()}}, QStringLiteral("09.05.07")},
        {QStringLiteral("x"), {{3, 3, 0, QString()}, {4, 3, 1, QString()}}, QStringLiteral("x")},
        {QStringLiteral("с  по "), {{3, 1, 2, QString()}, {4, 1, 6, QString()}}, QStringLiteral("с 2009.05.03 по 2009.05.07")},
        {QStringLiteral("a-b"), {{0, 2, 1, QString()}, {5, 0, 3, QString()}}, QStringLiteral("a 09.05.05-b 12 Фото")},
        {QStringLiteral("end "), {{5, 0, 4, QString()}}, QStringLiteral("end 12 Фото")},
    };
    for (const SCase& c : cases)
    {
        setTemplate(c.strText, c.lstMarkers);
        EXPECT_EQ(nameOf(lstTwelve), c.strName) << c.strName.toStdString();
    }
}

// Follows one upload from the packing to the catalogue, with two of four pictures unusable, and
// checks what each stage shows, sends and leaves behind.
TEST_F(ArchivePacking, OperationOneEndToEnd)
{
    setTemplate(QStringLiteral("Архив"), {});
    QList<ImageItemContainer> lstItems = pictures(QStringLiteral("e"), 4);
    ASSERT_EQ(lstItems.size(), 4);
    // One picture gone from disk, one emptied: both left out, named in the box.
    QFile::remove(lstItems[1].getIface()->name(true));
    // The file still exists with length 0, which is a different case from the deleted one above
    // but has the same outcome.
    QFile(lstItems[3].getIface()->name(true)).resize(0);
    // The address handed out points back to the fake service, so the upload itself lands there
    // too, at "/up".
    m_fake.script("/disk/getstoragexml/",
                  xmlReply("<response><furl>https://" + m_fake.hostValue().toLatin1() + "/up</furl><hash>9</hash></response>"));
    m_fake.script("/up", xmlReply("<response><status>done</status><file hash=\"h\">%D0%90.zip</file></response>"));
    CBoxRecorder boxes;
    QList<QPair<QString, QStringList>> lstArchiveAtBox;
    // Looks at the archive folder while the box is open. This is how the test later knows that the
    // archive was already written at that moment.
    boxes.fnLook = [&](QMessageBox&) { lstArchiveAtBox << qMakePair(QString(), archiveFolderFiles()); };
    CPackingClient client(1);
    client.setItems(lstItems);
    client.setCookies({QStringLiteral("Session_id=3:abc")});
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    QSignalSpy spyProgress(&client, &CTarvikImzelProcess::signal_Progress);
    QSignalSpy spyPhoto(&client, &CTarvikImzelProcess::signal_ChangePhoto);
    client.uploadBegin(nullptr);
    // The progress window exists as soon as uploadBegin() returns, before any packing step has
    // been handled by the event loop.
    ASSERT_NE(client.uploadProgress(), nullptr);
    EXPECT_EQ(client.uploadProgress()->line1(), QStringLiteral("Выбранные фотографии архивируются..."));
    EXPECT_EQ(client.uploadProgress()->line2(), QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; }));
    EXPECT_TRUE(spyDone[0][0].toBool());
    QList<qint64> lstSteps;
    // The signal carries more than the packing, so the steps are picked out by their total, which
    // is the number of pictures given and not the number packed.
    for (const auto& args : spyProgress)
        if (args[2].toLongLong() == 4)
            lstSteps << args[1].toLongLong();
    EXPECT_EQ(lstSteps.mid(0, 4), (QList<qint64>{0, 1, 2, 3}));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Пелто"));
    EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Эти фотографии не вошли в архив:\ne1.jpg\ne3.jpg"));
    // The box came before the storage address was asked, with the archive written.
    EXPECT_EQ(lstArchiveAtBox.size(), 1);
    EXPECT_EQ(lstArchiveAtBox[0].second, QStringList{QStringLiteral("Архив.zip")});
    const QList<SRecordedRequest> lstRequests = m_fake.requests();
    // Three requests in a fixed order: the storage address, the session check, then the upload.
    ASSERT_EQ(lstRequests.size(), 3);
    EXPECT_EQ(lstRequests[0].path(), QByteArray("/disk/getstoragexml/"));
    EXPECT_EQ(lstRequests[1].path(), QByteArray("/xml/login/"));
    EXPECT_EQ(lstRequests[2].path(), QByteArray("/up"));
    // The uploaded body holds the ZIP: two entries, bytes intact.
    const QByteArray body = lstRequests[2].body;
    // The file starts after the blank line that ends the part's headers. Its end is searched from
    // the back, because the packed bytes may themselves contain the same characters as a boundary
    // line.
    const qsizetype nStart = body.indexOf("\r\n\r\n") + 4;
    const qsizetype nEnd = body.lastIndexOf("\r\n--");
    const QString strCopy = m_dir.filePath(QStringLiteral("sent.zip"));
    {
        // The inner block closes the file, and so flushes it, before zipEntries() opens it by its
        // path.
        QFile copy(strCopy);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(body.mid(nStart, nEnd - nStart));
    }
    const auto lstEntries = zipEntries(strCopy);
    ASSERT_EQ(lstEntries.size(), 2);
    EXPECT_EQ(lstEntries[0].first, QStringLiteral("e0.jpg"));
    EXPECT_EQ(lstEntries[0].second, tz::test::fileBytes(lstItems[0].getIface()->name(true)));
    EXPECT_EQ(lstEntries[1].first, QStringLiteral("e2.jpg"));
    EXPECT_TRUE(body.contains("filename=\"Архив.zip\""));
    // The folder of the archive holds only the packed pictures; the archive is gone.
    const auto rows = db().childFolderRows(COvideraDB::FT_PELTO_FILES);
    ASSERT_EQ(rows.size(), 1);
    // The name comes from the service's reply, where %D0%90 is the Cyrillic letter "А" in UTF-8,
    // and not from the archive that was sent.
    EXPECT_EQ(rows.begin()->strName, QStringLiteral("А.zip"));
    EXPECT_EQ(rows.begin()->nImages, 2);
    EXPECT_EQ(m_lstLinks.size(), 1);
    EXPECT_TRUE(archiveFolderFiles().isEmpty());
}

// Cancels from the first progress signal on. The client has to finish once with false, without a
// box, without a request and without a file, and has to let go of its maker and its progress
// window.
TEST_F(ArchivePacking, CancelWhilePackingSendsNothing)
{
    QList<ImageItemContainer> lstItems = pictures(QStringLiteral("c"), 30);
    ASSERT_EQ(lstItems.size(), 30);
    CBoxRecorder boxes;
    CPackingClient client(1);
    client.setItems(lstItems);
    client.setArchiveName(QStringLiteral("stop"));
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    // The first step arrives: the user presses Cancel.
    QObject::connect(&client, &CTarvikImzelProcess::signal_Progress, &client, [&client] { client.slot_Cancel(); });
    client.uploadBegin(nullptr);
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; }));
    EXPECT_FALSE(spyDone[0][0].toBool());
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(m_fake.requests().isEmpty());
    EXPECT_TRUE(archiveFolderFiles().isEmpty());
    EXPECT_EQ(client.archiveMaker(), nullptr);
    EXPECT_EQ(client.uploadProgress(), nullptr);
}

TEST_F(ArchivePacking, AnArchiveThatCannotBeWritten)
{
    QList<ImageItemContainer> lstItems = pictures(QStringLiteral("w"), 2);
    ASSERT_EQ(lstItems.size(), 2);
    // The folder is replaced by an empty file of the same name, so it can be neither used nor
    // created again. TearDown reverses this.
    ASSERT_TRUE(QDir(m_strArchiveFolder).removeRecursively());
    {
        QFile blocker(m_strArchiveFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    CBoxRecorder boxes;
    CPackingClient client(1);
    client.setItems(lstItems);
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    client.uploadBegin(nullptr);
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; }));
    EXPECT_FALSE(spyDone[0][0].toBool());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Пелто"));
    EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Не удалось создать архив."));
    // The failure ends the run before the network is used, so there is not even a request for the
    // storage address.
    EXPECT_TRUE(m_fake.requests().isEmpty());
    EXPECT_EQ(QFileInfo(m_strArchiveFolder).size(), 0);
}

// For these operation numbers uploadBegin() does nothing that can be seen: no window, no maker, no
// session check, no end signal and no file.
TEST_F(ArchivePacking, OperationsWithoutAnUploadPhase)
{
    const QList<ImageItemContainer> lstItems = pictures(QStringLiteral("o"), 1);
    for (const int nOperation : {2, 4, 5})
    {
        CPackingClient client(nOperation);
        client.setItems(lstItems);
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        client.uploadBegin(nullptr);
        // The condition is never true, so this simply lets 50 ms pass, in which a wrongly started
        // step could show itself. The result is not needed.
        tz::test::waitUntil([] { return false; }, 50);
        EXPECT_EQ(client.uploadProgress(), nullptr) << nOperation;
        EXPECT_EQ(client.archiveMaker(), nullptr) << nOperation;
        EXPECT_TRUE(spyDone.isEmpty()) << nOperation;
        EXPECT_TRUE(client.steps.isEmpty()) << nOperation;
    }
    EXPECT_TRUE(m_fake.requests().isEmpty());
    EXPECT_TRUE(archiveFolderFiles().isEmpty());
}

// Produces pictures of the packing window and of the box for the pictures left out. It rebuilds
// the start of an upload by hand, because the gate has to be connected to the maker before the
// maker runs.
TEST_F(ArchivePacking, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    QList<ImageItemContainer> lstItems = pictures(QStringLiteral("look"), 12);
    QFile::remove(lstItems[3].getIface()->name(true));
    QFile(lstItems[7].getIface()->name(true)).resize(0);
    // Without an answer the client stops after the box, and no upload follows.
    m_fake.script("/disk/getstoragexml/", [] { SScriptedReply r; r.eFault = SScriptedReply::HANG; return r; }());
    CBoxRecorder boxes;
    boxes.fnLook = [](QMessageBox& box) { tz::test::grabWidget(&box, QStringLiteral("pelto-left-out-box")); };
    CPackingClient client(1);
    client.setItems(lstItems);
    // The packing as the upload entry starts it, held at its sixth picture while the window is grabbed.
    QStringList lstFiles;
    for (const ImageItemContainer& item : lstItems)
        lstFiles << item.getIface()->name(true);
    // Built here instead of by uploadBegin() and handed to the client below. The target path comes
    // from the same function that gives the client its file names.
    auto* pMaker = new CPeltoArchiveMaker(CTarvikImzelProcess::archiveFilePath(m_strArchiveFolder, QStringLiteral("look.zip")), lstFiles);
    tz::test::CStepGate gate;
    // Step 5 belongs to the sixth picture. The direct connection makes the maker's thread wait at
    // the gate; with a queued one this thread would block and could not draw the window.
    QObject::connect(pMaker, &CPeltoArchiveMaker::signal_Progress, pMaker, [&gate](int n) {
        if (n == 5)
            gate.wait();
    }, Qt::DirectConnection);
    // The maker has to be known to the client, and the window has to exist, before start(), or the
    // first steps would have nowhere to go.
    client.setArchiveMaker(pMaker);
    client.createProgress();
    emit client.signal_ChangePhoto(QPixmap(), QStringLiteral("Выбранные фотографии архивируются..."), QString());
    pMaker->start();
    ASSERT_TRUE(gate.waitArrivals(1));
    // Qt calls slots in the order they were connected, and the gate was first, so step 5 has not
    // gone past it yet. The window can get as far as step 4 of 12, which is 33 percent.
    tz::test::waitUntil([&] { return client.uploadProgress()->percent() >= 33; }, 5000);
    const bool bGrabbed = tz::test::grabWidget(client.uploadProgress(), QStringLiteral("pelto-packing-window"));
    gate.open();
    // The box opens after the gate has let the maker finish, and fnLook takes its picture while it
    // is shown.
    ASSERT_TRUE(tz::test::waitUntil([&] { return !boxes.boxes.isEmpty(); }));
    EXPECT_TRUE(bGrabbed);
}
