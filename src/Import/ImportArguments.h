#pragma once

// The import switches of the main program's command line, turned into the start request that the import
// command (8) takes. A drive is named by its mount path here, where the original took a drive letter:
//   "-a" <folder>   import from that drive: kind 0 with the folder (cleaned, absolute);
//   "-i" <folder>   the user picks a folder on that drive in the system folder dialog opened there:
//                   kind 0 with the chosen folder, or kind 5 when the dialog is cancelled;
//   "-w" <id>       import from the imaging device of that id: kind 2 with the id.
// The switches are looked for in that order and the first one present decides, also when its value is
// missing or does not fit (not an existing folder for "-a" and "-i", empty for "-w"): the answer is then
// false and the request is left as it was. The folder dialog needs the application object. GUI thread.

#include <QString>
#include <QStringList>

#include <functional>

#include "CmdRequests.h"

class QWidget;

bool parseImportArguments(const QStringList& lstArgs, SImportRequest* pRequest);

// The caption of the folder dialog of "-i".
QString g_importFolderCaption();

// Shows the folder dialog with the caption at the start folder; the chosen folder, or empty when the
// user cancelled. An empty function restores the system dialog (folders only, links not resolved).
using FImportFolderChooser = std::function<QString(const QString& strCaption, const QString& strStartFolder)>;
void g_setImportFolderChooser(FImportFolderChooser fnChooser);
// The folder dialog (or the chooser a test installed) over the parent; empty when cancelled.
QString g_chooseImportFolder(QWidget* pParent, const QString& strCaption, const QString& strStartFolder);
