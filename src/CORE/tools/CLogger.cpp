#include "tools/CLogger.h"
#include "tools/FileLog.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTime>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CrashHandler.h"

int g_logLevel = 3;
bool g_bLogging = false;

namespace
{
// Names the source file below src/, whatever folder the tree was built from ("/x/src/CORE/a.cpp",
// "../src/CORE/a.cpp" and "CORE/a.cpp" all give "CORE/a.cpp").
const char* sourceBelowSrc(const char* file)
{
    const char* result = file;
    for (const char* p = file; *p; ++p)
        if (std::strncmp(p, "src/", 4) == 0 && (p == file || p[-1] == '/'))
            result = p + 4;
    return result;
}
} // namespace

CLogger::CLogger(int level, const char* file, int line, const char* /*funcsig*/)
{
    const QTime now = QTime::currentTime();
    if (level > g_logLevel)
        return;
    const QString strTime =
        QStringLiteral("%1:%2:%3.%4").arg(now.hour()).arg(now.minute()).arg(now.second()).arg(now.msec());
    m_strPrefix = QStringLiteral("%1(%2)  [%4]").arg(QString::fromUtf8(sourceBelowSrc(file))).arg(line).arg(strTime);
}

CLogger::~CLogger()
{
    if (m_strText.isNull() || !g_bLogging)
        return;
    // Qt 6 would quote and escape the text itself; the line keeps the plain quoted form.
    qDebug().noquote() << "LOG: " << QStringLiteral("\"%1\"").arg(m_strText);
}

void CLogger::print(const char* format, ...)
{
    if (m_strPrefix.isNull())
        return;
    va_list args;
    va_start(args, format);
    const QString strMessage = QString::vasprintf(format, args);
    va_end(args);
    m_strText = strMessage + QStringLiteral("\t (logged from ") + m_strPrefix + QStringLiteral(")");
}

bool g_verifyResult(bool value, const char* text, const char* file, int line, const char* funcsig)
{
    if (!value && g_logLevel > 0)
        CLogger(1, file, line, funcsig).print("VERIFY(%s) == 0", text);
    return value;
}

bool g_takeLoggingSwitch(int& argc, char** argv)
{
    bool bFound = false;
    int nOut = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-x") == 0)
        {
            bFound = true;
            continue;
        }
        argv[nOut++] = argv[i];
    }
    if (bFound)
    {
        argc = nOut;
        argv[argc] = nullptr;
        g_bLogging = true;
    }
    return bFound;
}

qint64 CTimeCalc::tickCount()
{
    static QElapsedTimer s_timer = []
    {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return s_timer.elapsed();
}

CTimeCalc::CTimeCalc(const QString& strName) : m_nStart(tickCount()), m_strName(strName) {}

CTimeCalc::~CTimeCalc()
{
    if (g_bLogging)
        qDebug() << "TIME_CALC" << m_strName << ":" << (tickCount() - m_nStart) << " msec";
}

namespace
{
// One writer at a time, from whichever thread the message comes.
QMutex g_logFileMutex;
// The log file's name for the crash handler, which may not allocate: filled when the handler is installed.
char g_szSignalSafeLogPath[4096] = {};
} // namespace

QString g_logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarvik/ov_filelog.log");
}

QString g_logRecord(QtMsgType eType, const QString& strMessage, const QTime& time)
{
    const char* szLevel = "Debug: %1\n";
    switch (eType)
    {
    case QtWarningMsg:
        szLevel = "Warning: %1\n";
        break;
    case QtCriticalMsg:
        szLevel = "Critical: %1\n";
        break;
    case QtFatalMsg:
        szLevel = "Fatal: %1\n";
        break;
    default:
        break;
    }
    // The time stands after the line end, at the start of the next line, as readers of these logs expect.
    return QString::fromLatin1(szLevel).arg(strMessage) + QStringLiteral(" [") +
           QStringLiteral("%1:%2:%3.%4").arg(time.hour()).arg(time.minute()).arg(time.second()).arg(time.msec()) +
           QStringLiteral("]");
}

void g_fileLogHandler(QtMsgType eType, const char* szMessage)
{
    // A catalogue write that the disk refused loses a user's change: such failures are written whatever
    // the switch. A fatal message ends the process either way, but leaves a file only with the switch.
    if (g_bLogging || eType == QtCriticalMsg)
    {
        const QString strMessage = QString::fromUtf8(szMessage ? szMessage : "");
        const QString strRecord = g_logRecord(eType, strMessage, QTime::currentTime());
        QMutexLocker locker(&g_logFileMutex);
        const QByteArray baEcho = strMessage.toUtf8() + '\n';
        std::fwrite(baEcho.constData(), 1, size_t(baEcho.size()), stderr);
        const QString strPath = g_logFilePath();
        QDir().mkpath(QFileInfo(strPath).absolutePath());
        QFile file(strPath);
        // Opened for each message and closed again, so that a crash loses nothing already written.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write(strRecord.toUtf8());
    }
    if (eType == QtFatalMsg)
        std::abort();
}

namespace
{
void logMessageHandler(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    g_fileLogHandler(eType, strMessage.toUtf8().constData());
}
} // namespace

void g_installLogMessageHandler()
{
    g_prepareSignalSafeLog();
    qInstallMessageHandler(logMessageHandler);
}

void g_prepareSignalSafeLog()
{
    const QByteArray baPath = QFile::encodeName(g_logFilePath());
    QDir().mkpath(QFileInfo(g_logFilePath()).absolutePath());
    const qsizetype nLength = qMin<qsizetype>(baPath.size(), qsizetype(sizeof(g_szSignalSafeLogPath)) - 1);
    std::memcpy(g_szSignalSafeLogPath, baPath.constData(), size_t(nLength));
    g_szSignalSafeLogPath[nLength] = '\0';
    platform::prepareSignalSafeClock();
}

void g_logFromSignalHandler(const char* szFirst, const char* szSecond)
{
    if (!g_bLogging || !g_szSignalSafeLogPath[0])
        return;
    int nHour = 0, nMinute = 0, nSecond = 0, nMillisecond = 0;
    platform::signalSafeTimeOfDay(nHour, nMinute, nSecond, nMillisecond);
    char aszNumbers[4][24];
    const char* aszParts[] = {"Debug: ",
                              szFirst ? szFirst : "",
                              szSecond ? szSecond : "",
                              "\n [",
                              platform::signalSafeDecimal(unsigned(nHour), aszNumbers[0]),
                              ":",
                              platform::signalSafeDecimal(unsigned(nMinute), aszNumbers[1]),
                              ":",
                              platform::signalSafeDecimal(unsigned(nSecond), aszNumbers[2]),
                              ".",
                              platform::signalSafeDecimal(unsigned(nMillisecond), aszNumbers[3]),
                              "]"};
    platform::signalSafeAppend(g_szSignalSafeLogPath, aszParts, int(sizeof(aszParts) / sizeof(aszParts[0])));
}
