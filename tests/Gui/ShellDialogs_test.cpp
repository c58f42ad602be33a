// The shell's two small dialogs over the process's catalogue: the welcome window (its form, result codes
// and the start-up switch it leaves behind) and the add-tags dialog (its form, result codes, the tags typed
// and the completion from the tags of real catalogued pictures).

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CAddTagsWindow.h"
#include "Gui/CAnimatedButtons.h"
#include "Gui/CTagsLineEdit.h"
#include "Gui/CWelcomeWindow.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
CSettings& settings()
{
    return CSettings::getInstance();
}

COvideraDB& db()
{
    return COvideraDB::getInstance();
}

// The form's widget of that name.
template <class T> T* child(QWidget& window, const char* szName)
{
    T* pChild = window.findChild<T*>(QString::fromLatin1(szName));
    // A failed expectation does not stop the test, because googletest's ASSERT macros need a
    // function that returns void. A missing name is therefore reported here together with the
    // name, and the caller goes on with a null pointer.
    EXPECT_TRUE(pChild) << szName;
    return pChild;
}

// The welcome window's widgets by their form names.
struct SWelcome
{
    // The members are plain pointers to widgets the window owns, so they hold only while that
    // window lives. This also makes it fine to build the struct as a temporary, as in
    // SWelcome(window).ch_Show; each such use looks up all ten names again.
    explicit SWelcome(CWelcomeWindow& w)
        : label(child<QLabel>(w, "label")), label_2(child<QLabel>(w, "label_2")), label_3(child<QLabel>(w, "label_3")),
          label_4(child<QLabel>(w, "label_4")), label_5(child<QLabel>(w, "label_5")),
          label_6(child<QLabel>(w, "label_6")), label_7(child<QLabel>(w, "label_7")),
          pb_Scan(child<CMakeKolvantButton>(w, "pb_Scan")), pb_AddPhoto(child<CMakeKolvantButton>(w, "pb_AddPhoto")),
          ch_Show(child<QCheckBox>(w, "ch_Show"))
    {
    }
    QLabel *label, *label_2, *label_3, *label_4, *label_5, *label_6, *label_7;
    CMakeKolvantButton *pb_Scan, *pb_AddPhoto;
    QCheckBox* ch_Show;
};

// The same kind of lookup for the add-tags dialog: nothing is owned, and a renamed form widget
// shows up as a failed expectation in child().
struct SAddTags
{
    explicit SAddTags(CAddTagsWindow& w)
        : le_Tags(child<CTagsLineEdit>(w, "le_Tags")), pb_Ok(child<QPushButton>(w, "pb_Ok")),
          pb_Cancel(child<QPushButton>(w, "pb_Cancel"))
    {
    }
    CTagsLineEdit* le_Tags;
    QPushButton *pb_Ok, *pb_Cancel;
};

const QString c_strShowKey = QStringLiteral("subprop_show_welcom");

// The ways a dialog can be left, as the user leaves it.
enum class ELeave
{
    Button,
    Escape,
    Close,
};

// pButton is used for ELeave::Button only and may be null for the other two ways. Escape is sent
// to the dialog itself rather than to the widget in focus, and close() takes the path of the
// window's close button.
void leave(QDialog& dialog, ELeave eHow, QPushButton* pButton)
{
    switch (eHow)
    {
    case ELeave::Button:
        QTest::mouseClick(pButton, Qt::LeftButton);
        break;
    case ELeave::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case ELeave::Close:
        dialog.close();
        break;
    }
}

class ShellDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes googletest skip the test body, so no dialog is built
        // without the settings services.
        ASSERT_TRUE(prepareSettingsServices());
        // The tag edit switches the frame's keyboard actions; no frame here.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, [](bool, void*) { return 0; });
    }
    void TearDown() override { CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {}); }

    // A first start: the switch as the defaults set it, no saved window state.
    static void firstStart()
    {
        // The settings object is one per process and keeps what earlier tests and windows wrote. A
        // test that relies on first-start conditions has to call this before it constructs the
        // window.
        settings().setValue(CSettings::SETTING_STARTUP, c_strShowKey, true);
        settings().setValue(CSettings::SETTING_STARTUP, QString(), QByteArray());
    }
    // Reads the settings and not the window, so it can be asked after the window has been
    // destroyed.
    static bool showSwitch() { return settings().value(CSettings::SETTING_STARTUP, c_strShowKey).toBool(); }
};

// Real pictures in a catalogued folder, tagged as a user would tag them.
class CTaggedPictures
{
public:
    // The map goes from a file name to the tags of that picture. Each file is written to disk
    // before it is catalogued, then each of its tag names is turned into an id and linked to the
    // image's id. An id of 0 counts as a failure.
    explicit CTaggedPictures(const QMap<QString, QStringList>& mapTags)
    {
        const QString strRoot = QDir::cleanPath(m_oDir.path());
        const quint64 nFolder = db().addFolderChain(strRoot);
        EXPECT_NE(nFolder, 0u);
        for (auto it = mapTags.cbegin(); it != mapTags.cend(); ++it)
        {
            const QString strFile = strRoot + QLatin1Char('/') + it.key();
            EXPECT_TRUE(writePicture(cameraLikeImage(QSize(320, 240)), strFile, FIF_JPEG, 85));
            bool bExisted = false;
            const quint64 nImage = db().addImage(&bExisted, {nFolder}, it.key(), strFile, false, false, nullptr, false);
            EXPECT_NE(nImage, 0u);
            for (const QString& strTag : it.value())
                db().addToKeyword(db().keywordID(strTag, true), nImage);
        }
    }

private:
    // Initialised before the constructor's body runs, so path() is ready there. The XXXXXX part is
    // replaced with random characters, which gives each object its own folder. The folder and its
    // files go when the object does, but the catalogue entries are not removed here, so the tags
    // stay visible to later tests in the same process.
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/dialogs-XXXXXX")};
};

// Returns an empty list both when the edit has no completer and when the completer's model is not
// a string list, so an empty result does not tell the two apart.
QStringList completionWords(CTagsLineEdit* pEdit)
{
    QCompleter* pCompleter = pEdit->completer();
    if (!pCompleter)
        return {};
    // model() is the completer's source model, so this is the full word list whatever has been
    // typed. The matches for the current prefix are counted with completionCount() instead.
    auto* pModel = qobject_cast<QStringListModel*>(pCompleter->model());
    return pModel ? pModel->stringList() : QStringList();
}

// Types the text as key presses; letters outside ASCII, which the test library cannot map to keys, go as
// text-only presses, the way an input method delivers them.
void typeText(QWidget* pWidget, const QString& strText)
{
    // Goes through the text one UTF-16 unit at a time. For "море,ма" that is four text-only
    // presses, a normal key click for the comma and two more text-only presses. A character
    // outside the basic plane would be split into two presses.
    for (const QChar ch : strText)
    {
        if (ch.unicode() < 128)
        {
            QTest::keyClicks(pWidget, QString(ch));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pWidget, &release);
    }
}

} // namespace

TEST_F(ShellDialogsTest, TheWelcomeWindowsForm)
{
    // Must come before the window is built: the check box is already expected to be set right
    // after construction, without the window being shown.
    firstStart();
    CWelcomeWindow window;
    const SWelcome ui(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Вас приветствуют Тарвик.Имзел"));
    EXPECT_EQ(window.size(), QSize(590, 525));
    EXPECT_EQ(window.minimumSize(), QSize(590, 525));
    // The height is fixed at 525, while the width may grow by 7 pixels, from 590 to 597.
    EXPECT_EQ(window.maximumSize(), QSize(597, 525));
    EXPECT_TRUE(window.isModal());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);

    EXPECT_TRUE(ui.label->text().contains(QStringLiteral("Вас приветствуют Тарвик.Имзел")));
    EXPECT_TRUE(ui.label_4->text().contains(QStringLiteral("Добавьте фотографии, и вы сможете попробовать")));
    EXPECT_TRUE(ui.label_4->text().contains(QStringLiteral("Выберите один из вариантов:")));
    EXPECT_EQ(ui.label_7->text(), QStringLiteral("или"));
    EXPECT_TRUE(ui.label_3->text().startsWith(QStringLiteral("Сканирование жёстких дисков компьютера.")));
    EXPECT_TRUE(ui.label_6->text().endsWith(QStringLiteral("CD- и DVD-дисков.")));
    EXPECT_FALSE(ui.label_2->pixmap().isNull());
    EXPECT_FALSE(ui.label_5->pixmap().isNull());

    const struct
    {
        CMakeKolvantButton* pButton;
        const char* szTip;
        const char* szCaption;
    } buttons[] = {{ui.pb_Scan, "Найти все имзел на компьютере", ":/general/welcomeButtonTextFind.png"},
                   {ui.pb_AddPhoto, "Добавить фотографии в программу", ":/general/welcomeButtonTextAdd.png"}};
    for (const auto& b : buttons)
    {
        EXPECT_EQ(b.pButton->toolTip(), QString::fromUtf8(b.szTip));
        // The caption is a picture, named by the pixTxt property, so the button's own text has to
        // stay empty.
        EXPECT_TRUE(b.pButton->text().isEmpty());
        // The value is a picture path followed by two numbers. The loop below keeps the part
        // before the first comma, so ":/general/welcomeButton.png,46,7" is loaded as
        // ":/general/welcomeButton.png"; pixTxt has no comma and is used whole.
        EXPECT_EQ(b.pButton->property("pixBg").toString(), QStringLiteral(":/general/welcomeButton.png,46,7"));
        EXPECT_EQ(b.pButton->property("pixBgH").toString(), QStringLiteral(":/general/welcomeButtonH.png,46,7"));
        EXPECT_EQ(b.pButton->property("pixTxt").toString(), QString::fromUtf8(b.szCaption));
        // Every picture the face is painted from exists, the face as tall as the button paints it.
        for (const char* szProperty : {"pixBg", "pixBgH", "pixTxt"})
            EXPECT_FALSE(QPixmap(b.pButton->property(szProperty).toString().section(QLatin1Char(','), 0, 0)).isNull())
                << szProperty;
        EXPECT_EQ(QPixmap(QStringLiteral(":/general/welcomeButton.png")).height(), 35);
        EXPECT_GE(b.pButton->minimumWidth(), 290);
        EXPECT_GE(b.pButton->minimumHeight(), 37);
        // Both had one shortcut in the form; neither has one.
        EXPECT_TRUE(b.pButton->shortcut().isEmpty());
    }

    EXPECT_EQ(ui.ch_Show->text(), QStringLiteral("Больше не показывать это окно"));
    EXPECT_TRUE(ui.ch_Show->isChecked());
    EXPECT_EQ(ui.ch_Show->font().family(), QStringLiteral("Arial"));
    // At 96 dots per inch 8 points are 8 * 96 / 72 = 10.67 pixels, which rounds to 11.
    EXPECT_EQ(ui.ch_Show->font().pixelSize(), 11) << "8 points become 11 pixels";
    EXPECT_EQ(ui.ch_Show->cursor().shape(), Qt::PointingHandCursor);
    // Loading a path that is not in the resources gives a null pixmap, so this checks that the
    // pictures are present, not that the window paints them.
    for (const char* szPicture : {":/general/checkBoxChecked.png", ":/general/checkBoxUnChecked.png",
                                  ":/general/welcomeBackground.png", ":/general/collectionBottom.png"})
        EXPECT_FALSE(QPixmap(QString::fromUtf8(szPicture)).isNull()) << szPicture;

    // Tab order: the check box, the scan, the add button.
    QList<QWidget*> lstTabs;
    // The focus chain is a ring that also holds widgets the Tab key skips, so only those with the
    // TabFocus bit are collected. The walk ends on returning to the check box; the limit of ten
    // entries stops it if the ring never leads back there.
    QWidget* pw = ui.ch_Show;
    do
    {
        if (pw->focusPolicy() & Qt::TabFocus)
            lstTabs << pw;
        pw = pw->nextInFocusChain();
    } while (pw != ui.ch_Show && lstTabs.size() < 10);
    EXPECT_EQ(lstTabs, (QList<QWidget*>{ui.ch_Show, ui.pb_Scan, ui.pb_AddPhoto}));

    grabWidget(&window, QStringLiteral("welcome_window"));
    if (!grabFolder().isEmpty())
    {
        // The scan button as the pointer hovers it.
        QTest::mouseMove(ui.pb_Scan);
        // The animation clock is advanced by hand, so the picture shows the button fifteen ticks
        // into the hover.
        for (int i = 0; i < 15; ++i)
            tickAnimationClock();
        grabWidget(&window, QStringLiteral("welcome_window_hover"));
    }
}

TEST_F(ShellDialogsTest, TheWelcomeWindowsResults)
{
    // The codes 2 (add) and 3 (scan) differ from QDialog's own Accepted, which is 1. Escape and
    // closing give 0, the value of QDialog::Rejected.
    const struct
    {
        ELeave eHow;
        bool bAdd;
        int nResult;
    } cases[] = {
        {ELeave::Button, true, 2}, {ELeave::Button, false, 3}, {ELeave::Escape, false, 0}, {ELeave::Close, false, 0}};
    for (const auto& c : cases)
    {
        CWelcomeWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Escape and Close also receive pb_Scan here, but leave() ignores the button for them.
        leave(window, c.eHow, c.bAdd ? SWelcome(window).pb_AddPhoto : SWelcome(window).pb_Scan);
        EXPECT_EQ(window.result(), c.nResult) << int(c.eHow) << c.bAdd;
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(ShellDialogsTest, TheWelcomeWindowLeavesTheStartUpSwitchAndItsCheckBox)
{
    firstStart();
    // Checked at first: whichever way it is left, start-up does not show it again.
    for (const ELeave eHow : {ELeave::Button, ELeave::Escape, ELeave::Close})
    {
        // Needed on each pass, since the window of the previous pass has left the switch off.
        firstStart();
        {
            // The inner scope destroys the window before the switch is read, so the check holds
            // whether the value is written on closing or on destruction.
            CWelcomeWindow window;
            EXPECT_TRUE(SWelcome(window).ch_Show->isChecked());
            window.show();
            leave(window, eHow, SWelcome(window).pb_Scan);
        }
        EXPECT_FALSE(showSwitch()) << int(eHow);
    }

    // Unchecked and closed: shown again, and the next showing starts unchecked.
    {
        CWelcomeWindow window;
        SWelcome(window).ch_Show->setChecked(false);
        window.show();
        leave(window, ELeave::Close, nullptr);
    }
    EXPECT_TRUE(showSwitch());
    {
        CWelcomeWindow window;
        // The switch alone does not decide the check box. It is on here as well as after
        // firstStart(), yet there the box starts checked and here unchecked, because the previous
        // window was closed with it unchecked.
        EXPECT_FALSE(SWelcome(window).ch_Show->isChecked());
        // Checked again: no more showings.
        SWelcome(window).ch_Show->setChecked(true);
    }
    // That window was never shown or closed, so changing the box and destroying the window must be
    // enough to turn the switch off.
    EXPECT_FALSE(showSwitch());
    CWelcomeWindow window;
    EXPECT_TRUE(SWelcome(window).ch_Show->isChecked());
}

TEST_F(ShellDialogsTest, TheAddTagsDialogCompletesFromTheCataloguesTags)
{
    CTaggedPictures pictures({{QStringLiteral("море.jpg"), {QStringLiteral("море"), QStringLiteral("закат")}},
                              {QStringLiteral("дача.jpg"), {QStringLiteral("мама"), QStringLiteral("машина")}},
                              {QStringLiteral("город.jpg"), {QStringLiteral("Москва")}}});
    // Built after the pictures are tagged, because the dialog offers the tags known when it was
    // opened; the later tag below relies on the same rule.
    CAddTagsWindow dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Введите дополнительные метки"));
    EXPECT_EQ(dialog.size(), QSize(394, 79));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(SAddTags(dialog).pb_Ok->text(), QStringLiteral("Добавить"));
    EXPECT_EQ(SAddTags(dialog).pb_Cancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(SAddTags(dialog).le_Tags->font().family(), QStringLiteral("Arial"));

    const QStringList lstWords = completionWords(SAddTags(dialog).le_Tags);
    // Compared with the whole catalogue, order included, and not with the five tags above, since
    // tags from other tests in the process may be there too.
    EXPECT_EQ(lstWords, CContentProvider::getInstance().keywordNames());
    for (const char* szTag : {"море", "закат", "мама", "машина", "Москва"})
        EXPECT_TRUE(lstWords.contains(QString::fromUtf8(szTag))) << szTag;
    // A tag made while the dialog is open is not offered.
    CTaggedPictures later({{QStringLiteral("позже.jpg"), {QStringLiteral("позже")}}});
    EXPECT_FALSE(completionWords(SAddTags(dialog).le_Tags).contains(QStringLiteral("позже")));

    // The completion list open over a first chip, for the eye.
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus takes effect only in an active window, so the test waits for activation
    // before it sets the focus and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    SAddTags(dialog).le_Tags->setFocus();
    typeText(SAddTags(dialog).le_Tags, QStringLiteral("море,ма"));
    QAbstractItemView* pPopup = SAddTags(dialog).le_Tags->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pPopup->isVisible(); }));
    // After the comma only "ма" is being completed. It fits "мама" and "машина" but not "Москва".
    // The count covers the shared catalogue, so another test's tag that begins with "ма" would
    // change it.
    EXPECT_EQ(SAddTags(dialog).le_Tags->completer()->completionCount(), 2) << "мама, машина";
    if (!grabFolder().isEmpty())
    {
        ASSERT_TRUE(grabWidget(&dialog, QStringLiteral("add_tags_completion_dialog")));
    }
    // The completion list is a window of its own and is not part of a grab of the dialog, so it is
    // passed separately.
    grabWithPopup(&dialog, pPopup, QStringLiteral("add_tags_completion"));
}

TEST_F(ShellDialogsTest, TheAddTagsDialogsResultsAndTags)
{
    CTaggedPictures pictures({{QStringLiteral("лес.jpg"), {QStringLiteral("лес"), QStringLiteral("поляна")}}});
    // With "лес" and "поляна" in the catalogue, the second names cover a full match ("поляна"), a
    // mere prefix ("по") and a name with no match ("опушка"). The prefix must come back as typed
    // and not completed to "поляна".
    const struct
    {
        QString strTyped;
        ELeave eHow;
        bool bOk;
        int nResult;
        QStringList lstTags;
    } cases[] = {
        {QString(), ELeave::Button, true, 2, {}},
        {QStringLiteral("лес,"), ELeave::Button, true, 2, {QStringLiteral("лес")}},
        // The name still being typed is added too, also while its completion list is open (which keeps the
        // edit from committing as the click takes its focus).
        {QStringLiteral("лес,поляна"), ELeave::Button, true, 2, {QStringLiteral("лес"), QStringLiteral("поляна")}},
        {QStringLiteral("лес,по"), ELeave::Button, true, 2, {QStringLiteral("лес"), QStringLiteral("по")}},
        {QStringLiteral("лес,опушка"), ELeave::Button, true, 2, {QStringLiteral("лес"), QStringLiteral("опушка")}},
        {QStringLiteral("лес,"), ELeave::Button, false, 3, {QStringLiteral("лес")}},
        {QStringLiteral("лес,"), ELeave::Escape, false, 0, {QStringLiteral("лес")}},
        {QString(), ELeave::Close, false, 0, {}},
    };
    for (const auto& c : cases)
    {
        // A new dialog for each row, so neither typed tags nor a result code carry over from the
        // row before.
        CAddTagsWindow dialog;
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        SAddTags(dialog).le_Tags->setFocus();
        typeText(SAddTags(dialog).le_Tags, c.strTyped);
        leave(dialog, c.eHow, c.bOk ? SAddTags(dialog).pb_Ok : SAddTags(dialog).pb_Cancel);
        EXPECT_EQ(dialog.result(), c.nResult) << c.strTyped.toStdString() << int(c.eHow);
        if (c.nResult == 2)
        {
            // Read after the dialog has been left, so tags() has to keep its answer once the
            // window is closed; the order of the tags counts too.
            EXPECT_EQ(dialog.tags(), c.lstTags) << c.strTyped.toStdString();
        }
    }
}
