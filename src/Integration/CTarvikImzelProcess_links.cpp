// Operation 3, the slide show: its name, its album; and the links dialog that ends every photo upload.

#include "CTarvikImzelProcess.h"

#include <QMessageBox>
#include <QMutex>

#include "CCmdManager.h"
#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"
#include "CTarvikSlideShowLink.h"
#include "CTarvikSlideshowWindow.h"
#include "ServiceEndpoints.h"

namespace
{
// Guards both runners below, which every instance of the class shares. Readers copy a runner under
// the lock and call it after unlocking, so one that sits in a modal dialog or installs another
// runner cannot block on this mutex.
QMutex g_linksMutex;
CTarvikImzelProcess::FSlideshowDialog g_fnSlideshowDialog;
CTarvikImzelProcess::FUploadLinks g_fnUploadLinks;

// The edited name comes back in strName however the dialog ends. A runner that replaces the window
// must keep to the same contract, with 2 as the result slideShowBegin takes for publishing.
int runSlideshowDialog(QWidget* pParent, QString& strName)
{
    CTarvikImzelProcess::FSlideshowDialog fnRunner;
    {
        QMutexLocker locker(&g_linksMutex);
        fnRunner = g_fnSlideshowDialog;
    }
    if (fnRunner)
        return fnRunner(pParent, strName);
    CTarvikSlideshowWindow dialog(strName, pParent);
    const int nResult = dialog.exec();
    strName = dialog.slideShowName();
    return nResult;
}
} // namespace

// An empty function brings the built-in window back, since the copy is tested before it is called.
void CTarvikImzelProcess::setSlideshowDialogRunner(FSlideshowDialog fnRunner)
{
    QMutexLocker locker(&g_linksMutex);
    g_fnSlideshowDialog = std::move(fnRunner);
}

void CTarvikImzelProcess::setUploadLinksRunner(FUploadLinks fnRunner)
{
    QMutexLocker locker(&g_linksMutex);
    g_fnUploadLinks = std::move(fnRunner);
}

// Compares exactly, case included, with the list already in m_listAlbums; no request goes out, so
// an album missing from that list counts as free.
bool CTarvikImzelProcess::albumExists(const QString& strTitle) const
{
    for (const SImzelAlbum& album : m_listAlbums)
        if (album.title == strTitle)
            return true;
    return false;
}

void CTarvikImzelProcess::slideShowBegin()
{
    if (!m_pwinParent)
        return;
    const QString strBase = tr("Слайдшоу");
    QString strName = strBase;
    // Numbering starts at 2: with "Слайдшоу" and "Слайдшоу_2" taken, the dialog opens with
    // "Слайдшоу_3".
    for (int n = 2; albumExists(strName); ++n)
        strName = strBase + QLatin1Char('_') + QString::number(n);
    for (;;)
    {
        // Only "Опубликовать" publishes: Escape or a close is no consent either.
        if (runSlideshowDialog(m_pwinParent, strName) != 2)
            return;
        // The user may have typed over the free name, so it is tested again. A refused name stays
        // in strName and is offered for editing in the next round.
        if (!albumExists(strName))
            break;
        QMessageBox box(QMessageBox::Information, tr("Внимание"),
                        tr("Альбом с таким названием уже существует, пожалуйста задайте другое имя."), QMessageBox::Ok,
                        m_pwinParent);
        CCmdManager::runBox(box);
        if (!m_pwinParent)
            return;
    }
    m_bDefaultAlbum = false;
    sendCreateAlbum(strName, 0);
    openAuthProgress(tr("Создание альбома"), tr("создание альбома..."));
}

// Builds the links from its arguments and the configured hosts, without asking the service. Login
// "a b" and album 7 give a page ending in /users/a%20b/album/7/, and the slide show page adds
// slideshow/ to it.
SUploadLinks CTarvikImzelProcess::uploadLinks(const QString& strLogin, qint64 nAlbumId)
{
    const QString strPhotoHost = ServiceEndpoints::hostValue(ServiceEndpoints::Host::Imzel);
    const QString strImageHost = ServiceEndpoints::hostValue(ServiceEndpoints::Host::Images);
    const QString strService = QStringLiteral("https://") + strPhotoHost;
    const QString strPlayerPage =
        QStringLiteral("https://") + ServiceEndpoints::hostValue(ServiceEndpoints::Host::Player) + QStringLiteral("/go/getflashplayer");
    // The login stands in addresses and attribute values: every character but the unreserved ones encoded.
    const QString strLogin8 = QString::fromLatin1(QUrl::toPercentEncoding(strLogin));
    const QString strId = QString::number(nAlbumId);
    const QString strMovie = strService + QStringLiteral("/swf/slideshow");
    // This string goes into HTML attributes, hence &amp; between the variables; the forum code
    // below is no HTML and takes a plain &.
    const QString strVars = QStringLiteral("author=") + strLogin8 + QStringLiteral("&amp;effects=1&amp;host_img=") + strImageHost +
                            QStringLiteral("&amp;host_xml=") + strPhotoHost + QStringLiteral("&amp;mode=album&amp;id=") + strId;
    SUploadLinks links;
    links.strAlbum = strService + QStringLiteral("/users/") + strLogin8 + QStringLiteral("/album/") + strId + QLatin1Char('/');
    links.strSlideShow = links.strAlbum + QStringLiteral("slideshow/");
    links.strForumCode = QStringLiteral("[flash=500,375,") + strMovie + QStringLiteral("?author=") + strLogin8 +
                         QStringLiteral("&effects=1&host_img=") + strImageHost + QStringLiteral("&host_xml=") + strPhotoHost +
                         QStringLiteral("&mode=album&id=") + strId + QLatin1Char(']');
    // Movie and variables appear twice, as object parameters and on embed, for browsers that read
    // only one of the two.
    links.strSiteCode = QStringLiteral("<object width=\"500\" height=\"375\"><param name=\"bgcolor\" value=\"#000000\"/>"
                                       "<param name=\"movie\" value=\"") +
                        strMovie + QStringLiteral("\"/><param name=\"FlashVars\" value=\"") + strVars +
                        QStringLiteral("\"/><param name=\"allowFullScreen\" value=\"true\"/><param name=\"quality\" value=\"high\"/>"
                                       "<embed src=\"") +
                        strMovie + QStringLiteral("\" flashvars=\"") + strVars +
                        QStringLiteral("\" allowfullscreen=\"true\" quality=\"high\" width=\"500\" height=\"375\" bgcolor=\"#000000\" "
                                       "type=\"application/x-shockwave-flash\" pluginspage=\"") +
                        strPlayerPage + QStringLiteral("\"/></object>");
    return links;
}

void CTarvikImzelProcess::showUploadLinks()
{
    const SUploadLinks links = uploadLinks(m_strLogin, qint64(m_nAlbumId));
    FUploadLinks fnRunner;
    {
        QMutexLocker locker(&g_linksMutex);
        fnRunner = g_fnUploadLinks;
    }
    if (fnRunner)
    {
        fnRunner(m_pwinParent, links);
        return;
    }
    // The four texts share one type, so a swapped pair would still compile: album page, site code,
    // forum code, slide show page.
    CTarvikSlideShowLink dialog(links.strAlbum, links.strSiteCode, links.strForumCode, links.strSlideShow, m_pwinParent);
    dialog.exec();
}
