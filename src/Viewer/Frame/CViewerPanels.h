#pragma once

// The viewer's form "viewer_panels" behind a small owner, for code that holds no generated form header:
// it builds the three floating panels (the bottom toolbar with the film strip, the title strip and the
// rolling information pane) on a carrier frame, from which the viewer takes them. The widgets belong to
// the Qt parent chain; the owner only keeps the generated pointers. GUI thread only.

#include <memory>

class QFrame;

namespace Ui
{
class viewer_panels;
}

class CViewerPanels
{
public:
    CViewerPanels();
    ~CViewerPanels();
    CViewerPanels(const CViewerPanels&) = delete;
    CViewerPanels& operator=(const CViewerPanels&) = delete;

    // Builds the tree on the carrier, sets the texts and starts the information pane expanded.
    void setupUi(QFrame* pCarrier);
    void retranslateUi(QFrame* pCarrier);
    Ui::viewer_panels* ui() const { return m_pui.get(); }

private:
    std::unique_ptr<Ui::viewer_panels> m_pui;
};
