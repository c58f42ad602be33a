// The folder monitor's icon animator: what its thread asks of the icon sink in each state, taken one step
// at a time, and how it ends, also in the withdrawn state that no state change leaves.

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "CIconShower.h"
#include "platform/NotifyIcon.h"
#include "platform/ThreadPriority.h"
#include "resources/Resources.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"

using tz::test::CStepGate;

namespace
{
// What the animator asked of the sink: "remove", "add:<picture>", "modify:<picture>", where the picture is
// the name of the tray resource it equals ("tray_1_3"), and every tip.
class CRecordingSink : public platform::INotifyIconSink
{
public:
    void add(const QImage& picture, const QString& strTip) override { record("add:", picture, strTip); }
    void modify(const QImage& picture, const QString& strTip) override { record("modify:", picture, strTip); }
    void remove() override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QStringLiteral("remove");
    }
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstCalls;
    }
    QStringList tips()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstTips;
    }

private:
    static QString nameOf(const QImage& picture)
    {
        g_initResources();
        for (const char* szName : {"tray_0_1", "tray_1_1", "tray_1_2", "tray_1_3", "tray_1_4", "tray_1_5", "tray_1_6"})
            if (picture == QImage(QStringLiteral(":/monitor/%1.png").arg(QLatin1String(szName))))
                return QLatin1String(szName);
        return picture.isNull() ? QStringLiteral("null") : QStringLiteral("other");
    }
    void record(const char* szCall, const QImage& picture, const QString& strTip)
    {
        const QString strName = nameOf(picture);
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QLatin1String(szCall) + strName;
        m_lstTips << strTip;
    }

    std::mutex m_oMutex;
    QStringList m_lstCalls;
    QStringList m_lstTips;
};

// An animator started over a recording sink, its steps the test's.
struct SShower
{
    SShower()
        : shower(
              [this]
              {
                  nStepNice = platform::currentThreadNiceValue();
                  gate.wait();
              })
    {
        shower.start(&sink);
        // Parked in its first quiet wait.
        EXPECT_TRUE(gate.waitArrivals(1));
    }
    ~SShower()
    {
        gate.open();
        shower.destroy();
    }
    CStepGate gate;
    std::atomic<int> nStepNice{-100};
    CRecordingSink sink;
    CIconShower shower;
};
} // namespace

TEST(IconShower, BusyAddsTheIconAnimatesItAndQuietRemovesIt)
{
    SShower s;
    EXPECT_EQ(s.nStepNice.load(), std::min(19, platform::currentThreadNiceValue() +
                                                   platform::niceValueOf(platform::EThreadPriority::Lowest)))
        << "the animation thread runs at the lowest priority";
    // It starts quiet and so removes an icon that is not there yet.
    EXPECT_EQ(s.shower.state(), CIconShower::STATE_QUIET);
    EXPECT_EQ(s.sink.calls(), QStringList{"remove"});

    s.shower.setState(CIconShower::STATE_BUSY);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(s.gate.step());
    s.shower.setState(CIconShower::STATE_QUIET);
    ASSERT_TRUE(s.gate.step());
    EXPECT_EQ(s.sink.calls(), (QStringList{"remove", "add:tray_0_1", "modify:tray_1_1", "modify:tray_1_2",
                                           "modify:tray_1_3", "modify:tray_1_4", "remove"}));

    // Quiet while quiet: nothing reaches the icon.
    s.shower.setState(CIconShower::STATE_QUIET);
    ASSERT_TRUE(s.gate.step());
    ASSERT_TRUE(s.gate.step());
    EXPECT_EQ(s.sink.calls().size(), 7);

    // Busy again: the icon comes back with the picture it last showed, and the frames go on from there
    // round the cycle of six.
    s.shower.setState(CIconShower::STATE_BUSY);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s.gate.step());
    EXPECT_EQ(s.sink.calls().mid(7),
              (QStringList{"add:tray_1_4", "modify:tray_1_5", "modify:tray_1_6", "modify:tray_1_1"}));
    for (const QString& strTip : s.sink.tips())
        EXPECT_EQ(strTip, QStringLiteral("Тарвик.Имзел монитор вер.0.7.55"));
    EXPECT_EQ(CIconShower::toolTip(), QStringLiteral("Тарвик.Имзел монитор вер.0.7.55"));
}

TEST(IconShower, WithdrawnRemovesTheIconForGood)
{
    SShower s;
    s.shower.setState(CIconShower::STATE_BUSY);
    ASSERT_TRUE(s.gate.step());
    s.shower.setState(CIconShower::STATE_WITHDRAWN);
    ASSERT_TRUE(s.gate.step());
    EXPECT_EQ(s.sink.calls(), (QStringList{"remove", "add:tray_0_1", "modify:tray_1_1", "remove"}));

    for (const int nState : {CIconShower::STATE_BUSY, CIconShower::STATE_QUIET, CIconShower::STATE_STOP})
    {
        s.shower.setState(nState);
        EXPECT_EQ(s.shower.state(), CIconShower::STATE_WITHDRAWN) << nState;
        ASSERT_TRUE(s.gate.step());
    }
    EXPECT_EQ(s.sink.calls().size(), 4) << "the icon stays away";
    EXPECT_TRUE(s.shower.isRunning());
}

TEST(IconShower, DestroyEndsTheThreadInEveryState)
{
    // The built-in wait of 300 ms: destroy() cuts it short, also in state 3, which ignores its request
    // for state 0.
    for (const int nState : {CIconShower::STATE_QUIET, CIconShower::STATE_BUSY, CIconShower::STATE_WITHDRAWN})
    {
        CRecordingSink sink;
        CIconShower shower{CIconShower::FStep()};
        shower.start(&sink);
        shower.setState(nState);
        shower.destroy();
        EXPECT_FALSE(shower.isRunning()) << nState;
        // Ending adds no icon back.
        const QStringList lstCalls = sink.calls();
        EXPECT_TRUE(lstCalls.isEmpty() || !lstCalls.last().startsWith(QLatin1String("add:"))) << nState;
        shower.destroy();
    }
    // Never started: nothing to wait for.
    CIconShower idle{CIconShower::FStep()};
    idle.destroy();
    EXPECT_FALSE(idle.isRunning());
}

TEST(IconShower, AStateOutsideTheFourIsRefused)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    SShower s;
    for (const int nState : {7, -1, 4})
    {
        capture.clear();
        s.shower.setState(nState);
        EXPECT_EQ(s.shower.state(), CIconShower::STATE_QUIET) << nState;
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << nState;
    }
    ASSERT_TRUE(s.gate.step());
    EXPECT_EQ(s.sink.calls(), QStringList{"remove"});
}
