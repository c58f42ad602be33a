#pragma once

// Secrets the user asked us to remember (the account password) go to the desktop's secret store over
// the Secret Service, never into our own files. Without a secret store every call fails and nothing is
// remembered; there is no plain-text fallback. A call waits for its answer with a short time-out, so a
// locked or hung keyring cannot stall the window that asks. GUI thread.

#include <QString>

class ISecretStore
{
public:
    virtual ~ISecretStore() = default;
    virtual bool writeSecret(const QString& strKey, const QString& strSecret) = 0;
    // False when there is no such secret or no store.
    virtual bool readSecret(const QString& strKey, QString& strSecret) = 0;
    virtual bool deleteSecret(const QString& strKey) = 0;
};

// The desktop's secret store through QtKeychain, under the service name "Tarvik Ovidera".
class CDesktopSecretStore : public ISecretStore
{
public:
    static const char* const SERVICE;
    static constexpr int CALL_TIMEOUT_MS = 5000;

    bool writeSecret(const QString& strKey, const QString& strSecret) override;
    bool readSecret(const QString& strKey, QString& strSecret) override;
    bool deleteSecret(const QString& strKey) override;
    // Calls given up at the time-out whose answer has not come yet (each ends when it does).
    static int unfinishedCalls();
};
