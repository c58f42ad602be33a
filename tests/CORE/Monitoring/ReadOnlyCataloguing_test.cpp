// Every way a picture enters the catalogue only reads its file: the keywords it carries become tags in
// the catalogue, and the file keeps its bytes, its inode, its links and its time.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <stack>

#include "WatcherFixture.h"
#include "platform/FolderChanges.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"

using namespace tz::test;

namespace
{
// The defaulted comparison covers all five fields. The access time is left out on purpose of
// reading: merely opening a file can move it.
struct SFileState
{
    QByteArray baBytes;
    quint64 nInode = 0;
    quint64 nLinks = 0;
    qint64 nSeconds = 0;
    qint64 nNanoseconds = 0;
    bool operator==(const SFileState&) const = default;
};

SFileState fileState(const QString& strPath)
{
    SFileState state;
    struct stat info
    {
    };
    // A file that cannot be examined gives the default state with no links. An existing file has
    // at least one, so a picture that vanished during cataloguing compares as changed.
    if (::stat(QFile::encodeName(strPath).constData(), &info) != 0)
        return state;
    state.baBytes = fileBytes(strPath);
    state.nInode = quint64(info.st_ino);
    state.nLinks = quint64(info.st_nlink);
    state.nSeconds = info.st_mtim.tv_sec;
    state.nNanoseconds = info.st_mtim.tv_nsec;
    return state;
}

// The packet carries a rating and no keywords, which is why xmp.jpg must end up without tags.
const char* const c_szXmpPacket =
    "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

class CReadOnlyCataloguingTest : public CWatcherTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because m_pDb is used right after it.
        CWatcherTest::SetUp();
        m_pDb->writeStorageInt(COvideraDB::DS_SMALL_IMAGES, 1);
    }

    // The folder of one way: pictures with every kind of metadata a camera or Windows leaves, and two
    // hard links to one file. Returns the names with the tags each must end up with.
    QMap<QString, QStringList> makeFolder(const QString& strFolder)
    {
        QMap<QString, QStringList> tags;
        EXPECT_TRUE(QDir().mkpath(strFolder));
        // Writes a plain JPEG and returns its path, so that the metadata setters can be wrapped
        // around the call.
        const auto make = [&](const QString& strName)
        {
            const QString strPath = strFolder + QLatin1Char('/') + strName;
            EXPECT_TRUE(writePicture(cameraLikeImage(QSize(320, 240)), strPath, FIF_JPEG, 90));
            return strPath;
        };
        // One string holds both keywords. The semicolon separates them and the space after it does
        // not become part of the second tag.
        EXPECT_TRUE(setXpKeywords(make(QStringLiteral("xp.jpg")), QStringLiteral("Лес; Река")));
        tags[QStringLiteral("xp.jpg")] = QStringList{QStringLiteral("Лес"), QStringLiteral("Река")};
        // These are four single-byte characters and not UTF-8. They must arrive in the catalogue
        // as the four-letter word on the next line.
        EXPECT_TRUE(setIptcKeywords(make(QStringLiteral("iptc.jpg")), {"\xe4\xe0\xf7\xe0"}));
        tags[QStringLiteral("iptc.jpg")] = QStringList{QStringLiteral("дача")};
        EXPECT_TRUE(setXmpPacket(make(QStringLiteral("xmp.jpg")), c_szXmpPacket));
        tags[QStringLiteral("xmp.jpg")] = QStringList();
        // 1 to 8 are all the orientations Exif knows, so pictures stored turned or mirrored must
        // keep their bytes just like upright ones.
        for (int n = 1; n <= 8; ++n)
        {
            const QString strName = QStringLiteral("o%1.jpg").arg(n);
            const QString strPath = make(strName);
            EXPECT_TRUE(setExifOrientation(strPath, n));
            EXPECT_TRUE(setXpKeywords(strPath, QStringLiteral("Поворот")));
            tags[strName] = QStringList{QStringLiteral("Поворот")};
        }
        const QString strLinked = make(QStringLiteral("link-a.jpg"));
        EXPECT_TRUE(setXpKeywords(strLinked, QStringLiteral("Ссылка")));
        EXPECT_TRUE(setIptcKeywords(strLinked, {"Link"}));
        EXPECT_TRUE(setXmpPacket(strLinked, c_szXmpPacket));
        // The link is made after the metadata is written, so both names lead to the finished file.
        // Replacing one name with a new file later would change its inode and drop the link count
        // from 2 to 1.
        EXPECT_EQ(::link(QFile::encodeName(strLinked).constData(),
                         QFile::encodeName(strFolder + QStringLiteral("/link-b.jpg")).constData()),
                  0);
        // Both names carry the same tags, gathered from two sources: one keyword from IPTC and one
        // from the XP field.
        tags[QStringLiteral("link-a.jpg")] = tags[QStringLiteral("link-b.jpg")] =
            QStringList{QStringLiteral("Link"), QStringLiteral("Ссылка")};
        return tags;
    }

    QStringList tagsOf(quint64 nId)
    {
        std::stack<QString> stackNames;
        m_pDb->keywordNames(nId, stackNames);
        QStringList lstNames;
        // Popping the stack gives the names in reverse. They are sorted afterwards, as the
        // expected list is, so the order in the catalogue does not matter.
        for (; !stackNames.empty(); stackNames.pop())
            lstNames << stackNames.top();
        lstNames.sort();
        return lstNames;
    }
};
} // namespace

TEST_F(CReadOnlyCataloguingTest, EveryWayOfCataloguingLeavesTheFilesAsTheyWere)
{
    // Each way gets the folder and the names of its pictures. The ways that find the files by
    // themselves leave the names unused.
    const struct
    {
        const char* szWay;
        std::function<void(const QString&, const QStringList&)> fnCatalogue;
    } ways[] = {
        {"addImage",
         [this](const QString& strFolder, const QStringList& lstNames)
         {
             const quint64 nFolder = m_pDb->addFolderChain(strFolder);
             for (const QString& strName : lstNames)
             {
                 bool bExisted = false;
                 m_pDb->addImage(&bExisted, {nFolder}, strName, strFolder + QLatin1Char('/') + strName, true, false,
                                 nullptr, true);
             }
         }},
        {"syncFolder",
         [this](const QString& strFolder, const QStringList&)
         {
             const quint64 nFolder = m_pDb->addFolderChain(strFolder);
             m_pDb->setScanFolders({nFolder});
             m_pDb->syncFolder(nFolder, 1, nullptr);
         }},
        {"scan worker",
         [this](const QString& strFolder, const QStringList&)
         {
             const quint64 nFolder = m_pDb->addFolderChain(strFolder);
             m_pDb->setScanFolders({nFolder});
             m_pDb->startScanWorker();
             // The worker is stopped only after the folder's scan is no longer pending. Stopping
             // it sooner could leave pictures without an id and fail the checks below.
             EXPECT_TRUE(waitFor([&] { return !m_pDb->isScanPending(nFolder); }));
             m_pDb->stopScanWorker();
         }},
        {"background scanner",
         [this](const QString& strFolder, const QStringList&) { makeWatcher().scanFolder(strFolder); }},
        {"watcher",
         [this](const QString& strFolder, const QStringList& lstNames)
         {
             const quint64 nFolder = m_pDb->addFolderChain(strFolder);
             CMonitoring& watcher = makeWatcher();
             watcher.addWatch(nFolder, strFolder);
             for (const QString& strName : lstNames)
             {
                 // Each name is reported as added and then as modified, so a picture that has just
                 // been entered is also taken through the path for changes.
                 report(platform::FCA_ADDED, strName, strFolder);
                 report(platform::FCA_MODIFIED, strName, strFolder);
             }
             pass();
             afterBatchDelay();
         }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.szWay);
        // Each way has a folder of its own, so a picture entered by an earlier way cannot pass for
        // the work of this one.
        const QString strFolder = m_pRoot->path() + QStringLiteral("/") + QString::fromUtf8(way.szWay);
        const QMap<QString, QStringList> tags = makeFolder(strFolder);
        // Hidden entries are listed too, so a temporary or backup file left beside the pictures
        // shows up in the comparison at the end.
        const QStringList lstEntries =
            QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QMap<QString, SFileState> before;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            before[it.key()] = fileState(strFolder + QLatin1Char('/') + it.key());
        // Without a real hard link the later check of inode and link count would prove nothing
        // about links, so the test stops here.
        ASSERT_EQ(before[QStringLiteral("link-a.jpg")].nLinks, 2u);

        way.fnCatalogue(strFolder, tags.keys());
        // Ends a watcher that the way may have made, so that it is gone before the files are
        // compared and the next way starts.
        m_pWatcher.reset();

        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        {
            SCOPED_TRACE(it.key().toStdString());
            const QString strPath = strFolder + QLatin1Char('/') + it.key();
            // The states are compared inside EXPECT_TRUE because googletest has no readable
            // printout for this struct.
            EXPECT_TRUE(fileState(strPath) == before[it.key()]) << "the file was changed";
            const quint64 nId = m_pDb->imageID(strPath);
            // An id of 0 means that the picture was not entered. Its tags could not be looked up,
            // so the test stops.
            ASSERT_NE(nId, 0u);
            QStringList lstExpected = it.value();
            lstExpected.sort();
            EXPECT_EQ(tagsOf(nId), lstExpected);
        }
        EXPECT_EQ(QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), lstEntries);
        // A notifier call that begins with this word fails the test even if the files themselves
        // are unchanged.
        for (const QString& strCall : m_oNotifier.calls())
            EXPECT_FALSE(strCall.startsWith(QLatin1String("keywords"))) << strCall.toStdString();
    }
}
