#include "CTarvikUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "platform/RegistryIni.h"
#include "platform/ThreadPriority.h"
#include "platform/UpdateLibrary.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
const char c_szApplication[] = "kolvant";
const char c_szSystem[] = "winnt";
const int c_nCheckIntervalSeconds = 86400;
const int c_anVersion[4] = {1, 1, 0, 35709};

std::atomic<int> s_nPollStepMs{400};

// The endpoints' hosts are configuration: registry.ini, group "Updater".
QByteArray endpoint(const char* szKey, const char* szDefaultHost, const char* szPath)
{
    QString strHost = CRegistryIni::value(QStringLiteral("Updater"), QLatin1String(szKey)).toString();
    if (strHost.isEmpty())
        strHost = QLatin1String(szDefaultHost);
    return QStringLiteral("https://%1%2").arg(strHost, QLatin1String(szPath)).toUtf8();
}
} // namespace

QString CTarvikUpdater::makerFolder()
{
    const QString strData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (strData.isEmpty() || !QDir().mkpath(strData) || !QFileInfo(strData).isDir())
        return QString();
    return strData + QStringLiteral("/Tarvik");
}

QByteArray CTarvikUpdater::partnerIdFile()
{
    // Windows-1251 text that is plain ASCII, lines joined by LF, no line end after the last one.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                             "<vendor>\n"
                             "<clid1>138897</clid1>\n"
                             "<clid2>138897</clid2>\n"
                             "<clid3>0</clid3>\n"
                             "<clid4>0</clid4>\n"
                             "<clid5>48325</clid5>\n"
                             "<clid6>48326</clid6>\n"
                             "<clid7>141641</clid7>\n"
                             "</vendor>");
}

void CTarvikUpdater::getVersion(int& nMajor, int& nMinor, int& nThird, int& nBuild)
{
    nMajor = c_anVersion[0];
    nMinor = c_anVersion[1];
    nThird = c_anVersion[2];
    nBuild = c_anVersion[3];
}

void CTarvikUpdater::setPollStepMs(int nMs)
{
    s_nPollStepMs = qMax(1, nMs);
}

CTarvikUpdater::CTarvikUpdater() : CTarvikUpdater(COvideraDB::getInstance().isNewDatabase()) {}

CTarvikUpdater::CTarvikUpdater(bool bCatalogueCreated)
{
    const QString strMaker = makerFolder();
    if (strMaker.isEmpty())
    {
        LOG(1, "no writable data folder: the updater is not announced");
        return;
    }
    // Failures here are ignored: the folders may exist, and the library copes without its file.
    QDir().mkpath(strMaker + QStringLiteral("/Updater"));
    const QString strPartnerIds = strMaker + QStringLiteral("/clids-kolvant.xml");
    if (!QFileInfo::exists(strPartnerIds))
    {
        // Raw bytes: no text mode, codec or line-end translation. An existing file is never touched.
        QFile file(strPartnerIds);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write(partnerIdFile());
    }
    if (QCoreApplication::applicationDirPath().isEmpty())
    {
        LOG(1, "GetModuleFileName(NULL, strUpdaterDistPath, MAX_PATH) == 0");
        return;
    }
    // The update executor is never copied into the user's folder nor started: none exists here, and a
    // program run from a user-writable folder is what any other process could have put there.
    if (bCatalogueCreated)
        platform::update::DLLSetApplicationState(c_szApplication, "install");
    const QByteArray baFeed = endpoint("version_feed_host", "download.tarvik.ru", "/kolvant/version.rss");
    const QByteArray baStatus = endpoint("status_host", "export.tarvik.ru", "/status.xml");
    platform::update::DLLOnApplicationStartup(c_szApplication, c_szSystem, baFeed.constData(), baStatus.constData(),
                                              c_nCheckIntervalSeconds, c_anVersion[0], c_anVersion[1], c_anVersion[2],
                                              c_anVersion[3], 1);
    CContentProvider::getInstance().touchLastUpdateTime();
    // The first period starts now, not whenever the new thread first runs.
    m_thread = std::thread(&CTarvikUpdater::reportLoop, this, g_tickCount());
}

CTarvikUpdater::~CTarvikUpdater()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    // A report in progress is waited for; otherwise the sleeping thread wakes at once.
    if (m_thread.joinable())
        m_thread.join();
}

void CTarvikUpdater::reportLoop(quint32 nPeriodStart)
{
    platform::setCurrentThreadPriority(platform::EThreadPriority::Lowest);
    const int nStepMs = s_nPollStepMs;
    while (!m_bStop)
    {
        // Unsigned difference: right across the 32-bit counter's wrap.
        const quint32 nElapsed = g_tickCount() - nPeriodStart;
        if (nElapsed > c_nReportPeriodMs)
        {
            LOG(1, "DllUsageReport executing...");
            platform::update::DLLUsageReport(c_szApplication, "");
            LOG(1, "DllUsageReport ok");
            nPeriodStart = g_tickCount();
        }
        ++m_nPolls;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(nStepMs), [this] { return m_bStop.load(); });
    }
}
