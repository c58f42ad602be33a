#pragma once

// Portable helpers shared by the catalogue, the content provider, main and several dialogs: the
// catalogue's life-long named lock, text conversions, the tokenizer and EXIF date parser, FILETIME
// values, small system answers, shell display names, the wallpaper and the monitor's window name.
// Every function may run on any thread.

#include <QByteArray>
#include <QString>

#include <list>
#include <string>

#include "tools/FileTime.h"

// Named lock shared by every process of the user. The first call in a process takes an exclusive lock
// on <data>/Tarvik/OV/<name>.lock; further calls from the holding thread nest, other threads of the
// process wait like other processes do. The kernel releases the lock when the process ends, however it
// ends, so a waiter behind a crashed holder simply gets it.
typedef struct SNamedMutex* NAMED_MUTEX_HANDLE;

// Blocks until the lock is held; null when the name is not a plain file name or the lock file cannot
// be opened.
NAMED_MUTEX_HANDLE g_lockNamedMutex(const QString& strName);

// Releases one hold taken by g_lockNamedMutex (from any thread); null is ignored.
void g_unlockNamedMutex(NAMED_MUTEX_HANDLE hMutex);

// Text conversions. The wide side is QString; every byte form converts exactly the characters given and
// comes back null (not merely empty) for null or empty input. The ANSI code page of the catalogue's
// metadata texts is Windows-1251 and the console's is IBM 866; characters they lack become "?".
QByteArray g_wideToUtf8(const QString& strText);
QByteArray g_wideToAnsi(const QString& strText);
QByteArray g_wideToConsole(const QString& strText);
QString g_utf8ToWide(const QByteArray& baText);
QString g_ansiToWide(const QByteArray& baText);
// Whether every character of the text has a form in the ANSI code page (an empty text fits).
bool g_fitsAnsi(const QString& strText);
std::string g_wideToUtf8String(const QString& strText);
std::string g_wideToAnsiString(const QString& strText);
std::wstring g_utf8ToWideString(const std::string& strText);
std::wstring g_ansiToWideString(const std::string& strText);

// UTF-16LE for byte formats that store it (wchar_t is 32 bits here, so never its raw bytes).
QByteArray g_toUtf16Le(const QString& strText);
QString g_fromUtf16Le(const QByteArray& baBytes);
// A zero-padded record of exactly nBytes bytes (the blob store's 520-byte paths); a text that does not
// fit is cut so that a terminating zero remains, never inside a surrogate pair.
QByteArray g_toUtf16LeRecord(const QString& strText, int nBytes);
// The text of such a record, up to its first zero unit.
QString g_fromUtf16LeRecord(const QByteArray& baRecord);

// Appends the tokens of the text to out and returns the size of out. A token runs from a character
// that is not a delimiter up to and including the next delimiter; a run of delimiters ends one token
// and starts none, and the last token keeps no delimiter when the text does not end with one. Callers
// parse numbers from the tokens and rely on the parse stopping at the delimiter.
int g_tokenize(std::list<std::string>& out, const std::string& strText, const char* szDelimiters);
int g_tokenizeWide(std::list<std::wstring>& out, const std::wstring& strText, const wchar_t* szDelimiters);

// Parses the EXIF form "year:month:day hour:minute:second" as a clock time without zone conversion;
// false (out untouched) when the form or a field is wrong.
bool g_exifDateToFileTime(const std::string& strText, FILETIME* pOut);

std::string g_toString(qint64 nValue);
std::string g_toString(int nValue);
std::wstring g_toWString(qint64 nValue);
std::wstring g_toWString(int nValue);

// Every supported desktop has what the Vista-era code paths need.
bool g_checkVistaOrLater();
bool g_isVistaOrLater();

// Text is always drawn with subpixel smoothing here; tests may force either answer (-1 clears the override).
bool g_isClearTypeEnabled();
void g_overrideClearType(int nEnabled);

// Bytes per allocation block of the volume holding the path (any path on it), 0 when it cannot be queried.
int g_clusterSize(const QString& strPath);

// The name a file manager shows for the path: its last component, the volume label of a mount root that
// has one, "/" for the root; empty for a local path that does not exist. A network path is named from its
// text alone.
QString g_shellDisplayName(const QString& strPath);

// A leading "//" (looked at before cleaning, which would merge the two slashes) or a path on a cifs, smb3,
// nfs, nfs4 or fuse.sshfs mount, decided from the mount table without touching the path.
bool g_isNetworkPath(const QString& strPath);

// Sets the picture as the desktop background: style 0 stretched, 1 centred, 2 tiled. False where the
// desktop keeps no known setting for it.
bool g_setWallpaper(const QString& strFile, int nStyle);

// The name of the folder-monitor program's hidden window, by which the main program reaches it.
QString g_monitorWindowName();

// The trace channel to an external debugging window does not exist here: no window, nothing is sent.
quintptr g_debugWindowHandle();
void g_debugSend(const char* szText);
void g_debugSend(const QString& strFirst, const QString& strSecond);
