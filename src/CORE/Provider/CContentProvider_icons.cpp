#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStorageInfo>

#include "Provider/CContentProvider.h"

// No system image list here: a file-system folder's key is its icon kind, and the icon comes from the
// desktop theme through QFileIconProvider. Both run on the GUI thread only.
qint64 CContentProvider::shellIconKey(FolderItemContainer folder)
{
    if (folder.isEmpty() || folder.getIface()->type() != COvideraDB::FT_DESKTOP)
        return -1;
    CFolderItem* pFolder = folder.getIface();
    qint64 nKey = -1;
    if (pFolder->id() == COvideraDB::FT_DESKTOP)
        nKey = SIK_DESKTOP;
    else
    {
        const quint64 nParent = m_pCatalog->parentID(pFolder->id());
        if (nParent != 0 && m_pCatalog->isNetworkName(m_pCatalog->fullPath(nParent, COvideraDB::DBI_FOLDER)))
            nKey = SIK_NETWORK;
        else
        {
            const QString strPath = QDir::cleanPath(pFolder->displayName(true, false));
            if (!strPath.isEmpty() && QFileInfo(strPath).isDir())
                nKey = QDir::cleanPath(QStorageInfo(strPath).rootPath()) == strPath ? SIK_MOUNT_ROOT : SIK_FOLDER;
        }
    }
    if (nKey != -1 && !m_hashShellIcons.contains(nKey))
    {
        static const QFileIconProvider::IconType aeTypes[] = {QFileIconProvider::Desktop, QFileIconProvider::Network,
                                                              QFileIconProvider::Drive, QFileIconProvider::Folder};
        const QIcon icon = QFileIconProvider().icon(aeTypes[nKey]);
        if (!icon.isNull())
            m_hashShellIcons.insert(nKey, icon);
    }
    return nKey;
}

QIcon CContentProvider::shellIcon(qint64 nKey)
{
    return m_hashShellIcons.value(nKey);
}
