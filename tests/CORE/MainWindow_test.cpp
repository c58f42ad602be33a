// The frame base: the closing mark its children see while they are destroyed, the delayed busy indicator,
// and the neutral answers of the frame contract.

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "CMainWindow.h"

namespace
{
// A child that reads its window's closing mark while it is destroyed, as the fade effects do.
class CClosingWitness : public QLabel
{
public:
    CClosingWitness(QWidget* pParent, bool* pSeen) : QLabel(pParent), m_pSeen(pSeen) {}
    ~CClosingWitness() override { *m_pSeen = window()->property("__MainWindow_closed").toBool(); }

private:
    bool* m_pSeen;
};

class CActivityFrame : public CMainWindow
{
public:
    void slot_showActivityInternal() override { m_lstShown << isActivityWanted(); }
    QList<bool> m_lstShown;
};
} // namespace

TEST(MainWindow, ChildrenSeeTheClosingMarkWhileTheFrameIsDestroyed)
{
    bool bSeen = false;
    auto* pFrame = new CMainWindow;
    new CClosingWitness(pFrame, &bSeen);
    EXPECT_FALSE(pFrame->property("__MainWindow_closed").isValid());
    delete pFrame;
    EXPECT_TRUE(bSeen);
}

TEST(MainWindow, TheBusyIndicatorShowsOnlyForWorkLongerThanAQuarterSecond)
{
    CActivityFrame frame;
    // Short work: asked to hide at once, never shown.
    frame.slot_showActivity(true);
    frame.slot_showActivity(false);
    EXPECT_EQ(frame.m_lstShown, QList<bool>{false});
    QTest::qWait(300);
    EXPECT_EQ(frame.m_lstShown, QList<bool>{false});

    frame.m_lstShown.clear();
    frame.slot_showActivity(true);
    frame.slot_showActivity(true); // a second start while armed changes nothing
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.m_lstShown.isEmpty(); }, 10000));
    EXPECT_EQ(frame.m_lstShown, QList<bool>{true});
    frame.slot_showActivity(false);
    EXPECT_EQ(frame.m_lstShown, (QList<bool>{true, false}));
    // Off while idle does nothing.
    frame.slot_showActivity(false);
    EXPECT_EQ(frame.m_lstShown.size(), 2);
}

TEST(MainWindow, TheBaseAnswersNeutrallyAndHostsNoPanel)
{
    CMainWindow frame;
    EXPECT_FALSE(frame.isUndoSupported());
    EXPECT_TRUE(frame.selectedImages().isEmpty());
    EXPECT_FALSE(frame.tryEnableAcceleration());
    QRectF rect(1, 2, 3, 4);
    EXPECT_TRUE(frame.previewImage(&rect).isNull());

    QPointer<QWidget> pPanel = new QWidget(&frame);
    frame.showFilterGUI(QLM::CMD_IDS(1013), pPanel);
    EXPECT_FALSE(pPanel.isNull()) << "deleted while its builder still holds it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pPanel.isNull());

    frame.slot_lockUptadeViews(true);
    EXPECT_TRUE(frame.isUpdateViewsLocked());
    EXPECT_EQ(QMetaType::fromName("CMainWindow*"), QMetaType::fromType<CMainWindow*>());
}
