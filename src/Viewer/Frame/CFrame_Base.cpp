/*
 * Keeps the list and position of an open request and decides when the picture on screen changes.
 * The navigation slots work out a position and hand it to slot_showImage, which moves the current
 * position and passes the old and new pictures to _tryReset. That either calls the subclass's
 * _resetCurrentImage at once or parks both pictures in members until the switching timer fires.
 * After an accepted move the neighbours are requested ahead and the new position is announced.
 * loadImages replaces the request and moves the folder connection with it, so the old folder must
 * be disconnected before the data is overwritten.
 */
#include "CFrame_Base.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QStringList>

#include "DB/COvideraDB.h"
#include "Items/CFolderItem.h"
#include "Items/CMetaFolder.h"
#include "Provider/CContentExtractor.h"
#include "Settings/CSettingsNotify.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace VIEWER
{
namespace
{
constexpr int c_nDefaultSwitchingMs = 300;
constexpr int c_nMetaFolderDelayMs = 100;
// The same value as the initial m_eFolderType in the header; the caption switch has no case for
// it.
constexpr int c_nNoFolderKind = 9;

CFrame_Base::FPreloadSink& preloadSink()
{
    static CFrame_Base::FPreloadSink s_fnSink;
    return s_fnSink;
}
} // namespace

// The sink is one static object shared by all frames, so setting it redirects the requests of
// frames that already exist too.
void CFrame_Base::setPreloadSink(FPreloadSink fnSink)
{
    preloadSink() = std::move(fnSink);
}

CFrame_Base::CFrame_Base(QWidget* pParent) : CMainWindow(pParent)
{
    m_stcData.nCurrent = -1;
}

bool CFrame_Base::event(QEvent* pEvent)
{
    if (pEvent && pEvent->type() == QEvent::Resize)
        _placePanels();
    return CMainWindow::event(pEvent);
}

bool CFrame_Base::isUndoSupported()
{
    return false;
}

QList<TIfaceContainer<CImageItem>> CFrame_Base::selectedImages()
{
    QList<TIfaceContainer<CImageItem>> lstImages;
    if (_isValidPosition(m_stcData.nCurrent))
        lstImages << m_stcData.lstImages.at(m_stcData.nCurrent);
    return lstImages;
}

void CFrame_Base::enableSwitchingTimeout(int nMsec)
{
    if (nMsec < 0)
    {
        // The existence of the timer is what _tryReset tests, so deleting it is what turns the
        // delay off.
        delete m_pTimerNextImg;
        m_pTimerNextImg = nullptr;
        return;
    }
    if (nMsec == 0)
        nMsec = c_nDefaultSwitchingMs;
    if (!m_pTimerNextImg)
    {
        m_pTimerNextImg = new QTimer(this);
        VERIFY(g_connect(m_pTimerNextImg, SIGNAL(timeout()), this, SLOT(_slot_resetCurrentImage())));
    }
    m_pTimerNextImg->setInterval(nMsec);
}

bool CFrame_Base::loadImages(const VIEWER::OPEN_DATA* pData)
{
    if (!pData || pData->lstImages.isEmpty())
    {
        ASSERT(pData && !pData->lstImages.isEmpty());
        return false;
    }

    // The id has to be read before m_stcData is overwritten below; -1 means that there is nothing
    // to look for in the new list.
    qint64 nShownId = -1;
    if (!m_stcData.lstImages.isEmpty())
    {
        if (_isValidPosition(m_stcData.nCurrent))
        {
            const ImageItemContainer& shown = m_stcData.lstImages.at(m_stcData.nCurrent);
            if (shown.isEmpty())
                ASSERT(!shown.isEmpty());
            else
                nShownId = qint64(shown->id());
        }
        else
            ASSERT(_isValidPosition(m_stcData.nCurrent));
    }

    // Must happen while m_stcData still holds the old folder. After the copy its handle is gone,
    // and the old folder would go on notifying this frame.
    if (!m_stcData.flMetaBack.isEmpty())
        VERIFY(g_disconnect(m_stcData.flMetaBack.getIface(), SIGNAL(signal_ItemUpdated()), this,
                            SLOT(_slot_metaFolderUpdated())));

    m_stcData = *pData;

    bool bKept = false;
    if (m_stcData.nCurrent < 0 && nShownId >= 0)
    {
        // Looks for the shown picture by id, not by position. With id 7 shown and new ids 3, 7, 9
        // the position becomes 1 and the picture stays as it is.
        for (int i = 0; i < m_stcData.lstImages.size(); ++i)
        {
            const ImageItemContainer& image = m_stcData.lstImages.at(i);
            if (image.isEmpty())
            {
                ASSERT(!image.isEmpty());
                // An empty handle ends the search; a match found before it still counts.
                break;
            }
            // On several matches the last one wins.
            if (qint64(image->id()) == nShownId)
            {
                m_stcData.nCurrent = i;
                bKept = true;
            }
        }
    }
    // A position outside the list is pulled to the nearest end: in a list of five, 12 becomes 4
    // and -1 becomes 0. The list was checked for being empty above, so the upper bound is never
    // below the lower one.
    m_stcData.nCurrent = qBound(0, m_stcData.nCurrent, int(m_stcData.lstImages.size()) - 1);

    m_eFolderType = c_nNoFolderKind;
    QStringList lstNames;
    if (!m_stcData.flMetaBack.isEmpty())
    {
        // With several folders the last one that is not empty decides the type, while the names of
        // all such folders are collected.
        for (const FolderItemContainer& folder : m_stcData.flMetaBack->data().lstFolders)
        {
            if (folder.isEmpty())
            {
                ASSERT(!folder.isEmpty());
                continue;
            }
            lstNames << folder.getIface()->displayName(false, false);
            // The favourites are listed under the tag root and take its type, yet they are a kind of their own:
            // deleting from them only takes the marks away.
            m_eFolderType = folder->id() == COvideraDB::FT_FAVORITES ? int(COvideraDB::FT_FAVORITES) : folder->type();
        }
        VERIFY(g_connect(m_stcData.flMetaBack.getIface(), SIGNAL(signal_ItemUpdated()), this,
                         SLOT(_slot_metaFolderUpdated())));
    }

    m_sFolderCaption.clear();
    m_sFolderNames.clear();
    m_lstFolderNames.clear();
    if (!lstNames.isEmpty())
    {
        const int n = int(lstNames.size());
        switch (m_eFolderType)
        {
        case COvideraDB::FT_DESKTOP:
            m_sFolderCaption = g_pluralForm(n, tr("в папках"), tr("в папке"), tr("в папках"));
            break;
        case COvideraDB::FT_EVENTS:
            m_sFolderCaption = g_pluralForm(n, tr("в альбомах"), tr("в альбоме"), tr("в альбомах"));
            break;
        case COvideraDB::FT_CALENDAR:
            m_sFolderCaption = g_pluralForm(n, tr("в датах"), tr("в дате"), tr("в датах"));
            break;
        case COvideraDB::FT_KEYWORDS:
            m_sFolderCaption = g_pluralForm(n, tr("в метках"), tr("в метке"), tr("в метках"));
            break;
        default:
            break;
        }
        // The names are kept only together with a caption, so for the other folder kinds all three
        // members stay empty. Two albums A and B give "A + B".
        if (!m_sFolderCaption.isEmpty())
        {
            m_sFolderNames = lstNames.join(QStringLiteral(" + "));
            m_lstFolderNames = lstNames;
        }
    }

    // A kept picture is already on screen, so there is no switch and no
    // signal_currentImageChanged, even though its position may have changed.
    if (!bKept)
    {
        const int nWanted = m_stcData.nCurrent;
        // Nothing counts as shown, so that the switch happens at once and is announced.
        m_stcData.nCurrent = -1;
        slot_showImage(nWanted);
    }
    return true;
}

ImageItemContainer CFrame_Base::currentImage()
{
    if (!_isValidPosition(m_stcData.nCurrent))
        return ImageItemContainer();
    return m_stcData.lstImages.at(m_stcData.nCurrent);
}

void CFrame_Base::_placePanels() {}

bool CFrame_Base::slot_showImage(int n)
{
    const bool bWasNone = m_stcData.nCurrent < 0;
    const int nCount = int(m_stcData.lstImages.size());
    // The empty list is handled before the range check, because slot_showLast passes -1 for it and
    // would otherwise trip the assertion below.
    if (nCount == 0)
    {
        m_stcData.nCurrent = -1;
        ImageItemContainer none1, none2;
        _tryReset(none1, none2, bWasNone);
        return false;
    }
    if (n < 0 || n >= nCount)
    {
        ASSERT(n >= 0 && n < nCount);
        return false;
    }
    if (n == m_stcData.nCurrent)
        return false;

    const int nOld = m_stcData.nCurrent;
    ImageItemContainer prev = _isValidPosition(nOld) ? m_stcData.lstImages.at(nOld) : ImageItemContainer();
    ImageItemContainer next = m_stcData.lstImages.at(n);
    if (next.isEmpty())
    {
        ASSERT(!next.isEmpty());
        return false;
    }

    // The position moves before the switch, so that currentImage() already gives the new picture
    // inside _tryReset and _resetCurrentImage. It is put back if the switch is refused.
    m_stcData.nCurrent = n;
    if (!_tryReset(next, prev, bWasNone))
    {
        m_stcData.nCurrent = nOld;
        return false;
    }

    // m_szCache starts as -1 by -1, so nothing is requested ahead until a real size has been set.
    if (m_szCache.width() >= 1 && m_szCache.height() >= 1)
    {
        // The first picture comes from -1 and so counts as forward. In a list of five, 4 to 0 is
        // forward and 0 to 4 is backward, whichever slot asked for it.
        bool bForward = nOld < n;
        // The step over the ends counts in the direction of the wrap; the second rule wins, so in a list of
        // two a step from 0 to 1 is backward.
        if (nOld == nCount - 1 && n == 0)
            bForward = true;
        if (nOld == 0 && n == nCount - 1)
            bForward = false;
        _fillCache(n, bForward, m_szCache);
    }

    // With the switching timer running this comes before the picture is on screen: listeners hear
    // of each step of a burst, while the subclass draws only the last one.
    emit signal_currentImageChanged(n);
    return true;
}

void CFrame_Base::slot_showNext()
{
    slot_showImage(_genNextIdx(m_stcData.nCurrent, true));
}

void CFrame_Base::slot_showPrev()
{
    slot_showImage(_genNextIdx(m_stcData.nCurrent, false));
}

void CFrame_Base::slot_showLast()
{
    slot_showImage(int(m_stcData.lstImages.size()) - 1);
}

void CFrame_Base::slot_showFirst()
{
    slot_showImage(0);
}

// The bNow flag is set when no picture was current before, so a first picture never waits for the
// timer. In the delayed case true means accepted, not yet shown.
bool CFrame_Base::_tryReset(ImageItemContainer& next, ImageItemContainer& prev, bool bNow)
{
    if (next == prev)
        return false;
    if (!m_pTimerNextImg || bNow)
        return _resetCurrentImage(next, prev);
    // Later switches overwrite the target. Going 0, 1, 2, 3 within the interval ends in a single
    // _resetCurrentImage with 3 as next and 0 as prev.
    m_imgNext = next;
    // A burst of switches keeps the picture that was on screen before it.
    if (m_imgPrev.isEmpty())
        m_imgPrev = prev;
    // Starting a running timer restarts it, so the delay counts from the last switch of the burst.
    m_pTimerNextImg->start();
    return true;
}

void CFrame_Base::_onMetaFolderUpdated() {}

// In a list of five, forward from 4 gives 0 and backward from 0 gives 4. From -1, when nothing is
// shown, forward gives the first picture and backward the last.
int CFrame_Base::_genNextIdx(int n, bool bForward)
{
    const int nCount = int(m_stcData.lstImages.size());
    if (nCount == 0)
    {
        ASSERT(nCount != 0);
        return 0;
    }
    int nNext = bForward ? n + 1 : n - 1;
    if (nNext >= nCount)
        nNext = 0;
    else if (nNext < 0)
        nNext = nCount - 1;
    return nNext;
}

// The list begins with nStart itself. With m_nCacheCount 3 and five pictures, starting at 4 and
// going forward requests 4, 0, 1. Coming round to nStart ends the loop, so a short list is not
// requested twice.
void CFrame_Base::_fillCache(int nStart, bool bForward, QSize size)
{
    QList<ImageItemContainer> lstPreload;
    int p = nStart;
    for (int i = 0; i < m_nCacheCount; ++i)
    {
        if (!_isValidPosition(p))
        {
            ASSERT(_isValidPosition(p));
            break;
        }
        lstPreload << m_stcData.lstImages.at(p);
        p = _genNextIdx(p, bForward);
        if (p == nStart)
            break;
    }
    // An empty request too: it clears what the extractor still has pending.
    if (preloadSink())
        preloadSink()(lstPreload, size);
    else
        CContentExtractor::getInstance().request(lstPreload, size);
}

void CFrame_Base::_slot_resetCurrentImage()
{
    if (!m_pTimerNextImg)
    {
        ASSERT(m_pTimerNextImg);
        return;
    }
    // The timer is not single-shot and would fire again after another interval unless stopped
    // here.
    m_pTimerNextImg->stop();
    ImageItemContainer next = m_imgNext;
    ImageItemContainer prev = m_imgPrev;
    // Both are emptied before the switch. An empty m_imgPrev is what lets the next burst record
    // its own starting picture.
    m_imgNext = ImageItemContainer();
    m_imgPrev = ImageItemContainer();
    _resetCurrentImage(next, prev);
}

// Serves both the folder's signal and the delay timer, told apart by sender(). The first notice
// starts the timer and those arriving while it runs are dropped: notices at 0, 40 and 90 ms give
// one _onMetaFolderUpdated at about 100 ms.
void CFrame_Base::_slot_metaFolderUpdated()
{
    if (m_pTimerDelayUpdate && sender() == m_pTimerDelayUpdate)
    {
        // The timer is this call's sender: it may only go once control has left it.
        QTimer* pTimer = m_pTimerDelayUpdate;
        VERIFY(g_disconnect(pTimer, SIGNAL(timeout()), this, SLOT(_slot_metaFolderUpdated())));
        if (pTimer->thread() != QCoreApplication::instance()->thread())
        {
            // Qt refuses to move an object that has a parent to another thread, so the parent is
            // removed first.
            pTimer->setParent(nullptr);
            pTimer->moveToThread(QCoreApplication::instance()->thread());
        }
        pTimer->deleteLater();
        // Cleared before the hook runs, so that a notice arriving during it can start a new delay.
        m_pTimerDelayUpdate = nullptr;
        _onMetaFolderUpdated();
        return;
    }
    if (m_pTimerDelayUpdate)
        return;
    m_pTimerDelayUpdate = new QTimer(this);
    m_pTimerDelayUpdate->setSingleShot(true);
    m_pTimerDelayUpdate->setInterval(c_nMetaFolderDelayMs);
    VERIFY(g_connect(m_pTimerDelayUpdate, SIGNAL(timeout()), this, SLOT(_slot_metaFolderUpdated())));
    m_pTimerDelayUpdate->start();
}
} // namespace VIEWER

QAction* g_addSettingAction(QWidget* pWidget, const QString& key, const QString& text, QActionGroup* pGroup,
                            CSettings::SETTING_ID id)
{
    if (!pWidget)
    {
        ASSERT(pWidget);
        return nullptr;
    }
    auto* pAction = new CSettingAction(id, key, pWidget, text, false);
    pAction->setCheckable(true);
    pAction->setText(text);
    // QWidget::addAction lists the action with the widget, where its shortcut can work, but does
    // not take ownership of it.
    pWidget->addAction(pAction);
    if (pGroup)
        pGroup->addAction(pAction);
    return pAction;
}
