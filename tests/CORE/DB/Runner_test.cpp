// The statement runner: bound values, the row readers, new row ids, transactions and the busy retry.

#include <QList>
#include <QPair>
#include <QSet>
#include <QStack>

#include <gtest/gtest.h>

#include <atomic>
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

TEST_F(CCatalogTest, NestedPairsCommitNothingUntilTheRawCommit)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    db.beginTransaction();
    db.beginTransaction();
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("a"), 0);
    db.endTransaction();
    db.endTransaction();
    EXPECT_EQ(db.transactionLevel(), 1);

    CRawConnection other(file("ov.dat"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("0"));
    db.commitTransactionRaw();
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("1"));
    // After the raw commit each statement commits by itself.
    db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("b"), 0);
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("2"));
    db.beginTransactionRaw();
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("c"), 0);
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("2"));
    db.destroy();
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("3"));
}

TEST_F(CCatalogTest, ARawBeginWithTheLevelStillOpenChangesNothing)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    tz::test::CMessageCapture capture;
    tz::test::CLoggingSwitch logging(true);
    // The main program resumes a pause without having closed its connections.
    db.beginTransactionRaw();
    EXPECT_FALSE(capture.contains(QStringLiteral("BEGIN TRANSACTION"))) << capture.lines().join('\n').toStdString();
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("a"), 0);
    CRawConnection other(file("ov.dat"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("0"));
    db.commitTransactionRaw();
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, DestroyMakesTheWritesDurable)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    db.execW(COvideraDB::DBC_THUMBS, QStringLiteral("INSERT INTO Thumbs (ID, Width) VALUES (5, 160)"));
    db.setMetadataW(5, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("1"), 1);
    CRawConnection thumbs(file("thumbs.dat"));
    EXPECT_EQ(thumbs.value(QStringLiteral("SELECT count(*) FROM Thumbs")), QStringLiteral("0"));
    db.destroy();
    EXPECT_EQ(thumbs.value(QStringLiteral("SELECT Width FROM Thumbs WHERE ID=5")), QStringLiteral("160"));
    CRawConnection main(file("ov.dat"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM FolderMetadata")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, ABusyStatementIsRetriedUntilTheOtherLockGoes)
{
    COvideraDB holder(options());
    ASSERT_TRUE(holder.isOpened());
    // The holder's open transaction now owns the write lock of ov.dat.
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
