#pragma once

// The film strip under the picture of the viewer and the editor: one small thumbnail per picture of the
// frame's list in order, the current one kept in the middle of the strip inside a marker square and drawn
// larger the nearer it is to the middle, a hovered one grown with a glow, both ends faded out. A click or
// a wheel turn asks the frame for another picture (signal_currentImageChanged); slot_setCurrentImage
// scrolls to the frame's choice with an easing on the shared animation tick. The strip owns no pictures:
// it asks the catalogue items for their bitmaps, cuts and scales each once to 40 x 40 and keeps the result
// in a cache of 100 by catalogue id.
//
// GUI thread only; the items decode on workers and announce their pictures by signal_ItemUpdated.

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>

#include "Cache/TSafeCache.h"
#include "Items/CImageItem.h"
#include "tools/CAbstract.h"

class CTimerContainer;

namespace FILMSTRIP
{
class CItem;

enum ANIMATION
{
    ANIM_NONE = 0,
    ANIM_HOVER_IN = 1,
    ANIM_HOVER_OUT = 2,
};

// A thumbnail picture of szMax: the largest centred rectangle of its proportions cut out and smoothly scaled
// to it, or, for a picture smaller than that, the picture unscaled in the middle of a transparent square.
QImage g_makeThumbnail(const QImage& image, const QSize& szMax);

// The glow (mouse over) and shadow (magnified in the middle) frames drawn around a thumbnail: made once per
// kind and size in Qt's shared pixmap cache, their pieces loaded once per process.
class CDecorationFrameMgr
{
public:
    CDecorationFrameMgr();
    // The frame of exactly that size; bInitOnly only loads the pieces and the margins (null result).
    QPixmap framePixmap(QSize size, bool bGlow, bool bInitOnly);
    // The margins as left, top and (in width and height) right and bottom.
    QRect paddings(bool bGlow) const { return bGlow ? m_paddingW : m_paddingB; }

private:
    QRect m_paddingW;
    QRect m_paddingB;
};

// The appearance every thumbnail of a strip shares.
class CItemSettings : public CAbstract
{
public:
    int m_nSpacing = 5;
    QSize m_szNormal = QSize(30, 30);
    QSize m_szMax = QSize(40, 40);
    CDecorationFrameMgr m_decoration;
};

// A finished thumbnail picture as the strip's cache holds it.
class CThumbPixmap : public CAbstract
{
public:
    explicit CThumbPixmap(const QPixmap& pixmap) : m_pixmap(pixmap) {}
    QPixmap m_pixmap;
};

// One hover magnification of a thumbnail, on the shared tick.
class CAnimation : public QObject
{
    Q_OBJECT

public:
    explicit CAnimation(CItem* pItem);
    ~CAnimation() override;
    virtual ANIMATION type() const = 0;

protected slots:
    virtual void _slot_doAnimation(qreal dProgress) = 0;
    void _slot_finishAnimation();

protected:
    CItem* m_pItem = nullptr;
    CTimerContainer* m_timer = nullptr;
};

// Notices that the pointer has left a hovered thumbnail when no hover-leave event came (a fast exit).
class CHoverCatcher : public QObject
{
    Q_OBJECT

public:
    explicit CHoverCatcher(CItem* pItem);
    // Lets go of the item and of the tick: the catcher only waits for its deferred deletion then, which may
    // come after the item is gone.
    void detach();

private slots:
    void _slot_unhoverCatcher();

private:
    CItem* m_pItem = nullptr;
    bool m_bConnected = false;
};

class CItem : public QGraphicsItem
{
public:
    CItem(ImageItemContainer img, TIfaceContainer<CItemSettings> settings, int nIndex, QObject* pFrame);
    ~CItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    quint64 itemID() const;
    ImageItemContainer imageContainer() const { return m_img; }
    void setIndex(int nIndex) { m_nIndex = nIndex; }
    int index() const { return m_nIndex; }

    void runAnimation(ANIMATION eKind, QVariant& value);
    void onFinishedAnimation(CAnimation* p);
    void _setZoom(double d) { _onZoomed(m_dZoom, d); }
    void _setHover(double d) { _onZoomed(m_dHover, d); }
    void _onHoverEnter();
    void _onHoverLeave();
    QSizeF _itemSize(double z) const;
    double _factor() const;

    double zoom() const { return m_dZoom; }
    double hover() const { return m_dHover; }
    CAnimation* animation() const { return m_pAnimation; }
    CHoverCatcher* hoverCatcher() const { return m_pHoverCatcher; }

protected:
    bool sceneEvent(QEvent* event) override;

private:
    void _onZoomed(double& rValue, double fValTo);

    int m_nIndex = 0;
    ImageItemContainer m_img;
    TIfaceContainer<CItemSettings> m_settings;
    CAnimation* m_pAnimation = nullptr;
    double m_dZoom = 0.0;
    double m_dHover = 0.0;
    QObject* m_pFrame = nullptr;
    CHoverCatcher* m_pHoverCatcher = nullptr;
};

class CFrame : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* parent = nullptr);
    ~CFrame() override;

    // Shows exactly these pictures in this order, the current one in the middle at once; true on success.
    bool loadImages(const QList<ImageItemContainer>& images, int nCurrent);
    // Takes the thumbnails of these pictures out; the current index stays (the frame sets it afterwards).
    void removeImages(QList<ImageItemContainer> images, int nUnused);

    // ---- For the frames and the tests ----
    int current() const { return m_nCurrent; }
    const QList<CItem*>& items() const { return m_items; }
    bool isScrolling() const { return m_bConnected; }
    // The finished picture of a thumbnail, null when none is made yet.
    QPixmap _cachedPixmap(quint64 nId);
    void _setCachedPixmap(quint64 nId, const QPixmap& pixmap);
    int cachedCount() const { return m_cache.count(); }
    void _onItemClicked(int nIndex);
    TIfaceContainer<CItemSettings> itemSettings() const { return m_settings; }

signals:
    void signal_currentImageChanged(int nIndex);

public slots:
    bool slot_setCurrentImage(int nIndex);

private slots:
    void _slot_scrollAnimation();
    void _slot_imageUpdated();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawItems(QPainter* painter, int numItems, QGraphicsItem* items[],
                   const QStyleOptionGraphicsItem options[]) override;
    bool viewportEvent(QEvent* event) override;

private:
    // One step of the eased scroll; true when the current thumbnail is centred.
    bool _doScroll(bool bAnimated);
    void _cn(bool bConnect);
    void _layoutItems();
    void _updateFactors();
    // The indexes of the thumbnails in sight (nLast < nFirst for none).
    void _visibleSlots(int& nFirst, int& nLast) const;
    QRectF _visibleSceneRect() const;

    TSafeCache<quint64, CThumbPixmap> m_cache{100, false};
    QList<CItem*> m_items;
    TIfaceContainer<CItemSettings> m_settings;
    bool m_bConnected = false;
    int m_nCurrent = -1;
};
} // namespace FILMSTRIP

class CPhaseAnimation : public FILMSTRIP::CAnimation
{
    Q_OBJECT

public:
    CPhaseAnimation(double from, double to, FILMSTRIP::CItem* pItem, FILMSTRIP::ANIMATION eKind);
    FILMSTRIP::ANIMATION type() const override { return m_type; }
    void start();
    void stop();

protected slots:
    void _slot_doAnimation(qreal dProgress) override;

private:
    FILMSTRIP::ANIMATION m_type;
    double m_from;
    double m_to;
};
