#pragma once

// The editor form "CEditorFrameClass" behind a small owner, for code that holds no generated form header:
// it builds the widget tree on a main window, which must offer the slots the form binds by name (the
// window's on_<object>_clicked slots). GUI thread only.

#include <memory>

class QMainWindow;

namespace Ui
{
class CEditorFrameClass;
}

class CEditorForm
{
public:
    CEditorForm();
    ~CEditorForm();
    CEditorForm(const CEditorForm&) = delete;
    CEditorForm& operator=(const CEditorForm&) = delete;

    void setupUi(QMainWindow* pWindow);
    void retranslateUi(QMainWindow* pWindow);
    Ui::CEditorFrameClass* ui() const { return m_pui.get(); }

private:
    std::unique_ptr<Ui::CEditorFrameClass> m_pui;
};
