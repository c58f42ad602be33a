// The updater's start: the maker's folders and the partner-id file, the library's calls in their order
// for a created and an existing catalogue, the last-update time, the three-hourly usage report on a
// stepped clock (the 32-bit wrap included) and the ends of the report thread.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "CTarvikUpdater.h"
#include "DB/COvideraDB.h"
#include "platform/UpdateLibrary.h"
#include "support/TestEnvironment.h"
#include "tools/FileTime.h"

namespace
{
// These tests build CTarvikUpdater objects against a recorder that notes the library's calls and a
// clock that moves only when a test sets it. The constructor prepares the folders and makes the
// startup calls, while a background thread polls the clock and reports usage. Calls can thus
// arrive from that thread, so the recorded list is guarded by a mutex and the tick value is
// atomic. SetUp installs recorder, clock and a short poll step before an updater exists, and
// TearDown takes them out after the test's own updater is gone.
std::atomic<quint32> g_nTicks{0};
quint32 fakeTicks()
{
    return g_nTicks.load();
}

struct SCall
{
    QByteArray baName;
    QVariantList args;
};

class TarvikUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file left by an earlier run would be kept by the updater, so each test starts without
        // one.
        QFile::remove(partnerIds());
        platform::update::setRecorder(
            [this](const QByteArray& baCall, const QVariantList& args)
            {
                QMutexLocker locker(&m_mutex);
                m_calls.append({baCall, args});
            });
        g_nTicks = 1000;
        g_setTickCountClock(&fakeTicks);
        CTarvikUpdater::setPollStepMs(2);
    }
    void TearDown() override
    {
        // The recorder captures the fixture by pointer and must be gone before the fixture is
        // destroyed.
        platform::update::setRecorder({});
        g_setTickCountClock(nullptr);
        CTarvikUpdater::setPollStepMs(400);
        QFile::remove(partnerIds());
    }

    static QString partnerIds() { return CTarvikUpdater::makerFolder() + QStringLiteral("/clids-kolvant.xml"); }

    QList<SCall> calls()
    {
        // The list is copied under the lock, so callers can walk it while the report thread may
        // still append to the original.
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }
    int reports()
    {
        int n = 0;
        for (const SCall& call : calls())
            n += call.baName == "DLLUsageReport";
        return n;
    }
    // Moves the clock and waits until the report thread has looked at it twice since.
    void stepClockTo(quint32 nTicks, const CTarvikUpdater& updater)
    {
        g_nTicks = nTicks;
        // One further poll would prove nothing: it may have read the clock before the change and
        // be counted only now. The second one must have begun after it.
        const quint64 nSeen = updater.pollCount();
        // Gives up after 5000 sleeps of at least 1 ms, so a dead thread fails the test instead of
        // hanging it.
        for (int i = 0; i < 5000 && updater.pollCount() < nSeen + 2; ++i)
            QThread::msleep(1);
        // An ASSERT in a helper leaves only the helper; the calling test goes on after the failure
        // is recorded.
        ASSERT_GE(updater.pollCount(), nSeen + 2);
    }

    QMutex m_mutex;
    QList<SCall> m_calls;
};

TEST_F(TarvikUpdaterTest, TheFirstStartLeavesTheFoldersAndTheExactPartnerIdFile)
{
    CTarvikUpdater updater(true);
    EXPECT_TRUE(QFileInfo(CTarvikUpdater::makerFolder() + QStringLiteral("/Updater")).isDir());
    QFile file(partnerIds());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray baBytes = file.readAll();
    EXPECT_EQ(baBytes.size(), 206);
    // Ten lines joined by nine line feeds: the XML header, the opening tag, seven ids and the
    // closing tag, with nothing after the last.
    EXPECT_EQ(baBytes.count('\n'), 9);
    EXPECT_FALSE(baBytes.endsWith('\n'));
    EXPECT_FALSE(baBytes.contains('\r'));
    EXPECT_TRUE(
        baBytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<vendor>\n<clid1>138897</clid1>"));
    EXPECT_TRUE(baBytes.endsWith("<clid7>141641</clid7>\n</vendor>"));
    // No executor is ever copied into the user's folder.
    EXPECT_TRUE(QDir(CTarvikUpdater::makerFolder() + QStringLiteral("/Updater"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(TarvikUpdaterTest, AnExistingPartnerIdFileStaysByteForByte)
{
    QDir().mkpath(CTarvikUpdater::makerFolder());
    // Line ends, id and final newline all differ from what the updater writes itself, so a rewrite
    // could not go unnoticed.
    const QByteArray baOther("<vendor>\r\n<clid1>1</clid1>\r\n</vendor>\r\n");
    {
        // The inner block closes the file, which flushes it, before the updater looks at it.
        QFile file(partnerIds());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baOther);
    }
    CTarvikUpdater updater(false);
    QFile file(partnerIds());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), baOther);
}

TEST_F(TarvikUpdaterTest, TheLibraryHearsOfTheInstallationOnlyWhenTheCatalogueWasCreated)
{
    // The sixth to ninth values equal the four numbers checked through getVersion at the end of
    // this test, so a new version has to be entered in both places.
    const QVariantList startup{QByteArray("kolvant"),
                               QByteArray("winnt"),
                               QByteArray("https://download.tarvik.ru/kolvant/version.rss"),
                               QByteArray("https://export.tarvik.ru/status.xml"),
                               86400,
                               1,
                               1,
                               0,
                               35709,
                               1};
    for (const bool bCreated : {true, false})
    {
        SCOPED_TRACE(bCreated);
        {
            QMutexLocker locker(&m_mutex);
            m_calls.clear();
        }
        // Reset in each round, otherwise the time stored by the first round would satisfy the
        // check in the second.
        COvideraDB::getInstance().setLastUpdateTime(0);
        {
            // The block destroys the updater, and with it the thread, before the calls are
            // counted, so none can arrive late.
            CTarvikUpdater updater(bCreated);
            EXPECT_TRUE(updater.isReporting());
        }
        const QList<SCall> lstCalls = calls();
        // Fatal on purpose, as the lines below index into the list.
        ASSERT_EQ(lstCalls.size(), bCreated ? 2 : 1);
        if (bCreated)
        {
            EXPECT_EQ(lstCalls[0].baName, "DLLSetApplicationState");
            EXPECT_EQ(lstCalls[0].args, (QVariantList{QByteArray("kolvant"), QByteArray("install")}));
        }
        EXPECT_EQ(lstCalls.last().baName, "DLLOnApplicationStartup");
        EXPECT_EQ(lstCalls.last().args, startup);
        // The last-update time moved to now (the catalogue keeps the clock's fields, to the second).
        const QDateTime stored = g_fileTimeToDateTime(COvideraDB::getInstance().lastUpdateTime());
        const QDateTime now = QDateTime::currentDateTime();
        // The local date and time are relabelled as UTC because the stored value carries clock
        // fields without a zone. 14:00 local time is thus compared as 14:00, whatever the offset,
        // with 5 seconds allowed for the run.
        const QDateTime nowFields(now.date(), now.time(), Qt::UTC);
        EXPECT_LE(qAbs(stored.secsTo(nowFields)), 5) << stored.toString(Qt::ISODate).toStdString();
    }
    int anVersion[4] = {};
    CTarvikUpdater::getVersion(anVersion[0], anVersion[1], anVersion[2], anVersion[3]);
    EXPECT_EQ(QList<int>(anVersion, anVersion + 4), (QList<int>{1, 1, 0, 35709}));
}

TEST_F(TarvikUpdaterTest, UsageIsReportedOnlyAfterMoreThanThreeHours)
{
    const quint32 nHour = 3600000;
    struct SCase
    {
        const char* szName;
        quint32 nStart;
    };
    // From just below the 32-bit wrap the same periods hold: the counter wraps during the first one.
    for (const SCase& c : {SCase{"plain", 1000}, SCase{"wrapping", 0xFFFFFFFFu - nHour}})
    {
        SCOPED_TRACE(c.szName);
        {
            QMutexLocker locker(&m_mutex);
            m_calls.clear();
        }
        // Set before the updater is made, so that its first period starts here. In the wrapping
        // case the start is 4291367295, and two hours later the counter reads 3599999.
        g_nTicks = c.nStart;
        tz::test::CMessageCapture capture;
        tz::test::CLoggingSwitch logging;
        // Declared after the capture and the logging switch, so it is destroyed first and its
        // thread never outlives them.
        CTarvikUpdater updater(false);
        stepClockTo(c.nStart + 2 * nHour, updater);
        EXPECT_EQ(reports(), 0);
        // The limit is strict: a difference of exactly 10800000 ms gives no report, and the next
        // step, 1 ms further, does.
        stepClockTo(c.nStart + CTarvikUpdater::c_nReportPeriodMs, updater);
        EXPECT_EQ(reports(), 0) << "exactly three hours is not more";
        stepClockTo(c.nStart + CTarvikUpdater::c_nReportPeriodMs + 1, updater);
        EXPECT_EQ(reports(), 1);
        // The new period began at the report: 3.5 h is half an hour into it.
        stepClockTo(c.nStart + 3 * nHour + nHour / 2, updater);
        EXPECT_EQ(reports(), 1);
        // The first report came at 3 h + 1 ms, so this is again 3 h + 1 ms later, the earliest
        // moment for the second.
        stepClockTo(c.nStart + 6 * nHour + 2, updater);
        EXPECT_EQ(reports(), 2);
        stepClockTo(c.nStart + 7 * nHour, updater);
        EXPECT_EQ(reports(), 2) << "seven hours give two reports";
        for (const SCall& call : calls())
            if (call.baName == "DLLUsageReport")
                EXPECT_EQ(call.args, (QVariantList{QByteArray("kolvant"), QByteArray("")}));
        EXPECT_TRUE(capture.contains(QStringLiteral("DllUsageReport executing...")));
        EXPECT_TRUE(capture.contains(QStringLiteral("DllUsageReport ok")));
    }
}

TEST_F(TarvikUpdaterTest, TheReportThreadEndsWithTheUpdaterEvenWhileItSleeps)
{
    // A real step: the destructor wakes the sleeping thread instead of waiting out its 400 ms.
    CTarvikUpdater::setPollStepMs(60000);
    auto pUpdater = std::make_unique<CTarvikUpdater>(false);
    for (int i = 0; i < 5000 && pUpdater->pollCount() == 0; ++i)
        QThread::msleep(1);
    // Exactly one poll, because the next is a minute away: the thread is now in its long wait, the
    // state the destructor has to interrupt.
    ASSERT_EQ(pUpdater->pollCount(), 1u);
    pUpdater.reset();
    SUCCEED();
}

TEST_F(TarvikUpdaterTest, WithoutAWritableDataFolderNothingIsWrittenCalledOrStarted)
{
    // The variable is process-wide, so the old value is kept to be put back for the tests that
    // follow.
    const QByteArray baOld = qgetenv("XDG_DATA_HOME");
    // A data folder below a plain file can never be made.
    const QString strBlocker = QString::fromLocal8Bit(baOld) + QStringLiteral("/blocker");
    {
        QFile file(strBlocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(strBlocker + QStringLiteral("/data")));
    {
        tz::test::CMessageCapture capture;
        tz::test::CLoggingSwitch logging;
        CTarvikUpdater updater(true);
        EXPECT_FALSE(updater.isReporting());
        EXPECT_TRUE(capture.contains(QStringLiteral("no writable data folder")));
    }
    // Restored before the checks below, since partnerIds() works out its path anew on each call
    // and should look in the normal folder.
    qputenv("XDG_DATA_HOME", baOld);
    QFile::remove(strBlocker);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(partnerIds()));
}
} // namespace
