#pragma once

// The progress window as the frame base sees it. The window itself is a dialog of the widget kit, which
// CORE does not link: the program registers a maker for it once at start-up (CMainWindow::
// setProgressWindowMaker), and without one a frame shows no progress window.
//
// Threads: updateValue, setLabelText and disableProgressCancel may be called from any thread (they only
// store a value or emit a signal); everything else runs on the GUI thread.

#include <QString>
#include <Qt>

#include <functional>

class QDialog;
class QWidget;

class IProgressWindow
{
public:
    virtual ~IProgressWindow() = default;

    // The dialog itself: its signals canceled() and rejected(), its modality, flags and deletion.
    virtual QDialog* dialog() = 0;
    // Starts the window's update timer and shows it; stop() stops the timer and hides it.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Stores the share of the work done (held within 0 to 1); the window shows it at its next tick.
    virtual void updateValue(double dValue) = 0;
    // Puts a percentage on the indicator at once.
    virtual void setValue(int nValue) = 0;
    virtual void setLabelText(const QString& strText) = 0;
    // Greys the window and keeps its button and its closing from cancelling, or undoes that.
    virtual void disableProgressCancel(bool bDisable) = 0;
};

// Makes a hidden progress window (label text, button text, parent, extra window flags); the caller owns it.
using FProgressWindowMaker = std::function<IProgressWindow*(const QString& strLabel, const QString& strButton,
                                                            QWidget* pParent, Qt::WindowFlags flags)>;
