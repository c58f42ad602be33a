// The statement runner: bound values, the row readers, new row ids, transactions and the busy retry.

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStack>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stack>
#include <thread>
#include <tuple>
#include <vector>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;
using tz::test::CRawConnection;

namespace
{
const char* const THREE_ROWS = "SELECT 1 UNION ALL SELECT NULL UNION ALL SELECT 3";
}

TEST_F(CCatalogTest, ScalarReadersKeepTheLastRowAndSkipNull)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    qint64 n64 = -1;
    int n = -1;
    QString str;
    QByteArray ba;
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(THREE_ROWS), {}, DBREAD::value(n64)), SQLITE_OK);
    EXPECT_EQ(n64, 3);
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 4 UNION ALL SELECT NULL"), {}, DBREAD::value(n));
    EXPECT_EQ(n, 4);
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 'Фото' UNION ALL SELECT NULL"), {}, DBREAD::value(str));
    EXPECT_EQ(str, QStringLiteral("Фото"));
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 'Фото'"), {}, DBREAD::value(ba));
    EXPECT_EQ(ba, QStringLiteral("Фото").toUtf8());

    // No row leaves the variable as it was.
    n64 = 99;
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 1 WHERE 0"), {}, DBREAD::value(n64));
    EXPECT_EQ(n64, 99);
    // A 64-bit id survives the round trip through its decimal text.
    quint64 nBig = 0;
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT '9223372036854775000'"), {}, DBREAD::value(nBig));
    EXPECT_EQ(nBig, 9223372036854775000ull);
}

TEST_F(CCatalogTest, ContainerReadersTakeEveryUsableRowInOrder)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    QStack<qint64> stackIds;
    std::stack<quint64> stdStack;
    std::vector<qint64> vecIds;
    QList<qint64> lstIds;
    QSet<qint64> setIds;
    for (const FRowReader& fnReader : {DBREAD::append(stackIds), DBREAD::append(stdStack), DBREAD::append(vecIds),
                                       DBREAD::append(lstIds), DBREAD::insert(setIds)})
        EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(THREE_ROWS), {}, fnReader), SQLITE_OK);
    EXPECT_EQ(stackIds.pop(), 3);
    EXPECT_EQ(stackIds.pop(), 1);
    EXPECT_TRUE(stackIds.isEmpty());
    ASSERT_EQ(stdStack.size(), 2u);
    EXPECT_EQ(stdStack.top(), 3u);
    EXPECT_EQ(vecIds, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(lstIds, (QList<qint64>{1, 3}));
    EXPECT_EQ(setIds, (QSet<qint64>{1, 3}));

    QStack<QString> stackTexts;
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 'a' UNION ALL SELECT NULL UNION ALL SELECT 'б'"), {},
             DBREAD::append(stackTexts));
    EXPECT_EQ(stackTexts, (QStack<QString>{} << "a" << QStringLiteral("б")));
}

TEST_F(CCatalogTest, PairAndTripleReadersNeedExactlyTheirColumns)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    QStack<QPair<qint64, QString>> stackNamed;
    db.execW(COvideraDB::DBC_MAIN,
             QStringLiteral("SELECT 1, 'один' UNION ALL SELECT 2, NULL UNION ALL SELECT 3, 'три'"), {},
             DBREAD::append(stackNamed));
    EXPECT_EQ(stackNamed, (QStack<QPair<qint64, QString>>{} << qMakePair(qint64(1), QStringLiteral("один"))
                                                            << qMakePair(qint64(3), QStringLiteral("три"))));

    QStack<QPair<qint64, qint64>> stackPairs;
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 1, 2, 3"), {}, DBREAD::append(stackPairs));
    EXPECT_TRUE(stackPairs.isEmpty());
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 5, 6"), {}, DBREAD::append(stackPairs));
    EXPECT_EQ(stackPairs, (QStack<QPair<qint64, qint64>>{} << qMakePair(qint64(5), qint64(6))));

    std::tuple<qint64, int, int> record{0, 0, 0};
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 7, 8"), {}, DBREAD::value(record));
    EXPECT_EQ(record, std::make_tuple(qint64(0), 0, 0));
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 7, 8, 9 UNION ALL SELECT 10, 11, 12"), {},
             DBREAD::value(record));
    EXPECT_EQ(record, std::make_tuple(qint64(10), 11, 12));
}

TEST_F(CCatalogTest, BoundValuesKeepTheirTypeAndText)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // A text that would end a literal is only a value here.
    const QString strNasty = QStringLiteral("it's'); DROP TABLE Images; --");
    EXPECT_EQ(rows(db, QStringLiteral("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), typeof(?5), ?4"),
                   COvideraDB::DBC_MAIN,
                   {7, qint64(1) << 40, CSqlValue(), strNasty, CSqlValue::blob(QByteArray("\0\1", 2))}),
              QStringList{QStringLiteral("integer|integer|null|text|blob|") + strNasty});
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Images'")), QStringLiteral("1"));
    EXPECT_EQ(g_sqlQuote(QStringLiteral("it's")), QStringLiteral("it''s"));
    EXPECT_TRUE(g_sqlQuote(QString()).isEmpty());

    // Values belong to one statement; a script with values is refused before anything runs.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DELETE FROM FolderNames WHERE ID=?1; SELECT 1"), {8}),
              SQLITE_MISUSE);
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames")), QStringLiteral("8"));
    // Without values a script runs statement after statement.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("CREATE TEMP TABLE t (a); INSERT INTO t VALUES (1);")),
              SQLITE_OK);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QString()), SQLITE_ERROR);
    // A reader that stops the statement.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(THREE_ROWS), {}, [](const CDBRow&) { return 1; }),
              SQLITE_ABORT);
}

TEST_F(CCatalogTest, AnInsertAnswersItsOwnRowOrZero)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const QString strInsert = QStringLiteral("INSERT OR IGNORE INTO Images (ShortName, FullPath) VALUES (?1, ?2)");
    const qint64 nFirst = db.insertW(COvideraDB::DBC_MAIN, strInsert, {QStringLiteral("a"), QStringLiteral("/a")});
    EXPECT_GT(nFirst, 0);
    const qint64 nSecond = db.insertW(COvideraDB::DBC_MAIN, strInsert, {QStringLiteral("b"), QStringLiteral("/b")});
    EXPECT_GT(nSecond, nFirst);
    // Ignored and failing inserts never hand back the previous row's id.
    EXPECT_EQ(db.insertW(COvideraDB::DBC_MAIN, strInsert, {QStringLiteral("a"), QStringLiteral("/a")}), 0);
    EXPECT_EQ(db.insertW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO Images (FullPath) VALUES ('/a')")), 0);
}

TEST_F(CCatalogTest, TheOutermostEndCommitsAndAWriteOutsideAPairCommitsAtOnce)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    CRawConnection other(file("ov.dat"));
    const QString strCount = QStringLiteral("SELECT count(*) FROM Metadata");
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("a"), 0));
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(db.transactionLevel(), 1);
    EXPECT_EQ(other.value(strCount), QStringLiteral("0"));
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(db.transactionLevel(), 0);
    EXPECT_EQ(other.value(strCount), QStringLiteral("1"));

    // Outside any pair each statement commits by itself.
    EXPECT_TRUE(db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("b"), 0));
    EXPECT_EQ(other.value(strCount), QStringLiteral("2"));

    // A raw commit ends what is open, the level stays counted and its end commits nothing more.
    db.beginTransaction();
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("c"), 0);
    EXPECT_EQ(other.value(strCount), QStringLiteral("2"));
    EXPECT_TRUE(db.commitTransactionRaw());
    EXPECT_EQ(other.value(strCount), QStringLiteral("3"));
    EXPECT_EQ(db.transactionLevel(), 1);
    EXPECT_TRUE(db.endTransaction());
    EXPECT_FALSE(db.endTransaction()) << "an end without its begin";
    EXPECT_EQ(db.transactionLevel(), 0);
}

TEST_F(CCatalogTest, ARawBeginOutsideAnyLevelBeginsNothing)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // The folder watcher resumes a pause with a raw begin; no transaction may outlive its caller's pair.
    db.beginTransactionRaw();
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("a"), 0);
    CRawConnection other(file("ov.dat"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, DestroyKeepsWhatALevelLeftOpenHolds)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    db.beginTransaction();
    db.execW(COvideraDB::DBC_THUMBS, QStringLiteral("INSERT INTO Thumbs (ID, Width) VALUES (5, 160)"));
    db.setMetadataW(5, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("1"), 1);
    CRawConnection thumbs(file("thumbs.dat"));
    EXPECT_EQ(thumbs.value(QStringLiteral("SELECT count(*) FROM Thumbs")), QStringLiteral("0"));
    db.destroy();
    EXPECT_EQ(thumbs.value(QStringLiteral("SELECT Width FROM Thumbs WHERE ID=5")), QStringLiteral("160"));
    CRawConnection main(file("ov.dat"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM FolderMetadata")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, AUserChangeIsCommittedInsideAnotherThreadsLongTransaction)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    CRawConnection other(file("ov.dat"));
    const auto count = [&](int nId)
    { return other.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=%1").arg(nId)); };

    // A bulk writer (a folder pass) holds its level open on its own thread.
    std::atomic<int> nStep{0};
    std::thread bulk(
        [&]
        {
            db.beginTransaction();
            db.setMetadataW(100, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("scan"), 0);
            nStep = 1;
            while (nStep.load() != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            db.setMetadataW(101, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("scan"), 0);
            db.endTransaction();
            nStep = 3;
        });
    while (nStep.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(count(100), QStringLiteral("0"));

    // The user's single write and the user's own pair are both on disk when their calls return.
    EXPECT_TRUE(db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("5"), 5));
    EXPECT_EQ(count(1), QStringLiteral("1"));
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("4"), 4));
    EXPECT_EQ(count(2), QStringLiteral("0"));
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(count(2), QStringLiteral("1"));
    // The bulk writer's level is still open and goes on in a new transaction.
    EXPECT_EQ(db.transactionLevel(), 1);
    nStep = 2;
    bulk.join();
    EXPECT_EQ(count(101), QStringLiteral("1"));
    EXPECT_EQ(db.transactionLevel(), 0);
}

TEST_F(CCatalogTest, AWriteTheFileRefusesRollsTheTransactionBackWholeAndIsReportedOnce)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    QStringList lstReports;
    std::mutex reportsLock;
    db.setProblemReporter(
        [&](const QString& strMessage)
        {
            std::lock_guard<std::mutex> locker(reportsLock);
            lstReports << strMessage;
        });
    CRawConnection other(file("ov.dat"));
    // The file may not grow: the next page it needs is refused as on a full disk.
    ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("PRAGMA max_page_count = 1")), SQLITE_OK);
    tz::test::CMessageCapture capture;
    tz::test::CLoggingSwitch logging(false);
    const QString strBig(200000, QLatin1Char('x'));
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        EXPECT_TRUE(db.beginTransaction());
        EXPECT_TRUE(db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("small"), 0));
        EXPECT_FALSE(db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, strBig, 0));
        // Nothing after the failure is half applied either.
        EXPECT_FALSE(db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("later"), 0));
        EXPECT_FALSE(db.endTransaction());
        EXPECT_EQ(db.transactionLevel(), 0);
        EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("0"));
        EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("0"));
    }
    // Logged without the log switch, with the engine's words and the file's name.
    EXPECT_TRUE(capture.contains(QStringLiteral("catalogue write failed in ") + file("ov.dat")))
        << capture.lines().join('\n').toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("full"))) << capture.lines().join('\n').toStdString();
    ASSERT_EQ(lstReports.size(), 1);
    EXPECT_TRUE(lstReports[0].contains(QDir::toNativeSeparators(file("ov.dat"))));

    // The next level works again once the file may grow.
    ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("PRAGMA max_page_count = 1000000")), SQLITE_OK);
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, strBig, 0));
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, ABusyStatementIsRetriedUntilTheOtherLockGoes)
{
    COvideraDB holder(options());
    ASSERT_TRUE(holder.isOpened());
    // The holder's open transaction now owns the write lock of ov.dat.
    ASSERT_TRUE(holder.beginTransaction());
    holder.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("first"), 0);
    const QString strWrite =
        QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SValue) VALUES (2, 16, 'second')");
    {
        COvideraDB::SOptions o = options();
        o.nBusyCalls = 3;
        o.nBusySleepMs = 10;
        COvideraDB impatient(o);
        ASSERT_TRUE(impatient.isOpened());
        EXPECT_EQ(impatient.execW(COvideraDB::DBC_MAIN, strWrite), SQLITE_BUSY);
        impatient.destroy();
    }

    COvideraDB::SOptions o = options();
    o.nBusyCalls = 300; // half a minute at most
    COvideraDB waiter(o);
    ASSERT_TRUE(waiter.isOpened());
    std::atomic<bool> bReleased{false};
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            bReleased = true;
            holder.commitTransactionRaw();
        });
    EXPECT_EQ(waiter.execW(COvideraDB::DBC_MAIN, strWrite), SQLITE_OK);
    EXPECT_TRUE(bReleased);
    releaser.join();
    waiter.destroy();
    CRawConnection other(file("ov.dat"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("2"));
}

TEST_F(CCatalogTest, AStatementTextThatComesAgainIsCompiledOncePerConnection)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const QString strSql = QStringLiteral("SELECT ?1 + 1");
    const auto run = [&](COvideraDB::DB_CONNECTION eConnection, int nValue)
    {
        qint64 nResult = 0;
        EXPECT_EQ(db.execW(eConnection, strSql, {nValue}, DBREAD::value(nResult)), SQLITE_OK);
        return nResult;
    };
    EXPECT_EQ(run(COvideraDB::DBC_MAIN, 1), 2);
    EXPECT_EQ(run(COvideraDB::DBC_THUMBS, 2), 3);
    const COvideraDB::SStatementCounts before = db.statementCounts();
    // New values each time (the old ones were cleared), on both connections, without compiling again.
    EXPECT_EQ(run(COvideraDB::DBC_MAIN, 41), 42);
    EXPECT_EQ(run(COvideraDB::DBC_THUMBS, 9), 10);
    EXPECT_EQ(run(COvideraDB::DBC_MAIN, 5), 6);
    const COvideraDB::SStatementCounts after = db.statementCounts();
    EXPECT_EQ(after.nRun - before.nRun, 3u);
    EXPECT_EQ(after.nCompiled, before.nCompiled);

    // A text of several statements runs each of them and keeps none.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("CREATE TABLE T (A); INSERT INTO T VALUES (7)")),
              SQLITE_OK);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DROP TABLE T; CREATE TABLE T (A)")), SQLITE_OK);
    EXPECT_EQ(db.statementCounts().nCompiled - after.nCompiled, 4u);
}

TEST_F(CCatalogTest, AReaderRunsTheSameTextAgainInsideItsOwnRows)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const QString strSql = QStringLiteral("SELECT value FROM (SELECT 1 AS value UNION ALL SELECT 2) WHERE value >= ?1");
    QList<QPair<qint64, QList<qint64>>> lstSeen;
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strSql, {1},
                       [&](const CDBRow& row)
                       {
                           QList<qint64> lstInner;
                           // The outer statement is still stepping: the inner call gets one of its own.
                           db.execW(COvideraDB::DBC_MAIN, strSql, {row.toInt64(0)}, DBREAD::append(lstInner));
                           lstSeen.append({row.toInt64(0), lstInner});
                           return 0;
                       }),
              SQLITE_OK);
    EXPECT_EQ(lstSeen, (QList<QPair<qint64, QList<qint64>>>{{1, {1, 2}}, {2, {2}}}));
    // And the kept one still works afterwards.
    QList<qint64> lstAgain;
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strSql, {2}, DBREAD::append(lstAgain)), SQLITE_OK);
    EXPECT_EQ(lstAgain, QList<qint64>{2});
}

TEST_F(CCatalogTest, AKeptStatementHoldsNoReadAfterItsRunAndGoesBeforeTheConnectionCloses)
{
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("CREATE TABLE T (A)")), SQLITE_OK);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO T VALUES (?1)"), {i}), SQLITE_OK);
        // A reader that stops after its first row leaves the statement in the middle of its rows.
        int nRows = 0;
        EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT A FROM T"), {},
                           [&nRows](const CDBRow&) { return ++nRows; }),
                  SQLITE_ABORT);
        EXPECT_EQ(nRows, 1);
        // More texts than are kept: the oldest go, the answers stay right.
        for (int i = 0; i < COvideraDB::STATEMENT_CACHE_SIZE + 10; ++i)
        {
            qint64 nValue = 0;
            db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT %1").arg(i), {}, DBREAD::value(nValue));
            ASSERT_EQ(nValue, i);
        }

        // Another program can write and take the log back into the file: nothing of ours still reads.
        CRawConnection raw(file("ov.dat"));
        EXPECT_EQ(raw.rows(QStringLiteral("INSERT INTO T VALUES (99)")), QStringList());
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).section(QLatin1Char('|'), 0, 0),
                  QStringLiteral("0"));
        qint64 nCount = 0;
        db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT count(*) FROM T"), {}, DBREAD::value(nCount));
        EXPECT_EQ(nCount, 6);
    }
    // Every connection closed: the last one to close takes the log away.
    EXPECT_FALSE(QFileInfo::exists(file("ov.dat") + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(file("thumbs.dat") + QStringLiteral("-wal")));
}

TEST_F(CCatalogTest, AReadOfTheGuiThreadGivesUpAfterItsShortWaitTellsTheUserOnceAndWritesAreKept)
{
    COvideraDB::SOptions o = options();
    // The rollback journal: another program's exclusive lock keeps readers out, as on a shared disk.
    o.bLegacyJournal = true;
    o.nBusyCalls = 100000; // three hours: only the GUI thread's own wait ends a read before the lock goes
    o.nGuiBusyMs = 200;
    COvideraDB db(o);
    ASSERT_TRUE(db.isOpened());
    std::mutex lock;
    QStringList lstTold;
    db.setProblemReporter(
        [&](const QString& strText)
        {
            std::lock_guard<std::mutex> locker(lock);
            lstTold << strText;
        });
    const auto told = [&]
    {
        std::lock_guard<std::mutex> locker(lock);
        return lstTold;
    };
    const QString strBusy = QStringLiteral("Каталог занят другой программой. Повторите позже.");
    const QString strRead = QStringLiteral("SELECT count(*) FROM Metadata");
    CRawConnection other(file("ov.dat"));
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION")), QStringList());

    // A worker's read waits for the lock, the GUI thread's gives up, twice, and the user hears it once.
    std::atomic<int> nWorker{-1};
    std::thread worker(
        [&]
        {
            qint64 nCount = -1;
            nWorker = db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount));
        });
    qint64 nCount = -1;
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount)), SQLITE_BUSY);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount)), SQLITE_BUSY);
    EXPECT_EQ(nWorker, -1) << "the worker still waits";
    EXPECT_EQ(told(), QStringList{strBusy});

    // A write of the GUI thread gives up as a read does but is not dropped: it waits in the write queue
    // and is made once the other program lets go.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN,
                       QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SValue) VALUES (7, 16, 'kept')")),
              SQLITE_OK);
    EXPECT_EQ(db.queuedWrites(), 1);
    EXPECT_EQ(told(), QStringList{strBusy}) << "still the same spell";
    other.rows(QStringLiteral("COMMIT"));
    ASSERT_TRUE(db.waitForQueue(60000));
    worker.join();
    EXPECT_EQ(nWorker, SQLITE_OK);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount)), SQLITE_OK);
    EXPECT_EQ(nCount, 1);

    // The next spell is told again.
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION")), QStringList());
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount)), SQLITE_BUSY);
    EXPECT_EQ(told(), (QStringList{strBusy, strBusy}));

    // A worker's single statement waiting for that lock with its whole budget (a rewrite mark going, as the
    // catalogue's own sweep does every second) lets the connection go between its attempts: the GUI thread's
    // read still gives up after its own short wait instead of queueing behind the worker.
    const quint64 nRunBefore = db.statementCounts().nRun;
    std::atomic<bool> bSwept{false};
    std::thread sweeper(
        [&]
        {
            db.removeRotateImage(7);
            bSwept = true;
        });
    const auto waitFor = [](const std::function<bool()>& fnDone)
    {
        for (int i = 0; i < 2000 && !fnDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fnDone();
    };
    // Its attempts are counted: it is waiting.
    ASSERT_TRUE(waitFor([&] { return db.statementCounts().nRun >= nRunBefore + 4; }));
    // Were the read to queue behind the worker, the other program would end it only after 20 s.
    std::atomic<bool> bReadDone{false};
    std::thread unblocker(
        [&]
        {
            waitFor([&] { return bReadDone.load(); });
            other.rows(QStringLiteral("COMMIT"));
        });
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(nCount)), SQLITE_BUSY)
        << "the GUI thread's read waited for the worker";
    EXPECT_FALSE(bSwept);
    bReadDone = true;
    unblocker.join();
    sweeper.join();
    EXPECT_TRUE(bSwept);
    db.destroy();
}
