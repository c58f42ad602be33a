#pragma once

// The program's settings dialog, run modally over the current frame by the settings command. As yet it
// is the window alone: its five pages (general, import, upload, scanning, file types) come with the
// settings dialog's own work. GUI thread.

#include <QDialog>

class QDialogButtonBox;

class CSettingsFrame : public QDialog
{
    Q_OBJECT

public:
    // bFirstPage true opens the first page ("Общие"), false the scanning page.
    CSettingsFrame(QWidget* parent, bool bFirstPage);

    bool opensOnFirstPage() const { return m_bFirstPage; }

private:
    bool m_bFirstPage;
    QDialogButtonBox* m_pButtons;
};
