// The GUI thread's writes while another program holds the catalogue: they give up after the GUI thread's
// bound, wait in the write queue, and land in the order they were made once the other program lets go;
// reads of the GUI thread never see a catalogue without them; a queue that cannot be written is told.
// Calls that need their outcome at once (a new row's id, a rewrite mark, a pair of the GUI thread's own)
// give up at the same bound, write nothing and are told as busy.

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;
using tz::test::CRawConnection;

namespace
{
const QString c_strBusy = QStringLiteral("Каталог занят другой программой. Повторите позже.");

// What the catalogue told the user, from whichever thread it told it.
class CToldMessages
{
public:
    explicit CToldMessages(COvideraDB& db)
    {
        db.setProblemReporter(
            [this](const QString& strText)
            {
                std::lock_guard<std::mutex> locker(m_oLock);
                m_lstTold << strText;
            });
    }
    QStringList lines()
    {
        std::lock_guard<std::mutex> locker(m_oLock);
        return m_lstTold;
    }
    std::string text() { return lines().join(QLatin1Char('\n')).toStdString(); }
    int count(const QString& strPart)
    {
        int nCount = 0;
        for (const QString& strLine : lines())
            nCount += strLine.contains(strPart) ? 1 : 0;
        return nCount;
    }

private:
    std::mutex m_oLock;
    QStringList m_lstTold;
};

// The author field of picture 7, as another program reads it; empty without a row.
std::string authorOf7(CRawConnection& other)
{
    return other.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=7 AND IDMetaTag=16")).toStdString();
}

const QString c_strAppend = QStringLiteral("UPDATE Metadata SET SValue = SValue || ?1 WHERE IDItem=7 AND IDMetaTag=16");

// A change that appends the text to picture 7's author.
COvideraDB::FChange appending(COvideraDB& db, const char* szText)
{
    return [&db, strText = QString::fromLatin1(szText)]
    { return db.execW(COvideraDB::DBC_MAIN, c_strAppend, {strText}) == SQLITE_OK; };
}

class CWriteQueueTest : public CCatalogTest
{
protected:
    // Workers wait nBusyCalls * nBusySleepMs for another program, the GUI thread nGuiBusyMs.
    static COvideraDB::SOptions busyOptions(int nBusyCalls, int nBusySleepMs, int nGuiBusyMs)
    {
        COvideraDB::SOptions o = options();
        o.nBusyCalls = nBusyCalls;
        o.nBusySleepMs = nBusySleepMs;
        o.nGuiBusyMs = nGuiBusyMs;
        return o;
    }
};
} // namespace

TEST_F(CWriteQueueTest, GuiWritesHeldByAnotherProgramWaitInTheQueueAndLandInTheirOrder)
{
    // Hours for a worker: only the GUI thread's own bound ends a wait before the lock goes.
    COvideraDB db(busyOptions(100000, 100, 100));
    ASSERT_TRUE(db.isOpened());
    CToldMessages told(db);
    CRawConnection other(file("ov.dat"));
    // Another program's write transaction: our reads go on, our writes cannot.
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());
    qint64 nCount = -1;
    EXPECT_EQ(
        db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT count(*) FROM Metadata"), {}, DBREAD::value(nCount)),
        SQLITE_OK)
        << "nothing waits yet: a read runs";

    // A worker's write waits the whole budget.
    std::atomic<int> nWorker{-1};
    std::thread worker(
        [&]
        { nWorker = db.setMetadataW(8, COvideraDB::DBI_IMAGE, QLM::MF_COMMENT, QStringLiteral("worker"), 0) ? 1 : 0; });

    // A change that cannot begin, a statement and a method's write behind it, and a change behind those:
    // each call returns while the other program still holds the file.
    std::atomic<int> nMade{0};
    EXPECT_EQ(db.change(
                  [&db]
                  {
                      return db.execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO Metadata (IDItem, "
                                                                           "IDMetaTag, SValue) VALUES (7, 16, 'a')")) ==
                             SQLITE_OK;
                  }),
              COvideraDB::CR_QUEUED);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, c_strAppend, {QStringLiteral("b")}), SQLITE_OK);
    EXPECT_TRUE(db.setMetadataW(7, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("3"), 3));
    EXPECT_EQ(db.change(appending(db, "c"), [&nMade] { ++nMade; }), COvideraDB::CR_QUEUED);
    EXPECT_EQ(db.queuedWrites(), 4);
    EXPECT_EQ(nWorker, -1) << "the worker still waits";
    EXPECT_EQ(nMade, 0) << "what follows a change waits for it";
    EXPECT_EQ(authorOf7(other), "");

    // A read of the GUI thread does not see a catalogue without its own changes: it waits for them within
    // its bound and answers busy; the next one of the spell answers at once.
    QString strAuthor = QStringLiteral("unread");
    const QString strRead = QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=7 AND IDMetaTag=16");
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(strAuthor)), SQLITE_BUSY);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(strAuthor)), SQLITE_BUSY);
    EXPECT_EQ(strAuthor, QStringLiteral("unread"));
    EXPECT_EQ(told.lines(), QStringList{c_strBusy}) << "one busy spell, told once: " << told.text();

    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    ASSERT_TRUE(db.waitForQueue(60000));
    worker.join();
    EXPECT_EQ(nWorker, 1);
    EXPECT_EQ(nMade, 1);
    EXPECT_EQ(authorOf7(other), "abc");
    EXPECT_EQ(other.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=7 AND IDMetaTag=24")),
              QStringLiteral("3"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=8 AND IDMetaTag=18")),
              QStringLiteral("worker"));
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, strRead, {}, DBREAD::value(strAuthor)), SQLITE_OK);
    EXPECT_EQ(strAuthor, QStringLiteral("abc"));

    // With the file free a change is made at once, and what follows it too.
    EXPECT_EQ(db.change(appending(db, "d"), [&nMade] { ++nMade; }), COvideraDB::CR_DONE);
    EXPECT_EQ(nMade, 2);
    EXPECT_EQ(authorOf7(other), "abcd");
    EXPECT_EQ(told.lines(), QStringList{c_strBusy}) << told.text();

    // The next spell is told again.
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, c_strAppend, {QStringLiteral("e")}), SQLITE_OK);
    EXPECT_EQ(told.lines(), (QStringList{c_strBusy, c_strBusy})) << told.text();
    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    ASSERT_TRUE(db.waitForQueue(60000));
    EXPECT_EQ(authorOf7(other), "abcde");
    db.destroy();
}

TEST_F(CWriteQueueTest, AQueueThatCannotBeWrittenIsToldAndNothingBehindItLands)
{
    // The writer thread's whole budget is short here, so that the other program outlasts it.
    COvideraDB db(busyOptions(30, 10, 50));
    ASSERT_TRUE(db.isOpened());
    CToldMessages told(db);
    CRawConnection other(file("ov.dat"));
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());

    std::atomic<int> nMade{0};
    EXPECT_TRUE(db.setMetadataW(7, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("a"), 0));
    EXPECT_EQ(db.change(appending(db, "b"), [&nMade] { ++nMade; }), COvideraDB::CR_QUEUED);
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, c_strAppend, {QStringLiteral("c")}), SQLITE_OK);
    ASSERT_TRUE(db.waitForQueue(60000)) << "a queue that fails ends";
    EXPECT_EQ(nMade, 0) << "a change not made is never followed as made";
    EXPECT_EQ(told.count(c_strBusy), 1);
    EXPECT_EQ(told.count(QStringLiteral("не сохранено изменений: 3")), 1) << told.text();
    EXPECT_EQ(told.lines().size(), 2) << "told as the queue's loss only, not as a refused write: " << told.text();

    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    EXPECT_EQ(authorOf7(other), "");
    // The next write finds the file free and an empty queue.
    EXPECT_TRUE(db.setMetadataW(7, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("x"), 0));
    EXPECT_EQ(authorOf7(other), "x");
    db.destroy();
}

TEST_F(CWriteQueueTest, TheCatalogueEndMakesWhatTheQueueHolds)
{
    auto pDb = std::make_unique<COvideraDB>(busyOptions(100000, 100, 50));
    ASSERT_TRUE(pDb->isOpened());
    CRawConnection other(file("ov.dat"));
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());
    EXPECT_TRUE(pDb->setMetadataW(7, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("kept"), 0));
    EXPECT_EQ(pDb->queuedWrites(), 1);
    // The other program lets go only once the end has begun: the end waits for the queue.
    std::thread releaser(
        [&]
        {
            while (pDb->isOpened())
                std::this_thread::yield();
            other.rows(QStringLiteral("COMMIT"));
        });
    pDb->destroy();
    releaser.join();
    pDb.reset();
    EXPECT_EQ(authorOf7(other), "kept");
}

TEST_F(CWriteQueueTest, GuiCallsThatNeedTheirOutcomeGiveUpAtTheGuiBoundWriteNothingAndAreToldAsBusy)
{
    // Hours for a worker, 300 ms for the GUI thread.
    constexpr int c_nGuiMs = 300;
    COvideraDB db(busyOptions(100000, 100, c_nGuiMs));
    ASSERT_TRUE(db.isOpened());
    CToldMessages told(db);
    CRawConnection other(file("ov.dat"));
    const QString strHeldRows = QStringLiteral("SELECT count(*) FROM FolderNames WHERE Name LIKE 'held%'");
    const QString strMarks = QStringLiteral("SELECT ID FROM RotateImages ORDER BY ID");
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());

    // A worker's rewrite mark waits for the other program with the whole budget.
    std::atomic<int> nWorkerMark{-1};
    std::thread worker([&] { nWorkerMark = db.addRotateImage(21) ? 1 : 0; });

    const auto insertHeldRow = [&db]
    {
        return db.insertW(COvideraDB::DBC_MAIN,
                          QStringLiteral("INSERT INTO FolderNames (Name, TYPE, FullPath) VALUES('held row', 2, ' ')"));
    };
    // Each answers that nothing was made.
    struct SCase
    {
        const char* szWhat;
        std::function<bool()> fnGivesUp;
    };
    const QList<SCase> lstCases{
        {"a new tag's id", [&] { return db.addKeyword(QStringLiteral("held tag")) == 0; }},
        {"a new album's id", [&] { return db.addEvent(COvideraDB::FT_EVENTS, QStringLiteral("held album")) == 0; }},
        {"a row's id", [&] { return insertHeldRow() == 0; }},
        {"a rewrite mark", [&] { return !db.addRotateImage(20); }},
        {"a change made at once or not at all",
         [&]
         {
             bool bRan = false;
             const COvideraDB::CHANGE_RESULT eResult = db.changeNow(
                 [&]
                 {
                     bRan = true;
                     return db.addKeyword(QStringLiteral("held change")) != 0;
                 });
             return eResult == COvideraDB::CR_BUSY && !bRan;
         }},
        {"a pair of its own, refused whole",
         [&]
         {
             const bool bBegun = db.beginTransaction();
             const bool bRow = insertHeldRow() != 0;
             const bool bInnerBegun = db.beginTransaction();
             const bool bValue =
                 db.setMetadataW(7, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("held value"), 0);
             const bool bInnerEnded = db.endTransaction();
             const bool bEnded = db.endTransaction();
             return !bBegun && !bRow && !bInnerBegun && !bValue && !bInnerEnded && !bEnded &&
                    db.transactionLevel() == 0;
         }},
    };
    for (const SCase& c : lstCases)
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(c.fnGivesUp()) << c.szWhat;
        EXPECT_GE(timer.elapsed(), c_nGuiMs - 20) << c.szWhat << ": it waits its bound for the other program";
        EXPECT_LT(timer.elapsed(), 30000) << c.szWhat << ": it does not wait the worker's budget";
    }
    EXPECT_EQ(db.queuedWrites(), 0) << "nothing of it waits to be made later";
    EXPECT_EQ(nWorkerMark, -1) << "the worker still waits";
    EXPECT_FALSE(told.lines().isEmpty());
    EXPECT_EQ(told.count(c_strBusy), told.lines().size()) << "told as busy, never as a refused write: " << told.text();

    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    worker.join();
    EXPECT_EQ(nWorkerMark, 1);
    EXPECT_EQ(other.value(strHeldRows), QStringLiteral("0")) << "nothing the GUI thread gave up on was written";
    EXPECT_EQ(authorOf7(other), "");
    EXPECT_EQ(other.rows(strMarks), QStringList{QStringLiteral("21")});

    // With the file free the same calls are made, and a pair writes again.
    EXPECT_NE(db.addKeyword(QStringLiteral("held tag")), 0u);
    EXPECT_TRUE(db.addRotateImage(20));
    quint64 nAlbum = 0;
    EXPECT_EQ(db.changeNow(
                  [&]
                  {
                      nAlbum = db.addEvent(COvideraDB::FT_EVENTS, QStringLiteral("held album"));
                      return nAlbum != 0;
                  }),
              COvideraDB::CR_DONE);
    EXPECT_EQ(db.findEvent(QStringLiteral("held album")), nAlbum);
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_NE(insertHeldRow(), 0);
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(other.value(strHeldRows), QStringLiteral("3"));
    EXPECT_EQ(other.rows(strMarks), (QStringList{QStringLiteral("20"), QStringLiteral("21")}));
    db.destroy();
}

TEST_F(CWriteQueueTest, TheGuiThreadsCutOfAnotherThreadsTransactionDoesNotWaitToBeginItAgain)
{
    std::unique_ptr<CRawConnection> pOther;
    std::atomic<bool> bTakeAtCut{false};
    // A worker waits 5 s at most, the GUI thread 100 ms.
    COvideraDB::SOptions o = busyOptions(100, 50, 100);
    // Another program takes the file just when a cut has committed.
    o.fnAfterCut = [&]
    {
        if (bTakeAtCut.exchange(false))
            EXPECT_EQ(pOther->rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());
    };
    COvideraDB db(o);
    ASSERT_TRUE(db.isOpened());
    CToldMessages told(db);
    pOther = std::make_unique<CRawConnection>(file("ov.dat"));
    CRawConnection& other = *pOther;
    const auto author = [&](int nId)
    {
        return other.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=%1 AND IDMetaTag=16").arg(nId))
            .toStdString();
    };
    const auto setAuthor = [&db](int nId, const char* szText)
    { return db.setMetadataW(quint64(nId), COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QString::fromLatin1(szText), 0); };

    // A bulk writer (a folder pass) holds its level open on its own thread.
    std::atomic<int> nStep{0};
    std::thread bulk(
        [&]
        {
            db.beginTransaction();
            setAuthor(100, "scan");
            nStep = 1;
            while (nStep.load() != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The level has no transaction now: the first write waits for the other program and begins it
            // again.
            setAuthor(101, "scan");
            setAuthor(102, "scan");
            db.endTransaction();
        });
    while (nStep.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The user's write is committed with what the bulk writer wrote; the call returns while the other
    // program holds the file, so it did not wait for it to begin the next transaction.
    bTakeAtCut = true;
    EXPECT_TRUE(setAuthor(1, "user"));
    EXPECT_FALSE(bTakeAtCut.load()) << "the write cut the transaction";
    EXPECT_EQ(author(1), "user");
    EXPECT_EQ(author(100), "scan");
    EXPECT_EQ(told.lines(), QStringList()) << "nothing failed: " << told.text();
    // A pair of the GUI thread's own begun while the level has no transaction is refused whole within the
    // GUI thread's bound: written now, each of its writes would wait for the other program on its own.
    EXPECT_FALSE(db.beginTransaction());
    EXPECT_FALSE(setAuthor(4, "refused"));
    EXPECT_FALSE(db.endTransaction());
    EXPECT_EQ(told.lines(), QStringList{c_strBusy});
    // A change that would join the level while it has no transaction waits in the queue, whole.
    EXPECT_EQ(db.change([&] { return setAuthor(2, "queued") && setAuthor(3, "queued"); }), COvideraDB::CR_QUEUED);
    EXPECT_EQ(told.lines(), QStringList{c_strBusy});

    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    nStep = 2;
    bulk.join();
    ASSERT_TRUE(db.waitForQueue(60000));
    EXPECT_EQ(db.transactionLevel(), 0);
    for (const int nId : {101, 102})
        EXPECT_EQ(author(nId), "scan") << nId;
    EXPECT_EQ(author(2), "queued");
    EXPECT_EQ(author(3), "queued");
    EXPECT_EQ(author(4), "") << "the refused pair wrote nothing";
    EXPECT_EQ(told.lines(), QStringList{c_strBusy}) << told.text();
    db.destroy();
}
