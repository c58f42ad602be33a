/*
 * Checks the conversions between calendar fields, 64-bit file times and QDateTime, the reading of
 * file times from disk, and a tick counter with a replaceable clock. File times count 100 ns ticks
 * from the start of 1601, so the expected values are exact integers. Outputs of calls that must
 * fail are filled with a marker first, to prove that failure leaves them alone. Two tests change
 * process-wide state, the TZ variable and the tick clock, and put it back as their last steps.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <time.h>

#include "tools/FileTime.h"

namespace
{
// Leaves wDayOfWeek at 0, so the weekday compared later has to come from the conversion and not
// from the input.
SYSTEMTIME makeTime(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0, int nSecond = 0, int nMs = 0)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<quint16>(nYear);
    t.wMonth = static_cast<quint16>(nMonth);
    t.wDay = static_cast<quint16>(nDay);
    t.wHour = static_cast<quint16>(nHour);
    t.wMinute = static_cast<quint16>(nMinute);
    t.wSecond = static_cast<quint16>(nSecond);
    t.wMilliseconds = static_cast<quint16>(nMs);
    return t;
}

// Sets a file's modification time to the nanosecond without going through any of our code.
bool touchAt(const QString& strPath, const QString& strWhen)
{
    // execute() returns a negative value when touch cannot be started or crashes, so that counts
    // as failure as well as a non-zero exit code.
    return QProcess::execute("touch", {"-d", strWhen, strPath}) == 0;
}
} // namespace

TEST(FileTime, CalendarFieldsRoundTrip)
{
    struct SCase
    {
        SYSTEMTIME time;
        qint64 nExpected; // -1: only the round trip is checked
        int nDayOfWeek;
    };
    // The rows cover both ends of the accepted range, 1601 and 30827, and 29 February in years
    // divisible by 400. Weekdays count from Sunday as 0: 1 January 1970 was a Thursday, hence 4.
    const SCase cases[] = {
        {makeTime(1601, 1, 1), 0, 1},
        {makeTime(1970, 1, 1), c_nUnixEpochFileTime, 4},
        {makeTime(2009, 5, 12, 14, 3, 59), 128866106390000000, 2},
        {makeTime(2000, 2, 29, 23, 59, 59, 999), -1, 2},
        {makeTime(2400, 2, 29, 12), -1, 2},
        {makeTime(30827, 12, 31, 23, 59, 59, 999), -1, 5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.time.wYear);
        qint64 nFileTime = -1;
        ASSERT_TRUE(g_systemTimeToFileTime(c.time, &nFileTime));
        if (c.nExpected >= 0)
        {
            EXPECT_EQ(nFileTime, c.nExpected);
        }
        SYSTEMTIME back = {};
        ASSERT_TRUE(g_fileTimeToSystemTime(nFileTime, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.nDayOfWeek);
    }
}

TEST(FileTime, InvalidCalendarFieldsAreRefused)
{
    // Each row breaks one rule. 1600 and 30828 lie just outside the range, 1900 is no leap year
    // because it divides by 100 but not by 400, and hour 24, minute 60, second 60 and millisecond
    // 1000 are each one past the last valid value.
    const SYSTEMTIME cases[] = {
        makeTime(1600, 12, 31),
        makeTime(30828, 1, 1),
        makeTime(0, 0, 0),
        makeTime(2009, 0, 1),
        makeTime(2009, 13, 1),
        makeTime(2009, 5, 0),
        makeTime(2009, 2, 29),
        makeTime(1900, 2, 29),
        makeTime(2000, 2, 30),
        makeTime(2009, 4, 31),
        makeTime(2009, 5, 12, 24),
        makeTime(2009, 5, 12, 0, 60),
        makeTime(2009, 5, 12, 0, 0, 60),
        makeTime(2009, 5, 12, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& t : cases)
    {
        // 77 is a marker: a refused conversion must not write to its output.
        qint64 nOut = 77;
        EXPECT_FALSE(g_systemTimeToFileTime(t, &nOut))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":" << t.wSecond
            << "." << t.wMilliseconds;
        EXPECT_EQ(nOut, 77);
    }
    SYSTEMTIME t = {};
    EXPECT_FALSE(g_fileTimeToSystemTime(-1, &t));
}

TEST(FileTime, EightBytesKeepTheirOrder)
{
    FILETIME ft = {};
    // All eight bytes differ, so swapped halves or a wrong byte order cannot pass unnoticed.
    g_int64ToFileTime(0x0123456789ABCDEFLL, &ft);
    EXPECT_EQ(ft.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(ft.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(g_fileTimeToInt64(&ft), 0x0123456789ABCDEFLL);
}

TEST(FileTime, FileTimesKeepNanosecondsAndFallBackForCreation)
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath("снимок.jpg");
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Taken before touch runs, as a lower bound for a birth time, which touch does not set back.
    const qint64 nBefore = g_currentFileTime();
    ASSERT_TRUE(touchAt(strPath, "2009-05-12 14:03:59.123456789 UTC"));

    // Unix seconds are moved to the 1601 epoch and scaled to ticks. The fraction is cut, not
    // rounded: 123456789 ns / 100 gives 1234567 ticks and the last 89 ns are lost.
    const qint64 nExpected = (1242137039LL + 11644473600LL) * 10000000LL + 123456789LL / 100;
    qint64 nCreation = 0;
    qint64 nLastWrite = 0;
    ASSERT_TRUE(g_fileTimes(strPath, &nCreation, &nLastWrite));
    EXPECT_EQ(nLastWrite, nExpected);
    EXPECT_EQ(g_fileLastWriteTime(strPath), nExpected);
    // Either the file system's birth time (the file was just made) or the modification time.
    EXPECT_TRUE(nCreation == nExpected || nCreation >= nBefore - 60 * c_nFileTimeTicksPerSecond) << nCreation;
    EXPECT_EQ(g_fileCreationTime(strPath), nCreation);

    // A missing file must leave both outputs at 5, while the single-value functions report it as
    // 0.
    nCreation = nLastWrite = 5;
    EXPECT_FALSE(g_fileTimes(dir.filePath("missing"), &nCreation, &nLastWrite));
    EXPECT_EQ(nCreation, 5);
    EXPECT_EQ(nLastWrite, 5);
    EXPECT_EQ(g_fileLastWriteTime(dir.filePath("missing")), 0);
    EXPECT_EQ(g_fileCreationTime(QString()), 0);
}

TEST(FileTime, NowIsUtc)
{
    const qint64 nNow = g_currentFileTime();
    // The QDateTime conversion drops milliseconds, so the two values may differ by up to a second
    // even when read together. A minute of slack covers that and still exposes a zone offset.
    const qint64 nQt = g_dateTimeToFileTime(QDateTime::currentDateTimeUtc());
    EXPECT_LT(qAbs(nNow - nQt), 60 * c_nFileTimeTicksPerSecond);
    // 1234567 ticks are 123.4567 ms, and the result keeps 123.
    const QDateTime when = g_fileTimeToDateTime(128866106390000000 + 1234567);
    EXPECT_EQ(when, QDateTime(QDate(2009, 5, 12), QTime(14, 3, 59, 123), Qt::UTC));
    // One tick before 1970 must round down to -1 ms; division that truncates towards zero would
    // give 0.
    EXPECT_EQ(g_fileTimeToDateTime(c_nUnixEpochFileTime - 1).toMSecsSinceEpoch(), -1);
    EXPECT_EQ(g_dateTimeToFileTime(QDateTime()), 0);
}

// The fields are kept as they stand, whatever the zone: run in Moscow, a local 1 May 00:30 stays 1 May.
TEST(FileTime, DateTimeFieldsAreKeptWithoutZoneConversion)
{
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether TZ
    // existed is stored separately for the restore.
    const QByteArray baOldZone = qgetenv("TZ");
    const bool bHadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Moscow");
    // The C library has to read TZ again here, or local times could still follow the old zone.
    tzset();
    const struct
    {
        QDateTime given;
        QDateTime expected;
    } cases[] = {
        {QDateTime(QDate(2026, 5, 1), QTime(0, 30, 0, 789), Qt::LocalTime),
         QDateTime(QDate(2026, 5, 1), QTime(0, 30), Qt::UTC)},
        {QDateTime(QDate(2009, 5, 12), QTime(14, 3, 59, 123), Qt::UTC),
         QDateTime(QDate(2009, 5, 12), QTime(14, 3, 59), Qt::UTC)},
        {QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -5 * 3600),
         QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {QDateTime(QDate(1999, 1, 1), QTime(3, 0), Qt::LocalTime), QDateTime(QDate(1999, 1, 1), QTime(3, 0), Qt::UTC)},
    };
    for (const auto& c : cases)
    {
        // A zone conversion would turn the first row into 30 April 21:30. The milliseconds are
        // dropped too: 789 in the input, none in the expected value.
        const qint64 nFileTime = g_dateTimeToFileTime(c.given);
        EXPECT_EQ(g_fileTimeToDateTime(nFileTime), c.expected) << c.given.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(nFileTime % c_nFileTimeTicksPerSecond, 0);
    }
    // The same number as for these fields in CalendarFieldsRoundTrip, although this time is local
    // to Moscow.
    EXPECT_EQ(g_dateTimeToFileTime(QDateTime(QDate(2009, 5, 12), QTime(14, 3, 59), Qt::LocalTime)),
              128866106390000000);
    if (bHadZone)
        qputenv("TZ", baOldZone);
    else
        qunsetenv("TZ");
    tzset();
}

namespace
{
quint32 g_nFakeTicks = 0;
quint32 fakeClock()
{
    return g_nFakeTicks;
}
} // namespace

TEST(FileTime, TickCountIsMonotonicAndReplaceable)
{
    const quint32 nFirst = g_tickCount();
    EXPECT_GE(static_cast<quint32>(g_tickCount() - nFirst), 0u);
    g_nFakeTicks = 0xFFFFFFF0u;
    g_setTickCountClock(fakeClock);
    EXPECT_EQ(g_tickCount(), 0xFFFFFFF0u);
    // The 32-bit counter wraps: 0xFFFFFFF0 + 0x20 leaves 0x10, and g_tickCount must pass that on
    // unchanged.
    g_nFakeTicks += 0x20;
    EXPECT_EQ(g_tickCount(), 0x10u);
    // Null brings the built-in clock back; without this call later tests would go on reading the
    // frozen fake.
    g_setTickCountClock(nullptr);
    // Unsigned subtraction gives the true distance even if the real counter wrapped between the
    // two readings.
    EXPECT_LT(static_cast<quint32>(g_tickCount() - nFirst), 600000u);
}
