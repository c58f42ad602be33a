// The named auto-reset events between the two programs: one signal at most, taken by one wait, seen
// across handles and threads, and named per user.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "platform/NamedEvent.h"

namespace
{
class NamedEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int s_nEvent = 0;
        m_strName = QStringLiteral("tz_event_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++s_nEvent);
    }
    void TearDown() override { platform::CNamedEvent::remove(m_strName); }

    QString m_strName;
};

TEST_F(NamedEventTest, SetAndWaitBehaveAsAnAutoResetEvent)
{
    // Each row: how many sets before the waits, and what each of two waits that only look answers.
    struct SRow
    {
        int nSets;
        bool bFirst;
        bool bSecond;
    } rows[] = {{0, false, false}, {1, true, false}, {2, true, false}};
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.nSets);
        platform::CNamedEvent creator;
        ASSERT_TRUE(creator.create(m_strName));
        platform::CNamedEvent other;
        ASSERT_TRUE(other.open(m_strName));
        for (int i = 0; i < row.nSets; ++i)
            EXPECT_TRUE(creator.set());
        EXPECT_EQ(other.wait(0), row.bFirst);
        EXPECT_EQ(other.wait(0), row.bSecond);
        EXPECT_FALSE(creator.wait(20));
        platform::CNamedEvent::remove(m_strName);
    }
}

TEST_F(NamedEventTest, WaitOnAnotherThreadEndsWhenTheEventIsSet)
{
    platform::CNamedEvent event;
    ASSERT_TRUE(event.create(m_strName));
    bool bWoken = false;
    std::thread waiter(
        [&]
        {
            platform::CNamedEvent mine;
            if (mine.open(m_strName))
                bWoken = mine.wait(60000);
        });
    event.set();
    waiter.join();
    EXPECT_TRUE(bWoken);
    EXPECT_FALSE(event.wait(0));
}

TEST_F(NamedEventTest, NamesCarryTheUserAndOpeningNeedsAnExistingEvent)
{
    EXPECT_EQ(platform::CNamedEvent::systemName("EVENT_TARVIK_MONITORING_NAME"),
              "/EVENT_TARVIK_MONITORING_NAME." + QByteArray::number(qulonglong(getuid())));
    EXPECT_EQ(platform::CNamedEvent::systemName("a/b"), "/a_b." + QByteArray::number(qulonglong(getuid())));
    platform::CNamedEvent event;
    EXPECT_FALSE(event.open(m_strName));
    EXPECT_FALSE(event.set());
    EXPECT_FALSE(event.wait(0));
    ASSERT_TRUE(event.create(m_strName));
    event.close();
    EXPECT_FALSE(event.isOpen());
    // Closing a handle keeps the event for the others; removing it does not.
    EXPECT_TRUE(event.open(m_strName));
    EXPECT_TRUE(platform::CNamedEvent::remove(m_strName));
    platform::CNamedEvent later;
    EXPECT_FALSE(later.open(m_strName));
}
} // namespace
