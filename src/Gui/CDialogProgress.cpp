/*
 * Brings a worker's reports to the widgets by two routes. Progress is a number under a mutex that
 * the timer slot polls, so frequent reports cost no events; the label text and the disabling of
 * cancel travel as signals the window connects to its own slots. stop() expects an earlier
 * start(), since it verifies that the timer was connected.
 */
#include "CDialogProgress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QtMath>

#include "ui_CDialogProgress.h"

#include "CGUIControls.h"
#include "CMainWindow.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CProgressDialog::CProgressDialog(const QString& labelText, const QString& buttonText, QWidget* parent,
                                 Qt::WindowFlags flags)
    : QDialog(parent, flags), m_pUi(std::make_unique<Ui::CProgressDialogClass>())
{
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    // A busy indicator until the first tick. Reset, so that it holds no value (-1): the first tick then
    // differs even at 0 and turns it into a percentage.
    m_pUi->progressBar->setRange(0, 0);
    m_pUi->progressBar->reset();
    m_pUi->label->setText(labelText);
    m_pUi->pb_Cancel->setText(buttonText);
    m_Timer.setInterval(50);
    // With the default connection type, an emission from another thread is queued to the window's
    // thread, while one from the GUI thread runs at once.
    VERIFY(g_connect(this, SIGNAL(signal_DisableProgressCancel(bool)), this, SLOT(setDisabled(bool))));
    VERIFY(g_connect(this, SIGNAL(signal_SetLabelText(QString)), this, SLOT(slot_SetLabelText(QString))));
}

CProgressDialog::~CProgressDialog()
{
    m_Timer.stop();
    // Nothing may be connected when the window was never started.
    g_disconnect(&m_Timer, SIGNAL(timeout()), this, SLOT(slot_SetProgress()));
}

void CProgressDialog::start()
{
    VERIFY(g_connect(&m_Timer, SIGNAL(timeout()), this, SLOT(slot_SetProgress())));
    m_Timer.start();
    show();
}

void CProgressDialog::stop()
{
    m_Timer.stop();
    // Without the disconnection a later start() would connect the slot a second time and run it
    // twice per tick.
    VERIFY(g_disconnect(&m_Timer, SIGNAL(timeout()), this, SLOT(slot_SetProgress())));
    hide();
}

// Limits the value before taking the lock: 1.7 is stored as 1.0 and -0.2 as 0.0.
void CProgressDialog::updateValue(double value)
{
    // A NaN counts as nothing done.
    const double dHeld = value >= 1.0 ? 1.0 : (value > 0.0 ? value : 0.0);
    QMutexLocker locker(&m_mutex);
    m_dFraction = dHeld;
}

double CProgressDialog::fraction() const
{
    QMutexLocker locker(&m_mutex);
    return m_dFraction;
}

void CProgressDialog::slot_SetProgress()
{
    QMutexLocker locker(&m_mutex);
    // Rounded to the nearest percent: 0.004 shows 0 and 0.996 already shows 100. The mutex is not
    // recursive and stays locked to the end of the slot, so nothing called from here may call
    // updateValue() or fraction().
    const int nPercent = qRound(m_dFraction * 100.0);
    QProgressBar* pBar = m_pUi->progressBar;
    if (nPercent == pBar->value())
        return;
    // The busy indicator becomes a percentage at the first change.
    if (pBar->maximum() == 0)
        pBar->setMaximum(100);
    pBar->setValue(nPercent);
}

void CProgressDialog::on_pb_Cancel_clicked()
{
    // The click only announces the wish; the window stays open until its owner stops or closes it.
    if (!m_bCancelDisabled)
        emit canceled();
}

void CProgressDialog::setValue(int value)
{
    // The range is left as it is, so an indicator that is still busy stays busy.
    m_pUi->progressBar->setValue(value);
}

void CProgressDialog::setLabelText(const QString& text)
{
    emit signal_SetLabelText(text);
}

void CProgressDialog::slot_SetLabelText(QString text)
{
    m_pUi->label->setText(text);
}

void CProgressDialog::disableProgressCancel(bool bDisable)
{
    emit signal_DisableProgressCancel(bDisable);
    // The flag is atomic and works at once, so a click or close is already refused while the
    // greying still waits in the event queue.
    m_bCancelDisabled = bDisable;
}

void CProgressDialog::slot_disableCancel()
{
    disableProgressCancel(true);
}

void CProgressDialog::slot_close()
{
    // Comes first so that the user can no longer cancel in the time before the deferred deletion.
    disableProgressCancel(true);
    deleteLater();
}

void CProgressDialog::closeEvent(QCloseEvent* pEvent)
{
    if (m_bCancelDisabled)
    {
        pEvent->ignore();
        return;
    }
    QDialog::closeEvent(pEvent);
}

QLabel* CProgressDialog::label() const
{
    return m_pUi->label;
}

QProgressBar* CProgressDialog::progressBar() const
{
    return m_pUi->progressBar;
}

QPushButton* CProgressDialog::cancelButton() const
{
    return m_pUi->pb_Cancel;
}

void CProgressDialog::registerAsProgressWindow()
{
    // The cast gives the lambda the interface pointer as its return type and adjusts the address,
    // as IProgressWindow is the second base.
    CMainWindow::setProgressWindowMaker(
        [](const QString& strLabel, const QString& strButton, QWidget* pParent, Qt::WindowFlags flags)
        { return static_cast<IProgressWindow*>(new CProgressDialog(strLabel, strButton, pParent, flags)); });
}
