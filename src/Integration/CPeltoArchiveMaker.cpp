/*
 * Writes a ZIP archive with libzip in two phases on the worker thread. run() first registers a
 * callback source for each usable file, and zip_close() then calls SEntry::source() to read them
 * one after another. Progress comes from the closing of each source and passes through
 * reportUpTo(), which also fills in the steps of files left out. The result lists are plain
 * members without a lock, so they may be read only once the thread has ended.
 */
#include "CPeltoArchiveMaker.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include <zip.h>

// One entry's file, read by libzip while it writes the archive (inside zip_close): the progress step of
// the entry comes when its file has been read to the end.
struct CPeltoArchiveMaker::SEntry
{
    CPeltoArchiveMaker* pMaker = nullptr;
    int nIndex = 0;
    QString strPath;
    QFile file;
    qint64 nSize = 0;
    qint64 nModified = 0;
    zip_error_t error;

    static zip_int64_t source(void* pState, void* pData, zip_uint64_t nLength, zip_source_cmd_t eCommand);
};

CPeltoArchiveMaker::CPeltoArchiveMaker(const QString& strArchivePath, const QStringList& lstFiles, QObject* pParent)
    : QThread(pParent), m_strArchivePath(strArchivePath), m_lstFiles(lstFiles)
{
}

// The thread uses this object's members, so it must end first. No stop is requested here: without
// an earlier stop() this blocks until the packing is done.
CPeltoArchiveMaker::~CPeltoArchiveMaker()
{
    wait();
}

// The last dot splits the name: a second "x.tar.gz" becomes "x.tar (2).gz". A dot at position 0
// starts no extension, so a second ".cfg" becomes ".cfg (2)". The result is added to lstTaken, so
// generated names are kept unique too.
QString CPeltoArchiveMaker::uniqueEntryName(const QString& strFileName, QStringList& lstTaken)
{
    QString strName = strFileName;
    const int nDot = strFileName.lastIndexOf(QLatin1Char('.'));
    const QString strBase = nDot > 0 ? strFileName.left(nDot) : strFileName;
    const QString strExtension = nDot > 0 ? strFileName.mid(nDot) : QString();
    for (int n = 2; lstTaken.contains(strName, Qt::CaseInsensitive); ++n)
        strName = strBase + QStringLiteral(" (%1)").arg(n) + strExtension;
    lstTaken << strName;
    return strName;
}

// Emits each index once and in order. If file 1 of 0 to 2 was left out, closing file 0 emits 0 and
// closing file 2 emits 1 and 2. Another close of the same entry emits nothing.
void CPeltoArchiveMaker::reportUpTo(int nIndex)
{
    for (; m_nNextReport <= nIndex && m_nNextReport < m_lstFiles.size(); ++m_nNextReport)
        emit signal_Progress(m_nNextReport);
}

// Follows libzip's source protocol: -1 reports a failure, whose details libzip then fetches
// through ZIP_SOURCE_ERROR.
zip_int64_t CPeltoArchiveMaker::SEntry::source(void* pState, void* pData, zip_uint64_t nLength, zip_source_cmd_t eCommand)
{
    auto* pEntry = static_cast<SEntry*>(pState);
    switch (eCommand)
    {
    case ZIP_SOURCE_OPEN:
        // Closing first lets the source be opened again from the start, as QFile refuses to open
        // an open file.
        pEntry->file.close();
        if (!pEntry->file.open(QIODevice::ReadOnly))
        {
            zip_error_set(&pEntry->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ:
    {
        // The request is capped at 1 GiB before the cast to a signed length. A return of 0 means
        // the end of the file.
        const qint64 nRead = pEntry->file.read(static_cast<char*>(pData), qint64(qMin<quint64>(nLength, 1u << 30)));
        if (nRead < 0)
        {
            zip_error_set(&pEntry->error, ZIP_ER_READ, 0);
            return -1;
        }
        return nRead;
    }
    case ZIP_SOURCE_CLOSE:
        pEntry->file.close();
        pEntry->pMaker->reportUpTo(pEntry->nIndex);
        return 0;
    case ZIP_SOURCE_STAT:
    {
        auto* pStat = static_cast<zip_stat_t*>(pData);
        if (nLength < sizeof(zip_stat_t))
            return -1;
        zip_stat_init(pStat);
        pStat->size = zip_uint64_t(pEntry->nSize);
        pStat->mtime = time_t(pEntry->nModified);
        pStat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&pEntry->error, pData, nLength);
    case ZIP_SOURCE_FREE:
        // Nothing to free: the entry belongs to run(), not to libzip.
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&pEntry->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// m_bStop is not reset, so a stop() made before the start leaves the loop unentered and no archive
// behind.
void CPeltoArchiveMaker::run()
{
    m_bWritten = false;
    m_lstPacked.clear();
    m_lstSkipped.clear();
    m_nNextReport = 0;
    int nError = 0;
    zip_t* pArchive = zip_open(QFile::encodeName(m_strArchivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &nError);
    // Entries live until the archive is closed: libzip reads their files only then.
    std::vector<std::unique_ptr<SEntry>> lstEntries;
    QStringList lstTaken;
    bool bFailed = pArchive == nullptr;
    for (int i = 0; !bFailed && i < m_lstFiles.size() && !m_bStop; ++i)
    {
        const QString& strPath = m_lstFiles.at(i);
        auto pEntry = std::make_unique<SEntry>();
        pEntry->pMaker = this;
        pEntry->nIndex = i;
        pEntry->strPath = strPath;
        pEntry->file.setFileName(strPath);
        zip_error_init(&pEntry->error);
        const QFileInfo info(strPath);
        // A file that does not open or holds nothing adds no entry; it still makes its step, in order.
        if (!info.isFile() || info.size() == 0 || !pEntry->file.open(QIODevice::ReadOnly))
        {
            zip_error_fini(&pEntry->error);
            m_lstSkipped << i;
            continue;
        }
        // The opening was only a test; closing again keeps a long list from holding every file
        // open at once.
        pEntry->file.close();
        pEntry->nSize = info.size();
        pEntry->nModified = info.lastModified().toSecsSinceEpoch();
        zip_source_t* pSource = zip_source_function(pArchive, &SEntry::source, pEntry.get());
        if (!pSource)
        {
            zip_error_fini(&pEntry->error);
            bFailed = true;
            break;
        }
        const QByteArray name = uniqueEntryName(info.fileName(), lstTaken).toUtf8();
        if (zip_file_add(pArchive, name.constData(), pSource, ZIP_FL_ENC_UTF_8) < 0)
        {
            // The archive takes over a source only when the add succeeds, so after a failure it
            // must be freed here, while the entry still exists.
            zip_source_free(pSource);
            zip_error_fini(&pEntry->error);
            bFailed = true;
            break;
        }
        m_lstPacked << i;
        lstEntries.push_back(std::move(pEntry));
    }
    if (pArchive && !bFailed && !m_bStop && !lstEntries.empty())
    {
        // libzip polls this during zip_close(); a non-zero answer makes the close fail, which lets
        // a stop take effect during the writing.
        zip_register_cancel_callback_with_state(
            pArchive, [](zip_t*, void* pMaker) { return static_cast<CPeltoArchiveMaker*>(pMaker)->m_bStop ? 1 : 0; },
            nullptr, this);
        if (zip_close(pArchive) == 0)
        {
            pArchive = nullptr;
            m_bWritten = !m_bStop;
        }
    }
    // Reached when the archive was not closed successfully. zip_discard() frees the sources, so it
    // must run while their entries are alive.
    if (pArchive)
        zip_discard(pArchive);
    for (auto& pEntry : lstEntries)
        zip_error_fini(&pEntry->error);
    if (!m_bWritten)
    {
        QFile::remove(m_strArchivePath);
        m_lstPacked.clear();
    }
    // Sends the steps still due, such as those of files left out at the end of the list or after a
    // failure. A stopped packing sends no more.
    if (!m_bStop)
        reportUpTo(int(m_lstFiles.size()) - 1);
}
