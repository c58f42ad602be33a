#include "support/TestEnvironment.h"

#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"

namespace tz::test
{
namespace
{
QTemporaryDir* g_pRoot = nullptr;
QMutex g_captureMutex;
QStringList g_capturedLines;
QtMessageHandler g_previousHandler = nullptr;
int g_captureDepth = 0;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    {
        QMutexLocker locker(&g_captureMutex);
        g_capturedLines << strMessage;
    }
    Q_UNUSED(type);
    Q_UNUSED(context);
}
} // namespace

void prepareProcessEnvironment()
{
    // As the programs' main does: the XMP toolkit gets its lock before any fixture reads metadata.
    g_initMetadataLibrary();
    if (!g_pRoot)
    {
        g_pRoot = new QTemporaryDir(QDir::tempPath() + "/tarimzel-test-XXXXXX");
        // Removed at exit, after every singleton made from here on has gone (the handler was registered
        // before any of them was constructed), with all the process's temporary files below it.
        std::atexit(
            []
            {
                delete g_pRoot;
                g_pRoot = nullptr;
            });
        const QString strRoot = g_pRoot->path();
        for (const char* szSub : {"home", "data", "config", "cache", "runtime", "tmp"})
            QDir(strRoot).mkpath(szSub);
        // Whatever the code under test makes in the system temporary folder lands in the root too.
        qputenv("TMPDIR", QFile::encodeName(strRoot + "/tmp"));
        QFile::setPermissions(strRoot + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(strRoot + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(strRoot + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(strRoot + "/config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(strRoot + "/cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(strRoot + "/runtime"));
        // Scanners: a configuration of our own, so that no system backend probes the machine's ports; the
        // device tests name the backends they want in it before the first use.
        QDir(strRoot).mkpath("sane");
        QFile dllConf(strRoot + "/sane/dll.conf");
        if (dllConf.open(QIODevice::WriteOnly))
            dllConf.close();
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(strRoot + "/sane"));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString processRoot()
{
    return g_pRoot ? g_pRoot->path() : QString();
}

CMessageCapture::CMessageCapture()
{
    QMutexLocker locker(&g_captureMutex);
    if (g_captureDepth++ == 0)
        g_previousHandler = qInstallMessageHandler(captureHandler);
    g_capturedLines.clear();
}

CMessageCapture::~CMessageCapture()
{
    QMutexLocker locker(&g_captureMutex);
    if (--g_captureDepth == 0)
        qInstallMessageHandler(g_previousHandler);
}

QStringList CMessageCapture::lines() const
{
    QMutexLocker locker(&g_captureMutex);
    return g_capturedLines;
}

bool CMessageCapture::contains(const QString& strPart) const
{
    for (const QString& s : lines())
        if (s.contains(strPart))
            return true;
    return false;
}

void CMessageCapture::clear()
{
    QMutexLocker locker(&g_captureMutex);
    g_capturedLines.clear();
}
CLoggingSwitch::CLoggingSwitch(bool bOn) : m_bOld(g_bLogging)
{
    g_bLogging = bOn;
}

CLoggingSwitch::~CLoggingSwitch()
{
    g_bLogging = m_bOld;
}
} // namespace tz::test
