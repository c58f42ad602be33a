#pragma once

// The upload progress window of the service client: the current picture with two lines, the percent and
// byte counts, and a Cancel. Every close before a Cancel counts as one, as in the sign-in waiting window.
// This window holds what the client needs of it; its full face comes with the upload-choice issue.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QProgressBar;
class QPushButton;

class CTarvikImzelProgress : public QDialog
{
    Q_OBJECT

public:
    CTarvikImzelProgress(QWidget* parent, bool bPhotoMode);

    bool isPhotoMode() const { return m_bPhotoMode; }
    bool isCanceled() const { return m_bCanceled; }
    int percent() const;
    QString line1() const;
    QString line2() const;

public slots:
    void slot_ChangePhoto(const QPixmap& pixPreview, const QString& strLine1, const QString& strLine2);
    void slot_Progress(int nPercent, qint64 nDone, qint64 nTotal, uint nStartTime);
    // As a click on Cancel.
    void cancel();

signals:
    void signal_Cancel();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    bool m_bPhotoMode;
    bool m_bCanceled = false;
    QLabel* m_pPicture;
    QLabel* m_pLine1;
    QLabel* m_pLine2;
    QProgressBar* m_pBar;
    QPushButton* m_pCancel;
};
