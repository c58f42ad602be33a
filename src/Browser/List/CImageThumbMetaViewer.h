#pragma once

// The pop-up panel that grows out of a browser or export thumbnail while the mouse rests on it: the
// picture framed by a light rounded background with a hole over the picture, its favourite mark and date
// over the picture's bottom edge, and below it the name, the description and the tags, all editable; what
// is edited there goes straight to the picture's catalogue data. A child item of its thumbnail
// (CImageViewer), which makes it on the first hover, places it and asks it to appear; from then on the
// panel watches the mouse itself (a check every 100 ms) and hides once the mouse has left it and nothing
// in it is being edited. It grows and shrinks in steps of 0.2 on the shared 30 ms animation tick; while it
// is up the thumbnail's own meta lines fade by the opacity the panel writes into the address the thumbnail
// gave it. It lives as long as its thumbnail, hidden between hovers.
//
// GUI thread only.

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include "Items/CImageItem.h"
#include "QLM.h"

class CImagePushButton;
class CStaticLabel;
class CThumbDescr;
class CTumbTagsViewer;

class CImageThumbMetaViewer : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    CImageThumbMetaViewer(QLM::THUMBNAIL_MODE eMode, TIfaceContainer<CImageItem> image, double* pdThumbOpacity,
                          QGraphicsItem* pParent);
    ~CImageThumbMetaViewer() override;

    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // The picture's rectangle in the thumbnail; the panel moves so that the picture keeps its place.
    void placeAt(const QPointF& origin, const QRectF& rcPicture);
    void appear();
    // bSkipNextCheck: the pending hover check must not bring the panel back (the list's context menu).
    void disappear(bool bSkipNextCheck);
    // Present and not on its way out.
    bool isShown() const { return m_bAppeared && m_dStep >= 0; }
    // Makes the missing elements and loads every one from the picture; bHide hides them all.
    void initElements(bool bHide);

    // Cuts every signal-slot connection of the panel: the tag chips call it when a tag click rebuilds the
    // list under the panel.
    void stopAll();

    // The background: a rounded panel of that size with a transparent hole, framed when selected; kept in
    // the process's pixmap cache.
    static QPixmap getMetaBG2(const QSize& size, const QRectF& rcHole, bool bSelected);
    static QString metaBGKey(const QSize& size, const QRectF& rcHole, bool bSelected);
    // How often a background came from the cache and how much was drawn anew, since the last reset.
    struct SBackgroundCounts
    {
        int nHits = 0;
        int nMisses = 0;
        qint64 nBytesMade = 0;
    };
    static SBackgroundCounts backgroundCounts() { return s_oCounts; }
    static void resetBackgroundCounts() { s_oCounts = SBackgroundCounts(); }

    // ---- State, for the thumbnail and the tests ----
    QRectF pictureRect() const { return m_rcPicture; }
    double progress() const { return m_dProgress; }
    bool isAnimating() const { return (m_nAnimFlags & 1) != 0; }
    // A field has the focus or its menu is open, or the tag entry or its popup is open.
    bool isChildEditing() const;
    CThumbDescr* nameField() const { return m_pImageName; }
    CThumbDescr* descriptionField() const { return m_pImageDescr; }
    CImagePushButton* markButton() const { return m_pRating; }
    CStaticLabel* dateLabel() const { return m_pDate; }
    CTumbTagsViewer* tagChips() const { return m_pImageTags; }

signals:
    void signal_MetaDisapeared();

public slots:
    void slot_ImageChanged();
    void slot_NameChanged();
    void slot_DescrChanged();
    void slot_RatingChanged(int nState);
    void slot_Animation();
    void slot_TagsChanged();
    void slot_ThumbViewerDestroyed(QObject* pThumb);
    void slot_CheckAppearence();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void layoutElements(const QPointF& pt);
    void _followAnimation();
    void _setThumbZ(double dZ);
    void _showElements(bool bShow);
    // A picture narrower than 50 pixels is centred in a 50-pixel column: the shift that centres it.
    int _narrowShift() const;

    static SBackgroundCounts s_oCounts;

    bool m_bAppeared = false;
    double m_dProgress = 0.0;
    double* m_pdThumbOpacity;
    double m_dStep = 0.2;
    bool m_bSkipNextCheck = false;
    QRectF m_rcPicture;
    TIfaceContainer<CImageItem> m_Image;
    CImagePushButton* m_pRating = nullptr;
    CThumbDescr* m_pImageName = nullptr;
    CThumbDescr* m_pImageDescr = nullptr;
    CStaticLabel* m_pDate = nullptr;
    CTumbTagsViewer* m_pImageTags = nullptr;
    QPoint m_ptShift;
    QLM::THUMBNAIL_MODE m_eMode;
    int m_nAnimFlags = 0;
};
