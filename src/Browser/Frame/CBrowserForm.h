#pragma once

// The browser form "CBrowserFrameClass" behind a small owner, for code that holds no generated form
// header: it builds the widget tree, the menus and actions and their connections on a main window, which
// must offer the slots the form binds (slot_putFolders2List(QVariant) and the window's on_<object>_clicked
// slots). The trees and the calendar it places need the content provider and the settings store up. GUI
// thread only.

#include <memory>

class QMainWindow;

namespace Ui
{
class CBrowserFrameClass;
}

class CBrowserForm
{
public:
    CBrowserForm();
    ~CBrowserForm();
    CBrowserForm(const CBrowserForm&) = delete;
    CBrowserForm& operator=(const CBrowserForm&) = delete;

    void setupUi(QMainWindow* pWindow);
    void retranslateUi(QMainWindow* pWindow);
    Ui::CBrowserFrameClass* ui() const { return m_pui.get(); }

private:
    std::unique_ptr<Ui::CBrowserFrameClass> m_pui;
};
