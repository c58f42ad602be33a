// The log file of "-x": its record form, and what is written with the switch on and off.

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "tools/FileLog.h"

namespace
{
// The time stands on a line of its own after the message, and no line end follows it. Its parts
// are plain numbers: 31 milliseconds give ".31" and 5 give ".5", so the last part must not be read
// as a decimal fraction.
TEST(FileLog, RecordPutsTheTimeAfterTheLineEndWithoutLeadingZeros)
{
    struct SRow
    {
        QtMsgType eType;
        QTime time;
        const char* szRecord;
    } rows[] = {
        {QtDebugMsg, QTime(9, 5, 7, 31), "Debug: m\n [9:5:7.31]"},
        {QtInfoMsg, QTime(0, 0, 0, 0), "Debug: m\n [0:0:0.0]"},
        {QtWarningMsg, QTime(23, 59, 59, 999), "Warning: m\n [23:59:59.999]"},
        {QtCriticalMsg, QTime(12, 30, 0, 5), "Critical: m\n [12:30:0.5]"},
        {QtFatalMsg, QTime(1, 2, 3, 400), "Fatal: m\n [1:2:3.400]"},
    };
    for (const SRow& row : rows)
        EXPECT_EQ(g_logRecord(row.eType, QStringLiteral("m"), row.time), QString::fromLatin1(row.szRecord));
    // A "%1" inside the message is the message's own text.
    EXPECT_EQ(g_logRecord(QtDebugMsg, QStringLiteral("50%1 done"), QTime(1, 1, 1, 1)),
              QStringLiteral("Debug: 50%1 done\n [1:1:1.1]"));
}

// With the switch off, debug and warning messages must not even create the file, while a critical
// one is still written. The braces limit how long each switch object lives.
TEST(FileLog, HandlerAppendsRecordsOnlyWithLoggingExceptForCriticalOnes)
{
    QFile::remove(g_logFilePath());
    {
        tz::test::CLoggingSwitch off(false);
        g_fileLogHandler(QtDebugMsg, "quiet debug");
        g_fileLogHandler(QtWarningMsg, "quiet warning");
    }
    EXPECT_FALSE(QFile::exists(g_logFilePath()));
    {
        tz::test::CLoggingSwitch off(false);
        g_fileLogHandler(QtCriticalMsg, "a refused write");
    }
    {
        tz::test::CLoggingSwitch on(true);
        g_fileLogHandler(QtDebugMsg, "первое");
        g_fileLogHandler(QtWarningMsg, "second");
    }
    QFile file(g_logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A record has its line end in the middle, so three records split into four lines: the first
    // label, two lines joining one record's time to the next one's label, and the last time alone.
    const QStringList lstLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    // Deleted before the checks, so a failing one does not leave the log behind for the next test.
    QFile::remove(g_logFilePath());
    // Has to be an ASSERT, because the lines below index up to 3.
    ASSERT_EQ(lstLines.size(), 4) << lstLines.join("|").toStdString();
    EXPECT_EQ(lstLines[0], QStringLiteral("Critical: a refused write"));
    EXPECT_TRUE(lstLines[1].startsWith(QStringLiteral(" [")) && lstLines[1].endsWith(QStringLiteral("]Debug: первое")))
        << lstLines[1].toStdString();
    EXPECT_TRUE(lstLines[2].endsWith(QStringLiteral("]Warning: second"))) << lstLines[2].toStdString();
    EXPECT_TRUE(lstLines[3].startsWith(QStringLiteral(" [")) && lstLines[3].endsWith(QLatin1Char(']')));
}

TEST(FileLog, SignalSafeRecordHasTheSameForm)
{
    QFile::remove(g_logFilePath());
    // Comes before the first call from the handler side, since little is allowed inside a signal
    // handler and memory allocation is not. One preparation serves both calls below, and by itself
    // it leaves no file.
    g_prepareSignalSafeLog();
    {
        tz::test::CLoggingSwitch off(false);
        g_logFromSignalHandler("Crash dump guid is ", "never");
    }
    EXPECT_FALSE(QFile::exists(g_logFilePath()));
    {
        tz::test::CLoggingSwitch on(true);
        g_logFromSignalHandler("Crash dump guid is ", "1234-abcd");
    }
    QFile file(g_logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString strText = QString::fromUtf8(file.readAll());
    file.close();
    QFile::remove(g_logFilePath());
    // The two arguments must appear joined as one message. Each number is either 0 or starts with
    // 1 to 9, so "5" matches and "05" does not, and the anchors allow a single record in the file.
    EXPECT_TRUE(strText.contains(
        QRegularExpression(QStringLiteral("^Debug: Crash dump guid is 1234-abcd\n "
                                          "\\[(0|[1-9]\\d?):(0|[1-9]\\d?):(0|[1-9]\\d?)\\.(0|[1-9]\\d{0,2})\\]$"))))
        << strText.toStdString();
}
} // namespace
