#pragma once

// Packs the pictures of an archive upload into one ZIP file on a thread of its own. One entry per readable,
// non-empty file, named by its file-name part (a repeated name gets " (2)", " (3)" before its extension);
// one progress step per file, in list order, also for a file left out. A stop ends the packing after the
// current file; the archive is then removed, as it is when it could not be written or closed, so that no
// partial archive is ever left behind.

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class CPeltoArchiveMaker : public QThread
{
    Q_OBJECT

public:
    CPeltoArchiveMaker(const QString& strArchivePath, const QStringList& lstFiles, QObject* pParent = nullptr);
    ~CPeltoArchiveMaker() override;

    // GUI thread: the packing ends after the current file.
    void stop() { m_bStop = true; }
    bool isStopped() const { return m_bStop; }

    QString archivePath() const { return m_strArchivePath; }
    QStringList files() const { return m_lstFiles; }
    // After the thread ended: whether the archive was written and closed whole.
    bool isWritten() const { return m_bWritten; }
    // After the thread ended: the indexes of the files that went into the archive, and of those left out.
    QList<int> packedIndexes() const { return m_lstPacked; }
    QList<int> skippedIndexes() const { return m_lstSkipped; }
    // "IMG_0001.JPG" for the first use of a name, then "IMG_0001 (2).JPG" (letter case does not count).
    static QString uniqueEntryName(const QString& strFileName, QStringList& lstTaken);

signals:
    // The 0-based index of the file just packed (or left out).
    void signal_Progress(int nIndex);

protected:
    void run() override;

private:
    struct SEntry;
    void reportUpTo(int nIndex);

    QString m_strArchivePath;
    QStringList m_lstFiles;
    std::atomic<bool> m_bStop{false};
    bool m_bWritten = false;
    QList<int> m_lstPacked;
    QList<int> m_lstSkipped;
    // The next index whose progress step is still to come (maker's thread only).
    int m_nNextReport = 0;
};
