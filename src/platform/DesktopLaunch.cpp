/*
 * Turns each wish to open, start or show something into an SDesktopLaunch and passes it to launch,
 * which gives it to the installed launcher or else to Qt or the session bus. The public functions
 * refuse empty or unsuitable input before a request exists, so a launcher does not see those. The
 * result says whether the request was taken, not how the started program fared.
 */
#include "platform/DesktopLaunch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace platform
{
namespace
{
FDesktopLauncher g_fnLauncher; // GUI thread only

// A file manager that is slow to start still answers well within this; a hung bus must not hold the
// window much longer.
constexpr int c_nBusTimeoutMs = 5000;

bool launch(const SDesktopLaunch& request)
{
    // An installed launcher replaces all three kinds, and its answer is final: a false does not
    // fall through to the real desktop.
    if (g_fnLauncher)
        return g_fnLauncher(request);
    switch (request.eKind)
    {
    case SDesktopLaunch::OPEN_URL:
        return QDesktopServices::openUrl(request.url);
    case SDesktopLaunch::START_PROGRAM:
        return QProcess::startDetached(request.strProgram, request.lstArguments, request.strWorkingDir);
    case SDesktopLaunch::SHOW_ITEMS:
        return showItemsOverBus(QDBusConnection::sessionBus(), request.lstArguments);
    }
    return false;
}

QString fileUri(const QString& strPath)
{
    return QUrl::fromLocalFile(QFileInfo(strPath).absoluteFilePath()).toString(QUrl::FullyEncoded);
}
} // namespace

void setDesktopLauncher(FDesktopLauncher fnLauncher)
{
    g_fnLauncher = std::move(fnLauncher);
}

bool openWithDefaultHandler(const QString& strPath)
{
    if (strPath.isEmpty())
        return false;
    SDesktopLaunch request;
    request.eKind = SDesktopLaunch::OPEN_URL;
    request.url = QUrl::fromLocalFile(QFileInfo(strPath).absoluteFilePath());
    return launch(request);
}

bool openInBrowser(const QUrl& url)
{
    const QString strScheme = url.scheme().toLower();
    if (!url.isValid() || (strScheme != QLatin1String("http") && strScheme != QLatin1String("https")))
        return false;
    SDesktopLaunch request;
    request.eKind = SDesktopLaunch::OPEN_URL;
    request.url = url;
    return launch(request);
}

bool startProgram(const QString& strProgram, const QStringList& lstArguments, const QString& strWorkingDir)
{
    if (strProgram.isEmpty())
        return false;
    SDesktopLaunch request;
    request.eKind = SDesktopLaunch::START_PROGRAM;
    request.strProgram = strProgram;
    request.lstArguments = lstArguments;
    request.strWorkingDir = strWorkingDir;
    return launch(request);
}

bool showInFileManager(const QString& strPath)
{
    if (strPath.isEmpty())
        return false;
    SDesktopLaunch request;
    request.eKind = SDesktopLaunch::SHOW_ITEMS;
    request.lstArguments = QStringList{fileUri(strPath)};
    // A false here leads to a second request, so a launcher that refuses SHOW_ITEMS also sees an
    // OPEN_URL for the parent folder, and the caller gets that second answer.
    if (launch(request))
        return true;
    SDesktopLaunch folder;
    folder.eKind = SDesktopLaunch::OPEN_URL;
    folder.url = QUrl::fromLocalFile(QFileInfo(strPath).absolutePath());
    return launch(folder);
}

bool showItemsOverBus(const QDBusConnection& bus, const QStringList& lstUris)
{
    if (!bus.isConnected() || lstUris.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The second argument is the start-up notification id, which we do not have.
    call << lstUris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, c_nBusTimeoutMs);
    // A timeout or a missing service comes back as an error message, not as a reply, and so counts
    // as false.
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace platform
