// The catalogue's folder tree: ids by path, adding folders and whole chains, the subtree and parent walks,
// renaming after a change on disk, and removal with or without the pictures.

#include "DB/COvideraDB.h"

#include <QFileInfo>
#include <QSet>

#include <utility>
#include <vector>

#include "DB/ICatalogNotifier.h"
#include "platform/ShellNamespace.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
// Keeps the folder rows of FolderNames, their parent links in FolderTree and the picture links of
// FolderList in step while folders are added, renamed and removed. A folder on disk can have
// several rows with one path, each under another parent, so adding and renaming look at all places
// of a path. Renaming and removal first collect the subtree, because the walk needs the links, and
// then change the rows inside a transaction. Renaming sends its notices after the transaction has
// ended; the removals send none themselves.
QString itemTable(COvideraDB::DB_ITEM eItem)
{
    return eItem == COvideraDB::DBI_IMAGE ? QStringLiteral("Images") : QStringLiteral("FolderNames");
}

// The path a folder or picture gets when the folder at strOld is now strNew; null when the path does not
// lie at or below strOld, or when the result would not fit the catalogue's paths.
QString movedPath(const QString& strPath, const QString& strOld, const QString& strNew)
{
    QString strMoved;
    // With "/p/a" now "/p/b", "/p/a/x.jpg" becomes "/p/b/x.jpg", while "/p/ab" gives null because
    // no slash follows the prefix. Equality is tested first, so a path that reaches the second
    // test with this prefix is longer than it and has a character at that position.
    if (strPath == strOld)
        strMoved = strNew;
    else if (strPath.startsWith(strOld) && strPath.at(strOld.size()) == QLatin1Char('/'))
        strMoved = strNew + strPath.mid(strOld.size());
    else
        return QString();
    return strMoved.size() < COvideraDB::MAX_PATH_LENGTH ? strMoved : QString();
}
} // namespace

void COvideraDB::setNotifier(ICatalogNotifier* pNotifier)
{
    m_pNotifier.store(pNotifier);
}

ICatalogNotifier* COvideraDB::notifier() const
{
    return m_pNotifier.load();
}

void COvideraDB::tellFolder(quint64 nFolderId)
{
    // One load serves both the test and the call, so setNotifier can put null there in between
    // without harm to this call. It does not wait for calls under way, so a notifier has to
    // outlive them.
    if (ICatalogNotifier* pNotifier = m_pNotifier.load())
        pNotifier->notifyFolder(nFolderId);
}

void COvideraDB::tellImage(quint64 nImageId, bool bReload, qint64 nDateTaken)
{
    if (ICatalogNotifier* pNotifier = m_pNotifier.load())
        pNotifier->notifyImage(nImageId, bReload, nDateTaken);
}

void COvideraDB::tellResetFolder(quint64 nFolderId)
{
    if (ICatalogNotifier* pNotifier = m_pNotifier.load())
        pNotifier->resetFolder(nFolderId);
}

void COvideraDB::tellKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly)
{
    if (ICatalogNotifier* pNotifier = m_pNotifier.load())
        pNotifier->setKeywords(nImageId, lstTags, bAddOnly);
}

quint64 COvideraDB::itemID(const QString& strPath, DB_ITEM eItem)
{
    // Stays 0 when no row has the path, which callers take as not found.
    quint64 nId = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM %1 WHERE FullPath=?1").arg(itemTable(eItem)), {strPath},
          DBREAD::value(nId));
    return nId;
}

quint64 COvideraDB::folderID(const QString& strPath)
{
    return itemID(strPath, DBI_FOLDER);
}

quint64 COvideraDB::imageID(const QString& strPath)
{
    return itemID(strPath, DBI_IMAGE);
}

QString COvideraDB::fullPath(quint64 nId, DB_ITEM eItem)
{
    QString strPath;
    execW(DBC_MAIN, QStringLiteral("SELECT FullPath FROM %1 WHERE ID=?1").arg(itemTable(eItem)), {nId},
          DBREAD::value(strPath));
    return strPath;
}

// Gives the id of the folder that is already there or of a new row, and 0 when the insert fails.
// Without a path there is no look-up at all, so callers that add albums, tags or calendar folders
// must search first, under the same lock.
quint64 COvideraDB::addFolder(quint64 nParent, DB_FOLDER_TYPES eType, const QString& strName,
                              const QString& strFullPath, bool* pbExisted)
{
    // From the look-up to the link, so that two threads adding one folder under one parent share a row.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const bool bHasPath = !strFullPath.isEmpty();
    quint64 nRemembered = 0;
    if (bHasPath && eType == FT_DESKTOP)
    {
        // A desktop folder may stand under several parents, with one row for each. An existing row
        // therefore counts as found only when it is linked to nParent; otherwise a further row is
        // made and filled from a remembered one.
        std::stack<quint64> stackPlaces;
        folderIDsByPath(strFullPath, stackPlaces, false);
        if (!stackPlaces.empty())
            nRemembered = stackPlaces.top();
        for (; !stackPlaces.empty(); stackPlaces.pop())
        {
            quint64 nLinked = 0;
            execW(DBC_MAIN, QStringLiteral("SELECT IDParent FROM FolderTree WHERE IDChild=?1 AND IDParent=?2"),
                  {stackPlaces.top(), nParent}, DBREAD::value(nLinked));
            if (nLinked != 0)
            {
                if (pbExisted)
                    *pbExisted = true;
                return stackPlaces.top();
            }
        }
    }
    else if (bHasPath)
    {
        quint64 nFound = 0;
        // Other types have one row per path, whatever its parent.
        execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE FullPath=?1"), {strFullPath},
              DBREAD::value(nFound));
        if (nFound != 0)
        {
            if (pbExisted)
                *pbExisted = true;
            return nFound;
        }
    }

    if (pbExisted)
        *pbExisted = false;
    // A folder without a path stores a single space. It holds no slash, so renameFolder refuses
    // such a folder.
    const quint64 nNew =
        quint64(insertW(DBC_MAIN, QStringLiteral("INSERT INTO FolderNames (Name, TYPE, FullPath) VALUES(?1, ?2, ?3)"),
                        {strName, int(eType), bHasPath ? strFullPath : QStringLiteral(" ")}));
    if (nNew == 0)
        return 0;
    execW(DBC_MAIN,
          QStringLiteral("INSERT INTO FolderTree (IDParent, IDChild) VALUES('%1', '%2')").arg(nParent).arg(nNew));

    // Every place of a folder shows the same pictures.
    if (nRemembered != 0)
    {
        // The links are copied from one earlier place. If folder 20 holds pictures 7 and 8 and the
        // same path is added under another parent as 31, then 31 is linked to 7 and 8 too.
        QList<quint64> lstImages;
        execW(DBC_MAIN, QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=%1").arg(nRemembered), {},
              DBREAD::append(lstImages));
        for (const quint64 nImage : std::as_const(lstImages))
            addToFolder(nNew, nImage, FT_DESKTOP);
    }
    return nNew;
}

quint64 COvideraDB::computerFolderID()
{
    // Zero means not known yet. Two threads may both get past this test, but addFolder looks up by
    // path under its lock, so the second finds the row of the first. A failed add stores 0 again,
    // and the next call retries.
    const quint64 nCached = m_nComputerFolderId.load();
    if (nCached != 0)
        return nCached;
    const quint64 nId = addFolder(FT_DESKTOP, FT_DESKTOP, platform::shell::computerDisplayName(),
                                  platform::shell::computerParsingName());
    m_nComputerFolderId.store(nId);
    return nId;
}

quint64 COvideraDB::addFolderChain(const QString& strPath, std::stack<quint64>* pStack)
{
    if (strPath.isEmpty() || !QFileInfo::exists(strPath))
        return 0;
    // On this branch pStack is left untouched.
    if (g_isNetworkPath(strPath))
        return addNetworkFolderChain(strPath);
    QList<platform::shell::SShellLevel> lstLevels = platform::shell::levelsToDesktop(strPath);
    if (lstLevels.isEmpty())
        return 0;
    if (pStack)
        pStack->push(FT_DESKTOP);
    // The desktop is root 1 itself.
    lstLevels.removeLast();
    // For the desktop itself no level is left, the loop does not run and root 1 is returned.
    quint64 nParent = FT_DESKTOP;
    // The levels run from the folder up to the desktop, so they are walked backwards: each
    // addFolder needs the id of the parent made just before. The folder itself ends on top of
    // pStack. When a level fails, those above it stay in the catalogue and on the stack.
    for (auto it = lstLevels.crbegin(); it != lstLevels.crend(); ++it)
    {
        nParent = addFolder(nParent, FT_DESKTOP, it->strDisplayName, it->strPath);
        if (nParent == 0)
            return 0;
        if (pStack)
            pStack->push(nParent);
    }
    return nParent;
}

void COvideraDB::parentChain(quint64 nId, std::stack<quint64>& stackOut)
{
    // The favourites have a fixed place under the tags root, so no query is needed.
    if (nId == FT_FAVORITES)
    {
        stackOut.push(FT_FAVORITES);
        stackOut.push(FT_KEYWORDS);
        return;
    }
    // The folder goes in first and its root last, so popping yields the way down. For 35 under 20
    // under 1, the pops give 1, 20, 35.
    stackOut.push(nId);
    // A loop in a damaged tree would otherwise never end.
    QSet<quint64> setSeen{nId};
    for (quint64 nCurrent = nId;;)
    {
        quint64 nParent = 0;
        execW(DBC_MAIN, QStringLiteral("select IDParent from FolderTree where IDChild=%1").arg(nCurrent), {},
              DBREAD::value(nParent));
        if (nParent == 0 || setSeen.contains(nParent))
            return;
        setSeen.insert(nParent);
        stackOut.push(nParent);
        nCurrent = nParent;
    }
}

int COvideraDB::folderSubtree(quint64 nId, std::stack<quint64>& stackOut)
{
    // The stack may already hold ids from the caller; the result counts just those pushed here,
    // nId among them.
    const size_t nBefore = stackOut.size();
    std::stack<quint64> stackWork;
    QSet<quint64> setSeen{nId};
    stackOut.push(nId);
    stackWork.push(nId);
    while (!stackWork.empty())
    {
        const quint64 nCurrent = stackWork.top();
        stackWork.pop();
        QList<quint64> lstChildren;
        execW(DBC_MAIN, QStringLiteral("SELECT IDChild FROM FolderTree WHERE IDParent=%1").arg(nCurrent), {},
              DBREAD::append(lstChildren));
        for (const quint64 nChild : std::as_const(lstChildren))
        {
            if (setSeen.contains(nChild))
                continue;
            setSeen.insert(nChild);
            // An id is pushed when it is found, so it always lies above the parent it was found
            // through. Popping stackOut thus meets children before that parent, the order in which
            // the removals delete.
            stackOut.push(nChild);
            stackWork.push(nChild);
        }
    }
    return int(stackOut.size() - nBefore);
}

int COvideraDB::foldersByPathPrefix(const QString& strPath, std::stack<quint64>& stackOut)
{
    if (strPath.isEmpty())
        return 0;
    // Whole components: "/p/Pics" must not take "/p/Pictures"; "/" takes every path.
    QString strFolder = strPath;
    // "/p/Pics/" becomes "/p/Pics". A lone "/" becomes empty, and the prefix bound below is then
    // "/", which every absolute path begins with.
    while (strFolder.endsWith(QLatin1Char('/')))
        strFolder.chop(1);
    const size_t nBefore = stackOut.size();
    // The prefix is compared with substr, not LIKE, where "%" and "_" in a folder name would act
    // as wildcards and ASCII case would be ignored by default.
    execW(DBC_MAIN,
          QStringLiteral("SELECT ID FROM FolderNames WHERE TYPE=%1 AND (FullPath=?1 OR substr(FullPath, 1, "
                         "length(?2))=?2)")
              .arg(int(FT_DESKTOP)),
          {strFolder, strFolder + QLatin1Char('/')}, DBREAD::append(stackOut));
    return int(stackOut.size() - nBefore);
}

// Changes names and paths in the catalogue alone; nothing on disk is renamed here.
bool COvideraDB::renameFolder(quint64 nId, const QString& strNewName)
{
    // A name from outside must not move the folder elsewhere.
    if (strNewName.isEmpty() || strNewName.contains(QLatin1Char('/')) || strNewName == QLatin1String(".") ||
        strNewName == QLatin1String(".."))
        return false;
    const QString strOld = fullPath(nId, DBI_FOLDER);
    if (strOld.isEmpty())
        return false;
    const int nSlash = int(strOld.lastIndexOf(QLatin1Char('/')));
    if (nSlash < 0)
        return false;
    // For "/p/a" the last slash is at 2, so left(3) keeps "/p/" and the new name "b" gives "/p/b".
    const QString strNew = strOld.left(nSlash + 1) + strNewName;
    if (strNew.size() >= MAX_PATH_LENGTH)
        return false;

    QList<quint64> lstPlaces;
    // Every row with the old path is renamed together, each with its own subtree. The set drops a
    // folder that is reached through more than one place.
    folderIDListByPath(strOld, lstPlaces);
    QList<quint64> lstFolders;
    QSet<quint64> setFolders;
    QStringList lstTerms;
    for (const quint64 nPlace : std::as_const(lstPlaces))
    {
        lstTerms << QStringLiteral(" ID=%1 ").arg(nPlace);
        std::stack<quint64> stackSubtree;
        folderSubtree(nPlace, stackSubtree);
        for (; !stackSubtree.empty(); stackSubtree.pop())
            if (!setFolders.contains(stackSubtree.top()))
            {
                setFolders.insert(stackSubtree.top());
                lstFolders.append(stackSubtree.top());
            }
    }
    if (lstTerms.isEmpty())
        return false;

    QList<quint64> lstImages;
    QSet<quint64> setImages;
    beginTransaction();
    // Just the places themselves get the new name. Folders below keep theirs and change only in
    // FullPath.
    execW(DBC_MAIN, QStringLiteral("UPDATE FolderNames SET Name=?1 WHERE ") + lstTerms.join(QStringLiteral(" OR ")),
          {strNewName});
    for (const quint64 nFolder : std::as_const(lstFolders))
    {
        // The tree can lead to a folder whose path does not lie under strOld. Its path is left as
        // it is, and its pictures are not visited through it.
        const QString strMoved = movedPath(fullPath(nFolder, DBI_FOLDER), strOld, strNew);
        if (strMoved.isNull())
            continue;
        execW(DBC_MAIN, QStringLiteral("UPDATE FolderNames SET FullPath=?1 WHERE ID=%1").arg(nFolder), {strMoved});
        std::vector<std::pair<quint64, QString>> vecImages;
        execW(DBC_MAIN,
              QStringLiteral("SELECT ID, FullPath FROM Images WHERE ID IN (SELECT IDImage FROM FolderList WHERE "
                             "IDFolder=%1)")
                  .arg(nFolder),
              {}, DBREAD::append(vecImages));
        for (const auto& [nImage, strImagePath] : vecImages)
        {
            // A picture linked to several of these folders is handled once, so that it is also
            // notified once.
            if (setImages.contains(nImage))
                continue;
            setImages.insert(nImage);
            const QString strImageMoved = movedPath(strImagePath, strOld, strNew);
            if (strImageMoved.isNull())
                continue;
            execW(DBC_MAIN, QStringLiteral("UPDATE Images SET FullPath=?1 WHERE ID=%1").arg(nImage), {strImageMoved});
            lstImages.append(nImage);
        }
    }
    // A rename the file refused was rolled back whole: the views keep showing the old names.
    if (!endTransaction())
        return false;

    for (const quint64 nImage : std::as_const(lstImages))
        tellImage(nImage, false, 0);
    for (const quint64 nPlace : std::as_const(lstPlaces))
        tellFolder(nPlace);
    return true;
}

bool COvideraDB::setFolderName(quint64 nId, const QString& strName)
{
    if (strName.isEmpty())
        return false;
    // Changes the name only: unlike renameFolder it leaves the paths of the folder, its subtree
    // and its pictures as they are.
    if (!setName(nId, DBI_FOLDER, strName))
        return false;
    QList<quint64> lstImages;
    execW(DBC_MAIN, QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=%1").arg(nId), {},
          DBREAD::append(lstImages));
    for (const quint64 nImage : std::as_const(lstImages))
        tellImage(nImage, false, 0);
    return true;
}

void COvideraDB::deleteFolderRows(quint64 nFolder)
{
    // One hold for the four deletes, so that no other user of this lock meets a folder with half
    // its rows gone. Rows in Images are not touched, and the links go both where the folder is
    // parent and where it is child. Subfolders lose their parent here, so callers must have
    // collected the subtree before.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderList WHERE IDFolder=%1").arg(nFolder));
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderTree WHERE IDParent=%1 OR IDChild=%1").arg(nFolder));
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderMetadata WHERE IDItem=%1").arg(nFolder));
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderNames WHERE ID=%1").arg(nFolder));
}

bool COvideraDB::removeFolder(quint64 nId)
{
    // Favourites is a fixed folder, which folderExists reports as present without asking the
    // catalogue.
    if (nId == FT_FAVORITES)
        return false;
    // Collected in full before the first delete, since deleteFolderRows removes the links that the
    // walk follows.
    std::stack<quint64> stackSubtree;
    if (folderSubtree(nId, stackSubtree) == 0)
        return false;
    beginTransaction();
    for (; !stackSubtree.empty(); stackSubtree.pop())
    {
        deleteFolderRows(stackSubtree.top());
    }
    return endTransaction();
}

// Removes the pictures of the whole subtree from the catalogue. With bRemoveFolders false the
// folders themselves stay, emptied. No notice is sent and no emptied tag or calendar folder is
// cleaned up here; pFolders, when given, collects the folders that held the pictures, for the
// caller to act on.
bool COvideraDB::removeFolderWithImages(quint64 nId, std::set<quint64>* pFolders, bool bRemoveFolders)
{
    std::stack<quint64> stackSubtree;
    if (folderSubtree(nId, stackSubtree) == 0)
        return false;
    beginTransaction();
    for (; !stackSubtree.empty(); stackSubtree.pop())
    {
        const quint64 nFolder = stackSubtree.top();
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (pFolders)
        {
            QList<quint64> lstImages;
            execW(DBC_MAIN, QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=%1").arg(nFolder), {},
                  DBREAD::append(lstImages));
            for (const quint64 nImage : std::as_const(lstImages))
            {
                std::stack<quint64> stackHolders;
                // The holders are asked for before the deletes below, after which no link would
                // name them.
                imageFolders(nImage, stackHolders, false);
                for (; !stackHolders.empty(); stackHolders.pop())
                    pFolders->insert(stackHolders.top());
            }
        }
        // Pictures first, while their links still name them; the links go last.
        const QString strImages = QStringLiteral("(SELECT IDImage FROM FolderList WHERE IDFolder=%1)").arg(nFolder);
        execW(DBC_MAIN, QStringLiteral("DELETE FROM Images WHERE ID IN ") + strImages);
        execW(DBC_MAIN, QStringLiteral("DELETE FROM Metadata WHERE IDItem IN ") + strImages);
        // Goes by picture, not by folder: if picture 7 is in folder 20, in a tag and in a calendar
        // day, all its links go, not just the one to 20.
        execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderList WHERE IDImage IN ") + strImages);
        if (bRemoveFolders)
            deleteFolderRows(nFolder);
    }
    return endTransaction();
}

bool COvideraDB::removeFolderByPath(const QString& strPath, std::set<quint64>* pFolders)
{
    const quint64 nId = folderID(strPath);
    // An unknown path returns before any transaction is begun.
    if (nId == 0)
        return false;
    return removeFolderWithImages(nId, pFolders, true);
}

bool COvideraDB::isSpecialShellFolder(const QString& strName)
{
    return platform::shell::isSpecialFolder(strName);
}
