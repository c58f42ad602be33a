#include "platform/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

const char* const CDesktopSecretStore::SERVICE = "Tarvik Ovidera";

namespace
{
// Runs the job to its end or the time-out; true when it finished without an error.
bool runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // Never the clear text in a settings file when the desktop has no secret store.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool bFinished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop,
                     [&]
                     {
                         bFinished = true;
                         loop.quit();
                     });
    QTimer::singleShot(CDesktopSecretStore::CALL_TIMEOUT_MS, &loop, &QEventLoop::quit);
    job.start();
    if (!bFinished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return bFinished && job.error() == QKeychain::NoError;
}
} // namespace

bool CDesktopSecretStore::writeSecret(const QString& strKey, const QString& strSecret)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(SERVICE));
    job.setKey(strKey);
    job.setTextData(strSecret);
    return runJob(job);
}

bool CDesktopSecretStore::readSecret(const QString& strKey, QString& strSecret)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(SERVICE));
    job.setKey(strKey);
    if (!runJob(job))
        return false;
    strSecret = job.textData();
    return true;
}

bool CDesktopSecretStore::deleteSecret(const QString& strKey)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(SERVICE));
    job.setKey(strKey);
    return runJob(job);
}
