// The folder monitor's answer to a connected camera: the real main program of the build started a second
// later with "-w" and the id, unless it runs already, the settings say no, or the id could read as a switch.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "CMonitorDeviceEvents.h"
#include "MonitorFixtures.h"
#include "MonitorRun.h"
#include "DB/COvideraDB.h"
#include "platform/ImagingDeviceEvents.h"

namespace
{
const QString c_strCamera = QStringLiteral("gphoto2:USB PTP Class Camera@usb:001,004");

class MonitorDeviceEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(m_pDb->isOpened());
        MONITOR::CWiaEventCallback::setMainProgramProbe([this] { return m_bMainRuns; });
    }

    void TearDown() override
    {
        MONITOR::CWiaEventCallback::setMainProgramProbe({});
        // Waited for: a main program still dying would make the next test see one running.
        for (qint64 nPid : m_lstStarted)
            tz::test::endProcess(nPid);
    }

    // Announces the id and waits (bounded) for the monitor's decision: the started process's id, or 0.
    qint64 announce(const QString& strId)
    {
        MONITOR::CWiaEventCallback callback([this] { return m_pDb.get(); });
        QSignalSpy spy(&callback, &MONITOR::CWiaEventCallback::signal_decided);
        platform::imaging::announceConnected(strId);
        for (int i = 0; i < 100 && spy.isEmpty(); ++i)
            spy.wait(100);
        if (spy.isEmpty())
            return -1;
        const qint64 nPid = spy.first().first().toLongLong();
        if (nPid > 0)
            m_lstStarted.append(nPid);
        return nPid;
    }

    std::unique_ptr<COvideraDB> m_pDb;
    bool m_bMainRuns = false;
    QList<qint64> m_lstStarted;
};

TEST_F(MonitorDeviceEvents, ACameraStartsTheMainProgramWithItsIdUnlessTheSettingsSayNo)
{
    const QString strProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/tarimzel");
    ASSERT_TRUE(QFileInfo(strProgram).isExecutable()) << "the build's main program beside the tests";
    struct SRow
    {
        const char* szCase;
        int nRow; // -1: absent
        bool bStarts;
    };
    const QList<SRow> lstRows = {{"row absent", -1, true}, {"row 0", 0, true}, {"row 1", 1, true}, {"row 2", 2, false}};
    for (const SRow& row : lstRows)
    {
        SCOPED_TRACE(row.szCase);
        if (row.nRow >= 0)
        {
            ASSERT_TRUE(m_pDb->writeStorageInt(MONITOR::CWiaEventCallback::c_nDeviceActionRow, row.nRow));
        }
        const qint64 nPid = announce(c_strCamera);
        ASSERT_GE(nPid, 0) << "no decision";
        if (!row.bStarts)
        {
            EXPECT_EQ(nPid, 0);
            continue;
        }
        ASSERT_GT(nPid, 0);
        EXPECT_EQ(tz::test::processCommandLine(nPid), (QStringList{strProgram, QStringLiteral("-w"), c_strCamera}));
    }
}

TEST_F(MonitorDeviceEvents, NothingStartsWhileTheMainProgramRunsOrForAnIdThatIsNoPlainArgument)
{
    m_bMainRuns = true;
    EXPECT_EQ(announce(c_strCamera), 0);
    m_bMainRuns = false;
    struct SRow
    {
        QString strId;
        bool bAcceptable;
    };
    const QList<SRow> lstRows = {
        {c_strCamera, true},
        {QString(259, QLatin1Char('a')), true},
        {QStringLiteral("folder:/media/Мои фото"), true},
        {QString(), false},
        {QString(260, QLatin1Char('a')), false},
        {QStringLiteral("-unassociate"), false},
        {QStringLiteral("gphoto2:a\nb"), false},
        {QStringLiteral("gphoto2:a") + QChar(0x7f), false},
    };
    for (const SRow& row : lstRows)
        EXPECT_EQ(MONITOR::CWiaEventCallback::isAcceptableDeviceId(row.strId), row.bAcceptable)
            << row.strId.toStdString();
    // Refused ids start nothing and say so at once.
    EXPECT_EQ(announce(QStringLiteral("-unassociate")), 0);
    EXPECT_EQ(announce(QString()), 0);
}
} // namespace
