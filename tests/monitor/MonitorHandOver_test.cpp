// The hand-over between the two real programs over one catalogue: the built imzelwatch ("-x", its watch
// steps read from standard error) keeps the catalogue up to date while the built tarimzel is closed, lets
// go of every catalogue file while it runs, and takes them back after it ended, by SIGTERM or by SIGKILL.
// The catalogue is read read-only, as a third program would.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stack>

#include "CORE/DB/CatalogFixture.h"
#include "CORE/DB/PictureFiles.h"
#include "MonitorFixtures.h"
#include "MonitorRun.h"
#include "platform/MessageWindow.h"
#include "platform/ProcessFinder.h"
#include "tools/WinUtils.h"

namespace
{
using tz::test::CMonitorRun;
using tz::test::walkedFolders;

// One answer of a query on the catalogue file through a plain connection of the test's own, in autocommit
// (it never holds a lock between its statements).
QString queryText(const QString& strCatalogue, const QString& strSql)
{
    tz::test::CRawConnection connection(strCatalogue);
    return connection.value(strSql);
}

int imageRows(const QString& strCatalogue, const QString& strPath)
{
    QString strQuoted = QDir::toNativeSeparators(strPath);
    strQuoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return queryText(strCatalogue, QStringLiteral("SELECT count(*) FROM Images WHERE FullPath = '%1'").arg(strQuoted))
        .toInt();
}

// The catalogue's own check, through a catalogue object of the test's (the file's collations are its).
QString integrity()
{
    auto pDb = tz::test::makeMonitorCatalogue();
    QStringList lstRows;
    if (!pDb->isOpened() || pDb->execW(COvideraDB::DBC_MAIN, QStringLiteral("PRAGMA integrity_check"), {},
                                       tz::test::allRows(lstRows)) != SQLITE_OK)
        return QStringLiteral("not readable");
    return lstRows.join(QLatin1Char('|'));
}

template <class F> bool waitUntil(F fnDone, int nTimeoutMs = 20000)
{
    for (int nWaited = 0; nWaited < nTimeoutMs; nWaited += 50)
    {
        if (fnDone())
            return true;
        QThread::msleep(50);
    }
    return fnDone();
}

// A third program's write lock on the catalogue: taken (waiting boundedly for whoever writes now) and
// held until the end of its scope or release().
class CWriteLockHolder
{
public:
    explicit CWriteLockHolder(const QString& strCatalogue) : m_oConnection(strCatalogue)
    {
        for (int nWaited = 0; nWaited < 30000 && !m_bHeld; nWaited += 20)
        {
            m_bHeld = m_oConnection.rows(QStringLiteral("BEGIN IMMEDIATE")).isEmpty();
            if (!m_bHeld)
                QThread::msleep(20);
        }
    }
    ~CWriteLockHolder() { release(); }
    CWriteLockHolder(const CWriteLockHolder&) = delete;
    CWriteLockHolder& operator=(const CWriteLockHolder&) = delete;

    bool isHeld() const { return m_bHeld; }
    void release()
    {
        if (m_bHeld)
            m_oConnection.rows(QStringLiteral("ROLLBACK"));
        m_bHeld = false;
    }

private:
    tz::test::CRawConnection m_oConnection;
    bool m_bHeld = false;
};

class MonitorHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(mainProgram()).isExecutable());
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(m_dir.isValid());
        // Two catalogued picture folders, then the catalogue closed again: only the programs write it.
        auto pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(pDb->isOpened());
        pDb->catalogPath(m_strCatalogue);
        for (const char* szFolder : {"first", "second"})
        {
            const QString strFolder = folder(szFolder);
            tz::test::makeVolume(strFolder, 1);
            const quint64 nId = pDb->addFolderChain(strFolder);
            ASSERT_NE(nId, 0u);
            ASSERT_NE(tz::test::addPictureRow(*pDb, strFolder + "/IMG_0001.JPG", {nId}), 0u);
        }
        ASSERT_EQ(imageRowsOf(folder("first") + "/IMG_0001.JPG"), 1);
    }

    void TearDown() override
    {
        tz::test::endPrograms(m_pMain, m_run);
    }

    static QString mainProgram() { return CMonitorRun::binFolder() + QStringLiteral("/tarimzel"); }
    QString folder(const char* szName) const { return m_dir.filePath(QString::fromLatin1(szName)); }
    int imageRowsOf(const QString& strPath) const { return imageRows(m_strCatalogue, strPath); }

    // A new picture in a catalogued folder.
    QString copyPicture(const char* szFolder, const QString& strName)
    {
        const QString strPath = folder(szFolder) + QLatin1Char('/') + strName;
        EXPECT_TRUE(QFile::copy(folder(szFolder) + "/IMG_0001.JPG", strPath));
        return strPath;
    }

    void startMonitor() { ASSERT_TRUE(m_run.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {})); }

    void startMain() { tz::test::startMainProgram(m_pMain); }
    void endMain(bool bKill) { tz::test::endMainProgram(m_pMain, bKill); }

    QStringList monitorFiles() const { return tz::test::openCatalogueFiles(QString::number(m_run.pid())); }

    static QStringList heldFiles() { return {"dstorage.dat", "ov.dat", "thumbs.dat"}; }

    QTemporaryDir m_dir;
    QString m_strCatalogue;
    CMonitorRun m_run;
    std::unique_ptr<QProcess> m_pMain;
};

TEST_F(MonitorHandOver, TheMonitorLetsGoOfTheCatalogueWhileTheMainProgramRunsAndTakesItBackAfter)
{
    startMonitor();
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("main-program watch: catalogue and watcher made")));
    EXPECT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));
    for (const QString& strFile : heldFiles())
        EXPECT_TRUE(monitorFiles().contains(strFile)) << qPrintable(strFile);

    // The monitor's own watcher catalogues a new picture.
    const QString strBefore = copyPicture("first", "before.jpg");
    EXPECT_TRUE(waitUntil([&] { return imageRowsOf(strBefore) == 1; }));

    for (const bool bKill : {false, true})
    {
        SCOPED_TRACE(bKill ? "SIGKILL" : "SIGTERM");
        startMain();
        ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 3")).isEmpty());
        // The steps aside, in their order.
        for (const char* szStep : {"pause asked", "pause acknowledged", "worker stopped", "connections closed"})
            ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: ") + szStep).isEmpty()) << szStep;
        EXPECT_TRUE(monitorFiles().isEmpty()) << qPrintable(monitorFiles().join(' '));

        // A picture that comes while the main program runs is the main program's: one row.
        const QString strDuring = copyPicture("second", bKill ? "during2.jpg" : "during1.jpg");

        endMain(bKill);
        for (const char* szStep : {"connections reopened", "worker started", "pause cleared", "state 1"})
            ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: ") + szStep).isEmpty()) << szStep;
        EXPECT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));
        // Whoever catalogued it, it is there once.
        EXPECT_TRUE(waitUntil([&] { return imageRowsOf(strDuring) == 1; }));

        const QString strAfter = copyPicture("first", bKill ? "after2.jpg" : "after1.jpg");
        EXPECT_TRUE(waitUntil([&] { return imageRowsOf(strAfter) == 1; })) << "the monitor catalogues it again";
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
    }
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("scan held")).isEmpty());
    EXPECT_EQ(m_run.finish(), 0);
}

TEST_F(MonitorHandOver, AMonitorStartedBesideTheMainProgramOpensNothingUntilItEndsAndAStopMidPauseIsClean)
{
    startMain();
    ASSERT_TRUE(waitUntil([] { return platform::openProcessByName(QStringLiteral("tarimzel")).isValid(); }));
    startMonitor();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 3")).isEmpty());
    EXPECT_TRUE(monitorFiles().isEmpty());
    endMain(false);
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: catalogue and watcher made")).isEmpty());
    // Nothing was paused on that pass.
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("pause asked")).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));

    // SIGTERM in the middle of a pause: the catalogue comes back first, exit 0; the next start opens cleanly.
    startMain();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: connections closed")).isEmpty());
    ::kill(pid_t(m_run.pid()), SIGTERM);
    ASSERT_TRUE(m_run.process()->waitForFinished(10000));
    EXPECT_EQ(m_run.finish(), 0);
    endMain(false);
    startMonitor();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: catalogue and watcher made")).isEmpty());
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}
// A main program started right after the previous one ended can find the monitor's change processor
// waiting to begin its transaction on a lock the new main program holds (here a third program holds it
// for as long as the main program would): the wait gives up at the pause, the monitor lets go of every
// file within the bound, and the change is made after the main program's end.
TEST_F(MonitorHandOver, AChangeWaitingOnTheLockGivesUpAtTheNextPauseAndIsMadeAfter)
{
    // No background scan: a paused one keeps its transaction, and the lock, for as long as it waits.
    {
        auto pDb = tz::test::makeMonitorCatalogue();
        std::stack<QString> stackRoots;
        stackRoots.push(folder("none"));
        pDb->setSearchFolders(stackRoots);
    }
    startMonitor();
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("main-program watch: catalogue and watcher made")));
    ASSERT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));
    startMain();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: connections closed")).isEmpty());
    endMain(false);
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());

    // The next writer takes the lock; the monitor's watcher meets it with a new picture.
    CWriteLockHolder lock(m_strCatalogue);
    ASSERT_TRUE(lock.isHeld());
    const QString strWaiting = copyPicture("first", "waiting.jpg");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("the catalogue is busy: waiting")).isEmpty());

    startMain();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 3")).isEmpty());
    // Within the bound, not after the catalogue's whole busy budget.
    for (const char* szStep : {"pause asked", "pause acknowledged", "worker stopped", "connections closed"})
        ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: ") + szStep, 15000).isEmpty()) << szStep;
    EXPECT_TRUE(monitorFiles().isEmpty()) << qPrintable(monitorFiles().join(' '));
    EXPECT_FALSE(m_run.linesWith(QStringLiteral("gave up waiting")).isEmpty());

    lock.release();
    endMain(false);
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return imageRowsOf(strWaiting) == 1; })) << "the change is made after the pause";
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("catalogue write failed")).isEmpty());
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    EXPECT_EQ(m_run.finish(), 0);
}

// A scan that has ended is not started again by the hand-over.
TEST_F(MonitorHandOver, NoScanStartsAfterTheMainProgramWhenNoneRan)
{
    const QString strRoot = folder("scan");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QDir().mkpath(strRoot + QStringLiteral("/f%1").arg(i)));
    tz::test::askBackgroundScan(strRoot);
    startMonitor();
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("background scan: ") + strRoot + QStringLiteral(" done")));
    const qsizetype nWalks = walkedFolders(m_run.linesWith(QStringLiteral("background scan: "))).size();
    EXPECT_EQ(nWalks, 4);

    startMain();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: connections closed")).isEmpty());
    endMain(false);
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());
    // A picture catalogued by the watcher after the pause: a batch time has passed, and no scan came.
    const QString strAfter = copyPicture("first", QStringLiteral("noscan.jpg"));
    EXPECT_TRUE(waitUntil([&] { return imageRowsOf(strAfter) == 1; }));
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("scan held")).isEmpty());
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("scan resumed")).isEmpty());
    EXPECT_EQ(walkedFolders(m_run.linesWith(QStringLiteral("background scan: "))).size(), nWalks);
    EXPECT_EQ(m_run.finish(), 0);
}
} // namespace
