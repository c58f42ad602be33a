// The catalogue's workers: rewrite marks and their clean-up, the periodic flush (also across a wrap of the
// tick counter and against a killed process), the folder-scan worker over the pending set, the per-picture
// locks, and closing and reopening the connections.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CatalogFixture.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
// Polls the condition every 20 ms until it holds or the milliseconds have passed.
template <class F> bool eventually(F fnCondition, int nTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock is read, so one that already holds succeeds without
    // a wait. It runs many times and on the calling thread, and may have side effects, as the one
    // that reads the child's output does.
    while (!fnCondition())
    {
        if (timer.elapsed() > nTimeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A tick counter that runs with the real one from a chosen start and can jump ahead.
std::atomic<quint32> s_nTickBase{0};
QElapsedTimer s_oTickTimer;
quint32 injectedTicks()
{
    // Unsigned addition wraps as a real 32-bit counter does: from a start of 0xFFFFFED3 the value
    // is 0 after 301 ms. The base is atomic because the catalogue's worker reads it while a test
    // moves it.
    return s_nTickBase.load() + quint32(s_oTickTimer.elapsed());
}

// Installs the counter for one scope. Declare it before the catalogue: it is then destroyed after
// it, and no worker is left reading a clock that is being taken away.
class CInjectedTicks
{
public:
    explicit CInjectedTicks(quint32 nStart)
    {
        // The timer and the base are ready before the clock is installed, since it may be read
        // from then on.
        s_oTickTimer.start();
        s_nTickBase = nStart;
        g_setTickCountClock(&injectedTicks);
    }
    ~CInjectedTicks() { g_setTickCountClock(nullptr); }
    // Lets seconds pass for the catalogue without a wait in the test.
    void jump(quint32 nMs) { s_nTickBase += nMs; }
};

const char* const c_childDataVariable = "TZ_WORKERS_CHILD_DATA";
} // namespace

class CWorkersTest : public CCatalogTest
{
protected:
    bool hasMark(COvideraDB& db, quint64 nId)
    {
        // Asks through the catalogue's own connection, which also sees marks it has not committed
        // yet.
        return value(db, QStringLiteral("SELECT count(*) FROM RotateImages WHERE ID=?1"), {nId}) == QStringLiteral("1");
    }
};

TEST_F(CWorkersTest, MarksAreSetRestampedAndDropped)
{
    COvideraDB db(options());
    // Touching refreshes an existing mark and must not create one; the result tells the caller
    // whether it was there.
    EXPECT_FALSE(db.touchRotateImage(5));
    EXPECT_FALSE(hasMark(db, 5));

    db.addRotateImage(5);
    const qint64 nSet = value(db, QStringLiteral("SELECT LastUpdateTime FROM RotateImages WHERE ID=5")).toLongLong();
    // The stamp is a file time, compared with a tolerance of one second.
    EXPECT_NEAR(double(nSet), double(g_currentFileTime()), double(c_nFileTimeTicksPerSecond));
    // Leaves the clock time to move on, as the new stamp must be strictly greater.
    QThread::msleep(20);
    EXPECT_TRUE(db.touchRotateImage(5));
    EXPECT_GT(value(db, QStringLiteral("SELECT LastUpdateTime FROM RotateImages WHERE ID=5")).toLongLong(), nSet);

    db.removeRotateImage(5);
    EXPECT_FALSE(hasMark(db, 5));
    EXPECT_FALSE(db.touchRotateImage(5));
}

TEST_F(CWorkersTest, ARefreshedMarkSurvivesAndGoesSoonAfterTheLastRefresh)
{
    COvideraDB db(options());
    db.addRotateImage(11);
    for (int i = 0; i < 6; ++i)
    {
        // Six pauses of 500 ms make 3 s, well over the one second after which a mark may go. It
        // lasts only because each touch renews its stamp.
        QThread::msleep(500);
        ASSERT_TRUE(db.touchRotateImage(11)) << "after " << (i + 1) * 500 << " ms";
    }
    QElapsedTimer sinceLastTouch;
    sinceLastTouch.start();
    EXPECT_TRUE(eventually([&] { return !hasMark(db, 11); }, 4000));
    // Never before it is a second old.
    EXPECT_GE(sinceLastTouch.elapsed(), 1000);
}

TEST_F(CWorkersTest, AMarkFromTheFutureLastsUntilTheClockPassesIt)
{
    COvideraDB db(options());
    QElapsedTimer timer;
    timer.start();
    // Inserted by hand, because addRotateImage() stamps with the present time.
    const qint64 nFuture = g_currentFileTime() + 4 * c_nFileTimeTicksPerSecond;
    ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO RotateImages VALUES (12, ?1)"), {nFuture}),
              SQLITE_OK);
    QThread::msleep(2000);
    // Clean-ups have run, and the stamp still lies ahead of the clock.
    EXPECT_TRUE(hasMark(db, 12));
    EXPECT_TRUE(eventually([&] { return !hasMark(db, 12); }, 7000));
    // The stamp lies 4 s ahead and the mark must then become one second old: 4 + 1 gives 5 s. The
    // timer was started before the stamp was taken, so this is a true lower bound.
    EXPECT_GE(timer.elapsed(), 5000);
}

TEST_F(CWorkersTest, FlushingMakesAnOpenLevelsWritesVisibleToAnotherConnection)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.beginTransaction());
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Пётр"), 0);
    const QByteArray baBlob("thumb");
    // Goes to thumbs.dat while the author goes to ov.dat: one level covers both files, and the
    // flush must commit both.
    ASSERT_TRUE(db.writeThumb(1, 1, 1, reinterpret_cast<const BYTE*>(baBlob.constData()), int(baBlob.size()), 0));
    // Separate connections see only what has been committed, which makes them the measure for this
    // test.
    CRawConnection mainFile(file("ov.dat"));
    CRawConnection thumbsFile(file("thumbs.dat"));
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=1")), QStringLiteral("0"));
    EXPECT_EQ(thumbsFile.value(QStringLiteral("SELECT count(*) FROM Thumbs")), QStringLiteral("0"));

    EXPECT_TRUE(db.flushTransaction());
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=1")), QStringLiteral("Пётр"));
    EXPECT_EQ(thumbsFile.value(QStringLiteral("SELECT count(*) FROM Thumbs")), QStringLiteral("1"));
    // The level stays open as a new transaction: later writes wait for its end.
    EXPECT_EQ(db.transactionLevel(), 1);
    db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Анна"), 0);
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=2")), QStringLiteral("0"));
    EXPECT_TRUE(db.endTransaction());
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=2")), QStringLiteral("1"));
}

TEST_F(CWorkersTest, NoTransactionStaysOpenPastTwoSecondsAcrossAWrappingTickCounter)
{
    // The counter wraps 300 ms after the worker took its marks.
    CInjectedTicks ticks(0xFFFFFFFFu - 300u);
    COvideraDB db(options());
    // A stamp of 0 is old enough for the next clean-up. That the mark goes shows the worker still
    // runs when the counter starts again from 0; a plain comparison of tick values would stall it.
    ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO RotateImages VALUES (21, 0)")), SQLITE_OK);
    EXPECT_TRUE(eventually([&] { return !hasMark(db, 21); }, 4000));
    // Before the wrap the value lay near the top of the range, so a value in the lower half means
    // that it has happened.
    EXPECT_LT(injectedTicks(), 0x80000000u) << "the counter has wrapped";

    CRawConnection mainFile(file("ov.dat"));
    const auto count = [&](int nId)
    { return mainFile.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=%1").arg(nId)); };
    // A writer that keeps its level open: its next write after 2 s commits what the level holds.
    ASSERT_TRUE(db.beginTransaction());
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Олег"), 0);
    EXPECT_EQ(count(3), QStringLiteral("0"));
    // Just over the limit of 2 s.
    ticks.jump(2100);
    // This write finds the transaction too old and commits it together with itself, so both rows
    // become visible.
    db.setMetadataW(4, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Ольга"), 0);
    EXPECT_EQ(count(3), QStringLiteral("1"));
    EXPECT_EQ(count(4), QStringLiteral("1"));
    // A writer that went quiet with its level open: the rotation worker commits it.
    db.setMetadataW(5, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Игорь"), 0);
    // The commit began a new period, so this write is held back again.
    EXPECT_EQ(count(5), QStringLiteral("0"));
    ticks.jump(2100);
    // Nothing is written on this thread any more, so the commit can only come from the worker.
    EXPECT_TRUE(eventually([&] { return count(5) == QStringLiteral("1"); }, 4000));
    // The commits in between did not close the level; it still has to be ended here.
    EXPECT_TRUE(db.endTransaction());
}

// Run by the next test in a process of its own, which it kills.
TEST_F(CWorkersTest, DISABLED_ChildWritesAndWaits)
{
    const QByteArray baData = qgetenv(c_childDataVariable);
    // The parent sets the variable. Without it the test stops before it writes anything, for
    // example when someone runs the disabled tests by hand.
    ASSERT_FALSE(baData.isEmpty());
    setDataFolder(QFile::decodeName(baData));
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // Two kinds of finished write: one inside a level that has ended, then one with no level at
    // all.
    db.beginTransaction();
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("пара"), 0);
    db.endTransaction();
    db.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("одна"), 0);
    // A level that never ends: what it holds is not the user's finished change.
    db.beginTransaction();
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("открыто"), 0);
    printf("WRITTEN\n");
    // Output to a pipe is buffered in full, so without the flush the parent would wait in vain.
    // The line comes after the last write, and so tells that all the calls have returned.
    fflush(stdout);
    // Keeps the catalogue alive, as its destructor must not run before the kill. It outlasts the
    // 30 s that the parent waits.
    QThread::sleep(60);
}

TEST_F(CWorkersTest, AKilledProcessKeepsEveryWriteWhoseCallReturned)
{
    const QString strData = m_pRoot->path() + QStringLiteral("/child");
    QProcess child;
    // Starts from the parent's environment, so the child finds its libraries and settings as the
    // parent did.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(c_childDataVariable), strData);
    child.setProcessEnvironment(environment);
    // Starts this same test program, limited to the one disabled test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=CWorkersTest.DISABLED_ChildWritesAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray baOutput;
    ASSERT_TRUE(eventually(
        [&]
        {
            // Waits for output and collects it, since the marker may arrive in pieces. A child
            // that has ended also stops the wait; the assertion after it tells the two outcomes
            // apart.
            child.waitForReadyRead(50);
            baOutput += child.readAllStandardOutput();
            return baOutput.contains("WRITTEN") || child.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(baOutput.contains("WRITTEN")) << baOutput.constData();
    child.kill(); // SIGKILL: no destructor, no commit
    // The files are opened only after the process is gone and its locks with it.
    child.waitForFinished();

    CRawConnection mainFile(strData + QStringLiteral("/Tarvik/OV/ov.dat"));
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=1")), QStringLiteral("пара"));
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=2")), QStringLiteral("одна"));
    EXPECT_EQ(mainFile.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=3")), QStringLiteral("0"));
    // The collation of the indexes is the catalogue's own: the check runs through a catalogue object.
    setDataFolder(strData);
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_EQ(value(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(CWorkersTest, OnePictureLockPerIdEvenForRacingThreads)
{
    COvideraDB db(options());
    CCriticalSection* pFirst = db.imageLock(7);
    EXPECT_EQ(db.imageLock(7), pFirst);
    EXPECT_NE(db.imageLock(8), pFirst);

    // Re-entrant on one thread.
    pFirst->lock();
    // A lock that is not re-entrant would hang here.
    pFirst->lock();
    pFirst->unlock();
    pFirst->unlock();

    // Forty fresh IDs, because the race is in creating the lock: once an ID has one, both threads
    // would merely find it.
    for (quint64 nId = 100; nId < 140; ++nId)
    {
        std::atomic<bool> bGo{false};
        CCriticalSection* apLocks[2] = {nullptr, nullptr};
        std::thread a(
            [&]
            {
                // Both threads spin until the flag is set, so that they ask at nearly the same
                // moment despite their different start times.
                while (!bGo)
                    ;
                apLocks[0] = db.imageLock(nId);
            });
        std::thread b(
            [&]
            {
                while (!bGo)
                    ;
                apLocks[1] = db.imageLock(nId);
            });
        bGo = true;
        a.join();
        b.join();
        // Without this check two null pointers would pass as the same lock.
        ASSERT_NE(apLocks[0], nullptr);
        ASSERT_EQ(apLocks[0], apLocks[1]) << nId;
    }
}

TEST_F(CWorkersTest, ThePendingSetFollowsTheLastRequest)
{
    COvideraDB db(options());
    // No scan worker runs in this test, so the set changes through the requests alone.
    db.setScanFolders({3, 4, 5});
    EXPECT_TRUE(db.isScanPending(3) && db.isScanPending(4) && db.isScanPending(5));
    // A request replaces the set instead of adding to it: 5 stays, 6 is new, 3 and 4 are dropped.
    db.setScanFolders({5, 6});
    EXPECT_FALSE(db.isScanPending(3) || db.isScanPending(4));
    EXPECT_TRUE(db.isScanPending(5) && db.isScanPending(6));
    db.setScanFolders({});
    EXPECT_FALSE(db.isScanPending(5) || db.isScanPending(6));
}

TEST_F(CWorkersTest, TheScanWorkerTakesTheHighestIdFirstAndErasesEachAfterItsPass)
{
    COvideraDB db(options());
    std::mutex mutex;
    std::vector<quint64> vecOrder;
    std::vector<bool> vecPendingDuringPass;
    db.setScanStep(
        [&](quint64 nFolderId)
        {
            std::lock_guard<std::mutex> locker(mutex);
            vecOrder.push_back(nFolderId);
            // Recorded during the pass, to show that a folder leaves the set after its pass and
            // not when it is taken.
            vecPendingDuringPass.push_back(db.isScanPending(nFolderId));
        });
    db.setScanFolders({3, 7, 5});
    db.startScanWorker();
    // 3 is the lowest ID and so the last one; once it is erased, the passes for 7 and 5 are over
    // too.
    ASSERT_TRUE(eventually([&] { return !db.isScanPending(3); }, 5000));
    // Stopped before the vectors are read without the mutex. They are also declared after the
    // catalogue and destroyed before it, so the worker must not outlive this point.
    db.stopScanWorker();
    EXPECT_EQ(vecOrder, (std::vector<quint64>{7, 5, 3}));
    EXPECT_EQ(vecPendingDuringPass, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(db.isScanPending(5) || db.isScanPending(7));
}

TEST_F(CWorkersTest, AnEmptyRequestEndsTheRunningPass)
{
    COvideraDB db(options());
    std::atomic<bool> bEntered{false};
    std::atomic<bool> bLeft{false};
    std::atomic<int> nPasses{0};
    db.setScanStep(
        [&](quint64 nFolderId)
        {
            ++nPasses;
            bEntered = true;
            // Like the folder synchronisation: the pass goes on while its folder stays requested.
            while (db.isScanPending(nFolderId) && !db.isScanStopping())
                QThread::msleep(1);
            bLeft = true;
        });
    db.setScanFolders({4});
    db.startScanWorker();
    ASSERT_TRUE(eventually([&] { return bEntered.load(); }, 5000));
    // The pass cannot have left its loop, as folder 4 is still requested and nobody has stopped
    // the worker.
    EXPECT_FALSE(bLeft);
    db.setScanFolders({});
    EXPECT_TRUE(eventually([&] { return bLeft.load(); }, 5000));
    // Gives a wrong second pass time to start, so that the count below would show it.
    QThread::msleep(50);
    db.stopScanWorker();
    EXPECT_EQ(nPasses, 1);
}

TEST_F(CWorkersTest, StoppingDuringALongSnapshotReturnsSoon)
{
    COvideraDB db(options());
    std::atomic<bool> bEntered{false};
    std::atomic<int> nPasses{0};
    db.setScanStep(
        [&](quint64)
        {
            ++nPasses;
            bEntered = true;
            // The first folder works until it is told to stop; every later one returns at once.
            while (!db.isScanStopping())
                QThread::msleep(1);
        });
    std::set<quint64> setMany;
    // The worker has all 5000 folders ahead of it when it is told to stop in the first one.
    for (quint64 nId = 1; nId <= 5000; ++nId)
        setMany.insert(nId);
    db.setScanFolders(setMany);
    db.startScanWorker();
    ASSERT_TRUE(eventually([&] { return bEntered.load(); }, 5000));
    db.stopScanWorker();
    // At most one pass for each folder, whether or not the worker goes through the rest after the
    // stop.
    EXPECT_LE(nPasses, 5000);
    // A second stop is harmless.
    db.stopScanWorker();
}

TEST_F(CWorkersTest, ClosedConnectionsHoldNoLockWhileALevelWaitsAndResumeItAfterwards)
{
    // The folder-monitor program pauses while the main program runs: a scan may hold its level meanwhile.
    COvideraDB monitor(options());
    ASSERT_TRUE(monitor.beginTransaction());
    monitor.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("до паузы"), 0);
    // The worker uses the connections, so it is stopped before they are closed.
    monitor.stopRotateWorker();
    // Closing commits what the open level holds, as the row read below shows, but the level itself
    // is remembered.
    monitor.closeConnections();

    // The main program writes at once and can copy the whole log back into the file: no transaction and
    // no read lock of the monitor stands in the way.
    for (const char* szName : {"ov.dat", "thumbs.dat", "dstorage.dat"})
    {
        CRawConnection main(file(szName));
        // Succeeds only when no other connection is writing. A statement without result rows gives
        // an empty list.
        EXPECT_EQ(main.rows(QStringLiteral("BEGIN EXCLUSIVE")), QStringList()) << szName;
        EXPECT_EQ(main.rows(QStringLiteral("COMMIT")), QStringList()) << szName;
        // The columns are busy, frames in the log and frames copied back. Busy 0 means that no
        // reader or writer was in the way, and the other two are 0 because the log was cut to
        // nothing.
        EXPECT_EQ(main.value(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")), QStringLiteral("0|0|0")) << szName;
    }
    {
        CRawConnection main(file("ov.dat"));
        EXPECT_EQ(main.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=1")), QStringLiteral("до паузы"));
    }

    monitor.reopenConnections();
    // The level from before the pause still counts, but the new connections have no transaction.
    // This opens one without a further level, so a single endTransaction() below commits.
    monitor.beginTransactionRaw();
    monitor.setMetadataW(2, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("после"), 0);
    CRawConnection other(file("ov.dat"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=2")), QStringLiteral("0"));
    EXPECT_TRUE(monitor.endTransaction());
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=2")), QStringLiteral("1"));
    // Started after the connections are back, the reverse of the order before the pause.
    monitor.startRotateWorker();
}

TEST_F(CWorkersTest, ReopenedConnectionsHaveTheirFunctionsAndKeepWhatWasWritten)
{
    COvideraDB db(options());
    db.setMetadataW(9, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Вера"), 0);
    db.stopRotateWorker();
    db.closeConnections();
    // On a closed connection a statement returns an error code and does not crash.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT 1")), SQLITE_MISUSE);
    EXPECT_EQ(db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("SELECT 1")), SQLITE_MISUSE);
    {
        // Closing committed the open transaction first.
        CRawConnection mainFile(file("ov.dat"));
        EXPECT_EQ(mainFile.value(QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=9")), QStringLiteral("Вера"));
    }

    db.reopenConnections();
    EXPECT_NE(db.insertW(COvideraDB::DBC_MAIN,
                         QStringLiteral("INSERT INTO FolderNames (Name, TYPE, FullPath) VALUES (?1, 1, ?2)"),
                         {QStringLiteral("Отпуск"), QStringLiteral("/home/photo/Отпуск")}),
              0);
    // SQLite's own NOCASE folds ASCII letters only. That the Cyrillic capitals match shows the
    // program's collation is back; collations and functions belong to a connection and are lost
    // when it closes.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames WHERE Name=?1"), {QStringLiteral("ОТПУСК")}),
              QStringLiteral("1"));
    // The same holds for the search function, which here finds the word inside a longer text and
    // in another case.
    EXPECT_EQ(value(db, QStringLiteral("SELECT ovsearch(?1, ?2)"),
                    {QStringLiteral("Летний отпуск"), QStringLiteral("ОТПУСК")}),
              QStringLiteral("1"));
    EXPECT_EQ(db.execW(COvideraDB::DBC_STORAGE, QStringLiteral("SELECT count(*) FROM DataStorage")), SQLITE_OK);
    db.startRotateWorker();
}
