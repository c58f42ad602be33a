#pragma once

// The rename dialog of a catalogue folder, run modally over the browser by the rename command: the user gives
// a disk folder or a tag a new name. For a disk folder the characters a FAT or exFAT medium cannot hold in a
// file name are refused as they are typed; on "Переименовать" a clash with an entry already on disk or with
// another tag is shown and the dialog stays open, otherwise the folder item renames itself (moving the folder
// on disk or renaming the tag, updating the catalogue and the views, and reporting its own failures).
// exec() gives 2 after "Переименовать" closed the dialog, whether or not anything was renamed, and 0 for
// "Отмена", the caption's close button and Escape. GUI thread.

#include <QDialog>
#include <QString>

#include <memory>

#include "Items/CFolderItem.h"

namespace Ui
{
class CRenameWindowClass;
}

class CRenameWindow : public QDialog
{
    Q_OBJECT

public:
    CRenameWindow(FolderItemContainer folder, QWidget* parent);
    ~CRenameWindow() override;

    const FolderItemContainer& folder() const { return m_folder; }

    // The text the tool tip over a refused character shows.
    static QString forbiddenCharactersHint();

private slots:
    void on_pb_Rename_clicked();
    void on_pb_Cancel_clicked();
    void slot_newName(const QString& strText);

private:
    std::unique_ptr<Ui::CRenameWindowClass> ui;
    FolderItemContainer m_folder;
    // The item's shown name at first, then the last text of the field that passed the character filter.
    QString m_sName;
};
