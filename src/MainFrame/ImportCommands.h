#pragma once

// The commands that bring pictures in and take them out: 8 an import by kind, 10 a drive or camera that
// came or went, 12 an upload to or a sign-in at the maker's services, 15 a folder search, 17 the import of
// files dropped onto a disk folder. They keep the command manager's import and upload flags. Registered
// by g_installMainFrame; GUI thread.

#include <QString>

#include <functional>

class CTarvikImzelProcess;
class QWidget;

void g_installImportCommands();

// What these commands ask of the desktop and of long-running services, replaceable by tests. An empty
// function restores the program's own.
struct SImportCommandHooks
{
    // A folder picked by the user (folders only, links not resolved); empty when cancelled.
    std::function<QString(QWidget* pParent, const QString& strTitle, const QString& strStart)> fnChooseFolder;
    // The folder scanner: an empty path searches every scan root.
    std::function<void(const QString& strPath)> fnStartScan;
    std::function<void()> fnShowScannerHint;
    // The web-service process of an operation.
    std::function<CTarvikImzelProcess*(int nOperation)> fnCreateProcess;
};
void g_setImportCommandHooks(SImportCommandHooks hooks);
