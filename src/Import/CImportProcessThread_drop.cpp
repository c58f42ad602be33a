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

    for (int k = 0; k < nCount && !m_bStop; ++k)
    {
        if (!vParts[size_t(k)].bNumber)
            continue;
        const quint64 nImage = vParts[size_t(k)].nImage;
        const QString strSource = vParts[size_t(k)].strSource;
        if (strSource.isEmpty() || strSource == QLatin1String("."))
            continue;
        const QString strName = db().name(nImage, COvideraDB::DBI_IMAGE);
        const QFileInfo source(strSource);

        bool bMove = false;
        if (bMoveFromFolder)
        {
            std::stack<quint64> stkFolders;
            db().imageFolders(nImage, stkFolders, true);
            bMove = stackToSet(stkFolders).count(nSourceFolder) != 0;
        }
        // A cut and paste into the folder the picture lies in changes nothing, as in a file manager.
        if (bMove && QDir::cleanPath(source.absolutePath()) == strTarget)
        {
            _progress(int(k * 100.0 / nCount), nLastPercent, strName, k + 1, nCount,
                      [] { return TIfaceContainer<CFIBitmap>(); });
            continue;
        }

        const SImportCopy copy =
            g_importCopyFile(strSource, strTarget, source.completeBaseName(), source.suffix(), 0, bMove);
        if (!copy.bOk && copy.bDiskFailure)
        {
            m_strFailure = g_importStoppedText(source.fileName(), copy.nError, nImported, nCount);
            break;
        }
        quint64 nNewId = 0;
        if (copy.bOk)
        {
            bool bExisted = false;
            _SImageCalendar calendar;
            nNewId = db().addImage(&bExisted, lstFolders, strName, copy.strPath, true, bExcluded, &calendar, false);
            if (nNewId == 0)
                continue;
            if (!bExisted)
            {
                for (const quint64 nId : {calendar.nYear, calendar.nMonth, calendar.nDay})
                    if (nId != 0)
                        setRefresh.insert(nId);
                setRefresh.insert(COvideraDB::FT_CALENDAR);
            }
            const QStringList lstTags = provider().imageKeywords(nImage);
            if (!lstTags.isEmpty())
                provider().setKeywords(nNewId, lstTags, true);
            ++nImported;
        }

        // The original's cached item, else a decode of its file.
        _progress(int(k * 100.0 / nCount), nLastPercent, strName, k + 1, nCount,
                  [&] { return _thumbnail(TIfaceContainer<CFIBitmap>(), nImage, strSource, thumbnails, k); });

        if (bMove && nNewId != 0)
        {
            std::stack<quint64> stkAlbums;
            db().imageEvents(nImage, stkAlbums);
            for (const quint64 nAlbum : stackToSet(stkAlbums))
            {
                db().addToEvent(nAlbum, nNewId);
                setRefresh.insert(nAlbum);
            }
            std::stack<quint64> stkFolders;
            db().imageFolders(nImage, stkFolders, true);
            const std::set<quint64> setFolders = stackToSet(stkFolders);
            // The file goes only once the catalogue let the picture go: one it keeps (a rotation pending)
            // keeps its file too.
            if (db().removeImage(nImage) && QFile::remove(strSource))
                setRefresh.insert(setFolders.begin(), setFolders.end());
        }
    }

    // The copies' names, made durable once (a moved picture's was synced before its original went).
    g_syncFileToDisk(strTarget);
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
