/*
 * Runs a deletion in two stages: a loop over pictures or folders that looks at the stop flag
 * before each one, then a closing stage that tidies up and notifies the provider even after a
 * stop. The window starts the work in its constructor; percentages come back to the progress bar
 * by signal, and the thread's end closes the dialog. Cancelling, closing and destroying the window
 * all go through stopThread(), which waits for the thread before deleting it.
 */
#include "CDeleteProcessWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <set>
#include <stack>

#include "ui_CDeleteProcessWindow.h"

#include "CCriticalSection.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "platform/Trash.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Guards g_fnOperation, which one thread may replace while a deletion on another reads it.
QMutex g_oOperationMutex;
CDeleteProcess::FFileOperation g_fnOperation;

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}
} // namespace

CDeleteProcess::CDeleteProcess(const QList<FolderItemContainer>& lstFolders, const QList<ImageItemContainer>& lstImages,
                               bool bRecycle, PROCESS_TYPE eType)
    : QThread(nullptr), m_lstFolders(lstFolders), m_lstImages(lstImages), m_bRecycle(bRecycle), m_eType(eType)
{
}

CDeleteProcess::~CDeleteProcess()
{
    // The wait has to happen here and not in a base destructor: run() uses this class's lists and
    // flag, which are gone once this body has ended.
    if (isRunning())
    {
        stop();
        wait();
    }
}

void CDeleteProcess::setFileOperation(FFileOperation fnOperation)
{
    QMutexLocker locker(&g_oOperationMutex);
    g_fnOperation = std::move(fnOperation);
}

bool CDeleteProcess::fileOperation(const QString& strPath, bool bRecycle)
{
    FFileOperation fnOperation;
    {
        // The function is copied under the lock and called after it is released, so a slow file
        // operation does not block setFileOperation().
        QMutexLocker locker(&g_oOperationMutex);
        fnOperation = g_fnOperation;
    }
    if (fnOperation)
        return fnOperation(strPath, bRecycle);
    // An empty path would name the working directory to the trash.
    if (strPath.isEmpty())
        return false;
    return bRecycle ? platform::moveToTrash(strPath) : QFile::remove(strPath);
}

void CDeleteProcess::run()
{
    execute();
}

void CDeleteProcess::stop()
{
    // Nothing sets the flag back, so an object stopped before its start skips the loops and does
    // only the closing stage.
    m_bStop.store(true);
}

void CDeleteProcess::progressStep(int nTotal)
{
    ++m_nDone;
    // The fraction is cut off, so 100 appears only with the last step. With 300 steps the first
    // two give 0, equal to the starting value, and emit nothing; the third emits 1. With 3 steps
    // the values are 33, 66 and 100.
    const int nPercent = int(m_nDone * 100.0 / nTotal);
    if (nPercent != m_nLastPercent)
    {
        m_nLastPercent = nPercent;
        emit signal_Percent(nPercent);
    }
}

void CDeleteProcess::execute()
{
    m_nDone = 0;
    m_nLastPercent = 0;
    if (m_eType == DELETE_FOLDERS)
    {
        deleteFolders();
        return;
    }
    deleteImages();
}

void CDeleteProcess::deleteImages()
{
    if (m_lstFolders.isEmpty() || m_lstFolders.first().isEmpty())
    {
        ASSERT(!m_lstFolders.isEmpty() && !m_lstFolders.first().isEmpty());
        return;
    }
    IProviderCatalog& catalog = provider().catalog();
    const int nKind = m_lstFolders.first()->type();
    // Each picture counts once per folder, so 2 folders and 50 pictures make 100 steps. Empty
    // containers count as steps too, otherwise the percentage would stop short of 100.
    const int nTotal = int(m_lstFolders.size() * m_lstImages.size());
    std::set<quint64> setChanged;

    for (const FolderItemContainer& folder : m_lstFolders)
    {
        if (m_bStop.load())
            break;
        const quint64 nFolderId = folder.isEmpty() ? 0 : folder.getIface()->id();
        for (const ImageItemContainer& image : m_lstImages)
        {
            if (m_bStop.load())
                break;
            if (!image.isEmpty())
            {
                CImageItem* pImage = image.getIface();
                const quint64 nImageId = pImage->id();
                // For an album only the membership goes; the picture's file and its catalogue
                // entry stay.
                if (nKind == COvideraDB::FT_EVENTS)
                    catalog.removeFromFolder(nFolderId, nImageId);
                else if (nKind == COvideraDB::FT_KEYWORDS)
                {
                    catalog.removeFromFolder(nFolderId, nImageId);
                    // A tag lives only as long as it has pictures.
                    if (catalog.imageCount(nFolderId) == 0)
                        catalog.removeFolder(nFolderId);
                }
                else
                {
                    // The folders holding the picture are collected while the catalogue still
                    // knows it; after removeImage() they could not be asked for. The set drops
                    // duplicates: pictures in folders 5, 9 and 9 lead to one notice for 5 and one
                    // for 9.
                    for (const quint64 nHolder : catalog.imageFolders(nImageId))
                        setChanged.insert(nHolder);
                    const QString strPath = pImage->name(true);
                    // Nobody reads or rewrites the file between its removal and the catalogue's.
                    CCriticalSectionLocker locker(catalog.imageLock(nImageId));
                    // The catalogue entry goes only when the file operation reports success. After
                    // a failure the picture stays in the catalogue, the step still counts and the
                    // loop goes on.
                    if (fileOperation(strPath, m_bRecycle))
                    {
                        catalog.removeImage(nImageId);
                        LOG(1, "%s%s", m_bRecycle ? "file recycled: " : "file removed: ", qPrintable(strPath));
                    }
                }
            }
            progressStep(nTotal);
        }
        // Also reached when a stop broke off the inner loop, so a folder that lost only some of
        // its pictures is still announced.
        if (nKind != COvideraDB::FT_DESKTOP)
            provider().notifyFolder(nFolderId);
    }

    // The end of the work runs after a stop as well.
    if (nKind == COvideraDB::FT_EVENTS)
        provider().notifyFolder(COvideraDB::FT_EVENTS);
    else if (nKind == COvideraDB::FT_KEYWORDS)
    {
        provider().notifyFolder(COvideraDB::FT_KEYWORDS);
        // Covers the whole list, including pictures a stop left untouched. These writes are not
        // counted as steps, so the bar can stand at 100 while they run.
        for (const ImageItemContainer& image : m_lstImages)
        {
            if (image.isEmpty())
                continue;
            // A picture whose file has gone leaves the catalogue here instead.
            if (provider().checkImageFile(image.getIface()->id()))
                catalog.writeKeywords(image.getIface()->id());
            image.getIface()->invalidate();
        }
    }
    else
    {
        // The clean-up comes before the notices, so whoever reads the catalogue in response finds
        // its final state.
        catalog.removeEmptyCalendarFolders();
        catalog.removeEmptyKeywords();
        setChanged.insert(COvideraDB::FT_CALENDAR);
        setChanged.insert(COvideraDB::FT_FAVORITES);
        for (const quint64 nFolderId : setChanged)
        {
            LOG(1, "notify folder %llu", static_cast<unsigned long long>(nFolderId));
            provider().notifyFolder(nFolderId);
        }
    }
}

void CDeleteProcess::deleteFolders()
{
    IProviderCatalog& catalog = provider().catalog();
    // The ids are kept twice: the stack is the form images() takes, the list is what the removal
    // loop walks.
    std::stack<quint64> stackFolders;
    QList<quint64> lstFolderIds;
    for (const FolderItemContainer& folder : m_lstFolders)
    {
        if (folder.isEmpty())
            continue;
        lstFolderIds << folder.getIface()->id();
        stackFolders.push(folder.getIface()->id());
    }
    std::stack<quint64> stackImages;
    // The pictures must be gathered before the folders are removed, because afterwards the
    // catalogue no longer links them to these folders.
    if (!stackFolders.empty())
        catalog.images(stackFolders, stackImages, QLM::SORT_BY_NAME, nullptr, nullptr, true);

    for (const quint64 nFolderId : lstFolderIds)
    {
        if (m_bStop.load())
            break;
        catalog.removeFolder(nFolderId);
    }

    // The percentage covers only this part; removing the folders counts no steps. The total is
    // taken before the loop because the stack shrinks with each picture: 200 pictures give one
    // percent per two steps.
    if (!m_bStop.load())
    {
        // The pictures stay in the catalogue; their files get the tags they have left.
        const int nTotal = int(stackImages.size());
        while (!stackImages.empty() && !m_bStop.load())
        {
            const quint64 nImageId = stackImages.top();
            stackImages.pop();
            if (provider().checkImageFile(nImageId))
                catalog.writeKeywords(nImageId);
            progressStep(nTotal);
        }
    }

    const FolderItemContainer tagRoot = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    if (!tagRoot.isEmpty())
        tagRoot.getIface()->invalidate();
    provider().notifyFolder(COvideraDB::FT_FAVORITES);
}

// ---- CDeleteProcessWindow ----

CDeleteProcessWindow::CDeleteProcessWindow(QList<FolderItemContainer>& lstFolders, QList<ImageItemContainer>& lstImages,
                                           bool bRecycle, CDeleteProcess::PROCESS_TYPE eType, QWidget* pParent)
    : QDialog(pParent), m_pUi(std::make_unique<Ui::CDeleteProcessWindowClass>())
{
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Returning here leaves m_pThread null, which stopThread() and the cancel button test for.
    if (lstFolders.isEmpty() || lstFolders.first().isEmpty())
    {
        ASSERT(!lstFolders.isEmpty() && !lstFolders.first().isEmpty());
        return;
    }
    switch (lstFolders.first()->type())
    {
    case COvideraDB::FT_DESKTOP:
    case COvideraDB::FT_CALENDAR:
        m_pUi->label->setText(tr("Удаление с диска..."));
        break;
    case COvideraDB::FT_EVENTS:
        m_pUi->label->setText(tr("Удаление из альбома..."));
        break;
    case COvideraDB::FT_KEYWORDS:
        m_pUi->label->setText(tr("Удаление меток..."));
        break;
    default:
        ASSERT(!"a deletion from a folder of this kind");
        return;
    }
    // The thread object has no parent; the window owns it and stopThread() deletes it. The signals
    // are connected before the start, so that even work that ends at once still closes the dialog.
    m_pThread = new CDeleteProcess(lstFolders, lstImages, bRecycle, eType);
    // Both arrive queued: the thread emits them, the window lives on the GUI thread.
    VERIFY(g_connect(m_pThread, SIGNAL(finished()), this, SLOT(slot_Deleted())));
    VERIFY(g_connect(m_pThread, SIGNAL(signal_Percent(int)), this, SLOT(slot_Percent(int))));
    m_pThread->start(QThread::InheritPriority);
}

CDeleteProcessWindow::~CDeleteProcessWindow()
{
    stopThread();
}

// Blocks the GUI thread until the current step and the closing stage are over. The order matters:
// flag, wait, delete. Clearing the pointer makes a second call do nothing, as when the destructor
// follows a cancel.
void CDeleteProcessWindow::stopThread()
{
    if (!m_pThread)
        return;
    m_pThread->stop();
    m_pThread->wait();
    delete m_pThread;
    m_pThread = nullptr;
}

void CDeleteProcessWindow::slot_Deleted()
{
    // The thread object is left alone here; the destructor waits for its last moments and deletes
    // it.
    done(0);
}

void CDeleteProcessWindow::slot_Percent(int nPercent)
{
    m_pUi->progressBar->setValue(nPercent);
}

void CDeleteProcessWindow::closeEvent(QCloseEvent* pEvent)
{
    stopThread();
    QDialog::closeEvent(pEvent);
}

void CDeleteProcessWindow::on_pb_Cancel_clicked()
{
    if (!m_pThread)
        return;
    stopThread();
    // The thread's end was queued to slot_Deleted; closing here does not depend on that call arriving
    // after its sender is gone.
    done(0);
}
