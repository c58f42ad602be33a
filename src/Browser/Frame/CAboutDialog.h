#pragma once

// The About window: the program picture, the version with its build number, the copyright line with the
// year and the libraries' notices, built from the form "FrameAbout" into a plain dialog. Its links go to
// the desktop's web browser. GUI thread only.

#include <QDialog>

#include <memory>

namespace Ui
{
class FrameAbout;
}

class CAboutDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int c_nBuildNumber = 35709;

    // Parentless and modal, tuned by the widget kit, without the title bar's help button, under the
    // browser window's title; nYear is the copyright year, never less than 2010.
    explicit CAboutDialog(const QString& strTitle, int nYear);
    ~CAboutDialog() override;

    Ui::FrameAbout* ui() const { return m_pui.get(); }

    // Shows the dialog for the current year until it closes.
    static void run(const QString& strTitle);

private slots:
    void _slot_openLink(const QUrl& url);

private:
    std::unique_ptr<Ui::FrameAbout> m_pui;
};
