/*
 * Checks that singletons are built once, that destroy() leaves the instance in place, and that
 * object registration and signal connections report their outcome. The two local singletons count
 * their constructions and push their own number into a shared vector on destroy(), so a test can
 * read both facts afterwards. The tests that read the log start a message capture first and then
 * switch the global logging flag on.
 */
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/CObjectsRegistrator.h"
#include "tools/TSingleton.h"

namespace
{
std::atomic<int> g_nRacedConstructed{0};
std::vector<int> g_destroyOrder;

class CRaced : public TWindowsSingleton<CRaced>
{
    friend class TWindowsSingleton<CRaced>;

public:
    void destroy() override { g_destroyOrder.push_back(1); }

private:
    CRaced()
    {
        ++g_nRacedConstructed;
        // Holds the constructor open for 20 ms so that other threads can ask for the instance
        // while it is still being built.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

int g_nPlainConstructed = 0;
class CPlainSingleton : public TSingleton<CPlainSingleton>
{
    friend class TSingleton<CPlainSingleton>;

public:
    void destroy() override
    {
        g_destroyOrder.push_back(2);
        m_bDestroyed = true;
    }
    bool m_bDestroyed = false;

private:
    CPlainSingleton() { ++g_nPlainConstructed; }
};

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, or the meta-object code is
// not linked.
class CReceiver : public QObject
{
    Q_OBJECT
public slots:
    void slot_hit() { ++m_nHits; }

signals:
    void signal_fire();

public:
    int m_nHits = 0;
};
} // namespace

TEST(Singleton, TenThreadsBuildOneInstance)
{
    std::vector<std::thread> threads;
    // Full size from the start: each thread writes only its own element, so no lock is needed and
    // no element moves.
    std::vector<CRaced*> seen(10, nullptr);
    for (int i = 0; i < 10; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &CRaced::getInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_nRacedConstructed.load(), 1);
    for (CRaced* p : seen)
        EXPECT_EQ(p, seen.front());
}

TEST(Singleton, DestroyRunsInTheCallersOrderAndKeepsTheInstance)
{
    g_destroyOrder.clear();
    CPlainSingleton& a = CPlainSingleton::getInstance();
    EXPECT_EQ(&a, &CPlainSingleton::getInstance());
    EXPECT_EQ(g_nPlainConstructed, 1);
    CPlainSingleton::getInstance().destroy();
    CRaced::getInstance().destroy();
    EXPECT_EQ(g_destroyOrder, (std::vector<int>{2, 1}));
    EXPECT_TRUE(CPlainSingleton::getInstance().m_bDestroyed);
    EXPECT_EQ(g_nPlainConstructed, 1);
}

TEST(Singleton, RegistratorReportsLiveObjects)
{
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    CObjectsRegistrator::getInstance().destroy();
    {
        QObject o;
        CObjectsRegistrator::getInstance().registerObject(&o);
        EXPECT_EQ(CObjectsRegistrator::getInstance().count(), 1);
    }
    // Leaving the block destroyed the object, and that alone has to lower the count from 1 to 0.
    EXPECT_EQ(CObjectsRegistrator::getInstance().count(), 0);
    g_bLogging = false;
    ASSERT_FALSE(capture.lines().isEmpty());
    EXPECT_TRUE(capture.lines().first().contains("Found 0 live objects!"));
}

TEST(Connections, RefusedConnectionIsLoggedThroughVerify)
{
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    CReceiver sender, receiver;
    // SIGNAL and SLOT names are looked up at run time, so a slot that does not exist compiles and
    // the connection fails only here.
    EXPECT_FALSE(VERIFY(g_connect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_missing()))));
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(
        "VERIFY(g_connect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_missing()))) == 0"));
}

TEST(Connections, GoodConnectionWorksAndDisconnectAlwaysSucceeds)
{
    CReceiver sender, receiver;
    EXPECT_TRUE(g_connect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_hit())));
    emit sender.signal_fire();
    EXPECT_EQ(receiver.m_nHits, 1);
    EXPECT_TRUE(g_disconnect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_hit())));
    emit sender.signal_fire();
    EXPECT_EQ(receiver.m_nHits, 1);
    // Nothing is connected any more, yet the result is still expected to be true.
    EXPECT_TRUE(g_disconnect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_hit())));
}

TEST(Connections, ConnectionTypeReachesQt)
{
    CReceiver sender, receiver;
    EXPECT_TRUE(g_connect(&sender, SIGNAL(signal_fire()), &receiver, SLOT(slot_hit()), Qt::QueuedConnection));
    emit sender.signal_fire();
    EXPECT_EQ(receiver.m_nHits, 0);
    // A queued slot runs only when events are processed, hence 0 hits before this call and 1 after
    // it.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.m_nHits, 1);
}

#include "Singleton_test.moc"
