// The browser's menu strip with its search panel: catalogue searches and their history, the search
// targets and the web addresses they open, Ctrl+F, the sign-in area and where the panel sits.

#include <QApplication>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CORE/Provider/EditingFixture.h"
#include "Frame/CMenu.h"
#include "Gui/CGUIControls.h"
#include "Gui/CLabel.h"
#include "Settings/CSettings.h"
#include "BrowserServices.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Records the addresses handed to the desktop services.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    CUrlCatcher()
    {
        // From here on QDesktopServices::openUrl() calls this object's slot for both schemes
        // instead of starting a browser. The slot is found by its name, so renaming it means
        // changing these strings too.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~CUrlCatcher() override
    {
        // The handlers are set for the whole process, so they are taken back with the object and
        // later tests do not inherit them.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> m_lstUrls;

public slots:
    void open(const QUrl& url) { m_lstUrls << url; }
};

// A widget of the menu's search panel by its name in the form.
template <class T>
T* part(CMenu& menu, const char* szName)
{
    // Both the type and the object name have to match. A miss is recorded as a failure but null is
    // still returned, so callers that use the result at once depend on the name being right.
    T* p = menu.findChild<T*>(QLatin1String(szName));
    EXPECT_NE(p, nullptr) << szName;
    return p;
}

CSettings& settings()
{
    return CSettings::getInstance();
}

QVariant browserValue(const char* szKey)
{
    return settings().value(CSettings::SETTING_WND_BROWSER, QLatin1String(szKey));
}

// The tests type into a real menu's search line and follow the text from there: Enter queues a
// search, the text goes into the stored history, and then either signal_doSearching carries it to
// the catalogue or a web address is opened. The stored settings choose the fields, the target and
// the hosts, so they are wiped around every test.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no menu is built without the
        // services it uses.
        ASSERT_TRUE(prepareBrowserServices());
        settings().dropAllSettings();
        // Instead of a modal box waiting for a user, each message is noted as "title|text" and
        // answered with Ok.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // The runner captured this fixture, so it must be replaced before the fixture is
        // destroyed.
        CCmdManager::setMessageBoxRunner({});
        settings().dropAllSettings();
    }

    // Types the text into the menu's search line, presses Enter and lets the queued search run.
    static void search(CMenu& menu, const QString& strText)
    {
        // The lookup names the derived class, while plain QLineEdit is enough for typing.
        QLineEdit* pLine = part<CSearchLineEdit>(menu, "lineEdit_search_string");
        pLine->setText(strText);
        QTest::keyClick(pLine, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    static tSearchData searched(const QSignalSpy& spy, int n)
    {
        const QVariant v = spy.at(n).at(0).value<QVariant>();
        // The type is checked first because value() on a variant of another type quietly gives an
        // empty map, which would look like a search without fields.
        EXPECT_EQ(v.metaType(), QMetaType::fromName("tSearchData"));
        return v.value<tSearchData>();
    }
    // Read from the settings and not from a menu, oldest text first, so it shows what the next
    // menu will start with.
    static QStringList history() { return browserValue("brow_searching_history").toStringList(); }
    static QStringList completions(CMenu& menu)
    {
        QCompleter* pCompleter = part<CSearchLineEdit>(menu, "lineEdit_search_string")->completer();
        // A missing completer and one without entries both give an empty list; tests that care
        // about the difference look at the pointer.
        if (!pCompleter)
            return {};
        QStringList lst;
        // model() is the full source list, not the matches for the typed text, so all entries are
        // returned whatever the line holds.
        for (int i = 0; i < pCompleter->model()->rowCount(); ++i)
            lst << pCompleter->model()->index(i, 0).data().toString();
        return lst;
    }
    static QAction* targetEntry(CMenu& menu, const QString& strText)
    {
        for (QAction* pAction : part<CSearchSelectButton>(menu, "pushButton")->menu()->actions())
        {
            // The whole text has to match, so "Тарвик" does not pick "Тарвик.Лумис". Null means
            // there is no such entry.
            if (pAction->text() == strText)
                return pAction;
        }
        return nullptr;
    }

    QStringList m_lstBoxes;
};
} // namespace

TEST_F(MenuTest, ACatalogueSearchIsSentLaterAndRemembered)
{
    CMenu menu;
    QSignalSpy spy(&menu, &CMenu::signal_doSearching);
    // With the settings wiped there is no history, and then no completer is set at all.
    EXPECT_EQ(part<CSearchLineEdit>(menu, "lineEdit_search_string")->completer(), nullptr);

    QLineEdit* pLine = part<CSearchLineEdit>(menu, "lineEdit_search_string");
    // The blanks around the word are trimmed before it is searched or remembered.
    pLine->setText(QStringLiteral("  кот  "));
    QTest::keyClick(pLine, Qt::Key_Return);
    EXPECT_TRUE(spy.isEmpty()); // on a later pass only
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 1);
    const tSearchData data = searched(spy, 0);
    // Six keys in all, and the six checked next account for them, so with the default settings key
    // 2 takes no part in the search.
    EXPECT_EQ(QList<int>(data.keyBegin(), data.keyEnd()).size(), 6);
    for (int k : {0, 1, 3, 4, 5, 6})
        EXPECT_EQ(data.value(k), QStringLiteral("кот")) << k;
    EXPECT_EQ(history(), QStringList{QStringLiteral("кот")});
    QCompleter* pCompleter = pLine->completer();
    ASSERT_NE(pCompleter, nullptr);
    EXPECT_EQ(pCompleter->objectName(), QStringLiteral("xxx_completere"));
    // Completion ignores case although the history does not: "кот" and "Кот" are two entries, and
    // typing either offers both.
    EXPECT_EQ(pCompleter->caseSensitivity(), Qt::CaseInsensitive);

    // The same text again adds nothing; another capital letter is another text.
    search(menu, QStringLiteral("кот"));
    EXPECT_EQ(history(), QStringList{QStringLiteral("кот")});
    search(menu, QStringLiteral("Кот"));
    EXPECT_EQ(history(), (QStringList{QStringLiteral("кот"), QStringLiteral("Кот")}));
    EXPECT_EQ(completions(menu), history());
    // A repeated text is left out of the history but is still searched, hence three signals for
    // two entries.
    EXPECT_EQ(spy.size(), 3);

    // The "Найти" button searches as well.
    pLine->setText(QStringLiteral("лес"));
    // The button is queued like Enter, so events have to run before the spy is checked.
    part<QPushButton>(menu, "pushButton_search_do")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(searched(spy, 3).value(0), QStringLiteral("лес"));

    // A new menu bar starts with the stored history.
    CMenu later;
    EXPECT_EQ(completions(later), history());
}

TEST_F(MenuTest, TheHistoryKeepsTheLastFiftyTexts)
{
    CMenu menu;
    // One text more than the history holds: the 51st pushes out the oldest, t1, leaving t2 to t51.
    for (int i = 1; i <= 51; ++i)
        search(menu, QStringLiteral("t%1").arg(i));
    const QStringList lst = history();
    ASSERT_EQ(lst.size(), 50);
    EXPECT_EQ(lst.first(), QStringLiteral("t2"));
    EXPECT_EQ(lst.last(), QStringLiteral("t51"));
    EXPECT_EQ(completions(menu).size(), 50);
}

TEST_F(MenuTest, WithoutSearchFieldsOrTextNothingIsSearched)
{
    CMenu menu;
    QSignalSpy spy(&menu, &CMenu::signal_doSearching);
    // An empty text enters the history and reaches nothing.
    search(menu, QStringLiteral("   "));
    EXPECT_TRUE(spy.isEmpty());
    // Three blanks are trimmed to an empty text, which is stored as an entry. It ends there,
    // without a signal or a message box.
    EXPECT_EQ(history(), QStringList{QString()});
    EXPECT_TRUE(m_lstBoxes.isEmpty());

    // Each search field has its own switch, and the setting's id is 50 plus the field's key; this
    // loop turns off keys 0 to 9.
    for (int id = 50; id <= 59; ++id)
        settings().setValue(CSettings::SETTING_ID(id), QString(), false);
    search(menu, QStringLiteral("кот"));
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Внимание|Не задан критерий поиска. Укажите, пожалуйста, где искать.")});
    // The text is remembered even though the search was refused for lack of a field.
    EXPECT_EQ(history(), (QStringList{QString(), QStringLiteral("кот")}));

    // One field switched on searches that field alone.
    settings().setValue(CSettings::SETTING_ID(57), QString(), true);
    search(menu, QStringLiteral("кот"));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(searched(spy, 0), (tSearchData{{7, QStringLiteral("кот")}}));
}

TEST_F(MenuTest, TheChosenTargetIsShownAndKept)
{
    {
        // The block ends this menu's life before the next is built, so the choice can pass between
        // them only through the settings.
        CMenu menu;
        CSearchSelectButton* pButton = part<CSearchSelectButton>(menu, "pushButton");
        EXPECT_FALSE(pButton->icon().isNull());
        EXPECT_TRUE(pButton->text().isEmpty());
        QStringList lstTexts;
        for (QAction* pAction : pButton->menu()->actions())
        {
            lstTexts << pAction->text();
            EXPECT_FALSE(pAction->icon().isNull()) << pAction->text().toStdString();
        }
        EXPECT_EQ(lstTexts, (QStringList{"На компьютере", "Тарвик.Имзел", "Тарвик.Лумис", "Тарвик"}));
        const QAction* pImages = targetEntry(menu, QStringLiteral("Тарвик.Лумис"));
        ASSERT_NE(pImages, nullptr);
        // Equal cache keys mean that two icons share the same data, so the button must have taken
        // over the entry's own icon.
        const qint64 nImagesIcon = pImages->icon().cacheKey();
        targetEntry(menu, QStringLiteral("Тарвик.Лумис"))->trigger();
        // The stored number is the entry's position in the menu counted from 0: "Тарвик.Лумис" is
        // the third entry, "Тарвик" the fourth.
        EXPECT_EQ(browserValue("__CBrowserFrame_last_findin"), QVariant(2));
        EXPECT_EQ(pButton->icon().cacheKey(), nImagesIcon);
        targetEntry(menu, QStringLiteral("Тарвик"))->trigger();
        EXPECT_EQ(browserValue("__CBrowserFrame_last_findin"), QVariant(3));
        // Chosen again so that index 2 is the one left in the settings for the next menu.
        targetEntry(menu, QStringLiteral("Тарвик.Лумис"))->trigger();
    }
    {
        CMenu again;
        // This icon and the expected one are loaded separately and their cache keys would differ,
        // so their pixels are compared.
        const QImage shown = part<CSearchSelectButton>(again, "pushButton")->icon().pixmap(16, 16).toImage();
        const QImage expected = QIcon(QStringLiteral(":/contextmenu/search_images.png")).pixmap(16, 16).toImage();
        EXPECT_FALSE(shown.isNull());
        // QImage comparison takes the format into account as well, so both are brought to the same
        // one first.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
    // A stored index outside the menu: no icon, and the search goes to the catalogue.
    settings().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("__CBrowserFrame_last_findin"), 7);
    CLoggingSwitch logging;
    // Capturing starts before the menu is built, because the message comes while the constructor
    // reads the stored index.
    CMessageCapture capture;
    CMenu odd;
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_TRUE(part<CSearchSelectButton>(odd, "pushButton")->icon().isNull());
    // With the catcher in place a wrongly chosen web target would show up in its list and not in a
    // browser.
    CUrlCatcher urls;
    QSignalSpy spy(&odd, &CMenu::signal_doSearching);
    search(odd, QStringLiteral("кот"));
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(urls.m_lstUrls.isEmpty());
}

TEST_F(MenuTest, WebSearchesOpenTheirAddressWithTheWholeTextInTheQuery)
{
    // Each web target takes its host from its own setting; test names here make it visible which
    // one was used.
    settings().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("search_host_web"), QStringLiteral("web.test"));
    settings().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("search_host_images"),
                        QStringLiteral("images.test"));
    settings().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("search_host_imzel"),
                        QStringLiteral("imzel.test"));
    CMenu menu;
    CUrlCatcher urls;
    QSignalSpy spy(&menu, &CMenu::signal_doSearching);
    // Targets 1, 2 and 3 use the imzel, images and web hosts. The typed text must stay one value
    // of the query: a bare "&" would start another parameter, "#" a fragment, and "+" is commonly
    // read as a blank. So "a&b #1" becomes a%26b%20%231, and a text that imitates the fixed
    // parameters is encoded whole and leaves them as they are.
    const struct
    {
        int nTarget;
        QString strText;
        QString strUrl;
    } cases[] = {
        {3, "a&b #1", "https://web.test/tarviksearch?clid=999745&tvsoft=kolvant&text=a%26b%20%231"},
        {2, "x+y=z", "https://images.test/tarviksearch?clid=999745&tvsoft=kolvant&text=x%2By%3Dz"},
        {1, "100% кот", "https://imzel.test/search.xml?clid=999745&tvsoft=kolvant&text=100%25%20%D0%BA%D0%BE%D1%82"},
        {3, "&clid=1&tvsoft=x", "https://web.test/tarviksearch?clid=999745&tvsoft=kolvant&text=%26clid%3D1%26tvsoft%3Dx"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strText.toStdString());
        // The menu is already open when the setting changes, so the target is evidently read at
        // each search and not kept from construction.
        settings().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("__CBrowserFrame_last_findin"), c.nTarget);
        urls.m_lstUrls.clear();
        search(menu, c.strText);
        ASSERT_EQ(urls.m_lstUrls.size(), 1);
        // FullyEncoded keeps the percent codes; the default form of toString() would decode some
        // of them and hide a difference.
        EXPECT_EQ(urls.m_lstUrls[0].toString(QUrl::FullyEncoded), c.strUrl);
        EXPECT_TRUE(history().contains(c.strText));
    }
    // A web search goes to the address alone and never reaches the catalogue, though its text does
    // enter the history.
    EXPECT_TRUE(spy.isEmpty());
    // A web search leaves the completer as it was.
    EXPECT_EQ(part<CSearchLineEdit>(menu, "lineEdit_search_string")->completer(), nullptr);
}

TEST_F(MenuTest, CtrlFFocusesTheSearchLineAndTheLineSwitchesTheActions)
{
    QList<bool> lstEnable;
    // The handler notes each request to switch the actions on or off. It refers to a local list,
    // so it is removed again at the end of the test.
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS,
                                                 [&](bool bChecked, void*)
                                                 {
                                                     lstEnable << bChecked;
                                                     return 0;
                                                 });
    QMainWindow window;
    auto* pMenu = new CMenu(&window);
    window.setMenuBar(pMenu);
    pMenu->addMenu(QStringLiteral("Файл"));
    auto* pOther = new QLineEdit(&window);
    window.setCentralWidget(pOther);
    window.resize(700, 200);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Keyboard focus moves between widgets only in an active window, so the checks below mean
    // nothing until this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pOther->setFocus();
    QLineEdit* pLine = part<CSearchLineEdit>(*pMenu, "lineEdit_search_string");
    pLine->setText(QStringLiteral("горы"));
    // Showing the window and setting the focus may already have sent requests; only those caused
    // by the shortcut should count.
    lstEnable.clear();

    // The key is pressed in the other field, which shows that the shortcut works from anywhere in
    // the window and not just inside the menu.
    QTest::keyClick(pOther, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), pLine);
    // The old text is selected as a whole, so typing replaces it.
    EXPECT_EQ(pLine->selectedText(), QStringLiteral("горы"));
    EXPECT_EQ(lstEnable, QList<bool>{false});
    pOther->setFocus();
    // Entering the line turned the actions off, and leaving it turns them on again.
    EXPECT_EQ(lstEnable, (QList<bool>{false, true}));
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {});
}

TEST_F(MenuTest, TheSignInAreaAndThePanelsPlace)
{
    QMainWindow window;
    auto* pMenu = new CMenu(&window);
    window.setMenuBar(pMenu);
    // The menu titles set the width of the strip's size hint, and the panel begins where they end.
    pMenu->addMenu(QStringLiteral("Файл"));
    pMenu->addMenu(QStringLiteral("Правка"));
    pMenu->addMenu(QStringLiteral("Справка"));
    QSignalSpy inOut(pMenu, &CMenu::signal_tarvikInOut);
    EXPECT_EQ(part<QPushButton>(*pMenu, "pushButton_in_out")->text(), QStringLiteral("Войти в Тарвик"));
    EXPECT_EQ(part<QPushButton>(*pMenu, "pushButton_search_do")->text(), QStringLiteral("Найти"));
    EXPECT_EQ(part<CLoginLabel>(*pMenu, "label_login")->font().pixelSize(), 11);
    EXPECT_EQ(pMenu->font().pixelSize(), 11);
    window.resize(800, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // isHidden() tells whether the label itself was hidden; isVisible() also needs its window to
    // be on screen, which is why the window is shown first.
    EXPECT_TRUE(part<CLoginLabel>(*pMenu, "label_login")->isHidden());

    // The name is handed over with its markup and the label keeps the text exactly as given.
    pMenu->setLoginState(QStringLiteral("<b>masha</b>"), QStringLiteral("Выйти"));
    EXPECT_EQ(part<CLoginLabel>(*pMenu, "label_login")->text(), QStringLiteral("<b>masha</b>"));
    EXPECT_EQ(part<QPushButton>(*pMenu, "pushButton_in_out")->text(), QStringLiteral("Выйти"));
    EXPECT_TRUE(part<CLoginLabel>(*pMenu, "label_login")->isVisible());
    // An empty name hides the label again, whatever the button's text.
    pMenu->setLoginState(QString(), QString());
    EXPECT_TRUE(part<CLoginLabel>(*pMenu, "label_login")->isHidden());
    pMenu->setLoginState(QString(), QStringLiteral("Войти в Тарвик"));
    part<QPushButton>(*pMenu, "pushButton_in_out")->click();
    EXPECT_EQ(inOut.size(), 1);

    // The panel covers the strip right of the menus, and the search field never passes 204 pixels.
    for (int nWidth : {800, 1400, 600})
    {
        SCOPED_TRACE(nWidth);
        window.resize(nWidth, 300);
        // The panel is placed while resize and layout events are handled, so they must run before
        // it is measured.
        QCoreApplication::processEvents();
        const QRect rcPanel = part<QFrame>(*pMenu, "frame_menu_search")->geometry();
        EXPECT_EQ(rcPanel.left(), pMenu->sizeHint().width());
        // QRect::right() is the last pixel inside, left plus width minus one, so the two values
        // can be compared directly.
        EXPECT_EQ(rcPanel.right(), pMenu->rect().right());
        EXPECT_LE(part<QFrame>(*pMenu, "frame_line_surface")->width(), 204);
        EXPECT_GT(part<QFrame>(*pMenu, "frame_line_surface")->width(), 100);
        // The sign-in area ends the strip.
        EXPECT_EQ(part<QWidget>(*pMenu, "widget")->geometry().right(), rcPanel.width() - 1);
    }
}

TEST_F(MenuTest, TheSmallArrowOpensTheTargetMenu)
{
    QMainWindow window;
    auto* pMenu = new CMenu(&window);
    window.setMenuBar(pMenu);
    pMenu->addMenu(QStringLiteral("Файл"));
    pMenu->addMenu(QStringLiteral("Вид"));
    part<CSearchLineEdit>(*pMenu, "lineEdit_search_string")->setText(QStringLiteral("море"));
    window.resize(760, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* pTargets = part<CSearchSelectButton>(*pMenu, "pushButton")->menu();
    bool bShown = false;
    // The timer is armed before the click because the click does not return while the menu is
    // open. It fires while the menu waits, notes that it is visible and hides it, which lets the
    // click finish. Without the hide() the test would hang.
    QTimer::singleShot(100,
                       [&]
                       {
                           bShown = pTargets->isVisible();
                           // A picture is saved only when a folder for it is set; the check itself
                           // does not depend on it.
                           if (!grabFolder().isEmpty())
                           {
                               // The whole screen, so that the open menu is in the picture with the strip.
                               QScreen* pScreen = window.screen();
                               // An open menu is a window of its own and may reach beyond the main
                               // window, so the area is the union of both rectangles.
                               const QRect rc = window.frameGeometry().united(pTargets->geometry());
                               pScreen->grabWindow(0, rc.x(), rc.y(), rc.width(), rc.height())
                                   .save(QDir(grabFolder()).filePath("menu_bar_targets.png"));
                           }
                           pTargets->hide();
                       });
    QTest::mouseClick(part<QPushButton>(*pMenu, "pushButton_2"), Qt::LeftButton);
    // Checked straight after the click without waiting, which works because the timer has run by
    // then.
    EXPECT_TRUE(bShown);
    // Taken after the menu was hidden, so this picture shows just the window with its strip.
    grabWidget(&window, "menu_bar");
}

// The searched text reaches the catalogue as a value: quotes, per cent signs and semicolons are found
// literally.
class MenuCatalogueTest : public CEditingTest
{
protected:
    void SetUp() override
    {
        // The base fixture prepares the catalogue first; the settings are wiped last so that the
        // default search fields and the catalogue target apply.
        CEditingTest::SetUp();
        ASSERT_TRUE(prepareBrowserServices());
        settings().dropAllSettings();
    }
    void TearDown() override
    {
        settings().dropAllSettings();
        CEditingTest::TearDown();
    }
};

TEST_F(MenuCatalogueTest, SearchTextsReachTheCatalogueAsValues)
{
    // The two names differ mainly in the quote, the per cent sign and the semicolon. All three
    // texts occur in the first name, such as "t's" in "it's", and none in the second, so finding
    // the second would mean that a character was dropped or read as a wildcard.
    const quint64 nOdd = picture(QStringLiteral("menu_odd"), QStringLiteral("it's 50%;off.jpg"));
    const quint64 nPlain = picture(QStringLiteral("menu_odd"), QStringLiteral("its 50 off.jpg"));
    ASSERT_NE(nOdd, 0u);
    ASSERT_NE(nPlain, 0u);
    CMenu menu;
    QSignalSpy spy(&menu, &CMenu::signal_doSearching);
    for (const QString& strText : {QStringLiteral("'s 50%;"), QStringLiteral("%;o"), QStringLiteral("t's")})
    {
        SCOPED_TRACE(strText.toStdString());
        spy.clear();
        part<CSearchLineEdit>(menu, "lineEdit_search_string")->setText(strText);
        QTest::keyClick(part<CSearchLineEdit>(menu, "lineEdit_search_string"), Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(spy.size(), 1);
        // The map is taken from the menu's signal and not built by hand, so the whole way from the
        // typed text to the query is covered.
        const tSearchData data = spy.at(0).at(0).value<QVariant>().value<tSearchData>();
        const tSearchData empty;
        QList<quint64> lstFound;
        for (const ImageItemContainer& item : provider().metaFolderImages({}, QLM::SORT_BY_NAME, &empty, &data, true))
            lstFound << item.getIface()->id();
        // The lists must be equal, so the picture may appear only once although several fields are
        // searched.
        EXPECT_EQ(lstFound, QList<quint64>{nOdd});
    }
    // After texts with quotes and semicolons the database connection is still open.
    EXPECT_TRUE(db().isOpened());
}

#include "Menu_test.moc"
