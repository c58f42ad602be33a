// The sign-in exchange, the session kept for the run and the session check.

#include "CTarvikImzelProcess.h"

#include <QDomDocument>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkRequest>

#include "CCmdManager.h"
#include "CTarvikAuthProgress.h"
#include "CTarvikAuthWindow.h"
#include "CTarvikImzelProgress.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
QMutex g_dialogMutex;
CTarvikImzelProcess::FAuthDialog g_fnAuthDialog;

int runAuthWindow(QWidget* pParent, const QString& strError, QString& strLogin, QString& strPassword)
{
    CTarvikAuthWindow dialog(pParent, strError);
    const int nResult = dialog.exec();
    strLogin = dialog.login();
    strPassword = dialog.password();
    return nResult;
}

// The text after the last occurrence of strName in the one entry holding it; null unless exactly one does.
QString onlyValue(const QStringList& lstCookies, const QString& strName)
{
    QString strValue;
    int nEntries = 0;
    for (const QString& strCookie : lstCookies)
        if (strCookie.contains(strName))
        {
            ++nEntries;
            strValue = strCookie.mid(strCookie.lastIndexOf(strName) + strName.size());
        }
    return nEntries == 1 ? strValue : QString();
}
} // namespace

void CTarvikImzelProcess::setAuthDialogRunner(FAuthDialog fnRunner)
{
    QMutexLocker locker(&g_dialogMutex);
    g_fnAuthDialog = std::move(fnRunner);
}

QByteArray CTarvikImzelProcess::loginBody(const QString& strLogin, const QString& strPassword)
{
    // Both encoded: a login holding "&passwd=" must not add a field.
    return "timestamp=12345678&login=" + QUrl::toPercentEncoding(strLogin) + "&passwd=" +
           QUrl::toPercentEncoding(strPassword);
}

void CTarvikImzelProcess::authBegin(QWidget* pParent, const QString& strMessage)
{
    setParentWidget(pParent);
    const bool bForce = strMessage == QLatin1String("force");
    const QString strError = bForce ? QString() : strMessage;
    m_strLogin.clear();
    m_strPassword.clear();
    CSettings& store = CSettings::getInstance();
    if (bForce)
        store.clearImzelSession();
    else if (store.hasImzelSession() && strError.isEmpty())
    {
        SImzelSession session;
        store.loadImzelSession(session);
        m_strLogin = session.strLogin;
        m_strMail = session.strUser;
        m_strPassword = session.strPassword;
        m_listCookies.clear();
        for (const QVariant& cookie : session.lstCookies)
            m_listCookies << cookie.toString();
        m_listAlbums.clear();
        for (int i = 0; i < session.lstAlbums.size(); ++i)
        {
            SImzelAlbum album;
            album.title = session.lstAlbums[i].first;
            album.id = session.lstAlbums[i].second;
            album.index = i;
            m_listAlbums.append(album);
        }
        m_listTags.clear();
        for (const auto& tag : std::as_const(session.lstTags))
            m_listTags.append(SImzelTag{tag.first, tag.second});
        switch (m_eOperation)
        {
        case OP_PELTO_UPLOAD:
            emit signal_Auth(true);
            break;
        case OP_PELTO_FILES:
            if (store.isFilesSynced())
            {
                emit signal_archiveSynced(archiveHasFiles());
                emit signal_Auth(true);
            }
            else
                listFilesBegin();
            break;
        case OP_IMZEL_UPLOAD:
        case OP_SLIDESHOW:
        case OP_SIGN_IN:
            // The first kept album stands as the target until the new list chooses one.
            if (!m_listAlbums.isEmpty())
                m_nAlbumId = quint64(m_listAlbums.constFirst().id);
            m_listAlbums.clear();
            createPersonalAuthProgress();
            getAlbumsBegin();
            break;
        default:
            break;
        }
        return;
    }

    FAuthDialog fnDialog;
    {
        QMutexLocker locker(&g_dialogMutex);
        fnDialog = g_fnAuthDialog;
    }
    QString strLogin;
    QString strPassword;
    const int nResult = fnDialog ? fnDialog(m_pwinParent, strError, strLogin, strPassword)
                                 : runAuthWindow(m_pwinParent, strError, strLogin, strPassword);
    // An empty field (the dialog does not allow one) ends the sign-in as a cancel would: the caller waits.
    if (nResult != 2 || strLogin.isEmpty() || strPassword.isEmpty())
    {
        emit signal_Auth(false);
        return;
    }
    m_strLogin = strLogin;
    m_strPassword = strPassword;
    sendLoginRequest(m_strLogin, m_strPassword);
    closeAuthProgress();
    auto* pWindow = new CTarvikAuthProgress(m_pwinParent);
    m_pwinAuthProgress = pWindow;
    VERIFY(g_connect(pWindow, SIGNAL(signal_Cancel()), this, SLOT(slot_Cancel())));
    pWindow->setWindowTitle(tr("Авторизация"));
    pWindow->setText(tr("Выполняется вход..."));
    pWindow->show();
}

void CTarvikImzelProcess::sendLoginRequest(const QString& strLogin, const QString& strPassword)
{
    m_listCookies.clear();
    const QUrl url = ServiceEndpoints::address(ServiceEndpoints::Host::Vorna,
                                               QStringLiteral("/vorna?mode=auth&target=") +
                                                   QString::fromLatin1(QUrl::toPercentEncoding(ServiceEndpoints::authTarget())));
    if (!url.isValid())
    {
        sendNothing(REQ_AUTH);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // The body is never logged: it holds the password.
    sendRequest(REQ_AUTH, request, loginBody(strLogin, strPassword), true);
}

bool CTarvikImzelProcess::replyAsksCaptcha() const
{
    for (const auto& pair : m_listReplyHeaders)
        if (pair.second.contains("showcaptcha"))
            return true;
    return false;
}

void CTarvikImzelProcess::showTooManyAttempts()
{
    closeAuthProgress();
    m_eRequest = REQ_NONE;
    QMessageBox box(QMessageBox::Information, tr("Сообщение"),
                    tr("С вашего адреса зарегистрировано множество неудачных попыток авторизации. Попробуйте "
                       "авторизоваться на Тарвик.Ворне. \r\n\r\nДля того, чтобы перейти к Тарвик.Ворне, нажмите ОК."),
                    QMessageBox::Ok | QMessageBox::Cancel, m_pwinParent);
    if (CCmdManager::runBox(box) == QMessageBox::Ok)
        platform::openInBrowser(ServiceEndpoints::address(ServiceEndpoints::Host::Vorna, QStringLiteral("/vorna?mode=vorna")));
    emit signal_Auth(false);
}

bool CTarvikImzelProcess::parseAuthCookies()
{
    // A login typed as a mail address keeps its name; one with nothing before the "@" is none.
    const QString strName = m_strLogin.section(QLatin1Char('@'), 0, 0);
    if (strName.isEmpty())
        return false;
    const QString strLogin = onlyValue(m_listCookies, QStringLiteral("tarvik_login="));
    if (strLogin.isEmpty())
        return false;
    const QString strMail = onlyValue(m_listCookies, QStringLiteral("tarvik_mail="));
    if (strMail.isEmpty())
        return false;
    const QString strSession = onlyValue(m_listCookies, QStringLiteral("Session_id="));
    if (strSession.isEmpty() || strSession.section(QLatin1Char(';'), 0, 0).isEmpty())
        return false;
    m_strLogin = strName;
    m_strMail = strMail.section(QLatin1Char(';'), 0, 0);
    return true;
}

void CTarvikImzelProcess::handleAuthReply(const QByteArray& body)
{
    for (const auto& pair : m_listReplyHeaders)
        if (pair.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 && !pair.second.isEmpty())
            m_listCookies << QString::fromUtf8(pair.second);
    if (m_listCookies.isEmpty())
    {
        closeAuthProgress();
        m_eRequest = REQ_NONE;
        restartAuth(tr("Был получен некорректный ответ на авторизацию."));
        return;
    }
    if (!parseAuthCookies())
    {
        closeAuthProgress();
        m_eRequest = REQ_NONE;
        restartAuth(tr("Неправильная пара логин-пароль! Авторизоваться не удалось."));
        return;
    }
    if (m_bReauth)
    {
        closeAuthProgress();
        m_eRequest = REQ_NONE;
        createProgress();
        checkSession();
        return;
    }
    switch (m_eOperation)
    {
    case OP_IMZEL_UPLOAD:
    case OP_SLIDESHOW:
    case OP_SIGN_IN:
        getAlbumsBegin();
        break;
    case OP_PELTO_UPLOAD:
        closeAuthProgress();
        storeSession();
        m_eRequest = REQ_NONE;
        emit signal_Auth(true);
        break;
    case OP_PELTO_FILES:
        closeAuthProgress();
        m_eRequest = REQ_NONE;
        listFilesBegin();
        break;
    default:
        m_eRequest = REQ_NONE;
        break;
    }
}

void CTarvikImzelProcess::storeSession()
{
    SImzelSession session;
    CSettings::getInstance().loadImzelSession(session);
    session.strLogin = m_strLogin;
    session.strUser = m_strMail;
    session.strPassword = m_strPassword;
    session.lstCookies.clear();
    for (const QString& strCookie : m_listCookies)
        session.lstCookies << strCookie;
    session.lstAlbums.clear();
    for (const SImzelAlbum& album : std::as_const(m_listAlbums))
        session.lstAlbums.append(qMakePair(album.title, album.id));
    session.lstTags.clear();
    for (const SImzelTag& tag : std::as_const(m_listTags))
        session.lstTags.append(qMakePair(tag.name, tag.count));
    CSettings::getInstance().storeImzelSession(session);
}

void CTarvikImzelProcess::checkSession()
{
    m_bReauth = false;
    createHttp();
    const QUrl url = ServiceEndpoints::address(ServiceEndpoints::Host::Check, QStringLiteral("/xml/login/"));
    if (!url.isValid())
    {
        sendNothing(REQ_CHECK_AUTH);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    addCookieHeader(request);
    sendRequest(REQ_CHECK_AUTH, request, QByteArray(), false);
}

bool CTarvikImzelProcess::parseCheckAuthResponse(const QByteArray& body)
{
    QDomDocument document(QStringLiteral("response"));
    if (!document.setContent(body))
        return false;
    const QDomNodeList cookies = document.elementsByTagName(QStringLiteral("cookie"));
    for (int i = 0; i < cookies.count(); ++i)
    {
        const QDomElement cookie = cookies.at(i).toElement();
        if (cookie.attribute(QStringLiteral("id")) == QLatin1String("Session_id") && !cookie.text().isEmpty())
            return true;
    }
    return false;
}

void CTarvikImzelProcess::handleCheckReply(const QByteArray& body)
{
    m_eRequest = REQ_NONE;
    if (parseCheckAuthResponse(body))
    {
        if (m_eOperation == OP_PELTO_UPLOAD)
            sendArchive();
        else
            startCurrentPhoto();
        return;
    }
    closeProgress(false);
    m_bReauth = true;
    restartAuth(tr("Авторизация устарела, пожалуйста, авторизуйтесь повторно."));
}
