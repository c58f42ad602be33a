// The photo-hosting commands (albums, tags, album creation) that end the sign-in phase of operations 0, 3
// and 5 or that the export frame asks for; the photo upload and its links are in _photo.cpp.

#include "CTarvikImzelProcess.h"

#include <QDomDocument>
#include <QMutex>
#include <QWidget>

#include "CTarvikAfertaWindow.h"
#include "CTarvikAuthProgress.h"
#include "CTarvikCreateAlbumWindow.h"
#include "CTarvikImzelProgress.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const c_szDefaultAlbum = "Неразобранное";

QMutex g_runnerMutex;
CTarvikImzelProcess::FTermsDialog g_fnTermsDialog;
CTarvikImzelProcess::FAlbumDialog g_fnAlbumDialog;

int runTermsDialog(QWidget* pParent)
{
    CTarvikImzelProcess::FTermsDialog fnRunner;
    {
        QMutexLocker locker(&g_runnerMutex);
        fnRunner = g_fnTermsDialog;
    }
    if (fnRunner)
        return fnRunner(pParent);
    CTarvikAfertaWindow dialog(pParent);
    return dialog.exec();
}

int runAlbumDialog(QWidget* pParent, QString& strName, int& nAccess)
{
    CTarvikImzelProcess::FAlbumDialog fnRunner;
    {
        QMutexLocker locker(&g_runnerMutex);
        fnRunner = g_fnAlbumDialog;
    }
    if (fnRunner)
        return fnRunner(pParent, strName, nAccess);
    CTarvikCreateAlbumWindow dialog(pParent);
    const int nResult = dialog.exec();
    strName = dialog.albumName();
    nAccess = dialog.access();
    return nResult;
}

// The errors of a command reply: 1 when one says the service does not know the account, else 3.
int errorCode(const QDomNodeList& errors, bool bTags)
{
    for (int i = 0; i < errors.count(); ++i)
    {
        const QDomElement error = errors.at(i).toElement();
        if (error.attribute(QStringLiteral("reason")) == QLatin1String("user not found"))
            return 1;
        if (bTags && error.attribute(QStringLiteral("message")).contains(QLatin1String("user by uid not found")))
            return 1;
    }
    return 3;
}
} // namespace

void CTarvikImzelProcess::setTermsDialogRunner(FTermsDialog fnRunner)
{
    QMutexLocker locker(&g_runnerMutex);
    g_fnTermsDialog = std::move(fnRunner);
}

void CTarvikImzelProcess::setAlbumDialogRunner(FAlbumDialog fnRunner)
{
    QMutexLocker locker(&g_runnerMutex);
    g_fnAlbumDialog = std::move(fnRunner);
}

QString CTarvikImzelProcess::xmlEscaped(const QString& strText)
{
    QString strOut;
    strOut.reserve(strText.size());
    for (const QChar ch : strText)
    {
        if (ch == QLatin1Char('&'))
            strOut += QLatin1String("&amp;");
        else if (ch == QLatin1Char('<'))
            strOut += QLatin1String("&lt;");
        else if (ch == QLatin1Char('>'))
            strOut += QLatin1String("&gt;");
        else
            strOut += ch;
    }
    return strOut;
}

QByteArray CTarvikImzelProcess::commandBoundary(const QByteArray& suffix)
{
    return QByteArrayLiteral("_____tarvik_photo_010203") + suffix;
}

QByteArray CTarvikImzelProcess::commandBody(const QByteArray& suffix, const QByteArray& commandXml)
{
    const QByteArray boundary = commandBoundary(suffix);
    QByteArray body;
    addFormField(body, "query-type", "photo-command", boundary);
    addFormFile(body, "command-xml", "command.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + commandXml, boundary);
    addFormEnd(body, boundary);
    return body;
}

QByteArray CTarvikImzelProcess::createAlbumXml(const QString& strTitle, int nAccess)
{
    QByteArray access;
    if (nAccess == 0)
        access = "public";
    else if (nAccess == 1)
        access = "friends";
    else if (nAccess == 2)
        access = "private";
    // Concatenated: the title may hold anything, "%" included.
    return "<client-upload name=\"create-album\">\n<album access=\"" + access + "\">\n<title>" + xmlEscaped(strTitle).toUtf8() +
           "</title>\n<description/></album></client-upload>";
}

void CTarvikImzelProcess::getAlbumsBegin()
{
    // A retry after a tags error or the terms dialog reads both lists again: they start empty, or the export
    // frame would show every album and tag twice.
    m_listAlbums.clear();
    m_listTags.clear();
    sendMultipart(REQ_ALBUMS, QUrl(), commandBoundary("GetAlbumsList"),
                  commandBody("GetAlbumsList", "<client-upload name=\"get-albums\" />\n"));
}

void CTarvikImzelProcess::getTagsBegin()
{
    sendMultipart(REQ_TAGS, QUrl(), commandBoundary("GetTagsList"), commandBody("GetTagsList", "<client-upload name=\"get-tags\" />\n"),
                  QStringLiteral("querytags"));
}

void CTarvikImzelProcess::sendCreateAlbum(const QString& strTitle, int nAccess)
{
    m_strAlbumName = strTitle;
    m_nAlbumAccess = nAccess;
    sendMultipart(REQ_CREATE_ALBUM, QUrl(), commandBoundary("CreateAlbum"), commandBody("CreateAlbum", createAlbumXml(strTitle, nAccess)));
}

bool CTarvikImzelProcess::createAlbumBegin(QWidget* pParent)
{
    setParentWidget(pParent);
    QString strName;
    int nAccess = 0;
    if (runAlbumDialog(m_pwinParent, strName, nAccess) != 2)
        return false;
    m_bDefaultAlbum = false;
    sendCreateAlbum(strName, nAccess);
    openCreateAlbumProgress();
    return true;
}

void CTarvikImzelProcess::createAlbumBegin()
{
    sendCreateAlbum(m_strAlbumName, m_nAlbumAccess);
    openCreateAlbumProgress();
}

void CTarvikImzelProcess::resendCreateAlbum()
{
    createAlbumBegin();
}

void CTarvikImzelProcess::openCreateAlbumProgress()
{
    closeAuthProgress();
    auto* pWindow = new CTarvikAuthProgress(m_pwinParent);
    m_pwinAuthProgress = pWindow;
    VERIFY(g_connect(pWindow, SIGNAL(signal_Cancel()), this, SLOT(slot_Cancel())));
    pWindow->setWindowTitle(tr("Создание альбома"));
    pWindow->setText(tr("создание альбома..."));
    pWindow->show();
}

int CTarvikImzelProcess::parseAlbumsResponse(const QByteArray& body)
{
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(body))
        return 2;
    const QDomNodeList errors = document.elementsByTagName(QStringLiteral("error"));
    if (!errors.isEmpty())
        return errorCode(errors, false);
    const QDomNodeList albums = document.elementsByTagName(QStringLiteral("album"));
    if (albums.isEmpty())
        return 0;
    const qint64 nRemembered = CSettings::getInstance().imzelAlbumId(m_strLogin);
    for (int i = 0; i < albums.count(); ++i)
    {
        const QDomElement album = albums.at(i).toElement();
        const qint64 nId = album.attribute(QStringLiteral("id"), QStringLiteral("0")).toLongLong();
        if (i == 0 || (nRemembered != 0 && nRemembered == nId))
            m_nAlbumId = quint64(nId);
        const QDomElement title = album.firstChildElement(QStringLiteral("title"));
        if (title.isNull())
            continue;
        SImzelAlbum entry;
        entry.title = title.text();
        entry.id = nId;
        entry.imageCount = album.attribute(QStringLiteral("num_images"), QStringLiteral("0")).toLongLong();
        entry.index = i;
        m_listAlbums.append(entry);
    }
    if (nRemembered == 0)
        for (const SImzelAlbum& album : std::as_const(m_listAlbums))
            if (album.title == QString::fromUtf8(c_szDefaultAlbum))
                m_nAlbumId = quint64(album.id);
    return 0;
}

int CTarvikImzelProcess::parseTagsResponse(const QByteArray& body)
{
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(body))
        return 2;
    const QDomNodeList errors = document.elementsByTagName(QStringLiteral("error"));
    if (!errors.isEmpty())
        return errorCode(errors, true);
    const QDomNodeList tags = document.elementsByTagName(QStringLiteral("tag"));
    for (int i = 0; i < tags.count(); ++i)
    {
        const QDomElement tag = tags.at(i).toElement();
        SImzelTag entry;
        entry.name = tag.text();
        entry.count = tag.attribute(QStringLiteral("count"), QStringLiteral("0")).toLongLong();
        if (!entry.name.isEmpty())
            m_listTags.append(entry);
    }
    return 0;
}

quint64 CTarvikImzelProcess::parseCreateAlbumResponse(const QByteArray& body)
{
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(body))
        return 0;
    const QDomElement album = document.elementsByTagName(QStringLiteral("album")).item(0).toElement();
    if (album.isNull())
        return 0;
    const qint64 nId = album.attribute(QStringLiteral("id"), QStringLiteral("0")).toLongLong();
    if (m_eOperation == OP_SLIDESHOW || m_listAlbums.isEmpty())
        m_nAlbumId = quint64(nId);
    const QDomElement title = album.firstChildElement(QStringLiteral("title"));
    if (title.isNull())
        return 0;
    SImzelAlbum entry;
    entry.title = title.text();
    entry.id = nId;
    entry.imageCount = album.attribute(QStringLiteral("num_images"), QStringLiteral("0")).toLongLong();
    // After the listed ones, as if the service had listed it last.
    entry.index = m_listAlbums.isEmpty() ? 0 : m_listAlbums.constLast().index + 1;
    m_listAlbums.append(entry);
    return quint64(nId);
}

void CTarvikImzelProcess::handleImzelReply(REQUEST eKind, const QByteArray& body)
{
    switch (eKind)
    {
    case REQ_ALBUMS:
    {
        const int nCode = parseAlbumsResponse(body);
        if (nCode == 0)
            getTagsBegin();
        else
            commandFailed(nCode, tr("Произошла ошибка при запросе списка альбомов. Пожалуйста, попробуйте позже."));
        break;
    }
    case REQ_TAGS:
    {
        const int nCode = parseTagsResponse(body);
        if (nCode == 0 && m_listAlbums.isEmpty())
        {
            // The account's first album, under the same waiting window.
            m_bDefaultAlbum = true;
            sendCreateAlbum(QString::fromUtf8(c_szDefaultAlbum), 0);
        }
        else if (nCode == 0 || (nCode == 1 && m_eOperation == OP_SIGN_IN))
            endSignInPhase();
        else
            commandFailed(nCode, tr("Произошла ошибка при запросе списка меток. Пожалуйста, попробуйте позже."));
        break;
    }
    case REQ_CREATE_ALBUM:
        handleCreateAlbumReply(body);
        break;
    default:
        handlePhotoReply(eKind, body);
        break;
    }
}

void CTarvikImzelProcess::endSignInPhase()
{
    closeAuthProgress();
    storeSession();
    m_eRequest = REQ_NONE;
    emit signal_Auth(true);
}

void CTarvikImzelProcess::commandFailed(int nCode, const QString& strOtherError)
{
    closeAuthProgress();
    m_eRequest = REQ_NONE;
    if (!m_pwinParent)
    {
        emit signal_Auth(false);
        return;
    }
    bool bAgain = false;
    if (nCode == 1)
        bAgain = runTermsDialog(m_pwinParent) == 2;
    else
        bAgain = askContinue(tr("Сообщение"),
                             nCode == 2 ? tr("Получен некорректный ответ от сервера. Пожалуйста, попробуйте позже.") : strOtherError,
                             false);
    if (!bAgain)
    {
        emit signal_Auth(false);
        return;
    }
    createPersonalAuthProgress();
    getAlbumsBegin();
}

void CTarvikImzelProcess::handleCreateAlbumReply(const QByteArray& body)
{
    m_eRequest = REQ_NONE;
    const quint64 nId = parseCreateAlbumResponse(body);
    if (nId == 0)
    {
        if (askContinue(tr("Ошибка"), tr("Пришел некорректный ответ от сервера."), true))
            createAlbumBegin();
        else
            emit signal_Done(false);
        return;
    }
    if (m_bDefaultAlbum)
    {
        // The account's first album, made during the sign-in: the phase ends with it, whatever the task.
        m_bDefaultAlbum = false;
        storeSession();
        emit signal_Auth(true);
        return;
    }
    switch (m_eOperation)
    {
    case OP_IMZEL_UPLOAD:
        storeSession();
        emit signal_CreateAlbum(nId);
        break;
    case OP_SLIDESHOW:
        startPhotoUpload();
        break;
    default:
        break;
    }
}
