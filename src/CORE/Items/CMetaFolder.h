#pragma once

// A view's list of pictures: those of one or more folders (a selection in a tree) or those matching a
// search, restricted by the list's filters. The thumbnail list builds one per scene and asks it for its
// pictures asynchronously; the query runs on the task runner's dedicated conveyor and the result is kept
// until one of the folders changes. The viewer, editor and slide show read the same meta-folder's cache.
//
// images(true) is called on the GUI thread, the query runs on the dedicated conveyor (which calls
// images(false)); signal_ItemUpdated() is emitted there, so views connect queued. The count before the
// filters of a filtered list or a search is taken in the same pass, so that the GUI thread finds it with
// the list. The cached list and the
// queued flag are guarded by the lock, which is never held while the catalogue is asked.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"

struct SMetaFolderData
{
    QList<TIfaceContainer<CFolderItem>> lstFolders;
    // An explicit picture list (the export lists, under the services root): when given, it is the
    // meta-folder's answer as it stands, the catalogue is not asked and a folder change keeps it.
    QList<TIfaceContainer<CImageItem>> lstImages;
    // QLM::SEARCH_FIELDS keys; the catalogue ignores the folders when there are criteria.
    QHash<int, QString> mapSearchData;
    QHash<int, QString> mapFilterData;
    int eSortType = 0;
    bool bAscending = true;
    // Carried for the views that build descriptions; the meta-folder does not read it.
    bool bFlag = false;

    // A folder list or a search; both given is logged.
    bool isValid() const;
    // The explicit picture list does not take part.
    bool operator==(const SMetaFolderData& other) const;
};

class CMetaFolder : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    static constexpr int c_nTaskPriority = 1000;

    explicit CMetaFolder(const SMetaFolderData& data);
    ~CMetaFolder() override;

    const SMetaFolderData& data() const { return m_oData; }

    // The pictures: the explicit list when the description has one. Asynchronously a query is queued (once) and what
    // the cache holds is not returned unless it is current; *pbPending becomes true when a query was queued already,
    // false after a synchronous query, and stays as it was when this call queued one.
    // *pnAnswer numbers the query whose answer is returned: 0 when none is (a query is on its way, or the
    // list is the explicit one), so that a view tells an empty answer from none and merges each answer once
    // however many signals announce it.
    QList<TIfaceContainer<CImageItem>> images(bool bAsync, bool* pbPending = nullptr, quint64* pnAnswer = nullptr);
    // Before the filter restrictions: the folders' picture counts, or the size of the search's result (or of
    // the explicit list).
    int numberOfImagesWithoutFilter();
    // Whether the list can be taken as final: loaded, and no file-system folder still waiting for the scan.
    bool isComplete();
    // The last answer is empty because the catalogue was busy, not because the folders hold nothing.
    bool answeredBusy() const { return m_bBusyAnswer; }
    // The import list, which is asked afresh at every call (it changes under the import window without
    // a folder signal) and lives in memory, not in the catalogue.
    bool isImportList() const { return isImportRootAlone(); }
    bool isFiltered() const { return !m_oData.mapFilterData.isEmpty(); }
    bool isSearch() const { return !m_oData.mapSearchData.isEmpty(); }

    // The picture the list makes current once the selected ones vanish; 0 until one is stored.
    void setRememberedImageId(quint64 nImageId) { m_nRememberedImageId = nImageId; }
    quint64 rememberedImageId() const { return m_nRememberedImageId; }

    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;

public slots:
    // One of the folders changed: the result is forgotten and the change announced.
    void slot_ItemUpdated();

signals:
    void signal_ItemUpdated();

private:
    bool isImportRootAlone() const;
    // The count before the filters, asked of the catalogue.
    int countWithoutFilter();

    std::atomic<bool> m_bLoaded{false};
    SMetaFolderData m_oData;
    QMutex m_oLock;
    // The result of the last query, forgotten when a folder changes; the explicit list is kept apart.
    QList<TIfaceContainer<CImageItem>> m_lstCache;
    std::atomic<quint64> m_nRememberedImageId{0};
    bool m_bQueued = false;
    // The cache is the answer of a query that began after the last folder change.
    bool m_bFresh = false;
    // The queries whose answers were kept so far; the cache is the last one's.
    quint64 m_nAnswer = 0;
    std::atomic<bool> m_bEmptyResult{false};
    std::atomic<bool> m_bBusyAnswer{false};
    std::atomic<int> m_nCount{-1};
    // Counts the changes of the folders: a query that began before one does not keep its answer.
    std::atomic<quint64> m_nChanges{0};
};

using MetaFolderContainer = TIfaceContainer<CMetaFolder>;
