// The slide show's interval picker: the choices and the milliseconds they announce, the list's roll open
// and shut, clicks, focus and hiding, the hover highlight's steps and what the open list looks like.

#include <QApplication>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Gui/CAnimationTimer.h"
#include "Gui/CSpinBoxPopup.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// A panel with the picker control at its bottom, as the slide show lays it out.
struct SPanel
{
    QWidget window;
    CWidgetBoxPopup* pControl = nullptr;

    SPanel()
    {
        window.resize(120, 200);
        window.move(100, 300);
        auto* pLayout = new QVBoxLayout(&window);
        pLayout->addStretch();
        pControl = new CWidgetBoxPopup;
        pControl->setFixedSize(40, 20);
        pLayout->addWidget(pControl);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    CSpinBoxPopup* list() const { return pControl->popup(); }
};

void hover(QWidget* pWidget, QEvent::Type eType, const QPoint& pt)
{
    QHoverEvent event(eType, pt, pWidget->mapToGlobal(pt), QPoint(-1, -1));
    QApplication::sendEvent(pWidget, &event);
}

void tickHover(CSpinBoxPopup* pList)
{
    QMetaObject::invokeMethod(pList, "slot_Timer", Qt::DirectConnection);
}

QList<int> levels(const CSpinBoxPopup* pList, std::initializer_list<int> lstItems)
{
    QList<int> lst;
    for (int i : lstItems)
        lst << pList->itemLevel(i);
    return lst;
}

class SpinBoxPopupTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(prepareSettingsServices()); }

    // Lets the roll run to its end, one clock tick per 30 ms; the heights it passed through.
    QList<int> runRoll(CSpinBoxPopup* pList)
    {
        QList<int> lstHeights;
        for (int i = 0; i < 40 && pList->isRolling(); ++i)
        {
            advanceAndTick(m_clock, 30);
            lstHeights << pList->height();
        }
        return lstHeights;
    }

    CManualTickClock m_clock;
};
} // namespace

TEST_F(SpinBoxPopupTest, ChoicesAnnounceTheirMilliseconds)
{
    CWidgetBoxPopup control;
    QSignalSpy spy(&control, &CWidgetBoxPopup::signal_changedValue);
    EXPECT_EQ(control.currentIndex(), -1);
    // Stepping to shorter intervals from the top walks the whole list.
    control.slot_setCurrentIndex(0);
    for (int i = 0; i < 12; ++i)
        control.slot_minus();
    QList<int> lstValues;
    for (const QList<QVariant>& args : spy)
        lstValues << args.at(0).toInt();
    EXPECT_EQ(lstValues, (QList<int>{-1, 20000, 15000, 10000, 6000, 5000, 4000, 3000, 2000, 1000}));
    EXPECT_EQ(control.currentIndex(), 9);

    const struct
    {
        const char* szAction;
        int nIndex;
        int nIndexAfter;
        QList<int> lstEmitted;
    } cases[] = {
        {"set 42", 42, 9, {}},       // already 9
        {"set 4", 4, 4, {6000}},
        {"set 42", 42, 9, {1000}},
        {"set -3", -3, 0, {-1}},
        {"set 0", 0, 0, {}},
        {"plus at 0", -100, 0, {}},
        {"minus", 100, 1, {20000}},
        {"plus", -100, 0, {-1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szAction);
        spy.clear();
        if (c.nIndex == 100)
            control.slot_minus();
        else if (c.nIndex == -100)
            control.slot_plus();
        else
            control.slot_setCurrentIndex(c.nIndex);
        EXPECT_EQ(control.currentIndex(), c.nIndexAfter);
        QList<int> lst;
        for (const QList<QVariant>& args : spy)
            lst << args.at(0).toInt();
        EXPECT_EQ(lst, c.lstEmitted);
    }

    const struct
    {
        QString strText;
        int nValue;
    } values[] = {{QString(QChar(0x221E)), -1}, {"20", 20000}, {"1", 1000}, {"0", 0}, {"-2", -2}, {"x", -1}};
    for (const auto& v : values)
        EXPECT_EQ(CWidgetBoxPopup::itemValue(v.strText), v.nValue) << v.strText.toStdString();
}

TEST_F(SpinBoxPopupTest, TheListIsAFramelessWindowOfTenRows)
{
    CWidgetBoxPopup control;
    CSpinBoxPopup* pList = control.popup();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->objectName(), QStringLiteral("_CSpinBoxPopup"));
    EXPECT_TRUE(pList->windowFlags().testFlag(Qt::Window));
    EXPECT_TRUE(pList->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(pList->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(pList->testAttribute(Qt::WA_Hover));
    ASSERT_EQ(pList->itemCount(), 10);
    QStringList lstTexts;
    for (int i = 0; i < pList->itemCount(); ++i)
        lstTexts << pList->itemText(i);
    EXPECT_EQ(lstTexts, (QStringList{QString(QChar(0x221E)), "20", "15", "10", "6", "5", "4", "3", "2", "1"}));
    pList->resize(40, 120);
    EXPECT_EQ(pList->itemRect(3), QRect(0, 36, 39, 11));
    EXPECT_EQ(pList->itemAt(QPoint(5, 36)), 3);
    EXPECT_EQ(pList->itemAt(QPoint(5, 46)), 3);
    EXPECT_EQ(pList->itemAt(QPoint(5, 47)), -1); // the gap between two rows
    EXPECT_EQ(pList->itemAt(QPoint(39, 40)), -1);
    EXPECT_EQ(pList->itemAt(QPoint(5, 119)), -1);
    EXPECT_TRUE(pList->isClosedOrClosing());
    EXPECT_FALSE(pList->isVisible());
}

TEST_F(SpinBoxPopupTest, TheListRollsUpwardFromTheControlAndBackDown)
{
    SPanel panel;
    CSpinBoxPopup* pList = panel.list();
    panel.pControl->slot_in_out();
    const QPoint ptAnchor = panel.pControl->mapToGlobal(QPoint(0, panel.pControl->height()));
    EXPECT_TRUE(pList->isVisible());
    EXPECT_TRUE(pList->isRolling());
    EXPECT_EQ(pList->width(), panel.pControl->width());
    // A toggle during the roll changes nothing.
    panel.pControl->slot_in_out();
    EXPECT_FALSE(pList->isClosedOrClosing());

    const QList<int> lstOpening = runRoll(pList);
    ASSERT_GE(lstOpening.size(), 16);
    EXPECT_LE(lstOpening.size(), 17);
    EXPECT_EQ(lstOpening.last(), 120);
    EXPECT_GT(*std::max_element(lstOpening.begin(), lstOpening.end()), 120); // the overshoot
    EXPECT_EQ(pList->geometry(), QRect(ptAnchor.x(), ptAnchor.y() - 120, panel.pControl->width(), 120));
    // Half-way the height is the curve's: the bottom edge stays on the control's bottom line.
    EXPECT_EQ(lstOpening.at(7), qRound(120 * CTimeLine::easedValue(5, 240.0 / 500)));

    panel.pControl->slot_in_out();
    EXPECT_TRUE(pList->isClosedOrClosing());
    EXPECT_TRUE(pList->isRolling());
    advanceAndTick(m_clock, 250);
    EXPECT_EQ(pList->geometry().bottom(), ptAnchor.y() - 1);
    panel.pControl->slot_in_out(); // ignored while closing
    EXPECT_TRUE(pList->isClosedOrClosing());
    runRoll(pList);
    EXPECT_FALSE(pList->isVisible());

    // Closed, the toggle opens it again.
    panel.pControl->slot_in_out();
    EXPECT_TRUE(pList->isVisible());
    EXPECT_FALSE(pList->isClosedOrClosing());
    runRoll(pList);
}

TEST_F(SpinBoxPopupTest, ClicksFocusAndHidingCloseTheList)
{
    SPanel panel;
    CSpinBoxPopup* pList = panel.list();
    QSignalSpy spy(panel.pControl, &CWidgetBoxPopup::signal_changedValue);
    auto open = [&]
    {
        panel.pControl->slot_in_out();
        runRoll(pList);
        ASSERT_TRUE(pList->isVisible());
        ASSERT_FALSE(pList->isClosedOrClosing());
    };
    open();
    // The gap between two rows: nothing.
    QTest::mouseClick(pList, Qt::LeftButton, {}, QPoint(10, 23));
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_FALSE(pList->isClosedOrClosing());
    // A row: its value, and the list rolls shut.
    QTest::mouseClick(pList, Qt::LeftButton, {}, QPoint(10, 12 * 3 + 5));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 10000);
    EXPECT_EQ(panel.pControl->currentIndex(), 3);
    EXPECT_TRUE(pList->isClosedOrClosing());
    runRoll(pList);
    EXPECT_FALSE(pList->isVisible());

    // Losing the focus rolls it shut.
    open();
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(pList, &out);
    EXPECT_TRUE(pList->isClosedOrClosing());
    EXPECT_TRUE(pList->isRolling());
    runRoll(pList);

    // Hiding the control hides the open list at once.
    open();
    panel.window.hide();
    EXPECT_FALSE(pList->isVisible());
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(SpinBoxPopupTest, TheHoveredRowRisesAndTheOthersFall)
{
    CWidgetBoxPopup control;
    CSpinBoxPopup* pList = control.popup();
    pList->resize(40, 120);
    hover(pList, QEvent::HoverEnter, QPoint(10, 12 * 2 + 3));
    EXPECT_EQ(pList->hoveredIndex(), 2);
    EXPECT_TRUE(pList->isHoverTimerActive());
    tickHover(pList);
    EXPECT_EQ(levels(pList, {1, 2, 3}), (QList<int>{-1, 3, -1}));
    tickHover(pList);
    EXPECT_EQ(levels(pList, {1, 2, 3}), (QList<int>{-1, 6, -1}));
    EXPECT_TRUE(pList->isHoverTimerActive());
    tickHover(pList); // nothing moves any more
    EXPECT_EQ(levels(pList, {1, 2, 3}), (QList<int>{-1, 6, -1}));
    EXPECT_FALSE(pList->isHoverTimerActive());

    // The next row: it rises from -1 to 8 while the old one falls a level per tick.
    hover(pList, QEvent::HoverMove, QPoint(10, 12 * 3 + 3));
    QList<QList<int>> lstSteps;
    for (int i = 0; i < 6; ++i)
    {
        tickHover(pList);
        lstSteps << levels(pList, {2, 3});
    }
    EXPECT_EQ(lstSteps, (QList<QList<int>>{{5, 2}, {4, 5}, {3, 8}, {2, 8}, {1, 8}, {0, 8}}));
    // Moving within the row changes nothing; the gap counts as no row.
    hover(pList, QEvent::HoverMove, QPoint(20, 12 * 3 + 8));
    EXPECT_EQ(pList->hoveredIndex(), 3);
    hover(pList, QEvent::HoverMove, QPoint(20, 12 * 4 - 1));
    EXPECT_EQ(pList->hoveredIndex(), -1);
    // Re-lit while falling, a row ends above 6: row 3 falls from 8 to 4, then rises by 3.
    hover(pList, QEvent::HoverMove, QPoint(20, 12 * 2 + 3));
    for (int i = 0; i < 4; ++i)
        tickHover(pList);
    EXPECT_EQ(levels(pList, {2, 3}), (QList<int>{6, 4}));
    hover(pList, QEvent::HoverMove, QPoint(20, 12 * 3 + 3));
    tickHover(pList);
    EXPECT_EQ(levels(pList, {2, 3}), (QList<int>{5, 7}));
    hover(pList, QEvent::HoverLeave, QPoint(-1, -1));
    EXPECT_EQ(pList->hoveredIndex(), -1);
    for (int i = 0; i < 12; ++i)
        tickHover(pList);
    EXPECT_EQ(pList->itemLevel(3), 0);
    EXPECT_FALSE(pList->isHoverTimerActive());
}

TEST_F(SpinBoxPopupTest, TheOpenListIsDrawnBlackWithGreyRowsAndALitRow)
{
    SPanel panel;
    CSpinBoxPopup* pList = panel.list();
    panel.pControl->setFixedSize(40, 20);
    panel.pControl->slot_in_out();
    runRoll(pList);
    hover(pList, QEvent::HoverEnter, QPoint(10, 12 * 4 + 3));
    tickHover(pList);
    tickHover(pList);
    ASSERT_EQ(pList->size(), QSize(40, 120));
    const QImage image = pList->grab().toImage().convertToFormat(QImage::Format_RGB32);
    grabWidget(pList, QStringLiteral("spin_box_popup_open"));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(160, 160, 160));
    EXPECT_EQ(QColor(image.pixel(39, 60)), QColor(160, 160, 160));
    EXPECT_EQ(QColor(image.pixel(20, 119)), QColor(Qt::black)); // the bottom line
    EXPECT_EQ(QColor(image.pixel(1, 23)), QColor(Qt::black));   // a gap
    // The lit row (level 6, at rest): a highlight of (w - 1) · 6 / 6 by 11 in grey 80.
    EXPECT_EQ(QColor(image.pixel(2, 12 * 4 + 1)), QColor(80, 80, 80));
    // Its text glows white; the other rows' texts are grey, never brighter than (150, 150, 150).
    auto brightest = [&](int nRow)
    {
        int nMax = 0;
        for (int y = 12 * nRow + 1; y < 12 * nRow + 11; ++y)
            for (int x = 1; x < 39; ++x)
                nMax = qMax(nMax, qGray(image.pixel(x, y)));
        return nMax;
    };
    EXPECT_GT(brightest(4), 230);
    for (int nRow : {0, 1, 5, 9})
    {
        EXPECT_GT(brightest(nRow), 90) << nRow;
        EXPECT_LE(brightest(nRow), 150) << nRow;
    }
    // The infinity sign in the larger font.
    EXPECT_EQ(CSettings::getInstance().value(CSettings::SETTING_ID(104), QString()).value<QFont>().pixelSize(), 15);
    EXPECT_EQ(CSettings::getInstance().value(CSettings::SETTING_FONT_96, QString()).value<QFont>().pixelSize(), 10);
}

TEST_F(SpinBoxPopupTest, AListWithoutParentAndAControlWithoutListAssert)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CSpinBoxPopup orphan(nullptr);
    EXPECT_EQ(orphan.itemCount(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));

    CWidgetBoxPopup control;
    control.slot_setCurrentIndex(2);
    QSignalSpy spy(&control, &CWidgetBoxPopup::signal_changedValue);
    delete control.popup();
    capture.clear();
    control.slot_setCurrentIndex(5);
    control.slot_minus();
    control.slot_in_out();
    EXPECT_EQ(control.currentIndex(), 2);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(capture.lines().filter(QStringLiteral("ASSERT(0) == 0")).size(), 3);
}
