#pragma once

// The print frame's list of print sizes: seven photo sizes, the user's own sizes (each with a delete
// button), the whole sheet and the row whose inline editor defines a new size. Sizes that do not fit the
// printer's printable area are greyed out; the chosen size is announced in millimetres (an empty size,
// 0 x -1, is the whole sheet). The user's sizes and the last choice travel in the frame's saved state.
// GUI thread only.

#include <QFont>
#include <QListWidget>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSize>
#include <QStyledItemDelegate>

class QDataStream;

namespace PRINT
{
class CImageSizes_ListView;

// Hands the painting, the row sizes and the editor to the list.
class CImageSizes_Delegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CImageSizes_Delegate(CImageSizes_ListView* pList);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    CImageSizes_ListView* m_pList;
};

class CImageSizes_ListView : public QListWidget
{
    Q_OBJECT

public:
    enum ROLE
    {
        ROLE_TYPE = Qt::UserRole,
        ROLE_SIZE,
        ROLE_EDITOR,
        ROLE_DELETE_BUTTON
    };
    enum TYPE
    {
        TYPE_SIZE = 0,
        TYPE_WHOLE_SHEET = 1,
        TYPE_USER_DEFINER = 2,
        TYPE_USER_SIZE = 3
    };

    explicit CImageSizes_ListView(QWidget* pParent = nullptr);

    // Once, over the saved value (an empty stream when nothing was saved).
    void init(QDataStream& stream);
    void writeSettings(QDataStream& stream);
    // The printer's printable area in millimetres.
    void setSizeLimit(const QSize& limit);
    QSize sizeLimit() const { return m_sizeLimit; }
    QSize currentSize() const { return m_size; }
    // The open editor of the editor row, null when closed.
    QWidget* editor() const;

    // A saved list of sizes: at most what the stream holds, never more than a sane count, whatever count it
    // claims; the sizes read before a break are kept.
    static QList<QSize> readSizes(QDataStream& stream);

    bool event(QEvent* pEvent) override;
    void item_paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index);
    QSize item_sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index);
    QWidget* item_createEditor(QWidget* pParent, const QStyleOptionViewItem& option, const QModelIndex& index);

    // -1 for an empty size, 1 when a row of that size exists (nothing added), 0 when added.
    int _addUserDefined(QSize size, bool bSelect);

signals:
    void signal_sizeChanged(QSize size);

public slots:
    void slot_selectionChanged();
    void slot_deleteUserSize();
    void slot_userWidthChanged(int nCm);
    void slot_userHeightChanged(int nCm);
    void slot_saveUserDefined();

private:
    void _placeDeleteButton(QWidget* pButton, const QRect& rc) const;
    void _placeEditor(QWidget* pEditor, const QRect& rc);
    void _setCurrentSize(const QSize& size);
    QListWidgetItem* _addRow(const QString& strText, TYPE eType, const QSize& size);
    bool _tooLarge(const QSize& size) const;

    QFont m_font;
    QSize m_sizeLimit{-1, -1};
    QSize m_size{90, 130};
    QListWidgetItem* m_pEditedItem = nullptr;
    QMap<QWidget*, QListWidgetItem*> m_deleteButtons;
    QPersistentModelIndex m_hoverIndex;
};
} // namespace PRINT
