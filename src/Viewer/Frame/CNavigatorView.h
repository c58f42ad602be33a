#pragma once

// The overview panel floating in the lower right corner of the zooming view: a second graphics view on
// the main view's own scene, scaled so that the picture's longer side is 192 pixels, with a frame marking
// the part the main view shows. Dragging the frame, drawing a rectangle or clicking on the overview picks
// a new visible area, reported in scene coordinates. In auto-hide mode (the viewer) the panel shows itself
// on every change of the visible area and hides after a rest unless the viewer's bars are up; in fixed mode
// (the editor) it has a close button. It is hidden whenever the whole picture is visible.
//
// GUI thread only.

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>

class CFadeButton;
class QGraphicsScene;
class QGraphicsView;
class QTimer;

namespace VIEWER
{
// The drop shadow around the overview: a nine-piece frame made again only when the inner size changes.
class CShadowFrameCache
{
public:
    // The shadow for an inner area of that size (the picture is inner grown by the margins); the margins of
    // the pieces go to pMargins as left, top, right, bottom when given.
    QPixmap pixmap(QSize inner, QRect* pMargins = nullptr);

private:
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    QPixmap m_pixmap;
    QSize m_size = QSize(0, 0);
};

class CNavigatorView : public QWidget
{
    Q_OBJECT

public:
    // The placement is always the bottom right corner of the parent, whatever the alignment.
    CNavigatorView(bool bAutoHide, QGraphicsScene* pScene, QWidget* parent, Qt::Alignment alignment);
    ~CNavigatorView() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- For the frames and their tests ----
    QGraphicsView* overview() const { return m_pView; }
    QWidget* navigationFrame() const { return m_pNavFrame; }
    QWidget* shadowView() const { return m_pShadowView; }
    CFadeButton* closeButton() const { return m_pCloseButton; }
    QTimer* autoHideTimer() const { return m_pTimerAutoHide; }
    bool isAutoHide() const { return m_bAutoHide; }
    bool isClosedByUser() const { return m_bClosedByUser; }
    bool isPressed() const { return m_ptPress != QPoint(-1, -1); }

signals:
    void signal_frameMoved(QRectF rect);

public slots:
    void slot_imageReseted();
    void slot_sceneRectChanged(QRectF rect);
    void slot_viewRectChanged(QRectF rect);
    void slot_otherPanelsVisibility(bool bVisible);

private slots:
    void _slot_mouseExpired();
    void _slot_hideClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _positioningSelf(QRect rect);
    void _layoutChildren();
    void _autoHide();
    void _showIfAllowed();
    // Stops the auto-hide timer and lets it go; it may be delivering its timeout right now.
    void _dropTimer();
    QRectF _frameInScene(const QRect& rcFrame) const;
    bool _filterPress(const QString& strName, QEvent* event);
    bool _filterMove(const QString& strName, QEvent* event);
    bool _filterRelease(QObject* watched, const QString& strName, QEvent* event);
    bool _filterPaint(QObject* watched, const QString& strName);

    QGraphicsView* m_pView = nullptr;
    QGraphicsScene* m_pScene = nullptr;
    QWidget* m_pShadowView = nullptr;
    QWidget* m_pNavFrame = nullptr;
    CFadeButton* m_pCloseButton = nullptr;
    QPoint m_ptPress = QPoint(-1, -1);
    bool m_bSelecting = false;
    bool m_bClosedByUser = false;
    bool m_bAutoHide = false;
    QTimer* m_pTimerAutoHide = nullptr;
    bool m_bPanelsVisible = false;
    bool m_bShowWanted = false;
    CShadowFrameCache m_shadow;
};

extern const char* const NAVFRAME_NAME;
extern const char* const NAVVIEW_NAME;
extern const char* const NAVSHADOW_NAME;
} // namespace VIEWER
