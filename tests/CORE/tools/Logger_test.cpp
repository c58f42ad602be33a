/*
 * Checks the logging macros by capturing the messages they emit and comparing count and text.
 * Whether anything is written depends on the global g_bLogging, which each test sets through a
 * scoped guard so that no test leaks its setting into the next. The tests also pin down when macro
 * arguments are evaluated, since callers may rely on side effects in VERIFY but not in LOG.
 */
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// Sets the global switch for one scope and restores the former value on exit, also when a failed
// ASSERT_ macro returns early.
struct CLoggingOn
{
    explicit CLoggingOn(bool bOn) : m_bOld(g_bLogging) { g_bLogging = bOn; }
    ~CLoggingOn() { g_bLogging = m_bOld; }
    bool m_bOld;
};

int g_nArgumentsEvaluated = 0;
int countedArgument()
{
    ++g_nArgumentsEvaluated;
    return 1;
}
} // namespace

TEST(Logger, FailedAssertionWritesThePartsBytes)
{
    tz::test::CMessageCapture capture;
    CLoggingOn on(true);
    const void* m_pIface = nullptr;
    // Must stay directly above the ASSERT: the + 1 stands for the line that the message has to
    // report.
    const int nLine = __LINE__ + 1;
    ASSERT(m_pIface);
    ASSERT_EQ(capture.lines().size(), 1);
    const QString strLine = capture.lines().first();
    const QRegularExpression re(QStringLiteral("^LOG:  \"ASSERT\\(m_pIface\\) == 0\t \\(logged from (.+)\\((\\d+)\\)  "
                                               "\\[(\\d+):(\\d+):(\\d+)\\.(\\d+)\\]\\)\"$"));
    const auto match = re.match(strLine);
    ASSERT_TRUE(match.hasMatch()) << strLine.toStdString();
    EXPECT_TRUE(match.captured(1).endsWith("Logger_test.cpp"));
    EXPECT_EQ(match.captured(2).toInt(), nLine);
    // Groups 3 to 6 are the time parts, written without padding: a part of 5 appears as 5, not 05,
    // and only a lone 0 may begin with 0.
    for (int i = 3; i <= 6; ++i)
    {
        const QString strPart = match.captured(i);
        EXPECT_TRUE(strPart == "0" || !strPart.startsWith('0')) << "leading zero in " << strPart.toStdString();
    }
}

TEST(Logger, NothingIsWrittenWithoutTheSwitch)
{
    tz::test::CMessageCapture capture;
    CLoggingOn off(false);
    ASSERT(false);
    VERIFY(false);
    LOG(1, "message %d", 5);
    {
        // The inner block closes before the check, so anything written at scope end would be
        // counted.
        TIME_CALC("block");
    }
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(Logger, VerifyEvaluatesOnceWithOrWithoutLogging)
{
    for (bool bOn : {false, true})
    {
        tz::test::CMessageCapture capture;
        CLoggingOn on(bOn);
        int n = 0;
        // VERIFY yields the condition's result, and the condition has a side effect: n must go to
        // 1 here and to 2 below, whether logging is on or off. Only the second, failing condition
        // writes a line.
        EXPECT_TRUE(VERIFY(++n == 1));
        EXPECT_EQ(n, 1);
        EXPECT_FALSE(VERIFY(++n == 5));
        EXPECT_EQ(n, 2);
        EXPECT_EQ(capture.lines().size(), bOn ? 1 : 0);
        if (bOn)
        {
            EXPECT_TRUE(capture.lines().first().startsWith("LOG:  \"VERIFY(++n == 5) == 0\t (logged from "));
        }
    }
}

TEST(Logger, LinesAboveTheLevelBuildNoText)
{
    tz::test::CMessageCapture capture;
    CLoggingOn on(true);
    g_nArgumentsEvaluated = 0;
    // Level 4 is above the limit and level 3 is not, so the counter stays 0 here and reaches 1
    // after the LOG(3) call.
    LOG(4, "x %d", countedArgument());
    EXPECT_EQ(g_nArgumentsEvaluated, 0);
    // Using the class directly skips the macro's check, so the logger itself must refuse to build
    // text.
    CLogger logger(4, __FILE__, __LINE__, "f");
    logger.print("text");
    EXPECT_TRUE(logger.text().isNull());
    LOG(3, "x %d", countedArgument());
    EXPECT_EQ(g_nArgumentsEvaluated, 1);
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(Logger, TimeCalcWritesUnderTheSwitch)
{
    tz::test::CMessageCapture capture;
    CLoggingOn on(true);
    {
        TIME_CALC("^^^^^^^^^ Exit process");
    }
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith("TIME_CALC \"^^^^^^^^^ Exit process\" : "));
    EXPECT_TRUE(capture.lines().first().endsWith("  msec"));
}

TEST(Logger, LoggingSwitchIsTakenOutOfTheArguments)
{
    // The call below turns logging on; this guard is what turns it back afterwards.
    CLoggingOn off(false);
    char a0[] = "tarimzel", a1[] = "-x", a2[] = "/p/pic.jpg";
    char* argv[] = {a0, a1, a2, nullptr};
    int argc = 3;
    EXPECT_TRUE(g_takeLoggingSwitch(argc, argv));
    EXPECT_TRUE(g_bLogging);
    // The switch is cut out and the rest moves down with its closing null: argc goes from 3 to 2,
    // the path from argv[2] to argv[1].
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "/p/pic.jpg");
    EXPECT_EQ(argv[2], nullptr);
}
