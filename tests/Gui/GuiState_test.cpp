// Window state: what is stored for a window and its controls marked "save", how it comes back, and the
// fitting of a restored window onto the screens.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDoubleSpinBox>
#include <QIODevice>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Gui/CGUIControls.h"
#include "Gui/CPaneSplitter.h"
#include "Gui/CRollPane.h"
#include "Settings/CSettings.h"
#include "Settings/SettingsBlob.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// Every test here saves to and restores from this one group, so a value left behind by one test
// would be read by the next. The fixture therefore empties it on both sides of each test.
const CSettings::SETTING_ID c_group = CSettings::SETTING_WND_PELTO_ARCHIVE;

// Decodes the stored value by hand instead of going through CGuiStateRestore, so a matching
// mistake in saving and restoring cannot hide a change of the format. The checks are not fatal, as
// the function has to return a map: after a failed one the caller goes on with whatever was read.
QMap<QString, QVariant> storedMap()
{
    const QVariant val = CSettings::getInstance().value(c_group, QString());
    EXPECT_EQ(val.metaType().id(), QMetaType::QByteArray);
    QMap<QString, QVariant> map;
    QDataStream stream(val.toByteArray());
    // The version decides how each QVariant is laid out in the bytes, so it has to be set before
    // the read and agree with the one used for writing.
    stream.setVersion(QDataStream::Qt_4_5);
    stream >> map;
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    return map;
}

// The parent owns the new control. With bSave false the property is not set at all, which differs
// from setting it to false: "unmarked" is left out of the map, while "checkOff", whose property is
// present but false, is stored.
template <class T> T* named(QWidget* pParent, const char* szName, bool bSave = true)
{
    auto* p = new T(pParent);
    p->setObjectName(szName);
    if (bSave)
        p->setProperty("save", true);
    return p;
}
} // namespace

class CGuiStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its settings services.
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        // An empty byte array stands for "nothing stored"; the first start case below relies on
        // the same value.
        CSettings::getInstance().setValue(c_group, QString(), QByteArray());
    }
    void TearDown() override { CSettings::getInstance().setValue(c_group, QString(), QByteArray()); }
};

TEST(CFrameRectTest, RectanglesAreFittedOntoTheScreens)
{
    const QList<QRect> listTwo{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const QList<QRect> listOne{QRect(0, 0, 1920, 1040)};
    struct
    {
        QRect rc;
        const QList<QRect>* pAreas;
        // Centring on the 1920 x 1040 screen gives x = (1920 - 800) / 2 = 560 and y = (1040 - 600)
        // / 2 = 220. The 2400 x 1200 window is cut to 1920 x 1040 first, which leaves an offset of
        // 0, 0. On the second screen 1500 x 1200 exceeds 1280 x 1024 both ways, so the result is
        // that whole screen, starting at x = 1920.
        QRect expected;
    } cases[] = {
        // inside: unchanged
        {{100, 100, 800, 600}, &listTwo, {100, 100, 800, 600}},
        // 100 pixels over the right edge of its screen: moved left by 100
        {{1220, 100, 800, 600}, &listOne, {1120, 100, 800, 600}},
        // on the second screen, larger than it: cut to it
        {{2000, 10, 1500, 1200}, &listTwo, {1920, 0, 1280, 1024}},
        // last on a monitor that is gone: centred on the primary screen, cut to its size
        {{2500, 100, 800, 600}, &listOne, {560, 220, 800, 600}},
        {{2500, 100, 2400, 1200}, &listOne, {0, 0, 1920, 1040}},
        // empty: 800 x 600 on the primary screen's centre
        {{300, 300, 0, 0}, &listTwo, {560, 220, 800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_frameRectCorrected(c.rc, *c.pAreas, 0), c.expected)
            << c.rc.x() << "," << c.rc.y() << " " << c.rc.width() << "x" << c.rc.height();
    // the screens this process has
    EXPECT_FALSE(g_frameRectCorrected(QRect(-5000, -5000, 300, 200)).isEmpty());
}

// Saves one window, checks the raw map key by key, then restores into a second window built with
// the same object names. The names are the only link between the two, so they must match exactly.
TEST_F(CGuiStateTest, ControlsAreStoredInOneMapAndComeBack)
{
    {
        QWidget window;
        window.setProperty("save", true);
        window.setGeometry(50, 60, 400, 300);
        auto* pOff = named<QCheckBox>(&window, "checkOff", false);
        pOff->setProperty("save", false); // present, though false: saved all the same
        pOff->setChecked(true);
        named<QSpinBox>(&window, "spin")->setValue(7);
        auto* pSlider = named<QSlider>(&window, "slider");
        pSlider->setRange(0, 100);
        pSlider->setValue(40);
        auto* pCombo = named<QComboBox>(&window, "combo");
        pCombo->addItems({"a", "b", "c"});
        pCombo->setCurrentIndex(2);
        named<QCheckBox>(&window, "", true)->setChecked(true); // no name: skipped
        named<QCheckBox>(&window, "unmarked", false)->setChecked(true);
        auto* pSplitter = named<PANESPLITTER::CFrame>(&window, "panes");
        // Two panes, because the list stored beside the splitter's own state is expected to have
        // one entry for each.
        for (int i = 0; i < 2; ++i)
        {
            auto* pPane = new QStackedWidget(pSplitter);
            for (int page = 0; page < 2; ++page)
            {
                auto* pPage = new QWidget;
                new QVBoxLayout(pPage);
                pPage->layout()->addWidget(new QLabel("x"));
                pPane->addWidget(pPage);
            }
            pSplitter->addWidget(pPane);
        }
        pSplitter->expand(1, false, false);
        auto* pRoll = named<ROLLPANE::CFrame>(&window, "roll");
        pRoll->addWidget(new QWidget);
        pRoll->addWidget(new QWidget);
        // The list holds the current index and a size. Index 1 is the second widget, so both are
        // added before this call.
        pRoll->restoreState(QVariantList{1, QSize(220, 600)});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Declared after the window, so it is destroyed before it, while the controls still exist.
        // The map is read only once this block has closed.
        CGuiStateSave save(&window, c_group);
        EXPECT_TRUE(save.add("_usersizes", 5));
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        // A key that is already taken is refused with an assertion, and the first value stays: the
        // map is expected to hold 5, not 6.
        EXPECT_FALSE(save.add("_usersizes", 6));
        EXPECT_TRUE(capture.contains("ASSERT(0)"));
    }
    const QMap<QString, QVariant> map = storedMap();
    EXPECT_EQ(map.value("__CGuiStateSave__CSettings::SETTING_ID"), QVariant(int(c_group)));
    EXPECT_EQ(map.value("__CGuiStateSave__WindowState"), QVariant(0));
    // Only the size is compared, since a window manager may put the window somewhere else than
    // asked.
    EXPECT_EQ(map.value("__CGuiStateSave__Geometry").toRect().size(), QSize(400, 300));
    EXPECT_TRUE(map.contains("__CGuiStateSave__ParentWidget"));
    EXPECT_EQ(map.value("checkOff"), QVariant(true));
    EXPECT_EQ(map.value("spin"), QVariant(7));
    EXPECT_EQ(map.value("slider"), QVariant(40));
    EXPECT_EQ(map.value("combo"), QVariant(2));
    EXPECT_EQ(map.value("_usersizes"), QVariant(5));
    EXPECT_FALSE(map.contains("unmarked"));
    EXPECT_EQ(map.value("panes").metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(map.value("panes__PANESPLITTER").toList().size(), 2);
    EXPECT_EQ(map.value("roll"), QVariant(QVariantList{1, QSize(220, 600)}));

    // the stored value goes through the store's saved form unchanged, for the next start
    const QByteArray baStored = CSettings::getInstance().value(c_group, QString()).toByteArray();
    // Nested by group number and then by key, which is empty here just as in the store itself.
    SETTINGS_MAP mapSaved;
    mapSaved[int(c_group)][QString()] = baStored;
    SETTINGS_MAP mapRead;
    ASSERT_EQ(SETTINGSBLOB::read(SETTINGSBLOB::write(false, mapSaved), mapRead), SETTINGSBLOB::RR_OK);
    EXPECT_EQ(mapRead[int(c_group)][QString()].toByteArray(), baStored);

    // back into a new window of the same form, which has no "save" itself: its geometry stays
    QWidget window;
    window.setGeometry(10, 10, 200, 100);
    auto* pCheck = named<QCheckBox>(&window, "checkOff", false);
    pCheck->setProperty("save", false);
    auto* pSpin = named<QSpinBox>(&window, "spin");
    auto* pSlider = named<QSlider>(&window, "slider");
    pSlider->setRange(0, 100);
    auto* pCombo = named<QComboBox>(&window, "combo");
    // The saved index 2 exists only once the three items are in, so the list is filled before the
    // restore object is created.
    pCombo->addItems({"a", "b", "c"});
    auto* pRoll = named<ROLLPANE::CFrame>(&window, "roll");
    pRoll->addWidget(new QWidget);
    pRoll->addWidget(new QWidget);
    // The constructor does the whole restore: the controls are checked right after it with no
    // further call. The stored splitter entries have no counterpart in this window, and that does
    // not keep the other values from being applied.
    CGuiStateRestore restore(&window, c_group);
    EXPECT_TRUE(pCheck->isChecked());
    EXPECT_EQ(pSpin->value(), 7);
    EXPECT_EQ(pSlider->value(), 40);
    EXPECT_EQ(pCombo->currentIndex(), 2);
    EXPECT_EQ(pRoll->currentIndex(), 1);
    // Entries made with add() belong to no control, so the caller fetches them by key.
    EXPECT_EQ(restore.value("_usersizes"), QVariant(5));
    EXPECT_EQ(window.geometry(), QRect(10, 10, 200, 100));
    // Only a window that is itself marked "save" is shown by the restore; the next test has the
    // opposite case.
    EXPECT_FALSE(window.isVisible());
}

// The state and the geometry are stored separately. For a maximized window the geometry must be
// the normal one, or leaving the maximized state after a restart would keep the window at screen
// size.
TEST_F(CGuiStateTest, AMaximizedWindowReopensMaximizedWithItsNormalGeometry)
{
    const QRect rcNormal(40, 50, 500, 400);
    {
        QWidget window;
        window.setProperty("save", true);
        window.setGeometry(rcNormal);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Maximized only after it was exposed at its normal size, so that there is a normal
        // geometry to remember. The events are then processed to let the new state arrive before
        // saving.
        window.showMaximized();
        QApplication::processEvents();
        CGuiStateSave save(&window, c_group);
    }
    const QMap<QString, QVariant> map = storedMap();
    // 2 is the value of Qt::WindowMaximized; an ordinary window stores 0.
    EXPECT_EQ(map.value("__CGuiStateSave__WindowState"), QVariant(2));
    EXPECT_EQ(map.value("__CGuiStateSave__Geometry").toRect().size(), rcNormal.size());

    QWidget window;
    window.setProperty("save", true);
    // No show() follows: for a marked window with stored state the restore shows it by itself.
    CGuiStateRestore restore(&window, c_group);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.normalGeometry().size(), rcNormal.size());
}

TEST_F(CGuiStateTest, DuplicatesUnsupportedControlsFirstStartAndGarbage)
{
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture capture;
        QWidget window;
        named<QCheckBox>(&window, "twin")->setChecked(false);
        auto* pBox = named<QWidget>(&window, "box", false);
        // The map has one slot for each name, so this later check box overwrites the unchecked one
        // and "twin" is stored as true.
        named<QCheckBox>(pBox, "twin")->setChecked(true); // deeper: later in the walk
        named<QDoubleSpinBox>(&window, "double")->setValue(1.5);
        {
            // Has a block of its own so that saving is over before the captured messages are
            // checked: one assertion for the repeated name, one for the control type that is not
            // supported.
            CGuiStateSave save(&window, c_group);
        }
        EXPECT_TRUE(capture.contains("ASSERT(!contains(strObj)) == 0"));
        EXPECT_TRUE(capture.contains("ASSERT(0)"));
    }
    EXPECT_EQ(storedMap().value("twin"), QVariant(true));
    EXPECT_FALSE(storedMap().contains("double"));
    {
        tz::test::CMessageCapture capture;
        QWidget window;
        auto* pFirst = named<QCheckBox>(&window, "twin");
        auto* pBox = named<QWidget>(&window, "box", false);
        auto* pSecond = named<QCheckBox>(pBox, "twin");
        auto* pDouble = named<QDoubleSpinBox>(&window, "double");
        // Differs from the 1.5 set at saving time, so a value that was restored after all would
        // show up.
        pDouble->setValue(0.5);
        CGuiStateRestore restore(&window, c_group);
        EXPECT_TRUE(pFirst->isChecked());
        // Both controls look up the same name, so both receive the one stored value.
        EXPECT_TRUE(pSecond->isChecked());
        EXPECT_EQ(pDouble->value(), 0.5);
    }

    // first start: nothing stored, nothing changes, nothing shown
    CSettings::getInstance().setValue(c_group, QString(), QByteArray());
    {
        QWidget window;
        window.setProperty("save", true);
        auto* pCheck = named<QCheckBox>(&window, "twin");
        CGuiStateRestore restore(&window, c_group);
        EXPECT_TRUE(restore.isEmpty());
        EXPECT_FALSE(pCheck->isChecked());
        EXPECT_FALSE(window.isVisible());
    }
    // a garbled value changes no control
    QByteArray baGarbage;
    {
        QDataStream stream(&baGarbage, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_5);
        // The count announces three entries, but the bytes give out before the third. The key is
        // the name of a real check box, so applying a partly read map would be noticed.
        stream << quint32(3) << QString("twin") << quint32(1) << quint8(1); // a map cut short
    }
    CSettings::getInstance().setValue(c_group, QString(), baGarbage);
    {
        QWidget window;
        auto* pCheck = named<QCheckBox>(&window, "twin");
        CGuiStateRestore restore(&window, c_group);
        EXPECT_FALSE(pCheck->isChecked());
        EXPECT_TRUE(restore.isEmpty());
    }
    // group 0 or no window: nothing saved or restored
    {
        QWidget window;
        named<QCheckBox>(&window, "twin")->setChecked(true);
        CGuiStateSave save(&window, CSettings::SETTING_ID(0));
    }
    // The garbage from the previous step serves as a marker: had the save with group 0 written
    // here, these bytes would be gone. They are compared raw because they do not decode as a map.
    EXPECT_EQ(CSettings::getInstance().value(c_group, QString()).toByteArray(), baGarbage);
}
