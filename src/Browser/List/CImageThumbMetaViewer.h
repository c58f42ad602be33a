#pragma once

// The pop-up panel that grows out of a browser or export thumbnail while the mouse rests on it: the
// picture framed, with its favourite mark, date, name, description and tags for editing. A child item of
// its thumbnail (CImageViewer), which makes it on the first hover, places it and asks it to appear; it is
// deleted with the thumbnail. While it is shown the thumbnail's own meta lines fade by the opacity the
// panel writes into the address the thumbnail gave it.
//
// This is the panel's frame: placement, showing and hiding, the bounding rectangle and the signals the
// thumbnail relies on. Showing and hiding take effect at once.
//
// GUI thread only.

#include <QGraphicsItem>
#include <QObject>
#include <QPoint>
#include <QRectF>

#include "Items/CImageItem.h"
#include "QLM.h"

class CImageThumbMetaViewer : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    CImageThumbMetaViewer(QLM::THUMBNAIL_MODE eMode, TIfaceContainer<CImageItem> image, double* pdThumbOpacity,
                          QGraphicsItem* pParent);

    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // The picture's rectangle in the thumbnail; the panel moves so that the picture keeps its place.
    void placeAt(const QPointF& origin, const QRectF& rcPicture);
    void appear();
    void disappear(bool bSkipNextCheck);
    // Present and not on its way out.
    bool isShown() const { return m_bAppeared && m_dStep >= 0; }

    // Cuts every signal-slot connection of the panel: the tag chips call it when a tag click rebuilds the
    // list under the panel.
    void stopAll();

    QRectF pictureRect() const { return m_rcPicture; }
    double progress() const { return m_dProgress; }

signals:
    void signal_MetaDisapeared();

public slots:
    void slot_ThumbViewerDestroyed(QObject* pThumb);

private:
    void _setProgress(double dProgress);

    bool m_bAppeared = false;
    double m_dProgress = 0.0;
    double* m_pdThumbOpacity;
    double m_dStep = 0.2;
    bool m_bSkipNextCheck = false;
    QRectF m_rcPicture;
    TIfaceContainer<CImageItem> m_Image;
    QPoint m_ptShift;
    QLM::THUMBNAIL_MODE m_eMode;
};
