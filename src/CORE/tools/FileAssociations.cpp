#include "tools/FileAssociations.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include "platform/DesktopEntries.h"
#include "platform/MimeAppsList.h"
#include "platform/RegistryIni.h"
#include "tools/WinUtils.h"

namespace
{
const char* const PROGID_PREFIX = "Kolvant";
const char* const BACKUP_GROUP = "Kolvant.Backup";
// The extensions we took, each with its program identifier: a MIME type shared by two extensions is
// given back only with the last of them.
const char* const TAKEN_GROUP = "FileExts";
// Our desktop entry plays the part of the application key "Applications\Kolvant.exe".
const char* const OWN_ENTRY = "Kolvant.desktop";
const char* const OWN_NAME = "Kolvant";

QString normalised(const QString& strExt)
{
    return strExt.trimmed().toLower();
}

bool sameId(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The extensions recorded as ours whose type is strMime, strExcept left out.
QStringList takenWithType(const QString& strMime, const QString& strExcept)
{
    QStringList lst;
    for (const QString& strExt : CRegistryIni::keys(TAKEN_GROUP))
        if (strExt != strExcept && g_mimeTypeForExtension(strExt) == strMime)
            lst << strExt;
    return lst;
}

// The type's default becomes strHandler; the handlers listed after it stay as fallbacks.
void setDefault(CMimeAppsList& list, const QString& strMime, const QString& strHandler)
{
    QStringList lst = list.entries(CMimeAppsList::GROUP_DEFAULTS, strMime);
    lst.removeAll(OWN_ENTRY);
    lst.removeAll(strHandler);
    if (!strHandler.isEmpty())
        lst.prepend(strHandler);
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, strMime, lst);
}

// Our entry no longer offers itself for the type.
void dropOwnClaims(CMimeAppsList& list, const QString& strMime)
{
    QStringList lst = list.entries(CMimeAppsList::GROUP_ADDED, strMime);
    lst.removeAll(OWN_ENTRY);
    list.setEntries(CMimeAppsList::GROUP_ADDED, strMime, lst);
    lst = list.entries(CMimeAppsList::GROUP_DEFAULTS, strMime);
    lst.removeAll(OWN_ENTRY);
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, strMime, lst);
}

// True when another installed handler became the default (in the list in memory).
bool restoreOtherHandler(CMimeAppsList& list, const QString& strMime)
{
    const QStringList lstHandlers = CDesktopEntries::handlersOf(strMime, OWN_ENTRY);
    if (lstHandlers.isEmpty())
        return false;
    dropOwnClaims(list, strMime);
    setDefault(list, strMime, lstHandlers.constFirst());
    return true;
}

bool saveIfChanged(const CMimeAppsList& list)
{
    return !list.isChanged() || list.save();
}

void forgetOwnType(const QString& strMime)
{
    QStringList lst = CDesktopEntries::ownEntryTypes(OWN_ENTRY);
    if (lst.removeAll(strMime) > 0)
        CDesktopEntries::setOwnEntryTypes(OWN_ENTRY, lst);
}
} // namespace

QString g_progIdForExtension(const QString& strExt)
{
    return PROGID_PREFIX + normalised(strExt);
}

QStringList g_associationExtensions()
{
    return {".bmp", ".gif", ".ico", ".jpg", ".jpeg", ".pcx", ".tga", ".png", ".tif", ".tiff"};
}

QString g_mimeTypeForExtension(const QString& strExt)
{
    static const QRegularExpression s_re("^\\.[a-z0-9]{1,16}$");
    const QString strNorm = normalised(strExt);
    if (!s_re.match(strNorm).hasMatch())
        return QString();
    // The names differ between shared-mime-info versions (.ico, .pcx, .tga), so they are never written
    // into the code.
    const QMimeType type = QMimeDatabase().mimeTypeForFile("file" + strNorm, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QString();
    return type.name();
}

bool g_isAssociated(const QString& strExt)
{
    const QString strNorm = normalised(strExt);
    const QString strMime = g_mimeTypeForExtension(strNorm);
    if (strMime.isEmpty() ||
        !sameId(CRegistryIni::value(TAKEN_GROUP, strNorm).toString(), g_progIdForExtension(strNorm)))
        return false;
    CMimeAppsList list;
    if (!list.load())
        return false;
    const QStringList lstDefaults = list.entries(CMimeAppsList::GROUP_DEFAULTS, strMime);
    return !lstDefaults.isEmpty() && sameId(lstDefaults.constFirst(), OWN_ENTRY);
}

bool g_associate(const QString& strProgramPath, const QString& strExt, const QString& strDescription,
                 const QString& strIconPath, int nIconIndex)
{
    const QString strNorm = normalised(strExt);
    const QString strMime = g_mimeTypeForExtension(strNorm);
    if (strMime.isEmpty())
        return false;
    const bool bWasAssociated = g_isAssociated(strNorm);
    CMimeAppsList list;
    if (!list.load())
        return false;

    const bool bEntryExisted = QFileInfo::exists(CDesktopEntries::ownEntryPath(OWN_ENTRY));
    const QStringList lstOldTypes = CDesktopEntries::ownEntryTypes(OWN_ENTRY);
    SDesktopEntry entry;
    entry.strName = OWN_NAME;
    entry.strProgramPath = strProgramPath;
    entry.strIcon = strIconPath;
    entry.lstMimeTypes = lstOldTypes;
    if (!entry.lstMimeTypes.contains(strMime))
        entry.lstMimeTypes << strMime;
    if (!CDesktopEntries::writeOwnEntry(OWN_ENTRY, entry))
        return false;

    const QStringList lstDefaults = list.entries(CMimeAppsList::GROUP_DEFAULTS, strMime);
    const QString strPrevious = lstDefaults.isEmpty() ? QString() : lstDefaults.constFirst();
    setDefault(list, strMime, OWN_ENTRY);
    QStringList lstAdded = list.entries(CMimeAppsList::GROUP_ADDED, strMime);
    lstAdded.removeAll(OWN_ENTRY);
    lstAdded.prepend(OWN_ENTRY);
    list.setEntries(CMimeAppsList::GROUP_ADDED, strMime, lstAdded);
    // A type the user once removed from our entry would otherwise stay hidden from it.
    QStringList lstRemoved = list.entries(CMimeAppsList::GROUP_REMOVED, strMime);
    lstRemoved.removeAll(OWN_ENTRY);
    list.setEntries(CMimeAppsList::GROUP_REMOVED, strMime, lstRemoved);
    if (!saveIfChanged(list))
    {
        if (bEntryExisted)
            CDesktopEntries::setOwnEntryTypes(OWN_ENTRY, lstOldTypes);
        else
            CDesktopEntries::removeOwnEntry(OWN_ENTRY);
        return false;
    }

    const QString strProgId = g_progIdForExtension(strNorm);
    CRegistryIni::setValue(strProgId, "Description", strDescription);
    CRegistryIni::setValue(strProgId, "Command", CDesktopEntries::execLine(strProgramPath));
    g_debugSend("10");
    CRegistryIni::setValue(strProgId, "DefaultIcon", QString("%1,%2").arg(strIconPath).arg(nIconIndex));
    CRegistryIni::setValue(TAKEN_GROUP, strNorm, strProgId);
    if (!bWasAssociated)
    {
        if (!strPrevious.isEmpty() && strPrevious != OWN_ENTRY)
            CRegistryIni::setValue(BACKUP_GROUP, strNorm, strPrevious);
        else if (strPrevious == OWN_ENTRY)
        {
            // The type is ours through a sibling extension already: its record of the handler before us is
            // the one this extension must give back too.
            for (const QString& strSibling : takenWithType(strMime, strNorm))
            {
                const QString strBackup = CRegistryIni::value(BACKUP_GROUP, strSibling).toString();
                if (!strBackup.isEmpty())
                {
                    CRegistryIni::setValue(BACKUP_GROUP, strNorm, strBackup);
                    break;
                }
            }
        }
    }
    return true;
}

bool g_restoreAssociation(const QString& strExt)
{
    const QString strNorm = normalised(strExt);
    if (!g_isAssociated(strNorm))
        return false;
    g_debugSend(QString("restore asssociate: "), strNorm);
    const QString strMime = g_mimeTypeForExtension(strNorm);
    if (!takenWithType(strMime, strNorm).isEmpty())
    {
        // Another of our extensions still holds the type: only this extension's claim goes.
        return CRegistryIni::remove(TAKEN_GROUP, strNorm);
    }
    CMimeAppsList list;
    if (!list.load())
        return false;

    const QString strBackup = CRegistryIni::value(BACKUP_GROUP, strNorm).toString();
    bool bRemoved = false;
    if (!strBackup.isEmpty() && strBackup != OWN_ENTRY)
    {
        dropOwnClaims(list, strMime);
        setDefault(list, strMime, strBackup);
    }
    else if (!restoreOtherHandler(list, strMime))
    {
        dropOwnClaims(list, strMime);
        bRemoved = true;
    }
    if (!saveIfChanged(list))
        return false;
    CRegistryIni::remove(TAKEN_GROUP, strNorm);
    if (bRemoved)
        CRegistryIni::removeGroup(g_progIdForExtension(strNorm));
    forgetOwnType(strMime);
    return true;
}

bool g_restoreOpenWithProgid(const QString& strExt)
{
    const QString strMime = g_mimeTypeForExtension(strExt);
    if (strMime.isEmpty())
        return false;
    CMimeAppsList list;
    if (!list.load() || !restoreOtherHandler(list, strMime))
        return false;
    return saveIfChanged(list);
}

void g_unassociateAll()
{
    for (const QString& strExt : g_associationExtensions())
        g_restoreAssociation(strExt);
    for (const QString& strExt : g_associationExtensions())
        CRegistryIni::removeGroup(g_progIdForExtension(strExt));
    CRegistryIni::removeGroup(BACKUP_GROUP);
    CRegistryIni::removeGroup(TAKEN_GROUP);
    CDesktopEntries::removeOwnEntry(OWN_ENTRY);
    // Whatever still names our entry (a type we no longer track) would point at a file that is gone.
    CMimeAppsList list;
    if (list.load())
    {
        list.removeEverywhere(OWN_ENTRY);
        saveIfChanged(list);
    }
    g_notifyAssociationsChanged();
}

void g_notifyAssociationsChanged()
{
    g_debugSend("shell notify");
    CDesktopEntries::refreshDatabase();
}
