// The editor's construction, its keys, its way out and the saved layout.

#include "CFrame.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Tasks/CActionProcessor.h"
#include "CCmdManager.h"
#include "Editor/Frame/CCropSliderSurface.h"
#include "Gui/CGUIControls.h"
#include "Gui/CGuiTools.h"
#include "Gui/CPaneSplitter.h"
#include "Gui/CProgress.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "ui_CEditorFrameClass.h"

namespace EDITOR
{
namespace
{
constexpr CSettings::SETTING_ID c_eGroup = CSettings::SETTING_WND_EDITOR;
constexpr int c_nFirstGroupsHeight = 240;

// A soft assertion whose text names the check as the editor's own sources wrote it.
void softAssert(const char* szText, int nLine)
{
    if (g_logLevel > 0)
        CLogger(1, __FILE__, nLine, Q_FUNC_INFO).print("ASSERT(%s) == 0", szText);
}

// What the last editor's view asked for when it fitted its picture (GUI thread).
struct SFittedRequest
{
    QSize picture;
    QSize asked;
};

SFittedRequest& lastFittedRequest()
{
    static SFittedRequest s_last;
    return s_last;
}

QVBoxLayout* bareLayout(QWidget* pWidget)
{
    auto* pLayout = new QVBoxLayout(pWidget);
    pLayout->setContentsMargins(0, 0, 0, 0);
    return pLayout;
}
} // namespace

CFrame::CFrame(QWidget* pParent) : CFrame_Base(pParent)
{
    CActionProcessor::getInstance().removeImageItemTasks();
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_EDITOR));

    m_pui = new Ui::CEditorFrameClass;
    m_pui->setupUi(this);
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    // The form's texts stay behind as the originals; they are filled once a picture is shown.
    setWindowTitle(g_windowOriginTitle(this).arg(QString()));
    for (QLabel* pLabel : {m_pui->label_foto_name, m_pui->label_selected_foto, m_pui->label_album_name,
                           m_pui->label_foto_sizes})
    {
        const QString strOrigin = g_labelOriginText(pLabel);
        pLabel->setText(QString(strOrigin).replace(QRegularExpression(QStringLiteral("%\\d")), QString()));
    }
    // Names are the user's texts: shown as they are, never read as markup.
    m_pui->label_album_name->setTextFormat(Qt::PlainText);
    m_pui->label_foto_name->setTextFormat(Qt::PlainText);

    bareLayout(m_pui->page_plugins);
    bareLayout(m_pui->widget_light_correction);
    bareLayout(m_pui->graphicsView_editor);

    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    VERIFY(g_connect(pView, SIGNAL(signal_viewChanged(const QRectF)), this, SLOT(slot_ViewportChanged(const QRectF))));
    VERIFY(g_connect(this, SIGNAL(signal_getPreviewImage(QImage*, QRectF*)), pView,
                     SLOT(slot_getPreviewImage(QImage*, QRectF*)), Qt::BlockingQueuedConnection));
    VERIFY(g_connect(this, SIGNAL(signal_setPreviewImage(QImage, QRectF)), pView, SLOT(setPreviewImage(QImage, QRectF)),
                     Qt::QueuedConnection));
    VERIFY(g_connect(pView, SIGNAL(signal_itemUpdated()), this, SLOT(slot_updateLabels())));
    pView->setEditorMode();
    pView->enableNavigator(nullptr);
    enableSwitchingTimeout(0);

    connectFilterButtons(this);

    const struct
    {
        QObject* pSender;
        const char* szSignal;
        QObject* pReceiver;
        const char* szSlot;
        Qt::ConnectionType eType;
    } aWiring[] = {
        {m_pui->toolButton_image_next, SIGNAL(clicked()), this, SLOT(slot_showNext()), Qt::QueuedConnection},
        {m_pui->toolButton_image_prev, SIGNAL(clicked()), this, SLOT(slot_showPrev()), Qt::QueuedConnection},
        {m_pui->pushButton_zoom_in, SIGNAL(clicked()), pView, SLOT(slot_zoomIn()), Qt::AutoConnection},
        {m_pui->pushButton_zoom_out, SIGNAL(clicked()), pView, SLOT(slot_zoomOut()), Qt::AutoConnection},
        {m_pui->pushButton_zoom_real, SIGNAL(clicked()), pView, SLOT(slot_zoomReal()), Qt::AutoConnection},
        {m_pui->pushButton_zoom_fit, SIGNAL(clicked()), pView, SLOT(slot_zoomFitFull()), Qt::AutoConnection},
        {m_pui->toolButton_make_kolvant, SIGNAL(clicked()), this, SLOT(slot_kolvant()), Qt::AutoConnection},
        {m_pui->toolButton_run_browser, SIGNAL(clicked()), this, SLOT(slot_runBrowser()), Qt::AutoConnection},
    };
    for (const auto& w : aWiring)
        VERIFY(g_connect(w.pSender, w.szSignal, w.pReceiver, w.szSlot, w.eType));

    m_pLabelUndo = new QLabel(this);
    m_pLabelRedo = new QLabel(this);
    _setupUndoLabel(m_pui->pushButton_undo, m_pLabelUndo, tr("Отменить"));
    _setupUndoLabel(m_pui->pushButton_redo, m_pLabelRedo, tr("Повторить"));

    _createShortcuts();

    // Direct on the GUI thread; a running filter's worker emits both with its preview, and the repaint and
    // the buttons then wait for the GUI thread: nothing of a widget or of the scene is touched on the worker.
    VERIFY(g_connect(this, SIGNAL(signal_updateLater(QRectF)), this, SLOT(slot_update(QRectF)), Qt::AutoConnection));
    VERIFY(g_connect(this, SIGNAL(signal_checkButtonStates()), this, SLOT(check_button_states()),
                     Qt::AutoConnection));

    m_pui->splitter_left_v->enableStub();

    VERIFY(g_connect(m_pui->graphicsView_filmstrip, SIGNAL(signal_currentImageChanged(int)), this,
                     SLOT(slot_showImage(int))));
    VERIFY(g_connect(this, SIGNAL(signal_currentImageChanged(int)), m_pui->graphicsView_filmstrip,
                     SLOT(slot_setCurrentImage(int))));

    g_gui_tuneChilds(this, c_eGroup);
    CGuiStateRestore(this, c_eGroup);

    // The very first editor opens maximised with the first two filter groups 240 px high; later ones
    // take what the last one saved.
    CSettings& settings = CSettings::getInstance();
    if (!settings.value(CSettings::SETTING_SEEN_EDITOR, QString()).toBool())
    {
        settings.setValue(CSettings::SETTING_SEEN_EDITOR, QString(), true);
        setGeometry(g_optimalGeometry(this));
        showMaximized();
        setFirstOpeningSizes(m_pui->splitter_left_v);
        // The window system maximises later and the splitter then shares out its new height: the sizes
        // are set again at each of its resizes while the window stays maximised and untouched.
        m_bFirstSizes = true;
        m_pui->splitter_left_v->installEventFilter(this);
        VERIFY(g_connect(m_pui->splitter_left_v, SIGNAL(splitterMoved(int, int)), this, SLOT(_slot_layoutTouched())));
    }
}

void CFrame::connectFilterButtons(QWidget* pRoot)
{
    if (!pRoot)
    {
        ASSERT(pRoot);
        return;
    }
    static const QRegularExpression s_reFilterButton(QStringLiteral("plgBtn_[0-9]{1,}"));
    for (QAbstractButton* pButton : pRoot->findChildren<QAbstractButton*>(s_reFilterButton))
    {
        if (pButton->property(DYNPROP_EDITOR_PLUGIN_ID).typeId() != QMetaType::Int)
            softAssert("pbt->property(DYNPROP_EDITOR_PLUGIN_ID).type() == QVariant::Int", __LINE__);
        VERIFY(g_connect(pButton, SIGNAL(clicked()), this, SLOT(slot_itemActivated())));
    }
}

void CFrame::setFirstOpeningSizes(QSplitter* pSplitter)
{
    QList<int> lstSizes = pSplitter->sizes();
    if (lstSizes.size() != 4)
    {
        ASSERT(lstSizes.size() == 4);
        return;
    }
    g_shiftListValues(lstSizes, c_nFirstGroupsHeight, 0, 2);
    g_shiftListValues(lstSizes, c_nFirstGroupsHeight, 1, 2);
    pSplitter->setSizes(lstSizes);
}

bool CFrame::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (m_bFirstSizes && m_pui && pObject == m_pui->splitter_left_v && pEvent->type() == QEvent::Resize)
    {
        // After the splitter's own share-out of the new height.
        if (isMaximized())
            QMetaObject::invokeMethod(
                this, [this] { if (m_bFirstSizes) setFirstOpeningSizes(m_pui->splitter_left_v); },
                Qt::QueuedConnection);
        else if (isVisible())
            _slot_layoutTouched();
    }
    return CFrame_Base::eventFilter(pObject, pEvent);
}

void CFrame::_slot_layoutTouched()
{
    if (!m_bFirstSizes)
        return;
    m_bFirstSizes = false;
    m_pui->splitter_left_v->removeEventFilter(this);
}

std::future<ImageItemContainer> CFrame::decodeAhead(ImageItemContainer image)
{
    const SFittedRequest& last = lastFittedRequest();
    if (image.isEmpty() || !last.asked.isValid() || image->size() != last.picture)
        return {};
    const TIfaceContainer<CFIBitmap> cached = image->cachedImage();
    if (!cached.isEmpty() && !cached->isEmpty() &&
        std::max(cached->width(), cached->height()) >= std::max(last.asked.width(), last.asked.height()))
        return {};
    return std::async(std::launch::async,
                      [image, size = last.asked]() mutable
                      {
                          // Cached, and announced to the view that shows it by then.
                          (void)image->image(size, false, false);
                          return std::move(image);
                      });
}

void CFrame::adoptDecodeAhead(std::future<ImageItemContainer> decode)
{
    if (m_oDecodeAhead.valid())
        (void)m_oDecodeAhead.get();
    m_oDecodeAhead = std::move(decode);
}

CFrame::~CFrame()
{
    // No capture starts any more, and the running step of a filter is waited for while the frame is
    // still whole: a worker may be inside a preview of this frame.
    _setFlag(m_bGone, true);
    if (m_oDecodeAhead.valid())
        (void)m_oDecodeAhead.get();
    if (VIEWER::CMainView* pView = mainView(); pView && pView->lastFittedRequest().isValid())
        lastFittedRequest() = {pView->lastFittedPictureSize(), pView->lastFittedRequest()};
    if (_processor())
        CCmdManager::getInstance().runCommand(QLM::CMD_FRAME_CLOSED, false, static_cast<CMainWindow*>(this), false);
    {
        CGuiStateSave save(this, c_eGroup);
    }
    // The command timer has no parent: it is the frame's to end.
    delete m_pTimerCmd;
    m_pTimerCmd = nullptr;
    delete m_pui;
    m_pui = nullptr;
    m_imgDropHistory = ImageItemContainer();
}

VIEWER::CMainView* CFrame::mainView() const
{
    return m_pui ? m_pui->graphicsView_editor : nullptr;
}

void CFrame::_setupUndoLabel(QWidget* pButton, QLabel* pLabel, const QString& strText)
{
    if (auto* pPush = qobject_cast<QPushButton*>(pButton))
        pPush->setText(QString());
    pLabel->setMinimumWidth(10);
    pLabel->setProperty("fixFont", true);
    pLabel->setProperty("labelElideFade", true);
    QFont font = pLabel->font();
    font.setPointSize(8);
    font.setFamily(QStringLiteral("Arial"));
    pLabel->setFont(font);
    auto* pLayout = new QHBoxLayout(pButton);
    pLayout->setContentsMargins(5, 0, 5, 0);
    pLayout->addStretch();
    pLayout->addWidget(pLabel);
    pLayout->addStretch();
    pLabel->setText(strText);
}

void CFrame::_addShortcut(const QStringList& lstKeys, const QObject* pReceiver, const char* szSlot)
{
    auto* pAction = new QAction(this);
    QList<QKeySequence> lstSequences;
    for (const QString& strKey : lstKeys)
        lstSequences << QKeySequence(strKey);
    pAction->setShortcuts(lstSequences);
    addAction(pAction);
    VERIFY(g_connect(pAction, SIGNAL(triggered()), pReceiver, szSlot));
}

void CFrame::_createShortcuts()
{
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    _addShortcut({tr("Esc")}, this, SLOT(slot_escape()));
    _addShortcut({tr("Return"), tr("Enter")}, this, SLOT(slot_enter()));
    _addShortcut({tr("Ctrl+z")}, this, SLOT(on_pushButton_undo_clicked()));
    _addShortcut({tr("Ctrl+Shift+z")}, this, SLOT(on_pushButton_redo_clicked()));
    _addShortcut({tr("Ctrl+Shift+R")}, this, SLOT(on_pushButton_rotate_ccw_clicked()));
    _addShortcut({tr("Ctrl+R")}, this, SLOT(on_pushButton_rotate_cw_clicked()));
    _addShortcut({tr("Ctrl++"), tr("Ctrl+=")}, pView, SLOT(slot_zoomIn()));
    _addShortcut({tr("Ctrl+-")}, pView, SLOT(slot_zoomOut()));
    _addShortcut({tr("Ctrl+0")}, pView, SLOT(slot_zoomFitFull()));
    _addShortcut({tr("Ctrl+Alt+0")}, pView, SLOT(slot_zoomReal()));
}

// ---- Keys and the buttons of the bottom panel ----

void CFrame::slot_escape()
{
    QStackedWidget* pStack = m_pui->stackedWidget_left_panel;
    if (pStack->currentIndex() == 0)
    {
        close();
        return;
    }
    QWidget* pPage = pStack->currentWidget();
    auto* pCancel = pPage ? pPage->findChild<QAbstractButton*>(QStringLiteral("ButtonCancel")) : nullptr;
    if (!pCancel)
    {
        ASSERT(pPage && pCancel);
        return;
    }
    pCancel->click();
}

void CFrame::slot_enter()
{
    QStackedWidget* pStack = m_pui->stackedWidget_left_panel;
    if (pStack->currentIndex() == 0)
        return;
    QWidget* pPage = pStack->currentWidget();
    auto* pOk = pPage ? pPage->findChild<QAbstractButton*>(QStringLiteral("ButtonOK")) : nullptr;
    if (!pOk)
    {
        ASSERT(pPage && pOk);
        return;
    }
    // The first Enter after a slider move only puts the focus on OK; the second applies.
    if (pOk->hasFocus())
        pOk->click();
    else
        pOk->setFocus(Qt::OtherFocusReason);
}

void CFrame::slot_kolvant()
{
    _activateFilter(QLM::CMD_IDS(1001), false);
}

void CFrame::on_pushButton_rotate_cw_clicked()
{
    LOG(1, "CW");
    _activateFilter(QLM::CMD_IDS(1006), false);
}

void CFrame::on_pushButton_rotate_ccw_clicked()
{
    LOG(1, "CCW");
    _activateFilter(QLM::CMD_IDS(1007), false);
}
} // namespace EDITOR
