#pragma once

// Handing a picture file to the rest of the desktop: opening it with the desktop's own handler of its
// type, starting a chosen program on it, and showing it selected in the file manager. Paths travel only
// as file URLs, argv elements and D-Bus arguments, never through a shell's command line, so every
// character of a file name arrives as it is. Tests install a launcher of their own and see each request
// instead of starting anything. GUI thread.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDBusConnection;

namespace platform
{
// One request to the desktop.
struct SDesktopLaunch
{
    enum KIND
    {
        OPEN_URL,      // the desktop's handler of the URL
        START_PROGRAM, // a program with its arguments, detached
        SHOW_ITEMS,    // the file manager's org.freedesktop.FileManager1.ShowItems
    };
    KIND eKind = OPEN_URL;
    QUrl url;                 // OPEN_URL
    QString strProgram;       // START_PROGRAM
    QStringList lstArguments; // START_PROGRAM: the arguments after the program; SHOW_ITEMS: the file URIs
    QString strWorkingDir;    // START_PROGRAM; empty for the current one
};

// Answers whether the desktop took the request. An empty function restores the desktop's own.
using FDesktopLauncher = std::function<bool(const SDesktopLaunch& request)>;
void setDesktopLauncher(FDesktopLauncher fnLauncher);

// The file opened by the desktop's handler of its type.
bool openWithDefaultHandler(const QString& strPath);
// A web address opened by the desktop's web browser (only http and https addresses are handed on).
bool openInBrowser(const QUrl& url);
// The program started detached with exactly these arguments.
bool startProgram(const QString& strProgram, const QStringList& lstArguments, const QString& strWorkingDir);
// The file manager shows the file selected; when no file manager answers on the session bus, the file's
// folder is opened instead.
bool showInFileManager(const QString& strPath);
// The ShowItems call over the given bus; false when nobody answered it (the service missing, an error
// reply or no answer within a few seconds).
bool showItemsOverBus(const QDBusConnection& bus, const QStringList& lstUris);
} // namespace platform
