#include "CBrowserFrame.h"

#include <QDate>

#include "Frame/CAboutDialog.h"

// The menus and their actions: shortcuts, the clipboard, the album panel's edits, sign-in and the
// help, update and About entries.

void CBrowserFrame::slot_tarvikInOut() {}
void CBrowserFrame::slot_albumDateChanged(const QDate&)
{
    m_bIgnoreDateChange = false;
}
void CBrowserFrame::slot_albumPlaceChanged() {}
void CBrowserFrame::slot_cut() {}
void CBrowserFrame::slot_copy() {}
void CBrowserFrame::slot_paste() {}

void CBrowserFrame::slot_about()
{
    CAboutDialog::run(windowTitle());
}
