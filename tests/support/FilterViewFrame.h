#pragma once

// The editor as the creative filters meet it, for their tests, benchmarks and grabs: the view host (a real
// zooming view in editor mode, the filter wired to it, commands 0, 2, 5, 6 and 7 answered on it) with
// what the editor frame adds around a running filter: command 1, the panel placed in a column beside the
// view with the view adapted to the command and given back at the panel's end, the preview exchange
// through the view, and the view's visible part reported as signal_ViewportChanged. Commands 3, 4 and 8
// are only recorded, as the editor leaves them unanswered. GUI thread; previewImage and setPreviewImage
// also from workers.

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <memory>

#include "support/ViewHost.h"

class CImageProcessor;

namespace tz::test
{
class CFilterViewFrame : public CViewHostFrame
{
    Q_OBJECT

public:
    explicit CFilterViewFrame(QWidget* pParent = nullptr);
    ~CFilterViewFrame() override;

    // As the host, then follows the view's visible part; the panel column stands left of the view.
    bool showPicture(ImageItemContainer item, const QSize& viewport);
    // The column that holds the filter's panel (never null once constructed).
    QWidget* panelColumn() const { return m_pColumn.get(); }
    // The panel column and the view side by side, as the user sees them.
    QImage grabWithPanel() const;
    // The rectangle and scale last reported to the filter.
    QRectF lastViewport() const { return m_rcLastViewport; }
    int viewportReports() const { return m_nViewportReports; }

    // Waits for the processor's running preview or apply without blocking the GUI thread, which the
    // preview exchange needs; false after nTimeoutMs.
    static bool waitForProcessor(CImageProcessor* pProcessor, int nTimeoutMs = 20000);

    void showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel) override;
    QImage previewImage(QRectF* pRect) override;
    void setPreviewImage(QImage image, QRectF rect) override;

public slots:
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) override;
    // As the editor: while the apply dialog is shown, previews are refused.
    void slot_showProgress(bool bShow, QString strToolName) override;

private slots:
    void slot_viewChanged(QRectF rect);

private:
    void clearViewPreview();

    std::unique_ptr<QWidget> m_pColumn;
    QPointer<QWidget> m_pShownPanel;
    QRectF m_rcLastViewport;
    double m_dLastScale = 0;
    int m_nViewportReports = 0;
    bool m_bApplying = false;
};
} // namespace tz::test
