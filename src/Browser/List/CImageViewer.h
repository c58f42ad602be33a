#pragma once

// The graphics item that shows one catalogue picture. The same class serves every surface that draws a
// picture in a graphics scene; its mode, fixed at construction, decides how it looks and behaves: a list
// thumbnail (browser, import, export), the viewer's picture, a slide-show picture or a print picture.
// In a list it is one LIST::CItem among the scene's items, placed by the scene in its cell.
//
// The item never decodes a picture itself: every paint without one asks the catalogue item for it at the
// cell's size, asynchronously, and draws a placeholder meanwhile; the catalogue item announces the decoded
// picture and the next paint finds it in the cache. A list thumbnail reduces its picture once, at its
// first layout, to the size it is shown at. The item also starts the drag of the selected pictures and
// defines its data, "image/indexes": "copy" or "cut", the source folder's id, then the picture ids, all
// in decimal, comma-separated, no spaces (a thumbnail drag writes "copy,9,<own id>,<other selected ids>").
//
// GUI thread only; the decoded picture is guarded by a recursive lock, which paint, unloadImage and
// slot_ClearInternalImage take.

#include <QImage>
#include <QObject>
#include <QRecursiveMutex>
#include <QRect>
#include <QUrl>

#include "Image/CFIBitmap.h"
#include "Items/CImageItem.h"
#include "List/CListItem.h"
#include "QLM.h"

class QDrag;
class CImagePushButton;
class CImageThumbMetaViewer;
class CStaticLabel;
class CThumbDescr;
class CTumbTagsViewer;

class CImageViewer : public QObject, public LIST::CItem
{
    Q_OBJECT

public:
    // No creator passes pOwnedItem; an item given there is owned by this one and deleted with it.
    CImageViewer(TIfaceContainer<CImageItem> pItem, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode,
                 CImageViewer* pOwnedItem = nullptr);
    ~CImageViewer() override;

    // The cell grown by the frame margins: a list thumbnail may draw a little outside its cell.
    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // A new cell size drops the picture and brings the layout back, keeping the texts.
    bool setCellRect(const QRectF& rect, int nStamp) override;
    TIfaceContainer<CImageItem> image() override { return m_oItem; }
    void metaChanged(const QVariant& value, int nSettingId) override;
    void unloadImage() override;
    // The viewer's picture, fitted by the view at that scale (the view's transform, on the device): asks
    // for it at the size the cell takes there unless the picture it holds is as large; the next paint
    // draws what came. A paint asks so by itself, and for the whole picture when zoomed past it. Answers
    // the size asked for, invalid when the picture held was enough.
    QSize requestShownImage(double dScale);
    // The scale at which the painter draws the cell on its device.
    static double shownScale(const QPainter* pPainter);
    // The catalogue id of the picture; 0 without one.
    virtual quint64 imageId();

    QLM::THUMBNAIL_MODE mode() const { return m_eMode; }
    // List thumbnails: -m, -m, m, m with m = setting 67 - 3; every other mode 0.
    void frameMargins(int& nLeft, int& nTop, int& nRight, int& nBottom) const;
    // The picture's pixel size as the catalogue records it; invalid without a picture.
    QSize originalImageSize();
    // The part of the cell that belongs to the picture: the cell less the meta lines once laid out.
    QRect imageAreaRect() const;
    void setAlphaMask(const QImage& mask) { m_oAlphaMask = mask; }

    // Places a print picture (width and height 0: the catalogue's) in the cell: turned by 90 degrees when
    // its orientation differs from the cell's, covering the cell (mode 6) or fitted whole (mode 7). False
    // without a picture or a size.
    bool calcImageGeometry(int* pnAngle, QRect* pRect, double* pdScale, int nWidth, int nHeight);

    // The meta lines under a list thumbnail: made or refreshed at each layout, then laid out and painted.
    int initMeta();
    enum META_LINE
    {
        ML_NAME,
        ML_MARK,
        ML_DATE,
        ML_DESCRIPTION,
        ML_TAGS
    };
    // Whether the mode and the settings show the line.
    bool isMetaLineShown(META_LINE eLine) const;
    // The elements the next paint draws, in their order.
    QList<QGraphicsItem*> metaPaintOrder() const;
    // The height of the meta lines under a browser, import and export thumbnail; with bAll every line
    // counts, whatever the settings say.
    static double calcMetaHeight(bool bAll);
    static double calcMetaHeightImport(bool bAll);
    static double calcMetaHeightIntegration(bool bAll);

    // The drag picture: the picture fitted into 100 x 100 with the count over it, framed.
    QImage dragImage(int nCount);
    // The "image/indexes" text of a drag started on this item: its own id first, then the other selected
    // pictures' in display order.
    QByteArray dragText();
    static bool isDragging() { return s_bDragging; }

    // A picture with the mask's lowest byte (the blue of a 32-bit mask) as its alpha channel, the mask
    // mapped onto the picture's size by nearest pixel centres.
    static QImage applyAlphaMask(const QImage& picture, const QImage& mask);

    // ---- State of the layout, for the surfaces and their tests ----
    QRect imageRect() const { return m_rcImage; }
    double imageScale() const { return m_dScale; }
    int imageAngle() const { return m_nAngle; }
    double imageAreaHeight() const { return m_dImageAreaHeight; }
    QImage drawableImage() const { return m_oImage; }
    // The viewer's picture when its paint copies it one to one at the top left of the bounding rectangle
    // (held at scale 1), else null: a surface may take those pixels straight from it instead of painting.
    QImage unscaledViewerImage();
    bool hasBitmap() const { return !m_oBitmap.isEmpty(); }
    bool isResizedOnly() const { return m_bResizedOnly; }
    CImageThumbMetaViewer* metaViewer() const { return m_pMetaView; }
    CThumbDescr* nameField() const { return m_pImageName; }
    CImagePushButton* markButton() const { return m_pRating; }
    CStaticLabel* dateLabel() const { return m_pDate; }
    CThumbDescr* descriptionField() const { return m_pImageDescr; }
    CTumbTagsViewer* tagChips() const { return m_pImageTags; }
    double elementScale() const { return m_dElementScale; }

signals:
    void signal_InternalImageCleared(QImage image);

public slots:
    void slot_NameChanged();
    void slot_DescrChanged();
    void slot_RatingChanged(int nState);
    void slot_TagsChanged();
    void slot_MetaDisapeared();
    void slot_ImageChanged();
    void slot_MetaViewerDestroyed(QObject* pObject);
    void slot_ClearInternalImage();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    // Runs the drag (a nested event loop); tests stand in for the platform's drag.
    virtual Qt::DropAction _execDrag(QDrag* pDrag);

private:
    // The drag text, the selected pictures' files and how many pictures the drag holds.
    QByteArray _dragData(QList<QUrl>& lstUrls, int& nCount);
    bool isListThumbnail() const;
    // The meta height of the mode as the layout uses it (the browser's for every mode but import and export).
    int _modeMetaHeight() const;
    void makeMetaViewer();
    bool isMetaShown() const;
    // Asks the catalogue item for the picture at the cell's size, without waiting.
    void _requestImage(int nCellWidth, int nCellHeight);
    void _takeImage(int nCellWidth, int nCellHeight);
    // bWholeCellPainted: the caller is a paint that covers all the view shows of the cell, so a picture
    // taken now is drawn whole by it.
    QSize _requestShownImage(double dScale, int cw, int ch, bool bFitted, bool bWholeCellPainted);
    void _paintViewer(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, int cw, int ch);
    void _paintSlideShow(QPainter* pPainter, int cw, int ch);
    void _paintPrint(QPainter* pPainter);
    void _paintThumbnail(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget, int cw, int ch);
    void _paintPlaceholder(QPainter* pPainter, int cw, int ch);
    void _paintSelection(QPainter* pPainter, int cw);
    void _paintMetaBackground(QPainter* pPainter, int cw);
    // The meta lines' layout and painting.
    void _layoutMeta(int nTop);
    void _paintMeta(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget);

    static bool s_bDragging;

    QImage m_oAlphaMask;
    TIfaceContainer<CImageItem> m_oItem;
    TIfaceContainer<CFIBitmap> m_oBitmap;
    QImage m_oImage;
    // The viewer's picture: the longer side last asked for since the picture was dropped; 0: none.
    int m_nAskedLonger = 0;
    CImageThumbMetaViewer* m_pMetaView = nullptr;
    double m_dScale = 1.0;
    int m_nAngle = 0;
    // Null: the next paint lays the item out again.
    QRect m_rcImage;
    double m_dImageAreaHeight = 0.0;
    QLM::THUMBNAIL_MODE m_eMode;
    CImagePushButton* m_pRating = nullptr;
    CThumbDescr* m_pImageName = nullptr;
    CThumbDescr* m_pImageDescr = nullptr;
    CStaticLabel* m_pDate = nullptr;
    CTumbTagsViewer* m_pImageTags = nullptr;
    // The opacity of the thumbnail's own meta elements; the meta panel lowers it while it is up.
    double m_dElementScale = 1.0;
    QRecursiveMutex m_oMutex;
    // The pending layout comes from a new cell size only: the texts are not reloaded.
    bool m_bResizedOnly = false;
    // A list thumbnail may draw this far outside its cell: setting 67 less 3.
    int m_nFrameMargin = 0;
    CImageViewer* m_pOwnedItem;
};

// The placement of a print picture of that pixel size in a cell, by the print modes' rule (fit: the whole
// picture inside, else covering the cell): turned by 90 degrees when the orientations differ, the scale, and
// the scaled picture's unturned rectangle centred in the cell. False for an empty picture or cell. The print
// job places pictures whose record holds no geometry with it.
bool g_calcPrintGeometry(const QSize& picture, const QSizeF& cell, bool bFit, int* pnAngle, QRect* pRect,
                         double* pdScale);

// An ARGB32 copy of the picture at the size, made by OpenCV with the interpolation (3: by area); null when
// either picture cannot be handed to OpenCV.
QImage g_resizeImage(const QImage& source, const QSize& size, int nInterpolation);
