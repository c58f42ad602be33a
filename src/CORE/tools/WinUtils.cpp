/*
 * Provides a named lock that works across threads and processes, converts text between QString and
 * byte encodings, tokenizes text, parses EXIF dates and answers small questions about the system.
 * The lock keeps one entry per name in g_heldLocks, guarded by g_heldMutex, and threads waiting
 * for a name sleep on g_heldChanged. Each handle from g_lockNamedMutex must go to
 * g_unlockNamedMutex once, which also frees it. The date parser runs the tokenizer twice, first on
 * the blank and then on the colons, and leaves the calendar check to g_systemTimeToFileTime. Most
 * of the system answers are passed on to the platform layer.
 */
#include "tools/WinUtils.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/FileLock.h"
#include "platform/MountTable.h"
#include "platform/Session.h"
#include "platform/ShellNamespace.h"
#include "tools/CLogger.h"

// A handle holds only the name; the state of the lock is in g_heldLocks. Nested holds get separate
// handles that lead to the same entry.
struct SNamedMutex
{
    QString strName;
};

namespace
{
// One file lock per name and process: a second open of the same file would conflict with the first
// even inside one process, so nested holds are counted here instead.
struct SHeldLock
{
    // Stays -1 until the file lock has been obtained.
    int nDescriptor = -1;
    Qt::HANDLE hOwner = nullptr;
    int nCount = 0;
    // True from the moment the entry is inserted until the file lock is obtained. Meanwhile the
    // entry only reserves the name: other threads wait, and an unlock leaves it alone.
    bool bAcquiring = true;
};

// Guards the table and the fields of its entries, and is the mutex that g_heldChanged waits with.
QMutex g_heldMutex;
QWaitCondition g_heldChanged;
QHash<QString, SHeldLock> g_heldLocks;

// The name becomes one component of the lock file's path, so a separator in it would lead to a
// different folder.
bool isPlainFileName(const QString& strName)
{
    return !strName.isEmpty() && strName != QLatin1String(".") && strName != QLatin1String("..") &&
           !strName.contains(QLatin1Char('/')) && !strName.contains(QChar(0));
}
} // namespace

// Proceeds in three steps: wait until the name is free in this process or already held by this
// thread, reserve it with a placeholder entry, then take the file lock and complete the entry.
// Only the outermost hold touches the file.
NAMED_MUTEX_HANDLE g_lockNamedMutex(const QString& strName)
{
    if (!isPlainFileName(strName))
    {
        ASSERT(isPlainFileName(strName));
        return nullptr;
    }
    const QString strFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvik/OV");
    // mkpath also succeeds when the folder exists already, so the first use creates it.
    if (!QDir().mkpath(strFolder))
        return nullptr;
    const Qt::HANDLE hSelf = QThread::currentThreadId();

    QMutexLocker locker(&g_heldMutex);
    // The lookup is repeated after each wait: wakeAll reaches the waiters of all names, another
    // thread may have reserved this one first, and the old iterator may no longer be valid.
    for (;;)
    {
        auto it = g_heldLocks.find(strName);
        if (it == g_heldLocks.end())
            break;
        if (it->hOwner == hSelf && !it->bAcquiring)
        {
            ++it->nCount;
            return new SNamedMutex{strName};
        }
        g_heldChanged.wait(&g_heldMutex);
    }
    SHeldLock held;
    held.hOwner = hSelf;
    // Inserted before the mutex is released, so a second thread asking for the same name waits
    // instead of opening the lock file too.
    g_heldLocks.insert(strName, held);
    locker.unlock();

    // Waiting for the other processes happens outside the table's mutex so that unrelated names and
    // unlocks of this process never stall behind it.
    const int nDescriptor = platform::lockFileExclusive(strFolder + QLatin1Char('/') + strName + ".lock", true);

    locker.relock();
    if (nDescriptor < 0)
    {
        // Removing the placeholder and waking the waiters lets them try the file themselves;
        // otherwise they would sleep on a name that nobody holds.
        g_heldLocks.remove(strName);
        g_heldChanged.wakeAll();
        return nullptr;
    }
    // Looked up again because other threads may have changed the table while it was unlocked. The
    // entry itself is still there, since unlocking skips entries that are being acquired.
    SHeldLock& rHeld = g_heldLocks[strName];
    rHeld.nDescriptor = nDescriptor;
    rHeld.nCount = 1;
    rHeld.bAcquiring = false;
    return new SNamedMutex{strName};
}

void g_unlockNamedMutex(NAMED_MUTEX_HANDLE hMutex)
{
    if (!hMutex)
        return;
    {
        QMutexLocker locker(&g_heldMutex);
        auto it = g_heldLocks.find(hMutex->strName);
        // Two nested locks count 2, so the first unlock leaves 1 and keeps the file locked, and
        // the second reaches 0 and releases it.
        if (it != g_heldLocks.end() && !it->bAcquiring && --it->nCount <= 0)
        {
            // The file is released before the entry disappears, all under the mutex, so no thread
            // of this process can try for the file while the old descriptor still holds it.
            platform::unlockFile(it->nDescriptor);
            g_heldLocks.erase(it);
            g_heldChanged.wakeAll();
        }
    }
    delete hMutex;
}

namespace
{
// The codec belongs to Qt and must not be deleted. For a name Qt does not know the result is null,
// which callers have to check.
QTextCodec* codec(const char* szName)
{
    QTextCodec* pCodec = QTextCodec::codecForName(szName);
    ASSERT(pCodec);
    return pCodec;
}

QByteArray encode(const char* szCodec, const QString& strText)
{
    if (strText.isEmpty())
        return QByteArray();
    QTextCodec* pCodec = codec(szCodec);
    return pCodec ? pCodec->fromUnicode(strText) : QByteArray();
}

QString decode(const char* szCodec, const QByteArray& baText)
{
    if (baText.isEmpty())
        return QString();
    QTextCodec* pCodec = codec(szCodec);
    return pCodec ? pCodec->toUnicode(baText) : QString();
}

const char* const c_szAnsiCodec = "Windows-1251";
const char* const c_szConsoleCodec = "IBM866";

// The size is passed explicitly, so zero bytes inside the text survive; fromStdString does the
// same in the other direction.
std::string toStdString(const QByteArray& baText)
{
    return std::string(baText.constData(), static_cast<size_t>(baText.size()));
}

QByteArray fromStdString(const std::string& strText)
{
    return QByteArray(strText.data(), static_cast<qsizetype>(strText.size()));
}

template <class TString>
int tokenize(std::list<TString>& out, const TString& strText, const typename TString::value_type* szDelimiters)
{
    if (strText.empty())
        return static_cast<int>(out.size());
    // With null or empty delimiters nothing separates, and the whole text becomes one token.
    const TString strDelimiters = szDelimiters ? TString(szDelimiters) : TString();
    size_t nPos = 0;
    while (nPos < strText.size())
    {
        nPos = strText.find_first_not_of(strDelimiters, nPos);
        if (nPos == TString::npos)
            break;
        const size_t nEnd = strText.find_first_of(strDelimiters, nPos);
        if (nEnd == TString::npos)
        {
            out.push_back(strText.substr(nPos));
            break;
        }
        // The + 1 keeps the delimiter in the token: "2009:05:12" split at ":" gives "2009:", "05:"
        // and "12".
        out.push_back(strText.substr(nPos, nEnd - nPos + 1));
        nPos = nEnd + 1;
    }
    return static_cast<int>(out.size());
}

// Like atoi (leading number, stops at the first other character), but out-of-range values fail instead
// of being undefined.
int leadingNumber(const std::string& strToken)
{
    // strtol sets errno on overflow but never clears it, so an older ERANGE would be mistaken for
    // a failure of this call.
    errno = 0;
    const long nValue = std::strtol(strToken.c_str(), nullptr, 10);
    // Where long has 64 bits a value can fit it and still exceed int, hence the two extra
    // comparisons.
    if (errno == ERANGE || nValue < INT_MIN || nValue > INT_MAX)
        return -1;
    return static_cast<int>(nValue);
}

bool threeFields(const std::string& strText, int anFields[3])
{
    std::list<std::string> parts;
    // Exactly three tokens are required, which also keeps the writes below inside anFields.
    if (g_tokenize(parts, strText, ":") != 3)
        return false;
    int i = 0;
    for (const std::string& strPart : parts)
        anFields[i++] = leadingNumber(strPart);
    return true;
}

quint16 field(int nValue)
{
    // Values that do not fit wrap to ones that the calendar check refuses.
    return nValue < 0 || nValue > 0xFFFF ? 0xFFFF : static_cast<quint16>(nValue);
}
} // namespace

QByteArray g_wideToUtf8(const QString& strText)
{
    return strText.isEmpty() ? QByteArray() : strText.toUtf8();
}

QByteArray g_wideToAnsi(const QString& strText)
{
    return encode(c_szAnsiCodec, strText);
}

QByteArray g_wideToConsole(const QString& strText)
{
    return encode(c_szConsoleCodec, strText);
}

QString g_utf8ToWide(const QByteArray& baText)
{
    return baText.isEmpty() ? QString() : QString::fromUtf8(baText);
}

QString g_ansiToWide(const QByteArray& baText)
{
    return decode(c_szAnsiCodec, baText);
}

bool g_fitsAnsi(const QString& strText)
{
    QTextCodec* pCodec = codec(c_szAnsiCodec);
    return pCodec && pCodec->canEncode(strText);
}

std::string g_wideToUtf8String(const QString& strText)
{
    return toStdString(g_wideToUtf8(strText));
}

std::string g_wideToAnsiString(const QString& strText)
{
    return toStdString(g_wideToAnsi(strText));
}

std::wstring g_utf8ToWideString(const std::string& strText)
{
    return g_utf8ToWide(fromStdString(strText)).toStdWString();
}

std::wstring g_ansiToWideString(const std::string& strText)
{
    return g_ansiToWide(fromStdString(strText)).toStdWString();
}

// Writes the low byte of each unit first, whatever the machine's byte order: "Я" (U+042F) becomes
// 2F 04.
QByteArray g_toUtf16Le(const QString& strText)
{
    QByteArray baBytes;
    baBytes.reserve(strText.size() * 2);
    for (const QChar ch : strText)
    {
        const char16_t nUnit = ch.unicode();
        baBytes.append(static_cast<char>(nUnit & 0xFF));
        baBytes.append(static_cast<char>(nUnit >> 8));
    }
    return baBytes;
}

QString g_fromUtf16Le(const QByteArray& baBytes)
{
    QString strText;
    strText.reserve(baBytes.size() / 2);
    // The casts to quint8 stop bytes above 0x7F from being sign-extended into the other half of
    // the unit. An odd last byte is ignored.
    for (qsizetype i = 0; i + 1 < baBytes.size(); i += 2)
        strText.append(
            QChar(static_cast<char16_t>(static_cast<quint8>(baBytes[i]) | (static_cast<quint8>(baBytes[i + 1]) << 8))));
    return strText;
}

QByteArray g_toUtf16LeRecord(const QString& strText, int nBytes)
{
    if (nBytes <= 0)
        return QByteArray();
    // One unit is set aside for the terminating zero: 520 bytes hold at most 259 units of text.
    // For nBytes of 1 this gives -1, which the qMax below lifts to 0.
    qsizetype nUnits = qMin<qsizetype>(strText.size(), nBytes / 2 - 1);
    if (nUnits > 0 && strText.at(nUnits - 1).isHighSurrogate())
        --nUnits;
    QByteArray baRecord = g_toUtf16Le(strText.left(qMax<qsizetype>(nUnits, 0)));
    baRecord.append(QByteArray(nBytes - baRecord.size(), '\0'));
    return baRecord;
}

QString g_fromUtf16LeRecord(const QByteArray& baRecord)
{
    qsizetype nEnd = 0;
    // Moves by whole units and stops only when both bytes are zero, because "A" is stored as 41 00
    // and has a zero byte of its own. A record without a terminator is read to its end.
    while (nEnd + 1 < baRecord.size() && (baRecord[nEnd] != 0 || baRecord[nEnd + 1] != 0))
        nEnd += 2;
    return g_fromUtf16Le(baRecord.left(nEnd));
}

int g_tokenize(std::list<std::string>& out, const std::string& strText, const char* szDelimiters)
{
    return tokenize(out, strText, szDelimiters);
}

int g_tokenizeWide(std::list<std::wstring>& out, const std::wstring& strText, const wchar_t* szDelimiters)
{
    return tokenize(out, strText, szDelimiters);
}

// For "2009:05:12 09:05:03" the halves are "2009:05:12 " and "09:05:03". The blank left on the
// first half does no harm, as the number parse stops there.
bool g_exifDateToFileTime(const std::string& strText, FILETIME* pOut)
{
    std::list<std::string> halves;
    if (g_tokenize(halves, strText, " ") != 2)
        return false;
    int anDate[3];
    int anTime[3];
    if (!threeFields(halves.front(), anDate) || !threeFields(halves.back(), anTime))
        return false;
    SYSTEMTIME time = {};
    time.wYear = field(anDate[0]);
    time.wMonth = field(anDate[1]);
    time.wDay = field(anDate[2]);
    time.wHour = field(anTime[0]);
    time.wMinute = field(anTime[1]);
    time.wSecond = field(anTime[2]);
    qint64 nFileTime = 0;
    if (!g_systemTimeToFileTime(time, &nFileTime))
        return false;
    // With a null pOut the call only checks the text.
    if (pOut)
        g_int64ToFileTime(nFileTime, pOut);
    return true;
}

std::string g_toString(qint64 nValue)
{
    return std::to_string(nValue);
}

std::string g_toString(int nValue)
{
    return std::to_string(nValue);
}

std::wstring g_toWString(qint64 nValue)
{
    return std::to_wstring(nValue);
}

std::wstring g_toWString(int nValue)
{
    return std::to_wstring(nValue);
}

bool g_checkVistaOrLater()
{
    return true;
}

bool g_isVistaOrLater()
{
    static const bool s_bVista = g_checkVistaOrLater();
    return s_bVista;
}

namespace
{
// -1 means no override, 0 forces off and 1 forces on; g_overrideClearType reduces its argument to
// these three.
std::atomic<int> g_nClearTypeOverride{-1};
}

bool g_isClearTypeEnabled()
{
    const int nOverride = g_nClearTypeOverride.load();
    return nOverride < 0 ? true : nOverride != 0;
}

void g_overrideClearType(int nEnabled)
{
    g_nClearTypeOverride.store(nEnabled < 0 ? -1 : (nEnabled ? 1 : 0));
}

int g_clusterSize(const QString& strPath)
{
    return platform::volumeBlockSize(strPath);
}

QString g_shellDisplayName(const QString& strPath)
{
    return platform::shell::displayName(strPath);
}

bool g_isNetworkPath(const QString& strPath)
{
    return platform::isNetworkPath(strPath);
}

bool g_setWallpaper(const QString& strFile, int nStyle)
{
    return platform::setWallpaper(strFile, nStyle);
}

// The login name at the end keeps the names of users with different logins apart on one machine.
QString g_monitorWindowName()
{
    return QStringLiteral("Tamb_Tarvik_Monitor_Window_") + platform::loginName();
}

quintptr g_debugWindowHandle()
{
    return 0;
}

// Both overloads have empty bodies, so callers can trace unconditionally, though their arguments
// are still evaluated.
void g_debugSend(const char* /*szText*/) {}

void g_debugSend(const QString& /*strFirst*/, const QString& /*strSecond*/) {}
