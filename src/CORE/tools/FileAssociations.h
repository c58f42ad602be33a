#pragma once

// Making the program the handler of the common picture types, and giving them back. The settings dialog
// associates or restores each type the user ticks or unticks and then calls g_notifyAssociationsChanged
// once; "-unassociate" calls g_unassociateAll. The desktop sees the associations through our desktop
// entry and the user's mimeapps.list; registry.ini keeps what we took, our program identifiers and the
// handler each type had before. GUI thread only.

#include <QString>
#include <QStringList>

// The program identifier of an extension: "Kolvant" and the extension, for example "Kolvant.jpg".
QString g_progIdForExtension(const QString& strExt);
// The ten picture extensions the program offers to handle, ".bmp" to ".tiff".
QStringList g_associationExtensions();
// The MIME type the desktop knows an extension by ("image/jpeg" for ".jpg" and ".jpeg"); empty for an
// extension that is malformed or unknown.
QString g_mimeTypeForExtension(const QString& strExt);

// True when the user's default for the extension's type is our entry and the extension is one we took.
bool g_isAssociated(const QString& strExt);
// Makes our entry the default of the extension's type and records the previous default the first time.
// False when the extension is unknown or our entry or mimeapps.list could not be written.
bool g_associate(const QString& strProgramPath, const QString& strExt, const QString& strDescription,
                 const QString& strIconPath, int nIconIndex);
// Gives the type back: to the recorded handler, else to another installed handler, else our claims on
// the type are removed. A type that another of our extensions still holds stays ours. False, and nothing
// is written, when the extension is not associated.
bool g_restoreAssociation(const QString& strExt);
// Makes the first other installed handler of the extension's type its default; false when there is none.
bool g_restoreOpenWithProgid(const QString& strExt);
// Restores the ten types and removes our entry and every record of ours.
void g_unassociateAll();
// Tells the desktop that the associations changed.
void g_notifyAssociationsChanged();
