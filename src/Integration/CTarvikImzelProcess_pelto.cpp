// The file-hosting exchange: the storage address, the archive upload with its links and catalogue folder,
// the file list mirrored into the catalogue's type-7 folders, and the relay of the archive packer.

#include "CTarvikImzelProcess.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include "CPeltoArchiveMaker.h"
#include "CPeltoWindow.h"
#include "CTarvikImzelProgress.h"
#include "CMarkersLineEdit.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace
{
const char* const c_szUserAgent = "Tarvik Ovidera Client";
// Only the fixed start of the boundary; peltoUploadBegin adds 20 random digits for each upload, so
// that the archive's bytes are unlikely to contain it.
const char* const c_szPeltoBoundary = "_____tarvik_pelto_010203";
// The program's build as the service knows it.
const char* const c_szStorageQuery = "?ver=1.1.0.35709&tvsoft=kolvant";

// Guards the two hooks below. It is local to this source file and separate from the mutex of the
// same name beside the slide show code.
QMutex g_linksMutex;
CTarvikImzelProcess::FLinksDialog g_fnLinksDialog;
std::function<QDate()> g_fnToday;

// The hook runs with the mutex held, unlike the dialog runner, which is copied out first. It must
// therefore not call a setter that takes this mutex, or it would deadlock.
QDate today()
{
    QMutexLocker locker(&g_linksMutex);
    return g_fnToday ? g_fnToday() : QDate::currentDate();
}

// Any modifier other than 1 and 2 leaves the text as it is.
QString caseModified(const QString& strValue, int nModifier)
{
    if (nModifier == 1)
        return strValue.toUpper();
    if (nModifier == 2)
        return strValue.toLower();
    return strValue;
}

void runLinksWindow(QWidget* pParent, const QString& strPage, const QString& strAnchor, const QString& strForum)
{
    CPeltoWindow window(strPage, strAnchor, strForum, pParent);
    window.exec();
}

// The body of the archive upload, read from the file as the request goes out: the part's head, the file,
// the part's end and the closing boundary; the archive is never held in memory whole.
class CMultipartFileBody : public QIODevice
{
public:
    // Opens nothing yet: openBody has to succeed before the body is read or its size is used,
    // because until then the file counts as 0 bytes.
    CMultipartFileBody(const QByteArray& head, const QString& strPath, const QByteArray& tail)
        : m_head(head), m_tail(tail), m_file(strPath)
    {
    }
    // Takes the file's size once, so the announced length and the limits in readData stay the same
    // even if the file grows during the upload. When the file cannot be opened, the device stays
    // closed too.
    bool openBody()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_nFileSize = m_file.size();
        return open(QIODevice::ReadOnly);
    }
    // A sequential device cannot be rewound and has no position of its own in QIODevice, so m_nPos
    // does the counting.
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_head.size() + m_nFileSize + m_tail.size(); }
    // QIODevice may have read ahead into its own buffer. Those bytes are already counted in m_nPos
    // but not yet delivered, so the base's figure is added here, and atEnd waits for it to reach
    // 0.
    qint64 bytesAvailable() const override { return size() - m_nPos + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_nPos >= size() && QIODevice::bytesAvailable() == 0; }

protected:
    // One call may run across head, file and tail; m_nPos picks the segment on each turn. With a
    // head of 100 bytes, a file of 1000 and a tail of 50, position 1100 is the tail's first byte
    // and 1150 is the end.
    qint64 readData(char* pData, qint64 nMax) override
    {
        qint64 nDone = 0;
        while (nDone < nMax && m_nPos < size())
        {
            qint64 nStep = 0;
            if (m_nPos < m_head.size())
            {
                nStep = qMin<qint64>(nMax - nDone, m_head.size() - m_nPos);
                memcpy(pData + nDone, m_head.constData() + m_nPos, size_t(nStep));
            }
            else if (m_nPos < m_head.size() + m_nFileSize)
            {
                // The read is capped at the size taken in openBody, so bytes appended to the file
                // later never push the tail out of place.
                nStep = m_file.read(pData + nDone, qMin<qint64>(nMax - nDone, m_head.size() + m_nFileSize - m_nPos));
                // A file cut short under the upload ends the body early: the service sees a broken part.
                if (nStep <= 0)
                    return nDone > 0 ? nDone : -1;
            }
            else
            {
                const qint64 nOffset = m_nPos - m_head.size() - m_nFileSize;
                nStep = qMin<qint64>(nMax - nDone, m_tail.size() - nOffset);
                memcpy(pData + nDone, m_tail.constData() + nOffset, size_t(nStep));
            }
            nDone += nStep;
            m_nPos += nStep;
        }
        return nDone;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArray m_tail;
    QFile m_file;
    qint64 m_nFileSize = 0;
    qint64 m_nPos = 0;
};

// The type-7 folder under root 7 whose full path is the link; 0 when there is none.
quint64 peltoFolderByLink(COvideraDB& db, const QString& strLink)
{
    std::stack<quint64> stackIds;
    db.folderIDsByPath(strLink, stackIds);
    // The path lookup can yield several ids. The first from the top that hangs directly under the
    // root is taken, and a folder of the same path elsewhere is passed over.
    for (; !stackIds.empty(); stackIds.pop())
        if (db.parentID(stackIds.top()) == COvideraDB::FT_PELTO_FILES)
            return stackIds.top();
    return 0;
}

// Stores the time as text and as an unsigned number. A negative time keeps its sign in the text
// but becomes 0 in the number, where it would otherwise wrap to a huge value.
void setFolderTime(COvideraDB& db, quint64 nFolderId, qint64 nFileTime)
{
    db.setMetadataW(nFolderId, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nFileTime),
                    quint64(qMax<qint64>(nFileTime, 0)));
}
} // namespace

// Reads "2011-03-05 14:07:09" by splitting at the space, the dashes and the colons. True vouches
// for the shape alone: month 13 passes and gives an invalid date. On false pOut is left untouched,
// and a doubled space is enough for that, since empty parts are kept and counted.
bool g_parsePeltoDate(const QString& strText, QDateTime* pOut)
{
    const QStringList lstParts = strText.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (lstParts.size() != 2)
        return false;
    const QStringList lstDate = lstParts[0].split(QLatin1Char('-'), Qt::KeepEmptyParts);
    const QStringList lstTime = lstParts[1].split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (lstDate.size() != 3 || lstTime.size() != 3)
        return false;
    int anValues[6];
    for (int i = 0; i < 6; ++i)
    {
        bool bOk = false;
        anValues[i] = (i < 3 ? lstDate[i] : lstTime[i - 3]).toInt(&bOk, 10);
        if (!bOk)
            return false;
    }
    if (pOut)
        *pOut = QDateTime(QDate(anValues[0], anValues[1], anValues[2]), QTime(anValues[3], anValues[4], anValues[5], 0));
    return true;
}

void CTarvikImzelProcess::setLinksDialogRunner(FLinksDialog fnRunner)
{
    QMutexLocker locker(&g_linksMutex);
    g_fnLinksDialog = std::move(fnRunner);
}

// Takes ownership of the packer and gets rid of the previous one first. Handing in the current
// packer again changes nothing; without that test it would be deleted and then used. The thread is
// not started here.
void CTarvikImzelProcess::setArchiveMaker(CPeltoArchiveMaker* pMaker)
{
    if (m_pArchiveMaker == pMaker)
        return;
    deleteArchiveMaker();
    m_pArchiveMaker = pMaker;
    if (!pMaker)
        return;
    VERIFY(g_connect(pMaker, SIGNAL(signal_Progress(int)), this, SLOT(slot_ArchiveProgress(int))));
    VERIFY(g_connect(pMaker, SIGNAL(finished()), this, SLOT(slot_ArchiveFinished())));
}

// Nothing here asks the thread to stop, so a packer still at work blocks the caller until its run
// ends. The wait cannot be left out: destroying a running QThread aborts the program. The member
// is cleared and the signals are cut first, so a finish during the wait does not lead back into
// slot_ArchiveFinished.
void CTarvikImzelProcess::deleteArchiveMaker()
{
    if (!m_pArchiveMaker)
        return;
    CPeltoArchiveMaker* pMaker = m_pArchiveMaker;
    m_pArchiveMaker = nullptr;
    pMaker->disconnect(this);
    pMaker->wait();
    delete pMaker;
}

void CTarvikImzelProcess::slot_ArchiveProgress(int nIndex)
{
    const qint64 nTotal = m_listItems.size();
    // Multiplied in 64 bits before the division: index 3 of 8 gives 37. An empty list gives 0
    // instead of dividing by zero.
    const int nPercent = nTotal > 0 ? int(qint64(nIndex) * 100 / nTotal) : 0;
    emit signal_Progress(nPercent, nIndex, nTotal, m_nStartTime);
}

void CTarvikImzelProcess::slot_ArchiveFinished()
{
    // The window goes first; its close is no cancel (closeProgress disconnects it before).
    closeProgress(false);
    CPeltoArchiveMaker* pMaker = m_pArchiveMaker;
    // A stopped packer may leave part of an archive behind. The path is asked of the packer
    // itself, so the file has to be removed before the packer is deleted.
    if (!pMaker || pMaker->isStopped())
    {
        if (pMaker)
            QFile::remove(pMaker->archivePath());
        deleteArchiveMaker();
        emit signal_Done(false);
        return;
    }
    // Copied out now because deleteArchiveMaker frees the packer before these results are used.
    const QList<int> lstPacked = pMaker->packedIndexes();
    const QList<int> lstSkipped = pMaker->skippedIndexes();
    const bool bWritten = pMaker->isWritten();
    m_strArchivePath = pMaker->archivePath();
    deleteArchiveMaker();
    // Skipped pictures are only reported; the upload goes on without them as long as the archive
    // itself was written.
    if (!lstSkipped.isEmpty())
    {
        QString strText = tr("Эти фотографии не вошли в архив:");
        for (const int nIndex : lstSkipped)
            if (nIndex >= 0 && nIndex < m_listItems.size())
                strText += QLatin1Char('\n') + QFileInfo(m_listItems[nIndex]->name(true)).fileName();
        showInformation(tr("Пелто"), strText);
    }
    if (!bWritten)
    {
        QFile::remove(m_strArchivePath);
        showInformation(tr("Пелто"), tr("Не удалось создать архив."));
        emit signal_Done(false);
        return;
    }
    // The indexes refer to m_listItems as it stood when packing began, so that list must not be
    // reordered meanwhile; the range test catches only indexes outside it. parsePeltoUpload later
    // puts the items collected here into the catalogue folder.
    m_listPackedItems.clear();
    for (const int nIndex : lstPacked)
        if (nIndex >= 0 && nIndex < m_listItems.size())
            m_listPackedItems << m_listItems[nIndex];
    peltoGetUrlBegin();
}

void CTarvikImzelProcess::setTodayForTests(std::function<QDate()> fnToday)
{
    QMutexLocker locker(&g_linksMutex);
    g_fnToday = std::move(fnToday);
}

// Gathers the span of shooting dates, the camera model and the common event album first, then
// walks the template and puts the values in at its markers. Model and album fall back to "Разные"
// where the pictures have no single one.
QString CTarvikImzelProcess::defaultArchiveName()
{
    const _SMarkerTemplate nameTemplate =
        g_markerTemplateFromVariant(CSettings::getInstance().value(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString()));
    const QString strVarious = tr("Разные");
    // Pictures without a shooting date take no part in the dates (a missing one is no 1601).
    QDate earliest;
    QDate latest;
    QString strModel;
    // Tells "no picture seen yet" from "the first picture names no model". Models A, A, B end as
    // "Разные", and so does an empty model followed by A.
    bool bFirst = true;
    for (ImageItemContainer item : m_listItems)
    {
        if (item.isEmpty())
            continue;
        const QString strTaken = item->metadata(QLM::MF_DATE_TAKEN);
        bool bOk = false;
        const quint64 nTaken = strTaken.toULongLong(&bOk);
        if (bOk && nTaken != 0)
        {
            const QDate date = g_fileTime2Date(nTaken);
            if (!earliest.isValid() || date < earliest)
                earliest = date;
            if (!latest.isValid() || date > latest)
                latest = date;
        }
        const QString strItemModel = item->metadata(QLM::MF_MODEL);
        if (bFirst)
            strModel = strItemModel;
        else if (strItemModel != strModel)
            strModel = strVarious;
        bFirst = false;
    }
    if (bFirst)
        strModel = strVarious;
    QString strAlbum = strVarious;
    if (!m_listItems.isEmpty())
    {
        QList<FolderItemContainer> lstAlbums =
            CContentProvider::getInstance().commonFolders(m_listItems, COvideraDB::FT_EVENTS);
        // Only a single common event folder names the album; none or several leave "Разные".
        if (lstAlbums.size() == 1 && !lstAlbums.first().isEmpty())
            strAlbum = lstAlbums.first()->name(false);
    }

    QString strResult;
    int nLast = 0;
    const QString& strText = nameTemplate.text;
    // Copies the text up to the marker, then the value, with a space before it if the result does
    // not already end in one. Text "AB" with the value X at position 1 becomes "A XB": no space is
    // added after the value. The markers must come in ascending order, since a step back would
    // copy text twice.
    for (const _SMarkerTemplate::SMarker& marker : nameTemplate.markers)
    {
        // A position outside the text is pulled to its nearest end, so a stored template that does
        // not fit its text cannot make the copying run over.
        const int nPos = qBound(0, marker.pos, int(strText.size()));
        if (nPos > nLast)
            strResult += strText.mid(nLast, nPos - nLast);
        QString strValue;
        switch (marker.type)
        {
        // For date markers idx goes on as the date format; for the text markers it is the case
        // modifier, 1 for upper and 2 for lower.
        case 0:
            strValue = g_dateMarkerText(today(), marker.idx);
            break;
        case 1:
            strValue = caseModified(strAlbum, marker.idx);
            break;
        case 2:
            strValue = caseModified(strModel, marker.idx);
            break;
        case 3:
            strValue = g_dateMarkerText(earliest, marker.idx);
            break;
        case 4:
            strValue = g_dateMarkerText(latest, marker.idx);
            break;
        case 5:
            // Counts the whole list, empty containers included: five entries give "5 Фото", or "5
            // ФОТО" with modifier 1.
            strValue = caseModified(QString::number(m_listItems.size()) + tr(" Фото"), marker.idx);
            break;
        default:
            break;
        }
        if (!strValue.isEmpty() && !strResult.isEmpty() && !strResult.endsWith(QLatin1Char(' ')))
            strResult += QLatin1Char(' ');
        strResult += strValue;
        nLast = nPos;
    }
    if (nLast < strText.size())
        strResult += strText.mid(nLast);
    return strResult;
}

// Turns a free name into a single file name inside the folder. "../a.zip" becomes "___a.zip":
// first the slash is replaced, then the leading dots. The separators have to go because
// QDir::filePath returns an absolute name unchanged and would ignore the folder.
QString CTarvikImzelProcess::archiveFilePath(const QString& strFolder, const QString& strName)
{
    QString strFile = strName;
    for (QChar& ch : strFile)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    for (qsizetype i = 0; i < strFile.size() && strFile[i] == QLatin1Char('.'); ++i)
        strFile[i] = QLatin1Char('_');
    if (strFile.isEmpty())
        strFile = QStringLiteral("_");
    return QDir(strFolder).filePath(strFile);
}

// First step of an upload: fixes the name and path, then packs in a thread. The rest follows from
// slot_ArchiveFinished, which asks for the storage address once the archive is written.
void CTarvikImzelProcess::startArchiveUpload()
{
    if (m_strArchiveName.isEmpty())
        m_strArchiveName = defaultArchiveName() + QStringLiteral(".zip");
    // The comparison ignores case: "a.ZIP" stays as it is, "a" becomes "a.zip".
    if (!m_strArchiveName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        m_strArchiveName += QStringLiteral(".zip");
    QStringList lstFiles;
    // An empty container still adds an entry, an empty string. Leaving it out would shift the
    // indexes the packer reports against m_listItems.
    for (ImageItemContainer item : m_listItems)
        lstFiles << (item.isEmpty() ? QString() : item->name(true));
    const QString strFolder = CSettings::getInstance().value(CSettings::SETTING_ARCHIVE_FOLDER, QString()).toString();
    m_strArchivePath = archiveFilePath(strFolder, m_strArchiveName);
    m_nStartTime = uint(QDateTime::currentSecsSinceEpoch());
    m_nEndTime = 0;
    auto* pMaker = new CPeltoArchiveMaker(m_strArchivePath, lstFiles);
    setArchiveMaker(pMaker);
    createProgress();
    emit signal_ChangePhoto(QPixmap(), tr("Выбранные фотографии архивируются..."), QString());
    // Started last, when the signals are connected and the progress window exists; a short run
    // could otherwise finish before anything listens.
    pMaker->start(QThread::InheritPriority);
}

void CTarvikImzelProcess::requestStorageAddress()
{
    peltoGetUrlBegin();
}

// Asks which storage takes the archive. The answer comes to handlePeltoReply under
// REQ_PELTO_GETURL, and a retry after a bad answer starts here again with the archive already
// packed.
void CTarvikImzelProcess::peltoGetUrlBegin()
{
    createHttp();
    const QUrl url = ServiceEndpoints::address(ServiceEndpoints::Host::Pelto,
                                               QStringLiteral("/disk/getstoragexml/") + QLatin1String(c_szStorageQuery));
    if (url.isValid())
    {
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", c_szUserAgent);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        addCookieHeader(request);
        sendRequest(REQ_PELTO_GETURL, request, QByteArray(), false);
    }
    else
        sendNothing(REQ_PELTO_GETURL);
    // Without a parent window the request still goes out, only no progress is shown.
    if (m_pwinParent)
        openAuthProgress(tr("Пелто"), tr("Обмен данными с сервисом..."));
}

void CTarvikImzelProcess::listFilesBegin()
{
    createHttp();
    const QUrl url = ServiceEndpoints::address(ServiceEndpoints::Host::Pelto, QStringLiteral("/disk/api/xml/files/"));
    if (url.isValid())
    {
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", c_szUserAgent);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        addCookieHeader(request);
        sendRequest(REQ_PELTO_LISTFILES, request, QByteArray(), false);
    }
    else
        sendNothing(REQ_PELTO_LISTFILES);
    if (m_pwinParent)
        openAuthProgress(tr("Пелто"), tr("Получение списка файлов..."));
}

// Returns 2 for a reply that is no XML and 0 otherwise, even when no address was found. Callers
// must therefore test the host and address members too. These are cleared first, so a failed retry
// cannot go on with the address of an earlier reply.
int CTarvikImzelProcess::parsePeltoUrl(const QByteArray& reply)
{
    m_strStorageHost.clear();
    m_strStorageAddress.clear();
    // A fallback for replies without a hash element; when there is one, its text replaces these
    // digits.
    m_strTransferId = randomDigits(10);
    QDomDocument document;
    if (!document.setContent(reply))
        return 2;
    const QDomNodeList urls = document.elementsByTagName(QStringLiteral("furl"));
    if (urls.isEmpty())
        return 0;
    const QString strAddress = urls.at(0).toElement().text();
    if (strAddress.isEmpty())
        return 0;
    const QDomNodeList hashes = document.elementsByTagName(QStringLiteral("hash"));
    if (!hashes.isEmpty())
        m_strTransferId = hashes.at(0).toElement().text();
    m_strStorageHost = QUrl(strAddress).host();
    m_strStorageAddress = strAddress;
    return 0;
}

// The address comes from a reply, so it is held against the configured service before any archive
// goes there: https, no user name or password, and the service's host or a subdomain. The dot in
// the last test matters: for a service "svc", "a.svc" passes and "xsvc" does not. The host is
// parsed again in strict mode and must agree with the one parsePeltoUrl stored.
bool CTarvikImzelProcess::storageAddressTrusted() const
{
    const QUrl url(m_strStorageAddress, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString strHost = url.host().toLower();
    const QString strService = ServiceEndpoints::address(ServiceEndpoints::Host::Pelto, QString()).host().toLower();
    if (strHost.isEmpty() || strService.isEmpty() || strHost != m_strStorageHost.toLower())
        return false;
    if (strHost == strService)
        return true;
    // An address is only itself; a name also covers its subdomains.
    if (!QHostAddress(strService).isNull() || !QHostAddress(strHost).isNull())
        return false;
    return strHost.endsWith(QLatin1Char('.') + strService);
}

void CTarvikImzelProcess::sendArchive()
{
    peltoUploadBegin(m_strArchivePath, m_strArchiveName);
}

// Needs the address and transfer id from parsePeltoUrl. Only the form's head and tail are built in
// memory; the archive is streamed between them, and the body's size goes into the request header.
void CTarvikImzelProcess::peltoUploadBegin(const QString& strArchivePath, const QString& strArchiveName)
{
    m_nStartTime = uint(QDateTime::currentSecsSinceEpoch());
    m_nEndTime = 0;
    createHttp();
    const QByteArray boundary = c_szPeltoBoundary + randomDigits(20).toLatin1();
    // The part's header carries the name as typed, less what would end it.
    QString strPartName = strArchiveName;
    for (QChar& ch : strPartName)
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            ch = QLatin1Char('_');
    QByteArray head;
    // Called with empty content to get just the part's header and the line break that ends it.
    // That break is cut off and opens the tail instead; left in place, it would put two stray
    // bytes before the archive.
    addFormFile(head, "file", strPartName.toUtf8(), QByteArray(), boundary);
    head.chop(2);  // the part's closing line break follows the file
    QByteArray tail("\r\n");
    addFormEnd(tail, boundary);
    const QUrl url(m_strStorageAddress + QStringLiteral("?tid=") + m_strTransferId, QUrl::StrictMode);
    auto* pBody = new CMultipartFileBody(head, strArchivePath, tail);
    emit signal_ChangePhoto(QPixmap(), tr("Загрузка на Пелто"), tr("Загружается:\"%1\"").arg(strArchiveName));
    if (!storageAddressTrusted() || !url.isValid() || !pBody->openBody())
    {
        // Nothing goes out: an archive that cannot be read is never sent as an empty one.
        delete pBody;
        // The kind is set although nothing is sent, so that the delayed call can tell whether this
        // upload is still the current one. The failure is reported from the event loop, as a
        // network error would be, because uploadFailed asks the user and may start a new attempt,
        // which should not happen inside this call.
        m_eRequest = REQ_PELTO_UPLOAD;
        QTimer::singleShot(0, this, [this] {
            // Another request or a reset in the meantime makes this failure out of date, so it is
            // dropped.
            if (m_eRequest != REQ_PELTO_UPLOAD || m_pReply)
                return;
            closeProgress(false);
            m_eRequest = REQ_NONE;
            uploadFailed();
        });
        return;
    }
    QNetworkRequest request = makeUploadHeader(boundary, pBody->size(), url);
    sendRequest(REQ_PELTO_UPLOAD, request, pBody);
}

// True needs a first status of "done" and a file element. It then records the archive in the
// catalogue and shows the links, so it returns only after the dialog is closed. A folder that
// could not be added does not turn the result to false, since the service already holds the file.
bool CTarvikImzelProcess::parsePeltoUpload(const QByteArray& reply)
{
    QDomDocument document;
    if (!document.setContent(reply))
        return false;
    const QDomNodeList statuses = document.elementsByTagName(QStringLiteral("status"));
    if (statuses.isEmpty() || statuses.at(0).toElement().text() != QLatin1String("done"))
        return false;
    const QDomNodeList files = document.elementsByTagName(QStringLiteral("file"));
    if (files.isEmpty())
        return false;
    const QDomElement file = files.at(0).toElement();
    const QString strStored = file.text();
    const QString strHash = file.attribute(QStringLiteral("hash"));
    // The stored name is percent-encoded: "a%20b.zip" is shown as "a b.zip", while the page
    // address keeps the encoded form.
    const QString strShown = QUrl::fromPercentEncoding(strStored.toUtf8());
    const QString strPage = QStringLiteral("https://") + ServiceEndpoints::hostValue(ServiceEndpoints::Host::PeltoDownload) +
                            QStringLiteral("/disk/") + strHash + QLatin1Char('/') + strStored + QStringLiteral(".html");
    const QString strAnchor =
        QStringLiteral("<a href=\"") + strPage + QStringLiteral("\">") + strShown.toHtmlEscaped() + QStringLiteral("</a>");
    const QString strForum = QStringLiteral("[url=") + strPage + QLatin1Char(']') + strShown + QStringLiteral("[/url]");

    COvideraDB& db = COvideraDB::getInstance();
    // Removes every older folder with the same link, so the new one is the only match. Stopping at
    // a failed removal matters: the lookup would go on finding the same folder and the loop would
    // never end.
    for (quint64 nOld = peltoFolderByLink(db, strPage); nOld != 0; nOld = peltoFolderByLink(db, strPage))
        if (!db.removeFolder(nOld))
            break;
    // The link serves as the folder's path, and by it peltoFolderByLink finds the folder again at
    // the next synchronisation.
    const quint64 nFolder = db.addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, strShown, strPage);
    if (nFolder != 0)
    {
        for (const ImageItemContainer& item : std::as_const(m_listPackedItems))
            if (!item.isEmpty())
                db.addToFolder(nFolder, item->id(), COvideraDB::FT_PELTO_FILES);
        setFolderTime(db, nFolder, g_dateTimeToFileTime(QDateTime::currentDateTime()));
    }
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);

    FLinksDialog fnDialog;
    {
        QMutexLocker locker(&g_linksMutex);
        fnDialog = g_fnLinksDialog;
    }
    if (fnDialog)
        fnDialog(m_pwinParent, strPage, strAnchor, strForum);
    else
        runLinksWindow(m_pwinParent, strPage, strAnchor, strForum);
    return true;
}

// Returns 0 for a list that was read, 1 for an unknown user, 2 for a reply that is no XML and 3
// for any other error. The catalogue is touched only for 0 and 1, so a broken reply does not empty
// the mirror.
int CTarvikImzelProcess::parseFileList(const QByteArray& reply)
{
    m_listFiles.clear();
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(reply))
        return 2;
    const QDomNodeList errors = document.elementsByTagName(QStringLiteral("error"));
    if (!errors.isEmpty())
    {
        // An unknown user has no files: the list is still empty here, so the synchronisation
        // clears the mirror.
        for (int i = 0; i < errors.count(); ++i)
            if (errors.at(i).toElement().attribute(QStringLiteral("reason")) == QLatin1String("user not found"))
            {
                syncPeltoFolders();
                return 1;
            }
        return 3;
    }
    const QDomNodeList files = document.elementsByTagName(QStringLiteral("file"));
    for (int i = 0; i < files.count(); ++i)
    {
        const QDomElement element = files.at(i).toElement();
        SPeltoFile record;
        record.strName = element.attribute(QStringLiteral("name"));
        record.strLink = element.attribute(QStringLiteral("dlink"));
        // A missing or unreadable number becomes 0, and a date that does not parse leaves the
        // record's field as it was, so one bad attribute does not cost the whole list.
        record.nSize = element.attribute(QStringLiteral("size")).toLongLong();
        record.nCount = element.attribute(QStringLiteral("count")).toLongLong();
        g_parsePeltoDate(element.attribute(QStringLiteral("edate")), &record.edate);
        g_parsePeltoDate(element.attribute(QStringLiteral("cdate")), &record.cdate);
        m_listFiles << record;
    }
    syncPeltoFolders();
    return 0;
}

// Makes the root's children match m_listFiles: first finds or adds a folder for each linked
// record, then removes the children that no record claimed. An empty list thus removes them all,
// so call it only when the service has really answered.
void CTarvikImzelProcess::syncPeltoFolders()
{
    COvideraDB& db = COvideraDB::getInstance();
    QSet<quint64> setKept;
    for (SPeltoFile& record : m_listFiles)
    {
        // A record without a link cannot be matched and gets no folder; its id stays 0.
        record.nFolderId = record.strLink.isEmpty() ? 0 : peltoFolderByLink(db, record.strLink);
        if (record.nFolderId == 0 && !record.strLink.isEmpty())
        {
            record.nFolderId = db.addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, record.strName,
                                            record.strLink);
            // Only a new folder takes the service's creation date; one already in the catalogue
            // keeps the time it has.
            if (record.nFolderId != 0)
                setFolderTime(db, record.nFolderId, g_dateTimeToFileTime(record.cdate));
        }
        setKept.insert(record.nFolderId);
    }
    const QHash<quint64, COvideraDB::SChildFolderRow> children = db.childFolderRows(COvideraDB::FT_PELTO_FILES);
    // Runs over a copy of the child rows, so removing folders does not disturb the iteration.
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        if (!setKept.contains(it.key()))
            db.removeFolder(it.key());
    // Committed before the provider and the listeners are told, so that they read the finished
    // state.
    db.commitTransactionRaw();
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);
    emit signal_archiveSynced(!m_listFiles.isEmpty());
    CSettings::getInstance().setFilesSynced(true);
}

bool CTarvikImzelProcess::archiveHasFiles()
{
    // Folder 7 is the catalogue's mirror of the file-hosting service: its children are the archives kept there.
    return COvideraDB::getInstance().hasChildren(COvideraDB::FT_PELTO_FILES);
}

void CTarvikImzelProcess::emptyFileList()
{
    // The list could not be read: the mirror stays as it was and the run stays unsynchronised.
    storeSession();
    emit signal_Auth(true);
}

void CTarvikImzelProcess::deleteArchiveFile()
{
    if (!m_strArchivePath.isEmpty())
        QFile::remove(m_strArchivePath);
}

// The archive stays on disk while the user wants to go on, because the next attempt sends the same
// file; it is deleted only on giving up.
void CTarvikImzelProcess::uploadFailed()
{
    if (askContinue(tr("Ошибка в передаче"), tr("Произошла ошибка при передаче архива на Пелто"), false))
    {
        createProgress();
        checkSession();
        return;
    }
    deleteArchiveFile();
    emit signal_Done(false);
}

void CTarvikImzelProcess::handlePeltoReply(REQUEST eKind, const QByteArray& body)
{
    // Reset before the branches, since several of them start the next request; clearing it
    // afterwards would wipe out the new kind.
    m_eRequest = REQ_NONE;
    switch (eKind)
    {
    case REQ_PELTO_GETURL:
        // The order matters: the parser fills the members that the later conditions test. They are
        // needed because it returns 0 even for a reply without an address.
        if (parsePeltoUrl(body) != 0 || m_strStorageHost.isEmpty() || m_strStorageAddress.isEmpty() ||
            !storageAddressTrusted())
        {
            if (askContinue(tr("Сообщение"), tr("Произошла ошибка при запросе информации с сервера"), false))
                peltoGetUrlBegin();
            else
            {
                deleteArchiveFile();
                emit signal_Done(false);
            }
            return;
        }
        createProgress();
        checkSession();
        break;
    case REQ_PELTO_UPLOAD:
        // By the time this returns, the links dialog has been closed, and the local archive is no
        // longer needed.
        if (parsePeltoUpload(body))
        {
            deleteArchiveFile();
            emit signal_Done(true);
        }
        else
            uploadFailed();
        break;
    case REQ_PELTO_LISTFILES:
    {
        const int nResult = parseFileList(body);
        if (nResult == 0)
        {
            storeSession();
            emit signal_Auth(true);
            return;
        }
        // The old cookies go before the new login, so that it does not start with the session that
        // just failed. This branch also takes the unknown user, whose result is 1.
        m_listCookies.clear();
        closeAuthProgress();
        authBegin(m_pwinParent, tr("Во время получения списка Ваших файлов на пелтое, произошла ошибка."));
        break;
    }
    default:
        break;
    }
}
