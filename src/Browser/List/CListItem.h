#pragma once

// The items of the thumbnail list's scene. LIST::CItem is the base of every one of them: the group headers
// (LIST::CItem_Category, below) and the thumbnails (CImageViewer). It carries the item's place in the list as
// one 64-bit index (group number high, position inside the group low, -1 for the header), the cell the
// scene last gave it, the layout pass that placed it, and the process-wide paint-aware cache that drops the
// decoded pictures of thumbnails not painted for a while, so that a long list keeps only a few screens of
// pictures in memory while the user scrolls.
//
// GUI thread only: the scene creates, indexes, places and deletes the items, the view reads them; the cache
// is touched by paint events alone and needs no lock.

#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

#include "Items/CImageItem.h"

// The item index: a group number in the high 32 bits, the position inside the group in the low 32 bits,
// both read as signed ints (a header's position is -1).
constexpr qint64 MAKEIDX(int nPosition, int nCategory)
{
    return static_cast<qint64>((static_cast<quint64>(static_cast<quint32>(nCategory)) << 32) |
                               static_cast<quint64>(static_cast<quint32>(nPosition)));
}
constexpr int LOIDX(qint64 idx)
{
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(idx) & 0xFFFFFFFFu));
}
constexpr int HIIDX(qint64 idx)
{
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(idx) >> 32));
}

namespace LIST
{
struct SData;

class CItem : public QGraphicsItem
{
public:
    explicit CItem(QGraphicsItem* pParent = nullptr);
    ~CItem() override;

    virtual bool isCategory() const { return false; }
    // Places the item: a cell that differs (fuzzily, side by side) is stored and the item moved to its
    // top-left corner; a new stamp is stored. True when either changed.
    virtual bool setCellRect(const QRectF& rect, int nStamp);
    // The picture the item shows; none for the base and a header.
    virtual TIfaceContainer<CImageItem> image() { return {}; }
    // One of the settings that choose a thumbnail's meta lines changed.
    virtual void metaChanged(const QVariant& value, int nSettingId) {}
    // Drops the decoded picture the item holds; the paint-aware cache calls it.
    virtual void unloadImage() {}

    QRectF boundingRect() const override;
    // Only the paint-aware bookkeeping; a thumbnail's own paint calls it first.
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // Stores the index; one that breaks the rule of headers and thumbnails is logged and stored all the same.
    void setIdx(qint64 idx);
    qint64 idx() const { return m_nIdx; }
    QRectF cellRect() const { return m_rcCell; }
    int layoutStamp() const { return m_nLayoutStamp; }

    void setPaintAware(bool bPaintAware) { m_bPaintAware = bPaintAware; }
    bool isPaintAware() const { return m_bPaintAware; }

    // N items fit on one screen: the cache is trimmed back to 5 N once it holds more than 7 N.
    static void setPaintAwareBudget(int nItemsPerScreen);
    static int paintAwareLow() { return s_nPaintAwareLow; }
    static int paintAwareSlack() { return s_nPaintAwareSlack; }
    // The items the cache holds now, and whether it holds this one.
    static int paintAwareCount() { return s_mapPaintAwareCache.count(); }
    static bool isInPaintAwareCache(const CItem* pItem) { return s_mapPaintAwareCache.contains(pItem); }

protected:
    // The context menu over any item belongs to the view.
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* pEvent) override;

private:
    // The tick of the last paint (GetTickCount-like, wrapping) and its place in the order of paints: paints
    // come in tick order, so the sequence orders them as their ticks do, breaks ties and survives the wrap.
    struct SPaintStamp
    {
        quint32 nTick = 0;
        quint64 nSequence = 0;
    };

    void _paintAware();

    static QHash<const CItem*, SPaintStamp> s_mapPaintAwareCache;
    static quint64 s_nPaintSequence;
    static int s_nPaintAwareLow;
    static int s_nPaintAwareSlack;

    qint64 m_nIdx = 0;
    QRectF m_rcCell{0, 0, 100, 100};
    int m_nLayoutStamp = 0;
    bool m_bPaintAware = false;
};

// The header of one group: the separator at the top of the group's block and the title under it. The scene
// gives it the whole block as its cell. It keeps the group's items in display order (not owning them).
class CItem_Category : public CItem
{
public:
    // The title of the single headerless group of a list without grouping.
    static const QString& noCategoryTitle();

    CItem_Category(int nNumber, const QString& strTitle, QGraphicsItem* pParent, SData* pSceneData);
    ~CItem_Category() override;

    bool isCategory() const override { return true; }
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    int number() const { return m_nNumber; }
    // Created empty on the first call; owned by the header, the items are not.
    QList<CItem*>* childs();
    // Appends the item and gives it the next position in this header's group.
    void addChild(CItem* pItem);
    int childsCount() const;
    // Forgets the children list (not the items).
    void _clearChilds();

    QString title() const { return m_strTitle; }
    void setTitle(const QString& strTitle) { m_strTitle = strTitle; }
    // The anchor date-time of a date group; empty otherwise.
    QVariant categoryValue() const { return m_categoryValue; }
    void setCategoryValue(const QVariant& value) { m_categoryValue = value; }

private:
    int m_nNumber;
    SData* m_pstcSceneData;
    QList<CItem*>* m_pChilds = nullptr;
    QString m_strTitle;
    QVariant m_categoryValue;
};
} // namespace LIST
