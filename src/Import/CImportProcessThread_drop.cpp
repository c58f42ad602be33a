// The folder-drop form of the import worker: catalogue pictures dropped onto a disk folder are copied into
// it and catalogued there; "cut" out of a disk folder moves them.

#include <QDir>
#include <QFileInfo>

#include <stack>
#include <vector>

#include "CImportProcessThread.h"
#include "DB/COvideraDB.h"
#include "Image/CFIBitmap.h"
#include "ImportFileCopy.h"
#include "ImportThumbnails.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "platform/FileSync.h"
#include "tools/FileTime.h"
#include "tools/TIfaceContainer.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

std::set<quint64> stackToSet(std::stack<quint64>& stack)
{
    std::set<quint64> set;
    for (; !stack.empty(); stack.pop())
        set.insert(stack.top());
    return set;
}
} // namespace

void CImportProcessThread::_copyToFolder()
{
    QStringList lstParts = m_sDropText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (lstParts.isEmpty())
        return;
    const bool bCut = lstParts.takeFirst() == QLatin1String("cut");
    if (lstParts.isEmpty())
        return;
    bool bOk = false;
    quint64 nSourceFolder = lstParts.takeFirst().toULongLong(&bOk, 10);
    if (!bOk)
        nSourceFolder = 0;
    // The drop text can come from any program: "cut" removes files only out of a named disk folder.
    const bool bMoveFromFolder = bCut && nSourceFolder != 0 && db().folderType(nSourceFolder) == COvideraDB::FT_DESKTOP;
    const int nCount = int(lstParts.size());

    const QString strTarget = QDir::cleanPath(db().fullPath(m_nFolderID, COvideraDB::DBI_FOLDER));
    TWindowsSingleton<CMonitoring>::getInstance().removeWatch(m_nFolderID);
    trace(QStringLiteral("removeWatch %1").arg(m_nFolderID));
    QList<quint64> lstFolders;
    db().folderIDListByPath(strTarget, lstFolders);
    const bool bExcluded = db().isExcluded(m_nFolderID);
    int nLastPercent = -1;
    int nImported = 0;
    m_nLastShown = g_tickCount();
    std::set<quint64> setRefresh;

    // Each part's picture and file (none for a part that is no number); the steps that change the percent
    // decode their picture ahead unless the list holds it.
    struct SPart
    {
        bool bNumber = false;
        quint64 nImage = 0;
        QString strSource;
    };
    std::vector<SPart> vParts{size_t(nCount)};
    QStringList lstAhead;
    for (int k = 0; k < nCount; ++k)
    {
        SPart& part = vParts[size_t(k)];
        part.nImage = lstParts.at(k).toULongLong(&part.bNumber, 10);
        if (part.bNumber)
            part.strSource = QDir::cleanPath(db().fullPath(part.nImage, COvideraDB::DBI_IMAGE));
        lstAhead << (part.bNumber && CImportThumbnails::changesPercent(k, nCount) &&
                             cachedThumbnail(part.nImage).isEmpty()
                         ? part.strSource
                         : QString());
    }
    CImportThumbnails thumbnails(lstAhead);

    // A picture on its way: its copy waits in the batch until the batch is durable under its names; then,
    // in the order of the text, it is catalogued, shown and (for a move) its original goes.
    struct SPending
    {
        int k = 0;
        quint64 nImage = 0;
        QString strSource;
        QString strName;
        bool bMove = false;
        bool bLeft = false; // a cut onto its own folder: left where it lies, only shown
        int nStaged = -1;   // its place among the batch's copies, -1 when it was left or its copy failed
    };
    // A copy that failed still counts as a step.
    const SImportCopy failedCopy;
    const auto finish = [&](const SPending& pending, const SImportCopy* pCopy)
    {
        if (!pCopy && !pending.bLeft)
            pCopy = &failedCopy;
        enterEntry(pending.k);
        quint64 nNewId = 0;
        if (pCopy && pCopy->bOk)
        {
            bool bExisted = false;
            _SImageCalendar calendar;
            nNewId = db().addImage(&bExisted, lstFolders, pending.strName, pCopy->strPath, true, bExcluded, &calendar,
                                   false);
            if (nNewId == 0)
                return;
            if (!bExisted)
            {
                for (const quint64 nId : {calendar.nYear, calendar.nMonth, calendar.nDay})
                    if (nId != 0)
                        setRefresh.insert(nId);
                setRefresh.insert(COvideraDB::FT_CALENDAR);
            }
            const QStringList lstTags = provider().imageKeywords(pending.nImage);
            if (!lstTags.isEmpty())
                provider().setKeywords(nNewId, lstTags, true);
            ++nImported;
        }

        // The original's cached item, else a decode of its file; nothing for a picture left where it lies.
        _progress(int(pending.k * 100.0 / nCount), nLastPercent, pending.strName, pending.k + 1, nCount,
                  [&]
                  {
                      return pCopy ? _thumbnail(TIfaceContainer<CFIBitmap>(), pending.nImage, pending.strSource,
                                                thumbnails, pending.k)
                                   : TIfaceContainer<CFIBitmap>();
                  });

        if (pending.bMove && nNewId != 0)
        {
            std::stack<quint64> stkAlbums;
            db().imageEvents(pending.nImage, stkAlbums);
            for (const quint64 nAlbum : stackToSet(stkAlbums))
            {
                db().addToEvent(nAlbum, nNewId);
                setRefresh.insert(nAlbum);
            }
            std::stack<quint64> stkFolders;
            db().imageFolders(pending.nImage, stkFolders, true);
            const std::set<quint64> setFolders = stackToSet(stkFolders);
            // The file goes only once the catalogue let the picture go: one it keeps (a rotation pending)
            // keeps its file too.
            if (db().removeImage(pending.nImage) && QFile::remove(pending.strSource))
                setRefresh.insert(setFolders.begin(), setFolders.end());
        }
    };
    TImportCopyQueue<SPending> queue(strTarget);
    CImportCopyBatch& batch = queue.batch();
    const auto refused = [&](const SPending& pending, const SImportCopy& copy)
    { m_strFailure = g_importStoppedText(QFileInfo(pending.strSource).fileName(), copy.nError, nImported, nCount); };
    const auto flush = [&] { return queue.flush(finish, refused); };

    for (int k = 0; k < nCount && !m_bStop; ++k)
    {
        if (!vParts[size_t(k)].bNumber)
            continue;
        SPending pending;
        pending.k = k;
        pending.nImage = vParts[size_t(k)].nImage;
        pending.strSource = vParts[size_t(k)].strSource;
        if (pending.strSource.isEmpty() || pending.strSource == QLatin1String("."))
            continue;
        pending.strName = db().name(pending.nImage, COvideraDB::DBI_IMAGE);
        const QFileInfo source(pending.strSource);

        if (bMoveFromFolder)
        {
            std::stack<quint64> stkFolders;
            db().imageFolders(pending.nImage, stkFolders, true);
            pending.bMove = stackToSet(stkFolders).count(nSourceFolder) != 0;
        }
        // A cut and paste into the folder the picture lies in changes nothing, as in a file manager.
        pending.bLeft = pending.bMove && QDir::cleanPath(source.absolutePath()) == strTarget;
        if (!pending.bLeft)
        {
            const SImportCopy copy = batch.stage(pending.strSource, source.completeBaseName(), source.suffix(), 0);
            if (copy.bDiskFailure)
            {
                // What was copied before it is kept and counted.
                if (flush())
                    m_strFailure = g_importStoppedText(source.fileName(), copy.nError, nImported, nCount);
                break;
            }
            if (copy.bOk)
                pending.nStaged = batch.stagedCount() - 1;
        }
        // Shown in its turn, after the copies before it.
        if (!queue.add(pending, finish, refused))
            break;
    }
    // Also after a stop: the picture in hand and those before it are kept.
    if (m_strFailure.isEmpty())
        flush();

    const auto notify = [](quint64 nId)
    {
        provider().notifyFolder(nId);
        trace(QStringLiteral("notify %1").arg(nId));
    };
    if (bCut)
        notify(nSourceFolder);
    for (const quint64 nId : setRefresh)
        notify(nId);
    notify(m_nFolderID);
    TWindowsSingleton<CMonitoring>::getInstance().addWatch(m_nFolderID, strTarget);
    trace(QStringLiteral("addWatch %1").arg(m_nFolderID));
}
