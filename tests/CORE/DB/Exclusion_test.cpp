// Excluded folders: the component test, the set that the main program's catalogue fills at construction,
// and what changing the excluded list does to the catalogue.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "CatalogFixture.h"
#include "FolderFixture.h"

using tz::test::CCatalogTest;
using tz::test::CNotifyRecorder;

// Checks which paths count as excluded and what a change of the excluded list does to a filled
// catalogue. The path test needs no database; the next two tests look at the set a catalogue loads
// when it opens; the ExcludedList tests change that set through setExcludedFolders on a small tree
// built anew for each test. Results are read back from the link and folder tables, from the
// counts, and from the calls a notifier records. setExcludedFolders empties the stack it is given,
// so every further call needs a refilled one.
TEST(ExcludedPathTest, WholeComponentsCaseSensitively)
{
    // An entry that ends in a slash covers what lies below it but not the folder itself:
    // /mnt/share/ matches /mnt/share/a and not /mnt/share.
    const std::set<QString> setFolders{QStringLiteral("/opt"), QStringLiteral("/home/u/Фото"),
                                       QStringLiteral("/mnt/share/")};
    // The false rows each rule out a looser match: /opt2 a bare prefix, /home/u/opt a component
    // found anywhere in the path, /OPT/x and the lower-case фото a compare without case, /op a
    // match the wrong way round.
    const struct
    {
        const char* szPath;
        bool bExcluded;
    } cases[] = {
        {"/opt", true},
        {"/opt/x", true},
        {"/opt/x/y z", true},
        {"/opt2", false},
        {"/home/u/options", false},
        {"/home/u/opt", false},
        {"/OPT/x", false},
        {"/op", false},
        {"/home/u/Фото/2010", true},
        {"/home/u/фото/2010", false},
        {"/home/u/Фотографии", false},
        {"/mnt/share/a", true},
        {"/mnt/share", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COvideraDB::isPathInFolders(QString::fromUtf8(c.szPath), setFolders), c.bExcluded) << c.szPath;
    // The root already ends in its separator; looking for it with a second slash added would match
    // nothing.
    EXPECT_TRUE(COvideraDB::isPathInFolders(QStringLiteral("/anything/at/all"), {QStringLiteral("/")}));
    EXPECT_FALSE(COvideraDB::isPathInFolders(QStringLiteral("/opt"), {}));
    // A null entry has to be skipped: as a prefix it would be the start of every path.
    EXPECT_FALSE(COvideraDB::isPathInFolders(QStringLiteral("/opt"), {QString()}));
}

// The inner block closes the first catalogue before the second opens, so the list can reach the
// second one only through storage.
TEST_F(CCatalogTest, TheMainProgramFillsTheExcludedSetAtConstruction)
{
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        std::stack<QString> stk;
        stk.push(QStringLiteral("/srv/old"));
        db.writePathList(COvideraDB::DS_EXCLUDED_FOLDERS, stk);
        EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/srv/old/x"))) << "the monitor applies no exclusion";
    }
    COvideraDB::SOptions mainOptions = options();
    mainOptions.bMonitor = false;
    COvideraDB db(mainOptions);
    ASSERT_TRUE(db.isOpened());
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/srv/old/x")));
    // /srv/older starts with the characters of /srv/old but is a neighbour, not a folder below it.
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/srv/older")));
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/usr/share"))) << "a stored list replaces the defaults";
}

// The test stores no list itself, so the set can only come from the built-in defaults.
TEST_F(CCatalogTest, WithoutAStoredListTheDefaultsAreExcluded)
{
    COvideraDB::SOptions mainOptions = options();
    mainOptions.bMonitor = false;
    COvideraDB db(mainOptions);
    ASSERT_TRUE(db.isOpened());
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/usr/share/pixmaps")));
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/opt")));
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/home")));
}

using tz::test::pathStack;

namespace
{
// A catalogue with two excludable trees, /a and /b, a neighbour /bc, and pictures in the calendar, tags and
// an album.
class ExcludedList : public tz::test::CFolderTest
{
protected:
    // Parents 1 to 4 are the catalogue's own top folders for directories, albums, calendar and
    // tags, in step with the type passed to addFolder.
    void SetUp() override
    {
        CFolderTest::SetUp();
        m_pDb = std::make_unique<COvideraDB>(options());
        ASSERT_TRUE(m_pDb->isOpened());
        COvideraDB& db = *m_pDb;
        // None of these paths has to exist on disk, since addFolder takes name and path as given.
        m_nA = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("a"), QStringLiteral("/a"));
        m_nAx = db.addFolder(m_nA, COvideraDB::FT_DESKTOP, QStringLiteral("x"), QStringLiteral("/a/x"));
        m_nB = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("b"), QStringLiteral("/b"));
        m_nBy = db.addFolder(m_nB, COvideraDB::FT_DESKTOP, QStringLiteral("y"), QStringLiteral("/b/y"));
        m_nBc = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("bc"), QStringLiteral("/bc"));
        m_nInA = addPicture(db, m_nAx, QStringLiteral("/a/x/1.jpg"));
        m_nInB = addPicture(db, m_nBy, QStringLiteral("/b/y/2.jpg"));
        m_nInBc = addPicture(db, m_nBc, QStringLiteral("/bc/3.jpg"));
        // 2010 will hold all three pictures and 2011 only the one below /b, so excluding /b
        // empties 2011 but not 2010. The two tags differ in the same way.
        m_nYearShared = db.addFolder(3, COvideraDB::FT_CALENDAR, QStringLiteral("2010"), QString());
        m_nYearOnlyB = db.addFolder(3, COvideraDB::FT_CALENDAR, QStringLiteral("2011"), QString());
        m_nTagOnlyB = db.addFolder(4, COvideraDB::FT_KEYWORDS, QStringLiteral("море"), QString());
        m_nTagShared = db.addFolder(4, COvideraDB::FT_KEYWORDS, QStringLiteral("дача"), QString());
        m_nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("Отпуск"), QString());
        for (const quint64 nImage : {m_nInA, m_nInB, m_nInBc})
            db.addToFolder(m_nYearShared, nImage, COvideraDB::FT_CALENDAR);
        db.addToFolder(m_nYearOnlyB, m_nInB, COvideraDB::FT_CALENDAR);
        db.addToFolder(m_nTagOnlyB, m_nInB, COvideraDB::FT_KEYWORDS);
        db.addToFolder(m_nTagShared, m_nInB, COvideraDB::FT_KEYWORDS);
        db.addToFolder(m_nTagShared, m_nInBc, COvideraDB::FT_KEYWORDS);
        db.addToFolder(m_nAlbum, m_nInB, COvideraDB::FT_EVENTS);
    }
    void TearDown() override
    {
        // Members live until the fixture object goes, which is after TearDown; without the reset
        // the catalogue would still be open while the base fixture is torn down.
        m_pDb.reset();
        CFolderTest::TearDown();
    }

    // "folder:type" of every link of the picture, sorted.
    QStringList links(quint64 nImage)
    {
        // The order is by numeric folder id, so expected lists must name the folder added earlier
        // first.
        return rows(*m_pDb,
                    QStringLiteral("SELECT IDFolder || ':' || TYPE FROM FolderList WHERE IDImage=?1 ORDER BY IDFolder"),
                    COvideraDB::DBC_MAIN, {nImage});
    }
    bool exists(quint64 nFolder)
    {
        return value(*m_pDb, QStringLiteral("SELECT count(*) FROM FolderNames WHERE ID=?1"), {nFolder}) == "1";
    }

    std::unique_ptr<COvideraDB> m_pDb;
    quint64 m_nA = 0, m_nAx = 0, m_nB = 0, m_nBy = 0, m_nBc = 0;
    quint64 m_nInA = 0, m_nInB = 0, m_nInBc = 0;
    quint64 m_nYearShared = 0, m_nYearOnlyB = 0, m_nTagOnlyB = 0, m_nTagShared = 0, m_nAlbum = 0;
};
} // namespace

// One call has to do both jobs here: /a leaves the list while /b enters it.
TEST_F(ExcludedList, ReplacingTheListReincludesTheOldAndExcludesTheNew)
{
    COvideraDB& db = *m_pDb;
    std::stack<QString> stk = pathStack({QStringLiteral("/a")});
    db.setExcludedFolders(stk);
    EXPECT_TRUE(stk.empty());
    EXPECT_TRUE(db.isExcluded(m_nAx));
    EXPECT_EQ(links(m_nInA), QStringList{QStringLiteral("%1:1").arg(m_nAx)}) << "left the calendar with /a";
    // All five folders get the same time, so a reset to 0 stands out from a folder left alone.
    for (const quint64 nFolder : {m_nA, m_nAx, m_nB, m_nBy, m_nBc})
        db.setMetadataW(nFolder, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("123"), 123);

    // Installed only now, so the calls of the first exclusion are not in the record.
    CNotifyRecorder recorder;
    db.setNotifier(&recorder);
    stk = pathStack({QStringLiteral("/b")});
    db.setExcludedFolders(stk);

    // Re-included folders lose their stored time, 123 becoming 0, both for /a and for the folder
    // below it.
    EXPECT_EQ(db.modificationTime(m_nA, COvideraDB::DBI_FOLDER), 0u);
    EXPECT_EQ(db.modificationTime(m_nAx, COvideraDB::DBI_FOLDER), 0u);
    // The time was stored as a text and as a number; the text must not keep the old 123.
    EXPECT_EQ(value(db, QStringLiteral("SELECT SValue FROM FolderMetadata WHERE IDItem=?1 AND IDMetaTag=27"), {m_nAx}),
              QStringLiteral("0"));
    for (const quint64 nFolder : {m_nB, m_nBy, m_nBc})
        EXPECT_EQ(db.modificationTime(nFolder, COvideraDB::DBI_FOLDER), 123u) << nFolder;

    // The picture below /b keeps its folder and album only; /bc is not below /b.
    EXPECT_EQ(links(m_nInB), (QStringList{QStringLiteral("%1:1").arg(m_nBy), QStringLiteral("%1:2").arg(m_nAlbum)}));
    // Its folder, the year 2010 and the shared tag: all three links stay.
    EXPECT_EQ(links(m_nInBc).size(), 3);
    EXPECT_EQ(links(m_nInA).size(), 1) << "re-included folders wait for their next pass";
    // 2011 and море held only the picture below /b and go once empty. 2010 and дача still hold the
    // /bc picture, and the album keeps its link.
    EXPECT_FALSE(exists(m_nYearOnlyB));
    EXPECT_FALSE(exists(m_nTagOnlyB));
    EXPECT_TRUE(exists(m_nYearShared));
    EXPECT_TRUE(exists(m_nTagShared));
    EXPECT_TRUE(exists(m_nAlbum));

    const QStringList lstCalls = recorder.calls();
    for (const QString& strCall :
         {QStringLiteral("folder %1").arg(m_nA), QStringLiteral("folder %1").arg(m_nAx),
          QStringLiteral("image %1 0 0").arg(m_nInB), QStringLiteral("folder %1").arg(m_nBy),
          QStringLiteral("folder %1").arg(m_nAlbum), QStringLiteral("folder %1").arg(m_nTagOnlyB),
          QStringLiteral("folder 3"), QStringLiteral("folder 4")})
        EXPECT_TRUE(lstCalls.contains(strCall)) << qPrintable(strCall) << " in " << qPrintable(lstCalls.join(", "));
    EXPECT_FALSE(lstCalls.contains(QStringLiteral("image %1 0 0").arg(m_nInBc)));
    // Only the last place is fixed: the top tag folder is announced after everything else.
    EXPECT_EQ(lstCalls.last(), QStringLiteral("folder 4"));

    EXPECT_TRUE(db.isExcluded(m_nBy));
    EXPECT_FALSE(db.isExcluded(m_nBc));
    EXPECT_FALSE(db.isExcluded(m_nAx));
    // The recorder is a local and dies before TearDown closes the catalogue, which must not keep a
    // pointer to it.
    db.setNotifier(nullptr);
}

TEST_F(ExcludedList, TheSameListAgainChangesNothing)
{
    COvideraDB& db = *m_pDb;
    std::stack<QString> stk = pathStack({QStringLiteral("/b"), QStringLiteral("/a")});
    db.setExcludedFolders(stk);
    // The time on /a and the link below are traces that applying the list again would wipe:
    // re-including /a resets its time, excluding /b drops calendar links.
    db.setMetadataW(m_nA, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("5"), 5);
    db.addToFolder(m_nYearOnlyB, m_nInB, COvideraDB::FT_CALENDAR);
    const QStringList lstBefore = rows(db, QStringLiteral("SELECT * FROM FolderList ORDER BY IDFolder, IDImage"));

    CNotifyRecorder recorder;
    db.setNotifier(&recorder);
    // The order of a list does not matter: it is a set.
    stk = pathStack({QStringLiteral("/a"), QStringLiteral("/b")});
    db.setExcludedFolders(stk);
    db.setNotifier(nullptr);
    EXPECT_TRUE(recorder.calls().isEmpty()) << qPrintable(recorder.calls().join(", "));
    EXPECT_EQ(db.modificationTime(m_nA, COvideraDB::DBI_FOLDER), 5u);
    EXPECT_EQ(rows(db, QStringLiteral("SELECT * FROM FolderList ORDER BY IDFolder, IDImage")), lstBefore);
}

TEST_F(ExcludedList, CountingSkipsExcludedFolders)
{
    COvideraDB& db = *m_pDb;
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/")), 3);
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/b")), 1);
    std::stack<QString> stk = pathStack({QStringLiteral("/b")});
    db.setExcludedFolders(stk);
    // Three pictures less the one below /b; /bc still counts its own.
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/")), 2);
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/b")), 0);
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/bc")), 1);
    EXPECT_EQ(db.imageCountInPath(QStringLiteral("/nowhere")), 0);
}

namespace
{
// Asks the catalogue from another thread, as a provider item does under its own lock, and waits for it:
// a notification made while the main lock is held never comes back.
class CCallingBackNotifier : public CNotifyRecorder
{
public:
    explicit CCallingBackNotifier(COvideraDB& db) : m_db(db) {}
    int notifyFolder(quint64 nFolderId) override
    {
        // Recorded only after the other thread got through, so a call in the list proves that the
        // catalogue could be asked at that moment.
        callBack(nFolderId);
        return CNotifyRecorder::notifyFolder(nFolderId);
    }
    void notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken) override
    {
        callBack(nImageId);
        CNotifyRecorder::notifyImage(nImageId, bReload, nDateTaken);
    }

private:
    void callBack(quint64 nId)
    {
        // A thread of its own is needed because a lock that its holder may take again would let a
        // call from this thread pass. The count itself is dropped.
        std::thread other([this, nId] { m_db.imageCount(nId); });
        other.join();
    }
    COvideraDB& m_db;
};
} // namespace

// The first change only excludes, the second also takes /b back, so the notices of both kinds run
// through the callback.
TEST_F(ExcludedList, TheViewsHearOfTheChangeOutsideTheMainLock)
{
    COvideraDB& db = *m_pDb;
    CCallingBackNotifier notifier(db);
    db.setNotifier(&notifier);
    std::stack<QString> stk = pathStack({QStringLiteral("/b")});
    db.setExcludedFolders(stk);
    stk = pathStack({QStringLiteral("/a")});
    db.setExcludedFolders(stk);
    db.setNotifier(nullptr);
    // Without these two checks the test would also pass if no notice were sent at all.
    EXPECT_TRUE(notifier.calls().contains(QStringLiteral("image %1 0 0").arg(m_nInB)));
    EXPECT_TRUE(notifier.calls().contains(QStringLiteral("folder %1").arg(m_nBy)));
}
