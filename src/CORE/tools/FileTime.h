#pragma once

// The one set of FILETIME helpers: 100 ns ticks since 1601-01-01 UTC, as the catalogue stores them.
// Every comparison of file times goes through these values, never through millisecond Qt times.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace platform
{
class CReadOnlyFile;
}

// The 8 bytes of a FILETIME, low part first, as stored in catalogues written by earlier versions.
struct FILETIME
{
    quint32 dwLowDateTime;
    quint32 dwHighDateTime;
};

// Calendar fields of a UTC time; the day of the week is filled on output and ignored on input.
struct SYSTEMTIME
{
    quint16 wYear;
    quint16 wMonth;
    quint16 wDayOfWeek; // 0 is Sunday
    quint16 wDay;
    quint16 wHour;
    quint16 wMinute;
    quint16 wSecond;
    quint16 wMilliseconds;
};

constexpr qint64 c_nFileTimeTicksPerSecond = 10000000;
// 1970-01-01 in FILETIME ticks (11644473600 seconds after 1601-01-01).
constexpr qint64 c_nUnixEpochFileTime = 116444736000000000;

qint64 g_fileTimeToInt64(const FILETIME* pFileTime);
void g_int64ToFileTime(qint64 nValue, FILETIME* pFileTime);

// Years 1601 to 30827, real month lengths with leap years, 0-23, 0-59, 0-59, 0-999; false otherwise
// (the output is then left alone).
bool g_systemTimeToFileTime(const SYSTEMTIME& rTime, qint64* pFileTime);
// False for a negative value.
bool g_fileTimeToSystemTime(qint64 nFileTime, SYSTEMTIME* pTime);

qint64 g_unixTimeToFileTime(qint64 nSeconds, qint64 nNanoseconds);

// The current time in UTC.
qint64 g_currentFileTime();

// Last write and creation time of a file (and its size when asked, from the same query); the creation
// time is the birth time where the file system keeps one and the last write time otherwise. False
// (outputs untouched) when the file cannot be queried.
bool g_fileTimes(const QString& strPath, qint64* pCreation, qint64* pLastWrite, qint64* pSize = nullptr);
// The same of a file already open.
bool g_fileTimes(const platform::CReadOnlyFile& file, qint64* pCreation, qint64* pLastWrite, qint64* pSize = nullptr);
// 0 when the file cannot be queried.
qint64 g_fileLastWriteTime(const QString& strPath);
qint64 g_fileCreationTime(const QString& strPath);

// For display and calendar arithmetic only: the result is exact to the millisecond.
QDateTime g_fileTimeToDateTime(qint64 nFileTime);
// The date-time's calendar fields as they stand, milliseconds 0, with no time-zone conversion (a local
// time keeps its local fields). An invalid date-time gives 0.
qint64 g_dateTimeToFileTime(const QDateTime& dateTime);

// The calendar date of a FILETIME, its fields as they stand (no time-zone conversion); 1 January 1601 for 0
// and for a value that is no time.
QDate g_fileTime2Date(quint64 nFileTime);
QDate g_fileTime2Date(const FILETIME* pFileTime);

// Monotonic milliseconds, wrapping at 32 bits like the counter that code written for it expects.
quint32 g_tickCount();
// Replaces the clock behind g_tickCount, for tests of code that must survive the wrap; null restores it.
void g_setTickCountClock(quint32 (*pClock)());
