/*
 * Copies pictures into one folder in batches, so that a file appears under its final name only
 * once its bytes are complete and synced. stage() writes the bytes to a scratch file and queues it
 * still open; commit() finishes every queued file, renames the good ones and then syncs the folder
 * once. isDue() tells the caller when waiting longer is not worthwhile. Numbered names keep copies
 * from replacing files that are already there.
 */
#include "ImportFileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include "platform/FileCopy.h"
#include "platform/FileRename.h"
#include "platform/FileSync.h"
#include "tools/CMetadataFile.h"

namespace
{
// Texts are looked up under this fixed context; with another one, translations filed under it
// would not be found.
QString tr(const char* szText)
{
    return QCoreApplication::translate("CImportProcessThread", szText);
}

bool exists(const QString& strPath)
{
    // A dangling link is a name taken too.
    return QFileInfo(strPath).exists() || QFileInfo(strPath).isSymLink();
}


QString pathIn(const QString& strFolder, const QString& strBase, const QString& strSuffix, int n)
{
    return strFolder + QLatin1Char('/') + g_importCopyName(strBase, strSuffix, n);
}

// Gives a whole, synced scratch file the first free name of its sequence from n on, never replacing a file.
SImportCopy renameToFreeName(const QString& strScratch, const QString& strFolder, const QString& strBase,
                             const QString& strSuffix, int n)
{
    SImportCopy result;
    // The number found while staging is only a starting point, since the name may have been taken
    // meanwhile. With "a.jpg" and "Копия a.jpg" both present, a start at 0 ends at "Копия (2)
    // a.jpg".
    for (;; ++n)
    {
        const QString strFinal = pathIn(strFolder, strBase, strSuffix, n);
        const platform::RENAME_RESULT eRename = platform::renameNoReplace(strScratch, strFinal);
        if (eRename == platform::RR_TARGET_EXISTS)
            continue;
        if (eRename != platform::RR_OK)
        {
            // The rename reports a kind of result, not an errno, so every failure other than a
            // taken name becomes EIO. The scratch file is removed because nothing refers to it any
            // more.
            result.nError = EIO;
            QFile::remove(strScratch);
            return result;
        }
        result.bOk = true;
        result.strPath = strFinal;
        return result;
    }
}

int firstFreeName(const QString& strFolder, const QString& strBase, const QString& strSuffix, int n)
{
    while (exists(pathIn(strFolder, strBase, strSuffix, n)))
        ++n;
    return n;
}
} // namespace

QString g_importCopyName(const QString& strBase, const QString& strSuffix, int n)
{
    const QString strName = strBase + QLatin1Char('.') + strSuffix;
    if (n <= 0)
        return strName;
    if (n == 1)
        return tr("Копия ") + strName;
    return tr("Копия (%1) ").arg(n) + strName;
}

bool g_importBatchDue(int nFiles, qint64 nBytes, qint64 nElapsedMs)
{
    // The progress window hears of a batch's pictures at its commit, and the disk is busy with them long before.
    constexpr int c_nBatchFiles = 32;
    constexpr qint64 c_nBatchBytes = qint64(64) << 20;
    constexpr qint64 c_nBatchMs = 500;
    // One limit is enough: three pictures of 25 MiB are due by size at 75 MiB, and a single small
    // one is due by time after half a second.
    return nFiles >= c_nBatchFiles || nBytes >= c_nBatchBytes || nElapsedMs >= c_nBatchMs;
}

CImportCopyBatch::CImportCopyBatch(const QString& strFolder) : m_strFolder(strFolder) {}

CImportCopyBatch::~CImportCopyBatch()
{
    // Only copies never committed are still listed here, because commit() empties the list before
    // it works on them.
    for (const SStaged& staged : m_lstStaged)
        platform::abandonCopy(staged.nOpen, staged.strScratch);
}

SImportCopy CImportCopyBatch::stage(const QString& strSource, const QString& strBase, const QString& strSuffix,
                                    int nFirst)
{
    SImportCopy result;
    SStaged staged{strBase, strSuffix, firstFreeName(m_strFolder, strBase, strSuffix, nFirst), QString(), -1};
    // Another copy of this batch may be waiting for the same name: each takes a scratch name of its own.
    for (;; ++staged.nFirst)
    {
        // Raising nFirst also moves the name that commit() tries first. If two sources are both
        // called "a.jpg", the second finds the scratch name for 0 in use, goes on to 1 and ends as
        // "Копия a.jpg".
        staged.strScratch = g_scratchPath(pathIn(m_strFolder, strBase, strSuffix, staged.nFirst));
        if (!exists(staged.strScratch))
            break;
    }
    const platform::SCopyResult copy = platform::copyFileBytes(strSource, staged.strScratch, &staged.nOpen);
    if (copy.nError != 0)
    {
        result.nError = copy.nError;
        // An error while reading the source, say from a faulty card, must not count as a failure
        // of the target disk, so the side is checked too.
        result.bDiskFailure = copy.bWriteSide && platform::isDiskWriteError(copy.nError);
        return result;
    }
    // The clock runs from the oldest waiting copy and restarts with the first one after a commit.
    if (m_lstStaged.isEmpty())
        m_oSince.start();
    m_lstStaged.append(staged);
    m_nStagedBytes += QFileInfo(strSource).size();
    result.bOk = true;
    return result;
}

bool CImportCopyBatch::holds(const QString& strBase, const QString& strSuffix) const
{
    // Compares the names asked for, not the numbered ones, so a copy that moved on to number 1
    // still counts.
    return std::any_of(m_lstStaged.cbegin(), m_lstStaged.cend(),
                       [&](const SStaged& staged)
                       { return staged.strBase == strBase && staged.strSuffix == strSuffix; });
}

bool CImportCopyBatch::isDue() const
{
    // The empty test comes first because the clock means nothing until a copy is staged.
    return !m_lstStaged.isEmpty() && g_importBatchDue(int(m_lstStaged.size()), m_nStagedBytes, m_oSince.elapsed());
}

QList<SImportCopy> CImportCopyBatch::commit()
{
    // The batch is emptied up front and can be filled again afterwards. Results keep the order of
    // staging, one for each copy, so index i means the same file in both lists.
    const QList<SStaged> lstStaged = m_lstStaged;
    m_lstStaged.clear();
    m_nStagedBytes = 0;
    QList<SImportCopy> lstResults;
    // Every file's bytes on the disk before any of them takes its name.
    int nRefused = -1;
    for (int i = 0; i < int(lstStaged.size()); ++i)
    {
        const SStaged& staged = lstStaged.at(i);
        SImportCopy result;
        // After the first disk failure the rest are abandoned with its error, without trying to
        // sync them. If the third of five fails with ENOSPC, the last two report ENOSPC as well,
        // while the first two still get their names. Any other error costs only its own file.
        if (nRefused >= 0)
        {
            platform::abandonCopy(staged.nOpen, staged.strScratch);
            result.nError = lstResults.at(nRefused).nError;
        }
        else if (const platform::SCopyResult sync = platform::finishCopy(staged.nOpen, staged.strScratch);
                 sync.nError != 0)
        {
            result.nError = sync.nError;
            result.bDiskFailure = platform::isDiskWriteError(sync.nError);
            if (result.bDiskFailure)
                nRefused = i;
        }
        else
        {
            result.bOk = true;
        }
        lstResults.append(result);
    }
    bool bRenamed = false;
    for (int i = 0; i < int(lstStaged.size()); ++i)
    {
        if (!lstResults.at(i).bOk)
            continue;
        const SStaged& staged = lstStaged.at(i);
        lstResults[i] =
            renameToFreeName(staged.strScratch, m_strFolder, staged.strBase, staged.strSuffix, staged.nFirst);
        bRenamed = bRenamed || lstResults.at(i).bOk;
    }
    // The names, durable once for the whole batch, before anyone catalogues a copy or removes its source.
    if (bRenamed)
        g_syncFileToDisk(m_strFolder);
    return lstResults;
}

QString g_importWriteErrorText(int nError)
{
    switch (nError)
    {
    case ENOSPC:
        return tr("на диске нет места");
    case EDQUOT:
        return tr("превышена дисковая квота");
    case EROFS:
        return tr("диск защищён от записи");
    case EIO:
        return tr("ошибка ввода-вывода");
    default:
        // Other codes use the system's own message, which comes in the local 8-bit encoding.
        return QString::fromLocal8Bit(strerror(nError));
    }
}

QString g_importStoppedText(const QString& strName, int nError, int nDone, int nCount)
{
    // The number calls each fill the lowest marker left, so nDone must come before nCount: 3 and
    // 10 read "Импортировано 3 из 10".
    return tr("Импорт остановлен: не удалось записать «%1» (%2). Импортировано %3 из %4.")
        .arg(strName, g_importWriteErrorText(nError))
        .arg(nDone)
        .arg(nCount);
}
