// The pieces of the crash handler that run inside a signal handler (the whole handler is tried in a child
// process by the start-up tests).

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "platform/CrashHandler.h"

namespace
{
TEST(CrashHandler, SignalSafeHelpersFormatAndAppend)
{
    // The last row is the largest 64-bit value, where a conversion through a signed or narrower
    // type would show.
    struct SRow
    {
        unsigned long long nValue;
        const char* szText;
    } rows[] = {{0, "0"}, {7, "7"}, {31, "31"}, {35709, "35709"}, {18446744073709551615ull, "18446744073709551615"}};
    for (const SRow& row : rows)
    {
        // The buffer must hold the longest result: 20 digits and the closing null make 21
        // characters, so 24 are enough.
        char szBuffer[24];
        EXPECT_STREQ(platform::signalSafeDecimal(row.nValue, szBuffer), row.szText);
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray baPath = QFile::encodeName(folder.path() + "/log");
    const char* aszFirst[] = {"Debug: ", "one", "\n"};
    const char* aszSecond[] = {"two"};
    // The first call has to create the file and write its three parts in order. The second opens
    // it again and must add at the end, so "Debug: one\n" is followed by "two" and not
    // overwritten.
    EXPECT_TRUE(platform::signalSafeAppend(baPath.constData(), aszFirst, 3));
    EXPECT_TRUE(platform::signalSafeAppend(baPath.constData(), aszSecond, 1));
    QFile file(folder.path() + "/log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Debug: one\ntwo");
    EXPECT_FALSE(
        platform::signalSafeAppend(QFile::encodeName(folder.path() + "/missing/log").constData(), aszSecond, 1));
    EXPECT_FALSE(platform::signalSafeAppend("", aszSecond, 1));
}

TEST(CrashHandler, InstallsOnceAndPutsThePreviousHandlersBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
    {
        // The inner block ends the handler's life before the signal's action is read again below,
        // since the destructor is what puts the previous one back.
        platform::CCrashHandler handler(folder.path() + "/notes", nullptr, nullptr);
        ASSERT_TRUE(handler.isInstalled());
        EXPECT_FALSE(handler.dumpId().isEmpty());
        EXPECT_EQ(handler.notePath(), folder.path() + "/notes/" + handler.dumpId() + ".txt");
        // The folder is ready before any crash.
        EXPECT_TRUE(QFile::exists(folder.path() + "/notes"));
        // While one handler is installed, a second one stays inactive. It is destroyed first,
        // being declared later.
        platform::CCrashHandler second(folder.path(), nullptr, nullptr);
        EXPECT_FALSE(second.isInstalled());
        struct sigaction during = {};
        ASSERT_EQ(sigaction(SIGSEGV, nullptr, &during), 0);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    }
    struct sigaction after = {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
} // namespace
