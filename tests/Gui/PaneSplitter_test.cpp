// The pane splitter: expander buttons and double clicks, the redistribution of heights with the stub,
// handle drags, saved states, panes that arrive through QSplitter itself, and the animation page.

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>
#include <QUiLoader>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "Gui/CAnimPane.h"
#include "Gui/CAnimationTimer.h"
#include "Gui/CGUIControls.h"
#include "Gui/CLayoutChange.h"
#include "Gui/CPaneSplitter.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using PANESPLITTER::CFrame;
using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

namespace PANESPLITTER
{
// The redistribution on its own, for the tests that feed it sizes.
struct SFrameAccess
{
    static bool calcSizes(CFrame& frame, QList<int>& s, int nTarget, int nNewSize, bool bDrag)
    {
        // The list is both input and result: it goes in with the present sizes and comes back
        // redistributed, so a caller who needs the old values has to copy them first. The target
        // is a zero-based pane index.
        return frame._calcSizes(s, nTarget, nNewSize, bDrag);
    }
};
} // namespace PANESPLITTER

namespace
{
constexpr int c_nHeader = 20;

QWidget* header(const QString& strText, const QColor& colour)
{
    // The label has no parent yet; the layout or layout's widget it is put in takes it over. It is
    // a QLabel in fact, which the cast in makePane relies on.
    auto* pHeader = new QLabel(strText);
    pHeader->setFixedHeight(c_nHeader);
    // Without this the palette's window colour wouldn't be painted, and the header would show
    // whatever lies behind it.
    pHeader->setAutoFillBackground(true);
    QPalette palette = pHeader->palette();
    palette.setColor(QPalette::Window, colour);
    pHeader->setPalette(palette);
    return pHeader;
}

struct SPane
{
    // These pointers own nothing. They belong to the widget tree under the splitter and dangle
    // once that splitter is destroyed, so they must be filled again for each new frame.
    QStackedWidget* pStack = nullptr;
    QPushButton* pCollapse = nullptr;
    QPushButton* pExpand = nullptr;
    QWidget* pBody = nullptr;
    QLabel* pHeader0 = nullptr;
};

// A pane: page 0 a header with a collapse button above a body of at least nBodyMin (at most nBodyMax),
// page 1 the header alone with an expand button.
SPane makePane(QWidget* pParent, int nIndex, int nBodyMin, int nBodyMax = QWIDGETSIZE_MAX)
{
    SPane pane;
    pane.pStack = new QStackedWidget(pParent);
    pane.pStack->setObjectName(QStringLiteral("pane%1").arg(nIndex));
    auto* pPage0 = new QWidget;
    auto* pLayout0 = new QVBoxLayout(pPage0);
    // With no margins and no spacing a pane's height is header plus body. A body of at least 100
    // therefore gives the minimum of 20 + 100 = 120 that many expected sizes are built on.
    pLayout0->setContentsMargins(0, 0, 0, 0);
    pLayout0->setSpacing(0);
    pane.pHeader0 = static_cast<QLabel*>(header(QStringLiteral("Панель %1").arg(nIndex + 1), QColor(70, 110, 170)));
    // Marks the header as a place where a double click collapses the pane. The collapsed page's
    // header gets no such mark.
    pane.pHeader0->setProperty("splitterExpandByDoubleClick", true);
    auto* pHeaderLayout = new QHBoxLayout(pane.pHeader0);
    pHeaderLayout->setContentsMargins(0, 0, 0, 0);
    pHeaderLayout->addStretch();
    pane.pCollapse = new QPushButton("▲");
    pane.pCollapse->setFixedSize(18, 18);
    // Only the sign matters at this point: negative collapses, positive expands. The frame puts
    // the pane's one-based number in place of the 1000 when it takes the pane in, so the third
    // pane ends up with -3 and 3.
    pane.pCollapse->setProperty("splitterExpander", -1000);
    // The mark makes the animation page cut this button out and turn it, instead of just fading it
    // with the rest.
    pane.pCollapse->setProperty("splitterExpandAnimation_rotate", true);
    pHeaderLayout->addWidget(pane.pCollapse);
    pLayout0->addWidget(pane.pHeader0);
    pane.pBody = new QLabel(QStringLiteral("Содержимое панели %1").arg(nIndex + 1));
    pane.pBody->setMinimumHeight(nBodyMin);
    // The cap on the body also caps the pane: with 130 the pane can't get higher than 20 + 130 =
    // 150.
    pane.pBody->setMaximumHeight(nBodyMax);
    pane.pBody->setAutoFillBackground(true);
    QPalette palette = pane.pBody->palette();
    palette.setColor(QPalette::Window, QColor(250, 250, 235));
    pane.pBody->setPalette(palette);
    pLayout0->addWidget(pane.pBody);

    auto* pPage1 = new QWidget;
    auto* pLayout1 = new QVBoxLayout(pPage1);
    pLayout1->setContentsMargins(0, 0, 0, 0);
    auto* pHeader1 = header(QStringLiteral("Панель %1 (свёрнута)").arg(nIndex + 1), QColor(120, 150, 190));
    auto* pHeader1Layout = new QHBoxLayout(pHeader1);
    pHeader1Layout->setContentsMargins(0, 0, 0, 0);
    pHeader1Layout->addStretch();
    pane.pExpand = new QPushButton("▼");
    pane.pExpand->setFixedSize(18, 18);
    pane.pExpand->setProperty("splitterExpander", 1000);
    pane.pExpand->setProperty("splitterExpandAnimation_rotate", true);
    pHeader1Layout->addWidget(pane.pExpand);
    pLayout1->addWidget(pHeader1);
    // The order is a rule: index 0 is the expanded page and index 1 the collapsed one, and the
    // frame switches between them by index.
    pane.pStack->addWidget(pPage0);
    pane.pStack->addWidget(pPage1);
    return pane;
}

// The subclass the windows use: the stub painted with g_drawStub.
class CStubbedFrame : public CFrame
{
public:
    using CFrame::CFrame;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // The stub's paint event ends here, as returning true keeps the widget from painting
        // itself afterwards. Each other event has to reach the base class, which does the
        // splitter's own work in the same filter.
        if (isStub(pObject) && pEvent->type() == QEvent::Paint)
        {
            PANESPLITTER::g_drawStub(static_cast<QWidget*>(pObject));
            return true;
        }
        return CFrame::eventFilter(pObject, pEvent);
    }
};

} // namespace

class CPaneSplitterTest : public ::testing::Test
{
protected:
    // A failed assertion in SetUp keeps the test body from running, so no test goes on with
    // settings that didn't load.
    void SetUp() override { ASSERT_TRUE(tz::test::prepareSettingsServices()); }

    // Three panes with bodies of at least 100, in a splitter of the given height.
    void build(int nHeight, bool bStub, int nBody2Max = QWIDGETSIZE_MAX)
    {
        // A second call replaces the frame and destroys the old one with its panes. Pointers a
        // test took from the earlier frame are invalid after that and must be fetched again.
        frame = std::make_unique<CStubbedFrame>();
        // Three panes have two handles between them, hence the 8 that is added to many heights; a
        // visible stub adds a third handle and makes it 12.
        frame->setHandleWidth(4);
        for (int i = 0; i < 3; ++i)
        {
            panes[i] = makePane(frame.get(), i, 100, i == 2 ? nBody2Max : QWIDGETSIZE_MAX);
            frame->addWidget(panes[i].pStack);
        }
        // The stub comes last because the frame refuses further panes once it has one. It then has
        // index 3, after panes 0 to 2.
        if (bStub)
            frame->enableStub();
        frame->resize(240, nHeight);
    }
    void show()
    {
        frame->show();
        // An assertion in a helper leaves the helper only, so the test body would still go on
        // after a failure here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::processEvents();
    }
    void runAnimation()
    {
        // Time moves by hand, 30 ms a tick. Twenty ticks make 600 ms, more than the 400 ms an
        // animation takes, and the limit ends the loop even if an animation never finishes.
        for (int i = 0; i < 20 && frame->isAnimating(); ++i)
            advanceAndTick(clock, 30);
        // Objects given to deleteLater aren't removed by ordinary event processing at this level.
        // Delivering these events by hand takes the finished animation page out, so a stack counts
        // two pages again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The index follows the splitter, so 3 gives the stub's height when there is one.
    int height(int i) const { return frame->sizes()[i]; }
    QVariant expandedHeight(int i) const
    {
        return panes[i].pStack->property("__SPLITTERPANE_CFrame_pane_expanded_height");
    }

    // Declared ahead of the frame and so destroyed after it, the clock outlives whatever animation
    // the frame still has running.
    CManualTickClock clock;
    std::unique_ptr<CStubbedFrame> frame;
    SPane panes[3];
};

TEST_F(CPaneSplitterTest, ExpanderButtonsAreNumberedByTheirPaneAndAct)
{
    build(400, false);
    // Numbers start at 1 because the sign carries the direction, and a pane numbered 0 would have
    // none.
    EXPECT_EQ(panes[2].pCollapse->property("splitterExpander").toInt(), -3);
    EXPECT_EQ(panes[2].pExpand->property("splitterExpander").toInt(), 3);
    EXPECT_EQ(panes[0].pExpand->property("splitterExpander").toInt(), 1);
    EXPECT_EQ(panes[1].pHeader0->property("__SPLITTERPANE_CFrame_pane_number").toInt(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame->state(i), CFrame::PS_EXPANDED);
    show();
    panes[2].pCollapse->click();
    EXPECT_EQ(frame->state(2), CFrame::PS_COLLAPSING);
    // The third page is the animation page, which sits in the stack just while the pane is moving.
    EXPECT_EQ(panes[2].pStack->count(), 3);
    // clicks during the animation do nothing
    panes[0].pCollapse->click();
    EXPECT_EQ(frame->state(0), CFrame::PS_EXPANDED);
    runAnimation();
    EXPECT_EQ(frame->state(2), CFrame::PS_COLLAPSED);
    EXPECT_EQ(panes[2].pStack->count(), 2);
    EXPECT_EQ(panes[2].pStack->currentIndex(), 1);
    EXPECT_EQ(height(2), c_nHeader);
    panes[2].pExpand->click();
    runAnimation();
    EXPECT_EQ(frame->state(2), CFrame::PS_EXPANDED);
    EXPECT_GE(height(2), 120);
}

TEST_F(CPaneSplitterTest, AnotherExpandDuringAnAnimationReusesItsLine)
{
    build(400, false);
    show();
    ASSERT_TRUE(frame->expand(2, false, true));
    // This is a quarter of the 400 ms, so the first collapse is well under way when the second is
    // asked for.
    advanceAndTick(clock, 100);
    ASSERT_EQ(frame->findChildren<CTimeLine*>().size(), 1);
    CTimeLine* pLine = frame->findChildren<CTimeLine*>()[0];
    ASSERT_TRUE(frame->expand(1, false, true));
    // The pointer is compared, not just the number of lines: the running line must be kept, not
    // swapped for a new one.
    EXPECT_EQ(frame->findChildren<CTimeLine*>(), QList<CTimeLine*>{pLine});
    EXPECT_EQ(frame->state(1), CFrame::PS_COLLAPSING);
    runAnimation();
    // both settle at the end of the one line
    EXPECT_EQ(frame->state(1), CFrame::PS_COLLAPSED);
    EXPECT_EQ(frame->state(2), CFrame::PS_COLLAPSED);
    EXPECT_EQ(frame->sizes()[1], c_nHeader);
    EXPECT_EQ(frame->sizes()[2], c_nHeader);
    // The handles must still carry their own index after two panes changed in one run, since
    // handle drags are told apart by this property.
    for (int i = 1; i < frame->count(); ++i)
        EXPECT_EQ(frame->handle(i)->property("__SPLITTERPANE_CFrame_Handle").toInt(), i);
}

TEST_F(CPaneSplitterTest, DoubleClicksAndTheControlPaneSlot)
{
    build(400, false);
    show();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(panes[1].pHeader0->mapToGlobal(QPoint(5, 5))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event goes straight to the header, which tests the frame's filter without depending on
    // the window system's double click timing.
    QApplication::sendEvent(panes[1].pHeader0, &dbl);
    EXPECT_EQ(frame->state(1), CFrame::PS_COLLAPSING);
    // during its own animation a double click passes on and changes nothing
    QMouseEvent again(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(panes[1].pHeader0->mapToGlobal(QPoint(5, 5))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panes[1].pHeader0, &again);
    EXPECT_EQ(frame->state(1), CFrame::PS_COLLAPSING);
    runAnimation();
    EXPECT_EQ(frame->state(1), CFrame::PS_COLLAPSED);

    QPushButton control;
    // This property holds a zero-based index, unlike the expander numbers: 1 stands for the second
    // pane. The slot receives just a bool, so the pane has to come from the button.
    control.setProperty("splitterControlPane", 1);
    QObject::connect(&control, SIGNAL(toggled(bool)), frame.get(), SLOT(slot_expand(bool)));
    control.setCheckable(true);
    // The button is checkable and still off, so the click emits toggled(true), which asks for the
    // pane to be expanded.
    control.click();
    EXPECT_EQ(frame->state(1), CFrame::PS_EXPANDING);
    runAnimation();
    EXPECT_EQ(frame->state(1), CFrame::PS_EXPANDED);
}

TEST_F(CPaneSplitterTest, ExpandingWhereNoRoomIsCollapsesPanesFromTheBottomUp)
{
    // 368 pixels are exactly three panes at their minimum of 120 and two handles, so no pane has
    // anything to spare.
    build(3 * 120 + 8, false);
    show();
    ASSERT_TRUE(frame->expand(0, false, false));
    QApplication::processEvents();
    // The frame shrinks by the 100 pixels the collapsed pane gave up, to 20 + 120 + 120 + 8 = 268.
    // Opening pane 0 now needs 100 pixels that can't come from shrinking, so another pane has to
    // collapse.
    frame->resize(240, c_nHeader + 2 * 120 + 8);
    QApplication::processEvents();
    ASSERT_EQ(frame->sizes(), QList<int>({20, 120, 120}));
    ASSERT_TRUE(frame->expand(0, true, true));
    // the lowest expanded pane gave way at once; the pane itself animates
    EXPECT_EQ(frame->state(2), CFrame::PS_COLLAPSED);
    EXPECT_EQ(frame->state(1), CFrame::PS_EXPANDED);
    EXPECT_EQ(frame->state(0), CFrame::PS_EXPANDING);
    // Half of the 400 ms: the height must lie strictly between both ends. The next 200 ms reach
    // the end exactly.
    advanceAndTick(clock, 200);
    EXPECT_TRUE(frame->isAnimating());
    EXPECT_GT(height(0), 20);
    EXPECT_LT(height(0), 120);
    advanceAndTick(clock, 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->isAnimating());
    EXPECT_EQ(frame->state(0), CFrame::PS_EXPANDED);
    // The sum is still 260: the 100 pixels pane 0 gained are the 100 pane 2 gave up by collapsing.
    EXPECT_EQ(frame->sizes(), QList<int>({120, 120, 20}));
}

TEST_F(CPaneSplitterTest, TheStubTakesWhatNobodyCanAndIsSwallowedFirst)
{
    build(400, true);
    show();
    QWidget* pStub = frame->stub();
    ASSERT_NE(pStub, nullptr);
    EXPECT_TRUE(frame->isStub(pStub));
    EXPECT_FALSE(pStub->isVisible());
    frame->expand(1, false, false);
    frame->expand(2, false, false);
    QApplication::processEvents();
    // the hidden stub has no handle
    EXPECT_EQ(height(0), 400 - 2 * c_nHeader - 2 * 4);

    ASSERT_TRUE(frame->expand(0, false, true));
    // nobody can grow: the stub shows at once
    EXPECT_TRUE(pStub->isVisible());
    EXPECT_FALSE(pStub->property("__panesplitter_stub_hidden").toBool());
    runAnimation();
    EXPECT_EQ(frame->state(0), CFrame::PS_COLLAPSED);
    EXPECT_EQ(height(0), c_nHeader);
    // With the stub visible there are three headers and three handles, so it has at least 400 - 60
    // - 12 = 328.
    EXPECT_GE(height(3), 400 - 3 * c_nHeader - 3 * 4);

    ASSERT_TRUE(frame->expand(0, true, true));
    // The stub is marked first and hidden last. It stays visible while it shrinks, and at the end
    // of the animation the mark is removed and the hidden flag set.
    EXPECT_TRUE(pStub->property("__panesplitter_stub_must_hide").toBool());
    EXPECT_TRUE(pStub->isVisible());
    runAnimation();
    EXPECT_FALSE(pStub->isVisible());
    EXPECT_TRUE(pStub->property("__panesplitter_stub_hidden").toBool());
    EXPECT_FALSE(pStub->property("__panesplitter_stub_must_hide").isValid());
    // The third handle goes with the stub, so the pane is back at 352, not at 348.
    EXPECT_EQ(height(0), 400 - 2 * c_nHeader - 2 * 4);
}

TEST_F(CPaneSplitterTest, HandleDragsGrowTheAboveAndShrinkTheNearestBelow)
{
    build(3 * 150 + 8, false);
    show();
    // The even split leaves each pane 30 pixels above its minimum of 120, which is exactly one
    // drag's worth.
    ASSERT_EQ(frame->sizes(), QList<int>({150, 150, 150}));
    // QSplitter keeps an unused handle at index 0, so handle i lies above widget i and the first
    // one that can be dragged is 1.
    QSplitterHandle* pHandle = frame->handle(1); // between panes 0 and 1
    ASSERT_EQ(pHandle->property("__SPLITTERPANE_CFrame_Handle").toInt(), 1);
    auto drag = [&](QSplitterHandle* p, int dy)
    {
        const QPoint ptStart = p->mapToGlobal(QPoint(2, 2));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(ptStart), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(p, &press);
        // in steps: the sizes come from the start and the whole movement
        for (int nStep = 1; nStep <= 3; ++nStep)
        {
            // For a drag of 30 the steps lie at 10, 20 and 30 from the start. Code that added each
            // step to sizes already changed would move by 60. The local point stays at (2, 2), so
            // the movement has to be read from the global position.
            const QPoint pt = ptStart + QPoint(0, dy * nStep / 3);
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(pt), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(p, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(ptStart + QPoint(0, dy)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p, &release);
    };
    drag(pHandle, 30);
    // Pane 0 goes from 150 to 180 and pane 1 pays, from 150 to 120. The pane at the bottom isn't
    // touched while a nearer one can give.
    EXPECT_EQ(frame->sizes(), QList<int>({180, 120, 150}));
    // the nearest pane below is at its minimum now: the next one gives
    drag(pHandle, 30);
    EXPECT_EQ(frame->sizes(), QList<int>({210, 120, 120}));
    // nobody below can give any more
    drag(pHandle, 30);
    EXPECT_EQ(frame->sizes(), QList<int>({210, 120, 120}));

    // after the drag, collapse and expand bring the pane back to its dragged height
    frame->expand(0, false, true);
    runAnimation();
    frame->expand(0, true, true);
    runAnimation();
    // The dragged height is remembered through the collapse; without that the pane would open at
    // some other height the layout allows.
    EXPECT_EQ(height(0), 210);
}

TEST_F(CPaneSplitterTest, ADragGrowsThePanesFurtherUpWhenThePaneAboveIsAtItsMaximum)
{
    // pane 1's body may not grow: dragging the handle below it grows pane 0
    frame = std::make_unique<CStubbedFrame>();
    frame->setHandleWidth(4);
    panes[0] = makePane(frame.get(), 0, 100);
    // The cap makes the pane at most 150 high, which is also the height it starts with, so it
    // can't take one more pixel.
    panes[1] = makePane(frame.get(), 1, 100, 130);
    panes[2] = makePane(frame.get(), 2, 100);
    for (auto& pane : panes)
        frame->addWidget(pane.pStack);
    frame->resize(240, 150 + 150 + 150 + 8);
    show();
    QList<int> s = frame->sizes();
    ASSERT_EQ(s, QList<int>({150, 150, 150}));
    // Pane 1 is asked to become 180 but has to stay at 150. The missing 30 go up to pane 0, which
    // becomes 180, and pane 2 pays with 150 - 30 = 120, so the total stays 450.
    ASSERT_TRUE(PANESPLITTER::SFrameAccess::calcSizes(*frame, s, 1, 180, true));
    EXPECT_EQ(s, QList<int>({180, 150, 120}));
}

TEST_F(CPaneSplitterTest, SavedStatesAndTheirRestore)
{
    build(400, true);
    show();
    frame->expand(1, false, true);
    runAnimation();
    const QVariant saved = frame->savePaneStates();
    const QVariantList list = saved.toList();
    // One entry for each of the three panes and one for the stub. An entry is a pair: a flag and a
    // height. For a pane the flag means expanded, for the stub it means hidden.
    ASSERT_EQ(list.size(), 4);
    for (const QVariant& entry : list)
        EXPECT_EQ(entry.toList().size(), 2);
    EXPECT_EQ(list[0].toList()[0], QVariant(true));
    EXPECT_EQ(list[1].toList()[0], QVariant(false));
    EXPECT_TRUE(list[1].toList()[1].isValid());
    EXPECT_EQ(list[3].toList()[0], QVariant(true)); // the stub is hidden

    // restoring the opposite at once
    QVariantList opposite = list;
    // Pane 0 closes, pane 1 opens with a remembered height of 160, and the stub is shown, each the
    // reverse of what was saved.
    opposite[0] = QVariantList{false, 150};
    opposite[1] = QVariantList{true, 160};
    opposite[3] = QVariantList{false, 0};
    ASSERT_TRUE(frame->restorePaneStates(opposite));
    EXPECT_EQ(frame->state(0), CFrame::PS_COLLAPSED);
    EXPECT_EQ(frame->state(1), CFrame::PS_EXPANDED);
    EXPECT_EQ(expandedHeight(1), QVariant(160));
    EXPECT_TRUE(frame->stub()->isVisible());

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // The number of entries has to match panes and stub together, so two for four are refused as a
    // whole. The last check shows that neither refusal changed a state.
    EXPECT_FALSE(frame->restorePaneStates(QVariantList{list[0], list[1]}));
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    EXPECT_FALSE(frame->restorePaneStates(QVariant()));
    EXPECT_EQ(frame->state(0), CFrame::PS_COLLAPSED);
}

TEST_F(CPaneSplitterTest, MisuseIsRefused)
{
    build(400, true);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // An index out of range gives the same value as an expanded pane, so a caller can't tell the
    // two apart by the result; the assertion message is the one sign of it.
    EXPECT_EQ(frame->state(7), CFrame::PS_EXPANDED);
    EXPECT_EQ(frame->state(-1), CFrame::PS_EXPANDED);
    EXPECT_EQ(capture.lines().filter("ASSERT(0)").size(), 2);
    capture.clear();
    QStackedWidget late;
    const int nCount = frame->count();
    // With the stub in place the set of panes is closed, and a late one isn't taken in: neither
    // the count nor the index of the widget changes.
    frame->addWidget(&late);
    EXPECT_EQ(frame->count(), nCount);
    EXPECT_EQ(frame->indexOf(&late), -1);
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    QWidget* pStub = frame->stub();
    frame->enableStub();
    // A second call keeps the stub that is there, so pointers to it stay good and no second one
    // appears.
    EXPECT_EQ(frame->stub(), pStub);
    EXPECT_FALSE(frame->expand(9, true, true));
    // expanding an expanded pane changes nothing
    EXPECT_FALSE(frame->expand(0, true, true));
}

TEST_F(CPaneSplitterTest, HandlesOff)
{
    frame = std::make_unique<CStubbedFrame>();
    // The property is set ahead of the panes, since each added widget brings a handle with it.
    frame->setProperty("splitterHandlesOff", true);
    for (int i = 0; i < 3; ++i)
    {
        panes[i] = makePane(frame.get(), i, 100);
        frame->addWidget(panes[i].pStack);
    }
    frame->resize(240, 450);
    show();
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(frame->handle(i)->maximumSize(), QSize(0, 0));
        EXPECT_EQ(frame->handle(i)->height(), 0);
    }
    // Handles without height leave the full 450 to the panes; with handles of any thickness the
    // sum would be smaller.
    EXPECT_EQ(frame->sizes()[0] + frame->sizes()[1] + frame->sizes()[2], 450);
}

TEST_F(CPaneSplitterTest, PanesThatArriveThroughTheSplitterItselfAreTakenInAlike)
{
    frame = std::make_unique<CStubbedFrame>();
    for (int i = 0; i < 3; ++i)
    {
        panes[i] = makePane(frame.get(), i, 100);
        // QSplitter's addWidget isn't virtual, so the cast calls the base version and goes past
        // the frame's own. The frame has to notice the new pane by another route and still number
        // it the same way.
        static_cast<QSplitter*>(frame.get())->addWidget(panes[i].pStack);
    }
    frame->resize(240, 450);
    show();
    EXPECT_EQ(panes[2].pCollapse->property("splitterExpander").toInt(), -3);
    EXPECT_EQ(panes[1].pExpand->property("splitterExpander").toInt(), 2);
    EXPECT_EQ(panes[0].pHeader0->property("__SPLITTERPANE_CFrame_pane_number").toInt(), 1);
    // The state is there without any expand call, so it was set when the pane was taken in.
    EXPECT_EQ(panes[1].pStack->property("__SPLITTERPANE_CFrame_pane_panestate"), QVariant(0));
    panes[2].pCollapse->click();
    runAnimation();
    EXPECT_EQ(frame->state(2), CFrame::PS_COLLAPSED);
}

TEST_F(CPaneSplitterTest, AFormLoadedByTheUiLoaderGetsTheSameNumbers)
{
    class CLoader : public QUiLoader
    {
    public:
        QWidget* createWidget(const QString& strClass, QWidget* pParent, const QString& strName) override
        {
            // The loader can't build this class by itself, so the frame is made here and every
            // other class goes to the base. The name must be set by hand, as the test finds the
            // frame by it.
            if (strClass == "PANESPLITTER::CFrame")
            {
                auto* p = new CFrame(pParent);
                p->setObjectName(strName);
                return p;
            }
            return QUiLoader::createWidget(strClass, pParent, strName);
        }
    } loader;
    // The form names the frame as a custom widget that extends QSplitter. Its panes therefore
    // arrive while the form is being built, with no call from this test to the frame's own
    // methods.
    QByteArray ui = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Form</class>
<widget class="QWidget" name="Form"><layout class="QVBoxLayout" name="l">
<item><widget class="PANESPLITTER::CFrame" name="splitter"><property name="orientation"><enum>Qt::Vertical</enum></property>
)";
    // Both placeholders are the same in each pane, -1000 and 1000, and the names end in a
    // zero-based number. So collapse1 must become -2 and expand0 must become 1.
    for (int i = 0; i < 2; ++i)
        ui += QStringLiteral(R"(<widget class="QStackedWidget" name="pane%1">
<widget class="QWidget" name="p%1a"><layout class="QVBoxLayout" name="la%1"><item>
<widget class="QPushButton" name="collapse%1"><property name="splitterExpander" stdset="0"><number>-1000</number></property></widget>
</item></layout></widget>
<widget class="QWidget" name="p%1b"><layout class="QVBoxLayout" name="lb%1"><item>
<widget class="QPushButton" name="expand%1"><property name="splitterExpander" stdset="0"><number>1000</number></property></widget>
</item></layout></widget></widget>
)")
                  .arg(i)
                  .toUtf8();
    ui += R"(</widget></item></layout></widget>
<customwidgets><customwidget><class>PANESPLITTER::CFrame</class><extends>QSplitter</extends><header>CPaneSplitter.h</header><container>1</container></customwidget></customwidgets>
</ui>)";
    QBuffer buffer(&ui);
    // The form is loaded without a parent, so the pointer owns it and everything in it.
    std::unique_ptr<QWidget> form(loader.load(&buffer));
    ASSERT_NE(form, nullptr) << loader.errorString().toStdString();
    auto* pFrame = form->findChild<CFrame*>("splitter");
    ASSERT_NE(pFrame, nullptr);
    ASSERT_EQ(pFrame->count(), 2);
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->findChild<QPushButton*>("collapse1")->property("splitterExpander").toInt(), -2);
    EXPECT_EQ(form->findChild<QPushButton*>("expand0")->property("splitterExpander").toInt(), 1);
    EXPECT_EQ(form->findChild<QStackedWidget*>("pane1")->property("__SPLITTERPANE_CFrame_pane_panestate"), QVariant(0));
}

// ---- the stub's painting and the animation page ----

TEST_F(CPaneSplitterTest, TheStubIsAGradientWithTheLogo)
{
    QImage image(200, 60, QImage::Format_ARGB32);
    QWidget stub;
    stub.resize(200, 60);
    class CPainted : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        // The drawing function works on any widget that is being painted, so it can be tested
        // without a splitter.
        void paintEvent(QPaintEvent*) override { PANESPLITTER::g_drawStub(this); }
    } painted;
    painted.resize(200, 60);
    // Both pictures need the same pixel format, or equal colours could compare as different
    // values.
    image = painted.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(236, 241, 248));
    const QColor bottom = image.pixelColor(0, 59);
    // The last row may miss the gradient's end colour by a little rounding, so two steps are
    // allowed; the first row has to match exactly.
    EXPECT_NEAR(bottom.red(), 205, 2);
    EXPECT_NEAR(bottom.green(), 210, 2);
    EXPECT_NEAR(bottom.blue(), 213, 2);
    const QImage logo = CSettings::getInstance().pixmap(CSettings::IMG_TREE_TV_LOGO_STUB).toImage();
    ASSERT_EQ(logo.size(), QSize(64, 16));
    // centred: (200 - 64) / 2 = 68 across; (60 - 16) / 2 = 22 down
    int nDiffer = 0;
    // Just the fully opaque logo pixels are compared, since a half transparent one is mixed with
    // the gradient below it.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            if (qAlpha(logo.pixel(x, y)) == 255 && image.pixel(68 + x, 22 + y) != logo.pixel(x, y))
                ++nDiffer;
    EXPECT_EQ(nDiffer, 0);
    // a low stub: the logo's top stays at 10; under 11 pixels no logo at all
    painted.resize(200, 20);
    image = painted.grab().toImage();
    bool bLogoRow9 = false, bLogoRow10 = false;
    // The gradient changes from top to bottom only, so the column at x = 0, outside the logo,
    // gives the plain background of every row.
    const QImage plain = image.copy(0, 0, 1, 20);
    for (int x = 68; x < 132; ++x)
    {
        bLogoRow9 = bLogoRow9 || image.pixel(x, 9) != plain.pixel(0, 9);
        bLogoRow10 = bLogoRow10 || image.pixel(x, 10) != plain.pixel(0, 10);
    }
    EXPECT_FALSE(bLogoRow9);
    EXPECT_TRUE(bLogoRow10);
    painted.resize(200, 10);
    image = painted.grab().toImage();
    for (int x = 0; x < 200; ++x)
        EXPECT_EQ(image.pixel(x, 5), image.pixel(0, 5));
}

namespace
{
QImage renderChildren(QWidget* pw)
{
    QImage image(pw->size(), QImage::Format_ARGB32);
    // Spots that no child paints stay transparent instead of holding leftover memory, which makes
    // the pictures of two different pages comparable pixel by pixel.
    image.fill(Qt::transparent);
    pw->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

TEST_F(CPaneSplitterTest, TheAnimationPageOfACollapseFromStartToEnd)
{
    build(3 * 200 + 8, false);
    show();
    QStackedWidget* psw = panes[0].pStack;
    // The picture has to be taken first: creating the animation page makes that page the current
    // one.
    const QImage expanded = renderChildren(psw->widget(0));
    // The test makes the page without going through expand, so it sets the remembered height by
    // hand.
    psw->setProperty("__SPLITTERPANE_CFrame_pane_expanded_height", psw->height());
    const QRect rcArrow(panes[0].pCollapse->mapTo(psw, QPoint(0, 0)), panes[0].pCollapse->size());
    // The page adds itself to the stack and becomes current. The two heights are the one it moves
    // to and the one it comes from: here from the present height to 20, in an expand the other way
    // round.
    auto* pPage = new PANESPLITTER::CAnimPane(psw, false, c_nHeader, psw->height());
    ASSERT_EQ(psw->count(), 3);
    ASSERT_EQ(psw->currentWidget(), pPage);
    EXPECT_TRUE(pPage->hasTurningPicture());
    pPage->resize(psw->size());
    pPage->slot_doAnimation(0);
    // value 0: exactly the expanded pane
    if (!tz::test::grabFolder().isEmpty())
    {
        expanded.save(tz::test::grabFolder() + "/dbg_expanded.png");
        renderChildren(pPage).save(tz::test::grabFolder() + "/dbg_page0.png");
    }
    EXPECT_EQ(renderChildren(pPage), expanded);

    // value 1, at the collapsed height: the collapsed header alone; the arrow turned a quarter
    psw->widget(1)->resize(psw->width(), c_nHeader);
    QImage collapsedHeader = renderChildren(psw->widget(1)).copy(0, 0, psw->width(), c_nHeader);
    pPage->resize(psw->width(), c_nHeader);
    pPage->slot_doAnimation(1);
    const QImage end = renderChildren(pPage);
    if (!tz::test::grabFolder().isEmpty())
    {
        end.save(tz::test::grabFolder() + "/dbg_end.png");
        collapsedHeader.save(tz::test::grabFolder() + "/dbg_header1.png");
    }
    // outside the turned arrow the collapsed header shows unchanged
    int nDiffer = 0;
    for (int y = 0; y < c_nHeader; ++y)
        for (int x = 0; x < psw->width(); ++x)
            if (!rcArrow.adjusted(-3, -3, 3, 3).contains(x, y) && end.pixel(x, y) != collapsedHeader.pixel(x, y))
                ++nDiffer;
    EXPECT_EQ(nDiffer, 0);
}

TEST_F(CPaneSplitterTest, TheMarkedWidgetTurnsByTheDirection)
{
    build(3 * 200 + 8, false);
    show();
    QStackedWidget* psw = panes[1].pStack;
    // an arrow that is asymmetric enough to see its turn: a bar along its top edge
    auto* pArrow = panes[1].pCollapse;
    // Without text the bar is the one dark thing in the button, so a dark pixel tells where the
    // bar has gone.
    pArrow->setText(QString());
    pArrow->setStyleSheet("border: none; background: transparent; border-top: 4px solid black");
    QApplication::processEvents();
    psw->setProperty("__SPLITTERPANE_CFrame_pane_expanded_height", psw->height());
    const QRect rcArrow(pArrow->mapTo(psw, QPoint(0, 0)), pArrow->size());
    auto* pPage = new PANESPLITTER::CAnimPane(psw, false, c_nHeader, psw->height());
    pPage->resize(psw->size());
    pPage->slot_doAnimation(1);
    const QImage turned = renderChildren(pPage);
    if (!tz::test::grabFolder().isEmpty())
        turned.save(tz::test::grabFolder() + "/dbg_turned.png");
    // turned by -90 degrees the bar along the top lies along the left edge
    const QPoint ptLeftMiddle = rcArrow.topLeft() + QPoint(1, rcArrow.height() / 2);
    const QPoint ptTopMiddle = rcArrow.topLeft() + QPoint(rcArrow.width() / 2, 1);
    EXPECT_LT(qGray(turned.pixel(ptLeftMiddle)), 60);
    EXPECT_GT(qGray(turned.pixel(ptTopMiddle)), 60);

    // an expand turns the other way: the bar ends on the right
    build(3 * 200 + 8, false);
    show();
    frame->expand(1, false, false);
    QApplication::processEvents();
    // The earlier stack and button went with the old frame, so both are fetched from the new one.
    psw = panes[1].pStack;
    pArrow = panes[1].pExpand;
    pArrow->setText(QString());
    pArrow->setStyleSheet("border: none; background: transparent; border-top: 4px solid black");
    QApplication::processEvents();
    const QRect rcExpand(pArrow->mapTo(psw, QPoint(0, 0)), pArrow->size());
    // The pane is collapsed at this point, so the page starts from the header's height and takes
    // the arrow from the expand button. The turn is +90 degrees, which carries the top edge to the
    // right.
    auto* pOpening = new PANESPLITTER::CAnimPane(psw, true, 200, c_nHeader);
    pOpening->resize(psw->width(), c_nHeader);
    pOpening->slot_doAnimation(1);
    const QImage opened = renderChildren(pOpening);
    EXPECT_LT(qGray(opened.pixel(rcExpand.topRight() + QPoint(-1, rcExpand.height() / 2))), 60);

    // without a marked widget nothing turns
    build(3 * 200 + 8, false);
    show();
    // Each page has its own marked button, so both marks have to go, and before the page is made,
    // which looks for them then.
    panes[2].pCollapse->setProperty("splitterExpandAnimation_rotate", false);
    panes[2].pExpand->setProperty("splitterExpandAnimation_rotate", false);
    panes[2].pStack->setProperty("__SPLITTERPANE_CFrame_pane_expanded_height", panes[2].pStack->height());
    auto* pPlain = new PANESPLITTER::CAnimPane(panes[2].pStack, false, c_nHeader, panes[2].pStack->height());
    EXPECT_FALSE(pPlain->hasTurningPicture());
}

TEST_F(CPaneSplitterTest, AFloatingWidgetStaysVisibleAsALabelThatFollowsThePage)
{
    QWidget window;
    window.resize(300, 500);
    auto* pFrame = new CFrame(&window);
    pFrame->setGeometry(0, 0, 300, 500);
    SPane pane = makePane(pFrame, 0, 100);
    // a floating panel over a place holder in the body
    auto* pBodyLayout = new QVBoxLayout(pane.pBody);
    auto* pFloating = new QLabel("плавающая");
    pFloating->setProperty("layoutOption_popup", true);
    pFloating->setProperty("layoutOption_hiResize", "60,20");
    // The floating panel is a child of the window, not of the pane, so a picture of the pane lacks
    // it. This mark asks the animation page to stand in for it with a label.
    pFloating->setProperty("splitterExpandAnimation_popup", true);
    pBodyLayout->addWidget(pFloating);
    pFrame->addWidget(pane.pStack);
    SPane other = makePane(pFrame, 1, 100);
    pFrame->addWidget(other.pStack);
    // The option is applied once the pane hangs in the window, because the panel is moved to the
    // window it finds above it at that moment.
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(pFloating));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    ASSERT_TRUE(pFloating->isVisible());
    const QPoint ptBefore = pFloating->pos();

    ASSERT_TRUE(pFrame->expand(0, false, true));
    auto* pPage = qobject_cast<PANESPLITTER::CAnimPane*>(pane.pStack->currentWidget());
    ASSERT_NE(pPage, nullptr);
    ASSERT_EQ(pPage->popups().size(), 1);
    QLabel* pLabel = pPage->popups()[0];
    EXPECT_TRUE(pLabel->isVisible());
    // The label has the same parent and position as the panel it stands for, so nothing jumps when
    // the animation starts.
    EXPECT_EQ(pLabel->parentWidget(), &window);
    EXPECT_EQ(pLabel->pos(), ptBefore);
    // the page moves (the pane below the first keeps its top edge, a resize of the page moves the label)
    pane.pStack->move(pane.pStack->x(), pane.pStack->y() + 10);
    // Moving the stack alone isn't what shifts the label: it works out its place anew when the
    // page is resized, and then follows the 10 pixels.
    pPage->resize(pPage->width(), pPage->height() - 10);
    EXPECT_EQ(pLabel->pos(), ptBefore + QPoint(0, 10));
    while (pFrame->isAnimating())
        advanceAndTick(clock, 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The headers and bodies are deeper in the tree, so a search of the direct children finds the
    // real panel and would also find a label that had been left behind.
    EXPECT_EQ(window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1); // only the real one
}

TEST_F(CPaneSplitterTest, LookedAt)
{
    build(3 * 130 + 60, true);
    show();
    frame->expand(1, false, false);
    QApplication::processEvents();
    tz::test::grabWidget(frame.get(), "pane_splitter");

    // the animation page halfway through a collapse of the first pane
    frame->expand(2, false, false);
    QApplication::processEvents();
    ASSERT_TRUE(frame->expand(0, false, true));
    // curve 2 is at 0.5 after 10 % of the 400 ms
    advanceAndTick(clock, 40);
    auto* pPage = qobject_cast<PANESPLITTER::CAnimPane*>(panes[0].pStack->currentWidget());
    ASSERT_NE(pPage, nullptr);
    EXPECT_NEAR(pPage->value(), 0.5, 0.01);
    QApplication::processEvents();
    tz::test::grabWidget(frame.get(), "pane_splitter_collapse_half");
    // At the end the three panes are collapsed, and the last picture shows the stub filling the
    // rest.
    runAnimation();
    tz::test::grabWidget(frame.get(), "pane_splitter_stub");
}
