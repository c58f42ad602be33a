#pragma once

// The program's progress window for long work on another thread: a label, the progress indicator and one
// cancel button. A worker may report at any rate and from any thread without touching a widget: it stores
// a fraction under the window's mutex, and the window's own 50 ms timer puts it on the indicator on the
// GUI thread, only when the rounded percentage changed. Cancelling is announced by canceled(); once it is
// disabled the window is greyed, its button stays silent and the window refuses to close. The frame base
// shows it while a filter runs; the print frame while it prints.
//
// Threads: updateValue, setLabelText and disableProgressCancel from any thread; everything else on the
// GUI thread, where the window lives.

#include <QDialog>
#include <QMutex>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

#include "IProgressWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui
{
class CProgressDialogClass;
}

class CProgressDialog : public QDialog, public IProgressWindow
{
    Q_OBJECT

public:
    CProgressDialog(const QString& labelText, const QString& buttonText, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~CProgressDialog() override;

    QDialog* dialog() override { return this; }
    // Connects and starts the timer, then shows the window; stop() undoes both and hides it.
    void start() override;
    void stop() override;
    // The label changes on the GUI thread, whichever thread asks.
    void setLabelText(const QString& text) override;
    void disableProgressCancel(bool bDisable) override;

    // The stored fraction, the cancel switch and the form's widgets, for the window's owners and tests.
    double fraction() const;
    bool isCancelDisabled() const { return m_bCancelDisabled; }
    QLabel* label() const;
    QProgressBar* progressBar() const;
    QPushButton* cancelButton() const;
    QTimer& timer() { return m_Timer; }

    // The window's maker for the frame base, registered once at start-up.
    static void registerAsProgressWindow();

signals:
    void canceled();
    void signal_DisableProgressCancel(bool bDisable);
    void signal_SetLabelText(QString text);

public slots:
    // Stores the value held within 0 to 1; any thread.
    void updateValue(double value) override;
    // The timer's tick: the stored fraction as a rounded percentage onto the indicator.
    void slot_SetProgress();
    void on_pb_Cancel_clicked();
    // Sets the indicator's value directly (the next tick whose percentage differs replaces it).
    void setValue(int value) override;
    void slot_SetLabelText(QString text);
    void slot_disableCancel();
    // Greys the window and deletes it on a later pass, without a close event.
    void slot_close();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    std::unique_ptr<Ui::CProgressDialogClass> m_pUi;
    QTimer m_Timer;
    double m_dFraction = 0.0; // guarded by m_mutex
    mutable QMutex m_mutex;
    std::atomic<bool> m_bCancelDisabled{false};
};
