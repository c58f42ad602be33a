#include "CFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CGUIControls.h"
#include "Gui/CGuiTools.h"
#include "Gui/CToolButton.h"
#include "Items/CMetaFolder.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "Viewer/Frame/CColorSurface.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "Viewer/Frame/CViewerPanels.h"
#include "platform/PointerState.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "ui_viewer_panels.h"

namespace VIEWER
{
namespace
{
constexpr CSettings::SETTING_ID c_eGroup = CSettings::SETTING_WND_VIEWER;
constexpr int c_nMinAutoHideMs = 500;
constexpr int c_nActivationDelayMs = 300;
constexpr int c_nCursorSlack = 50;
const char* const c_szSkipRestore = "__skipWndRestore";

CSettings& settings()
{
    return CSettings::getInstance();
}

// The panels' rest time: "__autohide_timeout" (3000 ms unless set), never under half a second; a value that
// is no number counts as none.
int autoHideInterval()
{
    const QVariant value = settings().value(c_eGroup, QStringLiteral("__autohide_timeout"));
    bool bOk = false;
    const int nValue = value.isValid() ? value.toInt(&bOk) : 3000;
    return std::max(value.isValid() && !bOk ? 0 : nValue, c_nMinAutoHideMs);
}

void setTextAlpha(QLabel* pLabel, QPalette::ColorRole eFrom, QPalette::ColorRole eTo, double dAlpha)
{
    QPalette palette = pLabel->palette();
    QColor color = palette.color(eFrom);
    color.setAlphaF(float(dAlpha));
    palette.setColor(eTo, color);
    pLabel->setPalette(palette);
}
} // namespace

CFrame::CFrame(QWidget* pParent) : CFrame_Base(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_VIEWER));
    m_nCacheCount = 10;
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("save", true);
    setMinimumSize(650, 380);
    setWindowTitle(QString());
    tryEnableAcceleration();

    auto* pCentral = new QWidget(this);
    setCentralWidget(pCentral);

    m_pMainView = new CMainView(pCentral);
    m_pMainView->setGeometry(0, 0, 500, 500);
    m_pMainView->setBackgroundBrush(QBrush(QColor(51, 51, 51)));
    m_pMainView->enableNavigator(this);
    enableSwitchingTimeout(0);
    m_pMainView->viewport()->installEventFilter(this);
    VERIFY(g_connect(m_pMainView, SIGNAL(signal_itemUpdated()), this, SLOT(slot_updateLabels())));

    // The form is built on a carrier that is never shown; the panels then float over the view.
    m_pPanels = std::make_unique<CViewerPanels>();
    QFrame carrier;
    m_pPanels->setupUi(&carrier);
    m_pui = m_pPanels->ui();
    for (QWidget* pw : {static_cast<QWidget*>(m_pui->label_foto_name), static_cast<QWidget*>(m_pui->label_album_descr),
                        static_cast<QWidget*>(m_pui->label_tags_count), static_cast<QWidget*>(m_pui->label_tags),
                        static_cast<QWidget*>(m_pui->label_filename), static_cast<QWidget*>(m_pui->label_filedate)})
        pw->hide();
    // Names and tags are the user's texts: shown as they are, never read as markup.
    m_pui->label_foto_name->setTextFormat(Qt::PlainText);
    m_pui->label_tags->setTextFormat(Qt::PlainText);
    setStyleSheet(carrier.styleSheet());
    m_pBottomPanel = m_pui->panel_bottom;
    m_pTopPanel1 = m_pui->panel_top_1;
    m_pTopPanel2 = m_pui->panel_top_2;
    for (QWidget* pPanel : {m_pBottomPanel, m_pTopPanel1, m_pTopPanel2})
    {
        pPanel->setParent(this);
        VERIFY(g_connect(this, SIGNAL(signal_showAutohidedBars(bool)), pPanel, SLOT(setVisible(bool))));
    }
    m_pui->toolButton_topright_close->hide();

    const struct
    {
        QObject* pSender;
        const char* szSignal;
        QObject* pReceiver;
        const char* szSlot;
    } aWiring[] = {
        {m_pui->toolButton_exit, SIGNAL(clicked()), this, SLOT(slot_backToBrowser())},
        {m_pui->toolButton_rotate_left, SIGNAL(clicked()), this, SLOT(slot_rotateCCW())},
        {m_pui->toolButton_rotate_right, SIGNAL(clicked()), this, SLOT(slot_rotateCW())},
        {m_pui->toolButton_kolvant, SIGNAL(clicked()), this, SLOT(slot_kolvant())},
        {m_pui->toolButton_edit, SIGNAL(clicked()), this, SLOT(slot_runEditor())},
        {m_pui->toolButton_slideshow_play, SIGNAL(clicked()), this, SLOT(slot_playSlideShow())},
        {m_pui->toolButton_image_prev, SIGNAL(clicked()), this, SLOT(slot_showPrev())},
        {m_pui->toolButton_image_next, SIGNAL(clicked()), this, SLOT(slot_showNext())},
        {m_pui->toolButton_image_zoomOut, SIGNAL(clicked()), m_pMainView, SLOT(slot_zoomOut())},
        {m_pui->toolButton_image_zoomReal, SIGNAL(clicked()), m_pMainView, SLOT(slot_zoomReal())},
        {m_pui->toolButton_image_zoomFit, SIGNAL(clicked()), m_pMainView, SLOT(slot_zoomFitFull())},
        {m_pui->toolButton_image_zoomIn, SIGNAL(clicked()), m_pMainView, SLOT(slot_zoomIn())},
        {m_pui->toolButton_fullscreen_on, SIGNAL(clicked()), this, SLOT(slot_showFullscreen())},
        {m_pui->toolButton_fullscreen_off, SIGNAL(clicked()), this, SLOT(slot_showNormal())},
        {m_pui->pb_Favor, SIGNAL(clicked(bool)), this, SLOT(slot_FavorClicked(bool))},
        {m_pui->toolButton_topright_close, SIGNAL(clicked()), this, SLOT(close())},
    };
    for (const auto& w : aWiring)
        VERIFY(g_connect(w.pSender, w.szSignal, w.pReceiver, w.szSlot));

    _createShortcuts();

    VERIFY(g_connect(m_pui->graphicsView_filmstrip, SIGNAL(signal_currentImageChanged(int)), this,
                     SLOT(slot_showImage(int))));
    VERIFY(g_connect(this, SIGNAL(signal_currentImageChanged(int)), m_pui->graphicsView_filmstrip,
                     SLOT(slot_setCurrentImage(int))));

    // The view-settings menu: four exclusive fits and the enlarging of small pictures.
    auto* pMenu = new QMenu(m_pui->pushButton_settings);
    auto* pGroup = new QActionGroup(m_pui->pushButton_settings);
    pGroup->setExclusive(true);
    m_pui->pushButton_settings->setMenu(pMenu);
    g_addSettingAction(pMenu, QStringLiteral("subprop_fit_width"), tr("Вписать в экран по ширине"), pGroup);
    g_addSettingAction(pMenu, QStringLiteral("subprop_fit_height"), tr("Вписать в экран по высоте"), pGroup);
    g_addSettingAction(pMenu, QStringLiteral("subprop_fit_full"), tr("Вписать в экран"), pGroup);
    g_addSettingAction(pMenu, QStringLiteral("subprop_fit_100"), tr("Оригинальный размер"), pGroup);
    pMenu->addSeparator();
    g_addSettingAction(pMenu, QStringLiteral("subprop_zoom_small"), tr("Увеличивать маленькие фото при вписывании"),
                       nullptr);
    settings().setValueEnabled(c_eGroup, QStringLiteral("subprop_zoom_small"),
                               !settings().value(c_eGroup, QStringLiteral("subprop_fit_100")).toBool());

    m_pTimerAutoHide = new QTimer(this);
    m_pTimerAutoHide->setInterval(autoHideInterval());
    m_pTimerAutoHide->setSingleShot(true);
    VERIFY(g_connect(m_pTimerAutoHide, SIGNAL(timeout()), this, SLOT(_slot_mouseExpired())));
    m_pTimerAutoHide->start();

    g_gui_tuneChilds(this, c_eGroup);
    CGuiStateRestore(this, c_eGroup);

    for (const char* szKey :
         {"subprop_fit_full", "subprop_fit_width", "subprop_fit_height", "subprop_fit_100", "subprop_zoom_small"})
        settings().attachNotify(c_eGroup, QString::fromLatin1(szKey), this,
                                "1_slot_settingFitChanged(QVariant, int, QString)", nullptr, true);

    for (QWidget* pPanel : {m_pBottomPanel, m_pTopPanel1, m_pTopPanel2})
        new GUITOOLS::CShowFadeEffectFilter(pPanel);

    // The first viewer ever opens full screen.
    if (!settings().value(CSettings::SETTING_SEEN_VIEWER, QString()).toBool())
    {
        resize(800, 600);
        settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), true);
        setGeometry(g_optimalGeometry(this));
        showFullScreen();
    }

    new CTagsCalculator(m_pui->label_tags, m_pui->label_tags_count);
    _updateFullScreenButtons();
}

CFrame::~CFrame()
{
    {
        CGuiStateSave save(this, c_eGroup);
    }
    delete m_pTimerAutoHide;
    m_pTimerAutoHide = nullptr;
}

QAction* CFrame::_addShortcut(const QStringList& lstKeys, const QObject* pReceiver, const char* szSlot)
{
    auto* pAction = new QAction(this);
    QList<QKeySequence> lstSequences;
    for (const QString& strKey : lstKeys)
        lstSequences << QKeySequence(strKey);
    pAction->setShortcuts(lstSequences);
    addAction(pAction);
    VERIFY(g_connect(pAction, SIGNAL(triggered()), pReceiver, szSlot));
    return pAction;
}

void CFrame::_createShortcuts()
{
    _addShortcut({tr("Esc")}, this, SLOT(close()));
    _addShortcut({tr("Ctrl+F"), tr("F11")}, this, SLOT(slot_switchFullScreen()));
    _addShortcut({tr("PgUp"), tr("Backspace")}, this, SLOT(slot_showPrev()));
    _addShortcut({tr("PgDown"), tr("Space")}, this, SLOT(slot_showNext()));
    _addShortcut({tr("Ctrl+S")}, this, SLOT(slot_playSlideShow()));
    _addShortcut({tr("Ctrl+E")}, this, SLOT(slot_runEditor()));
    _addShortcut({tr("Ctrl+Shift+R")}, this, SLOT(slot_rotateCCW()));
    _addShortcut({tr("Ctrl+R")}, this, SLOT(slot_rotateCW()));
    _addShortcut({tr("Ctrl+="), tr("Ctrl++")}, m_pMainView, SLOT(slot_zoomIn()));
    _addShortcut({tr("Ctrl+-")}, m_pMainView, SLOT(slot_zoomOut()));
    _addShortcut({tr("Ctrl+0")}, m_pMainView, SLOT(slot_zoomFitFull()));
    _addShortcut({tr("Ctrl+Alt+0")}, m_pMainView, SLOT(slot_zoomReal()));
    _addShortcut({tr("End")}, this, SLOT(slot_showLast()));
    _addShortcut({tr("Home")}, this, SLOT(slot_showFirst()));
    _addShortcut({tr("Del")}, this, SLOT(slot_Delete()));
    _addShortcut({tr("Ctrl+D")}, m_pui->pb_Favor, SLOT(click()));
    _addShortcut({tr("Ctrl+H")}, this, SLOT(slot_Cancel()));
    _addShortcut({tr("Ctrl+M")}, this, SLOT(slot_kolvant()));
    _addShortcut({tr("Ctrl+B")}, this, SLOT(slot_tvImzel()));
    _addShortcut({tr("Ctrl+N")}, this, SLOT(slot_tvPelto()));
    _addShortcut({tr("Ctrl+I")}, this, SLOT(slot_Properties()));
    _addShortcut({tr("Enter"), tr("Return")}, this, SLOT(slot_backToBrowser()));
    _addShortcut({tr("Ctrl+Enter"), tr("Ctrl+Return")}, this, SLOT(slot_Explorer()));
    _addShortcut({tr("Ctrl+P")}, this, SLOT(slot_runPrinter()));
}

// ---- Taking a list and showing a picture ----

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    if (!pData)
    {
        ASSERT(pData);
        return false;
    }
    if (!CFrame_Base::loadImages(pData))
        return false;
    setProperty(c_szSkipRestore, bool(pData->bSkipWndRestore));
    m_pui->graphicsView_filmstrip->loadImages(m_stcData.lstImages, m_stcData.nCurrent);
    m_pui->toolButton_slideshow_play->setEnabled(m_stcData.lstImages.size() > 1);

    QColor tint(72, 99, 146);
    switch (folderType())
    {
    case COvideraDB::FT_DESKTOP:
        break;
    case COvideraDB::FT_EVENTS:
        tint = QColor(92, 50, 107);
        break;
    case COvideraDB::FT_CALENDAR:
        tint = QColor(46, 115, 43);
        break;
    case COvideraDB::FT_KEYWORDS:
        tint = QColor(117, 86, 41);
        break;
    case 9:
        tint = QColor(135, 135, 135);
        break;
    default:
        ASSERT(!"a folder kind without a title tint");
        break;
    }
    tint.setAlphaF(0.52f);
    m_pui->panel_top_1->setColor(tint);
    return true;
}

bool CFrame::slot_showImage(int n)
{
    if (m_pMainView)
        m_szCache = m_pMainView->size();
    return CFrame_Base::slot_showImage(n);
}

bool CFrame::_resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev)
{
    Q_UNUSED(prev);
    if (!m_pMainView)
    {
        ASSERT(m_pMainView);
        return true;
    }
    m_pMainView->setupImage(next, nullptr);
    m_fAngle = 0;
    if (!next.isEmpty())
        slot_updateLabels();
    return true;
}

void CFrame::_onMetaFolderUpdated()
{
    const ImageItemContainer current = currentImage();
    VIEWER::OPEN_DATA copy = m_stcData;
    if (!copy.flMetaBack.isEmpty())
        copy.lstImages = copy.flMetaBack->images(false);
    if (!current.isEmpty())
    {
        const int nFound = int(copy.lstImages.indexOf(current));
        if (nFound >= 0)
            copy.nCurrent = nFound;
    }
    copy.nCurrent = qBound(-1, copy.nCurrent, int(copy.lstImages.size()) - 1);
    loadImages(&copy);
    slot_updateLabels();
}

// ---- Panels and labels ----

void CFrame::_placePanels()
{
    const QRect r(0, 0, width(), height());
    if (m_pMainView)
        m_pMainView->setGeometry(r);
    if (m_pBottomPanel)
    {
        QRect rc(QPoint(0, 0), m_pBottomPanel->size());
        rc.moveBottom(r.bottom());
        rc.setLeft(r.left());
        rc.setRight(r.right());
        m_pBottomPanel->setGeometry(rc);
    }
    if (m_pTopPanel1)
    {
        QRect rc = m_pTopPanel1->geometry();
        rc.moveTop(r.top());
        rc.setLeft(r.left());
        rc.setRight(r.right());
        m_pTopPanel1->setGeometry(rc);
    }
    if (m_pTopPanel2)
    {
        QRect rc = m_pTopPanel2->geometry();
        rc.moveTop(m_pTopPanel1 ? m_pTopPanel1->geometry().bottom() + 1 : r.top());
        rc.setLeft(r.left());
        rc.setRight(r.right());
        m_pTopPanel2->setGeometry(rc);
    }
}

void CFrame::slot_updateLabels()
{
    ImageItemContainer current = currentImage();
    if (current.isEmpty())
    {
        ASSERT(!current.isEmpty());
        return;
    }
    CImageItem* pItem = current.getIface();

    // Rich text: what comes from the catalogue is escaped.
    m_pui->label_album_descr->setText(g_labelOriginText(m_pui->label_album_descr)
                                          .arg(m_stcData.nCurrent + 1)
                                          .arg(m_stcData.lstImages.size())
                                          .arg(m_sFolderCaption.toHtmlEscaped(), m_sFolderNames.toHtmlEscaped()));

    const QString strName = pItem->name(false).trimmed();
    m_pui->label_foto_name->setText(strName.isEmpty() ? tr("Без названия") : strName);
    setTextAlpha(m_pui->label_foto_name, QPalette::Text, QPalette::Text, strName.isEmpty() ? 0.3 : 1.0);

    m_pui->label_filename->setText(
        g_labelOriginText(m_pui->label_filename).arg(QFileInfo(pItem->name(true)).fileName()));
    m_pui->label_filesize->setText(g_labelOriginText(m_pui->label_filesize)
                                       .arg(g_sizeToString(pItem->metadata(QLM::MF_FILE_SIZE).toLongLong())));
    m_pui->label_filedate->setText(g_labelOriginText(m_pui->label_filedate).arg(g_dateToString(pItem->dateTime(2))));

    // Plain text: shown as it is.
    const QString strTags = pItem->tags().join(QStringLiteral(", ")).trimmed();
    if (strTags.isEmpty())
    {
        m_pui->label_tags_lbl->setText(tr("Метки отсутствуют"));
        m_pui->label_tags->hide();
    }
    else
    {
        m_pui->label_tags->setText(strTags);
        m_pui->label_tags->show();
        m_pui->label_tags_lbl->setText(tr("Метки: "));
    }
    {
        QPalette palette = m_pui->label_tags->palette();
        QColor color = palette.color(QPalette::Text);
        if (strTags.isEmpty())
            color.setAlphaF(0.3f);
        palette.setColor(QPalette::WindowText, color);
        m_pui->label_tags_lbl->setPalette(palette);
    }

    const QString strDescr = pItem->metadataText(QLM::MF_DESCRIPTION).trimmed();
    {
        QPalette palette = m_pui->label_descr->palette();
        QColor color = palette.color(QPalette::Text);
        if (strDescr.isEmpty())
        {
            m_pui->label_descr->setText(tr("Описание отсутствует"));
            color.setAlphaF(0.3f);
        }
        else
            m_pui->label_descr->setText(tr("Описание: "));
        palette.setColor(QPalette::WindowText, color);
        m_pui->label_descr->setPalette(palette);
        m_pui->label_descr->setProperty("__alter_txt", strDescr);
        m_pui->label_descr->update();
        m_pui->widget_elide_descr->update();
    }

    setWindowTitle(pItem->name(false));

    const QString strFavour = pItem->metadataText(QLM::MF_RATING);
    const bool bFavourite = !strFavour.isEmpty() && strFavour != QLatin1String("0");
    m_pui->pb_Favor->setChecked(bFavourite);
    m_pui->pb_Favor->setToolTip(bFavourite ? tr("Разлюбить") : tr("Сделать эту имзел любимой"));

    for (QWidget* pw : {static_cast<QWidget*>(m_pui->label_foto_name), static_cast<QWidget*>(m_pui->label_album_descr),
                        static_cast<QWidget*>(m_pui->label_filename), static_cast<QWidget*>(m_pui->label_filedate)})
        if (pw->isHidden())
            pw->show();
}

bool CFrame::_showAutohidedBars(bool bShow)
{
    LOG(3, "CFrame::_showAutohidedBars() %d", int(bShow));
    delete m_pTimerWindowActivated;
    m_pTimerWindowActivated = nullptr;
    if (!bShow)
    {
        QWidget* pUnder = m_bPointerOutside ? nullptr : QApplication::widgetAt(g_pointerState().ptGlobal);
        const bool bDown = m_pui->pushButton_settings->isDown();
        const bool bOnPanel = pUnder && isAncestorOf(pUnder) && pUnder != m_pMainView->viewport();
        if (bDown || bOnPanel)
        {
            LOG(3, "m_pui->pushButton_settings->isDown() %d isAncestorOf(pwhov) %d %p", int(bDown), int(bOnPanel),
                static_cast<void*>(pUnder));
            return false;
        }
    }
    emit signal_showAutohidedBars(bShow);
    return true;
}

void CFrame::_slot_mouseExpired()
{
    LOG(3, "CFrame_Base::_slot_mouseExpired()");
    if (!m_pTimerAutoHide)
    {
        ASSERT(m_pTimerAutoHide);
        return;
    }
    if (_showAutohidedBars(false))
    {
        m_bBarsHidden = true;
        m_pTimerAutoHide->stop();
    }
    else
        m_pTimerAutoHide->start();
}

void CFrame::_slot_delayedShowBars()
{
    _showAutohidedBars(true);
}

void CFrame::_mouseActivity()
{
    if (!m_pTimerAutoHide)
        return;
    m_pTimerAutoHide->start();
    if (!m_bBarsHidden)
        return;
    const QPoint ptNow = g_pointerState().ptGlobal;
    if (m_ptLastCursor.isNull())
        m_ptLastCursor = ptNow;
    const QPoint d = ptNow - m_ptLastCursor;
    if (std::hypot(double(d.x()), double(d.y())) > c_nCursorSlack && _showAutohidedBars(true))
    {
        m_bBarsHidden = false;
        m_ptLastCursor = QPoint();
    }
}

// ---- Full screen ----

void CFrame::_updateFullScreenButtons()
{
    const bool bFull = isFullScreen();
    m_pui->toolButton_fullscreen_on->setVisible(!bFull);
    m_pui->toolButton_fullscreen_off->setVisible(bFull);
    m_pui->toolButton_topright_close->setVisible(bFull);
}

void CFrame::slot_showFullscreen()
{
    if (isFullScreen())
    {
        ASSERT(!isFullScreen());
        return;
    }
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void CFrame::slot_showNormal()
{
    if (!isFullScreen())
    {
        ASSERT(isFullScreen());
        return;
    }
    setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void CFrame::slot_switchFullScreen()
{
    if (isFullScreen())
        slot_showNormal();
    else
        slot_showFullscreen();
}

void CFrame::_slot_settingFitChanged(QVariant value, int nId, QString strKey)
{
    Q_UNUSED(nId);
    if (strKey == QLatin1String("subprop_fit_100"))
        settings().setValueEnabled(c_eGroup, QStringLiteral("subprop_zoom_small"), !value.toBool());
    if ((value.toBool() || strKey == QLatin1String("subprop_zoom_small")) && m_pMainView)
        m_pMainView->slot_zoomFit();
}
} // namespace VIEWER
