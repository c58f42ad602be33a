#pragma once

// The small modal window that runs one import: it creates and starts the import worker, shows the picture
// in hand in a shadow frame with its name, the count, the percentage and the time left, puts the import
// and its percentage on the tray icon, asks the worker's one question, stops the import from its button,
// its close box or the tray's menu, and at the end asks the browser to show the new pictures. The record
// form serves the import window and the device import; the folder-drop form serves command 17, which makes
// it through create(), which tests replace. GUI thread.

#include <QDialog>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

#include "CImportProcessThread.h"

class CTrayIcon;

namespace Ui
{
class CImportProcessWindowClass;
}

// One pixmap drawn at its own origin.
class CImportProcessThumb : public QGraphicsItem
{
public:
    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;
    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return m_oPixmap; }

private:
    QPixmap m_oPixmap;
};

// The thumbnail's scene: the pixmap centred, a larger one clipped by the view.
class CImportProcessScene : public QGraphicsScene
{
public:
    CImportProcessScene();
    ~CImportProcessScene() override;
    void setThumb(const QPixmap& pixmap);
    CImportProcessThumb* thumb() const { return m_pThumb; }

private:
    CImportProcessThumb* m_pThumb;
};

class CImportProcessWindow : public QDialog
{
    Q_OBJECT

public:
    // The import record form; a scanner's shows a busy bar and no thumbnail (a scanner gives no count).
    CImportProcessWindow(bool bAutomatic, const _SImportProcessData& request, QWidget* pParent);
    // The folder-drop form.
    CImportProcessWindow(quint64 nFolderId, QString& strDragText, QWidget* pParent);
    // Ends the tray's import state, waits for the worker and deletes it.
    ~CImportProcessWindow() override;

    quint64 folderId() const { return m_nFolderId; }
    QString dragText() const { return m_strDragText; }
    // True when the user stopped the import (button, tray, close box), the question was cancelled or the
    // import stopped short on a failure.
    bool isCancelled() const { return m_bCancelled; }
    CImportProcessThread* thread() const { return m_pThread; }
    CImportProcessScene& scene() { return m_oScene; }

    using FFactory =
        std::function<std::unique_ptr<CImportProcessWindow>(quint64 nFolderId, QString& strDragText, QWidget* pParent)>;
    static std::unique_ptr<CImportProcessWindow> create(quint64 nFolderId, QString& strDragText, QWidget* pParent);
    // An empty function restores the plain window.
    static void setFactory(FFactory fnFactory);
    // The record form, made by the import window and the device import; a factory may answer null (nothing
    // runs, as cancelled).
    using FRecordFactory = std::function<std::unique_ptr<CImportProcessWindow>(
        bool bAutomatic, const _SImportProcessData& request, QWidget* pParent)>;
    static std::unique_ptr<CImportProcessWindow> create(bool bAutomatic, const _SImportProcessData& request,
                                                        QWidget* pParent);
    // An empty function restores the plain window.
    static void setRecordFactory(FRecordFactory fnFactory);
    // The tray the record form reports to; null: the process's.
    static void setTray(CTrayIcon* pTray);

    // "Осталось: 2 минуты 5 секунд"; hours only when there are some.
    static QString timeLeftText(quint32 nSeconds);

signals:
    void signal_AutoImported();

public slots:
    void on_pb_Cancel_clicked();
    void slot_Percent(int nPercent);

private slots:
    void slot_Imported();
    void slot_ChangeThumb(const QImage& image, const QString& strName, const QString& strCount);
    void slot_ShowQuestion();
    void slot_SelectFolder(quint64 nFolderId, quint64 nParentId);
    void slot_Failed(const QString& strMessage);

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void setUp();
    void connectThread();
    static CTrayIcon& tray();

    std::unique_ptr<Ui::CImportProcessWindowClass> m_pUi;
    CImportProcessScene m_oScene;
    CImportProcessThread* m_pThread = nullptr;
    quint32 m_nStartTick = 0;
    bool m_bAuto = false;
    bool m_bCancelled = false;
    bool m_bFolderDrop = false;
    bool m_bTrayConnected = false;
    QString m_strFailure;
    quint64 m_nFolderId = 0;
    QString m_strDragText;
};
