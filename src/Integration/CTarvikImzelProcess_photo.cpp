// The photo upload: per picture a session check, photo-start with its description, the pieces, the
// checksum and the finish; progress into the upload window; the retry question that resumes at the
// interrupted picture; the downscaled copies.

#include "CTarvikImzelProcess.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QNetworkRequest>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWidget>

#include <cstring>
#include <utility>

#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"
#include "Image/CFIBitmap.h"
#include "QLM.h"
#include "ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "md5/md5wrapper.h"
#include "tools/CLogger.h"

namespace
{
// Upper bound of one file.read in sendPhotoPiece. A file of 150000 bytes goes out as 64000, 64000
// and 22000 bytes, at offsets 0, 64000 and 128000.
constexpr qint64 c_nPieceSize = 64000;
const char* const c_szBoundary = "_____tarvik_photo_010203";

// A request body readable once, from its start to its end: when a connection drops before the answer, Qt
// cannot send it again on its own (it reports the drop instead), so the service never sees a piece twice
// and the drop reaches the retry question.
class COnceReadBody : public QIODevice
{
public:
    // The device opens itself, so it can be handed over as soon as it is built. It holds the bytes
    // itself and does not depend on the buffer of the caller.
    explicit COnceReadBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The base class may already have pulled bytes into its own buffer. m_nRead counts those as
    // gone, so its share has to be added or the tail would seem lost.
    qint64 bytesAvailable() const override { return m_data.size() - m_nRead + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* pData, qint64 nMax) override
    {
        const qint64 nCount = qMin(nMax, qint64(m_data.size()) - m_nRead);
        // With data left, nothing was asked for, and 0 says so. With all data read, -1 marks the
        // end, which a sequential device has no other way to report here.
        if (nCount <= 0)
            return m_nRead < m_data.size() ? 0 : -1;
        memcpy(pData, m_data.constData() + m_nRead, size_t(nCount));
        m_nRead += nCount;
        return nCount;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_nRead = 0;
};

// Looked up at each call and not kept in a member, so an option changed during an upload can take
// effect at the next picture.
QVariant uploadOption(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_WND_IMZEL_EXPORT, QString::fromLatin1(szKey));
}

// The catalogue name as a file name of our own: its last part, only letters, digits, ".", "-" and "_",
// never starting with a dot.
QString sanitisedName(const QString& strName)
{
    // Example: "trip/.my cat.jpg" is cut to ".my cat.jpg", becomes ".my_cat.jpg" and ends as
    // "my_cat.jpg". Letters outside ASCII turn into "_" as well.
    QString strOut;
    for (const QChar ch : QFileInfo(strName).fileName())
        strOut += (ch.isLetterOrNumber() && ch.unicode() < 128) || ch == QLatin1Char('.') || ch == QLatin1Char('-') ||
                          ch == QLatin1Char('_')
                      ? ch
                      : QLatin1Char('_');
    while (strOut.startsWith(QLatin1Char('.')))
        strOut.remove(0, 1);
    if (strOut.isEmpty())
        strOut = QStringLiteral("picture");
    // The end is kept rather than the start, so a long name does not lose its extension.
    return strOut.right(100);
}
} // namespace

// The upper bound of bounded() is exclusive, so the digits run from 1 to 9. Without a zero the
// string keeps its length even where it is read as a number.
QString CTarvikImzelProcess::randomDigits(int nCount)
{
    QString str;
    str.reserve(nCount);
    for (int i = 0; i < nCount; ++i)
        str += QChar(QLatin1Char(char('0' + QRandomGenerator::global()->bounded(1, 10))));
    return str;
}

// startPhotoUpload deletes every file it finds directly in this folder, so nothing that must last
// may be stored here.
QString CTarvikImzelProcess::resizeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvik/tvresized");
}

// An invalid QSize means "send the picture as it is": the option is not 1 to 3, a side is not
// positive, or the picture already fits. Otherwise the picture is fitted into the box with its
// proportions kept and fractions cut off.
QSize CTarvikImzelProcess::downscaledSize(int nWidth, int nHeight, int nOption)
{
    int nBoundW = 0;
    int nBoundH = 0;
    switch (nOption)
    {
    case 1: nBoundW = 1024; nBoundH = 768; break;
    case 2: nBoundW = 800; nBoundH = 600; break;
    case 3: nBoundW = 640; nBoundH = 480; break;
    default: return QSize();
    }
    if (nWidth <= 0 || nHeight <= 0)
        return QSize();
    // The boxes are written for landscape. A portrait picture gets the box turned: 3000x4000 with
    // option 1 is measured against 768x1024 and becomes exactly that.
    if (nWidth < nHeight)
        std::swap(nBoundW, nBoundH);
    if (nWidth <= nBoundW && nHeight <= nBoundH)
        return QSize();
    // A picture wider in proportion than the box is limited by the width, otherwise by the height.
    // 3000x1000 with option 2 has ratio 3 against 1.33, giving 800 x (1000 * 800 / 3000) =
    // 800x266. The product is formed in qint64 so that large sides cannot overflow an int.
    if (double(nWidth) / double(nHeight) > double(nBoundW) / double(nBoundH))
        return QSize(nBoundW, int(qint64(nHeight) * nBoundW / nWidth));
    return QSize(int(qint64(nWidth) * nBoundH / nHeight), nBoundH);
}

// bOk turns true only once the end of the file is reached; a failed open or a read error leaves it
// false with an empty result. An empty file is no failure: it gives the digest of zero bytes.
QString CTarvikImzelProcess::fileMd5(const QString& strPath, bool& bOk)
{
    bOk = false;
    QFile file(strPath);
    // The blocks go straight into the digest's buffer, not through the file's own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    md5wrapper md5;
    md5.resetDigest();
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;)
    {
        const qint64 nRead = file.read(block.data(), block.size());
        if (nRead < 0)
            return QString();
        if (nRead == 0)
            break;
        md5.addBytes(block.constData(), unsigned(nRead));
    }
    bOk = true;
    return QString::fromStdString(md5.finishDigest());
}

// Returns the path of the scaled copy, or an empty string when there is none, whether it was not
// needed or could not be made. startBegin then goes on with the original, so a failed copy does
// not stop the upload.
QString CTarvikImzelProcess::makeResizedCopy(const QString& strSource, const QString& strName, int nCatalogWidth,
                                            int nCatalogHeight, int nOption)
{
    // The catalogue's size decides whether to scale; the size comes from the decoded, upright picture (the
    // catalogue may hold the unturned one).
    if (!downscaledSize(nCatalogWidth, nCatalogHeight, nOption).isValid())
        return QString();
    CFIBitmap source;
    if (source.loadImage(strSource) != QLM::RESULTS(0))
        return QString();
    const QSize size = downscaledSize(source.width(), source.height(), nOption);
    if (!size.isValid())
        return QString();
    const QString strFolder = resizeFolder();
    if (!QDir().mkpath(strFolder))
        return QString();
    // The folder is limited to its owner before a picture is placed in it; the copy itself gets
    // the same limit after saving.
    QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name of its own in the private folder: equal catalogue names never overwrite each other.
    QTemporaryFile reserved(strFolder + QStringLiteral("/XXXXXX_") + sanitisedName(strName));
    // The file must outlive this object, since it is read again for the digest and for each piece.
    // Removing it is up to photoFinished, discardPhotoCopies or the sweep in startPhotoUpload.
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return QString();
    const QString strCopy = reserved.fileName();
    // Only the name was needed. The handle is closed before saveImage writes to the same path.
    reserved.close();
    CFIBitmap copy;
    copy.resizeFrom(source, size);
    // The reserved file already exists on disk and is not yet in m_lstPhotoCopies, so a failed
    // save has to remove it here.
    if (copy.saveImage(strCopy) != QLM::RESULTS(0))
    {
        QFile::remove(strCopy);
        return QString();
    }
    QFile::setPermissions(strCopy, QFile::ReadOwner | QFile::WriteOwner);
    return strCopy;
}

// Deletes the copies noted by startBegin. The list is cleared even if a file could not be removed;
// such a file stays until the sweep at the next startPhotoUpload.
void CTarvikImzelProcess::discardPhotoCopies()
{
    for (const QString& strCopy : std::as_const(m_lstPhotoCopies))
        QFile::remove(strCopy);
    m_lstPhotoCopies.clear();
}

// An option that is off leaves its element out, except no_more_participation, which is written
// with true or false in either case.
QByteArray CTarvikImzelProcess::optionElements()
{
    QByteArray xml;
    if (uploadOption("forbindComments").toBool())
        xml += "<disable_comments>true</disable_comments>";
    if (uploadOption("adultFotos").toBool())
        xml += "<xxx>true</xxx>";
    if (uploadOption("doNotShowOriginal").toBool())
        xml += "<hide_orig>true</hide_orig>";
    xml += uploadOption("doNotShowInNew").toBool() ? "<no_more_participation>true</no_more_participation>"
                                                   : "<no_more_participation>false</no_more_participation>";
    if (uploadOption("limitPublic").toBool())
        xml += "<copyrighted>true</copyrighted>";
    if (uploadOption("noVote").toBool())
        xml += "<disable_votes>true</disable_votes>";
    return xml;
}

// An unset or unknown value falls to the default, so the picture is then public.
QByteArray CTarvikImzelProcess::accessWord()
{
    switch (uploadOption("whoSeeFoto").toInt())
    {
    case 1: return "friends";
    case 2: return "private";
    default: return "public";
    }
}

// strPostId has to be the one used in the upload address; startBegin draws it once and passes it
// to both. The name serves as file name and title and is the catalogue's, even when the bytes come
// from a scaled copy.
QByteArray CTarvikImzelProcess::uploadDescription(const QString& strMd5, const QString& strPostId, quint64 nAlbumId,
                                                  const QString& strName, const QStringList& lstTags,
                                                  const QString& strDescription)
{
    // Concatenated, never through arg(): the user's texts may hold "%".
    QString strTags;
    if (!lstTags.isEmpty())
    {
        // Each tag is escaped by itself, and the ", " between them is added afterwards.
        QStringList lstEscaped;
        for (const QString& strTag : lstTags)
            lstEscaped << xmlEscaped(strTag);
        strTags = QStringLiteral("<tags>") + lstEscaped.join(QStringLiteral(", ")) + QStringLiteral("</tags>");
    }
    const QString strEscapedName = xmlEscaped(strName);
    const QString strXml = QStringLiteral("<client-upload md5=\"") + strMd5 + QStringLiteral("\" cookie=\"") + strMd5 + strPostId +
                           QStringLiteral("\"><filename>") + strEscapedName + QStringLiteral("</filename><title>") + strEscapedName +
                           QStringLiteral("</title><albumId>") + QString::number(nAlbumId) + QStringLiteral("</albumId>") + strTags +
                           QString::fromLatin1(optionElements()) + QStringLiteral("<access>") + QString::fromLatin1(accessWord()) +
                           QStringLiteral("</access><description>") + xmlEscaped(strDescription) +
                           QStringLiteral("</description><copyright>0</copyright></client-upload>");
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + strXml.toUtf8();
}

// Numbers without a text of their own get the general message, as does the -1 that
// parseUploadResponse passes when the reply holds no readable number.
QString CTarvikImzelProcess::uploadExceptionText(int nException)
{
    switch (nException)
    {
    case 1: return tr("Некорректный формат файла. Пожалуйста, выберите файл, содержащий изображение. ");
    case 2: return tr("Ошибка авторизации. Пожалуйста, введите свои логин и пароль. ");
    case 3: return tr("Указанный альбом не существует. Пожалуйста, обновите список альбомов. ");
    case 6: return tr("Название альбома должно содержать хотя бы один символ. ");
    case 7: return tr("Вы не зарегистрированы на Тарвик.Имзел. ");
    case 8: return tr("Ваши действия ограничены модераторами сервиса. Для разъяснений обратитесь в службу поддержки Dovidar. ");
    case 9: return tr("Ваши действия временно ограничены. Пожалуйста, повторите попытку через некоторое время. ");
    default: return tr("Ошибка сервиса. Пожалуйста, повторите действие. ");
    }
}

// True only for a response element whose status is "ok". For a reply that is not XML or has no
// such element strError stays untouched, so the caller's empty string reaches the retry question;
// for a refusal it receives the text.
bool CTarvikImzelProcess::parseUploadResponse(const QByteArray& reply, QString& strError, bool bTakeCookie)
{
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(reply))
        return false;
    const QDomElement response = document.elementsByTagName(QStringLiteral("response")).item(0).toElement();
    if (response.isNull())
        return false;
    // A response without a status attribute counts as an error.
    if (response.attribute(QStringLiteral("status"), QStringLiteral("error")) != QLatin1String("ok"))
    {
        bool bNumber = false;
        const int nException = response.attribute(QStringLiteral("exception")).toInt(&bNumber);
        strError = uploadExceptionText(bNumber ? nException : -1);
        return false;
    }
    // Set only for the answer to photo-start. The pieces, the checksum and the finish send this
    // cookie back, so their own answers must not replace it.
    if (bTakeCookie)
        m_strUploadCookie = response.attribute(QStringLiteral("cookie"));
    return true;
}

// The login and the installation id are percent-encoded, so a "&" or "=" in them cannot split the
// query. The start form serves photo-start and photo-finish, the short form the pieces and the
// checksum.
QUrl CTarvikImzelProcess::photoAddress(bool bStart) const
{
    QString strPath = QStringLiteral("/upload?post_id=") + QString::fromLatin1(QUrl::toPercentEncoding(m_strLogin)) +
                      QLatin1Char('.') + m_strPostId;
    if (bStart)
        strPath += QStringLiteral("&ui=") + QString::fromLatin1(QUrl::toPercentEncoding(CSettings::getInstance().installationId())) +
                   QStringLiteral("&ver=1.1.0.35709&os=WINNT&tvsoft=kolvant");
    return ServiceEndpoints::address(ServiceEndpoints::Host::Upload, strPath);
}

// Draws a new value at each call. One body must use a single result throughout: for its fields,
// its end and the request header.
QByteArray CTarvikImzelProcess::newPhotoBoundary()
{
    return QByteArray(c_szBoundary) + randomDigits(20).toLatin1();
}

// Prepares the current picture and sends photo-start. False means that nothing was sent, and
// startCurrentPhoto turns it into the retry question. m_strFilePath must hold the original on
// entry, because it may be switched to a scaled copy here.
bool CTarvikImzelProcess::startBegin()
{
    if (m_nCurrentItem < 0 || m_nCurrentItem >= m_listItems.size() || !QFileInfo(m_strFilePath).isFile())
        return false;
    ImageItemContainer item = m_listItems[m_nCurrentItem];
    // Must be cleared before each attempt. If it stayed true after a failed one and this time the
    // original is sent, photoFinished would delete the user's own file.
    m_bResizedCopy = false;
    const int nOption = uploadOption("bigFotoWhatDo").toInt();
    if (nOption >= 1 && nOption <= 3)
    {
        const int nWidth = item->width();
        const int nHeight = item->height();
        if (nWidth == 0 || nHeight == 0)
            LOG(1, "photo upload: no pixel size in the catalogue for %s, sent as it is", qPrintable(m_strFilePath));
        else
        {
            const QString strCopy = makeResizedCopy(m_strFilePath, item->name(false), nWidth, nHeight, nOption);
            if (!strCopy.isEmpty())
            {
                m_lstPhotoCopies << strCopy;
                m_strFilePath = strCopy;
                m_bResizedCopy = true;
            }
        }
    }
    bool bDigest = false;
    // Digest and size are taken after the possible switch to the copy, because they must describe
    // the bytes that the pieces will carry.
    m_strMd5 = fileMd5(m_strFilePath, bDigest);
    if (!bDigest)
        return false;
    m_strFileSize = QString::number(QFileInfo(m_strFilePath).size());
    // A new id for each attempt, so a picture that is tried again does not share the address of
    // its interrupted upload.
    m_strPostId = randomDigits(13);
    m_strStartUrl = photoAddress(true).toString(QUrl::FullyEncoded);
    m_strPieceUrl = photoAddress(false).toString(QUrl::FullyEncoded);
    const QByteArray description = uploadDescription(m_strMd5, m_strPostId, m_nAlbumId, item->name(false), item->tags(),
                                                     item->metadata(QLM::MF_DESCRIPTION));
    const QByteArray boundary = newPhotoBoundary();
    QByteArray body;
    addFormField(body, "query-type", "photo-start", boundary);
    addFormField(body, "piece-size", m_strFileSize.toLatin1(), boundary);
    addFormField(body, "file-size", m_strFileSize.toLatin1(), boundary);
    addFormField(body, "checksum", m_strMd5.toLatin1(), boundary);
    addFormFile(body, "client-xml", "data.xml", description, boundary);
    addFormEnd(body, boundary);
    m_nFileBytesSent = 0;
    m_nBytesSent = 0;
    sendMultipart(REQ_PHOTO_START, QUrl(m_strStartUrl, QUrl::StrictMode), boundary, body);
    return true;
}

// Opens the file anew for each piece and reads from m_nFileBytesSent, so no handle stays open
// while an answer is awaited. Returns false if nothing could be read.
bool CTarvikImzelProcess::sendPhotoPiece()
{
    QFile file(m_strFilePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_nFileBytesSent))
        return false;
    const QByteArray piece = file.read(c_nPieceSize);
    file.close();
    // An empty file, or one cut short since its size was taken, ends here. Sending empty pieces
    // would not move the offset, and the exchange would go on without end.
    if (piece.isEmpty())
        return false;
    const QByteArray boundary = newPhotoBoundary();
    QByteArray body;
    addFormField(body, "query-type", "photo-piece", boundary);
    addFormField(body, "cookie", m_strUploadCookie.toUtf8(), boundary);
    addFormField(body, "offset", QByteArray::number(m_nFileBytesSent), boundary);
    addFormFile(body, "fragment", "frag.bin", piece, boundary);
    addFormEnd(body, boundary);
    // body.size() has to be read here, before the body is moved into the device below.
    const QNetworkRequest request = makeUploadHeader(boundary, body.size(), QUrl(m_strPieceUrl, QUrl::StrictMode));
    if (request.url().isValid())
        sendRequest(REQ_PHOTO_PIECE, request, new COnceReadBody(std::move(body)));
    else
        sendNothing(REQ_PHOTO_PIECE);
    // Moved on only after the offset field was written with the old value. It counts the piece as
    // sent before the answer comes; a failure resets it, since the picture then starts again from
    // 0.
    m_nFileBytesSent += piece.size();
    return true;
}

void CTarvikImzelProcess::sendPhotoChecksum()
{
    const QByteArray boundary = newPhotoBoundary();
    QByteArray body;
    addFormField(body, "query-type", "photo-checksum", boundary);
    addFormField(body, "cookie", m_strUploadCookie.toUtf8(), boundary);
    addFormField(body, "size", m_strFileSize.toLatin1(), boundary);
    addFormEnd(body, boundary);
    sendMultipart(REQ_PHOTO_CHECKSUM, QUrl(m_strPieceUrl, QUrl::StrictMode), boundary, body);
}

void CTarvikImzelProcess::sendPhotoFinish()
{
    const QByteArray boundary = newPhotoBoundary();
    QByteArray body;
    addFormField(body, "query-type", "photo-finish", boundary);
    addFormField(body, "cookie", m_strUploadCookie.toUtf8(), boundary);
    addFormEnd(body, boundary);
    sendMultipart(REQ_PHOTO_FINISH, QUrl(m_strStartUrl, QUrl::StrictMode), boundary, body);
}

// Shared end of every failed step; strError may be empty. The progress window is closed before the
// question is asked, and resumeUpload creates a new one. Refusing ends the whole upload with
// signal_Done(false).
void CTarvikImzelProcess::photoFailed(const QString& strTitle, const QString& strError)
{
    closeProgress(false);
    m_eRequest = REQ_NONE;
    if (askContinue(strTitle, resumeQuestion(strError, m_nCurrentItem, int(m_listItems.size())), true))
        resumeUpload();
    else
        emit signal_Done(false);
}

// Drives one picture from answer to answer: start, then pieces until the file is through, then
// checksum, then finish. Each branch sends the next request, asks the retry question or hands over
// to photoFinished.
void CTarvikImzelProcess::handlePhotoReply(REQUEST eKind, const QByteArray& body)
{
    m_eRequest = REQ_NONE;
    QString strError;
    switch (eKind)
    {
    case REQ_PHOTO_START:
        if (!parseUploadResponse(body, strError, true))
            photoFailed(tr("Ошибка"), strError);
        else if (!sendPhotoPiece())
            photoFailed(tr("Ошибка"), QString());
        break;
    case REQ_PHOTO_PIECE:
        if (!parseUploadResponse(body, strError, false))
        {
            photoFailed(tr("Ошибка"), strError);
            break;
        }
        updateUploadProgress();
        // The comparison with >= also ends the loop if the file grew after its size was noted:
        // with 150000 noted and 160000 on disk, the third read brings the count to 160000.
        if (QString::number(m_nFileBytesSent) == m_strFileSize || m_nFileBytesSent >= m_strFileSize.toLongLong())
            sendPhotoChecksum();
        else if (!sendPhotoPiece())
            photoFailed(tr("Ошибка"), QString());
        break;
    case REQ_PHOTO_CHECKSUM:
        updateUploadProgress();
        sendPhotoFinish();
        break;
    case REQ_PHOTO_FINISH:
        if (!parseUploadResponse(body, strError, false))
            photoFailed(tr("Ошибка"), strError);
        else
            photoFinished();
        break;
    default:
        break;
    }
}

void CTarvikImzelProcess::photoFinished()
{
    // Only a scaled copy may be deleted here; otherwise m_strFilePath is the user's original.
    if (m_bResizedCopy)
    {
        QFile::remove(m_strFilePath);
        m_lstPhotoCopies.removeAll(m_strFilePath);
        m_bResizedCopy = false;
    }
    ++m_nCurrentItem;
    if (m_nCurrentItem >= m_listItems.size())
    {
        closeProgress(true);
        showUploadLinks();
        emit signal_Done(true);
        return;
    }
    // Set before the session check, because startBegin reads the path of the new current picture
    // from this member.
    m_strFilePath = m_listItems[m_nCurrentItem]->name(true);
    showCurrentPhoto();
    checkSession();
}

void CTarvikImzelProcess::startCurrentPhoto()
{
    // A picture that cannot be started (gone, unreadable) asks the retry question; nothing stalls.
    if (!startBegin())
        photoFailed(tr("Ошибка"), QString());
}

// m_nCurrentItem is unchanged, so finished pictures are not sent again, while the interrupted one
// starts over from its first byte. Its copy is dropped and the path goes back to the original,
// from which startBegin can make a new one.
void CTarvikImzelProcess::resumeUpload()
{
    if (m_nCurrentItem < 0 || m_nCurrentItem >= m_listItems.size())
    {
        emit signal_Done(false);
        return;
    }
    discardPhotoCopies();
    m_strFilePath = m_listItems[m_nCurrentItem]->name(true);
    createProgress();
    showCurrentPhoto();
    checkSession();
}

void CTarvikImzelProcess::startPhotoUpload()
{
    // Copies an earlier upload left (a crash) go first: only one upload runs at a time.
    discardPhotoCopies();
    QDir folder(resizeFolder());
    for (const QString& strName : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(strName);
    if (m_listItems.isEmpty())
    {
        emit signal_Done(false);
        return;
    }
    m_nStartTime = uint(QDateTime::currentSecsSinceEpoch());
    m_nEndTime = 0;
    m_nCurrentItem = 0;
    m_strFilePath = m_listItems.first()->name(true);
    // The total adds up the catalogue's sizes of the originals, even if scaled copies will be
    // sent. photoBytesDone has to count in the same unit.
    m_nBytesTotal = 0;
    for (ImageItemContainer item : std::as_const(m_listItems))
        m_nBytesTotal += item->metadata(QLM::MF_FILE_SIZE).toLongLong();
    m_nFileBytesSent = 0;
    // The window must exist before showCurrentPhoto reports the first progress and picture to it.
    createProgress();
    showCurrentPhoto();
    checkSession();
}

// The counters are cleared before the progress update, or the bytes of the previous picture would
// be counted twice. The second text line gives the number of finished pictures: with index 2 of 10
// in work it says 2 of 10.
void CTarvikImzelProcess::showCurrentPhoto()
{
    m_nFileBytesSent = 0;
    m_nBytesSent = 0;
    updateUploadProgress();
    if (m_nCurrentItem < 0 || m_nCurrentItem >= m_listItems.size())
        return;
    ImageItemContainer item = m_listItems[m_nCurrentItem];
    QPixmap preview;
    TIfaceContainer<CFIBitmap> bitmap = item->image(QSize(100, 100), false);
    if (!bitmap.isEmpty() && !bitmap->isEmpty())
        preview = QPixmap::fromImage(bitmap->toQImage(true).scaled(100, 100, Qt::KeepAspectRatio, Qt::FastTransformation));
    emit signal_ChangePhoto(preview, tr("Загружается:\"") + item->name(false) + QLatin1Char('"'),
                            tr("Загружено ") + QString::number(m_nCurrentItem) + tr(" из ") +
                                QString::number(m_listItems.size()) + tr(" фото"));
}

// Measures progress in bytes of the originals. With 5000000 bytes finished, a current original of
// 4000000, its copy of 400000 and 128000 of that sent, the share is 4000000 * 128000 / 400000 =
// 1280000 and the result 6280000.
qint64 CTarvikImzelProcess::photoBytesDone() const
{
    // The items' metadata readers are not const: copies of the handles read them.
    auto catalogSize = [this](int i) {
        ImageItemContainer item = m_listItems[i];
        return item->metadata(QLM::MF_FILE_SIZE).toLongLong();
    };
    qint64 nDone = 0;
    for (int i = 0; i < m_nCurrentItem && i < m_listItems.size(); ++i)
        nDone += catalogSize(i);
    qint64 nSent = m_nFileBytesSent;
    // Until startBegin sets it, this is still the size of the previous picture. That does no harm,
    // since the sent count is 0 then and so is the scaled share.
    const qint64 nFileSize = m_strFileSize.toLongLong();
    if (uploadOption("bigFotoWhatDo").toInt() != 0 && nFileSize > 0 && m_nCurrentItem < m_listItems.size())
        nSent = qint64(double(catalogSize(m_nCurrentItem)) * double(m_nFileBytesSent) / double(nFileSize));
    return nDone + nSent;
}
