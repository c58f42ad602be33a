#pragma once

// The print frame's strip of paper sheets: lays the chosen pictures out on sheets at the print size (copies,
// gaps, centring, fit or crop, margins, paper), pages through the strip one stack of whole sheets at a time
// with an animated, motion-blurred scroll, and lets a click mark every copy of a picture. For printing the
// same layout runs again in printer dots, and the print step reads the cells off the scene.
//
// Sizes come in millimetres; the scene is in millimetres times the layout's scale (screen pixels per
// millimetre for the preview, printer dots per millimetre in printer mode). GUI thread only.

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include "Items/CImageItem.h"

class CFadeButton;
class CImageViewer;

namespace PRINT
{
class CPagesView;

// Dims its sheet while less than a third of it is in sight, so that sheets behind the arrows or at the
// view's edges fade into the background.
class CMaskPage : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    CMaskPage(const QRectF& rcPage, CPagesView* pView, QGraphicsItem* pPage);

    QRectF boundingRect() const override { return m_rcPage; }
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;
    // Whether the last paint covered the sheet.
    bool isCovering() const;

private slots:
    void _slot_stateChanged();

private:
    QRectF m_rcPage;
    CPagesView* m_pView;
    QGraphicsItem* m_pPage;
};

// One sheet of paper: white, with its cells (the picture items) as children in placement order.
class CPage : public QGraphicsItem
{
public:
    // rcMargins: left, top, right and bottom margins in scene units, as x, y, width and height.
    CPage(int nNumber, const QRectF& rcMargins, const QSizeF& size, CPagesView* pView);

    QRectF boundingRect() const override { return m_rcPage; }
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    int number() const { return m_nNumber; }
    // The sheet less its margins, in sheet coordinates.
    QRectF usableRect() const;
    // The next cell of the picture on this sheet, row by row; null when the sheet is full. A cell larger
    // than the usable area takes an empty sheet of its own, over its margins.
    CImageViewer* addImage(const ImageItemContainer& image, const QSizeF& cellSize, double dSpacing, bool bFit);
    // Centres every row across and the whole block down inside the usable area.
    void moveChildsToCenter();
    const QList<CImageViewer*>& childs() const { return m_lstChilds; }
    CMaskPage* mask() const { return m_pMask; }

private:
    CImageViewer* createViewer(const ImageItemContainer& image, const QRectF& rcCell, bool bFit);

    int m_nNumber;
    QRectF m_rcMargins;
    QRectF m_rcPage;
    QList<CImageViewer*> m_lstChilds;
    QRectF m_rcLast;
    // A child item: the sheet's destruction deletes it.
    CMaskPage* m_pMask;
};

class CPagesView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CPagesView(QWidget* pParent = nullptr);
    ~CPagesView() override;

    // Replaced by an empty list once frozen.
    void setImages(const QList<ImageItemContainer>& lstImages);
    // The frame freezes the view when the printer gives no data; never undone.
    void freeze() { m_bFrozen = true; }
    bool isFrozen() const { return m_bFrozen; }
    // Paper in millimetres, margins as left, top, right, bottom in millimetres, printer dots per millimetre.
    void setPaper(const QSize& paperMm, QRectF marginsMm, double dDotsPerMmX, double dDotsPerMmY);
    void setPrinterMode(bool bPrinterMode);
    bool isPrinterMode() const { return m_bPrinterMode; }
    // The top-left margin in printer dots.
    QSizeF marginOffset() const;

    // The viewport between the two arrows (an arrow's edge counts only while it is enabled, unless bInset);
    // bInset also leaves 5 px on either side.
    QRect pagesArea(bool bInset) const;
    // How far the running scroll still has to go; 0 when none runs.
    int pageScrollDistance() const;

    // ---- What the layout made, for the print step and the tests ----
    int pageCount() const { return m_iPageCount; }
    const QList<ImageItemContainer>& images() const { return m_images; }
    // The sheets in number order.
    QList<CPage*> pages() const;
    const QMap<qint64, QList<CImageViewer*>>& viewers() const { return m_viewers; }
    // Each picture once, by id, in scene order (sheet by sheet, cell by cell).
    QList<ImageItemContainer> getItems(bool bSelectedOnly) const;
    double currentScaleX() const { return m_dCurScaleX; }
    double currentScaleY() const { return m_dCurScaleY; }
    int scrollTarget() const { return m_iScrollTarget; }
    int layoutCount() const { return m_nLayouts; }
    CFadeButton* nextButton() const { return m_pbtR; }
    CFadeButton* prevButton() const { return m_pbtL; }
    QSize imagesSize() const { return m_szImages; }
    int copyCount() const { return m_nCopyCount; }
    bool isFit() const { return m_bFit; }
    bool hasGaps() const { return m_bGaps; }
    bool isCenterBlock() const { return m_bCenterBlock; }

signals:
    void signal_lastReached(bool bReached);
    void signal_firstReached(bool bReached);
    void signal_selectionChanged();

public slots:
    void slot_nextStack();
    void slot_prevStack();
    void slot_setImagesSize(QSize size);
    void slot_setCopyCount(int nCount);
    // Driven by the "no gaps" check box: true removes the spacing.
    void slot_setGaps(bool bNoGaps);
    void slot_setCenterBlock(bool bCenter);
    void slot_setCrop(bool bCrop);
    void slot_setFit(bool bFit);

protected:
    bool viewportEvent(QEvent* pEvent) override;
    void drawItems(QPainter* pPainter, int nItems, QGraphicsItem* pItems[],
                   const QStyleOptionGraphicsItem pOptions[]) override;

private slots:
    void _slot_timerScroll();

private:
    void _resetScene();
    void _nextStack(bool bForward);
    void _cnSysTimer(bool bOn);
    void _emitEnds();
    bool _pressAt(const QPointF& ptViewport);
    void drawShadow(QPainter* pPainter, const QRect& rc);
    // The space between two sheets and the sheet's size at the current scales.
    double _gap() const;
    QSizeF _sheetSize() const;

    bool m_bFrozen = false;
    bool m_bPrinterMode = false;
    QList<ImageItemContainer> m_images;
    QRectF m_rcMargins{5.0001, 5.0001, 5.0001, 5.0001};
    QSize m_szImages{90, 130};
    QSize m_szPaper{210, 297};
    int m_nCopyCount = 1;
    bool m_bCenterBlock = false;
    bool m_bFit = true;
    bool m_bGaps = true;
    double m_fScaleX = 1.0;
    double m_fScaleY = 1.0;
    double m_dCurScaleX = 1.0;
    double m_dCurScaleY = 1.0;
    int m_iPageCount = 0;
    CFadeButton* m_pbtR = nullptr;
    CFadeButton* m_pbtL = nullptr;
    int m_iScrollTarget = -1;
    // The number of the sheet the running scroll brings into view.
    int m_nTargetPage = 0;
    QMap<qint64, QList<CImageViewer*>> m_viewers;
    bool m_bClockConnected = false;
    int m_nLayouts = 0;
};
} // namespace PRINT
