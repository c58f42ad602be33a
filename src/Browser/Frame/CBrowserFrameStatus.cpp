#include "CBrowserFrame.h"

#include "List/CListGraphicsView.h"
#include "ui_CBrowserFrame.h"

// What the browser says about what it shows (title, status, selection and hint lines), the import and
// the tool buttons under the list.

void CBrowserFrame::slot_runImport() {}
void CBrowserFrame::slot_listSelectionChanged() {}
void CBrowserFrame::slot_listItemsLoaded(int, int, bool) {}
void CBrowserFrame::on_toolButton_mainFrame_slideshow_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_print_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_edit_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_imzel_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_pelto_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_kolvant_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_rotate_left_clicked() {}
void CBrowserFrame::on_toolButton_mainFrame_rotate_right_clicked() {}
void CBrowserFrame::on_pushButton_More_clicked() {}

void CBrowserFrame::slot_SelectFirstItem()
{
    m_pui->graphicsView_ListImges_main->selectFirstItem();
}
