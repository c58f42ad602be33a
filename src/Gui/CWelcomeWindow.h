#pragma once

// The first-run window: the two ways of filling the catalogue (scan the computer's disks, or add pictures
// from chosen folders and devices) and the check box that decides whether start-up shows it again. Its
// command runs it modally and acts on the result: 2 add pictures, 3 scan, 0 closed otherwise. Its settings
// (the start-up switch and the check box's state, group 17) are written by the destructor, whichever way
// the window was left. GUI thread.

#include <QDialog>

#include <memory>

namespace Ui
{
class CWelcomeWindowClass;
}

class CWelcomeWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CWelcomeWindow(QWidget* parent = nullptr);
    ~CWelcomeWindow() override;

private slots:
    void on_pb_AddPhoto_clicked();
    void on_pb_Scan_clicked();

private:
    std::unique_ptr<Ui::CWelcomeWindowClass> m_pUi;
};
