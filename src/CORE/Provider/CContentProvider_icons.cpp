#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include "Provider/CContentProvider.h"
#include "platform/MountTable.h"

// No system image list here: a file-system folder's key is its icon kind, and the icon comes from the
// desktop theme through QFileIconProvider. The key reads the catalogue and the disk only, so a worker may
// work it out ahead (shellIconKeyOf); the icons are made on the GUI thread.
qint64 CContentProvider::shellIconKey(FolderItemContainer folder)
{
    const qint64 nKey = shellIconKeyOf(folder);
    shellIcon(nKey);
    return nKey;
}

qint64 CContentProvider::shellIconKeyOf(FolderItemContainer folder)
{
    if (folder.isEmpty() || folder.getIface()->type() != COvideraDB::FT_DESKTOP)
        return -1;
    CFolderItem* pFolder = folder.getIface();
    qint64 nKey = -1;
    if (pFolder->id() == COvideraDB::FT_DESKTOP)
        nKey = SIK_DESKTOP;
    else
    {
        // The parent it is listed under, with its cached path; the catalogue's first parent when that one
        // is gone.
        const FolderItemContainer parent = pFolder->parent();
        QString strParent;
        if (!parent.isEmpty())
            strParent = parent.getIface()->displayName(true, false);
        else if (const quint64 nParent = m_pCatalog->parentID(pFolder->id()))
            strParent = m_pCatalog->fullPath(nParent, COvideraDB::DBI_FOLDER);
        if (!strParent.isEmpty() && m_pCatalog->isNetworkName(strParent))
            nKey = SIK_NETWORK;
        else
        {
            const QString strPath = QDir::cleanPath(pFolder->displayName(true, false));
            platform::SMount mount;
            if (!strPath.isEmpty() && QFileInfo(strPath).isDir())
                nKey = platform::containingMount(platform::mountTable(), strPath, mount) && mount.strRoot == strPath
                           ? SIK_MOUNT_ROOT
                           : SIK_FOLDER;
        }
    }
    return nKey;
}

QIcon CContentProvider::shellIcon(qint64 nKey)
{
    if (nKey < 0)
        return QIcon();
    auto it = m_hashShellIcons.constFind(nKey);
    if (it != m_hashShellIcons.constEnd())
        return it.value();
    static const QFileIconProvider::IconType aeTypes[] = {QFileIconProvider::Desktop, QFileIconProvider::Network,
                                                          QFileIconProvider::Drive, QFileIconProvider::Folder};
    if (nKey >= qint64(std::size(aeTypes)))
        return QIcon();
    const QIcon icon = QFileIconProvider().icon(aeTypes[nKey]);
    if (!icon.isNull())
        m_hashShellIcons.insert(nKey, icon);
    return icon;
}
