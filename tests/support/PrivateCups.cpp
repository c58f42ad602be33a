/*
 * Runs a CUPS scheduler for tests inside a temporary folder and steers this process and its tools
 * to it. start() checks the installation, builds the folder and its configuration, launches cupsd,
 * waits until lpstat succeeds and then adds the queue. socketPath() follows from the folder, and
 * tool() hands that path to each command it runs. stop() ends the process, redirects CUPS_SERVER
 * and removes the folder, in that order. Failures in start() and tool() leave their reason in
 * m_strError.
 */
#include "support/PrivateCups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/PrintSpooler.h"

namespace tz::test
{
namespace
{
// Used twice: isAvailable() looks for this file, and start() hands it to lpadmin as the queue's
// driver.
const char* const c_szPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
const char* const c_szCupsd = "/usr/sbin/cupsd";

bool writeText(const QString& strPath, const QString& strText)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(strText.toUtf8()) >= 0;
}

void pointAt(const QString& strSocket)
{
    // The variable is set first, so that a lookup made after forgetServer() finds the new name. It
    // holds for the whole process.
    qputenv("CUPS_SERVER", QFile::encodeName(strSocket));
    CPrintSpooler::forgetServer();
}
} // namespace

CPrivateCups::CPrivateCups() = default;

CPrivateCups::~CPrivateCups()
{
    // This does more than the members' destructors would: cupsd gets time to end by itself, and
    // CUPS_SERVER is turned away from its socket.
    stop();
}

bool CPrivateCups::isAvailable(QString* pWhyNot)
{
    // Only the presence of the two files is tested, cupsd first. On success the caller's string is
    // emptied, which also clears an old error when start() passes m_strError.
    QString strWhy;
    if (!QFileInfo::exists(QString::fromLatin1(c_szCupsd)))
        strWhy = QStringLiteral("cupsd is not installed");
    else if (!QFileInfo::exists(QString::fromLatin1(c_szPpd)))
        strWhy = QStringLiteral("the cups-pdf driver is not installed");
    if (pWhyNot)
        *pWhyNot = strWhy;
    return strWhy.isEmpty();
}

void CPrivateCups::pointAtNoServer(const QString& strFolder)
{
    pointAt(strFolder + QStringLiteral("/nobody-listens.sock"));
}

QString CPrivateCups::socketPath() const
{
    // Empty while there is no folder, as before the first start() and after stop().
    return m_pDir ? m_pDir->path() + QStringLiteral("/cups.sock") : QString();
}

bool CPrivateCups::isRunning() const
{
    // This tells that the process runs, not that it answers yet; start() polls for that.
    return m_oCupsd.state() == QProcess::Running;
}

bool CPrivateCups::start(const QString& strQueue)
{
    if (!isAvailable(&m_strError))
        return false;
    // Not under the test's own temporary root: that one is closed to other users, and cupsd runs its
    // filters and backends as lp.
    m_pDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tarvik-cups-XXXXXX"));
    if (!m_pDir->isValid())
    {
        m_strError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString strRoot = m_pDir->path();
    // cupsd runs its filters and backends as lp: every folder it hands them must be reachable by lp.
    const QFile::Permissions open755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir opens its folder to the owner alone, so lp could not enter it without this.
    QFile::setPermissions(strRoot, open755);
    // The working folders get 0777 because lp writes there too. The mode is set explicitly, since
    // mkpath() is subject to the umask. "etc" passes through the same loop and is narrowed to 0755
    // right after it.
    for (const char* szSub : {"etc", "spool", "tmp", "state", "cache", "log"})
    {
        QDir(strRoot).mkpath(QString::fromLatin1(szSub));
        QFile::setPermissions(strRoot + QLatin1Char('/') + QString::fromLatin1(szSub),
                              open755 | QFile::WriteGroup | QFile::WriteOther);
    }
    QFile::setPermissions(strRoot + QStringLiteral("/etc"), open755);
    const QString strFiles = QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                            "StateDir %1/state\nCacheDir %1/cache\nErrorLog %1/log/error_log\n"
                                            "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                            "User lp\nGroup lp\nSystemGroup root\nFileDevice No\n")
                                 .arg(strRoot);
    // A Listen value that is a path makes a local socket, so no network port is taken. No
    // authentication is asked for, which lets tool() run lpadmin without a password, and finished
    // jobs stay in the history.
    const QString strConf = QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "DefaultAuthType None\nMaxJobs 100\nPreserveJobHistory Yes\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           "  </Limit>\n</Policy>\n")
                                .arg(socketPath());
    if (!writeText(strRoot + QStringLiteral("/etc/cups-files.conf"), strFiles) ||
        !writeText(strRoot + QStringLiteral("/etc/cupsd.conf"), strConf))
    {
        m_strError = QStringLiteral("the configuration could not be written");
        return false;
    }
    m_oCupsd.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground as our child, so isRunning() and stop() deal with the
    // server itself.
    m_oCupsd.start(QString::fromLatin1(c_szCupsd),
                   {QStringLiteral("-f"), QStringLiteral("-c"), strRoot + QStringLiteral("/etc/cupsd.conf"),
                    QStringLiteral("-s"), strRoot + QStringLiteral("/etc/cups-files.conf")});
    if (!m_oCupsd.waitForStarted(10000))
    {
        m_strError = QStringLiteral("cupsd did not start: ") + m_oCupsd.errorString();
        return false;
    }
    pointAt(socketPath());
    // The scheduler answers once its socket listens; bounded wait.
    QElapsedTimer timer;
    timer.start();
    bool bUp = false;
    // The loop ends on an answer, after 20 s or when cupsd exits. The time is checked between
    // rounds, and one lpstat call may itself take up to 20 s. Failed rounds leave text in
    // m_strError even if a later one succeeds, so error() counts only after start() returned
    // false.
    while (!bUp && timer.elapsed() < 20000 && isRunning())
    {
        if (QFileInfo::exists(socketPath()))
            bUp = tool(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        if (!bUp)
            QThread::msleep(50);
    }
    if (!bUp)
    {
        // The output and the log are collected before stop(), which deletes the folder the log is
        // in.
        m_strError = QStringLiteral("cupsd did not answer: ") + QString::fromLocal8Bit(m_oCupsd.readAll());
        QFile log(strRoot + QStringLiteral("/log/error_log"));
        if (log.open(QIODevice::ReadOnly))
            m_strError += QString::fromLocal8Bit(log.readAll());
        stop();
        return false;
    }
    if (strQueue.isEmpty())
        return true;
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, before it
    // would ask for encryption. The second call makes the queue the default and runs only if the
    // first succeeded. On failure the reason is already in m_strError, from tool().
    if (!tool(QStringLiteral("lpadmin"),
              {QStringLiteral("-p"), strQueue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
               QString::fromLatin1(c_szPpd), QStringLiteral("-E")}) ||
        !tool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), strQueue}))
    {
        stop();
        return false;
    }
    return true;
}

bool CPrivateCups::tool(const QString& strProgram, const QStringList& lstArgs, QString* pOutput)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the socket through its own environment, whatever CUPS_SERVER is in this
    // process.
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(env);
    process.start(strProgram, lstArgs);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        // Still running here means that the wait timed out; a program that never started has
        // nothing to kill.
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished(5000);
        }
        // Reads like "lpadmin -d TarvikPDF: " followed by the tool's error output. pOutput is left
        // untouched on failure.
        m_strError = strProgram + QLatin1Char(' ') + lstArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (pOutput)
        *pOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

void CPrivateCups::stop()
{
    // Calling this again does no harm: with no process and no folder, both parts are skipped.
    if (m_oCupsd.state() != QProcess::NotRunning)
    {
        m_oCupsd.terminate();
        if (!m_oCupsd.waitForFinished(10000))
        {
            m_oCupsd.kill();
            m_oCupsd.waitForFinished(5000);
        }
    }
    // The path is needed before the folder goes, and cupsd has to be stopped before that, as its
    // spool and logs are in there.
    if (m_pDir)
        pointAtNoServer(m_pDir->path());
    m_pDir.reset();
}
} // namespace tz::test
