#pragma once

// The viewer (frame 2): one picture of an open request at a time in the zooming view, which fills the
// window, with three panels floating over it (the tool panel with the film strip, the title strip with the
// favourite star, the rolling information pane) that hide while the mouse rests. Keys act through the
// shortcut actions only; every command works on the current picture alone. The frame closes itself after
// handing the user to the browser or the editor and is deleted on close. GUI thread only; the remote
// commands of a filter running on a worker arrive queued.

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <memory>

#include "Viewer/Frame/CFrame_Base.h"

class CViewerPanels;
class QLabel;
class QWidget;

namespace Ui
{
class viewer_panels;
}

namespace VIEWER
{
class CMainView;

class CFrame : public CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void connectFilter(QObject* pFilter) override;

    bool loadImages(const VIEWER::OPEN_DATA* pData) override;

    // The kind (COvideraDB::DB_FOLDER_TYPES) of the last folder shown; 9 when none. Command 32 reads it.
    int folderType() const { return m_eFolderType; }
    // The names of the folders shown, joined with " + " (empty for kinds without a folder phrase).
    QString folderNames() const { return m_sFolderNames; }

    // The right-click menu of the current picture; the caller runs and deletes it.
    QMenu* _createContextMenu();

    CMainView* mainView() const { return m_pMainView; }
    Ui::viewer_panels* form() const { return m_pui; }

signals:
    void signal_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);
    void signal_showAutohidedBars(bool bShow);

public slots:
    void slot_showNormal();
    void slot_showFullscreen();
    void slot_switchFullScreen();
    void slot_backToBrowser();
    void slot_updateLabels();
    void slot_playSlideShow();
    void slot_runPrinter();
    void slot_runEditor();
    void slot_rotateCCW();
    void slot_rotateCW();
    void slot_rotateXW();
    void slot_kolvant();
    bool slot_showImage(int n) override;
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) override;

private slots:
    void slot_FavorClicked(bool bChecked);
    void _slot_mouseExpired();
    void _slot_delayedShowBars();
    void _slot_delayedActivation();
    void _slot_settingFitChanged(QVariant value, int nId, QString strKey);
    void slot_Cancel();
    void slot_Favour(bool bChecked);
    void slot_AddTags();
    void slot_Open();
    void slot_OpenWith();
    void slot_Explorer();
    void slot_tvImzel();
    void slot_tvPelto();
    void slot_Properties();
    void slot_newAlbum();
    void slot_addImagesToAlbum();
    void slot_Wallpaper();
    void slot_Delete();

protected:
    void _placePanels() override;
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override;
    void _onMetaFolderUpdated() override;
    // Shows or hides the three panels (and the navigator); false when they may not hide now.
    virtual bool _showAutohidedBars(bool bShow);

private:
    // The current picture alone, or an empty list.
    QList<ImageItemContainer> _currentList();
    // Runs a command of the current picture with bChecked true (never asynchronously).
    void _runOnCurrent(QLM::CMD_IDS eCmd, bool bChecked = true);
    void _runUpload(int nKind);
    void _createShortcuts();
    QAction* _addShortcut(const QStringList& lstKeys, const QObject* pReceiver, const char* szSlot);
    void _updateFullScreenButtons();
    void _mouseActivity();

    CMainView* m_pMainView = nullptr;
    std::unique_ptr<CViewerPanels> m_pPanels;
    Ui::viewer_panels* m_pui = nullptr;
    QWidget* m_pTopPanel2 = nullptr;
    QWidget* m_pBottomPanel = nullptr;
    QWidget* m_pTopPanel1 = nullptr;
    double m_fAngle = 0;
    QTimer* m_pTimerAutoHide = nullptr;
    QPointer<QTimer> m_pTimerWindowActivated;
    QPoint m_ptLastCursor;
    bool m_bBarsHidden = false;
    // The pointer left the frame (its Leave event); the panels may hide then.
    bool m_bPointerOutside = false;
};

// Watches the tag line of the information pane and shows in the count label how many tags do not fit
// ("+N"). GUI thread; the second measurement after a resize is queued so that the layout has settled.
class CTagsCalculator : public QObject
{
    Q_OBJECT

public:
    CTagsCalculator(QLabel* pTags, QLabel* pCount);

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

signals:
    void _signal_refresh();

private slots:
    void _slot_refresh(bool bFromQueue);
    void _slot_refresh();

private:
    QLabel* m_pLabelTags;
    QLabel* m_pLabelCount;
    bool m_bRefreshQueued = false;
};
} // namespace VIEWER
