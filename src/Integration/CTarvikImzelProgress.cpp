/*
 * Shows the progress of a running export in a dialog and in the tray icon, and passes on the
 * user's wish to cancel. The uploader pushes pictures, texts and byte counts in through the slots;
 * a one-second timer turns the latest counts into the remaining time. Button, tray, window close
 * and cancel() all lead to one slot, which emits signal_Cancel at most once. The tray's export
 * state lasts as long as the object, not just while the window is visible.
 */
#include "CTarvikImzelProgress.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMutex>

#include "ui_CTarvikImzelProgress.h"

#include "CGUIControls.h"
#include "CTrayIcon.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
QMutex g_clockMutex;
CTarvikImzelProgress::FClock g_fnClock;

// The function is copied under the lock and called after its release, so a clock that itself calls
// setClock cannot deadlock.
qint64 now()
{
    CTarvikImzelProgress::FClock fnClock;
    {
        QMutexLocker locker(&g_clockMutex);
        fnClock = g_fnClock;
    }
    return fnClock ? fnClock() : QDateTime::currentSecsSinceEpoch();
}
} // namespace

CTarvikImzelProgress::CTarvikImzelProgress(QWidget* parent, bool bPhotoMode)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikImzelProgressClass>()), m_bPhotoMode(bPhotoMode)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    ui->pb_Pause->hide();
    m_timer.setInterval(1000);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_timer())));
    if (!bPhotoMode)
        ui->label->setStyleSheet(QStringLiteral("border: none;"));
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    CTrayIcon& tray = CTrayIcon::getInstance();
    tray.setExporting(true);
    VERIFY(g_connect(&tray, SIGNAL(signal_CancelExport()), this, SLOT(on_pb_Cancel_clicked())));
    // A provisional start, so that the timer has a base until slot_Progress brings the uploader's
    // own start time.
    m_nStartTime = uint(now());
    m_timer.start();
}

CTarvikImzelProgress::~CTarvikImzelProgress()
{
    m_timer.stop();
    CTrayIcon::getInstance().setExporting(false);
}

// An empty function brings back the system time.
void CTarvikImzelProgress::setClock(FClock fnClock)
{
    QMutexLocker locker(&g_clockMutex);
    g_fnClock = std::move(fnClock);
}

int CTarvikImzelProgress::percent() const
{
    return ui->progressBar->value();
}

QString CTarvikImzelProgress::line1() const
{
    return ui->label_2->text();
}

QString CTarvikImzelProgress::line2() const
{
    return ui->label_3->text();
}

QString CTarvikImzelProgress::timeLine() const
{
    return ui->label_4->text();
}

QPixmap CTarvikImzelProgress::preview() const
{
    return ui->label->pixmap();
}

void CTarvikImzelProgress::slot_ChangePhoto(const QPixmap& pixPreview, const QString& strLine1, const QString& strLine2)
{
    // A picture without a preview keeps the one shown before.
    if (!pixPreview.isNull())
        ui->label->setPixmap(pixPreview);
    ui->label_2->setText(strLine1);
    ui->label_3->setText(strLine2);
}

// A start time of 0 keeps the present one. The counts are only stored here; the remaining time
// follows at the next timer tick.
void CTarvikImzelProgress::slot_Progress(int nPercent, qint64 nDone, qint64 nTotal, uint nStartTime)
{
    if (nStartTime != 0)
        m_nStartTime = nStartTime;
    const int nShown = qBound(0, nPercent, 100);
    CTrayIcon::getInstance().setExportProgress(nShown);
    m_nDone = nDone;
    m_nTotal = nTotal;
    ui->progressBar->setValue(nShown);
}

void CTarvikImzelProgress::cancel()
{
    on_pb_Cancel_clicked();
}

void CTarvikImzelProgress::on_pb_Cancel_clicked()
{
    if (m_bCanceled)
        return;
    m_bCanceled = true;
    emit signal_Cancel();
}

// Assumes that the rest goes at the average speed so far. After 30 seconds with 25 of 100 done the
// estimate is 120 in all, so 90 remain, shown as 1 minute and 30 seconds. With nothing done there
// is no speed, and the text is empty.
QString CTarvikImzelProgress::remainingText(qint64 nElapsed, qint64 nDone, qint64 nTotal)
{
    if (nDone == 0)
        return QString();
    const qint64 nEstimated = qint64(double(nElapsed) * double(nTotal) / double(nDone));
    qint64 nRemaining = nElapsed > nEstimated ? 0 : nEstimated - nElapsed;
    qint64 nHours = nRemaining / 3600;
    // An estimate this large is replaced by 3 seconds, which also keeps the casts to int below in
    // range.
    if (nHours > 1000000)
    {
        nHours = 0;
        nRemaining = 3;
    }
    QString strText = tr("Осталось: ");
    if (nHours > 0)
        strText += QString::number(nHours) + QLatin1Char(' ') + g_pluralForm(int(nHours), tr("часов"), tr("час"), tr("часа")) +
                   QLatin1Char(' ');
    const qint64 nMinutes = (nRemaining % 3600) / 60;
    // Minutes appear even as 0 once hours are shown: 3605 seconds read as 1 hour, 0 minutes, 5
    // seconds.
    if (nHours > 0 || nMinutes > 0)
        strText += QString::number(nMinutes) + QLatin1Char(' ') +
                   g_pluralForm(int(nMinutes), tr("минут"), tr("минута"), tr("минуты")) + QLatin1Char(' ');
    const qint64 nSeconds = nRemaining % 60;
    strText += QString::number(nSeconds) + QLatin1Char(' ') + g_pluralForm(int(nSeconds), tr("секунд"), tr("секунда"), tr("секунды"));
    return strText;
}

void CTarvikImzelProgress::slot_timer()
{
    ui->label_4->setText(remainingText(now() - qint64(m_nStartTime), m_nDone, m_nTotal));
}

void CTarvikImzelProgress::closeEvent(QCloseEvent* pEvent)
{
    // Closing the window cancels only a photo upload below 100 percent; at 100 it just closes.
    if (m_bPhotoMode && ui->progressBar->value() < 100)
        on_pb_Cancel_clicked();
    QDialog::closeEvent(pEvent);
}

void CTarvikImzelProgress::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
}
