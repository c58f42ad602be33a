/*
 * Drives the print window, from getting the printer ready to handing the chosen pictures over as a
 * print job. The constructor locks the controls and starts a background preparation of the shared
 * printer; when that reports back, the paper data go to the page view and the size list and the
 * controls are unlocked. Printing locks them again, turns each page's cells into plain records and
 * queues a task, whose queued signals later unlock or close the window. The printer object is
 * shared with the preparation and the print task, so the window reads it under its mutex. The lock
 * has no flag of its own: it is the enabled state of the page view.
 */
#include "CFrame.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "CApplication.h"
#include "CCmdManager.h"
#include "CDialogProgress.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "CmdRequests.h"
#include "List/CImageViewer.h"
#include "Print/CImageSizes_ListView.h"
#include "Print/CPagesView.h"
#include "Print/CPrintTask.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "ui_CPrinterFrame.h"

namespace PRINT
{
namespace
{
// slot_selectionChanged enables this name under the print window's settings key while at least one
// picture is selected.
const char* const c_szHasSelection = "thumbListHasSelectedItems";
// The key of the size list's stored block. _saveGuiState and _restoreGuiState must use the same
// one, or the stored sizes are not found again.
const char* const c_szUserSizes = "_usersizes";
// A preparation that answers sooner shows no dialog at all.
constexpr int c_nPreparationDialogDelayMs = 700;

// Returned by reference so that the setter can replace the stored function. While it is empty, the
// real dialog is executed.
std::function<void(QPrintDialog*)>& dialogRunner()
{
    static std::function<void(QPrintDialog*)> s_fnRunner;
    return s_fnRunner;
}

CSettings& settings()
{
    return CSettings::getInstance();
}

void warn(QWidget* pParent, const QString& strText)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ошибка"), strText, QMessageBox::Ok, pParent);
    CCmdManager::runBox(box);
}
} // namespace

// The runner is shared by the whole process, so it holds for every print window until it is
// replaced; an empty function brings the real dialog back.
void CFrame::setPrintDialogRunner(std::function<void(QPrintDialog*)> fnRunner)
{
    dialogRunner() = std::move(fnRunner);
}

CFrame::CFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PRINTER));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pui = new Ui::printerMainFrame;
    m_pui->setupUi(this);
    m_pui->splitter_left->enableStub();

    // Rolling in runs as a chain: the button rolls pRoll, whose end signal shows the stub and
    // hides pRoll, then rolls the stub, whose own end signal hides it. Rolling out goes the other
    // way, stub first and pRoll second. The queued slots run only after control is back in the
    // event loop, so a pane is already shown when its rolling starts.
    ROLLPANE::CFrame* pRoll = m_pui->stackedWidget_roll;
    ROLLPANE::CFrame* pStub = m_pui->stackedWidget_roll_stub;
    QWidget* pTopStub = m_pui->frame_top_stub_panel;
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollHide, SIGNAL(clicked()), pRoll, SLOT(slot_rollHide())));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(slot_rollHide()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(show())));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pTopStub, SLOT(show()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pRoll, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_hide_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollShow, SIGNAL(clicked()), pStub, SLOT(show())));
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollShow, SIGNAL(clicked()), pStub, SLOT(slot_rollShow()),
                     Qt::QueuedConnection));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pTopStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(show())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(slot_rollShow()), Qt::QueuedConnection));

    CPagesView* pPages = m_pui->graphicsView_pages;
    // One row for each action: its keys, the receiver and the slot as text, which Qt looks up only
    // at run time. Return and Enter are both listed because Qt reports the main key and the keypad
    // key as different keys.
    const struct
    {
        QList<QKeySequence> keys;
        QObject* pReceiver;
        const char* szSlot;
    } actions[] = {
        {{QKeySequence(Qt::Key_Escape)}, this, SLOT(slot_escape())},
        {{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, this, SLOT(on_toolButton_doPrint_clicked())},
        {{QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)}, pPages, SLOT(slot_prevStack())},
        {{QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)}, pPages, SLOT(slot_nextStack())},
    };
    // The actions belong to the window and not to a button, so disabling the controls does not
    // disable their keys.
    for (const auto& action : actions)
    {
        auto* pAction = new QAction(this);
        pAction->setShortcuts(action.keys);
        addAction(pAction);
        VERIFY(g_connect(pAction, SIGNAL(triggered()), action.pReceiver, action.szSlot));
    }

    // Must exist before the preparation is made, since the preparation gets this same printer.
    m_printer = PrinterContainer(new CPrinter(), false);

    VERIFY(g_connect(pPages, SIGNAL(signal_selectionChanged()), this, SLOT(slot_selectionChanged())));
    // Called once by hand, because no selection signal has come yet and the setting would
    // otherwise keep its earlier state.
    slot_selectionChanged();

    g_gui_tuneChilds(this, CSettings::SETTING_WND_PRINT);
    // The bottom pane shows its pages one over another: the count of chosen pictures goes over the pane's
    // backdrop, under the buttons.
    m_pui->page_Statusbar->raise();
    m_pui->page_bottom_Buttons->raise();

    // Placed at its first showing, when the splitter holds its real sizes; decided before the saved state
    // comes back, since bringing it back shows the window.
    m_bPlaceOnShow = !settings().value(CSettings::SETTING_SEEN_PRINT, QString()).toBool();

    PRINTER_INIT_SETTINGS initSettings;
    _restoreGuiState();

    // The controls stay locked until slot_printerPrepared, which expects to find them so.
    _lock(true);
    auto* pPreparation = new CPrinterPreporator(initSettings, m_printer);
    m_pPreparation = pPreparation;

    // Made now but started only by slot_printerPreparetionCheck, when the preparation takes longer
    // than the delay.
    m_pProgressDialog = new CProgressDialog(QStringLiteral("Производится подключение к принтеру ..."),
                                            QStringLiteral("Прервать"), this, Qt::WindowFlags());
    m_pProgressDialog->setWindowTitle(windowTitle());
    m_pProgressDialog->setWindowModality(Qt::WindowModal);
    m_pProgressDialog->setEnabled(true);

    // On cancelling, the preparation is told to stop first; the slot connected after it closes the
    // dialog and the window.
    VERIFY(g_connect(m_pProgressDialog, SIGNAL(canceled()), pPreparation, SLOT(slot_cancel())));
    VERIFY(g_connect(m_pProgressDialog, SIGNAL(canceled()), this, SLOT(slot_printerPreparationCanceled())));
    VERIFY(g_connect(pPreparation, SIGNAL(signal_complete()), this, SLOT(slot_printerPrepared())));

    // Started after the connections are made, so that a quick preparation cannot report before
    // anyone listens.
    pPreparation->start(QThread::InheritPriority);
    QTimer::singleShot(c_nPreparationDialogDelayMs, this, SLOT(slot_printerPreparetionCheck()));
}

CFrame::~CFrame()
{
    if (m_pProgressDialog)
        ASSERT(!m_pProgressDialog);
    // Null when the preparation has already ended and been deleted.
    if (CPrinterPreporator* pPreparation = m_pPreparation.data())
    {
        // The thread works on m_printer and a running QThread must not be destroyed, so it is
        // cancelled and waited for before the printer is released below. The GUI thread blocks
        // here until it ends.
        pPreparation->slot_cancel();
        pPreparation->wait();
        // Its own deferred deletion goes with it.
        delete pPreparation;
    }
    // Reads the size list through m_pui, so it has to come before the delete. Deleting m_pui frees
    // only the structure of pointers; the widgets go with their parent window.
    _saveGuiState();
    delete m_pui;
    m_pui = nullptr;
    m_printer = PrinterContainer();
}

void CFrame::showEvent(QShowEvent* pEvent)
{
    CMainWindow::showEvent(pEvent);
    if (!m_bPlaceOnShow)
        return;
    // Cleared before placing, so that a further show event does not place the window again.
    m_bPlaceOnShow = false;
    _firstOpening();
}

void CFrame::_firstOpening()
{
    // The constructor reads this same setting, so later windows keep their restored place.
    settings().setValue(CSettings::SETTING_SEEN_PRINT, QString(), true);
    setGeometry(g_optimalGeometry(this));
    // Only these three state bits are cleared, so that the geometry just set is the one shown; the
    // other bits stay.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));

    QList<int> lstSizes = m_pui->splitter_left->sizes();
    // The indexes below assume exactly four panes; with another number the sizes are left as they
    // are.
    if (lstSizes.size() == 4)
    {
        // Both shifts change lstSizes in place, between panes 0 and 2 and then 1 and 2; the
        // splitter sees the result only at setSizes.
        g_shiftListValues(lstSizes, 250, 0, 2);
        g_shiftListValues(lstSizes, 128, 1, 2);
        m_pui->splitter_left->setSizes(lstSizes);
    }
    else
        ASSERT(0);
}

// Reads what _saveGuiState wrote. With nothing stored, the array is empty and init gets a stream
// that is already at its end.
void CFrame::_restoreGuiState()
{
    CGuiStateRestore restore(this, CSettings::SETTING_WND_PRINT);
    const QByteArray data = restore.value(QLatin1String(c_szUserSizes)).toByteArray();
    QDataStream stream(data);
    m_pui->listWidget_imageSizes->init(stream);
}

void CFrame::_saveGuiState()
{
    CGuiStateSave save(this, CSettings::SETTING_WND_PRINT);
    QByteArray data;
    {
        // The stream ends with this block, before the array is handed to the settings. What
        // writeSettings writes here is what init reads back, so the two must change together.
        QDataStream stream(&data, QIODevice::WriteOnly);
        m_pui->listWidget_imageSizes->writeSettings(stream);
    }
    save.add(QLatin1String(c_szUserSizes), data);
}

bool CFrame::loadImages(QList<ImageItemContainer> lstImages)
{
    m_pui->graphicsView_pages->setImages(lstImages);
    const int n = int(lstImages.size());
    QLabel* pLabel = m_pui->label_selectedItems;
    // The label's original text serves as the pattern, so a second call still finds its
    // placeholder after the first has replaced the shown text. The plural forms are passed in the
    // order for 5, for 1 and for 2.
    pLabel->setText(g_labelOriginText(pLabel).arg(n) + QLatin1Char(' ') +
                    g_pluralForm(n, QStringLiteral("изображений"), QStringLiteral("изображение"),
                                 QStringLiteral("изображения")) +
                    QStringLiteral(" выбрано для печати"));
    return true;
}

QList<ImageItemContainer> CFrame::getItems(bool bSelectedOnly)
{
    if (!m_pui->graphicsView_pages->scene())
    {
        ASSERT(0);
        return {};
    }
    return m_pui->graphicsView_pages->getItems(bSelectedOnly);
}

// Escape works in two stages: with a selection it only clears it, without one it closes the
// window. click() does nothing on a disabled button, so while the window is locked a selection
// stays and Escape does not close it.
void CFrame::slot_escape()
{
    if (!m_pui->graphicsView_pages->scene())
    {
        ASSERT(0);
        return;
    }
    if (!getItems(true).isEmpty())
        m_pui->toolButton_unselect->click();
    else
        close();
}

void CFrame::_selectAll(bool bSelect)
{
    const QList<CPage*> lstPages = m_pui->graphicsView_pages->pages();
    if (!m_pui->graphicsView_pages->scene())
    {
        ASSERT(0);
        return;
    }
    // A page's list of cells can hold null entries, which are skipped here and when printing.
    for (CPage* pPage : lstPages)
        for (CImageViewer* pViewer : pPage->childs())
            if (pViewer)
                pViewer->setSelected(bSelect);
    slot_selectionChanged();
}

void CFrame::on_toolButton_selectAll_clicked()
{
    _selectAll(true);
}

void CFrame::on_toolButton_unselect_clicked()
{
    _selectAll(false);
}

void CFrame::slot_selectionChanged()
{
    settings().setValueEnabled(CSettings::SETTING_WND_PRINT, QLatin1String(c_szHasSelection),
                               !getItems(true).isEmpty());
}

// Edits the selected pictures or, with none selected, all of them; with no pictures at all no
// command runs. The request is a local object and ends with this method.
void CFrame::on_toolButton_edit_clicked()
{
    VIEWER::OPEN_DATA request;
    request.eBackFrame = QLM::FRAME_PRINTER;
    request.nCurrent = 0;
    request.lstImages = getItems(true);
    if (request.lstImages.isEmpty())
        request.lstImages = getItems(false);
    if (!request.lstImages.isEmpty())
        CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &request, false);
}

// Locks do not add up: one unlock undoes any number of locks. graphicsView_pages must stay in this
// list, because _isLocked asks only that widget.
void CFrame::_lock(bool bLock)
{
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_pui->toolButton_doPrint, m_pui->toolButton_edit, m_pui->toolButton_selectAll, m_pui->toolButton_unselect,
             m_pui->graphicsView_pages, m_pui->listWidget_imageSizes, m_pui->frame_prn_settings, m_pui->frame_misc})
        pWidget->setEnabled(!bLock);
}

bool CFrame::_isLocked() const
{
    return !m_pui->graphicsView_pages->isEnabled();
}

// Runs once, 700 ms after the start. A preparation that took 300 ms has already unlocked the
// controls, so nothing is shown; one that takes 2 s is still locked, and its dialog appears now.
void CFrame::slot_printerPreparetionCheck()
{
    if (!_isLocked())
        return;
    if (m_pProgressDialog)
        m_pProgressDialog->start();
    else
        ASSERT(0);
}

void CFrame::_closePreparationDialog()
{
    ASSERT(m_pProgressDialog);
    if (m_pProgressDialog)
    {
        m_pProgressDialog->slot_close();
        // Cleared because the delayed check and the destructor take a set pointer to mean that the
        // dialog is still open.
        m_pProgressDialog = nullptr;
    }
}

void CFrame::slot_printerPrepared()
{
    // Closed first, so that a printer warning does not come up while the modal progress dialog is
    // open. The paper data are set before the unlock, so that nothing can be printed without them.
    _closePreparationDialog();
    _updatePrinterInfo();
    // The printer error closes the frame; its widgets stay until the deferred deletion.
    ASSERT(_isLocked());
    _lock(false);
}

// The window stays locked while it closes; its destructor then waits for the cancelled thread.
void CFrame::slot_printerPreparationCanceled()
{
    _closePreparationDialog();
    close();
}

QString CFrame::_paperSize2String(QPageSize::PageSizeId eSize)
{
    switch (eSize)
    {
    case QPageSize::A4: return QStringLiteral("A4");
    case QPageSize::B5: return QStringLiteral("B5");
    case QPageSize::Letter: return QStringLiteral("Letter");
    case QPageSize::Legal: return QStringLiteral("Legal");
    case QPageSize::Executive: return QStringLiteral("Executive");
    case QPageSize::A0: return QStringLiteral("A0");
    case QPageSize::A1: return QStringLiteral("A1");
    case QPageSize::A2: return QStringLiteral("A2");
    case QPageSize::A3: return QStringLiteral("A3");
    case QPageSize::A5: return QStringLiteral("A5");
    case QPageSize::A6: return QStringLiteral("A6");
    case QPageSize::A7: return QStringLiteral("A7");
    case QPageSize::A8: return QStringLiteral("A8");
    case QPageSize::A9: return QStringLiteral("A9");
    case QPageSize::B0: return QStringLiteral("B0");
    case QPageSize::B1: return QStringLiteral("B1");
    case QPageSize::B10: return QStringLiteral("B10");
    case QPageSize::B2: return QStringLiteral("B2");
    case QPageSize::B3: return QStringLiteral("B3");
    case QPageSize::B4: return QStringLiteral("B4");
    case QPageSize::B6: return QStringLiteral("B6");
    case QPageSize::B7: return QStringLiteral("B7");
    case QPageSize::B8: return QStringLiteral("B8");
    case QPageSize::B9: return QStringLiteral("B9");
    case QPageSize::C5E: return QStringLiteral("C5E");
    case QPageSize::Comm10E: return QStringLiteral("Comm10E");
    case QPageSize::DLE: return QStringLiteral("DLE");
    case QPageSize::Folio: return QStringLiteral("Folio");
    case QPageSize::Ledger: return QStringLiteral("Ledger");
    case QPageSize::Tabloid: return QStringLiteral("Tabloid");
    case QPageSize::Custom: return QStringLiteral("Custom");
    default: break;
    }
    // Reached by a size id that is not listed above, such as A10; the label then reads "Unknown".
    ASSERT(0);
    return QStringLiteral("Unknown");
}

// Takes the current paper from the printer and passes it on, after the preparation and after each
// printer setup. Without usable data it warns and closes the window, so callers must expect a
// closing window on return. The mutex is held throughout, also while the warning is open.
void CFrame::_updatePrinterInfo()
{
    QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
    QPrinter* pPrinter = m_printer->printer();
    m_pui->label_printerName->setText(pPrinter->printerName());

    const QPageLayout layout = pPrinter->pageLayout();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const double dLeft = g_roundTo(margins.left(), 2);
    const double dTop = g_roundTo(margins.top(), 2);
    const double dRight = g_roundTo(margins.right(), 2);
    const double dBottom = g_roundTo(margins.bottom(), 2);

    // No installed printer leaves Qt printing into a PDF without a file: that is no printer data either.
    const bool bNoPrinter = pPrinter->outputFileName().isEmpty() &&
                            (pPrinter->printerName().isEmpty() || QPrinterInfo::availablePrinters().isEmpty());
    // The area inside the margins, also when the printer paints the full page (whose paint rectangle is the
    // whole sheet).
    const QRectF rcPaintMm = layout.fullRect(QPageLayout::Millimeter).marginsRemoved(margins);
    // Rounded to whole millimetres: an A4 sheet of 210x297 with margins of 3 gives 204x291.
    // Without a printer the size is an invalid QSize, which counts as empty just like a zero area,
    // so one test covers both cases.
    const QSize sizeMm = bNoPrinter ? QSize() : QSize(qRound(rcPaintMm.width()), qRound(rcPaintMm.height()));
    if (sizeMm.isEmpty())
    {
        warn(this, QStringLiteral("Произошла ошибка получения данных от текущего принтера. Проверьте настройки в "
                                  "\"Панели управления\" и повторите попытку."));
        m_pui->graphicsView_pages->freeze();
        close();
        return;
    }

    // The sheet is put together again from the whole area and the margins rounded up: 204 + 3 + 3
    // = 210 and 291 + 3 + 3 = 297. A margin of 4.23 counts as 5 here.
    const QSizeF paperMm(sizeMm.width() + std::ceil(dLeft) + std::ceil(dRight),
                         sizeMm.height() + std::ceil(dTop) + std::ceil(dBottom));
    // Gives for example "A4 (210x297), Портрет". The numbers are whole, so the 'g' format prints
    // them without decimals.
    m_pui->label_paperSize->setText(
        QStringLiteral("%1 (%2x%3), %4")
            .arg(_paperSize2String(layout.pageSize().id()))
            .arg(paperMm.width(), 0, 'g')
            .arg(paperMm.height(), 0, 'g')
            .arg(layout.orientation() == QPageLayout::Landscape ? QStringLiteral("Альбом")
                                                                  : QStringLiteral("Портрет")));

    // Dots per millimetre, with 25.4 mm to the inch: 600 dpi gives about 23.62.
    const double dDotsX = pPrinter->logicalDpiX() / 25.4;
    const double dDotsY = pPrinter->logicalDpiY() / 25.4;
    m_pui->listWidget_imageSizes->setSizeLimit(sizeMm);
    // The QRectF is only a carrier for the four margins: its width and height hold the right and
    // bottom margins, not a size.
    m_pui->graphicsView_pages->setPaper(paperMm.toSize(), QRectF(dLeft, dTop, dRight, dBottom), dDotsX, dDotsY);
}

void CFrame::on_pushButton_printerSetup_clicked()
{
    const bool bOurApp = qobject_cast<CApplication*>(QCoreApplication::instance()) != nullptr;
    // The print dialog flag belongs to CApplication, so under another application object only a
    // replaced runner is accepted.
    if (!bOurApp && !dialogRunner())
    {
        ASSERT(0);
        return;
    }
    if (bOurApp)
        CApplication::setFixPrintDialog(true);
    {
        // The printer stays locked while the dialog is open, so other threads that take this mutex
        // wait. The dialog is declared after the locker and is therefore destroyed before the
        // mutex is released.
        QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
        QPrintDialog dialog(m_printer->printer(), this);
        if (dialogRunner())
            dialogRunner()(&dialog);
        else
            dialog.exec();
    }
    if (bOurApp)
        CApplication::setFixPrintDialog(false);
    // Done whatever the dialog's result, which is not looked at.
    _updatePrinterInfo();
}

void CFrame::on_toolButton_doPrint_clicked()
{
    // The Return and Enter keys reach this slot even while the button is disabled, so the lock is
    // tested here as well.
    if (_isLocked())
    {
        ASSERT(0);
        return;
    }
    // Stays on beyond this method, until slot_printTaskCompleted.
    _lock(true);
    m_bJobFailed = false;

    auto* pDialog = new CProgressDialog(QStringLiteral("Пожалуйста подождите ..."), QStringLiteral("Прервать"), this);
    pDialog->setWindowTitle(windowTitle());
    // The dialog closes itself when cancelled, without waiting for the task to stop.
    VERIFY(g_connect(pDialog, SIGNAL(canceled()), pDialog, SLOT(slot_close())));
    pDialog->setWindowModality(Qt::WindowModal);
    pDialog->setEnabled(true);
    pDialog->start();

    CPagesView* pPages = m_pui->graphicsView_pages;
    // On only while the cells are measured. The records below hold plain values, so the view can
    // go back to its normal mode before the task runs.
    pPages->setPrinterMode(true);
    // Cells are measured from the sheet's corner. A printer that paints the full page has its origin
    // there too; only one whose origin is the printable area's corner takes the margin off.
    bool bFullPage = true;
    {
        QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
        bFullPage = m_printer->printer()->fullPage();
    }
    const QSizeF offset = bFullPage ? QSizeF(0, 0) : pPages->marginOffset();
    QList<QList<CPrintTask::SPrintImageTo>> lstPages;
    int nCount = 0;
    int i = 0;
    for (CPage* pPage : pPages->pages())
    {
        ++i;
        // Page numbers are expected to start at 1 and follow the list's order.
        ASSERT(pPage->number() == i);
        QList<CPrintTask::SPrintImageTo> lstRecords;
        for (CImageViewer* pViewer : pPage->childs())
        {
            if (!pViewer)
                continue;
            CPrintTask::SPrintImageTo record;
            ImageItemContainer image = pViewer->image();
            // Without an image the geometry fields keep their initial values, but the record is
            // still added and counted.
            if (!image.isEmpty())
                pViewer->calcImageGeometry(&record.rotation, &record.rectImage, &record.scale, image->width(),
                                           image->height());
            // The cell's place on the sheet, less the margin where needed: with an offset of (10,
            // 10), a cell at (50, 40) moves to (40, 30).
            record.rectPage = QRectF(pViewer->pos(), pViewer->boundingRect().size())
                                  .translated(-offset.width(), -offset.height());
            record.image = image;
            record.bFit = pViewer->mode() == QLM::THUMB_PRINT_FIT;
            lstRecords << record;
        }
        nCount += int(lstRecords.size());
        // A page without any cells still adds an empty list, so the lists match the pages one to
        // one.
        lstPages << lstRecords;
    }
    pPages->setPrinterMode(false);

    auto* pJob = new CPrintTask(this, m_printer, lstPages, nCount);
    TIfaceContainer<CPrintTask> job(pJob, false);
    // All connections are made before addTask, so that no signal of the task is missed.
    VERIFY(g_connect(pJob, SIGNAL(signal_printCloseProgress()), pDialog, SLOT(slot_close())));
    VERIFY(g_connect(pJob, SIGNAL(signal_printLockProgress()), pDialog, SLOT(slot_disableCancel())));
    VERIFY(g_connect(pJob, SIGNAL(signal_printedPagesStr(QString)), pDialog, SLOT(slot_SetLabelText(QString))));
    VERIFY(g_connect(pJob, SIGNAL(signal_printProgress(double)), pDialog, SLOT(updateValue(double))));
    VERIFY(g_connect(pDialog, SIGNAL(canceled()), pJob, SLOT(slot_cancel())));
    // Both results are queued to this window, and Qt keeps the order of events posted from one
    // thread to one receiver. A failure reported before the completion is therefore noted by the
    // time the completion is handled.
    VERIFY(g_connect(pJob, SIGNAL(signal_failed()), this, SLOT(slot_printTaskFailed()), Qt::QueuedConnection));
    VERIFY(g_connect(pJob, SIGNAL(signal_completed(bool)), this, SLOT(slot_printTaskCompleted(bool)),
                     Qt::QueuedConnection));
    CActionProcessor::getInstance().addTask(pJob, nullptr, false);
}

// Only notes the failure; the message and the unlock wait for the completion signal.
void CFrame::slot_printTaskFailed()
{
    m_bJobFailed = true;
}

void CFrame::slot_printTaskCompleted(bool bCanceled)
{
    // Tested first, so a failure wins over bCanceled. After a failure or a cancel the window stays
    // open for another try; after success it closes.
    if (m_bJobFailed)
    {
        m_bJobFailed = false;
        warn(this, QStringLiteral("Не удалось отправить фотографии на печать. Проверьте настройки принтера и "
                                  "повторите попытку."));
        // Unlocked only after the warning has been shown, so that no new job starts from behind
        // it.
        _lock(false);
        return;
    }
    if (bCanceled)
        _lock(false);
    else
        close();
}
} // namespace PRINT
