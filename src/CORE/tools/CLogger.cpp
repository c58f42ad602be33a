#include "tools/CLogger.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTime>

#include <cstdarg>
#include <cstring>

int g_logLevel = 3;
bool g_bLogging = false;

namespace {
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
    static QElapsedTimer s_timer = [] {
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

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace
{
QMutex g_logFileMutex;

void logMessageHandler(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    // Failures that lose a user's data (a catalogue write the disk refused) are written whatever the switch.
    if (!g_bLogging && eType != QtCriticalMsg && eType != QtFatalMsg)
        return;
    QMutexLocker locker(&g_logFileMutex);
    const QByteArray line = strMessage.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    static QFile s_file;
    if (!s_file.isOpen())
    {
        const QString strDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tarvik";
        QDir().mkpath(strDir);
        s_file.setFileName(strDir + "/ov_filelog.log");
        if (!s_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    s_file.write(line);
    s_file.flush();
}
} // namespace

void g_installLogMessageHandler()
{
    qInstallMessageHandler(logMessageHandler);
}
