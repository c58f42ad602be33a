// Change notification and control binding: attached slots, bound check boxes and combo boxes, and the
// enabled flag reaching every bound control.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

#include "CORE/Settings/SettingsFixture.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// Records what the store delivers, in order of arrival, so a test can count the calls as well as
// compare the values. The slots are named in SLOT() strings, so a changed name or parameter list
// shows up only when the connection is made, not when this compiles.
class CReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QVariant> lstValues;
    QList<bool> lstEnabled;
    // While this is null, slot_changed only records; when it is set, the slot also reads the
    // announced key back from inside the notification.
    CSettings* pSettings = nullptr;

public slots:
    void slot_changed(QVariant val, int nGroup, QString strKey)
    {
        lstValues << val;
        lastGroup = nGroup;
        strLastKey = strKey;
        // a direct slot may call the store again on the same thread
        if (pSettings)
            lstRead << pSettings->value(CSettings::SETTING_ID(nGroup), strKey);
    }
    void slot_enabled(bool bEnabled) { lstEnabled << bEnabled; }

public:
    int lastGroup = 0;
    QString strLastKey;
    QList<QVariant> lstRead;
};
} // namespace

using CSettingsNotifyTest = tz::test::TSettingsStoreTest<0x2000>;

// The last argument of attachNotify picks the delivery: false runs the slot inside setValue, true
// leaves it for the event loop. Attachments are not merged, so the queued receiver, attached
// twice, gets two calls for one change.
TEST_F(CSettingsNotifyTest, AttachedSlotsRunAtOnceOrQueuedAndTwiceWhenAttachedTwice)
{
    CReceiver direct, queued;
    direct.pSettings = &s();
    s().attachNotify(CSettings::SETTING_WND_BROWSER, "all_sort_type", &direct,
                     SLOT(slot_changed(QVariant, int, QString)), SLOT(slot_enabled(bool)), false);
    s().attachNotify(CSettings::SETTING_WND_BROWSER, "all_sort_type", &queued,
                     SLOT(slot_changed(QVariant, int, QString)), nullptr, true);
    s().attachNotify(CSettings::SETTING_WND_BROWSER, "all_sort_type", &queued,
                     SLOT(slot_changed(QVariant, int, QString)), nullptr, true);
    const QVariant val = QVariantList{2, 0};
    s().setValue(CSettings::SETTING_WND_BROWSER, "all_sort_type", val);
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(direct.lstValues.size(), 1);
    EXPECT_EQ(direct.lstValues[0], val);
    // The group reaches the slot as a plain int; 23 is the number of SETTING_WND_BROWSER.
    EXPECT_EQ(direct.lastGroup, 23);
    EXPECT_EQ(direct.strLastKey, "all_sort_type");
    // The slot already reads the new value, so the store changes before it announces. If the slot
    // never ran, value(0) gives an invalid variant instead of reading past the end of the list.
    EXPECT_EQ(direct.lstRead.value(0), val);
    EXPECT_TRUE(queued.lstValues.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(queued.lstValues.size(), 2);

    // equal values announce nothing; the enabled flag has its own slot
    s().setValue(CSettings::SETTING_WND_BROWSER, "all_sort_type", val);
    // Only the first of these two calls changes the flag, so lstEnabled ends with a single false.
    s().setValueEnabled(CSettings::SETTING_WND_BROWSER, "all_sort_type", false);
    s().setValueEnabled(CSettings::SETTING_WND_BROWSER, "all_sort_type", false);
    // Gives a wrongly queued announcement the chance to arrive before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(direct.lstValues.size(), 1);
    EXPECT_EQ(queued.lstValues.size(), 2);
    EXPECT_EQ(direct.lstEnabled, QList<bool>{false});
    EXPECT_FALSE(s().isValueEnabled(CSettings::SETTING_WND_BROWSER, "all_sort_type"));
}

TEST_F(CSettingsNotifyTest, ClearTypeChangesAreAnnounced)
{
    CReceiver receiver;
    s().attachNotify(CSettings::SETTING_CLEARTYPE, "", &receiver, SLOT(slot_changed(QVariant, int, QString)), nullptr,
                     false);
    // This group takes an empty key, and the attachment above uses the same one. Delivery is
    // direct, so the slot has run by the next line.
    s().setValue(CSettings::SETTING_CLEARTYPE, "", false);
    EXPECT_EQ(receiver.lstValues, QList<QVariant>{QVariant(false)});
    EXPECT_EQ(s().value(CSettings::SETTING_CLEARTYPE, ""), QVariant(false));
}

TEST_F(CSettingsNotifyTest, ABoundCheckBoxFollowsTheStoreAndWritesItOnce)
{
    CReceiver receiver;
    s().attachNotify(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &receiver,
                     SLOT(slot_changed(QVariant, int, QString)), nullptr, false);
    QCheckBox box;
    box.setCheckable(true);
    int nToggles = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++nToggles; });
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &box));
    EXPECT_TRUE(box.isChecked());
    // Binding copied the stored true into the box, which toggles a fresh box once; the count
    // starts after that.
    nToggles = 0;

    s().setValue(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", false);
    EXPECT_FALSE(box.isChecked());
    // One change must give one toggle and one announcement. The toggle that the store itself
    // causes must not come back as a second change.
    EXPECT_EQ(nToggles, 1);
    EXPECT_EQ(receiver.lstValues.size(), 1);

    // The other direction: the click turns the box from false to true, the store takes the value,
    // and the receiver hears of it once more, 1 + 1 = 2.
    box.click();
    EXPECT_EQ(s().value(CSettings::SETTING_WND_VIEWER, "subprop_fit_full"), QVariant(true));
    EXPECT_EQ(receiver.lstValues.size(), 2);

    // a second control gets the value at once and both follow each other
    QCheckBox second;
    second.setCheckable(true);
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_full", &second));
    EXPECT_TRUE(second.isChecked());
    // The second box was bound at true, so the click makes it false. The first box follows through
    // the store, and its own toggle adds no announcement: the total is 3, not 4.
    second.click();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(s().value(CSettings::SETTING_WND_VIEWER, "subprop_fit_full"), QVariant(false));
    EXPECT_EQ(receiver.lstValues.size(), 3);
}

TEST_F(CSettingsNotifyTest, AComboBoxOnAnIntKeyGoesThroughTheActionsValue)
{
    // Set before binding, so that the key already holds an int when the combo box is attached and
    // the box can start at index 2.
    s().setValue(CSettings::SETTING_WND_BROWSER, "__CBrowserFrame_last_findin", 2);
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_BROWSER, "__CBrowserFrame_last_findin", &combo));
    EXPECT_EQ(combo.currentIndex(), 2);
    s().setValue(CSettings::SETTING_WND_BROWSER, "__CBrowserFrame_last_findin", 1);
    EXPECT_EQ(combo.currentIndex(), 1);
    // The index is 1 here, so 0 is a real change, and the combo box writes it to the store as an
    // int.
    combo.setCurrentIndex(0);
    EXPECT_EQ(s().value(CSettings::SETTING_WND_BROWSER, "__CBrowserFrame_last_findin"), QVariant(0));
}

TEST_F(CSettingsNotifyTest, DisablingAKeyDisablesEveryBoundControlAndGivesItAValue)
{
    QCheckBox first, second;
    first.setCheckable(true);
    second.setCheckable(true);
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small", &first));
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small", &second));
    // Binding alone gives the key no value. Disabling it does: from then on it reads true.
    EXPECT_FALSE(s().value(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small").isValid());
    s().setValueEnabled(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small", false);
    EXPECT_EQ(s().value(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small"), QVariant(true));
    EXPECT_FALSE(first.isEnabled());
    EXPECT_FALSE(second.isEnabled());
    EXPECT_FALSE(s().isValueEnabled(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small"));
    s().setValueEnabled(CSettings::SETTING_WND_VIEWER, "subprop_zoom_small", true);
    EXPECT_TRUE(first.isEnabled());
    EXPECT_TRUE(second.isEnabled());
}

TEST_F(CSettingsNotifyTest, ControlsComeAndGoAndANullControlIsRefused)
{
    {
        // Logging has to be on for the failed assertion to reach the capture. Both end with this
        // block, before the next controls are bound.
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        EXPECT_FALSE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_100", nullptr));
        EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
    }
    {
        // Destroyed at the end of this block while still bound.
        QCheckBox gone;
        gone.setCheckable(true);
        s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_100", &gone);
    }
    // the binder forgot the destroyed box and still carries the store to a new one
    QCheckBox box;
    box.setCheckable(true);
    ASSERT_TRUE(s().bindControl(CSettings::SETTING_WND_VIEWER, "subprop_fit_100", &box));
    // A binder that still held the destroyed box would touch it here, when it carries the new
    // value to its controls.
    s().setValue(CSettings::SETTING_WND_VIEWER, "subprop_fit_100", true);
    EXPECT_TRUE(box.isChecked());
}

#include "SettingsNotify_test.moc"
