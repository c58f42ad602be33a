/*
 * Converts between 100 ns tick counts since 1601, split calendar fields, Unix stamps and Qt dates,
 * and reads file times and a millisecond counter. Calendar work goes through a day count relative
 * to 1970, shifted by the constant distance to 1601; the time of day is handled separately by
 * plain division. File queries deliver Unix stamps, which are turned into ticks before they reach
 * the caller. Apart from the tick counter's start time and its replaceable clock, the functions
 * keep no changing state.
 */
#include "tools/FileTime.h"

#include <QElapsedTimer>

#include <atomic>

#include "platform/FileStat.h"

namespace
{
constexpr qint64 c_nTicksPerMillisecond = 10000;
constexpr qint64 c_nTicksPerDay = 86400 * c_nFileTimeTicksPerSecond;

bool isLeapYear(int nYear)
{
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

// nMonth must be 1 to 12, because it indexes the table unchecked.
int daysInMonth(int nYear, int nMonth)
{
    static const int s_anDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return nMonth == 2 && isLeapYear(nYear) ? 29 : s_anDays[nMonth - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date (negative before it).
qint64 daysFromCivil(qint64 nYear, unsigned nMonth, unsigned nDay)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    nYear -= nMonth <= 2;
    // Division truncates towards zero, so negative years are shifted first to get the floor;
    // nYearOfEra then stays within 0 to 399.
    const qint64 nEra = (nYear >= 0 ? nYear : nYear - 399) / 400;
    const unsigned nYearOfEra = static_cast<unsigned>(nYear - nEra * 400);
    // March 1 gives day 0 and January 1 gives 306. For 1601-01-01 the year becomes 1600, era 4,
    // year of era 0, and the result is 4 * 146097 + 306 - 719468 = -134774.
    const unsigned nDayOfYear = (153 * (nMonth + (nMonth > 2 ? -3 : 9)) + 2) / 5 + nDay - 1;
    const unsigned nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
    return nEra * 146097 + static_cast<qint64>(nDayOfEra) - 719468;
}

// The inverse of daysFromCivil, using the same 400-year eras of 146097 days and years that begin
// in March.
void civilFromDays(qint64 nDays, qint64& rYear, unsigned& rMonth, unsigned& rDay)
{
    nDays += 719468;
    const qint64 nEra = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const unsigned nDayOfEra = static_cast<unsigned>(nDays - nEra * 146097);
    // Leap days are taken out before dividing by 365. On the era's last day, 146096, this gives
    // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned nYearOfEra = (nDayOfEra - nDayOfEra / 1460 + nDayOfEra / 36524 - nDayOfEra / 146096) / 365;
    const unsigned nDayOfYear = nDayOfEra - (365 * nYearOfEra + nYearOfEra / 4 - nYearOfEra / 100);
    const unsigned nMp = (5 * nDayOfYear + 2) / 153;
    rDay = nDayOfYear - (153 * nMp + 2) / 5 + 1;
    rMonth = nMp < 10 ? nMp + 3 : nMp - 9;
    // January and February go back to the following calendar year, undoing the shift made in
    // daysFromCivil.
    rYear = static_cast<qint64>(nYearOfEra) + nEra * 400 + (rMonth <= 2);
}

// Days from 1970-01-01 back to 1601-01-01.
const qint64 c_nDaysFrom1601To1970 = -daysFromCivil(1601, 1, 1);

quint32 systemTickCount()
{
    // The timer starts on the first call, so the count begins near 0; the cast makes it wrap after
    // 2^32 ms, about 49.7 days.
    static const QElapsedTimer s_timer = []
    {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(s_timer.elapsed());
}

std::atomic<quint32 (*)()> g_pTickClock{nullptr};
} // namespace

qint64 g_fileTimeToInt64(const FILETIME* pFileTime)
{
    // The high part is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<qint64>((static_cast<quint64>(pFileTime->dwHighDateTime) << 32) | pFileTime->dwLowDateTime);
}

void g_int64ToFileTime(qint64 nValue, FILETIME* pFileTime)
{
    const quint64 nBits = static_cast<quint64>(nValue);
    pFileTime->dwLowDateTime = static_cast<quint32>(nBits & 0xFFFFFFFFu);
    pFileTime->dwHighDateTime = static_cast<quint32>(nBits >> 32);
}

bool g_systemTimeToFileTime(const SYSTEMTIME& rTime, qint64* pFileTime)
{
    // The month is checked before daysInMonth uses it as an index; the short-circuit order
    // matters.
    if (rTime.wYear < 1601 || rTime.wYear > 30827 || rTime.wMonth < 1 || rTime.wMonth > 12 || rTime.wDay < 1 ||
        rTime.wDay > daysInMonth(rTime.wYear, rTime.wMonth) || rTime.wHour > 23 || rTime.wMinute > 59 ||
        rTime.wSecond > 59 || rTime.wMilliseconds > 999)
        return false;
    const qint64 nDays = daysFromCivil(rTime.wYear, rTime.wMonth, rTime.wDay) + c_nDaysFrom1601To1970;
    const qint64 nSeconds = ((nDays * 24 + rTime.wHour) * 60 + rTime.wMinute) * 60 + rTime.wSecond;
    // With a null output the call only validates the fields.
    if (pFileTime)
        *pFileTime = nSeconds * c_nFileTimeTicksPerSecond + rTime.wMilliseconds * c_nTicksPerMillisecond;
    return true;
}

bool g_fileTimeToSystemTime(qint64 nFileTime, SYSTEMTIME* pTime)
{
    if (nFileTime < 0 || !pTime)
        return false;
    const qint64 nDays = nFileTime / c_nTicksPerDay;
    const qint64 nInDay = nFileTime % c_nTicksPerDay;
    qint64 nYear = 0;
    unsigned nMonth = 0;
    unsigned nDay = 0;
    civilFromDays(nDays - c_nDaysFrom1601To1970, nYear, nMonth, nDay);
    pTime->wYear = static_cast<quint16>(nYear);
    pTime->wMonth = static_cast<quint16>(nMonth);
    pTime->wDay = static_cast<quint16>(nDay);
    // 1601-01-01 was a Monday.
    pTime->wDayOfWeek = static_cast<quint16>((nDays + 1) % 7);
    const qint64 nSeconds = nInDay / c_nFileTimeTicksPerSecond;
    pTime->wHour = static_cast<quint16>(nSeconds / 3600);
    pTime->wMinute = static_cast<quint16>(nSeconds / 60 % 60);
    pTime->wSecond = static_cast<quint16>(nSeconds % 60);
    // Ticks below a millisecond are dropped, so converting back can give a slightly smaller value.
    pTime->wMilliseconds = static_cast<quint16>(nInDay % c_nFileTimeTicksPerSecond / c_nTicksPerMillisecond);
    return true;
}

qint64 g_unixTimeToFileTime(qint64 nSeconds, qint64 nNanoseconds)
{
    // Nanoseconds are cut down to whole 100 ns ticks: 199 ns adds 1 tick.
    return c_nUnixEpochFileTime + nSeconds * c_nFileTimeTicksPerSecond + nNanoseconds / 100;
}

qint64 g_currentFileTime()
{
    const platform::SUnixStamp now = platform::currentStamp();
    return g_unixTimeToFileTime(now.nSeconds, now.nNanoseconds);
}

namespace
{
void storeFileTimes(const platform::SUnixStamp& modified, const platform::SUnixStamp& birth, bool bHasBirth,
                    qint64* pCreation, qint64* pLastWrite)
{
    const qint64 nLastWrite = g_unixTimeToFileTime(modified.nSeconds, modified.nNanoseconds);
    // Either output may be null when the caller wants just the other time.
    if (pLastWrite)
        *pLastWrite = nLastWrite;
    if (pCreation)
        *pCreation = bHasBirth ? g_unixTimeToFileTime(birth.nSeconds, birth.nNanoseconds) : nLastWrite;
}
} // namespace

bool g_fileTimes(const QString& strPath, qint64* pCreation, qint64* pLastWrite, qint64* pSize)
{
    platform::SUnixStamp modified;
    platform::SUnixStamp birth;
    bool bHasBirth = false;
    if (!platform::fileStamps(strPath, modified, birth, bHasBirth, pSize))
        return false;
    storeFileTimes(modified, birth, bHasBirth, pCreation, pLastWrite);
    return true;
}

bool g_fileTimes(const platform::CReadOnlyFile& file, qint64* pCreation, qint64* pLastWrite, qint64* pSize)
{
    platform::SUnixStamp modified;
    platform::SUnixStamp birth;
    bool bHasBirth = false;
    if (!file.stamps(modified, birth, bHasBirth, pSize))
        return false;
    storeFileTimes(modified, birth, bHasBirth, pCreation, pLastWrite);
    return true;
}

qint64 g_fileLastWriteTime(const QString& strPath)
{
    qint64 nTime = 0;
    return g_fileTimes(strPath, nullptr, &nTime) ? nTime : 0;
}

qint64 g_fileCreationTime(const QString& strPath)
{
    qint64 nTime = 0;
    return g_fileTimes(strPath, &nTime, nullptr) ? nTime : 0;
}

QDateTime g_fileTimeToDateTime(qint64 nFileTime)
{
    const qint64 nTicks = nFileTime - c_nUnixEpochFileTime;
    // Floor division, so times before 1970 round towards the past like the later ones.
    qint64 nMilliseconds = nTicks / c_nTicksPerMillisecond;
    // One tick before 1970 has quotient 0 and remainder -1, and so becomes -1 ms rather than 0.
    if (nTicks % c_nTicksPerMillisecond < 0)
        --nMilliseconds;
    return QDateTime::fromMSecsSinceEpoch(nMilliseconds, Qt::UTC);
}

qint64 g_dateTimeToFileTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    // The calendar fields as they stand, milliseconds 0: a local date and time is stored as the user read
    // it, not moved to UTC (an album of 1 May 00:30 in Moscow stays on 1 May).
    const QTime time = dateTime.time();
    const QDateTime fields(dateTime.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
    return c_nUnixEpochFileTime + fields.toMSecsSinceEpoch() * c_nTicksPerMillisecond;
}

quint32 g_tickCount()
{
    // The pointer is loaded once, so a change of clock between the test and the call cannot lead
    // to calling null.
    quint32 (*pClock)() = g_pTickClock.load();
    return pClock ? pClock() : systemTickCount();
}

void g_setTickCountClock(quint32 (*pClock)())
{
    g_pTickClock.store(pClock);
}

QDate g_fileTime2Date(quint64 nFileTime)
{
    FILETIME fileTime;
    // A value above the signed 64-bit maximum turns negative here and so ends up as 1 January
    // 1601.
    g_int64ToFileTime(qint64(nFileTime), &fileTime);
    return g_fileTime2Date(&fileTime);
}

QDate g_fileTime2Date(const FILETIME* pFileTime)
{
    SYSTEMTIME time = {};
    if (!pFileTime || !g_fileTimeToSystemTime(g_fileTimeToInt64(pFileTime), &time))
        return QDate(1601, 1, 1);
    return QDate(time.wYear, time.wMonth, time.wDay);
}
