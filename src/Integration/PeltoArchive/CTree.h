#pragma once

// The archive list of the file-hosting frame: one row per ZIP archive kept on the service (the catalogue's
// folders under root folder 7), with its name, the number of pictures packed into it and a small button
// that copies its download link. The delegate draws the rows from text pictures and owns one invisible
// button per row over the copy icon it paints; the buttons are the viewport's children. GUI thread.

#include <QFont>
#include <QHash>
#include <QList>
#include <QRegion>
#include <QSet>
#include <QStyledItemDelegate>

#include "Trees/CTreeAbstractView.h"

class CFadeButton;

namespace INTEGRATION::PELTO_ARCHIVE
{
class CTree : public TREE::CTreeAbstractView
{
    Q_OBJECT

public:
    explicit CTree(QWidget* pParent = nullptr);
    ~CTree() override;

    int folderType() override;

public slots:
    void slot_itemUpdate(const QModelIndex& index) override;
    void slot_FilterChanged(QString strText);
    void slot_copyLinkPressed();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void drawRow(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* pPainter, const QRect& rect, const QModelIndex& index) const override;

private:
    QFont m_font;
};

class CTreeDelegate_Pelto : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CTreeDelegate_Pelto(QFont font, QWidget* pParent);
    ~CTreeDelegate_Pelto() override;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The count line of an archive row: "1 фотография", "3 фотографии", "5 фотографий".
    static QString pictureCountText(int nCount);
    // The count line of a grouping row, number and word two spaces apart.
    static QString childCountText(int nCount);
    // The copy button of a row key; null before the row's first paint.
    CFadeButton* button(const QString& strKey) const { return m_buttons.value(strKey); }
    int buttonCount() const { return int(m_buttons.size()); }
    // Around a paint of the viewport: the buttons lying wholly outside rcShown (rows scrolled or pushed out
    // of view) leave their rows and serve the rows that this paint brings in; at its end those still unused
    // go, and so do the buttons within rgnPainted whose rows this paint did not draw there (rows that moved
    // away). So the viewport carries only the buttons of the rows shown (it moves every child of its own
    // at each scroll), and scrolling makes and deletes no button while rows come and go.
    void beginViewportPaint(const QRect& rcShown, const QRegion& rgnPainted);
    void endViewportPaint();

protected slots:
    void slot_rowsRemoved(const QModelIndex& parent, int nFirst, int nLast);
    void slot_collapsed(const QModelIndex& index);

protected:
    // Deletes the buttons of parent's child rows nFirst to nLast (a negative nLast: to the last row) and of
    // their descendants.
    void _clearButtons(const QModelIndex& parent, int nFirst, int nLast);

private:
    static constexpr int c_nReadyButtons = 24;
    // A hidden copy button over the tree's viewport, connected to the tree; null without a tree.
    CFadeButton* newButton() const;
    // A made button moved onto the viewport, or a new one.
    CFadeButton* takeReadyButton() const;

    QFont m_font;
    QWidget* m_parent = nullptr;
    mutable QHash<QString, CFadeButton*> m_buttons;
    // Buttons made with the delegate and not yet given to a row.
    mutable QList<CFadeButton*> m_readyButtons;
    // Buttons whose rows left the view during the running paint, ready for the rows it brings in.
    mutable QList<CFadeButton*> m_spareButtons;
    // The buttons that the running paint has placed over their rows, and the region it paints.
    mutable QSet<CFadeButton*> m_placedButtons;
    QRegion m_rgnPainted;
};
} // namespace INTEGRATION::PELTO_ARCHIVE
