#pragma once

// The editor (frame 3): one picture of an open request at a time in the zooming view, the filter buttons
// in the left column, and the bottom panel with navigation, rotation, zoom and the one-click fix. A button
// runs its filter through the command bus 300 ms after the last click; the pending changes of the filter
// that is open are resolved first (apply, discard or stay) by one question. The filter's panel takes the
// left column, or for the light correction its place in the third group, which is active whenever no
// other filter is. Undo and redo follow the shown picture's history. The frame is deleted on close and may
// refuse a close while an apply is pending: it closes by itself once the apply has finished.
//
// Threads: GUI thread, except previewImage and setPreviewImage, which the image processor calls from a
// worker; they read the apply state and m_bCheckingChanges under frameLock() and hand everything to the
// view through queued connections. A running filter's remote commands arrive queued.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <future>

#include "CmdRequests.h"
#include "Viewer/Frame/CFrame_Base.h"

class CImageProcessor;
class CProgress;
class QLabel;
class QSplitter;
class QTimer;
class QWheelEvent;
class QCloseEvent;

namespace Ui
{
class CEditorFrameClass;
}

namespace VIEWER
{
class CMainView;
}

namespace EDITOR
{
// The command a filter button carries, and the mark every filter panel carries.
inline constexpr char DYNPROP_EDITOR_PLUGIN_ID[] = "actionInt";
inline constexpr char DYNPROP_IS_FILTER_FRAME[] = "isFilterFrame";

class CFrame : public VIEWER::CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    // Results applied here are recorded for undo.
    bool isUndoSupported() override { return true; }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

    // False while a result is applied or for a null request, the pictures kept; the request stays the
    // caller's.
    bool loadImages(const VIEWER::OPEN_DATA* pData) override;

    void connectFilter(QObject* pFilter) override;
    void disconnectFilter(QObject* pFilter) override;
    void showFilterGUI(QLM::CMD_IDS eCmd, QWidget* pPanel) override;
    QImage previewImage(QRectF* pRect) override;
    void setPreviewImage(QImage image, QRectF rect) override;
    void filterFinished() override;
    void deliverWorkerRequests() override;

    // Connects every filter button under pRoot ("plgBtn_<n>", carrying its command) to the activation;
    // construction does it for the form.
    void connectFilterButtons(QWidget* pRoot);
    // The first opening's pane sizes: panes 0 and 1 240 px high, the difference to pane 2; a splitter
    // without its four panes keeps its sizes.
    static void setFirstOpeningSizes(QSplitter* pSplitter);

    // The picture an opening request shows, decoded on a thread of its own while the window is built, at
    // the size the last editor's view asked for a picture of the same pixel size (the window opens at the
    // size the last one was left at); an invalid future when no editor has fitted such a picture yet or
    // the cache holds one as large. The future hands the picture back, to be let go on this thread.
    static std::future<ImageItemContainer> decodeAhead(ImageItemContainer image);
    // The frame waits for that decode before it goes.
    void adoptDecodeAhead(std::future<ImageItemContainer> decode);

    // For the frame's tests and its neighbours.
    Ui::CEditorFrameClass* form() const { return m_pui; }
    VIEWER::CMainView* mainView() const;
    QLabel* undoLabel() const { return m_pLabelUndo; }
    QLabel* redoLabel() const { return m_pLabelRedo; }
    CProgress* busyIndicator() const { return m_pProgress; }
    QLM::CMD_IDS queuedCommand() const { return m_eQueuedCmd; }
    bool isClosing() const { return m_bClosing; }
    bool isCheckingChanges();
    // A result is applied (the apply dialog is open).
    bool isApplying();

signals:
    void signal_updateLater(QRectF rect);
    void signal_setPreviewImage(QImage image, QRectF rect);
    void signal_getPreviewImage(QImage* pImage, QRectF* pRect);
    void signal_checkButtonStates();

public slots:
    void slot_enter();
    void slot_escape();
    void slot_kolvant();
    void slot_runBrowser();
    void slot_itemActivated();
    void slot_updateLabels();
    void slot_undoCatcher();
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) override;
    void slot_FilterDone(CMainWindow* pFrame) override;
    void slot_showActivityInternal() override;
    void slot_showProgress(bool bShow, QString strToolName) override;
    void slot_Progress(qreal dProgress) override;
    // Takes the pictures out of the list (by id); the shown one is replaced by the one at its index.
    void removeImages(QList<TIfaceContainer<CImageItem>>& lstImages);

private slots:
    void on_pushButton_rotate_cw_clicked();
    void on_pushButton_rotate_ccw_clicked();
    void on_pushButton_redo_clicked();
    void on_pushButton_undo_clicked();
    void on_pushButton_undo_green_clicked();
    bool check_changes(ImageItemContainer& img, bool bClosing, bool bClearUndo, bool* pbApplyStarted);
    bool check_changes(ImageItemContainer& img, bool bClosing, bool bClearUndo);
    bool check_changes(ImageItemContainer& img, bool bClosing);
    void check_button_states();
    void slot_update(QRectF rect);
    void slot_runDelayedCmd();
    void slot_ViewportChanged(QRectF rect);
    // The user changed the layout of the first opening.
    void _slot_layoutTouched();

protected:
    void wheelEvent(QWheelEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    bool _tryReset(ImageItemContainer& img, ImageItemContainer& imgPrev, bool bNow) override;
    bool _resetCurrentImage(ImageItemContainer& img, ImageItemContainer& imgPrev) override;
    void _onMetaFolderUpdated() override;

private:
    void _activateFilter(QLM::CMD_IDS eCmd, bool bForce);
    void _activateDefaultFilter();
    void _showNotification(const QString& strText);
    // The frame's running image processor (command 39), null when none.
    CImageProcessor* _processor();
    void _createShortcuts();
    void _addShortcut(const QStringList& lstKeys, const QObject* pReceiver, const char* szSlot);
    void _setupUndoLabel(QWidget* pButton, QLabel* pLabel, const QString& strText);
    void _setFlag(bool& bFlag, bool bValue);
    // No capture and no preview now: the save question is open, a result is applied or the frame goes.
    bool _previewRefused();

    Ui::CEditorFrameClass* m_pui = nullptr;
    CProgress* m_pProgress = nullptr;
    QLM::CMD_IDS m_eQueuedCmd = QLM::CMD_INVALID;
    QTimer* m_pTimerCmd = nullptr;
    QLabel* m_pLabelUndo = nullptr;
    QLabel* m_pLabelRedo = nullptr;
    QRectF m_rcLastViewport{0, 0, 0, 0};
    double m_dLastScale = 0.0;
    bool m_bClosing = false;
    TIfaceContainer<CImageItem> m_imgDropHistory;
    bool m_bCheckingChanges = false;
    // The frame is being destroyed (under frameLock()).
    bool m_bGone = false;
    int m_nNotifications = 0;
    // The first opening's group heights are still kept against the window system's late maximise.
    bool m_bFirstSizes = false;
    std::future<ImageItemContainer> m_oDecodeAhead;
};
} // namespace EDITOR
