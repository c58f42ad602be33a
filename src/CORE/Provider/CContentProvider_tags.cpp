// Tags and albums: a picture's tags (also written into its file as keywords, for the GUI's changes by the
// keyword writer on the task runner), the name lists of the completers, albums and the album dialog, and
// the folders a set of pictures shares.

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSet>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Provider/CContentProvider.h"
#include "Provider/CKeywordWriter.h"
#include "tools/CLogger.h"

// Splits at commas and trims each name. " sea, ,sun," gives " sea", " " and "sun"; the blank part
// is dropped only after trimming, which leaves "sea" and "sun". Repeated names are kept.
QStringList g_splitKeywords(const QString& strText)
{
    QStringList lstNames;
    const QStringList lstParts = strText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& strPart : lstParts)
    {
        const QString strName = strPart.trimmed();
        if (!strName.isEmpty())
            lstNames << strName;
    }
    return lstNames;
}

// A tag's item is cached with the keyword root as its parent, so the key needs both ids. A tag
// that is not cached is left alone.
void CContentProvider::invalidateTag(quint64 nTagId)
{
    const FolderItemContainer item = _cachedFolder(g_folderKeyOfIds(nTagId, COvideraDB::FT_KEYWORDS));
    if (!item.isEmpty())
        item.getIface()->invalidate();
}

// With bAddOnly the names are only added. Otherwise tags missing from the list are unlinked first:
// a picture with "sea" and "sun" given "sun", "sky" loses "sea", keeps "sun" untouched and gains
// "sky". It changes the catalogue directly, so callers run it inside a catalogue change.
void CContentProvider::linkTags(quint64 nImageId, const QStringList& lstTags, bool bAddOnly)
{
    QSet<QString> setKept;
    if (!bAddOnly)
    {
        const QList<QPair<quint64, QString>> lstCurrent = m_pCatalog->imageKeywords(nImageId);
        for (const auto& tag : lstCurrent)
        {
            // This comparison is case-sensitive: "Sea" does not keep "sea", which is removed here
            // and linked again below.
            if (lstTags.contains(tag.second))
            {
                setKept.insert(tag.second);
                continue;
            }
            m_pCatalog->removeFromFolder(tag.first, nImageId);
            // Counted after the unlinking: a tag that has just lost its last picture is deleted,
            // while one still in use is only refreshed.
            if (m_pCatalog->imageCount(tag.first) != 0)
                invalidateTag(tag.first);
            else
                m_pCatalog->removeFolder(tag.first);
        }
    }
    // The catalogue finds tags in any letter case: a name that differs from a removed tag only in case is
    // linked after the removal, so the picture stays tagged.
    for (const QString& strName : lstTags)
    {
        if (setKept.contains(strName))
            continue;
        const quint64 nTagId = m_pCatalog->keywordID(strName, true);
        // A name that yields no tag id is passed over, and the remaining names are still linked.
        if (nTagId == 0)
            continue;
        m_pCatalog->addToKeyword(nTagId, nImageId);
        invalidateTag(nTagId);
    }
}

// Packs linkTags as a catalogue change. Id, names and flag are captured by value because a queued
// change may run after the caller has returned.
COvideraDB::FChange CContentProvider::tagLinking(quint64 nImageId, const QStringList& lstTags, bool bAddOnly)
{
    return [this, nImageId, lstTags, bAddOnly]
    {
        linkTags(nImageId, lstTags, bAddOnly);
        return true;
    };
}

// Each tag change is one catalogue change: made at once, or, while another program holds the catalogue,
// kept whole in its write queue. The views and the file rewrite follow once it is made, so that neither
// reads a catalogue without it.
void CContentProvider::setKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly)
{
    m_pCatalog->change(tagLinking(nImageId, lstTags, bAddOnly),
                       [this, nImageId]
                       {
                           notifyFolder(COvideraDB::FT_KEYWORDS);
                           // False can mean that the check has just removed the picture from the
                           // catalogue, so there is nothing to write or refresh. Here the file is
                           // written directly in the follow-up, not through the keyword writer.
                           if (checkImageFile(nImageId))
                           {
                               m_pCatalog->writeKeywords(nImageId);
                               notifyImage(nImageId, false, 0);
                           }
                       });
}

// Same catalogue change as the overload by id, but the file is left to the keyword writer, so the
// caller does not wait for it to be rewritten.
void CContentProvider::setKeywords(ImageItemContainer image, const QStringList& lstTags, bool bAddOnly)
{
    if (image.isEmpty())
        return;
    // The follow-up captures the id alone, so a waiting change does not hold on to the item.
    const quint64 nImageId = image.getIface()->id();
    m_pCatalog->change(tagLinking(nImageId, lstTags, bAddOnly),
                       [this, nImageId]
                       {
                           notifyFolder(COvideraDB::FT_KEYWORDS);
                           notifyImage(nImageId, false, 0);
                           writeKeywordsLater({nImageId});
                       });
}

// Tags all the pictures in a single catalogue change and never removes a tag. The keyword root is
// refreshed once for the whole set, then each picture, and the files are handed to the writer
// together.
void CContentProvider::addKeywords(const QList<quint64>& lstImageIds, const QStringList& lstTags)
{
    if (lstImageIds.isEmpty() || lstTags.isEmpty())
        return;
    m_pCatalog->change(
        [this, lstImageIds, lstTags]
        {
            for (const quint64 nImageId : lstImageIds)
                linkTags(nImageId, lstTags, true);
            return true;
        },
        [this, lstImageIds]
        {
            notifyFolder(COvideraDB::FT_KEYWORDS);
            for (const quint64 nImageId : lstImageIds)
                notifyImage(nImageId, false, 0);
            writeKeywordsLater(lstImageIds);
        });
}

// Creates the writer on first use. The mutex keeps two threads that ask at the same time from each
// making one; later calls return the same object.
CKeywordWriter& CContentProvider::keywordWriter()
{
    QMutexLocker locker(&m_oWriterMutex);
    if (m_pKeywordWriter.isEmpty())
    {
        // Both run on the writer's worker, with no lock of the provider's held.
        auto fnWrite = [this](quint64 nImageId)
        {
            if (!checkImageFile(nImageId))
                return;
            m_pCatalog->writeKeywords(nImageId);
            notifyImage(nImageId, false, 0);
        };
        auto fnRestore = [this](quint64 nImageId)
        {
            // The file keeps what it holds, and the picture's tags become those again.
            QStringList lstTags;
            // If the file's keywords can't be read, the catalogue keeps its tags; going on would
            // replace them with an empty or partial list.
            if (!m_pCatalog->fileKeywords(nImageId, lstTags))
                return;
            // The follow-up only refreshes the views. It does not queue the file again, since the
            // tags have just been taken from it.
            m_pCatalog->change(tagLinking(nImageId, lstTags, false),
                               [this, nImageId]
                               {
                                   notifyFolder(COvideraDB::FT_KEYWORDS);
                                   notifyImage(nImageId, false, 0);
                               });
        };
        m_pKeywordWriter = TIfaceContainer<CKeywordWriter>(new CKeywordWriter(fnWrite, fnRestore), false);
        // Its progress window and queued slots belong to the GUI thread, whichever thread asked first.
        if (QCoreApplication* pApp = QCoreApplication::instance())
            m_pKeywordWriter->moveToThread(pApp->thread());
    }
    return *m_pKeywordWriter.getIface();
}

void CContentProvider::writeKeywordsLater(const QList<quint64>& lstImageIds)
{
    QList<quint64> lstIds;
    lstIds.reserve(lstImageIds.size());
    // Id 0 and temporary ids are dropped before anything is queued.
    for (const quint64 nId : lstImageIds)
        if (nId != 0 && !isTemporaryId(nId))
            lstIds << nId;
    // With nothing left to write, the writer isn't even created.
    if (!lstIds.isEmpty())
        keywordWriter().enqueue(lstIds);
}

QStringList CContentProvider::imageKeywords(quint64 nImageId)
{
    QStringList lstNames;
    const QList<QPair<quint64, QString>> lstTags = m_pCatalog->imageKeywords(nImageId);
    for (const auto& tag : lstTags)
    {
        // Favourites can come back from the catalogue among the tags, but are left out of the
        // names given to callers.
        if (tag.first != COvideraDB::FT_FAVORITES)
            lstNames << tag.second;
    }
    return lstNames;
}

QStringList CContentProvider::imageKeywords(ImageItemContainer image)
{
    return image.isEmpty() ? QStringList() : imageKeywords(image.getIface()->id());
}

QStringList CContentProvider::keywordNames()
{
    return m_pCatalog->allKeywordNames();
}

// An unknown name gives an empty container. A known tag is returned as a child of the keyword
// root, which therefore has to be available.
FolderItemContainer CContentProvider::keyword(const QString& strName)
{
    const quint64 nId = m_pCatalog->findKeyword(strName);
    if (nId == 0)
        return FolderItemContainer();
    const FolderItemContainer root = rootFolders(COvideraDB::FT_KEYWORDS);
    if (root.isEmpty())
    {
        ASSERT(!root.isEmpty());
        return FolderItemContainer();
    }
    return folderItem(nId, root);
}

// The albums are the children of the events root, sorted by name, and their items are built with
// that root as parent.
QList<FolderItemContainer> CContentProvider::albums()
{
    const FolderItemContainer root = rootFolders(COvideraDB::FT_EVENTS);
    if (root.isEmpty())
    {
        ASSERT(!root.isEmpty());
        return {};
    }
    std::stack<quint64> stackIds;
    m_pCatalog->childFolders(COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS, stackIds, QLM::SORT_BY_NAME, nullptr);
    return _folderItems(root, COvideraDB::FT_EVENTS, stackIds);
}

// The two lists run in parallel: the name at position i belongs to the id at position i. Ids are
// appended, so this holds only if lstIds comes in empty.
QStringList CContentProvider::albumNamesAndIds(QList<quint64>& lstIds)
{
    QStringList lstNames;
    const QList<quint64> lstAlbums = m_pCatalog->allEvents();
    for (const quint64 nId : lstAlbums)
    {
        lstNames << m_pCatalog->name(nId, COvideraDB::DBI_FOLDER);
        lstIds << nId;
    }
    return lstNames;
}

// All the pictures go in with one change. The album and the events root are refreshed in the
// follow-up, once the change is made; both lambdas hold copies because they may run later.
void CContentProvider::addToAlbum(quint64 nAlbumId, const QList<quint64>& lstImages)
{
    m_pCatalog->change(
        [this, nAlbumId, lstImages]
        {
            for (const quint64 nImageId : lstImages)
                m_pCatalog->addToFolder(nAlbumId, nImageId, COvideraDB::FT_EVENTS);
            return true;
        },
        [this, nAlbumId]
        {
            notifyFolder(nAlbumId);
            notifyFolder(COvideraDB::FT_EVENTS);
        });
}

// The dialogs come from outside through these factories. Until this one is set, createAlbum logs a
// message and returns 0.
void CContentProvider::setAlbumDialogFactory(FImportSettingsWindowFactory fnFactory)
{
    m_fnAlbumDialogFactory = std::move(fnFactory);
}

void CContentProvider::setAlbumEditDialogFactory(FAlbumEditWindowFactory fnFactory)
{
    m_fnAlbumEditDialogFactory = std::move(fnFactory);
}

// The caller owns the dialog and has to run it itself. Null is returned when no factory is set.
std::unique_ptr<IImportSettingsWindow> CContentProvider::albumEditDialog(quint64 nAlbumId, QWidget* pParent)
{
    if (!m_fnAlbumEditDialogFactory)
    {
        LOG(1, "CContentProvider::albumEditDialog: no album dialog");
        return nullptr;
    }
    return m_fnAlbumEditDialogFactory(nAlbumId, pParent);
}

// Returns the new album's id. The result is 0 if there is no dialog, the user cancels, the name is
// empty or already taken, or the catalogue change was not made.
qint64 CContentProvider::createAlbum(const QList<quint64>& lstImages, QWidget* pParent)
{
    if (!m_fnAlbumDialogFactory)
    {
        LOG(1, "CContentProvider::createAlbum: no album dialog");
        return 0;
    }
    const std::unique_ptr<IImportSettingsWindow> pDialog = m_fnAlbumDialogFactory(lstImages, pParent);
    if (!pDialog || pDialog->exec() != IImportSettingsWindow::c_nAccepted)
        return 0;
    const QString strName = pDialog->albumName();
    const qint64 nDate = pDialog->date();
    const QString strPlace = pDialog->place();
    const QString strTitle = QStringLiteral("Создание альбома");
    if (strName.isEmpty())
    {
        CCmdManager::showInformation(pParent, strTitle, QStringLiteral("Вы не задали название для альбома"));
        return 0;
    }
    // The album with its date, place and pictures is made whole at once or not at all: it is shown and
    // selected only once it is stored. While another program holds the catalogue the user hears so and
    // no album appears.
    bool bExisted = false;
    quint64 nId = 0;
    // The lambda captures by reference, which works only because changeNow does not keep it for
    // later. A queued change would need copies, as in addToAlbum.
    const COvideraDB::CHANGE_RESULT eMade = m_pCatalog->changeNow(
        [&]
        {
            nId = m_pCatalog->addEvent(COvideraDB::FT_EVENTS, strName, &bExisted);
            // A name already in use skips the date, place and pictures, yet returns true: the
            // CR_DONE test comes before the message about the existing album. An id of 0 returns
            // false.
            if (bExisted || nId == 0)
                return bExisted;
            m_pCatalog->setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate),
                                     quint64(nDate));
            if (!strPlace.isEmpty())
                m_pCatalog->setEventPlace(nId, strPlace);
            for (const quint64 nImageId : lstImages)
                m_pCatalog->addToFolder(nId, nImageId, COvideraDB::FT_EVENTS);
            return true;
        });
    if (eMade != COvideraDB::CR_DONE)
        return 0;
    if (bExisted)
    {
        CCmdManager::showInformation(pParent, strTitle, QStringLiteral("Альбом с таким названием уже существует"));
        return 0;
    }
    if (nId == 0)
        return 0;

    // An album made without pictures is neither tagged nor selected; only the events root below is
    // refreshed.
    if (!lstImages.isEmpty())
    {
        notifyFolder(nId);
        // The tags are one change of their own; their files follow in the keyword writer.
        const QStringList lstTags = pDialog->tags();
        if (!lstTags.isEmpty())
            addKeywords(lstImages, lstTags);
        selectFolder(folderItem(nId, rootFolders(COvideraDB::FT_EVENTS)), false);
    }
    notifyFolder(COvideraDB::FT_EVENTS);
    return qint64(nId);
}

QStringList CContentProvider::placeNames()
{
    return m_pCatalog->allEventPlaces();
}

// Finds the folders of one kind that the given pictures share. Empty handles are ignored, and the
// root is fetched only if the catalogue found a shared folder.
QList<FolderItemContainer> CContentProvider::commonFolders(const QList<ImageItemContainer>& lstImages, int nType)
{
    std::stack<quint64> stackImages;
    for (const ImageItemContainer& image : lstImages)
    {
        if (!image.isEmpty())
            stackImages.push(image.getIface()->id());
    }
    std::stack<quint64> stackIds;
    m_pCatalog->commonFolders(stackImages, nType, stackIds);
    if (stackIds.empty())
        return {};
    const FolderItemContainer root = rootFolders(nType);
    if (root.isEmpty())
    {
        ASSERT(!root.isEmpty());
        return {};
    }
    return _folderItems(root, root.getIface()->type(), stackIds);
}

void CContentProvider::selectFolder(const FolderItemContainer& folder, bool bStartEditor)
{
    SSelectFolderData data;
    // The command gets a pointer to this local, so a receiver must copy what it wants to keep
    // beyond the call.
    data.folder = folder;
    data.bStartEditor = bStartEditor;
    CCmdManager::getInstance().runCommand(QLM::CMD_SELECT_FOLDER, true, &data, false);
}

void CContentProvider::showInformation(const QString& strTitle, const QString& strText)
{
    // The receiver gets one list with the title at index 0 and the text at index 1. It is a local
    // too, valid only until this method returns.
    QStringList lstTexts{strTitle, strText};
    CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_INFORMATION, true, &lstTexts, false);
}
