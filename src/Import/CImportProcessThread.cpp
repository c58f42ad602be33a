/*
 * Runs an import on a worker thread. run() either hands a folder drop to _copyToFolder(), or opens
 * one catalogue transaction, makes the target folder and the album, and brings the entries in from
 * files or from a device. Copies are staged in batches, and an entry is catalogued only after its
 * batch was committed, so the work for one entry is split between a loop that stages and a closure
 * that finishes. Calendar folders to refresh gather in a set and are announced before the
 * transaction ends. A failure is kept in m_strFailure and emitted last, while stop() and
 * answerQuestion() reach a waiting worker through the question mutex and its condition.
 */
#include "CImportProcessThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstring>

#include "DB/COvideraDB.h"
#include "Image/CFIBitmap.h"
#include "ImportFileCopy.h"
#include "ImportThumbnails.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "platform/FileStat.h"
#include "platform/FileSync.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/TIfaceContainer.h"

namespace
{
// The longest path the names stay portable with (FAT cards, other systems reading the catalogue).
constexpr int c_nPathLimit = 260;
// Counted in UTF-8 bytes, unlike the path limit, which counts QString units: 127 Cyrillic letters
// (254 bytes) fit, 128 do not.
constexpr int c_nNameBytes = 255;
constexpr quint32 c_nShowEveryMs = 300;

// Guards the three hooks below, which are shared by all import threads and may be replaced while
// one runs.
QMutex g_seamMutex;
CImportProcessThread::FFolderCreator g_fnFolderCreator;
CImportProcessThread::FTrace g_fnTrace;
CImportProcessThread::FEntryHook g_fnEntryHook;

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

CMonitoring& monitoring()
{
    return TWindowsSingleton<CMonitoring>::getInstance();
}

bool createFolder(const QString& strPath)
{
    // The hook is copied under the lock and called after it is released, so a hook that blocks, or
    // sets a hook itself, cannot deadlock on this non-recursive mutex. Without a hook, mkdir makes
    // the last component only and fails when the parent is missing.
    CImportProcessThread::FFolderCreator fnCreator;
    {
        QMutexLocker locker(&g_seamMutex);
        fnCreator = g_fnFolderCreator;
    }
    return fnCreator ? fnCreator(strPath) : QDir().mkdir(strPath);
}

bool exists(const QString& strPath)
{
    const QFileInfo info(strPath);
    // exists() follows links and is false for a dangling one, yet its name is taken; isSymLink()
    // catches that case.
    return info.exists() || info.isSymLink();
}

// Cut to at most nBytes of UTF-8 without splitting a character (or a surrogate pair).
QString cutToBytes(const QString& strName, int nBytes)
{
    QString strCut = strName;
    // The size is measured again after each cut because characters differ in bytes: 130 Cyrillic
    // letters are 260 bytes, and with a limit of 255 three are dropped, leaving 254.
    while (strCut.toUtf8().size() > nBytes)
    {
        strCut.chop(1);
        // chop(1) removes one UTF-16 unit. If that was the low half of a pair, the high half left
        // at the end goes too.
        if (!strCut.isEmpty() && strCut.back().isHighSurrogate())
            strCut.chop(1);
    }
    return strCut;
}

QString quoted(const QString& strName)
{
    return QLatin1Char('"') + strName + QLatin1Char('"');
}

QString countText(int nNumber, int nCount)
{
    return QCoreApplication::translate("CImportProcessThread", "Загрузка фото. %1 из %2").arg(nNumber).arg(nCount);
}

QImage toImage(const TIfaceContainer<CFIBitmap>& bitmap)
{
    if (bitmap.isEmpty())
        return QImage();
    // copy() gives the image pixels of its own, so it stays valid in a queued signal after the
    // bitmap is released.
    QImage image = bitmap.getIface()->toQImage(true).copy();
    // Only shrinks: a picture already inside the box keeps its size.
    if (image.width() > c_importThumbnailBox.width() || image.height() > c_importThumbnailBox.height())
        image = image.scaled(c_importThumbnailBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Gathers the calendar folders a new picture touches. The set drops duplicates, so a thousand
// pictures of one day end in four notifications: year, month, day and the calendar root. An id of
// 0 is left out; the root is added even if all three are 0.
void addCalendar(std::set<quint64>& setRefresh, const _SImageCalendar& calendar)
{
    for (const quint64 nId : {calendar.nYear, calendar.nMonth, calendar.nDay})
        if (nId != 0)
            setRefresh.insert(nId);
    setRefresh.insert(COvideraDB::FT_CALENDAR);
}

QString deviceGoneText(int nDone, int nCount)
{
    return QCoreApplication::translate("CImportProcessThread",
                                       "Импорт остановлен: устройство отключено. Импортировано %1 из %2.")
        .arg(nDone)
        .arg(nCount);
}

// An inode number is unique only within its device, so both must match. Comparing identities
// instead of paths recognises one file under two names, such as hard links. A path that cannot be
// identified, for example because nothing is there, gives false.
bool sameFile(const QString& strA, const QString& strB)
{
    platform::SFileIdentity a;
    platform::SFileIdentity b;
    return platform::fileIdentity(strA, a) && platform::fileIdentity(strB, b) && a.nDevice == b.nDevice &&
           a.nInode == b.nInode;
}

// Whether two files hold the same bytes. Read side by side, a difference ends it at its first block and
// equal files cost one read each, where a digest of both would also compute two hashes.
bool sameContent(const QString& strA, const QString& strB)
{
    QFile a(strA);
    QFile b(strB);
    // Files of different size are told apart without reading them. A file that cannot be opened
    // counts as different, so the caller makes a copy of its own instead of relying on the
    // existing one.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 c_nBlock = 1 << 20;
    QByteArray baA(c_nBlock, Qt::Uninitialized);
    QByteArray baB(c_nBlock, Qt::Uninitialized);
    for (;;)
    {
        const qint64 nA = a.read(baA.data(), c_nBlock);
        const qint64 nB = b.read(baB.data(), c_nBlock);
        // A read error or blocks of unequal length also answer "different"; the price is an extra
        // copy, never a picture taken for another.
        if (nA < 0 || nB < 0 || nA != nB)
            return false;
        // Both files ended together with no difference found. Two empty files arrive here at once
        // and are equal.
        if (nA == 0)
            return a.atEnd() && b.atEnd();
        if (std::memcmp(baA.constData(), baB.constData(), size_t(nA)) != 0)
            return false;
    }
}
} // namespace

CImportProcessThread::CImportProcessThread(const _SImportProcessData& data) : m_oData(data) {}

CImportProcessThread::CImportProcessThread(quint64 nFolderId, const QString& strDropText)
    : m_bFolderDrop(true), m_nFolderID(nFolderId), m_sDropText(strDropText)
{
}

// The thread uses the members of this object, so it must have left run() before they go. stop()
// comes first: it also wakes a worker waiting for an answer, without which wait() could block for
// good.
CImportProcessThread::~CImportProcessThread()
{
    stop();
    wait();
}

void CImportProcessThread::stop()
{
    // The flag is atomic, but it is set under the mutex so that it cannot change between the test
    // in _askQuestion() and its wait; the wake-up would then be lost.
    QMutexLocker locker(&m_oQuestionMutex);
    m_bStop = true;
    m_bRetry = false;
    m_bAsking = false;
    m_oAnswered.wakeAll();
}

void CImportProcessThread::answerQuestion(bool bRetry)
{
    // Handled before the lock is taken, because stop() locks the same non-recursive mutex.
    if (!bRetry)
    {
        stop();
        return;
    }
    QMutexLocker locker(&m_oQuestionMutex);
    m_bRetry = true;
    m_bAsking = false;
    m_oAnswered.wakeAll();
}

void CImportProcessThread::setFolderCreator(FFolderCreator fnCreator)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnFolderCreator = std::move(fnCreator);
}

void CImportProcessThread::setTrace(FTrace fnTrace)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnTrace = std::move(fnTrace);
}

void CImportProcessThread::setEntryHook(FEntryHook fnHook)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnEntryHook = std::move(fnHook);
}

void CImportProcessThread::enterEntry(int nIndex)
{
    FEntryHook fnHook;
    {
        QMutexLocker locker(&g_seamMutex);
        fnHook = g_fnEntryHook;
    }
    if (fnHook)
        fnHook(nIndex);
}

void CImportProcessThread::trace(const QString& strStep)
{
    FTrace fnTrace;
    {
        QMutexLocker locker(&g_seamMutex);
        fnTrace = g_fnTrace;
    }
    if (fnTrace)
        fnTrace(strStep);
}

void CImportProcessThread::run()
{
    // In this form m_oData holds only its defaults, so nothing below applies to it.
    if (m_bFolderDrop)
    {
        _copyToFolder();
        if (!m_strFailure.isEmpty())
            emit signal_Failed(m_strFailure);
        return;
    }

    db().beginTransaction();
    trace(QStringLiteral("begin"));
    quint64 nTargetId = 0;
    if (!isIndexOnly())
    {
        // Must precede the id lookup: it may change m_oData.targetFolder, for example to a name
        // with " (2)" added.
        _createFolderOut();
        nTargetId = _folderID(m_oData.targetFolder);
        if (nTargetId != 0)
        {
            // The watch stays off from before the first copy until the transaction has ended;
            // addWatch below is its counterpart and depends on the same condition.
            monitoring().removeWatch(nTargetId);
            trace(QStringLiteral("removeWatch %1").arg(nTargetId));
        }
    }
    const quint64 nAlbumId = _createAlbum();

    std::set<quint64> setRefresh;
    if (m_oData.device.id.isEmpty())
        _importFiles(nTargetId, setRefresh, nAlbumId);
    else
        _importFromDevice(nTargetId, setRefresh, nAlbumId);

    const auto notify = [](quint64 nId)
    {
        provider().notifyFolder(nId);
        trace(QStringLiteral("notify %1").arg(nId));
    };
    // Refreshes are sent once per folder after all entries are done, not once per picture.
    for (const quint64 nId : setRefresh)
        notify(nId);
    setRefresh.clear();
    if (!m_oData.tags.isEmpty())
        notify(COvideraDB::FT_KEYWORDS);
    if (nAlbumId != 0)
    {
        notify(COvideraDB::FT_EVENTS);
        notify(nAlbumId);
    }
    if (!isIndexOnly() && nTargetId != 0)
        notify(nTargetId);

    db().endTransaction();
    trace(QStringLiteral("end"));
    if (!isIndexOnly() && nTargetId != 0)
    {
        monitoring().addWatch(nTargetId, m_oData.targetFolder);
        trace(QStringLiteral("addWatch %1").arg(nTargetId));
    }
    db().flushTransaction();
    trace(QStringLiteral("flush"));

    // The order decides what the window hears: a failure goes before everything, a stopped import
    // ends without selecting a folder, and otherwise the album is preferred to the target folder.
    // The transaction has ended by now, so pictures imported before a failure stay in the
    // catalogue.
    if (!m_strFailure.isEmpty())
    {
        emit signal_Failed(m_strFailure);
        return;
    }
    if (m_bStop)
        return;
    if (nAlbumId != 0)
    {
        emit signal_SelectFolder(nAlbumId, COvideraDB::FT_EVENTS);
        return;
    }
    if (isIndexOnly())
    {
        // When entries are catalogued where they lie, the target may not be an existing directory;
        // then there is nothing to select.
        if (!QFileInfo(m_oData.targetFolder).isDir())
            return;
        if (const quint64 nId = _folderID(QDir::cleanPath(m_oData.targetFolder)))
            emit signal_SelectFolder(nId, db().parentID(nId));
        return;
    }
    if (nTargetId != 0)
        emit signal_SelectFolder(nTargetId, db().parentID(nTargetId));
}

// Settles m_oData.targetFolder: cleans the last component, reuses a directory of that name or
// makes a new one, and stores the resulting path. "/photos/Trip: 2" becomes "/photos/Trip_ 2".
// When the question is cancelled the setting is left as it was.
void CImportProcessThread::_createFolderOut()
{
    // Split before cleaning: a last component ".." must become a name, never a step up.
    QString strTarget = m_oData.targetFolder;
    // "/photos/trip//" loses both slashes, so the name is not taken as empty; the size test keeps
    // a lone "/".
    while (strTarget.size() > 1 && strTarget.endsWith(QLatin1Char('/')))
        strTarget.chop(1);
    const int nSlash = strTarget.lastIndexOf(QLatin1Char('/'));
    if (nSlash < 0)
    {
        ASSERT(0);
        return;
    }
    const QString strParent = nSlash == 0 ? QStringLiteral("/") : QDir::cleanPath(strTarget.left(nSlash));
    QString strName = strTarget.mid(nSlash + 1);

    // The characters other systems refuse in a name, cleaned so the folder can be copied to any card.
    static const QRegularExpression s_reUnsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    const auto tooLong = [&] { return strParent.length() + strName.length() + 1 > c_nPathLimit; };
    // Replacing keeps the length, so a path that fits still fits. For one that is too long the
    // characters are removed instead, which may already shorten it enough.
    if (!tooLong())
        strName.replace(s_reUnsafe, QStringLiteral("_"));
    else
    {
        strName.remove(s_reUnsafe);
        // The 1 is the slash between parent and name: a parent of 200 leaves 59 for the name, 260
        // in all.
        if (tooLong())
            strName = strName.left(qMax(0, c_nPathLimit - 1 - int(strParent.length())));
        // Still too long only when the parent alone has 260 units or more; no name can help then.
        if (tooLong())
        {
            ASSERT(0);
            return;
        }
    }
    strName = cutToBytes(strName, c_nNameBytes);
    // "." or ".." would put the import into the parent or above it.
    if (strName == QLatin1String(".") || strName == QLatin1String(".."))
        strName = QStringLiteral("_");

    // With no name left, as for a target of "/", the files go straight into the parent.
    if (strName.isEmpty())
    {
        m_oData.targetFolder = strParent;
        return;
    }
    const QString strBase = strName;
    // The parent "/" already ends in a slash; adding another would give "//name".
    const auto pathOf = [&strParent](const QString& strLeaf)
    { return strParent.endsWith(QLatin1Char('/')) ? strParent + strLeaf : strParent + QLatin1Char('/') + strLeaf; };
    QString strPath = pathOf(strName);
    if (!QFileInfo(strPath).isDir())
    {
        // Reached when the name is free or taken by something other than a directory. With a file
        // "Trip" and anything named "Trip (2)", the folder becomes "Trip (3)".
        for (int n = 2; exists(strPath); ++n)
            strPath = pathOf(strBase + QStringLiteral(" (%1)").arg(n));
        // mkdir also fails if the directory appeared in the meantime, so the second test accepts
        // that as success. Otherwise each failure asks again until a retry works or the user gives
        // up.
        while (!createFolder(strPath) && !QFileInfo(strPath).isDir())
        {
            if (m_bStop || !_askQuestion())
                return;
        }
    }
    m_oData.targetFolder = strPath;
}

bool CImportProcessThread::_askQuestion()
{
    {
        QMutexLocker locker(&m_oQuestionMutex);
        // A window going away has set the flag already: asking now would wait for an answer that never comes.
        if (m_bStop)
            return false;
        // Set before the signal goes out: an answer given during the emission clears it, and the
        // loop below then does not wait at all.
        m_bAsking = true;
        m_bRetry = false;
    }
    // Outside the lock: the answer may come before the emission returns.
    emit signal_showQuestion();
    QMutexLocker locker(&m_oQuestionMutex);
    // wait() releases the mutex while it sleeps, so the answering thread can take it, and the loop
    // covers wake-ups without an answer.
    while (m_bAsking && !m_bStop)
        m_oAnswered.wait(&m_oQuestionMutex);
    // A stop that follows a "retry" before the worker wakes wins.
    return m_bRetry && !m_bStop;
}

// Adds the folder with its chain only when the catalogue does not know the path yet; 0 means that
// failed too.
quint64 CImportProcessThread::_folderID(const QString& strPath)
{
    quint64 nId = db().folderID(strPath);
    if (nId == 0)
        nId = db().addFolderChain(strPath);
    if (nId == 0)
        ASSERT(0);
    return nId;
}

// Answers 0 when no album is wanted, its name is empty or adding it fails; the callers then skip
// every album step, and the import goes on.
quint64 CImportProcessThread::_createAlbum()
{
    if (!m_oData.createAlbum || m_oData.albumName.isEmpty())
        return 0;
    const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, m_oData.albumName);
    if (nId == 0)
        return 0;
    if (m_oData.date != 0)
        db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(m_oData.date),
                          quint64(m_oData.date));
    if (!m_oData.place.isEmpty())
        db().setEventPlace(nId, m_oData.place);
    return nId;
}

TIfaceContainer<CFIBitmap> CImportProcessThread::cachedThumbnail(quint64 nId)
{
    if (nId == 0)
        return TIfaceContainer<CFIBitmap>();
    const ImageItemContainer item = provider().cachedImageItem(nId);
    if (item.isEmpty())
        return TIfaceContainer<CFIBitmap>();
    return item.getIface()->cachedImage();
}

TIfaceContainer<CFIBitmap> CImportProcessThread::_thumbnail(const TIfaceContainer<CFIBitmap>& preview,
                                                            quint64 nCachedId, const QString& strPath,
                                                            CImportThumbnails& thumbnails, int nIndex)
{
    if (!preview.isEmpty())
        return preview;
    const TIfaceContainer<CFIBitmap> cached = cachedThumbnail(nCachedId);
    if (!cached.isEmpty())
        return cached;
    return thumbnails.take(nIndex, strPath);
}

TIfaceContainer<CFIBitmap>
CImportProcessThread::_progress(int nPercent, int& nLastPercent, const QString& strName, int nNumber, int nCount,
                                const std::function<TIfaceContainer<CFIBitmap>()>& fnThumbnail)
{
    // nLastPercent belongs to the caller and starts at -1, so the first entry counts as changed
    // and is shown at 0 %.
    const bool bChanged = nPercent != nLastPercent;
    if (bChanged)
    {
        emit signal_Percent(nPercent);
        nLastPercent = nPercent;
    }
    // Unsigned subtraction keeps the interval right when the 32-bit tick count wraps: from
    // 0xFFFFFF00 to 0x00000100 it gives 512 ms. Returning here also saves the cost of fnThumbnail,
    // which may decode a file.
    if (!bChanged && quint32(g_tickCount() - m_nLastShown) <= c_nShowEveryMs)
        return TIfaceContainer<CFIBitmap>();
    const TIfaceContainer<CFIBitmap> bitmap = fnThumbnail();
    emit signal_ChangeImage(toImage(bitmap), quoted(strName), countText(nNumber, nCount));
    // Read again after the picture was made, so a slow decode does not use up the interval.
    m_nLastShown = g_tickCount();
    return bitmap;
}

void CImportProcessThread::_importFiles(quint64 nTargetId, std::set<quint64>& setRefresh, quint64 nAlbumId)
{
    const int nCount = int(m_oData.files.size());
    int nIndex = 0;
    int nLastPercent = -1;
    int nImported = 0;
    m_nLastShown = g_tickCount();
    QList<quint64> lstFolders;
    bool bExcluded = false;
    const QString strTarget = QDir::cleanPath(m_oData.targetFolder);
    if (!isIndexOnly())
    {
        // All copies go to one folder, so its folder list and exclusion are read once. Cataloguing
        // in place sets both for each entry in the loop below.
        db().folderIDListByPath(db().fullPath(nTargetId, COvideraDB::DBI_FOLDER), lstFolders);
        bExcluded = db().isExcluded(nTargetId);
    }

    // The steps that change the percent show a decoded picture unless the entry brings one.
    QStringList lstAhead;
    // One string per entry, empty where nothing needs decoding, so that positions match the entry
    // index that take() is called with. With 1000 files the percent moves at every tenth entry.
    for (auto it = m_oData.files.cbegin(); it != m_oData.files.cend(); ++it)
        lstAhead << (CImportThumbnails::changesPercent(int(lstAhead.size()), nCount) && it.value().preview.isEmpty() &&
                             cachedThumbnail(it.key()).isEmpty()
                         ? QDir::cleanPath(it.value().strPath)
                         : QString());
    CImportThumbnails thumbnails(lstAhead);

    // An entry on its way into the catalogue; one whose copy waits in the batch is catalogued, in key order
    // with the others, once the batch is durable under its names.
    struct SPending
    {
        quint64 nKey = 0;
        // Points into m_oData.files, which must not change while entries wait.
        const SImportItemInfo* pEntry = nullptr;
        int nIndex = 0;
        QString strSource;
        QString strDestination;
        // The source already lies at the destination; a move must not remove it, as it is the only
        // copy.
        bool bSameFile = false;
        int nStaged = -1; // its place among the batch's copies, -1 when nothing is copied
    };
    // Sees lstFolders and bExcluded as they are when it is called, not when the entry was queued,
    // so an entry catalogued in place has to be finished before the next one replaces them.
    const auto catalogue = [&](const SPending& pending)
    {
        const SImportItemInfo& entry = *pending.pEntry;
        enterEntry(pending.nIndex);
        bool bExisted = false;
        _SImageCalendar calendar;
        const quint64 nId = db().addImage(&bExisted, lstFolders, entry.strName, pending.strDestination, true, bExcluded,
                                          &calendar, false);
        // A picture the catalogue did not take is not counted, and its source stays even in a
        // move.
        if (nId == 0)
            return;
        if (!bExisted)
        {
            // The copy was born now; the picture was made when the source was.
            if (pending.nStaged >= 0 && entry.nCreated != 0)
                db().setMetadata(nId, COvideraDB::DBI_IMAGE, QLM::MF_CREATED, QByteArray::number(entry.nCreated),
                                 quint64(entry.nCreated));
            addCalendar(setRefresh, calendar);
        }
        else if (!bExcluded && db().isNotInCalendar(nId))
        {
            // The ids are cleared before the metadata is read again, so only what this reading
            // finds is refreshed.
            calendar = _SImageCalendar();
            db().fillMetadata(nId, pending.strDestination, bExcluded, &calendar, nullptr);
            addCalendar(setRefresh, calendar);
            provider().notifyImage(nId, false, 0);
        }
        if (!m_oData.tags.isEmpty())
            provider().setKeywords(nId, m_oData.tags, true);
        if (nAlbumId != 0)
            db().addToEvent(nAlbumId, nId);
        ++nImported;
        // The copy is whole, synced, named durably and catalogued: only now may the source go.
        if (m_oData.transferMode == 1 && !pending.bSameFile && !isIndexOnly())
            QFile::remove(pending.strSource);

        // Comes after the removal, so the picture is taken from the destination; the source may be
        // gone. The percent counts the entries before this one: the third of eight gives 2 * 100 /
        // 8 = 25.
        const TIfaceContainer<CFIBitmap> shown = _progress(
            int(qint64(pending.nIndex) * 100 / nCount), nLastPercent, entry.strName, pending.nIndex + 1, nCount,
            [&]
            { return _thumbnail(entry.preview, pending.nKey, pending.strDestination, thumbnails, pending.nIndex); });
        // Reuses the bitmap just shown, which saves a second decode; when none was shown, no
        // thumbnail is stored here.
        if (!bExisted && !shown.isEmpty())
            db().setThumbnail(nId, shown.getIface()->fiBitmap(), shown.getIface()->format(), false);
    };
    TImportCopyQueue<SPending> queue(strTarget);
    CImportCopyBatch& batch = queue.batch();
    // pCopy is null for an entry that needed no copy and has its destination already. For a copied
    // one the path comes from the committed copy, and a failed copy is dropped before it is
    // catalogued, so its source is kept.
    const auto finish = [&](SPending& pending, const SImportCopy* pCopy)
    {
        if (pCopy)
        {
            if (!pCopy->bOk)
                return;
            pending.strDestination = pCopy->strPath;
        }
        catalogue(pending);
    };
    const auto refused = [&](const SPending& pending, const SImportCopy& copy)
    { m_strFailure = g_importStoppedText(QFileInfo(pending.strSource).fileName(), copy.nError, nImported, nCount); };
    const auto flush = [&] { return queue.flush(finish, refused); };

    // The index advances with the iterator even for skipped entries, which keeps it in step with
    // lstAhead and the numbers shown.
    for (auto it = m_oData.files.cbegin(); it != m_oData.files.cend() && !m_bStop; ++it, ++nIndex)
    {
        const SImportItemInfo& entry = it.value();
        // Shows the first name at once, without a picture; the next display waits until an entry
        // is catalogued.
        if (nIndex == 0)
            emit signal_ChangeImage(QImage(), quoted(entry.strName), countText(1, nCount));
        SPending pending;
        pending.nKey = it.key();
        pending.pEntry = &entry;
        pending.nIndex = nIndex;
        pending.strSource = QDir::cleanPath(entry.strPath);
        const QFileInfo source(pending.strSource);
        if (!source.isFile())
            continue;

        if (!isIndexOnly())
        {
            const QString strBase = source.completeBaseName();
            const QString strSuffix = source.suffix();
            const QString strFirst = strTarget + QLatin1Char('/') + g_importCopyName(strBase, strSuffix, 0);
            // An earlier entry of that name still in the batch must bear it before this one is compared.
            if (batch.holds(strBase, strSuffix) && !flush())
                break;
            // Tested before the content: a file equals itself, and the content branch would let a
            // move delete it.
            if (sameFile(pending.strSource, strFirst))
            {
                // Importing a folder into itself: the file is already where the copy would go.
                pending.strDestination = strFirst;
                pending.bSameFile = true;
            }
            else if (exists(strFirst) && sameContent(strFirst, pending.strSource))
            {
                // The same picture is there already, so importing a card twice makes no
                // duplicates. A file of that name with other content goes on to be staged.
                pending.strDestination = strFirst;
                // This copy was not written by the batch, so it is synced here before the move
                // removes the source.
                if (m_oData.transferMode == 1)
                    g_syncFileToDisk(strFirst);
            }
            else
            {
                const SImportCopy copy = batch.stage(pending.strSource, strBase, strSuffix, 0);
                if (!copy.bOk)
                {
                    // A disk that refuses bytes would refuse the next file too, so the run ends.
                    // Other failures concern this file alone, and the loop goes on.
                    if (copy.bDiskFailure)
                    {
                        // What was copied before it is kept and counted.
                        if (flush())
                            m_strFailure = g_importStoppedText(source.fileName(), copy.nError, nImported, nCount);
                        break;
                    }
                    continue;
                }
                pending.nStaged = batch.stagedCount() - 1;
            }
        }
        else
        {
            // Entries may lie in different folders, so the folder and its exclusion are looked up
            // for each; _folderID() adds a folder the catalogue does not know.
            const QString strFolder = source.absolutePath();
            bExcluded = db().isExcluded(_folderID(strFolder));
            lstFolders.clear();
            db().folderIDListByPath(strFolder, lstFolders);
            pending.strDestination = pending.strSource;
        }

        if (!queue.add(pending, finish, refused))
            break;
    }
    // Also after a stop: the file in hand and those before it are kept.
    if (m_strFailure.isEmpty())
        flush();
}

void CImportProcessThread::_importFromDevice(quint64 nTargetId, std::set<quint64>& setRefresh, quint64 nAlbumId)
{
    const int nCount = int(m_oData.files.size());
    int nIndex = 0;
    int nImported = 0;
    QList<quint64> lstFolders;
    db().folderIDListByPath(db().fullPath(nTargetId, COvideraDB::DBI_FOLDER), lstFolders);
    const bool bExcluded = db().isExcluded(nTargetId);
    // The device handle serves this thread alone.
    const std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&CWiaDeviceManager::instance(), m_oData.device.id);
    if (!pDevice)
        return;
    const QString strTarget = QDir::cleanPath(m_oData.targetFolder);
    // A picture is catalogued and shown only once its batch is durable (and the device's original is never
    // touched): a camera unplugged in the middle keeps the pictures of the batches before it.
    const auto finish = [&](const SWiaTransfer& transfer)
    {
        bool bExisted = false;
        _SImageCalendar calendar;
        const quint64 nId = transfer.strPath.isEmpty() ? 0
                                                       : db().addImage(&bExisted, lstFolders, transfer.strName,
                                                                       transfer.strPath, true, bExcluded, &calendar, false);
        // Recorded also for pictures the catalogue already had.
        if (nId != 0)
            m_oImportedIds.push_back(nId);
        TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(), false);
        if (!transfer.strPath.isEmpty() &&
            bitmap.getIface()->loadImage(transfer.strPath, c_importThumbnailBox) == QLM::REZ_OK)
            emit signal_ChangeImage(toImage(bitmap), quoted(transfer.strName), countText(nIndex + 1, nCount));
        if (nId != 0)
        {
            if (!bExisted)
                addCalendar(setRefresh, calendar);
            if (!m_oData.tags.isEmpty())
                provider().setKeywords(nId, m_oData.tags, true);
            if (nAlbumId != 0)
                db().addToEvent(nAlbumId, nId);
            ++nImported;
        }
        ++nIndex;
        // The index is raised first, so the percent includes this transfer: the second of eight
        // gives 25.
        emit signal_Percent(int(qint64(nIndex) * 100 / nCount));
    };
    CWiaTransferBatch batch(strTarget);
    // The entries waiting for the batch in their order: a transfer's place among the staged ones, or one
    // that failed (-1, with its result) after a staged one.
    std::vector<std::pair<int, SWiaTransfer>> vWaiting;
    // commit() answers the staged transfers by their place. With A staged, B failed and C staged,
    // vWaiting holds 0, -1, 1, so A takes result 0, B its own result and C result 1. value() gives
    // an empty transfer when a place is missing.
    const auto flush = [&]()
    {
        const QList<SWiaTransfer> lstDone = batch.commit();
        for (const auto& [nStaged, failed] : vWaiting)
            finish(nStaged >= 0 ? lstDone.value(nStaged) : failed);
        vWaiting.clear();
    };
    const auto deviceGone = [&]()
    {
        // The transfers before it are kept; an unplugged camera must not end "done": the user hears how many
        // pictures really came.
        flush();
        m_strFailure = deviceGoneText(nImported, nCount);
    };
    for (auto it = m_oData.files.cbegin(); it != m_oData.files.cend(); ++it)
    {
        CWiaItem item;
        const WIA_RESULT eFind = findWiaItemByName(pDevice.get(), it.value().strPath, &item);
        if (eFind == platform::imaging::DR_DEVICE_GONE)
            return deviceGone();
        if (eFind != platform::imaging::DR_OK)
            continue;
        SWiaTransfer transfer;
        // Read before staging: the count so far is the place the new transfer will get.
        const int nStaged = batch.stagedCount();
        transfer.eResult = batch.stage(&item, nullptr, &transfer.strName);
        if (transfer.eResult == platform::imaging::DR_DEVICE_GONE)
            return deviceGone();
        if (transfer.eResult == platform::imaging::DR_OK)
            vWaiting.emplace_back(nStaged, SWiaTransfer());
        else if (batch.isEmpty())
            finish(transfer);
        else
            vWaiting.emplace_back(-1, transfer);
        if (batch.isDue())
            flush();
        if (m_bStop)
            break;
    }
    // Also after a stop: the transfer in hand and those before it are kept.
    flush();
}
