#pragma once

// A print server of the test's own: cupsd started in the foreground on a socket in a temporary folder, with
// its spool, state, cache and logs there too, and a cups-pdf queue made its default. CUPS_SERVER names the
// socket while the server is up (and a socket nobody listens on once it is stopped); the calling thread
// forgets the server it knew. The server is stopped by its pid when the object goes. Needs root (CI and
// the helpers' machines run as root) and Debian's cups and printer-driver-cups-pdf.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tz::test
{
class CPrivateCups
{
public:
    CPrivateCups();
    ~CPrivateCups();
    CPrivateCups(const CPrivateCups&) = delete;
    CPrivateCups& operator=(const CPrivateCups&) = delete;

    // Starts the server and adds strQueue (a cups-pdf queue) as its default; false, with the reason in
    // error(), when the server did not come up within 20 s or the queue could not be made.
    bool start(const QString& strQueue = QStringLiteral("TarvikPDF"));
    void stop();
    bool isRunning() const;
    QString socketPath() const;
    QString error() const { return m_strError; }
    // Runs one of CUPS's command-line tools against this server; false when it failed (its error output
    // then goes to error()), else its standard output into pOutput.
    bool tool(const QString& strProgram, const QStringList& lstArgs, QString* pOutput = nullptr);

    // Whether this machine can run the server at all (cupsd and the cups-pdf driver).
    static bool isAvailable(QString* pWhyNot);
    // Points this process at a socket nobody listens on: no print server at all.
    static void pointAtNoServer(const QString& strFolder);

private:
    std::unique_ptr<QTemporaryDir> m_pDir;
    QProcess m_oCupsd;
    QString m_strError;
};
} // namespace tz::test
