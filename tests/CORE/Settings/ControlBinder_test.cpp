// The binder on its own and through the store: every bound control and action follows one value, a
// disabled or unsupported control is left alone, and the binder goes with its last object.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "CORE/Settings/SettingsFixture.h"
#include "Settings/CControlBinder.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "support/TestEnvironment.h"

namespace
{
// These tests tie check boxes, combo boxes and actions to one shared value and change it from
// either side, through the settings store or with a binder alone. A change made in one control
// goes to the binder, which passes it on to the others and, when bound through the store, to the
// setting. The binder belongs to no test: it lives as long as one of its objects does, so the
// pointers to it are raw or guarded. The counter records what the store reports.
class CValueCounter : public QObject
{
    Q_OBJECT

public:
    QList<QVariant> lstValues;

public slots:
    // The signature must match the text given to SLOT, because such connections are resolved by
    // name at run time.
    void slot_changed(QVariant val, int, QString) { lstValues << val; }
};

// Returned as an owning pointer so that a test can destroy a box at a chosen moment and watch what
// happens to the binder.
std::unique_ptr<QCheckBox> box()
{
    auto pBox = std::make_unique<QCheckBox>();
    pBox->setCheckable(true);
    return pBox;
}
} // namespace

using CControlBinderStoreTest = tz::test::TSettingsStoreTest<0x3000>;

TEST_F(CControlBinderStoreTest, TwoBoxesAndAnActionFollowOneCheckAndWriteTheStoreOnce)
{
    // Starting from false makes the first click a real change to true.
    s().setValue(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", false);
    CValueCounter counter;
    // Attaching brings no call with the current value, so the counter's list starts empty.
    s().attachNotify(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &counter,
                     SLOT(slot_changed(QVariant, int, QString)), nullptr, false);
    auto first = box(), second = box();
    QAction action(nullptr);
    action.setCheckable(true);
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", first.get()));
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", second.get()));
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &action));

    first->click();
    EXPECT_TRUE(second->isChecked());
    EXPECT_TRUE(action.isChecked());
    // Three bound objects changed but the store reported one value. An echo from the other two
    // would add entries here.
    EXPECT_EQ(counter.lstValues, QList<QVariant>{QVariant(true)});

    // Triggering a checkable action toggles it, so the change now starts from the action and
    // travels back to the boxes.
    action.trigger();
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    EXPECT_EQ(counter.lstValues, (QList<QVariant>{QVariant(true), QVariant(false)}));
}

TEST_F(CControlBinderStoreTest, AComboBoxOnABoolSettingIsNeverUpdatedButWritesItsIndex)
{
    s().setValue(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", true);
    // Logging and capture must be in place before the bind, since the mismatch is reported there
    // as a logged assertion.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &combo));
    // The bind still succeeds. Index 0 is what Qt selects when items are added to an empty combo
    // box, so the setting's true was not applied.
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(capture.contains("ASSERT("));
    combo.setCurrentIndex(2);
    // The other direction does work, and the setting now holds the int 2 where it held a bool.
    EXPECT_EQ(s().value(CSettings::SETTING_WND_VIEWER, "subprop_fit_full"), QVariant(2));
}

TEST(CControlBinderTest, AComboBoxShowsTheIntsEntryAndWritesItsChoice)
{
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    QAction action(nullptr);
    action.setProperty("settingValue", 2);
    // The starting value comes from the action's property, so the combo box moves from 0 to 2 on
    // binding.
    CControlBinder* pBinder = g_bindControls(&action, &combo);
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.setCurrentIndex(0);
    EXPECT_EQ(pBinder->value(), QVariant(0));
    EXPECT_EQ(action.property("settingValue"), QVariant(0));
}

TEST(CControlBinderTest, ANonBoolValueRidesInTheActionsPropertyAndTogglesIt)
{
    QAction action(nullptr);
    action.setCheckable(true);
    action.setProperty("settingValue", QStringLiteral("first"));
    QSignalSpy changed(&action, &QAction::changed);
    CControlBinder* pBinder = g_bindControls(QList<QAction*>{&action}, {});
    // The state after binding is read rather than assumed, because the test is about the flip that
    // follows.
    const bool bChecked = action.isChecked();
    EXPECT_TRUE(pBinder->setValue(QStringLiteral("second")));
    EXPECT_EQ(action.property("settingValue"), QVariant(QStringLiteral("second")));
    // Qt sends no changed signal for a dynamic property. Flipping the check mark does send one, so
    // listeners of the action learn of the new value.
    EXPECT_NE(action.isChecked(), bChecked);
    EXPECT_FALSE(changed.isEmpty());
    // Setting the same value again reports no change.
    EXPECT_FALSE(pBinder->setValue(QStringLiteral("second")));
}

TEST(CControlBinderTest, ADisabledBoxIgnoresANewValueWhileTheOthersFollow)
{
    auto enabled = box(), disabled = box();
    CControlBinder* pBinder = g_bindControls({}, {enabled.get(), disabled.get()});
    // The box is disabled directly and not through the binder, so the binder and the other box
    // stay active.
    disabled->setEnabled(false);
    EXPECT_TRUE(pBinder->setValue(true));
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_FALSE(disabled->isChecked());
}

TEST(CControlBinderTest, EnabledStateReachesEveryObject)
{
    auto first = box();
    QAction action(nullptr);
    action.setCheckable(true);
    CControlBinder* pBinder = g_bindControls(&action, first.get());
    pBinder->setEnabled(false);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(action.isEnabled());
    auto late = box();
    // An object bound later takes over the disabled state as well.
    pBinder->bind(late.get());
    EXPECT_FALSE(late->isEnabled());
}

TEST(CControlBinderTest, AnUnsupportedObjectStaysInTheSetUnwritten)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    auto first = box();
    auto pLabel = std::make_unique<QLabel>("stays");
    // QPointer becomes null when its object is deleted, which makes the binder's end visible
    // without touching freed memory.
    QPointer<CControlBinder> pBinder = g_bindControls({}, {pLabel.get(), first.get()});
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    EXPECT_TRUE(pBinder->setValue(true));
    EXPECT_EQ(pLabel->text(), QString("stays"));
    // the label keeps the binder alive after the box is gone
    first.reset();
    EXPECT_FALSE(pBinder.isNull());
    // A failed assertion leaves its expression in the log, so its absence shows that the box was
    // taken out of the set normally.
    EXPECT_FALSE(capture.contains("m_setObj.remove(pobj)"));
    pLabel.reset();
    // The binder is gone as soon as the last object is destroyed, with no event loop needed in
    // between.
    EXPECT_TRUE(pBinder.isNull());
}

TEST(CControlBinderTest, ChangesOfAControlAreTracedUnderLogging)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    auto first = box(), second = box();
    QPointer<CControlBinder> pBinder = g_bindControls({}, {first.get(), second.get()});
    first->click();
    EXPECT_TRUE(capture.contains("CControlBinder::_slot_controlChanged() "));
    EXPECT_TRUE(second->isChecked());
    // the round trip left the binder answering the user as before
    second->click();
    EXPECT_FALSE(first->isChecked());
    first.reset();
    second.reset();
    EXPECT_TRUE(pBinder.isNull());
}

#include "ControlBinder_test.moc"
