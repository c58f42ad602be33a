#pragma once

// The one way the import puts a picture file into a folder: the bytes go into a hidden scratch file beside
// the final name, are synced to the disk and only then take the first free name of the import's sequence
// ("IMG_0001.JPG", "Копия IMG_0001.JPG", "Копия (2) IMG_0001.JPG", ...) without ever replacing a file.
// A reader of the folder sees either no file or the whole picture. Runs on the import thread.

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <vector>

// The n-th name of the sequence for a source of that base name (everything before the last dot) and
// suffix (after it): n 0 is base + "." + suffix, 1 "Копия " + base + ..., n >= 2 "Копия (n) " + base + ....
QString g_importCopyName(const QString& strBase, const QString& strSuffix, int n);

// Whether a batch of copies made durable together is due for its commit: at the latest after 32 files,
// 64 MiB or half a second since its first copy.
bool g_importBatchDue(int nFiles, qint64 nBytes, qint64 nElapsedMs);

struct SImportCopy
{
    bool bOk = false;
    QString strPath; // where the copy now lies (on success)
    int nError = 0;  // errno of the failure
    // The disk refused the bytes (no room, quota, read-only, I/O error): the import must stop.
    bool bDiskFailure = false;
};

// Copies into one folder made durable together, so that they share the wait for the disk: each file's
// bytes go into its hidden scratch file and start on their way to the disk (stage), then commit syncs them
// all, gives each the first free name of its sequence, syncs the folder once and answers each copy's result
// in staging order. Until then no copy bears a final name, so a crash leaves only hidden scratch files. When
// the disk refuses one copy's bytes at its sync, that copy and the ones staged after it are removed and
// answer the failure (bDiskFailure on the first of them): what comes after a refused picture is never kept.
// Leaving the scope without a commit removes the scratch files.
class CImportCopyBatch
{
public:
    explicit CImportCopyBatch(const QString& strFolder);
    ~CImportCopyBatch();
    CImportCopyBatch(const CImportCopyBatch&) = delete;
    CImportCopyBatch& operator=(const CImportCopyBatch&) = delete;

    // Copies strSource's bytes into the scratch file of the first name from nFirst that no file has. bOk
    // means staged (strPath stays empty until commit); on failure nothing is left behind.
    SImportCopy stage(const QString& strSource, const QString& strBase, const QString& strSuffix, int nFirst);
    bool isEmpty() const { return m_lstStaged.isEmpty(); }
    int stagedCount() const { return int(m_lstStaged.size()); }
    // Whether a staged copy has that name sequence (it may take the name another file is compared with).
    bool holds(const QString& strBase, const QString& strSuffix) const;
    // Whether enough is staged (files, bytes or time) that the copies should be committed now.
    bool isDue() const;
    QList<SImportCopy> commit();

private:
    struct SStaged
    {
        QString strBase;
        QString strSuffix;
        int nFirst = 0;
        QString strScratch;
        int nOpen = -1;
    };
    QString m_strFolder;
    QList<SStaged> m_lstStaged;
    qint64 m_nStagedBytes = 0;
    QElapsedTimer m_oSince;
};

// The entries of an import loop in their order, each waiting for its copy in the batch to become durable
// (nStaged: its place among the batch's copies, -1 when it has none) before it is finished.
template <class TPending> class TImportCopyQueue
{
public:
    explicit TImportCopyQueue(const QString& strFolder) : m_oBatch(strFolder) {}

    CImportCopyBatch& batch() { return m_oBatch; }
    // Finishes the entry at once when no copy waits before it, else in its turn; false when a flush due now
    // found a copy the disk refused.
    template <class FFinish, class FRefused> bool add(TPending pending, FFinish fnFinish, FRefused fnRefused)
    {
        if (m_oBatch.isEmpty())
            fnFinish(pending, static_cast<const SImportCopy*>(nullptr));
        else
            m_vPending.push_back(std::move(pending));
        return !m_oBatch.isDue() || flush(fnFinish, fnRefused);
    }
    // Commits the batch and finishes the waiting entries in order, fnFinish(pending, copy or null); at a
    // copy the disk refused it calls fnRefused(pending, copy) instead, drops the rest and answers false.
    template <class FFinish, class FRefused> bool flush(FFinish fnFinish, FRefused fnRefused)
    {
        const QList<SImportCopy> lstCopies = m_oBatch.commit();
        std::vector<TPending> vWaiting;
        vWaiting.swap(m_vPending);
        for (TPending& pending : vWaiting)
        {
            const SImportCopy* pCopy = pending.nStaged >= 0 ? &lstCopies.at(pending.nStaged) : nullptr;
            if (pCopy && pCopy->bDiskFailure)
            {
                fnRefused(pending, *pCopy);
                return false;
            }
            fnFinish(pending, pCopy);
        }
        return true;
    }

private:
    CImportCopyBatch m_oBatch;
    std::vector<TPending> m_vPending;
};

// The words of the message for the cause, e.g. "на диске нет места".
QString g_importWriteErrorText(int nError);
// "Импорт остановлен: не удалось записать «<name>» (<cause>). Импортировано <done> из <count>."
QString g_importStoppedText(const QString& strName, int nError, int nDone, int nCount);
