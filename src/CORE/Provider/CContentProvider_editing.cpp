// The trees' folder editing: creating, renaming and removing file-system folders (on disk and in the
// catalogue), albums and tags (in the catalogue alone), and pictures dropped onto a folder. GUI thread;
// the user's messages and the trees' selection go through the command bus, synchronously.

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>
#include <set>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Provider/CContentProvider.h"
#include "platform/FileRename.h"
#include "platform/Trash.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
const QString c_strAttention = QStringLiteral("Внимание");

// A child path under a folder; a folder directly under "/" must not get a second slash, which would read
// as a network path.
QString childPath(const QString& strBase, const QString& strName)
{
    if (strBase.endsWith(QLatin1Char('/')))
        return strBase + strName;
    return strBase + QLatin1Char('/') + strName;
}

bool pathExists(const QString& strPath)
{
    // A dangling symbolic link is something at the path too.
    return QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink();
}

// A decimal catalogue id and nothing else: the drag text may come from any program.
bool parseId(const QString& strField, quint64& nId)
{
    if (strField.isEmpty() || strField.size() > 20)
        return false;
    for (const QChar c : strField)
    {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool bOk = false;
    nId = strField.toULongLong(&bOk, 10);
    return bOk;
}
} // namespace

bool CContentProvider::createFolder(FolderItemContainer parent, QWidget* pWidget)
{
    if (parent.isEmpty())
        return false;
    switch (parent.getIface()->type())
    {
    case COvideraDB::FT_DESKTOP:
        return createFileSystemFolder(parent);
    case COvideraDB::FT_EVENTS:
    {
        const qint64 nId = createAlbum({}, pWidget);
        if (nId != 0)
            selectFolder(folderItem(quint64(nId), parent), false);
        return true;
    }
    case COvideraDB::FT_KEYWORDS:
        return createTag(parent);
    default:
        return false;
    }
}

bool CContentProvider::createFileSystemFolder(const FolderItemContainer& parent)
{
    const quint64 nParentId = parent.getIface()->id();
    const QString strBase = m_pCatalog->fullPath(nParentId, COvideraDB::DBI_FOLDER);
    if (strBase.trimmed().isEmpty())
        return false;
    const QString strFirst = QStringLiteral("Новая папка");
    QString strName = strFirst;
    QString strPath = childPath(strBase, strName);
    if (strPath.size() > COvideraDB::MAX_PATH_LENGTH)
        return false;
    for (int n = 2; strPath.size() <= COvideraDB::MAX_PATH_LENGTH; ++n)
    {
        if (!pathExists(strPath))
        {
            // The directory and its catalogue row are made together, or neither: while another program holds
            // the catalogue the user hears so and no directory is made.
            bool bMade = false;
            quint64 nId = 0;
            const COvideraDB::CHANGE_RESULT eResult = m_pCatalog->changeNow(
                [&]
                {
                    bMade = QDir().mkdir(strPath);
                    if (!bMade)
                        return false;
                    nId = m_pCatalog->addFolder(nParentId, COvideraDB::FT_DESKTOP, strName, strPath);
                    // The parent counts as changed for the next synchronisation.
                    m_pCatalog->setMetadataW(nParentId, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("0"),
                                             0);
                    return true;
                });
            if (eResult == COvideraDB::CR_BUSY)
                return true;
            if (!bMade)
                return false;
            parent.getIface()->invalidate();
            if (nId != 0 && eResult == COvideraDB::CR_DONE)
                selectFolder(folderItem(nId, parent), true);
            return true;
        }
        strName = strFirst + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        strPath = childPath(strBase, strName);
    }
    return false;
}

bool CContentProvider::createTag(const FolderItemContainer& parent)
{
    // The tag is shown and opened for its name only once it is stored: while another program holds the
    // catalogue the user hears so and no tag appears.
    quint64 nId = 0;
    const COvideraDB::CHANGE_RESULT eResult = m_pCatalog->changeNow(
        [&]
        {
            const QString strFirst = QStringLiteral("Новая метка");
            QString strName = strFirst;
            bool bExisted = false;
            nId = m_pCatalog->addKeyword(strName, &bExisted);
            for (int n = 1; bExisted; ++n)
            {
                strName = strFirst + QLatin1Char('_') + QString::number(n);
                nId = m_pCatalog->addKeyword(strName, &bExisted);
            }
            return nId != 0;
        });
    if (eResult == COvideraDB::CR_BUSY)
        return true;
    const FolderItemContainer root = rootFolders(COvideraDB::FT_KEYWORDS);
    if (!root.isEmpty())
        root.getIface()->invalidate();
    if (nId != 0 && eResult == COvideraDB::CR_DONE)
        selectFolder(folderItem(nId, parent), true);
    return true;
}

bool CContentProvider::renameFolder(FolderItemContainer folder, const QString& strNewName)
{
    if (folder.isEmpty())
        return false;
    CFolderItem* pFolder = folder.getIface();
    QString strName = strNewName.trimmed();
    const int nType = pFolder->type();
    if (nType == COvideraDB::FT_CALENDAR || strName.isEmpty())
        return false;
    // A root's name is the tree's own (the desktop root would rename the user's desktop folder).
    if (pFolder->id() <= COvideraDB::FT_FAVORITES)
        return false;
    if (nType == COvideraDB::FT_DESKTOP)
    {
        if (isFixedShellFolder(m_pCatalog->fullPath(pFolder->id(), COvideraDB::DBI_FOLDER)))
            return false;
        return renameFileSystemFolder(folder, strName);
    }

    if (nType == COvideraDB::FT_KEYWORDS)
    {
        // Tags are listed comma-separated elsewhere: a comma inside a name would split it.
        strName.replace(QLatin1Char(','), QLatin1Char(' '));
        const quint64 nOther = m_pCatalog->findKeyword(strName);
        if (nOther == pFolder->id())
            return false;
        if (nOther != 0)
        {
            showInformation(c_strAttention,
                            QStringLiteral("Метка с таким именем уже существует, пожалуйста, задайте другое имя"));
            selectFolder(folder, true);
            return false;
        }
    }
    // One change: made at once, or kept in the catalogue's write queue while another program holds it, and
    // what follows it (the views, the files of a tag's pictures) once it is made.
    const quint64 nFolderId = pFolder->id();
    auto fnRenamed = [this, folder, nFolderId, nType]
    {
        if (nType == COvideraDB::FT_KEYWORDS)
        {
            // The pictures show the new name at once; their files follow in the keyword writer.
            const QList<quint64> lstImages = folderImageIds(nFolderId);
            for (const quint64 nImageId : lstImages)
                notifyImage(nImageId, false, 0);
            writeKeywordsLater(lstImages);
        }
        folder.getIface()->invalidate();
        const FolderItemContainer root = rootFolders(nType);
        if (!root.isEmpty())
            root.getIface()->invalidate();
    };
    const COvideraDB::CHANGE_RESULT eResult = m_pCatalog->change(
        [this, nFolderId, strName] { return m_pCatalog->setFolderName(nFolderId, strName); }, fnRenamed);
    if (eResult == COvideraDB::CR_FAILED)
        return false;
    selectFolder(folder, false);
    return true;
}

bool CContentProvider::renameFileSystemFolder(const FolderItemContainer& folder, const QString& strName)
{
    CFolderItem* pFolder = folder.getIface();
    const QString strOldPath = m_pCatalog->fullPath(pFolder->id(), COvideraDB::DBI_FOLDER);
    const int nCut = strOldPath.lastIndexOf(QLatin1Char('/'));
    if (nCut < 0)
        return false;
    if (strName == pFolder->displayName(false, false))
        return false;
    const QString strNewPath = strOldPath.left(nCut + 1) + strName;
    const QString strMoveFailed =
        QStringLiteral("Не удалось переименовать директорию, возможно стоит защита от записи");
    const QString strTaken = QStringLiteral("Директория с таким именем уже существует, пожалуйста, задайте другое имя");
    if (pathExists(strNewPath))
    {
        showInformation(c_strAttention, strTaken);
        selectFolder(folder, true);
        return false;
    }
    // A name is one path component: a slash would move the folder somewhere else instead of renaming it.
    if (strName.contains(QLatin1Char('/')) || strName == QLatin1String(".") || strName == QLatin1String(".."))
    {
        showInformation(QStringLiteral("Сообщение"), strMoveFailed);
        return false;
    }
    const platform::RENAME_RESULT eResult = platform::renameNoReplace(strOldPath, strNewPath);
    if (eResult == platform::RR_TARGET_EXISTS)
    {
        showInformation(c_strAttention, strTaken);
        selectFolder(folder, true);
        return false;
    }
    if (eResult != platform::RR_OK)
    {
        showInformation(QStringLiteral("Сообщение"), strMoveFailed);
        return false;
    }
    // The catalogue tells the provider about every folder and picture whose path changed. The directory is
    // renamed already: while another program holds the catalogue the rename waits in its write queue
    // (dropped, the next pass over the parent would take the folder for a new one, and its pictures would
    // lose their tags and albums).
    const quint64 nFolderId = pFolder->id();
    if (m_pCatalog->change([this, nFolderId, strName] { return m_pCatalog->renameFolder(nFolderId, strName); }, {}) ==
        COvideraDB::CR_FAILED)
        return false;
    selectFolder(folder, false);
    return true;
}

int CContentProvider::removeFolder(FolderItemContainer parent, FolderItemContainer folder)
{
    if (parent.isEmpty() || folder.isEmpty())
        return 1;
    CFolderItem* pParent = parent.getIface();
    CFolderItem* pFolder = folder.getIface();
    const int nParentType = pParent->type();
    if (nParentType == COvideraDB::FT_CALENDAR)
        return 1;
    if ((nParentType == COvideraDB::FT_KEYWORDS && pFolder->id() != COvideraDB::FT_FAVORITES) ||
        nParentType == COvideraDB::FT_EVENTS)
    {
        // One change: made at once, or kept in the catalogue's write queue while another program holds it;
        // the pictures whose files lose the tag are read inside it, so that they are the ones it unlinks.
        const quint64 nFolderId = pFolder->id();
        const bool bTag = pFolder->type() == COvideraDB::FT_KEYWORDS;
        const auto pImages = std::make_shared<QList<quint64>>();
        m_pCatalog->change(
            [this, nFolderId, bTag, pImages]
            {
                if (bTag)
                    *pImages = folderImageIds(nFolderId);
                return m_pCatalog->removeFolder(nFolderId);
            },
            [this, parent, pImages]
            {
                // The removed tag leaves the files of its pictures, in the keyword writer.
                writeKeywordsLater(*pImages);
                parent.getIface()->invalidate();
                notifyFolder(COvideraDB::FT_FAVORITES);
            });
        return 0;
    }
    if (nParentType == COvideraDB::FT_DESKTOP)
    {
        // A root, a pseudo-folder or a whole volume is never deleted from the disk.
        if (!isEditableFolder(folder))
            return 1;
        return removeFileSystemFolder(parent, folder);
    }
    return 1;
}

int CContentProvider::removeFileSystemFolder(const FolderItemContainer& parent, const FolderItemContainer& folder)
{
    const quint64 nFolderId = folder.getIface()->id();
    const QString strPath = m_pCatalog->fullPath(nFolderId, COvideraDB::DBI_FOLDER);
    if (strPath.trimmed().isEmpty() || !pathExists(strPath))
        return 1;
    // To the trash, as deleted pictures go; only without one does the user decide on a deletion for good.
    bool bDeleted = platform::moveToTrash(strPath);
    if (!bDeleted)
    {
        const QMessageBox::StandardButton eAnswer = CCmdManager::getInstance().showThreadSaveWarning(
            c_strAttention,
            QStringLiteral(
                "Не удается переместить папку в корзину.\n Удалить ее безвозвратно вместе со всеми файлами?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (eAnswer != QMessageBox::Yes)
            return 1;
        bDeleted = deleteFolder(strPath);
    }

    std::set<quint64> setFolders;
    if (bDeleted)
        m_pCatalog->removeFolderWithImages(nFolderId, &setFolders, true);
    else
    {
        // The deletion stopped part way: only what is gone from the disk leaves the catalogue, so the
        // surviving pictures keep their tags, albums and ratings.
        std::stack<quint64> stackSubtree;
        m_pCatalog->folderSubtree(nFolderId, stackSubtree);
        QList<quint64> lstSubtree;
        for (; !stackSubtree.empty(); stackSubtree.pop())
            lstSubtree << stackSubtree.top();
        for (const quint64 nId : lstSubtree)
        {
            const QList<quint64> lstImages = folderImageIds(nId);
            for (const quint64 nImageId : lstImages)
            {
                const QString strFile = m_pCatalog->fullPath(nImageId, COvideraDB::DBI_IMAGE);
                if (!strFile.isEmpty() && pathExists(strFile))
                    continue;
                const QList<quint64> lstHolders = m_pCatalog->imageFolders(nImageId);
                setFolders.insert(lstHolders.cbegin(), lstHolders.cend());
                m_pCatalog->removeImage(nImageId);
                m_oImageCache.remove(nImageId);
            }
        }
        for (const quint64 nId : lstSubtree)
        {
            const QString strDir = m_pCatalog->fullPath(nId, COvideraDB::DBI_FOLDER);
            if (!strDir.isEmpty() && !pathExists(strDir))
                m_pCatalog->removeFolder(nId);
        }
        m_pCatalog->removeEmptyCalendarFolders();
        m_pCatalog->removeEmptyEvents();
        m_pCatalog->removeEmptyKeywords();
    }

    const quint64 nParentId = parent.getIface()->id();
    m_pCatalog->setMetadataW(nParentId, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("0"), 0);
    parent.getIface()->invalidate();
    notifyFolder(COvideraDB::FT_KEYWORDS);
    notifyFolder(COvideraDB::FT_FAVORITES);
    for (const quint64 nId : setFolders)
        notifyFolder(nId);
    if (!bDeleted)
    {
        notifyFolder(COvideraDB::FT_CALENDAR);
        notifyFolder(COvideraDB::FT_EVENTS);
    }
    return 0;
}

QList<quint64> CContentProvider::folderImageIds(quint64 nFolderId)
{
    std::stack<quint64> stackFolders;
    stackFolders.push(nFolderId);
    std::stack<quint64> stackIds;
    // Pushed in display order reversed: popping gives the names in ascending order.
    m_pCatalog->images(stackFolders, stackIds, QLM::SORT_BY_NAME, nullptr, nullptr, true);
    QList<quint64> lstIds;
    for (; !stackIds.empty(); stackIds.pop())
        lstIds << stackIds.top();
    return lstIds;
}

void CContentProvider::dropImages(FolderItemContainer target, const QString& strDragText)
{
    if (target.isEmpty())
        return;
    CFolderItem* pTarget = target.getIface();
    const quint64 nTargetId = pTarget->id();
    const int nTargetType = pTarget->type();
    if (nTargetType == COvideraDB::FT_DESKTOP)
    {
        SImportProcessRequest request;
        request.nFolderId = nTargetId;
        request.strDragText = strDragText;
        CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_IMPORT_PROCESS, true, &request, false);
        return;
    }

    const QStringList lstFields = strDragText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (lstFields.size() <= 2)
        return;
    const bool bCut = lstFields.at(0) == QLatin1String("cut");
    quint64 nSourceId = 0;
    if (!parseId(lstFields.at(1), nSourceId))
        nSourceId = 0;
    if (nSourceId == nTargetId)
        return;

    const int nSourceType = nSourceId != 0 ? m_pCatalog->folderType(nSourceId) : 0;
    const bool bUnlinkSource =
        bCut && nSourceType != 0 && nSourceType != COvideraDB::FT_DESKTOP && nSourceType != COvideraDB::FT_CALENDAR;
    // What the catalogue's part leaves for the views and the keyword writer, which follow once it is made
    // (at once, or later from the catalogue's write queue while another program holds it).
    struct SDropResult
    {
        bool bTagRemoved = false;
        // The files whose keywords change are rewritten after the catalogue's transaction, by the keyword
        // writer: no file is written while the catalogue is held, nor on the GUI thread.
        QList<quint64> lstRewrites;
    };
    const auto pResult = std::make_shared<SDropResult>();
    m_pCatalog->change(
        [this, lstFields, nTargetId, nTargetType, nSourceId, nSourceType, bUnlinkSource, pResult]
        {
            QList<quint64>& lstRewrites = pResult->lstRewrites;
            for (int i = 2; i < lstFields.size(); ++i)
            {
                quint64 nImageId = 0;
                // Only catalogued pictures count: an id the catalogue has no path for is junk, and a
                // temporary id is no catalogue row at all.
                if (!parseId(lstFields.at(i), nImageId) || nImageId == 0 || isTemporaryId(nImageId))
                    continue;
                const QString strFile = m_pCatalog->fullPath(nImageId, COvideraDB::DBI_IMAGE);
                if (strFile.isEmpty() || !checkImageFile(nImageId, strFile))
                    continue;
                if (nTargetId == COvideraDB::FT_FAVORITES)
                {
                    m_pCatalog->setMetadataW(nImageId, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("1"), 1);
                    imageItem(nImageId).getIface()->invalidate();
                    continue;
                }
                m_pCatalog->addToFolder(nTargetId, nImageId, nTargetType);
                if (nTargetType == COvideraDB::FT_KEYWORDS)
                {
                    const ImageItemContainer cached = _cachedImage(nImageId);
                    if (!cached.isEmpty())
                        cached.getIface()->invalidate();
                    lstRewrites << nImageId;
                }
                if (!bUnlinkSource)
                    continue;
                m_pCatalog->removeFromFolder(nSourceId, nImageId);
                if (nSourceType == COvideraDB::FT_KEYWORDS)
                {
                    if (!pResult->bTagRemoved && m_pCatalog->imageCount(nSourceId) == 0)
                    {
                        m_pCatalog->removeFolder(nSourceId);
                        pResult->bTagRemoved = true;
                    }
                    // The file would keep the source's keyword, and the next reading of the file would tag
                    // the picture again.
                    if (lstRewrites.isEmpty() || lstRewrites.last() != nImageId)
                        lstRewrites << nImageId;
                }
            }
            return true;
        },
        [this, target, bCut, nSourceId, pResult]
        {
            writeKeywordsLater(pResult->lstRewrites);
            target.getIface()->invalidate();
            target.getIface()->resetImagesCount();
            if (bCut)
                notifyFolder(nSourceId);
            if (pResult->bTagRemoved)
                notifyFolder(COvideraDB::FT_KEYWORDS);
        });
}
