#pragma once

// A frame for the interactive filters' tests: the recording frame with a real zooming view in editor
// mode showing the filter's picture. It connects a filter as the viewer frame does (its commands to the
// frame queued, the view's and the scene's events to the filter) and answers the commands 0, 2, 3, 5, 6
// and 7 on that view, still recording every command. GUI thread.

#include <QPointF>
#include <QSize>

#include <memory>

#include "Items/CImageItem.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/FilterFixtures.h"

namespace tz::test
{
class CViewHostFrame : public CRecordingFrame
{
    Q_OBJECT

public:
    explicit CViewHostFrame(QWidget* pParent = nullptr);
    ~CViewHostFrame() override;

    // Shows the picture in a view of that viewport size, exposed; false when the view could not take it.
    bool showPicture(ImageItemContainer item, const QSize& viewport);
    VIEWER::CMainView* view() const { return m_pView.get(); }
    double angle() const { return m_fAngle; }

    void connectFilter(QObject* pFilter) override;
    void disconnectFilter(QObject* pFilter) override;

public slots:
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) override;

protected:
    // What the host does for a command on its view, without recording it.
    void answerCommand(QLM::CMD_REMOTE_IDS id, const QVariant& payload);

private:
    std::unique_ptr<VIEWER::CMainView> m_pView;
    double m_fAngle = 0;
};
} // namespace tz::test
