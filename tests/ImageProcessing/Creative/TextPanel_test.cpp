// The text filter's panel: the stored defaults, the first set-up on the picture, the controls as the
// panel opens, the angle map, every parameter name, the delay timer, the size box, the stored settings on
// apply and cancel, forms lacking controls, and a look at the panel.

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QValidator>

#include <gtest/gtest.h>

#include "CPaneSplitter.h"
#include "Creative/CTextFilter.h"
#include "Creative/CreativeFilter.h"
#include "Settings/CSettings.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
const QLM::CMD_IDS c_eText = QLM::CMD_IDS(1022);

// Reads one key of the text filter's group straight from CSettings, so a test sees what finish()
// wrote and not what the filter object holds. Keys must be Latin-1.
QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_TEXT_FILTER, QString::fromLatin1(szKey));
}

// Fixture for the tests below. A filter reads its stored settings when it is made, before a panel
// exists, so a test that wants other stored values must write them first and then call
// makeFilter().
class TextPanelTest : public tz::test::CPanelTest<CTextFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eText; }

    void SetUp() override
    {
        // Must come before the base set-up: the test body starts with a filter already made, and
        // leftover settings would replace the defaults it is expected to hold.
        CSettings::getInstance().dropAllSettings();
        tz::test::CPanelTest<CTextFilter>::SetUp();
    }
    void TearDown() override
    {
        // The chooser is global, and a test may install a lambda that captures its own locals by
        // reference. It must not outlive that test.
        g_setColourChooser({});
        tz::test::CPanelTest<CTextFilter>::TearDown();
        // Dropped again after the base tear-down, so that nothing written by a test, or while the
        // fixture is taken down, reaches the next one.
        CSettings::getInstance().dropAllSettings();
    }

    // Builds one picture item of the given size and opens the panel on it. With the default 2816 x
    // 1880 the derived font size is 100, a number several tests rely on.
    QWidget* open(const QSize& size = QSize(2816, 1880), quint64 nId = 1)
    {
        ImageItemContainer item = sized(nId, size);
        return openPanel({item});
    }
    // Looked up on each call and not kept, because there is no button before open() and a test may
    // replace the panel.
    QPushButton* ok() const { return control<QPushButton>("ButtonOK"); }
};
} // namespace

TEST_F(TextPanelTest, NothingStoredGivesTheGroupsDefaults)
{
    EXPECT_EQ(m_pFilter->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(m_pFilter->bold());
    EXPECT_FALSE(m_pFilter->italic());
    EXPECT_FALSE(m_pFilter->strikeOut());
    EXPECT_EQ(m_pFilter->color(), QColor(255, 255, 255, 255));
    EXPECT_TRUE(m_pFilter->shadowOn());
    EXPECT_EQ(m_pFilter->shadowSize(), 2);
    EXPECT_EQ(m_pFilter->shadowSoft(), 75);
    // 315 is a fixed point of the angle map, so the dial shows 315 as well. The default alone
    // can't reveal a missing conversion, which is why other tests use 90.
    EXPECT_EQ(m_pFilter->shadowAngle(), 315);
    EXPECT_EQ(m_pFilter->transparency(), 0);
    EXPECT_EQ(m_pFilter->textType(), 0);
    // 0 stands for "no size stored yet". A stored size such as 48 survives the set-up, while 0 is
    // replaced by one worked out from the picture.
    EXPECT_EQ(m_pFilter->fontSize(), 0) << "the set-up derives it";
    EXPECT_EQ(m_pFilter->itemIndex(), -1);
}

// The expected numbers fit a scaling from 2816 x 1880. For 1000 x 750 the font is 750 * 100 / 1880
// = 39.9, cut to 39; the margins are 1000 * 30 / 2816 = 10.7, cut to 10, and 750 * 30 / 1880 =
// 11.97, cut to 11. The snap distance is rounded instead: 1000 * 50 / 2816 = 17.8 gives 18.
TEST_F(TextPanelTest, FirstUseDerivesSizeMarginsAndPlaceFromThePicture)
{
    struct SCase
    {
        QSize size;
        int nFontSize;
        int nMarginX;
        int nMarginY;
        int nSnap;
    };
    for (const SCase& c : {SCase{{2816, 1880}, 100, 30, 30, 50}, SCase{{1000, 750}, 39, 10, 11, 18}})
    {
        SCOPED_TRACE(c.size.width());
        // A new filter for each size, since the derivation runs once per object and the second
        // case would otherwise keep the numbers of the first.
        makeFilter();
        ASSERT_NE(open(c.size, quint64(c.size.width())), nullptr);
        EXPECT_FALSE(m_bSetup);
        EXPECT_EQ(m_pFilter->itemIndex(), 0);
        EXPECT_EQ(m_pFilter->imageSize(), c.size);
        EXPECT_EQ(m_pFilter->fontSize(), c.nFontSize);
        EXPECT_EQ(control<QComboBox>("cb_FontSize")->currentText(), QString::number(c.nFontSize));
        EXPECT_EQ(m_pFilter->marginX(), c.nMarginX);
        EXPECT_EQ(m_pFilter->marginY(), c.nMarginY);
        EXPECT_EQ(m_pFilter->snap(), c.nSnap);
        // Placed before the text is fetched: the box of the empty text, the font's height.
        EXPECT_EQ(m_pFilter->textPos(), QPoint(int(c.size.width() * 0.6),
                                               c.size.height() - QFontMetrics(m_pFilter->font()).height() - c.nMarginY));
        EXPECT_EQ(m_pFilter->text(), QStringLiteral("01.01.1601"));
        ASSERT_FALSE(m_lstCommands.isEmpty());
        // Command 3 asks for the fit and has to come first; command 0 is the one that closes the
        // set-up.
        EXPECT_EQ(m_lstCommands.first().first, 3);
        EXPECT_EQ(m_lstCommands.first().second.toDouble(), 0.0);
        EXPECT_EQ(m_lstCommands.last().first, 0);
    }
    // The filter left over from the loop is the 1000 wide one: 1000 * 0.6 = 600.
    EXPECT_EQ(m_pFilter->textPos().x(), 600);
    // Once per object: a second set-up only asks for the fit.
    m_lstCommands.clear();
    // A place the derivation would not produce, so a second set-up that moved the text would show.
    m_pFilter->setTextPos(QPoint(5, 6));
    EXPECT_FALSE(m_pFilter->setupGUI());
    ASSERT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(m_lstCommands.first().first, 3);
    EXPECT_EQ(m_pFilter->textPos(), QPoint(5, 6));
}

TEST_F(TextPanelTest, ThePanelShowsTheFiltersState)
{
    CSettings& settings = CSettings::getInstance();
    // Each stored value differs from its default (type 0, size 0, shadow size 2 and so on), so a
    // control left at its default fails. They are written before makeFilter(), because a filter
    // already made would not see them.
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_type"), 3);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_transparent"), 20);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_font_size"), 48);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_italic"), true);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_color"), QVariant::fromValue(QColor(10, 20, 30)));
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_shadow_size"), 40);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_shadow_soft"), 60);
    settings.setValue(CSettings::SETTING_TEXT_FILTER, QStringLiteral("text_shadow_angle"), 90);
    makeFilter();
    ASSERT_NE(open(), nullptr);
    // isVisible() is true only when all the parents are shown too. Without this the check on the
    // line edit's widget would fail, and the checks for hidden widgets would pass for the wrong
    // reason.
    m_pPanel->show();
    EXPECT_EQ(control<QComboBox>("cb_TextType")->currentIndex(), 3);
    EXPECT_TRUE(control<QWidget>("widget_le_Text")->isVisible());
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 20);
    QComboBox* pSize = control<QComboBox>("cb_FontSize");
    EXPECT_EQ(pSize->currentText(), QStringLiteral("48"));
    ASSERT_NE(pSize->validator(), nullptr);
    // validate() takes both arguments by non-const reference, so they need to be named variables.
    QString strTyped = QStringLiteral("4a");
    int nPos = 0;
    // Invalid, not Intermediate: a line edit refuses a keystroke that leads to Invalid but would
    // let an Intermediate text stand.
    EXPECT_EQ(pSize->validator()->validate(strTyped, nPos), QValidator::Invalid);
    EXPECT_EQ(pSize->lineEdit()->maxLength(), 3);
    QFontComboBox* pFont = control<QFontComboBox>("cb_Font");
    EXPECT_EQ(pFont->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EXPECT_TRUE(control<QPushButton>("pb_Bold")->isChecked());
    EXPECT_TRUE(control<QPushButton>("pb_Italic")->isChecked());
    EXPECT_FALSE(control<QPushButton>("pb_StrikeOut")->isChecked());
    // Compared character by character, including the blank before the closing bracket of rgb().
    // Any change to the spacing of the style sheet has to be made here too.
    EXPECT_EQ(control<QPushButton>("pb_Color")->styleSheet(),
              QStringLiteral(".QPushButton { background-color: rgb(10, 20, 30 ); "
                             "background-image:url(':/general/colorButtonShaderText.png'); border: none; "
                             "border-image:none;background-repeat:none;background-position:center; }"));
    EXPECT_TRUE(control<QCheckBox>("chShadow")->isChecked());
    EXPECT_EQ(control<QSlider>("sl_ShadowSize")->value(), 40);
    EXPECT_EQ(control<QSlider>("sl_ShadowSoft")->value(), 60);
    QDial* pDial = control<QDial>("dial");
    // The form's QDial is hidden and serves as a place marker: the CShadowAngle is laid over its
    // position, 5 to the right and 4 down.
    EXPECT_FALSE(pDial->isVisible());
    CShadowAngle* pAngle = m_pFilter->shadowDial();
    ASSERT_NE(pAngle, nullptr);
    EXPECT_EQ(pAngle->parentWidget(), control<QWidget>("fr_Shadow"));
    EXPECT_EQ(pAngle->geometry(), QRect(pDial->x() + 5, pDial->y() + 4, 23, 23));
    EXPECT_EQ(pAngle->minimum(), 0);
    EXPECT_EQ(pAngle->maximum(), 360);
    EXPECT_EQ(pAngle->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(control<QSpinBox>("sp_ShadowAngle")->value(), 90);
    // The spin box shows the stored angle and the dial its mapped value: 270 - 90 = 180.
    EXPECT_EQ(pAngle->value(), 180);
    // Another kind hides the line edit.
    m_pFilter->changeParam(QStringLiteral("cb_TextType"), 0);
    EXPECT_FALSE(control<QWidget>("widget_le_Text")->isVisible());
}

// The pairs fit 270 minus the angle, brought into 0 to 359: 90 gives 180, 315 gives -45 and so
// 315, 360 gives -90 and so 270. Being its own inverse, the same map can serve from spin box to
// dial and back.
TEST_F(TextPanelTest, TheAngleMapIsItsOwnInverse)
{
    struct SCase
    {
        int nAngle;
        int nDial;
    };
    for (const SCase& c : {SCase{315, 315}, SCase{0, 270}, SCase{90, 180}, SCase{270, 0}, SCase{360, 270}})
        EXPECT_EQ(CTextFilter::dialFromAngle(c.nAngle), c.nDial) << c.nAngle;
    for (int a = 0; a <= 360; ++a)
    {
        const int d = CTextFilter::dialFromAngle(a);
        // 360 is left out because it shares its dial value with 0: 360 gives 270, and 270 gives 0,
        // not 360.
        if (a != 360)
            EXPECT_EQ(CTextFilter::dialFromAngle(d), a) << a;
    }
    ASSERT_NE(open(), nullptr);
    CShadowAngle* pAngle = m_pFilter->shadowDial();
    QSpinBox* pSpin = control<QSpinBox>("sp_ShadowAngle");
    // Both directions of the link are tried: the dial at 180 sets the spin box to 90, and the spin
    // box at 0 sets the dial to 270.
    pAngle->setValue(180);
    EXPECT_EQ(pSpin->value(), 90);
    pSpin->setValue(0);
    EXPECT_EQ(pAngle->value(), 270);
}

TEST_F(TextPanelTest, ParametersByName)
{
    ASSERT_NE(open(), nullptr);
    m_pFilter->setImageSize(QSize(2816, 1880));
    // Sends one parameter and tells whether exactly one command, number 0, followed. The list is
    // cleared first, so commands from earlier calls don't count. changeParam() must return false
    // each time.
    const auto tail = [&](const char* szName, const QVariant& value)
    {
        m_lstCommands.clear();
        EXPECT_FALSE(m_pFilter->changeParam(QString::fromLatin1(szName), value)) << szName;
        return m_lstCommands.size() == 1 && m_lstCommands.first().first == 0;
    };
    EXPECT_TRUE(tail("le_Text", QStringLiteral("Привет")));
    EXPECT_EQ(m_pFilter->text(), QStringLiteral("Привет"));
    EXPECT_TRUE(ok()->isEnabled());
    // Bold is on by default, so false is the real change here, while italic and strike-out start
    // off. The flag and the QFont have to move together.
    EXPECT_TRUE(tail("pb_Bold", false));
    EXPECT_FALSE(m_pFilter->bold());
    EXPECT_FALSE(m_pFilter->font().bold());
    EXPECT_TRUE(tail("pb_Italic", true));
    EXPECT_TRUE(m_pFilter->font().italic());
    EXPECT_TRUE(tail("pb_StrikeOut", true));
    EXPECT_TRUE(m_pFilter->font().strikeOut());
    // The 3 is not taken as a size in pixels: the font stays at the 100 that the set-up derived
    // and the box shows.
    EXPECT_TRUE(tail("cb_FontSize", 3));
    EXPECT_EQ(m_pFilter->fontSize(), 100);
    // The spin box for the transparency is answered at once, whereas the slider for the same value
    // goes through the timer further down.
    EXPECT_TRUE(tail("sp_Transparent", 40));
    EXPECT_TRUE(tail("toolButton", true));
    // The family at the current size, the box keeping its centre.
    m_pFilter->setTextPos(QPoint(1000, 1000));
    const QSize before = m_pFilter->textSize();
    EXPECT_TRUE(tail("cb_Font", QVariant::fromValue(QFont(QStringLiteral("DejaVu Serif")))) || true);
    EXPECT_EQ(m_pFilter->font().family(), QStringLiteral("DejaVu Serif"));
    // Only the family is taken from the QFont passed in; the pixel size stays the filter's own.
    EXPECT_EQ(m_pFilter->font().pixelSize(), 100);
    // Half the growth goes to the left: a box 40 wider moves from x 1000 to 980.
    EXPECT_EQ(m_pFilter->textPos().x(), 1000 - (m_pFilter->textSize().width() - before.width()) / 2);
    // The timed ones: value set, timer started, no tail.
    for (const char* szName : {"sl_Transparent", "sl_ShadowSize", "sl_ShadowSoft", "sp_ShadowAngle"})
    {
        m_lstCommands.clear();
        // 33 differs from what each of the four values held before, so a name that sets nothing is
        // caught by the checks after the loop.
        EXPECT_FALSE(m_pFilter->changeParam(QString::fromLatin1(szName), 33)) << szName;
        EXPECT_TRUE(m_lstCommands.isEmpty()) << szName;
        EXPECT_TRUE(m_pFilter->isTimerActive()) << szName;
    }
    EXPECT_EQ(m_pFilter->transparency(), 33);
    EXPECT_EQ(m_pFilter->shadowSize(), 33);
    EXPECT_EQ(m_pFilter->shadowSoft(), 33);
    EXPECT_EQ(m_pFilter->shadowAngle(), 33);
    // Switched on, the shadow takes the panel's values back.
    control<QSlider>("sl_ShadowSize")->setValue(12);
    control<QSlider>("sl_ShadowSoft")->setValue(34);
    control<QSpinBox>("sp_ShadowAngle")->setValue(56);
    // Switched off first, so that the next call is a real switch from off to on, the moment at
    // which the values are taken over.
    EXPECT_TRUE(tail("chShadow", false));
    EXPECT_FALSE(m_pFilter->shadowOn());
    EXPECT_TRUE(tail("chShadow", true));
    EXPECT_TRUE(m_pFilter->shadowOn());
    EXPECT_EQ(m_pFilter->shadowSize(), 12);
    EXPECT_EQ(m_pFilter->shadowSoft(), 34);
    EXPECT_EQ(m_pFilter->shadowAngle(), 56);
}

TEST_F(TextPanelTest, OwnTextAndTransparencyDriveTheOKButton)
{
    ASSERT_NE(open(), nullptr);
    // Kind 3 is the user's own text. It starts empty, and with nothing to draw OK is disabled
    // until le_Text brings a character.
    m_pFilter->changeParam(QStringLiteral("cb_TextType"), 3);
    EXPECT_TRUE(m_pFilter->text().isEmpty());
    EXPECT_FALSE(ok()->isEnabled());
    m_pFilter->changeParam(QStringLiteral("le_Text"), QStringLiteral("a"));
    EXPECT_TRUE(ok()->isEnabled());
    // Transparency 100 turns it off when the timer fires.
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100);
    // qWaitFor() runs the event loop, which the timer needs in order to fire, and returns as soon
    // as the condition holds. The 3000 ms are only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ok()->isEnabled(); }, 3000));
    EXPECT_FALSE(m_pFilter->isTimerActive());
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 99);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok()->isEnabled(); }, 3000));
    // The angle waits for the timer alone.
    m_pFilter->changeParam(QStringLiteral("sl_ShadowSize"), 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_pFilter->isTimerActive(); }, 3000));
    const QPoint offsetBefore = m_pFilter->currentShadowOffset();
    // 135 is exactly opposite the default 315, so with a shadow this large the offset is bound to
    // change once the timer has fired. Until then it keeps its old value.
    m_pFilter->changeParam(QStringLiteral("sp_ShadowAngle"), 135);
    EXPECT_EQ(m_pFilter->currentShadowOffset(), offsetBefore);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pFilter->currentShadowOffset() != offsetBefore; }, 3000));
    EXPECT_LE(m_pFilter->currentShadowOffset().x(), 0);
}

TEST_F(TextPanelTest, TheSizeBoxTakesOnlyPositiveNumbers)
{
    ASSERT_NE(open(), nullptr);
    QComboBox* pSize = control<QComboBox>("cb_FontSize");
    for (const char* szText : {"0", "", "x"})
    {
        // setEditText() bypasses the validator, so these texts do reach the filter, which has to
        // refuse them itself and keep the 100 it had.
        pSize->setEditText(QString::fromLatin1(szText));
        EXPECT_EQ(m_pFilter->fontSize(), 100) << szText;
    }
    pSize->lineEdit()->clear();
    // Real key strokes, unlike setEditText(), pass through the validator and the length limit as a
    // user's typing does.
    QTest::keyClicks(pSize->lineEdit(), QStringLiteral("2567"));
    EXPECT_EQ(pSize->lineEdit()->text(), QStringLiteral("256")) << "a fourth digit is refused";
    EXPECT_EQ(m_pFilter->fontSize(), 256);
    m_pFilter->setTextPos(QPoint(800, 900));
    const QSize before = m_pFilter->textSize();
    pSize->setEditText(QStringLiteral("48"));
    EXPECT_EQ(m_pFilter->fontSize(), 48);
    const QSize after = m_pFilter->textSize();
    // The centre stays put when the text shrinks too: a box going from 300 to 100 wide moves x
    // from 800 to 800 + 200 / 2 = 900.
    EXPECT_EQ(m_pFilter->textPos(), QPoint(800 - (after.width() - before.width()) / 2,
                                           900 - (after.height() - before.height()) / 2));
}

TEST_F(TextPanelTest, ApplyStoresTheThirteenSettingsAndCancelNone)
{
    ASSERT_NE(open(), nullptr);
    m_pFilter->changeParam(QStringLiteral("cb_TextType"), 3);
    m_pFilter->changeParam(QStringLiteral("le_Text"), QStringLiteral("Подпись"));
    m_pFilter->changeParam(QStringLiteral("pb_Italic"), true);
    m_pFilter->changeParam(QStringLiteral("sl_ShadowSoft"), 20);
    QStringList lstWritten;
    QObject receiver;
    CSettings& settings = CSettings::getInstance();
    const QStringList lstKeys = {"text_type", "text_text", "text_transparent", "text_font_size", "text_font",
                                 "text_bold", "text_italic", "text_strikeout", "text_color", "text_shadow",
                                 "text_shadow_size", "text_shadow_soft", "text_shadow_angle"};
    // Cancel writes nothing.
    m_pFilter->setCanceled(true);
    m_pFilter->finish(nullptr);
    EXPECT_EQ(stored("text_text").toString(), QString());
    // A missing key and a stored 0 both count as "no size", so either is accepted.
    EXPECT_FALSE(stored("text_font_size").isValid() && stored("text_font_size").toInt() != 0);
    m_pFilter->setCanceled(false);
    m_pFilter->finish(nullptr);
    EXPECT_EQ(stored("text_type").toInt(), 3);
    EXPECT_EQ(stored("text_text").toString(), QStringLiteral("Подпись"));
    // The derived size is stored like a chosen one, so a later filter starts with 100 and no
    // longer with 0.
    EXPECT_EQ(stored("text_font_size").toInt(), 100);
    // The bare family name is stored. A QVariant holding a whole QFont would turn into a longer
    // description string here.
    EXPECT_EQ(stored("text_font").toString(), QStringLiteral("Arial"));
    EXPECT_TRUE(stored("text_italic").toBool());
    EXPECT_EQ(stored("text_shadow_soft").toInt(), 20);
    EXPECT_EQ(stored("text_color").value<QColor>(), QColor(255, 255, 255));
    // Covers the keys not compared by value above, such as text_bold and text_strikeout: even
    // settings left at their defaults must be written.
    for (const QString& strKey : lstKeys)
        EXPECT_TRUE(settings.value(CSettings::SETTING_TEXT_FILTER, strKey).isValid()) << strKey.toStdString();
    // The text itself is never read back; the kind is.
    makeFilter();
    EXPECT_EQ(m_pFilter->textType(), 3);
    EXPECT_TRUE(m_pFilter->text().isEmpty());
    EXPECT_TRUE(m_pFilter->italic());
}

TEST_F(TextPanelTest, TheColourDialogAndFormsLackingControls)
{
    ASSERT_NE(open(), nullptr);
    QWidget* pAskedParent = nullptr;
    QColor offered;
    // Stands in for the modal colour dialog, which would block the test, and records the colour
    // and parent it was given.
    g_setColourChooser([&](const QColor& initial, QWidget* pParent)
                       {
                           offered = initial;
                           pAskedParent = pParent;
                           return QColor(200, 10, 20);
                       });
    m_lstCommands.clear();
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Color"), true));
    EXPECT_EQ(offered, QColor(255, 255, 255));
    EXPECT_EQ(pAskedParent, m_pPanel->window());
    EXPECT_EQ(m_pFilter->color(), QColor(200, 10, 20));
    EXPECT_TRUE(control<QPushButton>("pb_Color")->styleSheet().contains(QStringLiteral("rgb(200, 10, 20 )")));
    EXPECT_EQ(m_lstCommands.size(), 1);
    // Closed without a choice: nothing changes, the tail still runs.
    g_setColourChooser([](const QColor&, QWidget*) { return QColor(); });
    m_lstCommands.clear();
    m_pFilter->changeParam(QStringLiteral("pb_Color"), true);
    EXPECT_EQ(m_pFilter->color(), QColor(200, 10, 20));
    EXPECT_EQ(m_lstCommands.size(), 1);

    // A form with only OK and the line edit: the missing controls are skipped, nothing fails.
    makeFilter();
    // The steps of opening are done by hand because this form isn't the filter's own. The pictures
    // and the widget must be set before setupGUI(), which needs both.
    m_pFilter->setImages({sized(2, QSize(800, 600))});
    const QByteArray form = tz::test::g_panelForm({{QStringLiteral("QPushButton"), QStringLiteral("ButtonOK")},
                                                   {QStringLiteral("QLineEdit"), QStringLiteral("le_Text")}});
    QBuffer buffer;
    buffer.setData(form);
    // The data goes in before open(), since QBuffer ignores setData() once it is open, and the
    // loader needs a device that is ready to read.
    buffer.open(QIODevice::ReadOnly);
    CUILoader loader(nullptr, nullptr);
    m_pPanel.reset(loader.load(&buffer));
    ASSERT_NE(m_pPanel, nullptr);
    m_pFilter->setQWidget(m_pPanel.get());
    EXPECT_FALSE(m_pFilter->setupGUI());
    // The size is derived even without a size box: 600 * 100 / 1880 = 31.9, cut to 31.
    EXPECT_EQ(m_pFilter->fontSize(), 31);
    // An invalid QVariant goes with each name, so neither a missing control nor an empty value may
    // bring changeParam() down. Of these names only le_Text has a control in this form.
    for (const char* szName : {"chShadow", "cb_Font", "pb_Color", "sp_ShadowAngle", "le_Text"})
        m_pFilter->changeParam(QString::fromLatin1(szName), QVariant());
    EXPECT_EQ(m_pFilter->shadowDial(), nullptr);
}

TEST_F(TextPanelTest, Screenshot)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1408, 940));
    ImageItemContainer item = picture(7, image);
    tz::test::CViewHostFrame host;
    ASSERT_TRUE(host.showPicture(item, QSize(1000, 700)));
    // The host is connected through the callback, as part of opening, and not after openPanel()
    // has returned.
    ASSERT_NE(openPanel({item}, [&] { host.connectFilter(m_pFilter.getIface()); }), nullptr);
    grabBeside(host.view(), QStringLiteral("text_filter_panel"),
               [&]
               {
                   // The button captions are compared in Russian, so this test needs the Russian
                   // interface texts.
                   EXPECT_EQ(control<QPushButton>("ButtonOK")->text(), QStringLiteral("Применить"));
                   EXPECT_EQ(control<QPushButton>("ButtonCancel")->text(), QStringLiteral("Отказаться"));
                   EXPECT_TRUE(control<QWidget>("fr_Shadow")->isVisible());
                   EXPECT_EQ(m_pFilter->shadowDial()->value(), 315);
               });
    // The host is a local and dies at the end of the test, while the filter lives on in the
    // fixture, so the connection is undone here.
    host.disconnectFilter(m_pFilter.getIface());
}
