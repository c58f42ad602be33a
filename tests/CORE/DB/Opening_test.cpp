// Opening the catalogue: where the files lie, the result codes, and when an old catalogue is kept, rebuilt
// or left alone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;
using tz::test::CRawConnection;

namespace
{
// Keeps the names that start with strName + ".bak-" and drops SQLite's side files, so one database
// set aside counts once. For "ov.dat", the name "ov.dat.bak-1" is taken, while "ov.dat.bak-1-wal"
// is not.
QStringList backupsOf(const QStringList& lstEntries, const QString& strName)
{
    QStringList lst;
    for (const QString& s : lstEntries)
        if (s.startsWith(strName + QStringLiteral(".bak-")) && !s.endsWith(QStringLiteral("-journal")) &&
            !s.endsWith(QStringLiteral("-wal")) && !s.endsWith(QStringLiteral("-shm")))
            lst << s;
    return lst;
}
} // namespace

// The path functions are static and run here without a catalogue object, so no database has been
// opened by the time the folder is checked. They return 0 on success and hand the path back
// through the reference.
TEST_F(CCatalogTest, PathsLieUnderTheDataFolderAndMakeTheirFolders)
{
    QString strCatalog, strThumbs, strStorage;
    EXPECT_EQ(COvideraDB::catalogPath(strCatalog), 0);
    EXPECT_EQ(COvideraDB::thumbsPath(strThumbs), 0);
    EXPECT_EQ(COvideraDB::storagePath(strStorage), 0);
    EXPECT_EQ(strCatalog, file("ov.dat"));
    EXPECT_EQ(strThumbs, file("thumbs.dat"));
    EXPECT_EQ(strStorage, file("dstorage.dat"));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(CCatalogTest, APathPastTheLimitFailsAlone)
{
    // With this folder "/Tarvik/OV/thumbs.dat" ends at 259 characters, "/Tarvik/OV/dstorage.dat" at 261.
    QString strData = m_pRoot->path() + QStringLiteral("/");
    // Pads the root to at least 238 characters; the left() below makes the length exact even when
    // the root is already longer. 238 + 21 gives the 259 of the thumbnail path, 238 + 23 the 261
    // of the storage path.
    while (strData.size() < 238)
        strData += QStringLiteral("d");
    strData = strData.left(238);
    setDataFolder(strData);
    QString strThumbs, strStorage;
    EXPECT_EQ(COvideraDB::thumbsPath(strThumbs), 0);
    EXPECT_EQ(strThumbs.size(), 259);
    // A path that does not fit returns 1 and leaves the string empty, not cut short.
    EXPECT_EQ(COvideraDB::storagePath(strStorage), 1);
    EXPECT_TRUE(strStorage.isEmpty());

    // The catalogue's own path would have 238 + 17 = 255 characters and fits. One sibling file
    // with a path too long is enough to fail the whole open.
    COvideraDB db(options());
    EXPECT_EQ(db.openResult(), QLM::REZ_DB_FILE_FAILED);
    EXPECT_FALSE(db.isOpened());
}

TEST_F(CCatalogTest, FirstOpenCreatesTheThreeFiles)
{
    COvideraDB db(options());
    EXPECT_EQ(db.openResult(), QLM::REZ_OK);
    EXPECT_TRUE(db.isOpened());
    EXPECT_TRUE(db.isNewDatabase());
    // No transaction waits open: every write is committed as its call returns.
    EXPECT_EQ(db.transactionLevel(), 0);
    for (const char* szName : {"ov.dat", "thumbs.dat", "dstorage.dat"})
        EXPECT_TRUE(QFileInfo(file(szName)).isFile()) << szName;
    // The version text a new catalogue starts with. Later tests compare with it to tell a freshly
    // written version row from a kept one.
    EXPECT_EQ(db.dbVersion(), QStringLiteral("0.7.55"));
    db.destroy();
    EXPECT_FALSE(db.isOpened());
}

TEST_F(CCatalogTest, EngineLibraryProblemsHaveTheirCodes)
{
    struct SCase
    {
        QString strLibrary;
        QLM::RESULTS nExpected;
    };
    // The first two fail on the path text itself: an empty one, and one of 1 + 260 = 261
    // characters. The third names a file that does not exist. The fourth is a library that is
    // there but does not offer everything the engine needs, which has a code of its own.
    const SCase cases[] = {
        {QString(), QLM::REZ_DB_NO_PATH},
        {QStringLiteral("/") + QString(260, QLatin1Char('x')), QLM::REZ_DB_NO_PATH},
        {m_pRoot->path() + QStringLiteral("/missing/libsqlite3.so.0"), QLM::REZ_DB_NO_LIBRARY},
        {QStringLiteral(TZ_BINARY_DIR "/lib/libtz_sqlite_without_result_int.so"), QLM::REZ_DB_NO_ENTRY},
    };
    // The cases share one data folder, so a catalogue created by an earlier case would also trip
    // the existence check of the later ones.
    for (const SCase& c : cases)
    {
        COvideraDB::SOptions o = options();
        o.strEngineLibrary = c.strLibrary;
        COvideraDB db(o);
        EXPECT_EQ(db.openResult(), c.nExpected) << qPrintable(c.strLibrary);
        EXPECT_FALSE(db.isOpened());
        EXPECT_TRUE(db.engine().isEmpty());
        // Nothing was created for an engine that could not be used.
        EXPECT_FALSE(QFileInfo::exists(file("ov.dat")));
    }
}

TEST_F(CCatalogTest, AFileThatIsNotALibraryDoesNotLoad)
{
    // A file that is not a library at all is a load failure too.
    const QString strFake = m_pRoot->path() + QStringLiteral("/libfake.so");
    QFile f(strFake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    // Closing flushes QFile's buffer, so the loader meets the text and not an empty file.
    f.close();
    COvideraDB::SOptions o = options();
    o.strEngineLibrary = strFake;
    COvideraDB db(o);
    EXPECT_EQ(db.openResult(), QLM::REZ_DB_NO_LIBRARY);
}

// Creation breaks off after some steps have already written to the database. The schema can only
// be empty afterwards if those steps share one transaction that is rolled back.
TEST_F(CCatalogTest, AFailingCreationStatementCommitsNothing)
{
    COvideraDB::SOptions o = options();
    o.nFailingCreationStep = 7; // after root 1 and the first index were written
    {
        tz::test::CMessageCapture capture;
        // Logging is a global switch. It is on just around the constructor, so the captured
        // message comes from this open and later tests do not inherit the setting.
        g_bLogging = true;
        COvideraDB db(o);
        g_bLogging = false;
        EXPECT_EQ(db.openResult(), QLM::REZ_DB_SCHEMA_FAILED);
        EXPECT_FALSE(db.isOpened());
        EXPECT_TRUE(capture.contains(QStringLiteral("VERIFY(")));
    }
    // The catalogue object ended with the block above, so this separate connection reads what
    // really reached the file. sqlite_master has a row for each table and index; 0 means not even
    // the early steps stayed.
    CRawConnection raw(file("ov.dat"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("0"));
}

TEST_F(CCatalogTest, ReopeningTheSameVersionKeepsEveryRow)
{
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        EXPECT_TRUE(db.isNewDatabase());
        // Metadata takes a row for id 77 although no picture has that id, so one call is enough to
        // have something to find again.
        db.setMetadataW(77, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Иван"), 0);
        ASSERT_EQ(db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("INSERT INTO DataStorage VALUES (1, 3, ?1)"),
                           {CSqlValue::blob("abc")}),
                  SQLITE_OK);
        db.destroy();
    }
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_FALSE(db.isNewDatabase());
    EXPECT_EQ(value(db, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=77")), QStringLiteral("Иван"));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ID, ValueSize FROM DataStorage"), COvideraDB::DBC_STORAGE),
              QStringList{QStringLiteral("1|3")});
    EXPECT_TRUE(backupsOf(folderEntries(), QStringLiteral("ov.dat")).isEmpty());
}

TEST_F(CCatalogTest, AnotherProgramVersionTextKeepsTheCatalogue)
{
    // The version text names the program that wrote the file; the layout has a number of its own.
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        db.setMetadataW(77, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Иван"), 0);
        db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("INSERT INTO DataStorage VALUES (1, 3, 'abc')"));
        db.execW(COvideraDB::DBC_THUMBS, QStringLiteral("INSERT INTO Thumbs (ID) VALUES (77)"));
        // The text now differs from the program's own. After reopening it must still read "0.8.1":
        // the open neither replaces it nor takes it as a reason to rebuild.
        db.execW(COvideraDB::DBC_MAIN, QStringLiteral("UPDATE DBVersion SET V='0.8.1'"));
        db.destroy();
    }
    COvideraDB db(options());
    ASSERT_EQ(db.openResult(), QLM::REZ_OK);
    EXPECT_EQ(db.dbVersion(), QStringLiteral("0.8.1"));
    EXPECT_EQ(value(db, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=77")), QStringLiteral("Иван"));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM DataStorage"), COvideraDB::DBC_STORAGE),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM Thumbs"), COvideraDB::DBC_THUMBS),
              QStringList{QStringLiteral("1")});
    for (const char* szName : {"ov.dat", "thumbs.dat", "dstorage.dat"})
        EXPECT_TRUE(backupsOf(folderEntries(), QLatin1String(szName)).isEmpty()) << szName;
}

// Each case damages a good catalogue, closes it and opens it again. DBVersion and RotateImages can
// be made anew beside the existing rows, so the file stays in use. Without Images the file is set
// aside and a new one is built.
TEST_F(CCatalogTest, ASmallTableMissingIsMadeAgainAndALostUserTableSetsTheFileAside)
{
    struct SCase
    {
        const char* szBreak;
        bool bKept;
    };
    for (const SCase& c : {SCase{"DELETE FROM DBVersion", true}, SCase{"DROP TABLE DBVersion", true},
                           SCase{"DROP TABLE RotateImages", true}, SCase{"DROP TABLE Images", false}})
    {
        // Starts the case without a folder; a backup or row left by the case before would spoil
        // the counts below.
        QDir(folder()).removeRecursively();
        {
            COvideraDB db(options());
            ASSERT_TRUE(db.isOpened());
            db.setMetadataW(5, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("x"), 0);
            db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("INSERT INTO DataStorage VALUES (1, 3, 'abc')"));
            ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(c.szBreak)), SQLITE_OK);
            db.destroy();
        }
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened()) << c.szBreak;
        // The single Metadata row written above tells the outcomes apart: 1 in a kept file, 0 in a
        // rebuilt one.
        EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Metadata")), QLatin1String(c.bKept ? "1" : "0"))
            << c.szBreak;
        EXPECT_EQ(db.dbVersion(), QStringLiteral("0.7.55"));
        // A count of 0 also shows that the table exists, since SQLite reports an error for a
        // missing one.
        EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM RotateImages")), QStringLiteral("0"));
        EXPECT_EQ(backupsOf(folderEntries(), QStringLiteral("ov.dat")).size(), c.bKept ? 0 : 1) << c.szBreak;
        // Only the catalogue itself is ever set aside.
        EXPECT_TRUE(backupsOf(folderEntries(), QStringLiteral("dstorage.dat")).isEmpty());
        EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM DataStorage"), COvideraDB::DBC_STORAGE),
                  QStringList{QStringLiteral("1")});
        db.destroy();
    }
}

TEST_F(CCatalogTest, ACatalogueOfRandomBytesIsRebuiltAndKept)
{
    // Nothing has created the data folder yet, and QFile does not make missing folders.
    QDir().mkpath(folder());
    QByteArray baNoise(8192, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator gen(42);
    for (char& c : baNoise)
        c = char(gen.bounded(256));
    {
        QFile f(file("ov.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(baNoise);
    }
    COvideraDB db(options());
    ASSERT_EQ(db.openResult(), QLM::REZ_OK);
    // The rebuilt catalogue counts as made by this start.
    EXPECT_TRUE(db.isNewDatabase());
    EXPECT_EQ(db.dbVersion(), QStringLiteral("0.7.55"));
    const QStringList lstBackups = backupsOf(folderEntries(), QStringLiteral("ov.dat"));
    // Must stop the test when it fails, because the next statement takes element 0.
    ASSERT_EQ(lstBackups.size(), 1);
    QFile kept(folder() + QLatin1Char('/') + lstBackups[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), baNoise);
}

TEST_F(CCatalogTest, ACatalogueThatCannotBeOpenedChangesNoFile)
{
    // Puts a folder where the catalogue file belongs, which SQLite cannot open as a database.
    // mkpath creates the data folder on the way.
    QDir().mkpath(file("ov.dat"));
    const QStringList lstBefore = folderEntries();
    COvideraDB db(options());
    EXPECT_EQ(db.openResult(), QLM::REZ_DB_FILE_FAILED);
    EXPECT_FALSE(db.isOpened());
    // Equal listings mean no backup was made and no thumbs.dat or dstorage.dat appeared beside the
    // folder.
    EXPECT_EQ(folderEntries(), lstBefore);
    EXPECT_TRUE(QFileInfo(file("ov.dat")).isDir());
}

TEST_F(CCatalogTest, AFileInUseElsewhereIsNotSetAside)
{
    {
        COvideraDB db(options());
        // A catalogue without Images is one that would be set aside, as the DROP TABLE Images case
        // above shows. Here the other connection's lock has to prevent it.
        db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DROP TABLE Images"));
        db.destroy();
    }
    // Another program in the middle of a write holds the file that is no catalogue.
    CRawConnection other(file("ov.dat"));
    // IMMEDIATE takes the write lock at once instead of at the first write.
    other.rows(QStringLiteral("BEGIN IMMEDIATE"));
    other.rows(QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SValue) VALUES (1, 1, 'kept')"));
    // Taken after the insert, so a journal of the open transaction is in both listings and does
    // not count as a change.
    const QStringList lstBefore = folderEntries();

    COvideraDB::SOptions o = options();
    o.nBusySleepMs = 10;
    COvideraDB db(o);
    EXPECT_EQ(db.openResult(), QLM::REZ_DB_FILE_FAILED);
    EXPECT_TRUE(db.openProblem().contains(QDir::toNativeSeparators(file("ov.dat"))));
    EXPECT_EQ(folderEntries(), lstBefore);
    other.rows(QStringLiteral("COMMIT"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=1")), QStringLiteral("kept"));
}

TEST_F(CCatalogTest, ASecondMainProgramWaitsForTheFirstCatalogue)
{
    COvideraDB::SOptions o = options();
    o.bMonitor = false;
    auto pFirst = std::make_unique<COvideraDB>(o);
    ASSERT_TRUE(pFirst->isOpened());

    // A monitor takes no lock and opens at once.
    COvideraDB monitor(options());
    EXPECT_TRUE(monitor.isOpened());
    monitor.destroy();

    // Written by the second thread and read by this one while both run, hence atomic.
    std::atomic<bool> bSecondOpened{false};
    std::thread second(
        [&]
        {
            COvideraDB db(o);
            bSecondOpened = db.isOpened();
        });
    // The pause gives the second open time to go wrong. From here to join() the checks are EXPECT:
    // an early return would destroy a joinable thread, which ends the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(bSecondOpened);
    pFirst->destroy();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // destroy() alone keeps the lock: only the end of the object releases it.
    EXPECT_FALSE(bSecondOpened);
    // Ending the object frees the lock, the waiting constructor goes on, and join() returns after
    // the flag was set.
    pFirst.reset();
    second.join();
    EXPECT_TRUE(bSecondOpened);
}

TEST_F(CCatalogTest, TheSingletonOpensWithTheProcessOptions)
{
    COvideraDB::SOptions o = options();
    o.nBusyCalls = 50;
    // Set before the first getInstance() call, so the options are in place when the instance is
    // first asked for.
    COvideraDB::setProcessOptions(o);
    EXPECT_EQ(COvideraDB::processOptions().nBusyCalls, 50);
    COvideraDB& db = COvideraDB::getInstance();
    EXPECT_EQ(&db, &COvideraDB::getInstance());
    EXPECT_TRUE(db.isOpened());
    EXPECT_TRUE(QFileInfo(file("ov.dat")).isFile());
    // The test does not own this object, so nothing here would close its files by going out of
    // scope.
    db.destroy();
    EXPECT_FALSE(db.isOpened());
}

TEST_F(CCatalogTest, AMissingCatalogueKeepsTheSettingsAndEmptiesTheThumbnails)
{
    {
        COvideraDB db(options());
        db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("INSERT INTO DataStorage VALUES (1, 3, 'abc')"));
        db.execW(COvideraDB::DBC_THUMBS, QStringLiteral("INSERT INTO Thumbs (ID) VALUES (1)"));
        db.destroy();
    }
    // Removed after destroy() has closed it; the other two files stay, each with one row.
    ASSERT_TRUE(QFile::remove(file("ov.dat")));
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // The settings do not hang on picture ids; thumbnails do, and the new catalogue gives the ids again.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM DataStorage"), COvideraDB::DBC_STORAGE),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM Thumbs"), COvideraDB::DBC_THUMBS),
              QStringList{QStringLiteral("0")});
    const QStringList lstEntries = folderEntries();
    for (const char* szName : {"ov.dat", "thumbs.dat", "dstorage.dat"})
        EXPECT_TRUE(backupsOf(lstEntries, QLatin1String(szName)).isEmpty()) << szName;
}
