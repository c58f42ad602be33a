#pragma once

// A picture's tags as rounded chips over at most two rows, under a list thumbnail and in its hover panel.
// Hovering a button fades its highlight in; a click on a tag shows the tag's pictures in the browser
// (command 2002); the edit button swaps the chips for the inline tag entry until the user commits or
// cancels; when the tags do not fit, the second row ends with "+N", which opens a popup list of the tags
// left out. The owner hands the tags over with setTags, reads them back with tags() on
// signal_TagsChanged and stores them itself. Chips and buttons are drawn from cached pixmaps, so many
// thumbnails paint without laying text out again. GUI thread only.
//
// Buttons are kept by position: the first k positions are the first k tags, then "+N" when present, and
// last the edit button (the add button "Добавить метки " when there is no tag).

#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QStringList>

class CCompleterTextEdit;
class CListView;
class QModelIndex;

namespace LIST
{
class CListGraphicsView;
}

class CTumbTagsViewer : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
    // The tag entry places its completion list from this rectangle of its parent item.
    Q_PROPERTY(QRectF viewRect READ viewRect)

public:
    // pdOpacity (may be null: full opacity) is read at every paint. bPanelColors picks the hover panel's
    // chip colours over the thumbnail's; bClickable makes tags links to their pictures. pView is the list
    // whose shown tags pin chips highlighted; null looks for the scene's first view on first need.
    CTumbTagsViewer(QGraphicsItem* pParent, int nWidth, double* pdOpacity, bool bPanelColors, bool bClickable,
                    LIST::CListGraphicsView* pView);
    ~CTumbTagsViewer() override;

    // Each tag once (case-sensitive), in order; the buttons are placed anew.
    void setTags(const QStringList& lstTags);
    // The tags alone, without the edit and more labels.
    QStringList tags() const;
    // A width of 0 or less keeps the placement.
    void setWidth(int nWidth);
    // The user works in the panel: the entry is open or the popup shows.
    bool isBusy() const;
    // The panel's rectangle in the coordinates of the scene's only view; null without exactly one view.
    QRectF viewRect() const;
    // The list shows this tag's pictures now.
    bool isTagShown(const QString& strTag);
    // Shows the tag's pictures in the browser (clickable panels only).
    void showTag(const QString& strTag);
    void placeButtons();
    // Fades the highlight over to position nIndex (-1: none).
    void setCurrentTag(int nIndex);

    // What is placed, for the owners and for looking at the panel.
    const QStringList& labels() const { return m_listTags; }
    const QStringList& texts() const { return m_listTexts; }
    const QList<QRect>& rects() const { return m_listRects; }
    const QList<double>& opacities() const { return m_listOpacity; }
    const QList<double>& steps() const { return m_listSteps; }
    const QList<bool>& faded() const { return m_listFaded; }
    int moreIndex() const { return m_nMoreIndex; }
    int currentTag() const { return m_nCurrentTag; }
    int editMode() const { return m_nEditMode; }
    // The number of tag chips placed.
    int chipCount() const;
    QFont font() const { return m_font; }
    bool isClickable() const { return m_bClickable; }
    CCompleterTextEdit* edit() const { return m_pEdit; }
    CListView* popup() const { return m_pListView; }
    bool isAnimating() const { return m_bTickConnected; }

    static QPixmap makeChipPixmap(const QString& strText, bool bFaded, const QFont& font, const QRect& rect,
                                  const QColor& textColor, const QColor& background);
    static QPixmap makeEditPixmap(const QString& strLabel, const QString& strText, const QFont& font, const QRect& rect,
                                  const QColor& color1, const QColor& color2, const QPixmap& icon, double dHover);
    static QPixmap makeTextPixmap(const QString& strText, const QFont& font, const QRect& rect, const QColor& color);

    // How often the chips' pixmaps came from the pixmap cache, and the bytes of those drawn anew (the
    // meta-lines benchmark prints them).
    struct SPixmapCounts
    {
        int nHits = 0;
        int nMisses = 0;
        qint64 nBytesMade = 0;
    };
    static SPixmapCounts pixmapCounts() { return s_oPixmapCounts; }
    static void resetPixmapCounts() { s_oPixmapCounts = SPixmapCounts(); }

    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

signals:
    void signal_TagsChanged();

public slots:
    // The entry's editing ended: accepted, its text becomes the tags.
    void slot_StringChanged(bool bAccepted);
    void slot_PopupActivated(const QModelIndex& index);
    void slot_Animation();

protected:
    void focusOutEvent(QFocusEvent* pEvent) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    static SPixmapCounts s_oPixmapCounts;
    void _openEditor();
    void _openPopup();
    void _refreshShownOpacities();
    bool _isPosition(int nIndex) const;

    QStringList m_listTags;
    QStringList m_listTexts;
    QList<QRect> m_listRects;
    QList<double> m_listOpacity;
    QList<double> m_listSteps;
    QList<bool> m_listFaded;
    int m_nMoreIndex = 0;
    int m_nCurrentTag = -1;
    int m_nEditMode = 0;
    QFont m_font;
    QRectF m_rect;
    double* m_pdOpacity = nullptr;
    CCompleterTextEdit* m_pEdit = nullptr;
    bool m_bPanelColors = false;
    CListView* m_pListView = nullptr;
    bool m_bClickable = false;
    QPointer<LIST::CListGraphicsView> m_pView;
    bool m_bTickConnected = false;
};
