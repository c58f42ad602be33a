/*
 * Sends the requests of one web-service task and routes their replies. A send drops the reply held
 * in m_pReply, stores the new one and notes its kind in m_eRequest; on_http_done() checks the
 * sender against m_pReply, turns failures into an empty body and passes it to dispatchReply(),
 * which picks the handler or the retry question. A request without a usable address enters the
 * same path through sendNothing(). Both pending members are cleared before a message box opens,
 * because the box runs its own event loop. Progress windows are detached before they close, since
 * their close reports a cancel.
 */
#include "CTarvikImzelProcess.h"

#include "CStreamedUploadReply.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "CCmdManager.h"
#include "CPeltoArchiveMaker.h"
#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "platform/TcpNoDelay.h"

namespace
{
const char* const c_szUserAgent = "Tarvik Ovidera Client";

// Indexed by request kind minus 1: REQ_ALBUMS is 2 and gives entry 1, "albums.xml". A new REQUEST
// value needs its name at the matching place and a wider upper bound in replyLogName().
const char* const c_szReplyLogNames[] = {
    "authorization.xml", "albums.xml",      "tags.xml",           "createalbum.xml",
    "photo-start.xml",   "photo-piece.xml", "photo-checksum.xml", "photo-finish.xml",
    "pelto-geturl.xml",  "pelto-upload.xml", "pelto-listfiles.xml", "check-auth.xml",
};

// Eight characters whatever the masked value was, so the log does not show its length either.
const QByteArray c_mask("********");

// Replaces capture group nGroup of every match by the mask, working on the bytes as Latin-1 so that
// nothing else changes.
QString maskGroup(const QString& strText, const QRegularExpression& re, int nGroup)
{
    // In "Session_id=abc; x" the group runs from 11 to 14: the first 11 characters are copied, the
    // mask is added, nPos becomes 14 and the tail "; x" follows after the loop.
    QString strOut;
    qsizetype nPos = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(strText);
    while (it.hasNext())
    {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match has length 0 too. Since nPos stays put, the
        // skipped text is copied with the next piece or the tail.
        if (match.capturedLength(nGroup) == 0)
            continue;
        strOut += QStringView(strText).mid(nPos, match.capturedStart(nGroup) - nPos);
        strOut += QString::fromLatin1(c_mask);
        nPos = match.capturedEnd(nGroup);
    }
    strOut += QStringView(strText).mid(nPos);
    return strOut;
}

// Relies on the numeric order of REQUEST: 5 to 8 are the photo steps, 10 is the archive. Byte
// counts of the other kinds do not move the upload window.
bool isUploadKind(int nRequest)
{
    return (nRequest >= CTarvikImzelProcess::REQ_PHOTO_START && nRequest <= CTarvikImzelProcess::REQ_PHOTO_FINISH) ||
           nRequest == CTarvikImzelProcess::REQ_PELTO_UPLOAD;
}
} // namespace

CTarvikImzelProcess::CTarvikImzelProcess(int nOperation, QObject* pParent)
    : QObject(pParent), m_eOperation(nOperation)
{
    // The proxy settings are read here and handed to the manager once, so a change made in the
    // settings later does not reach this client through this code.
    CSettings& store = CSettings::getInstance();
    m_strProxyServer = store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_server")).toString();
    m_nProxyPort = store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_port")).toInt();
    m_bProxyUse = store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_use")).toBool();
    m_nStartTime = uint(QDateTime::currentSecsSinceEpoch());
    // 0 means that no closing time of the upload window is waiting to be taken off;
    // createProgress() tests for it.
    m_nEndTime = 0;

    m_http = new QNetworkAccessManager(this);
    // The client sends its own "Cookie" line; no jar collects or adds any.
    m_http->setCookieJar(nullptr);
    // A 3xx answer comes back as the reply itself instead of being followed, so the Cookie line
    // set by hand is not carried on to the redirect's target.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (m_bProxyUse)
        m_http->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_strProxyServer, quint16(m_nProxyPort)));
    else
        m_http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // However an upload ends (done, given up, cancelled), its downscaled copies go with it.
    connect(this, &CTarvikImzelProcess::signal_Done, this, [this] { discardPhotoCopies(); });
}

CTarvikImzelProcess::~CTarvikImzelProcess()
{
    discardPhotoCopies();
    // A packing under way ends after its current file; an archive that never went up is not left behind.
    if (m_pArchiveMaker)
        m_pArchiveMaker->stop();
    // Comes after stop(), which shortens the wait for the packer thread, and before the archive
    // file is deleted, so that the packer no longer writes to it. Called from a destructor, the
    // virtual call runs this class's version.
    releaseHttp();
    if (m_eOperation == OP_PELTO_UPLOAD)
        deleteArchiveFile();
    // Open windows go with the client (their close is no cancel of anything any more).
    if (m_pwinAuthProgress)
    {
        // The QPointer is null if the window was already deleted elsewhere, so it is not deleted
        // twice. It is cleared and the signals are cut before close(), which would otherwise run
        // slot_Cancel() on a half-destroyed client.
        CTarvikAuthProgress* pWindow = m_pwinAuthProgress.data();
        m_pwinAuthProgress = nullptr;
        pWindow->disconnect(this);
        pWindow->close();
        delete pWindow;
    }
    if (m_pwinProgress)
    {
        CTarvikImzelProgress* pWindow = m_pwinProgress.data();
        m_pwinProgress = nullptr;
        pWindow->disconnect(this);
        pWindow->close();
        delete pWindow;
    }
}

void CTarvikImzelProcess::releaseHttp()
{
    deleteArchiveMaker();
    createHttp();
}

// Builds nothing; it ends the exchange in progress. m_eRequest keeps its old value, so whoever
// sends next must set it, as sendRequest() and sendNothing() do.
void CTarvikImzelProcess::createHttp()
{
    if (!m_pReply)
        return;
    QNetworkReply* pReply = m_pReply.data();
    // Cleared before abort(), so that anything running during the abort already sees no
    // outstanding reply.
    m_pReply = nullptr;
    // Its late signals (abort emits finished at once) must reach nothing of this client.
    pReply->disconnect(this);
    pReply->abort();
    pReply->deleteLater();
}

QString CTarvikImzelProcess::replyLogName(int nRequest)
{
    // Guards the table access: kind 12 reads entry 11, while 0 and anything above 12 give an empty
    // name.
    if (nRequest < REQ_AUTH || nRequest > REQ_CHECK_AUTH)
        return QString();
    return QString::fromLatin1(c_szReplyLogNames[nRequest - 1]);
}

// One part of the body: delimiter, header, an empty line that ends the headers, then the value.
// Nothing is escaped, so neither a quote in the name nor the boundary inside the value may occur.
void CTarvikImzelProcess::addFormField(QByteArray& body, const QByteArray& name, const QByteArray& value,
                                       const QByteArray& boundary)
{
    body += "--" + boundary + "\r\n";
    body += "content-disposition: form-data; name=\"" + name + "\"\r\n";
    body += "\r\n";
    body += value + "\r\n";
}

void CTarvikImzelProcess::addFormFile(QByteArray& body, const QByteArray& name, const QByteArray& fileName,
                                      const QByteArray& data, const QByteArray& boundary)
{
    body += "--" + boundary + "\r\n";
    body += "content-disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"\r\n";
    body += "\r\n";
    // Appended by length, so zero bytes and line breaks in a file's content survive.
    body += data;
    body += "\r\n";
}

// The two extra dashes after the boundary mark the end of the body, so this call must come last,
// after every field and file.
void CTarvikImzelProcess::addFormEnd(QByteArray& body, const QByteArray& boundary)
{
    body += "--" + boundary + "--\r\n";
}

QByteArray CTarvikImzelProcess::maskSessionValues(const QByteArray& data)
{
    static const QRegularExpression reAttribute(QStringLiteral("\\bcookie\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reElement(QStringLiteral("<cookie\\b[^>]*>([^<]*)</cookie\\s*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The value runs up to a semicolon, a quote or the end of the text: "tarvik_login=ann; x"
    // becomes "tarvik_login=********; x".
    static const QRegularExpression reValue(QStringLiteral("(?:Session_id|tarvik_login|tarvik_mail)=([^;\"']*)"));
    QString strText = QString::fromLatin1(data);
    // Two passes over one pattern, because a match fills either the double-quoted or the
    // single-quoted group. For cookie='abc' the first pass finds group 1 empty and skips it, and
    // the second masks group 2.
    strText = maskGroup(strText, reAttribute, 1);
    strText = maskGroup(strText, reAttribute, 2);
    strText = maskGroup(strText, reElement, 1);
    strText = maskGroup(strText, reValue, 1);
    return strText.toLatin1();
}

QString CTarvikImzelProcess::serviceLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarvik/tv_services/tvservices.log");
}

// Logging is best effort: a folder that cannot be made or a file that cannot be opened drops the
// record without a word, and the exchange goes on.
void CTarvikImzelProcess::logServiceResponse(const QString& strName, const QByteArray& data)
{
    if (!g_bLogging)
        return;
    const QString strPath = serviceLogPath();
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (!QDir().mkpath(strFolder))
        return;
    QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(strPath);
    // Asked before open(), which creates a missing file; afterwards the answer would be true in
    // every case and a new file would keep its default permissions.
    const bool bNew = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (bNew)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The C locale keeps month names in English whatever language the system uses.
    const QString strStamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("[dd.MMM.yyyy hh:mm:ss]"));
    QByteArray record = strStamp.toUtf8() + "-----\"" + strName.toUtf8() + "\"------------------\n";
    record += maskSessionValues(data);
    record += "\n---------------- end of record ------------------------\n";
    file.write(record);
}

QByteArray CTarvikImzelProcess::cookieValue() const
{
    // Starts empty but not null: setRawHeader() leaves a header out when its value is null, so
    // without cookies an empty Cookie line is still set.
    QByteArray value("");
    for (const QString& strCookie : m_listCookies)
        value += strCookie.toUtf8() + "; ";
    return value;
}

void CTarvikImzelProcess::addCookieHeader(QNetworkRequest& request) const
{
    request.setRawHeader("Cookie", cookieValue());
}

// Building the header already ends the outstanding exchange, so call it only when a new request
// follows. The boundary must be the one used in the body, and nLength must count the whole body
// including delimiters and the end mark.
QNetworkRequest CTarvikImzelProcess::makeUploadHeader(const QByteArray& boundary, qint64 nLength, const QUrl& urlAddress)
{
    createHttp();
    const QUrl url =
        urlAddress.isEmpty() ? ServiceEndpoints::address(ServiceEndpoints::Host::Upload, QStringLiteral("/upload")) : urlAddress;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", c_szUserAgent);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Content-type", "multipart/form-data; boundary=" + boundary);
    addCookieHeader(request);
    request.setHeader(QNetworkRequest::ContentLengthHeader, nLength);
    return request;
}

void CTarvikImzelProcess::sendMultipart(REQUEST eKind, const QUrl& urlAddress, const QByteArray& boundary,
                                        const QByteArray& body, const QString& strRequestLog)
{
    const QNetworkRequest request = makeUploadHeader(boundary, body.size(), urlAddress);
    // The caller need not check the address: the task continues through the empty-body branch of
    // its kind instead of waiting for a reply that cannot come.
    if (!request.url().isValid())
    {
        sendNothing(eKind);
        return;
    }
    // The request body passes through the same masking as replies do before it is written.
    if (!strRequestLog.isEmpty())
        logServiceResponse(strRequestLog, body);
    sendRequest(eKind, request, body, true);
}

void CTarvikImzelProcess::sendRequest(REQUEST eKind, const QNetworkRequest& request, QIODevice* pBody)
{
    sendRequest(eKind, request, QByteArray(), true, pBody);
}

void CTarvikImzelProcess::sendRequest(REQUEST eKind, const QNetworkRequest& request, const QByteArray& body, bool bPost)
{
    sendRequest(eKind, request, body, bPost, nullptr);
}

void CTarvikImzelProcess::sendRequest(REQUEST eKind, const QNetworkRequest& requestIn, const QByteArray& body, bool bPost,
                                      QIODevice* pBody)
{
    createHttp();
    // A copy, because the attributes below are to hold for each request sent here, however the
    // caller built it.
    QNetworkRequest request(requestIn);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // When the time-out expires the reply is aborted and finishes with an error, so on_http_done()
    // handles it like any other failed exchange.
    request.setTransferTimeout(m_nTransferTimeoutMs);
    if (request.rawHeader("User-Agent").isEmpty())
        request.setRawHeader("User-Agent", c_szUserAgent);
    // A streamed body goes out as it is read (its length is in the header), never gathered in memory.
    if (pBody)
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply* pReply = nullptr;
    if (pBody && eKind == REQ_PELTO_UPLOAD)
        // An archive may be gigabytes: streamed from here in large pieces (see CStreamedUploadReply.h).
        pReply = new CStreamedUploadReply(request, pBody, m_http->proxy(), m_http);
    else
        pReply = pBody ? m_http->post(request, pBody) : bPost ? m_http->post(request, body) : m_http->get(request);
    // Ties the device's life to the reply, which reads from it until it ends; the device is then
    // deleted together with the reply.
    if (pBody)
        pBody->setParent(pReply);
    // A new connection to the service sends each request whole at once (see TcpNoDelay.h).
    const quint16 nPort = quint16(request.url().port(443));
    QObject::connect(pReply, &QNetworkReply::encrypted, this, [nPort] { platform::setNoDelayTowardsPort(nPort); });
    // Both members are set before control returns to the event loop, so the queued finished signal
    // finds its own reply and kind recorded.
    m_pReply = pReply;
    m_eRequest = eKind;
    // Queued: an abort emits finished at once, inside the Cancel click whose window the reply then closes.
    VERIFY(g_connect(pReply, SIGNAL(finished()), this, SLOT(on_http_done()), Qt::QueuedConnection));
    VERIFY(g_connect(pReply, SIGNAL(uploadProgress(qint64,qint64)), this, SLOT(on_http_progress(qint64,qint64))));
}

void CTarvikImzelProcess::sendNothing(REQUEST eKind)
{
    createHttp();
    m_eRequest = eKind;
    // As a reply would: later, from the event loop, never inside the sender.
    QTimer::singleShot(0, this, [this, eKind] {
        // If another request was sent or the kind was changed before the timer fired, this empty
        // answer is out of date and is dropped.
        if (m_eRequest != eKind || m_pReply)
            return;
        logServiceResponse(replyLogName(eKind), QByteArray());
        dispatchReply(REQUEST(eKind), QByteArray());
    });
}

void CTarvikImzelProcess::on_http_done()
{
    QNetworkReply* pReply = qobject_cast<QNetworkReply*>(sender());
    // A finished signal already queued when createHttp() dropped its reply can still be delivered.
    // Comparing with m_pReply keeps such a late one from being taken for the current answer.
    if (!pReply || pReply != m_pReply)
        return;
    m_pReply = nullptr;
    // Read, log and drop the reply, and settle what comes next, before any box runs its own event loop.
    const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    // A failed exchange, a time-out or an error page counts as no answer: its page is never read as one.
    if (pReply->error() == QNetworkReply::NoError && nStatus < 400)
        body = pReply->readAll();
    // Kept for failed replies too, since replyAsksCaptcha() must work when the body counts as
    // empty. Qt joins repeated Set-Cookie headers with a line feed, so "a=1\nb=2" becomes two
    // entries under one name.
    m_listReplyHeaders.clear();
    for (const auto& pair : pReply->rawHeaderPairs())
        for (const QByteArray& value : pair.second.split('\n'))
            m_listReplyHeaders.append(qMakePair(pair.first, value));
    pReply->disconnect(this);
    pReply->deleteLater();
    const REQUEST eKind = REQUEST(m_eRequest);
    if (eKind == REQ_NONE)
        return;
    // Asked even when the reply succeeded, so a cancel that came just too late to abort still
    // stops the chain before the answer is used. The signal comes last, when window, kind and
    // archive are settled.
    if (m_pwinAuthProgress && m_pwinAuthProgress->isCanceled())
    {
        closeAuthProgress();
        m_eRequest = REQ_NONE;
        showInformation(tr("Online сервисы"), tr("Операция была отменена"));
        if (eKind == REQ_PELTO_GETURL)
            deleteArchiveFile();
        // Kinds 4 and 9 report a failed end through signal_Done, the other kinds that wait behind
        // this window through signal_Auth.
        if (eKind == REQ_CREATE_ALBUM || eKind == REQ_PELTO_GETURL)
            emit signal_Done(false);
        else
            emit signal_Auth(false);
        return;
    }
    if (m_pwinProgress && m_pwinProgress->isCanceled())
    {
        closeProgress(false);
        m_eRequest = REQ_NONE;
        showInformation(tr("Online сервисы"), tr("Операция была отменена"));
        if (m_eOperation == OP_PELTO_UPLOAD)
            deleteArchiveFile();
        emit signal_Done(false);
        return;
    }
    logServiceResponse(replyLogName(eKind), body);
    dispatchReply(eKind, body);
}

void CTarvikImzelProcess::dispatchReply(REQUEST eKind, const QByteArray& body)
{
    // These kinds are done with their window whatever the answer, so it goes before a handler or
    // box appears. The photo steps and the session check keep theirs open, because more requests
    // of the same upload follow.
    switch (eKind)
    {
    case REQ_CREATE_ALBUM:
    case REQ_PELTO_GETURL:
    case REQ_PELTO_LISTFILES:
        closeAuthProgress();
        break;
    case REQ_PELTO_UPLOAD:
        closeProgress(false);
        break;
    default:
        break;
    }
    // The service's wish for its own page wins over everything the sign-in reply holds.
    if (eKind == REQ_AUTH && replyAsksCaptcha())
    {
        showTooManyAttempts();
        return;
    }
    if (!body.isEmpty())
    {
        if (eKind == REQ_AUTH)
            handleAuthReply(body);
        else if (eKind == REQ_CHECK_AUTH)
            handleCheckReply(body);
        else
            handleReply(eKind, body);
        return;
    }
    const QString strBroken = tr("Связь с сервером была прервана. Пожалуйста, попробуйте позже и проверьте настройки подключения.");
    switch (eKind)
    {
    case REQ_AUTH:
    case REQ_ALBUMS:
    case REQ_TAGS:
        closeAuthProgress();
        // Cleared before the sign-in starts again, which may send a request and set a new kind.
        m_eRequest = REQ_NONE;
        restartAuth(tr("Сервер не отвечает."));
        break;
    case REQ_CREATE_ALBUM:
        m_eRequest = REQ_NONE;
        // m_eRequest is already REQ_NONE while the question is open, so nothing counts as pending
        // during the box's event loop. The other retry questions in this switch keep the same
        // order.
        if (askContinue(tr("Разрыв соединения"), strBroken, true))
            resendCreateAlbum();
        else
            emit signal_Done(false);
        break;
    case REQ_PHOTO_START:
    case REQ_PHOTO_PIECE:
    case REQ_PHOTO_CHECKSUM:
    case REQ_PHOTO_FINISH:
        photoFailed(tr("Разрыв соединения"), QString());
        break;
    case REQ_PELTO_GETURL:
        m_eRequest = REQ_NONE;
        if (askContinue(tr("Разрыв соединения"), strBroken, false))
            requestStorageAddress();
        else
        {
            deleteArchiveFile();
            emit signal_Done(false);
        }
        break;
    case REQ_PELTO_UPLOAD:
        m_eRequest = REQ_NONE;
        if (askContinue(tr("Разрыв соединения"), tr("Архив не был загружен до конца, повторить?"), false))
        {
            // The window was closed at the top of this method, so a retry needs a new one. It
            // begins with the session check rather than with the archive itself.
            createProgress();
            checkSession();
        }
        else
        {
            deleteArchiveFile();
            emit signal_Done(false);
        }
        break;
    case REQ_PELTO_LISTFILES:
        m_eRequest = REQ_NONE;
        showInformation(tr("Пелто"), tr("Во время получения списка Ваших файлов на пелтое, произошла ошибка."));
        emptyFileList();
        break;
    case REQ_CHECK_AUTH:
        // Needed here because the first switch leaves the window open for kind 12.
        closeProgress(false);
        m_eRequest = REQ_NONE;
        m_bReauth = true;
        if (askContinue(tr("Сообщение"), tr("Сервер не отвечает"), false))
            resumeUpload();
        else
            emit signal_Done(false);
        break;
    default:
        break;
    }
}

void CTarvikImzelProcess::handleReply(REQUEST eKind, const QByteArray& body)
{
    // The photo-hosting kinds and the file-hosting kinds each have their own exchange.
    if (eKind >= REQ_ALBUMS && eKind <= REQ_PHOTO_FINISH)
        handleImzelReply(eKind, body);
    else if (eKind >= REQ_PELTO_GETURL && eKind <= REQ_PELTO_LISTFILES)
        handlePeltoReply(eKind, body);
    else if (m_eRequest == eKind)
        m_eRequest = REQ_NONE;
}

void CTarvikImzelProcess::restartAuth(const QString& strError)
{
    authBegin(m_pwinParent, strError);
}

QString CTarvikImzelProcess::resumeQuestion(const QString& strPrefix, int nDone, int nTotal)
{
    // The word forms are passed in the order many, one, few, as for 5, 1 and 3 pictures.
    return strPrefix + tr("Было выгружено ") + QString::number(nDone) +
           g_pluralForm(nDone, tr(" изображений"), tr(" изображение"), tr(" изображения")) + tr(" из ") +
           QString::number(nTotal) + tr(". Попытаться продолжить загрузку?");
}

void CTarvikImzelProcess::showInformation(const QString& strTitle, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, strTitle, strText, QMessageBox::Ok, m_pwinParent);
    CCmdManager::runBox(box);
}

bool CTarvikImzelProcess::askContinue(const QString& strTitle, const QString& strText, bool bPhotoIcon)
{
    QMessageBox box(QMessageBox::Information, strTitle, strText, QMessageBox::Close, m_pwinParent);
    box.addButton(tr("Продолжить"), QMessageBox::AcceptRole);
    // Makes Escape and the caption's close count as Close, which the caller reads as giving up.
    box.setEscapeButton(QMessageBox::Close);
    box.setIconPixmap(CSettings::getInstance().pixmap(CSettings::IMAGE_ID(bPhotoIcon ? 90 : 89)));
    // The added button has no standard button value to compare with, so going on is recognised by
    // the result not being Close.
    return CCmdManager::runBox(box) != QMessageBox::Close;
}

CTarvikAuthProgress* CTarvikImzelProcess::authProgress() const
{
    return m_pwinAuthProgress;
}

CTarvikImzelProgress* CTarvikImzelProcess::uploadProgress() const
{
    return m_pwinProgress;
}

void CTarvikImzelProcess::closeAuthProgress()
{
    if (!m_pwinAuthProgress)
        return;
    CTarvikAuthProgress* pWindow = m_pwinAuthProgress.data();
    m_pwinAuthProgress = nullptr;
    // The close counts as a cancel to the window; no request is pending here, so it must reach nothing.
    pWindow->disconnect(this);
    pWindow->close();
    pWindow->deleteLater();
}

void CTarvikImzelProcess::closeProgress(bool bFinished)
{
    if (!m_pwinProgress)
        return;
    CTarvikImzelProgress* pWindow = m_pwinProgress.data();
    m_pwinProgress = nullptr;
    pWindow->disconnect(this);
    // The window lives on until the event loop deletes it, so the client's progress and picture
    // signals must be cut as well as the window's own.
    disconnect(this, nullptr, pWindow, nullptr);
    pWindow->close();
    pWindow->deleteLater();
    // Remembers when the display stopped, so that createProgress() can take the pause off. An
    // archive upload records no such time, and its clock runs on through a retry.
    if (m_eOperation != OP_PELTO_UPLOAD)
        m_nEndTime = uint(QDateTime::currentSecsSinceEpoch());
}

void CTarvikImzelProcess::createProgress()
{
    // At most one upload window exists at a time; an open one is closed and replaced.
    closeProgress(false);
    auto* pWindow = new CTarvikImzelProgress(m_pwinParent, m_eOperation == OP_IMZEL_UPLOAD);
    m_pwinProgress = pWindow;
    if (!m_bModelessProgress)
    {
        pWindow->setWindowModality(Qt::WindowModal);
        pWindow->setModal(true);
    }
    else
        pWindow->setModal(false);
    // With a start of 900, a close at 1000 and a reopening at 1030, the start moves to 930 and the
    // elapsed time is still 100 seconds.
    if (m_nEndTime != 0)
    {
        // Time spent with the window closed does not count.
        m_nStartTime += uint(QDateTime::currentSecsSinceEpoch()) - m_nEndTime;
        m_nEndTime = 0;
    }
    VERIFY(g_connect(this, SIGNAL(signal_ChangePhoto(QPixmap,QString,QString)), pWindow,
                     SLOT(slot_ChangePhoto(QPixmap,QString,QString))));
    VERIFY(g_connect(this, SIGNAL(signal_Progress(int,qint64,qint64,uint)), pWindow,
                     SLOT(slot_Progress(int,qint64,qint64,uint))));
    VERIFY(g_connect(pWindow, SIGNAL(signal_Cancel()), this, SLOT(slot_Cancel())));
    // Fills the window with a general picture and no texts until the first signal_ChangePhoto
    // arrives.
    if (m_eOperation == OP_IMZEL_UPLOAD)
        pWindow->slot_ChangePhoto(CSettings::getInstance().pixmap(CSettings::IMAGE_ID(90)), QString(), QString());
    pWindow->show();
}

void CTarvikImzelProcess::openAuthProgress(const QString& strTitle, const QString& strText)
{
    closeAuthProgress();
    auto* pWindow = new CTarvikAuthProgress(m_pwinParent);
    m_pwinAuthProgress = pWindow;
    if (!m_bModelessProgress)
    {
        pWindow->setWindowModality(Qt::WindowModal);
        pWindow->setModal(true);
    }
    VERIFY(g_connect(pWindow, SIGNAL(signal_Cancel()), this, SLOT(slot_Cancel())));
    pWindow->setWindowTitle(strTitle);
    pWindow->setText(strText);
    pWindow->show();
}

void CTarvikImzelProcess::createPersonalAuthProgress()
{
    openAuthProgress(tr("Получение данных..."), tr("Получение персональных данных из фото..."));
}

void CTarvikImzelProcess::on_http_progress(qint64 nDone, qint64 nTotal)
{
    if (!isUploadKind(m_eRequest))
        return;
    m_nBytesSent = nDone;
    if (m_eOperation == OP_IMZEL_UPLOAD || m_eOperation == OP_SLIDESHOW)
        m_nBytesSent = 0;  // the photo upload counts its own pieces
    // This is the size of the whole request body, so it includes the multipart framing around the
    // archive.
    if (m_eOperation == OP_PELTO_UPLOAD)
        m_nBytesTotal = nTotal;
    // For operation 0 this slot only resets m_nBytesSent and emits nothing.
    if (m_eOperation != OP_IMZEL_UPLOAD)
        updateUploadProgress();
}

// Photo operations take their count from photoBytesDone(), the archive from the bytes of the
// running request. Subclasses can replace this step.
void CTarvikImzelProcess::updateUploadProgress()
{
    qint64 nDone = 0;
    if (m_eOperation == OP_IMZEL_UPLOAD || m_eOperation == OP_SLIDESHOW)
        nDone = photoBytesDone();
    nDone += m_nBytesSent;
    int nPercent = 0;
    // Multiplied before dividing, so 3 of 8 bytes give 300 / 8 = 37. A total of 0 or below leaves
    // 0 percent, and the bound holds the result within 0 to 100, while nDone is emitted as
    // counted.
    if (m_nBytesTotal > 0)
        nPercent = int(qBound<qint64>(qint64(0), nDone * 100 / m_nBytesTotal, qint64(100)));
    emit signal_Progress(nPercent, nDone, m_nBytesTotal, m_nStartTime);
}

void CTarvikImzelProcess::uploadBegin(QWidget* pParent)
{
    setParentWidget(pParent);
    // Each call starts again at the first item, so resuming in the middle of the list must not go
    // through here.
    m_nCurrentItem = 0;
    if (m_eOperation == OP_IMZEL_UPLOAD)
        startPhotoUpload();
    else if (m_eOperation == OP_SLIDESHOW)
        slideShowBegin();
    else if (m_eOperation == OP_PELTO_UPLOAD)
        startArchiveUpload();
}

void CTarvikImzelProcess::upload(QWidget* pParent, const QList<ImageItemContainer>& lstItems)
{
    // The items must be in place first, because uploadBegin() may start working on them at once.
    setItems(lstItems);
    uploadBegin(pParent);
}

void CTarvikImzelProcess::setParentWidget(QWidget* pParent)
{
    // Returning for the same parent avoids a second connection to its destroyed signal.
    if (m_pwinParent == pParent)
        return;
    // Without this, the end of a former parent would clear the pointer to the new one.
    if (m_pwinParent)
        g_disconnect(m_pwinParent, SIGNAL(destroyed(QObject*)), this, SLOT(slot_parentWidgetDestroyed()));
    m_pwinParent = pParent;
    if (pParent)
        VERIFY(g_connect(pParent, SIGNAL(destroyed(QObject*)), this, SLOT(slot_parentWidgetDestroyed())));
}

void CTarvikImzelProcess::slot_parentWidgetDestroyed()
{
    m_pwinParent = nullptr;
}

// Ends nothing by itself: abort() makes the reply finish, and on_http_done() then finds the window
// cancelled, cleans up and reports. A reply that has already finished is left alone, since its
// queued signal leads to the same check.
void CTarvikImzelProcess::slot_Cancel()
{
    if (m_pReply && m_pReply->isRunning())
        m_pReply->abort();
    if (m_pArchiveMaker)
        m_pArchiveMaker->stop();
}

void CTarvikImzelProcess::slot_RequestStart(int nId) {}

void CTarvikImzelProcess::slot_RequestFinish(int nId, bool bError) {}
