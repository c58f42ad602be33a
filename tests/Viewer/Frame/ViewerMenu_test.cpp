// The viewer's right-click menu: its entries in order with their shortcuts, the favourite entry, the delete
// entry by folder kind, the album submenu and its additions, the commands of its slots (the uploads a pass
// later), the undo entry by the backup copy, and a menu without a current picture.

#include <QFile>
#include <QFontMetrics>
#include <QMenu>

#include "Items/CImageItem.h"
#include "ViewerFrameFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using tz::test::CLoggingSwitch;
using tz::test::CMessageCapture;
using tz::test::SSent;

namespace
{
class ViewerMenu : public tz::test::CViewerFrameTest
{
protected:
    // The entries' texts, "-" for a separator, with the shortcut after a "|".
    static QStringList entries(const QMenu* pMenu)
    {
        QStringList lst;
        for (const QAction* pAction : pMenu->actions())
        {
            // Separators are tested first: they are actions too, and without this they would be
            // listed by their text and not as "-".
            if (pAction->isSeparator())
                lst << QStringLiteral("-");
            else if (pAction->shortcut().isEmpty())
                lst << pAction->text();
            else
                lst << pAction->text() + QLatin1Char('|') + pAction->shortcut().toString();
        }
        return lst;
    }
    // Returns the first action whose text matches exactly, or null. Trailing spaces and a doubled
    // "&" count as part of the text, and submenus are not searched, so their entries need a second
    // call on the submenu itself.
    static QAction* entry(const QMenu* pMenu, const QString& strText)
    {
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == strText)
                return pAction;
        return nullptr;
    }
};
} // namespace

TEST_F(ViewerMenu, TheEntriesComeInOrderWithTheirShortcuts)
{
    viewer(photos(2));
    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(pMenu->parent(), m_pFrame.data());
    // The two rotate entries end in spaces before the "|", two in the first and one in the second;
    // later lookups by text must repeat them. A submenu appears here only by its title, which is
    // why the upload entries are compared separately below.
    const QStringList lstExpected{
        QStringLiteral("Открыть в браузере...|Enter"),
        QStringLiteral("Слайд-шоу..."),
        QStringLiteral("-"),
        QStringLiteral("Сделать колвант|Ctrl+M"),
        QStringLiteral("Отменить все изменения|Ctrl+H"),
        QStringLiteral("Редактировать...|Ctrl+E"),
        QStringLiteral("-"),
        QStringLiteral("Повернуть против часовой  |Ctrl+Shift+R"),
        QStringLiteral("Повернуть по часовой |Ctrl+R"),
        QStringLiteral("-"),
        QStringLiteral("Сделать любимой|Ctrl+D"),
        QStringLiteral("Добавить в альбом"),
        QStringLiteral("Добавить метки..."),
        QStringLiteral("-"),
        QStringLiteral("Загрузить"),
        QStringLiteral("Распечатать...|Ctrl+P"),
        QStringLiteral("-"),
        QStringLiteral("Открыть программой по умолчанию"),
        QStringLiteral("Открыть с помощью..."),
        QStringLiteral("Показать в проводнике|Ctrl+Enter"),
        QStringLiteral("Поставить картинку на рабочий стол"),
        QStringLiteral("Удалить файл|Del"),
        QStringLiteral("-"),
        QStringLiteral("Свойства...|Ctrl+I"),
    };
    EXPECT_EQ(entries(pMenu.get()), lstExpected);
    QMenu* pUpload = entry(pMenu.get(), QStringLiteral("Загрузить"))->menu();
    ASSERT_NE(pUpload, nullptr);
    EXPECT_EQ(entries(pUpload), (QStringList{QStringLiteral("Загрузить на Тарвик.Имзел...|Ctrl+B"),
                                             QStringLiteral("Загрузить на Пелто...|Ctrl+N")}));
    for (const QString& strText : {QStringLiteral("Сделать колвант"), QStringLiteral("Отменить все изменения"),
                                   QStringLiteral("Редактировать..."), QStringLiteral("Добавить в альбом"),
                                   QStringLiteral("Загрузить"), QStringLiteral("Показать в проводнике")})
        EXPECT_FALSE(entry(pMenu.get(), strText)->icon().isNull()) << strText.toStdString();
}

TEST_F(ViewerMenu, TheFavouriteAndDeleteEntriesFollowThePictureAndTheFolder)
{
    struct SFavour
    {
        // The rating as stored in the catalog, before the item reads it.
        QString strMark;
        QString strText;
        bool bTicked;
    };
    // A missing rating and "0" both count as not favourite; "1" and "5" both count as favourite,
    // so the value above zero makes no difference to the entry.
    for (const SFavour& f : QList<SFavour>{{QString(), QStringLiteral("Сделать любимой"), false},
                                           {QStringLiteral("0"), QStringLiteral("Сделать любимой"), false},
                                           {QStringLiteral("1"), QStringLiteral("Разлюбить"), true},
                                           {QStringLiteral("5"), QStringLiteral("Разлюбить"), true}})
    {
        QList<ImageItemContainer> lstImages = photos(1);
        // The order matters: photos(1) makes the picture, then its rating is written, then the
        // cache is cleared so that imageItem(1) reads the new rating. With the cached item the
        // menu could still show the old state.
        catalog().setImageMetadata(1, QLM::MF_RATING, f.strMark);
        CContentProvider::getInstance().clearImageCache();
        lstImages = {CContentProvider::getInstance().imageItem(1)};
        viewer(lstImages);
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        QAction* pFavour = entry(pMenu.get(), f.strText);
        ASSERT_NE(pFavour, nullptr) << f.strMark.toStdString();
        EXPECT_TRUE(pFavour->isCheckable());
        EXPECT_EQ(pFavour->isChecked(), f.bTicked);
        EXPECT_EQ(pFavour->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        // The icon changes with the state as well as the text. Both images are converted to ARGB32
        // before the comparison, because QImage also counts a different pixel format as a
        // difference.
        const QImage expected =
            CSettings::getInstance()
                .pixmap(f.bTicked ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_CTX_MENU_HEART)
                .toImage();
        EXPECT_EQ(pFavour->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32));
        m_lstSent.clear();
        pFavour->trigger();
        // The flag is the wanted new state, the opposite of the tick: a rating of "5" sends {20,
        // false, {1}}, an empty one {20, true, {1}}. It is compared with the table's value, as
        // trigger() has already flipped the checkable action.
        EXPECT_EQ(m_lstSent, (QList<SSent>{{20, !f.bTicked, {1}}}));
        // The menu goes first because the frame is its parent. The frame is then deleted so that
        // the next round's viewer() starts with a new one.
        pMenu.reset();
        delete m_pFrame.data();
    }

    struct SDelete
    {
        int nRoot; // 9: no folder
        QString strText;
    };
    // Only the events and keywords roots change the wording. A desktop folder, a calendar folder
    // and no folder at all give the plain file text.
    for (const SDelete& d : QList<SDelete>{{COvideraDB::FT_EVENTS, QStringLiteral("Удалить из альбома")},
                                           {COvideraDB::FT_KEYWORDS, QStringLiteral("Удалить метку")},
                                           {COvideraDB::FT_DESKTOP, QStringLiteral("Удалить файл")},
                                           {COvideraDB::FT_CALENDAR, QStringLiteral("Удалить файл")},
                                           {9, QStringLiteral("Удалить файл")}})
    {
        // For the value 9 lstFolders stays empty, so the viewer gets a meta folder object that
        // names no folder, not a null one.
        SMetaFolderData meta;
        if (d.nRoot != 9)
        {
            catalog().addFolder(800, QStringLiteral("x"), QString(), {quint64(d.nRoot)});
            meta.lstFolders << CContentProvider::getInstance().folderItem(
                800, CContentProvider::getInstance().rootFolders(d.nRoot));
        }
        viewer(photos(1), 0, MetaFolderContainer(new CMetaFolder(meta), false));
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        QAction* pDelete = entry(pMenu.get(), d.strText);
        ASSERT_NE(pDelete, nullptr) << d.nRoot;
        m_lstSent.clear();
        pDelete->trigger();
        // The wording differs by folder, but the command sent is the same 32 for all five cases;
        // the menu itself does not tell the receiver which kind of removal is meant.
        EXPECT_EQ(m_lstSent, (QList<SSent>{{32, false, {1}}}));
        pMenu.reset();
        delete m_pFrame.data();
        CContentProvider::getInstance().clearImageCache();
    }
}

TEST_F(ViewerMenu, TheAlbumSubmenuListsTheAlbumsAndAddsThePicture)
{
    // Index 1 opens the second picture, so the commands and additions below carry id 2.
    viewer(photos(2), 1);
    {
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        QMenu* pAlbums = entry(pMenu.get(), QStringLiteral("Добавить в альбом"))->menu();
        ASSERT_NE(pAlbums, nullptr);
        // Without albums the submenu still holds the create entry and its separator.
        EXPECT_EQ(entries(pAlbums), (QStringList{QStringLiteral("Создать новый альбом..."), QStringLiteral("-")}));
        m_lstSent.clear();
        pAlbums->actions().first()->trigger();
        EXPECT_EQ(m_lstSent, (QList<SSent>{{27, true, {2}}}));
    }

    const QString strLong = QStringLiteral("Очень длинное название альбома, которое никак не помещается в меню");
    for (const auto& [nId, strName] :
         QList<std::pair<quint64, QString>>{{601, QStringLiteral("Юг")}, {602, strLong}, {603, QStringLiteral("R&D")}})
    {
        // An album is set up in two places: its name goes into the catalog and its id into the
        // list of m_pTagged. The menu is then created anew to pick them up.
        catalog().addFolder(nId, strName, QString(), {COvideraDB::FT_EVENTS});
        m_pTagged->m_lstAlbums << nId;
    }
    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    QMenu* pAlbums = entry(pMenu.get(), QStringLiteral("Добавить в альбом"))->menu();
    const QList<QAction*> lstActions = pAlbums->actions();
    // Five is the create entry, the separator and three albums, so albums start at index 2. The
    // assertion also guards the indexing below.
    ASSERT_EQ(lstActions.size(), 5);
    EXPECT_FALSE(lstActions[0]->icon().isNull());
    EXPECT_EQ(lstActions[2]->text(), QStringLiteral("Юг"));
    EXPECT_EQ(lstActions[2]->data().toULongLong(), 601u);
    // The type is checked on its own because toULongLong() would also turn a string "601" into the
    // number.
    EXPECT_EQ(lstActions[2]->data().typeId(), QMetaType::ULongLong);
    const QFontMetrics metrics(pAlbums->font());
    // The name is shortened in the middle to 200 pixels in the submenu's own font, so the expected
    // text is computed and not written out.
    EXPECT_EQ(lstActions[3]->text(), metrics.elidedText(strLong, Qt::ElideMiddle, 200));
    // Makes sure the name really was shortened. In a font where it fitted, the comparison above
    // would pass without testing anything.
    EXPECT_TRUE(lstActions[3]->text().contains(QChar(0x2026)));
    // The tooltip keeps the full name, since the entry shows only part of it.
    EXPECT_EQ(lstActions[3]->toolTip(), strLong);
    // The "&" shows and makes no mnemonic.
    EXPECT_EQ(lstActions[4]->text(), QStringLiteral("R&&D"));
    EXPECT_EQ(lstActions[4]->toolTip(), QStringLiteral("R&D"));

    // The album comes from the action's data, so the shortened text does no harm: album 602
    // receives picture 2.
    lstActions[3]->trigger();
    EXPECT_EQ(m_pTagged->m_lstAdded, (QList<std::pair<quint64, quint64>>{{602, 2}}));

    // An action without a usable id, or a sender that is no action, adds nothing.
    CLoggingSwitch logging;
    CMessageCapture capture;
    QAction zero;
    zero.setData(QVariant::fromValue<qulonglong>(0));
    QAction text;
    // "abc" does not convert to a number and toULongLong() gives 0, so this action ends up with
    // the same unusable id as the one above.
    text.setData(QStringLiteral("abc"));
    for (QAction* pAction : {&zero, &text})
    {
        // The slot finds its album through the sender, so plain actions outside the menu can stand
        // in for entries. The string form of connect is checked only at run time, so a renamed
        // slot would still compile.
        QObject::connect(pAction, SIGNAL(triggered()), m_pFrame, SLOT(slot_addImagesToAlbum()));
        pAction->trigger();
    }
    EXPECT_EQ(m_pTagged->m_lstAdded.size(), 1);
    // This has to come before the direct call below, which is expected to put an "ASSERT(" message
    // into the same capture.
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT(")));
    // Called directly, the slot has no action as its sender. It reports an assertion as a message
    // and returns, and the count stays at the one addition made earlier.
    QMetaObject::invokeMethod(m_pFrame, "slot_addImagesToAlbum");
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(m_pTagged->m_lstAdded.size(), 1);
}

TEST_F(ViewerMenu, EachEntryRunsItsCommandAndTheUploadsRunAPassLater)
{
    // Index 2 of three pictures makes id 3 the current one.
    viewer(photos(3), 2);
    // Each row pairs an entry's text with the one command it must send. All act on the current
    // picture {3} except the slide show, which takes the whole list {1, 2, 3}.
    const QList<std::pair<QString, SSent>> lstCases{
        // The undo entry is disabled without a backup copy; its shortcut is checked below.
        {QStringLiteral("Добавить метки..."), {21, true, {3}}},
        {QStringLiteral("Открыть программой по умолчанию"), {23, true, {3}}},
        {QStringLiteral("Открыть с помощью..."), {24, true, {3}}},
        {QStringLiteral("Показать в проводнике"), {25, true, {3}}},
        {QStringLiteral("Свойства..."), {26, true, {3}}},
        {QStringLiteral("Поставить картинку на рабочий стол"), {31, true, {3}}},
        {QStringLiteral("Сделать колвант"), {36, true, {3}}},
        {QStringLiteral("Повернуть по часовой "), {34, true, {3}}},
        {QStringLiteral("Повернуть против часовой  "), {35, true, {3}}},
        {QStringLiteral("Распечатать..."), {11, true, {3}}},
        {QStringLiteral("Слайд-шоу..."), {7, true, {1, 2, 3}}},
    };
    for (const auto& [strText, sent] : lstCases)
    {
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        // Commands pile up in m_lstSent, so it is emptied before each trigger; the comparison then
        // also catches a command sent twice.
        m_lstSent.clear();
        QAction* pAction = entry(pMenu.get(), strText);
        ASSERT_NE(pAction, nullptr) << strText.toStdString();
        pAction->trigger();
        EXPECT_EQ(m_lstSent, QList<SSent>{sent}) << strText.toStdString();
    }
    // The frame's shortcuts of the menu's slots.
    for (const auto& [strKey, sent] :
         QList<std::pair<QString, SSent>>{{QStringLiteral("Del"), {32, false, {3}}},
                                          {QStringLiteral("Ctrl+H"), {22, true, {3}}},
                                          {QStringLiteral("Ctrl+I"), {26, true, {3}}},
                                          {QStringLiteral("Ctrl+Enter"), {25, true, {3}}},
                                          {QStringLiteral("Ctrl+Return"), {25, true, {3}}}})
    {
        m_lstSent.clear();
        ASSERT_NE(shortcut(strKey), nullptr) << strKey.toStdString();
        shortcut(strKey)->trigger();
        EXPECT_EQ(m_lstSent, QList<SSent>{sent}) << strKey.toStdString();
    }
    // Both uploads send command 12 and differ only in the last value, 0 or 1. By shortcut the
    // command is there at once, with no event pass, unlike from the menu below.
    for (const auto& [strKey, nKind] :
         QList<std::pair<QString, int>>{{QStringLiteral("Ctrl+B"), 0}, {QStringLiteral("Ctrl+N"), 1}})
    {
        m_lstSent.clear();
        shortcut(strKey)->trigger();
        EXPECT_EQ(m_lstSent, (QList<SSent>{{12, true, {3}, nKind}}));
    }

    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    QMenu* pUpload = entry(pMenu.get(), QStringLiteral("Загрузить"))->menu();
    for (int i = 0; i < 2; ++i)
    {
        m_lstSent.clear();
        pUpload->actions().at(i)->trigger();
        // From the menu nothing may be sent during trigger() itself; the command arrives once the
        // event loop has run. The position in the submenu equals the last value of the command, so
        // entry 1 sends {12, true, {3}, 1}.
        EXPECT_TRUE(m_lstSent.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_lstSent, (QList<SSent>{{12, true, {3}, i}}));
    }
}

TEST_F(ViewerMenu, TheUndoEntryNeedsADifferingBackupCopy)
{
    QList<ImageItemContainer> lstImages = photos(1);
    viewer(lstImages);
    {
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        EXPECT_FALSE(entry(pMenu.get(), QStringLiteral("Отменить все изменения"))->isEnabled());
    }
    const QString strPath = lstImages.first()->name(true);
    // The backup lies beside the picture under its full name with ".original" added, so the
    // picture's own extension stays in the middle.
    const QString strBackup = strPath + QStringLiteral(".original");
    // QFile::copy() does not overwrite, so a backup already there would fail here and not spoil
    // the comparison below.
    ASSERT_TRUE(QFile::copy(strPath, strBackup));
    {
        // The same bytes: nothing to undo.
        std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
        EXPECT_FALSE(entry(pMenu.get(), QStringLiteral("Отменить все изменения"))->isEnabled());
    }
    {
        // The inner block closes the file before the next menu is created. While it is open the
        // added byte may still sit in the buffer, and the two files would look the same on disk.
        QFile file(strBackup);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    }
    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    // One byte more is enough to enable the entry. Each state gets a newly created menu, as the
    // check belongs to building it.
    EXPECT_TRUE(entry(pMenu.get(), QStringLiteral("Отменить все изменения"))->isEnabled());
    QFile::remove(strBackup);
}

TEST_F(ViewerMenu, WithoutACurrentPictureTheMenuShowsAndRunsNothing)
{
    // An empty list leaves the viewer without a current picture; the menu must still be created
    // and not come back null.
    viewer({});
    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    ASSERT_NE(pMenu, nullptr);
    for (QAction* pAction : pMenu->actions())
    {
        if (pAction->isSeparator())
            continue;
        // This covers the titles of the submenus too, as they are ordinary actions of the menu.
        EXPECT_FALSE(pAction->isEnabled()) << pAction->text().toStdString();
        // trigger() does nothing on a disabled action, so this confirms that no entry gets through
        // to its slot.
        pAction->trigger();
    }
    // The uploads are sent only after an event pass, so without this line a wrongly sent one would
    // be missed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_lstSent.isEmpty());
}

TEST_F(ViewerMenu, Look)
{
    // Runs only when a folder for the grabs is set. It compares no pictures; its assertions only
    // make sure that the windows appear.
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "only for a person to look at";
    for (const auto& [nId, strName] : QList<std::pair<quint64, QString>>{
             {601, QStringLiteral("Юг")}, {602, QStringLiteral("Отпуск 2009")}, {603, QStringLiteral("Дача")}})
    {
        catalog().addFolder(nId, strName, QString(), {COvideraDB::FT_EVENTS});
        m_pTagged->m_lstAlbums << nId;
    }
    QList<ImageItemContainer> lstImages;
    for (int i = 1; i <= 3; ++i)
        lstImages << photo(quint64(i), QSize(1600, 1200));
    setViewerSetting(QStringLiteral("__autohide_timeout"), 600000);
    viewer(lstImages, 0, albums({QStringLiteral("Отпуск 2009")}));
    m_pFrame->resize(1280, 800);
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
    std::unique_ptr<QMenu> pMenu(m_pFrame->_createContextMenu());
    // popup() returns at once, while exec() would block the test until the menu closed.
    pMenu->popup(m_pFrame->mapToGlobal(QPoint(400, 150)));
    QMenu* pAlbums = entry(pMenu.get(), QStringLiteral("Добавить в альбом"))->menu();
    // The menu has to be on screen and laid out before the geometry of its entries is used below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMenu.get()));
    pMenu->setActiveAction(pAlbums->menuAction());
    // The submenu is opened by hand at the top right corner of its entry, turned from menu into
    // screen coordinates, and the entry is made active first so that it is drawn highlighted.
    pAlbums->popup(pMenu->mapToGlobal(pMenu->actionGeometry(pAlbums->menuAction()).topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pAlbums));
    // Both menus are passed along because popups are windows of their own and not part of the
    // frame's contents.
    tz::test::grabWithPopups(m_pFrame, {pMenu.get(), pAlbums}, QStringLiteral("viewer_context_menu"));
}
