/*
 * Runs one import in a worker thread and shows its progress until it ends. Both constructors
 * prepare the widgets, create the worker, connect its signals and only then start it, so that none
 * of its signals is missed. While it runs, the slots turn its signals into label, bar, thumbnail
 * and, for the record form, tray updates. Its finished() leads to slot_Imported(), which shows a
 * kept failure text, closes the window unless it is automatic, and emits signal_AutoImported().
 * The destructor waits for the worker, so the window cannot go away before the thread has ended.
 */
#include "CImportProcessWindow.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPainter>

#include "ui_CImportProcessWindow.h"

#include "CCmdManager.h"
#include "CTrayIcon.h"
#include "CmdRequests.h"
#include "CGUIControls.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace
{
CImportProcessWindow::FFactory& factory()
{
    // A static inside a function is built at the first call, so a factory can be set without
    // depending on the order in which files initialise their globals.
    static CImportProcessWindow::FFactory s_fnFactory;
    return s_fnFactory;
}

CImportProcessWindow::FRecordFactory& recordFactory()
{
    static CImportProcessWindow::FRecordFactory s_fnFactory;
    return s_fnFactory;
}

// Borrowed, not owned: nothing here deletes it, so it must outlive the windows that use it. While
// it is null, tray() falls back to the process's icon.
CTrayIcon* g_pTray = nullptr;
} // namespace

QRectF CImportProcessThumb::boundingRect() const
{
    // The size follows the current pixmap, which is why setPixmap() has to announce a change
    // before it swaps the picture.
    return QRectF(QPointF(0, 0), m_oPixmap.size());
}

void CImportProcessThumb::paint(QPainter* pPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    pPainter->drawPixmap(0, 0, m_oPixmap);
}

void CImportProcessThumb::setPixmap(const QPixmap& pixmap)
{
    // This must come before the assignment: the scene needs the old rectangle to update its index
    // and to repaint what a larger old picture covered.
    prepareGeometryChange();
    m_oPixmap = pixmap;
    update();
}

CImportProcessScene::CImportProcessScene() : m_pThumb(new CImportProcessThumb)
{
    addItem(m_pThumb);
}

CImportProcessScene::~CImportProcessScene()
{
    // removeItem() hands the ownership back from the scene, so the delete below is the only one.
    removeItem(m_pThumb);
    delete m_pThumb;
}

void CImportProcessScene::setThumb(const QPixmap& pixmap)
{
    // In a scene 200 wide, a pixmap 160 wide starts at x = 20 and one 240 wide at -20, which clips
    // both sides equally. The cut to int keeps the picture on whole pixels: a width of 161 gives
    // 19, not 19.5.
    m_pThumb->setPos(int((width() - pixmap.width()) / 2), int((height() - pixmap.height()) / 2));
    m_pThumb->setPixmap(pixmap);
}

CImportProcessWindow::CImportProcessWindow(bool bAutomatic, const _SImportProcessData& request, QWidget* pParent)
    : QDialog(pParent), m_pUi(std::make_unique<Ui::CImportProcessWindowClass>()), m_bAuto(bAutomatic)
{
    setUp();
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    if (!request.device.id.isEmpty() && request.device.type == platform::imaging::DT_SCANNER)
    {
        m_pUi->view->hide();
        m_pUi->horizontalLayout->setSpacing(3);
        // An equal minimum and maximum make the bar a busy indicator. This has to follow setUp(),
        // which sets the range 0 to 100.
        m_pUi->progressBar->setRange(0, 0);
    }
    m_pThread = new CImportProcessThread(request);
    connectThread();
    VERIFY(g_connect(m_pThread, SIGNAL(signal_SelectFolder(quint64, quint64)), this,
                     SLOT(slot_SelectFolder(quint64, quint64))));
    m_pThread->start();
    tray().setImporting(true);
    // The tray's cancel runs the same slot as the button, so both ways of stopping leave the same
    // state.
    m_bTrayConnected = VERIFY(g_connect(&tray(), SIGNAL(signal_CancelImport()), this, SLOT(on_pb_Cancel_clicked())));
}

// This form leaves the tray alone: m_bFolderDrop makes slot_Percent() and the destructor skip it.
// m_bAuto stays false, so the window closes itself at the end.
CImportProcessWindow::CImportProcessWindow(quint64 nFolderId, QString& strDragText, QWidget* pParent)
    : QDialog(pParent), m_pUi(std::make_unique<Ui::CImportProcessWindowClass>()), m_bFolderDrop(true),
      m_nFolderId(nFolderId), m_strDragText(strDragText)
{
    setUp();
    m_pThread = new CImportProcessThread(nFolderId, strDragText);
    connectThread();
    // The blocking connection holds the worker in its emit until slot_SelectFolder() has returned,
    // so the worker does not touch importedIds() while the slot empties it.
    VERIFY(g_connect(m_pThread, SIGNAL(signal_SelectFolder(quint64, quint64)), this,
                     SLOT(slot_SelectFolder(quint64, quint64)), Qt::BlockingQueuedConnection));
    m_pThread->start();
}

void CImportProcessWindow::setUp()
{
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pUi->setupUi(this);
    // One scene unit is one pixel of the view. The rectangle is fixed because setThumb() centres
    // by the scene's width and height, which would otherwise grow with the items.
    const QRectF rect(0, 0, m_pUi->view->width(), m_pUi->view->height());
    m_oScene.setSceneRect(rect);
    m_pUi->view->setScene(&m_oScene);
    m_pUi->view->setSceneRect(rect);
    m_pUi->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pUi->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pUi->progressBar->setRange(0, 100);
    m_pUi->progressBar->setValue(0);
    m_pUi->label->setText(tr("Пожалуйста, подождите..."));
    // The start point for the time left in slot_Percent(), taken before the worker starts.
    m_nStartTick = g_tickCount();
}

void CImportProcessWindow::connectThread()
{
    // finished() comes after a stop or a failure too, so slot_Imported() cannot take it as a sign
    // of success.
    VERIFY(g_connect(m_pThread, SIGNAL(finished()), this, SLOT(slot_Imported())));
    VERIFY(g_connect(m_pThread, SIGNAL(signal_ChangeImage(QImage, QString, QString)), this,
                     SLOT(slot_ChangeThumb(QImage, QString, QString))));
    VERIFY(g_connect(m_pThread, SIGNAL(signal_Percent(int)), this, SLOT(slot_Percent(int))));
    // The worker waits on its own request object: the window answers it, and a stop wakes it as "cancel".
    VERIFY(g_connect(m_pThread, SIGNAL(signal_showQuestion()), this, SLOT(slot_ShowQuestion())));
    VERIFY(g_connect(m_pThread, SIGNAL(signal_Failed(QString)), this, SLOT(slot_Failed(QString))));
}

CImportProcessWindow::~CImportProcessWindow()
{
    // Only the record form switched this state on, so a folder drop must not switch it off.
    if (!m_bFolderDrop)
        tray().setImporting(false);
    if (m_pThread)
    {
        // A worker still running lost its window: a question it waits in is answered as "cancel", so the
        // wait below always ends.
        if (!m_pThread->isFinished())
            m_pThread->stop();
        // A QThread must not be destroyed while it runs, so the delete has to come after this
        // wait.
        m_pThread->wait();
        delete m_pThread;
        m_pThread = nullptr;
    }
}

std::unique_ptr<CImportProcessWindow> CImportProcessWindow::create(quint64 nFolderId, QString& strDragText,
                                                                   QWidget* pParent)
{
    if (factory())
        return factory()(nFolderId, strDragText, pParent);
    return std::make_unique<CImportProcessWindow>(nFolderId, strDragText, pParent);
}

void CImportProcessWindow::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}

std::unique_ptr<CImportProcessWindow> CImportProcessWindow::create(bool bAutomatic, const _SImportProcessData& request,
                                                                   QWidget* pParent)
{
    if (recordFactory())
        return recordFactory()(bAutomatic, request, pParent);
    return std::make_unique<CImportProcessWindow>(bAutomatic, request, pParent);
}

void CImportProcessWindow::setRecordFactory(FRecordFactory fnFactory)
{
    recordFactory() = std::move(fnFactory);
}

void CImportProcessWindow::setTray(CTrayIcon* pTray)
{
    g_pTray = pTray;
}

CTrayIcon& CImportProcessWindow::tray()
{
    return g_pTray ? *g_pTray : CTrayIcon::getInstance();
}

void CImportProcessWindow::on_pb_Cancel_clicked()
{
    // Set before done(), so that a caller returning from exec() already reads isCancelled() as
    // true. The wait for the worker is left to the destructor, and its finished() may still run
    // slot_Imported() afterwards.
    m_bCancelled = true;
    if (m_pThread)
        m_pThread->stop();
    if (!m_bAuto)
        done(0);
    emit signal_AutoImported();
}

void CImportProcessWindow::slot_Imported()
{
    if (!m_strFailure.isEmpty())
    {
        // Never "done": the user hears how far the import came.
        m_bCancelled = true;
        QMessageBox box(QMessageBox::Information, tr("Внимание"), m_strFailure, QMessageBox::Ok, this);
        CCmdManager::runBox(box);
    }
    if (!m_bAuto)
        done(0);
    emit signal_AutoImported();
}

void CImportProcessWindow::slot_Failed(const QString& strMessage)
{
    // Only kept here; slot_Imported() shows it once the worker has finished.
    m_strFailure = strMessage;
}

void CImportProcessWindow::closeEvent(QCloseEvent* pEvent)
{
    // Closing the window after the worker has ended does not count as a cancel.
    if (m_pThread && m_pThread->isRunning())
        on_pb_Cancel_clicked();
    QDialog::closeEvent(pEvent);
}

void CImportProcessWindow::slot_ChangeThumb(const QImage& image, const QString& strName, const QString& strCount)
{
    m_pUi->label->setText(strName);
    m_pUi->label_2->setText(strCount);
    // A null image leaves the former picture in place while the name and the count move on.
    if (!image.isNull())
        m_oScene.setThumb(QPixmap::fromImage(image));
    m_pUi->view->viewport()->update();
}

QString CImportProcessWindow::timeLeftText(quint32 nLeft)
{
    // 7325 seconds split into 2 hours, 2 minutes and 5 seconds. Minutes and seconds are written
    // even when they are 0, so 3600 gives 1 hour, 0 minutes and 0 seconds. The plural forms are
    // passed in the order used after 5, 1 and 2.
    const quint32 nHours = nLeft / 3600;
    const quint32 nMinutes = (nLeft % 3600) / 60;
    const quint32 nSeconds = nLeft % 60;
    QString strText = tr("Осталось: ");
    if (nHours > 0)
        strText += QString::number(nHours) + QLatin1Char(' ') +
                   g_pluralForm(int(nHours), tr("часов"), tr("час"), tr("часа")) + QLatin1Char(' ');
    strText += QString::number(nMinutes) + QLatin1Char(' ') +
               g_pluralForm(int(nMinutes), tr("минут"), tr("минута"), tr("минуты")) + QLatin1Char(' ');
    strText += QString::number(nSeconds) + QLatin1Char(' ') +
               g_pluralForm(int(nSeconds), tr("секунд"), tr("секунда"), tr("секунды"));
    return strText;
}

void CImportProcessWindow::slot_Percent(int nPercent)
{
    if (!m_bFolderDrop)
        tray().setImportProgress(nPercent);
    // At 0 percent there is no rate to project from, and the division below would be by zero.
    if (nPercent <= 0)
        m_pUi->label_3->clear();
    else
    {
        // Monotonic milliseconds: a clock set back never makes the time left wrap.
        const quint64 nElapsed = quint32(g_tickCount() - m_nStartTick) / 1000;
        // A linear projection: 30 seconds at 25 percent make 120 in all, so 90 are left. A
        // percentage above 100 would put the total below the elapsed time; the comparison below
        // then gives 0 instead of an unsigned wrap.
        const quint64 nTotal = nElapsed * 100 / quint64(nPercent);
        m_pUi->label_3->setText(timeLeftText(quint32(nTotal > nElapsed ? nTotal - nElapsed : 0)));
    }
    m_pUi->progressBar->setValue(nPercent);
}

void CImportProcessWindow::slot_ShowQuestion()
{
    QMessageBox box(QMessageBox::Information, tr("Внимание"),
                    tr("Не удается создать директорию с таким именем, возможно не хватает прав пользователя или "
                       "стоит защита от записи"),
                    QMessageBox::Retry | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Retry);
    const int nAnswer = CCmdManager::runBox(box);
    if (!m_pThread)
        return;
    // Escape or the box's close button counts as Cancel, so whatever is not Retry ends the
    // worker's wait with a refusal.
    if (nAnswer == QMessageBox::Retry)
        m_pThread->answerQuestion(true);
    else
    {
        // The import never ran: the window must not report it as done.
        m_bCancelled = true;
        m_pThread->answerQuestion(false);
    }
}

void CImportProcessWindow::slot_SelectFolder(quint64 nFolderId, quint64 nParentId)
{
    SSelectFolderData request;
    if (m_pThread)
    {
        // A reference to the worker's own list, not a copy: the loop empties it, so a later call
        // selects only pictures added since. The ids are used up even when the folder is not found
        // below.
        std::deque<quint64>& ids = m_pThread->importedIds();
        while (!ids.empty())
        {
            request.setImages.insert(ids.back());
            ids.pop_back();
        }
    }
    CContentProvider& provider = CContentProvider::getInstance();
    if (nParentId == 2)
        request.folder = provider.folderItem(nFolderId, provider.rootFolders(2));
    else
    {
        const QList<FolderItemContainer> lstChain = provider.chainToFolder(nFolderId);
        // last() must not be called on an empty list, so without a chain nothing is selected.
        if (lstChain.isEmpty())
            return;
        request.folder = lstChain.last();
    }
    if (request.folder.isEmpty())
        return;
    request.bStartEditor = false;
    // The request is a local passed by its address, valid only until this slot returns.
    CCmdManager::getInstance().runCommand(QLM::CMD_SELECT_FOLDER, true, &request, false);
}
