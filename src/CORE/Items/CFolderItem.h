#pragma once

// The in-memory object of one catalogue folder: a file-system folder, an album, a calendar date, a tag,
// the import list, a web-service folder or one of the roots. The trees, the thumbnail list, the browser
// and the dialogs show its name and icon, list its children and count its pictures through it. The item
// is keyed by its id together with the parent it was listed under, so one folder linked under two
// parents is two items.
//
// Children are listed synchronously on the calling thread or, asked asynchronously, by the item itself
// as a task of priority 1000 on a worker. The child list and the picture count are guarded by the
// subclass lock, which is never held while the provider is called.
//
// A parent holds its children; a child holds only a weak link to its parent, so a dropped tree is freed
// whole. parent() gives a strong handle (empty once the parent is gone): whoever walks up the chain holds
// each folder it reaches for as long as it looks at it.

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

#include "Items/CAbstractItem.h"

class QWidget;

class CFolderItem : public CAbstractItem
{
    Q_OBJECT

public:
    // Task contexts.
    static constexpr quintptr TC_LOAD_CHILDREN = 0;
    static constexpr quintptr TC_NOTHING = 1;
    static constexpr int c_nTaskPriority = 1000;

    CFolderItem(quint64 nId, int nType, CFolderItem* pParent, QObject* pQParent = nullptr);
    ~CFolderItem() override;

    // COvideraDB::DB_FOLDER_TYPES; a root's id equals its type.
    int type() const { return m_nType; }
    TIfaceContainer<CFolderItem> parent() const;
    // The id of the parent the item was listed under, 0 for none; known even once the parent is gone.
    quint64 parentId() const { return m_nParentId; }

    // The cached children; empty while they load in the background (bAsync) or when there are none,
    // which both count as "not loaded": a folder without children asks again on every call.
    QList<TIfaceContainer<CFolderItem>> childFolders(bool bAsync);

    void setFilter(const QString& strFilter);
    QString filter() const;
    void setSorting(int nSorting);
    int sorting() const;

    // 0 or less counts as "not fetched": an empty folder asks the provider on every call.
    int imagesCount();
    void resetImagesCount();
    // A count the provider read for many folders at once; kept only while none is cached.
    void seedImagesCount(int nCount);

    // The desktop icon of a file-system folder (GUI thread only).
    QIcon icon();

    // What a tree row asks of its folder on every layout and paint: whether it may be deleted and, for a
    // disk folder, whether it holds subfolders on disk. Worked out on first use, or on the worker that
    // loads the folder's level (prefetchRow, with the count and the icon's key), and kept until the
    // folder's next invalidate().
    bool rowCanDelete();
    bool rowHasSubfolders();
    void prefetchRow();
    // prefetchRow of each folder; a large level on several threads at once.
    static void prefetchRows(const QList<TIfaceContainer<CFolderItem>>& lstFolders);

    // name(bFullPath), except for calendar folders with bRaw false: their title, which shares the slot of
    // the name until invalidate().
    virtual QString displayName(bool bFullPath, bool bRaw);
    // The place of an event folder, straight from the catalogue.
    QString folderMetadataText();
    // The folder's name straight from the catalogue, bypassing the cache.
    QString dbName();

    bool canDelete();
    bool rename(const QString& strName);
    bool createChild(QWidget* pParent);
    // 0 done or nothing left to do, 1 refused or failed.
    int removeChild(TIfaceContainer<CFolderItem> child);

    void loadMetadata() override;
    void invalidate() override;

    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;

private:
    // What a child's weak link reaches: the item until its destruction begins, then null.
    struct SAnchor
    {
        QMutex oMutex;
        CFolderItem* pItem = nullptr;
    };

    int m_nImagesCount = 0;
    std::shared_ptr<SAnchor> m_pSelf;
    std::shared_ptr<SAnchor> m_pParent;
    quint64 m_nParentId = 0;
    int m_nType;
    QString m_strFilter;
    int m_nSorting = 0;
    QList<TIfaceContainer<CFolderItem>> m_lstChildren;
    // The row's answers (subclass lock; -1 unknown) and the number of invalidations, so that an answer
    // worked out across an invalidation is not kept.
    int m_nRowCanDelete = -1;
    int m_nRowHasSubfolders = -1;
    qint64 m_nIconKeyAhead = -1;
    quint64 m_nGeneration = 0;
    qint64 m_nIconKey = -1;
};

using FolderItemContainer = TIfaceContainer<CFolderItem>;
Q_DECLARE_METATYPE(FolderItemContainer)

// The folder cache's key: the decimal id, "_", and the parent's decimal id or 0 without a parent.
QString g_folderKey(quint64 nId, const TIfaceContainer<CFolderItem>& parent);
QString g_folderKeyOfIds(quint64 nId, quint64 nParentId);
