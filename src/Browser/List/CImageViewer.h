#pragma once

// The graphics item that shows one catalogue picture. The same class serves every surface that draws a
// picture in a graphics scene; its mode, fixed at construction, decides how it looks and behaves: a list
// thumbnail (browser, import, export), the viewer's picture, a slide-show picture or a print picture.
// In a list it is one LIST::CItem among the scene's items, placed by the scene in its cell.
//
// GUI thread only.

#include <QObject>
#include <QRect>

#include "Items/CImageItem.h"
#include "List/CListItem.h"
#include "QLM.h"

class CImageViewer : public QObject, public LIST::CItem
{
    Q_OBJECT

public:
    // No creator passes pOwnedItem; an item given there is owned by this one and deleted with it.
    CImageViewer(TIfaceContainer<CImageItem> pItem, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode,
                 CImageViewer* pOwnedItem = nullptr);
    ~CImageViewer() override;

    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    TIfaceContainer<CImageItem> image() override { return m_oItem; }
    // The catalogue id of the picture; 0 without one.
    virtual quint64 imageId();
    void metaChanged(const QVariant& value, int nSettingId) override;

    QLM::THUMBNAIL_MODE mode() const { return m_eMode; }

    // The height of the meta lines under a browser, import and export thumbnail; with bAll every line
    // counts, whatever the settings say.
    static double calcMetaHeight(bool bAll);
    static double calcMetaHeightImport(bool bAll);
    static double calcMetaHeightIntegration(bool bAll);

private:
    TIfaceContainer<CImageItem> m_oItem;
    // Null: the next paint lays the item out again.
    QRect m_rcImage;
    QLM::THUMBNAIL_MODE m_eMode;
    CImageViewer* m_pOwnedItem;
};
