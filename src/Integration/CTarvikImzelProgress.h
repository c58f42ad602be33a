#pragma once

// The upload window of photo and archive uploads: the current picture's preview, two lines, a bar, the
// estimated time left and Cancel. While it lives the tray icon shows the upload and its percentage, and the
// tray menu's cancel acts as the button. A close counts as Cancel only in photo mode below 100 %.

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui
{
class CTarvikImzelProgressClass;
}

class CTarvikImzelProgress : public QDialog
{
    Q_OBJECT

public:
    CTarvikImzelProgress(QWidget* parent, bool bPhotoMode);
    ~CTarvikImzelProgress() override;

    bool isPhotoMode() const { return m_bPhotoMode; }
    // True once the user cancelled (button, tray or close).
    bool isCanceled() const { return m_bCanceled; }
    int percent() const;
    QString line1() const;
    QString line2() const;
    QString timeLine() const;
    QPixmap preview() const;
    uint startTime() const { return m_nStartTime; }

    // "Осталось: 1 час 2 минуты 5 секунд" for the counts after nElapsed seconds; empty when nothing is done.
    static QString remainingText(qint64 nElapsed, qint64 nDone, qint64 nTotal);
    // Seconds since 1970; tests replace it (null restores the system clock).
    using FClock = std::function<qint64()>;
    static void setClock(FClock fnClock);

public slots:
    void slot_ChangePhoto(const QPixmap& pixPreview, const QString& strLine1, const QString& strLine2);
    void slot_Progress(int nPercent, qint64 nDone, qint64 nTotal, uint nStartTime);
    // As a click on Cancel.
    void cancel();
    // Writes the time left (every second from the timer).
    void slot_timer();

signals:
    void signal_Cancel();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    // Nothing: the window is not recentred over its parent.
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CTarvikImzelProgressClass> ui;
    bool m_bPhotoMode;
    bool m_bCanceled = false;
    uint m_nStartTime = 0;
    qint64 m_nDone = 0;
    qint64 m_nTotal = 0;
    QTimer m_timer;
};
