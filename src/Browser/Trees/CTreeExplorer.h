#pragma once

// The folder tree of the browser window: the file-system folders the catalogue knows, under the desktop
// root, with a menu to create, rename and delete folders. Its delegate paints a row as the folder's icon,
// its name (cut with a fade when too long) and its picture count in grey; the name editor keeps out the
// characters a folder name may not hold. GUI thread.

#include <QFont>
#include <QHash>
#include <QObject>
#include <QStyledItemDelegate>

#include "Trees/CTreeAbstractView_Gui.h"

class QLineEdit;

namespace TREE
{
class CTreeExplorer : public CTreeAbstractView_Gui
{
    Q_OBJECT

public:
    explicit CTreeExplorer(QWidget* pParent = nullptr);

    int folderType() override;

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private slots:
    void slot_createFolder();
};

// Keeps the nine characters that names on removable FAT and NTFS media may not hold out of a name editor;
// a child of the line edit, so it lives exactly as long as the editor.
class CFSFolderNameValidator : public QObject
{
    Q_OBJECT

public:
    explicit CFSFolderNameValidator(QLineEdit* pParent);

    // The nine characters, as the tool tip lists them.
    static QString forbiddenText();

public slots:
    void slot_newName(const QString& strText);

private:
    QString m_strLastValid;
    bool m_bFirstChange = true;
};
} // namespace TREE

class CTreeDelegate_Explorer : public QStyledItemDelegate
{
public:
    CTreeDelegate_Explorer(QFont font, TREE::CTreeExplorer* pView);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    QFont m_font;
    TREE::CTreeExplorer* m_pView;
    // Text widths in the delegate's font: the header measures up to a thousand rows of a level at every
    // layout, and most texts come again.
    mutable QHash<QString, int> m_hashTextWidths;
};
