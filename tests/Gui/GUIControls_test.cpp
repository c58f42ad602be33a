// The kit's small controls: the dependency objects of a form, the panel spin boxes that tidy a zero, the
// hint inside an empty edit, the search fields and their clear button, the date edit's pop-up, the angle
// dial and the panel set-up helpers.

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CCmdManager.h"
#include "Gui/CGUIControls.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

namespace
{
// These tests put each control into a known state, act on it through setters, sent events or test
// key presses, and read the result back from public state or from grabbed pixels. Spin box texts
// are reached through the inner QLineEdit, which editOf() finds as a child and which would be null
// if there were none. Tests of refused input create a logging switch and then a message capture,
// and count the assertion lines. The set-up helpers return the control they were given, or null
// for another class. Where exposure, painting or key focus matters, the test shows the window and
// waits before it checks.
QLineEdit* editOf(QAbstractSpinBox& box)
{
    return box.findChild<QLineEdit*>();
}

// The button has two owners, the unique_ptr and the Qt parent. That works only if the pointer is
// destroyed before the parent: the button then leaves the parent's child list. Declare the parent
// first, or the button is deleted twice.
std::unique_ptr<QPushButton> checkable(QWidget* pParent)
{
    auto pButton = std::make_unique<QPushButton>(pParent);
    pButton->setCheckable(true);
    return pButton;
}

// The grey of the dial's pen, with some room for anti-aliasing.
bool isPen(QRgb rgb)
{
    // Red and green must each lie from 53 to 171, so white at 255 fails while a pen pixel blended
    // lightly with it still passes. Blue is not looked at.
    return qAlpha(rgb) > 100 && qAbs(qRed(rgb) - 112) < 60 && qAbs(qGreen(rgb) - 112) < 60;
}
} // namespace

TEST(CDepsTest, OneCheckedLeavesOnlyTheClickedButtonOrNone)
{
    QWidget form;
    auto a = checkable(&form), b = checkable(&form), c = checkable(&form);
    auto* pDeps = new CDeps_OneChecked(&form);
    for (QPushButton* p : {a.get(), b.get(), c.get()})
        pDeps->addButton(p);
    a->click();
    b->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(c->isChecked());
    // The second click on b leaves nothing checked. An exclusive QButtonGroup would keep b checked
    // here, so it can't stand in for this class.
    b->click();
    EXPECT_FALSE(a->isChecked() || b->isChecked() || c->isChecked());

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // A push button is not checkable by default, so this one is refused, as is the null pointer.
    // Each refusal logs one line, which makes two, and the list stays at a, b and c.
    QPushButton plain(&form);
    pDeps->addButton(&plain);
    pDeps->addButton(nullptr);
    EXPECT_EQ(capture.lines().filter("ASSERT(0)").size(), 2);
    EXPECT_EQ(pDeps->buttons().size(), 3);
}

TEST(CDepsTest, OneShowOneDisabledDisablesTheLastVisibleWidget)
{
    QWidget form;
    auto* pLayout = new QVBoxLayout(&form);
    // Created without a parent: adding them to the form's layout makes the form their parent and
    // owner.
    auto* pFirst = new QPushButton("1");
    auto* pSecond = new QPushButton("2");
    pLayout->addWidget(pFirst);
    pLayout->addWidget(pSecond);
    auto* pDeps = new CDeps_OneShow_OneDisabled(&form);
    pDeps->addWidget(pFirst);
    pDeps->addWidget(pSecond);
    form.show();
    // With the first hidden, the second is the only visible one and gets disabled; showing the
    // first again must enable both.
    pFirst->hide();
    EXPECT_FALSE(pSecond->isEnabled());
    pFirst->show();
    EXPECT_TRUE(pFirst->isEnabled());
    EXPECT_TRUE(pSecond->isEnabled());

    QWidget lone;
    auto* pOnly = new QPushButton("only", &lone);
    (new CDeps_OneShow_OneDisabled(&lone))->addWidget(pOnly);
    lone.show();
    EXPECT_FALSE(pOnly->isEnabled());
    pOnly->hide();
    // Enabling the button while it is hidden clears the earlier result, so the last check passes
    // only if showing it disables it anew.
    pOnly->setEnabled(true);
    pOnly->show();
    EXPECT_FALSE(pOnly->isEnabled());
}

TEST(CSpinBoxTest, AZeroTextIsTidied)
{
    tz::test::CRussianLocale russian;
    CSpinBox spin;
    ASSERT_NE(editOf(spin), nullptr);
    EXPECT_EQ(editOf(spin)->maxLength(), 4);
    EXPECT_EQ(spin.styleSheet(), QString("QSpinBox { border: none; background-color:transparent; } "));
    for (auto [szIn, szOut] : {std::pair{"00", "0"}, {"000", "0"}, {"-0", "0"}, {"5", "5"}, {"0", "0"}})
    {
        // setText() emits textChanged even though nobody typed, and the text is read back without
        // running the event loop, so the tidying has to happen inside this call.
        editOf(spin)->setText(szIn);
        EXPECT_EQ(editOf(spin)->text(), QString(szOut)) << szIn;
    }
}

TEST(CSpinBoxTest, ADoubleSpinBoxTidiesByItsRangeAndDecimals)
{
    // The expected texts have a decimal comma, so the locale has to be in place before any box is
    // created.
    tz::test::CRussianLocale russian;
    // An empty text becomes a zero with the box's decimals: 0,00 for two, 0 for none. Up to 2,
    // "1,5" stays but "1" and "12,5" fall to 0,00; up to 100, "15,25" stays. The starting values
    // are not zero, so a box that merely showed its value again would give 1,00 and fail.
    struct
    {
        int nDecimals;
        double dMax;
        double dValue;
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {2, 2.0, 1.0, "", "0,00"},     {2, 2.0, 1.0, "1,5", "1,5"},         {2, 2.0, 1.0, "1", "0,00"},
        {2, 2.0, 1.0, "12,5", "0,00"}, {2, 100.0, 15.25, "15,25", "15,25"}, {2, 100.0, 15.25, "0", "0,00"},
        {0, 100.0, 5.0, "", "0"},      {0, 100.0, 5.0, "7", "7"},
    };
    for (const auto& c : cases)
    {
        // A new box for each case, because a line edit emits no textChanged when it is given the
        // text it already holds.
        CDoubleSpinBox spin;
        spin.setDecimals(c.nDecimals);
        spin.setRange(0, c.dMax);
        spin.setValue(c.dValue);
        editOf(spin)->setText(c.szIn);
        EXPECT_EQ(editOf(spin)->text(), QString(c.szOut)) << c.szIn << " up to " << c.dMax;
    }
    CDoubleSpinBox spin;
    EXPECT_EQ(editOf(spin)->maxLength(), 7);
    EXPECT_EQ(spin.styleSheet(), QString("QDoubleSpinBox { border: none; background-color:transparent; } "));
}

TEST(CCueBannerTest, TheHintShowsUntilFocusAndAgainWhenLeftEmpty)
{
    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    auto* pEdit = new QLineEdit;
    auto* pOther = new QLineEdit;
    pLayout->addWidget(pEdit);
    pLayout->addWidget(pOther);
    // The hint's text comes from this dynamic property, and the label has it as soon as the banner
    // is constructed.
    pEdit->setProperty("cueBanner", QStringLiteral("Поиск"));
    auto* pBanner = new CCueBanner(pEdit, QRect(4, 0, 0, 0));
    QLabel* pLabel = pBanner->label();
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->text(), QStringLiteral("Поиск"));
    EXPECT_EQ(pLabel->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_TRUE(pLabel->font().styleStrategy() & QFont::PreferAntialias);
    // Otherwise the window could give the focus to its first edit on activation, and the hint
    // would be gone before it is checked.
    pOther->setFocus(); // not the hinted edit
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(pLabel->isVisible());
    // The 4 is the x of the rectangle given to the banner. It is checked only now because layouts
    // place their contents when the window is shown.
    EXPECT_EQ(pLabel->geometry().left(), 4);

    // The focus events are sent by hand, so the result does not depend on which window is active.
    // Leaving the edit empty brings the hint back; leaving it with "x" does not.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(pEdit, &in);
    EXPECT_FALSE(pLabel->isVisible());
    QApplication::sendEvent(pEdit, &out);
    EXPECT_TRUE(pLabel->isVisible());
    QApplication::sendEvent(pEdit, &in);
    pEdit->setText("x");
    QApplication::sendEvent(pEdit, &out);
    EXPECT_FALSE(pLabel->isVisible());

    // an edit that already has a layout gets no banner
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    QLineEdit busy;
    new QHBoxLayout(&busy);
    CCueBanner refused(&busy, QRect());
    EXPECT_EQ(refused.label(), nullptr);
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
}

TEST(CSearchEditTest, FocusSwitchesTheWindowsActionsOffAndOn)
{
    QList<bool> listCalls;
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS,
                                                 [&](bool bChecked, void* pData)
                                                 {
                                                     EXPECT_EQ(pData, nullptr);
                                                     listCalls << bChecked;
                                                     return 0;
                                                 });
    CSearchLineEdit edit;
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &in);
    // Gaining the focus sends false, losing it sends true, both with a null data pointer.
    EXPECT_EQ(listCalls, QList<bool>{false});
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(listCalls, (QList<bool>{false, true}));
    // The handler holds listCalls by reference and the manager outlives this test, so it must be
    // removed here. An ASSERT_ macro above this line could return early and skip the removal;
    // EXPECT_ does not.
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {});
}

TEST(CSearchEditTest, EscapeEmptiesTheTagFieldAndTheClearButtonHidesAndHandsTheFocusBack)
{
    QWidget window;
    auto* pLayout = new QHBoxLayout(&window);
    auto* pField = new CSearchTagsLineEdit;
    auto* pClear = new CClearButton("x");
    pLayout->addWidget(pField);
    pLayout->addWidget(pClear);
    // A connection by SIGNAL and SLOT strings is resolved at run time: after a rename of the slot
    // this would still compile, and only the checks below would fail.
    QObject::connect(pField, SIGNAL(textChanged(QString)), pClear, SLOT(slot_tryShow(QString)));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pField->setText("лес");
    EXPECT_TRUE(pClear->isVisible());
    // The focus starts on the clear button, so the last check can't pass just because the field
    // had it all along. The key is then sent straight to the field: Escape empties it, textChanged
    // carries the empty text to the button, the button hides and the field ends up with the focus.
    pClear->setFocus();
    QTest::keyClick(pField, Qt::Key_Escape);
    EXPECT_TRUE(pField->text().isEmpty());
    EXPECT_FALSE(pClear->isVisible());
    EXPECT_EQ(window.focusWidget(), pField);
    // other keys are typed as usual
    QTest::keyClick(pField, Qt::Key_A);
    EXPECT_EQ(pField->text(), QString("a"));
}

TEST(CDateEditTest, PressOpensTheCalendar)
{
    CDateEdit edit;
    // Without the pop-up setting calendarWidget() returns null. With it, Qt creates the calendar
    // on request, so it is the visibility check that proves the press worked.
    edit.setCalendarPopup(true);
    edit.resize(120, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.slot_press();
    ASSERT_NE(edit.calendarWidget(), nullptr);
    EXPECT_TRUE(edit.calendarWidget()->isVisible());
    // The calendar lives in a pop-up window of its own, so that window is hidden and not just the
    // calendar.
    edit.calendarWidget()->window()->hide();
}

TEST(CShadowAngleTest, TheRadiusPointsDownLeftUpRight)
{
    // Directions are in image coordinates, where y grows downwards: 0 points down, and growing
    // values turn clockwise on the screen.
    struct
    {
        int nValue;
        QPoint ptDirection;
    } cases[] = {{0, {0, 1}}, {90, {-1, 0}}, {180, {0, -1}}, {270, {1, 0}}};
    for (const auto& c : cases)
    {
        CShadowAngle dial;
        dial.setRange(0, 360);
        dial.setValue(c.nValue);
        dial.resize(41, 41);
        const QImage image = dial.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // A side of 41 pixels has an exact middle pixel, 20. For the value 90 the pen must cover
        // (14, 20) and (8, 20), while the opposite (26, 20) and (32, 20) stay free.
        const QPoint ptCentre(20, 20);
        for (int nStep : {6, 12})
        {
            EXPECT_TRUE(isPen(image.pixel(ptCentre + c.ptDirection * nStep))) << c.nValue << " step " << nStep;
            EXPECT_FALSE(isPen(image.pixel(ptCentre - c.ptDirection * nStep))) << c.nValue << " step " << nStep;
        }
        // the circle inset by one pixel: its anti-aliased pen straddles rows 0 and 1 at the top, and
        // columns 39 and 40 at the right; inside it the background shows
        const int nBackground = qRed(image.pixel(12, 12));
        EXPECT_GT(nBackground, 200);
        EXPECT_LT(qRed(image.pixel(20, 1)), nBackground - 40);
        EXPECT_LT(qRed(image.pixel(40, 20)), nBackground - 40);
        EXPECT_LT(qRed(image.pixel(39, 20)), nBackground - 40);
    }
}

TEST(CMouseReleaseUpdaterTest, AReleaseRepaintsTheWidget)
{
    class CCounting : public QWidget
    {
    public:
        int nPaints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++nPaints; }
    } widget;
    new CMouseReleaseUpdater(&widget);
    widget.resize(50, 20);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Paints still pending from showing the widget are handled first, so that they don't count as
    // an answer to the release.
    QApplication::processEvents();
    const int nBefore = widget.nPaints;
    // A release with no press before it: a plain QWidget does not repaint for that by itself. A
    // repaint requested with update() is only queued, hence the event processing before the count.
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_GT(widget.nPaints, nBefore);
}

TEST(CGUIControlsTest, SetupRefusesTheWrongKindOfObject)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    CSpinBox spin;
    spin.setValue(7);
    // A spin box also has an integer value, so the refusal must leave it at 7 and not write 40.
    EXPECT_EQ(CGUIControls::setupSlider(&spin, 40), nullptr);
    EXPECT_EQ(spin.value(), 7);
    QLabel label;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_EQ(CGUIControls::setupButton(&label, image), nullptr);
    EXPECT_EQ(capture.lines().filter("ASSERT(").size(), 2);

    QSlider slider;
    slider.setRange(0, 100);
    EXPECT_EQ(CGUIControls::setupSlider(&slider, 40), &slider);
    EXPECT_EQ(slider.value(), 40);
    QPushButton button;
    EXPECT_EQ(CGUIControls::setupButton(&button, image), &button);
    EXPECT_FALSE(button.icon().isNull());
}

TEST(CGUIControlsTest, PanelHelpersSetTheirControlOrLogAndLeaveAnother)
{
    tz::test::CLoggingSwitch logging;
    QSlider slider;
    slider.setValue(3);
    {
        tz::test::CMessageCapture capture;
        EXPECT_EQ(CGUIControls::setupComboBox(&slider, 1), nullptr);
        EXPECT_EQ(CGUIControls::setupCheckBox(&slider, Qt::Checked), nullptr);
        EXPECT_EQ(CGUIControls::setupDoubleSpinBox(&slider, 0, 10, 5, 2), nullptr);
        // Three helpers log pControl and the label helper logs pLabel, so the two filters count
        // separately within one capture.
        EXPECT_EQ(capture.lines().filter("ASSERT(pControl) == 0").size(), 3);
        CGUIControls::setupLabel(&slider, QImage(4, 4, QImage::Format_ARGB32));
        EXPECT_EQ(capture.lines().filter("ASSERT(pLabel) == 0").size(), 1);
        EXPECT_EQ(slider.value(), 3);
    }

    QComboBox combo;
    combo.addItems({"%", "см", "px"});
    EXPECT_EQ(CGUIControls::setupComboBox(&combo, 2), &combo);
    EXPECT_EQ(combo.currentIndex(), 2);
    QCheckBox check;
    QSignalSpy states(&check, &QCheckBox::stateChanged);
    EXPECT_EQ(CGUIControls::setupCheckBox(&check, Qt::Checked), &check);
    EXPECT_TRUE(check.isChecked());
    // Exactly one signal with the value of Qt::Checked: the helper sets the state without blocking
    // signals.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toInt(), 2);

    // Range first, then decimals, then the value: a value given with the range is not cut by the old one,
    // and the decimals round it as the box shows it.
    QDoubleSpinBox spin;
    // The old limits are chosen to expose a wrong order: set before the range, 12.345 would end as
    // 1; set before the decimals, as 12.
    spin.setRange(0, 1);
    spin.setDecimals(0);
    QList<double> lstValues;
    QObject::connect(&spin, &QDoubleSpinBox::valueChanged, [&](double f) { lstValues << f; });
    EXPECT_EQ(CGUIControls::setupDoubleSpinBox(&spin, 0.01, 100, 12.345, 2), &spin);
    EXPECT_DOUBLE_EQ(spin.minimum(), 0.01);
    EXPECT_DOUBLE_EQ(spin.maximum(), 100);
    EXPECT_EQ(spin.decimals(), 2);
    EXPECT_DOUBLE_EQ(spin.value(), 12.35);
    // Only the last signal counts, since changing the range or the decimals may already change the
    // value and emit on the way.
    ASSERT_FALSE(lstValues.isEmpty());
    EXPECT_DOUBLE_EQ(lstValues.last(), 12.35);

    QLabel label;
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    CGUIControls::setupLabel(&label, image);
    EXPECT_EQ(label.pixmap().size(), QSize(30, 20));
    EXPECT_EQ(label.pixmap().toImage().pixel(5, 5), QColor(Qt::blue).rgb());
}

TEST(CGUIControlsTest, LookedAt)
{
    tz::test::CRussianLocale russian;
    QWidget window;
    // The spin boxes have transparent backgrounds, so the window's colour shows through them; a
    // fixed white keeps the picture independent of the system palette.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* pLayout = new QVBoxLayout(&window);
    auto* pSpin = new CSpinBox;
    auto* pDouble = new CDoubleSpinBox;
    pDouble->setRange(0, 2);
    auto* pEdit = new QLineEdit;
    pEdit->setProperty("cueBanner", QStringLiteral("Поиск по тегам"));
    new CCueBanner(pEdit, QRect(0, 0, 0, 0));
    auto* pDials = new QHBoxLayout;
    for (int nValue : {0, 90, 180, 270})
    {
        auto* pDial = new CShadowAngle;
        pDial->setRange(0, 360);
        pDial->setValue(nValue);
        pDial->setFixedSize(41, 41);
        pDials->addWidget(pDial);
    }
    pLayout->addWidget(pSpin);
    pLayout->addWidget(pDouble);
    pLayout->addWidget(pEdit);
    pLayout->addLayout(pDials);
    // This button takes the focus away from the edit, whose hint would otherwise be hidden in the
    // picture.
    auto* pFocus = new QPushButton("focus");
    pLayout->addWidget(pFocus);
    window.show();
    pFocus->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(editOf(*pSpin)->text(), QString("0"));
    EXPECT_EQ(editOf(*pDouble)->text(), QString("0,00"));
    tz::test::grabWidget(&window, "edit_controls");
}

TEST(CGUIControlsTest, CreativePanelHelpersSetTheirControlAndReturnIt)
{
    QLabel label;
    QImage picture(12, 7, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    EXPECT_EQ(CGUIControls::setupLabel(&label, picture), &label);
    EXPECT_EQ(label.pixmap().size(), QSize(12, 7));

    QCheckBox check;
    check.setTristate(true);
    // A partial state shows that the helper passes on the full Qt::CheckState and not just on or
    // off.
    EXPECT_EQ(CGUIControls::setupCheckBox(&check, Qt::PartiallyChecked), &check);
    EXPECT_EQ(check.checkState(), Qt::PartiallyChecked);

    QSpinBox spin;
    spin.setRange(0, 99);
    // 150 lies above the old maximum of 99 and would be cut to 99 if the value were set first.
    EXPECT_EQ(CGUIControls::setupSpinBox(&spin, 0, 200, 150), &spin);
    EXPECT_EQ(spin.value(), 150);
    EXPECT_EQ(spin.maximum(), 200);
    // The range comes before the value: a value under the old minimum survives a lowered one.
    EXPECT_EQ(CGUIControls::setupSpinBox(&spin, -10, 5, -7), &spin);
    EXPECT_EQ(spin.value(), -7);

    QLineEdit edit;
    EXPECT_EQ(CGUIControls::setupLineEdit(&edit, "abc"), &edit);
    EXPECT_EQ(edit.text(), "abc");

    QPushButton button;
    // setChecked() does nothing on a button that is not checkable, so this has to come before the
    // helper. The overload with a bool sets the checked state, the one with an image sets the
    // icon.
    button.setCheckable(true);
    EXPECT_EQ(CGUIControls::setupButton(&button, true), &button);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(CGUIControls::setupButton(&button, false), &button);
    EXPECT_FALSE(button.isChecked());
}

TEST(CGUIControlsTest, CreativePanelHelpersLogAndLeaveAnotherClass)
{
    tz::test::CLoggingSwitch logging;
    struct SCase
    {
        const char* name;
        // The helpers return different control types; each converts to QObject*, so one table can
        // hold all the calls.
        std::function<QObject*(QWidget*)> fnCall;
        QWidget* pWidget;
        const char* logged;
    };
    // Each control starts with content of its own, so a helper that wrote to the wrong class would
    // show in the checks after the loop.
    QSlider slider;
    slider.setRange(0, 100);
    slider.setValue(3);
    QPushButton button;
    button.setText("x");
    QLabel label;
    label.setText("y");
    QImage picture(4, 4, QImage::Format_ARGB32);
    const SCase cases[] = {
        {"spin box on a slider", [](QWidget* p) { return CGUIControls::setupSpinBox(p, 0, 200, 150); }, &slider,
         "ASSERT(pControl) == 0"},
        {"line edit on a slider", [](QWidget* p) { return CGUIControls::setupLineEdit(p, "abc"); }, &slider,
         "ASSERT(pControl) == 0"},
        {"label on a button", [&](QWidget* p) { return CGUIControls::setupLabel(p, picture); }, &button,
         "ASSERT(pLabel) == 0"},
        {"button on a label", [](QWidget* p) { return CGUIControls::setupButton(p, true); }, &label,
         "ASSERT(pButton) == 0"},
    };
    for (const SCase& c : cases)
    {
        // A new capture for each case, so the expected single line can't come from an earlier one.
        tz::test::CMessageCapture capture;
        EXPECT_EQ(c.fnCall(c.pWidget), nullptr) << c.name;
        EXPECT_EQ(capture.lines().filter(c.logged).size(), 1) << c.name;
    }
    EXPECT_EQ(slider.value(), 3);
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.text(), "x");
    EXPECT_EQ(label.text(), "y");
}
