#include "platform/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

#include <qt6keychain/keychain.h>

const char* const CDesktopSecretStore::SERVICE = "Tarvik Ovidera";

namespace
{
std::atomic<int> g_nUnfinishedCalls{0};

// Runs the job to its end or the time-out; true when it finished without an error. A job the store has not
// answered by the time-out stays alive until the store's answer or the bus's error arrives (its callbacks
// still point at it) and deletes itself then: pJob is empty afterwards.
bool runJob(std::unique_ptr<QKeychain::Job>& pJob)
{
    pJob->setAutoDelete(false);
    // Never the clear text in a settings file when the desktop has no secret store.
    pJob->setInsecureFallback(false);
    bool bFinished = false;
    {
        QEventLoop loop;
        QObject::connect(pJob.get(), &QKeychain::Job::finished, &loop,
                         [&]
                         {
                             bFinished = true;
                             loop.quit();
                         });
        QTimer::singleShot(CDesktopSecretStore::CALL_TIMEOUT_MS, &loop, &QEventLoop::quit);
        pJob->start();
        if (!bFinished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (bFinished)
        return pJob->error() == QKeychain::NoError;
    ++g_nUnfinishedCalls;
    QKeychain::Job* pLeft = pJob.release();
    QObject::connect(pLeft, &QKeychain::Job::finished, pLeft,
                     [pLeft]
                     {
                         --g_nUnfinishedCalls;
                         pLeft->deleteLater();
                     });
    return false;
}
} // namespace

int CDesktopSecretStore::unfinishedCalls()
{
    return g_nUnfinishedCalls;
}

bool CDesktopSecretStore::writeSecret(const QString& strKey, const QString& strSecret)
{
    auto* pWrite = new QKeychain::WritePasswordJob(QString::fromLatin1(SERVICE));
    std::unique_ptr<QKeychain::Job> pJob(pWrite);
    pWrite->setKey(strKey);
    pWrite->setTextData(strSecret);
    return runJob(pJob);
}

bool CDesktopSecretStore::readSecret(const QString& strKey, QString& strSecret)
{
    auto* pRead = new QKeychain::ReadPasswordJob(QString::fromLatin1(SERVICE));
    std::unique_ptr<QKeychain::Job> pJob(pRead);
    pRead->setKey(strKey);
    if (!runJob(pJob))
        return false;
    strSecret = pRead->textData();
    return true;
}

bool CDesktopSecretStore::deleteSecret(const QString& strKey)
{
    auto* pDelete = new QKeychain::DeletePasswordJob(QString::fromLatin1(SERVICE));
    std::unique_ptr<QKeychain::Job> pJob(pDelete);
    pDelete->setKey(strKey);
    return runJob(pJob);
}
