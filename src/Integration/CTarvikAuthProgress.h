#pragma once

// The small waiting window the service client shows during every exchange (sign-in, personal data, album
// creation, storage address, file list, slide show): a caption, one line over a busy indicator and a
// Cancel usable 500 ms after the window was made. Every close before a Cancel counts as one, so the
// client always learns of it through signal_Cancel(), exactly once.

#include <QDialog>
#include <QTimer>
#include <memory>

namespace Ui
{
class CTarvikAuthProgressClass;
}

class CTarvikAuthProgress : public QDialog
{
    Q_OBJECT

public:
    explicit CTarvikAuthProgress(QWidget* parent = nullptr);
    ~CTarvikAuthProgress() override;

    void setText(const QString& strText);
    QString text() const;
    bool isCanceled() const { return m_bCanceled; }

signals:
    void signal_Cancel();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private slots:
    void on_pb_Cancel_clicked();
    void slot_timer();

private:
    std::unique_ptr<Ui::CTarvikAuthProgressClass> ui;
    QTimer m_timer;
    bool m_bCanceled = false;
};
