// The list's context menus: when each is shown, what the picture menu holds in the browser and in the
// export lists, how its favourite, delete, paste, undo and wallpaper entries follow the selection and the
// shown folders, what the entries run, the album entries, and the folder menu with its question.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include "InteractionFixture.h"

using namespace tz::test;

namespace
{
// The tests reach the menus in two ways. menu() builds the picture menu directly for the present
// selection and leaves it to the test to read or trigger its entries; contextMenu() sends the
// event, after which the view has recorded the menu it showed in lstMenus, and fnChoose may pick
// an entry. What the entries run ends up in m_lstCommands. The order is the same throughout: make
// the view, list pictures, set selection and clipboard, and only then ask for the menu.
class ContextMenuTest : public CInteractionTest
{
protected:
    void TearDown() override
    {
        // The clipboard belongs to the whole application. Indexes left on it would add a paste
        // entry to the menus of later tests, which compare complete entry lists.
        QGuiApplication::clipboard()->clear();
        CInteractionTest::TearDown();
    }
    static void setClipboardIndexes(bool bIndexes)
    {
        // The clipboard takes ownership of the data in setMimeData(), so it must not be deleted
        // here.
        auto* pMime = new QMimeData;
        // The plain text makes the counter-check: a clipboard that is merely not empty must not
        // bring the paste entry.
        if (bIndexes)
            pMime->setData(QStringLiteral("image/indexes"), QByteArrayLiteral("copy,9,101"));
        else
            pMime->setText(QStringLiteral("plain"));
        QGuiApplication::clipboard()->setMimeData(pMime);
    }
    // "text|shortcut|icon" of every entry, "-" for a separator, "text>" for a submenu.
    static QStringList rows(QMenu* pMenu)
    {
        QStringList lst;
        // A missing shortcut leaves its field empty, as in "Вырезать||-". The icon is only noted
        // as present; which picture it is, sameIcon() tells.
        for (QAction* pAction : pMenu->actions())
        {
            if (pAction->isSeparator())
                lst << QStringLiteral("-");
            else
                lst << pAction->text() + (pAction->menu() ? QStringLiteral(">") : QString()) + QLatin1Char('|') +
                           pAction->shortcut().toString() + QLatin1Char('|') +
                           (pAction->icon().isNull() ? QStringLiteral("-") : QStringLiteral("icon"));
        }
        return lst;
    }
    static QAction* find(QMenu* pMenu, const QString& strText)
    {
        // The search goes depth first, so entries of the album and upload submenus are found from
        // the top menu as well. The first match wins, and nullptr means that no level has the
        // text, which some tests expect.
        for (QAction* pAction : pMenu->actions())
        {
            if (pAction->text() == strText)
                return pAction;
            if (pAction->menu())
                if (QAction* pFound = find(pAction->menu(), strText))
                    return pFound;
        }
        return nullptr;
    }
    static bool sameIcon(const QIcon& icon, CSettings::IMAGE_ID eId)
    {
        // Icons cannot be compared by content, so both sides are rendered to images of the same
        // size. The expected picture goes through a QIcon too, to be drawn the same way. A null
        // pixmap counts as different, or two missing pictures would pass as equal.
        const QPixmap pix = CSettings::getInstance().pixmap(eId);
        return !pix.isNull() && icon.pixmap(pix.size()).toImage() == QIcon(pix).pixmap(pix.size()).toImage();
    }
    // The caller owns the menu, and the unique_ptr deletes it. Its texts and enabled states fit
    // the selection, folders and clipboard at the time of the call, so it has to be built after
    // those are set.
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(m_pListView->_createContextMenu()); }
    // Two pictures in a file-system folder, one shown browser list.
    void browserList(int nCount = 3, QLM::FRAMEID eFrame = QLM::FRAME_BROWSER,
                     QLM::THUMBNAIL_MODE eMode = QLM::THUMB_BROWSER)
    {
        // The view is made for its frame and mode first, then filled: these two, not the folder,
        // decide between no menu, the full one and the short one.
        makeView(eFrame, eMode);
        listFolders({folder(COvideraDB::FT_DESKTOP, 501)}, range(100, nCount));
    }
};

TEST_F(ContextMenuTest, WhenAMenuIsShown)
{
    struct SCase
    {
        const char* szWhat;
        QLM::FRAMEID eFrame;
        QLM::THUMBNAIL_MODE eMode;
        bool bActions;
        int nMenus;
    };
    for (const SCase& c : {SCase{"import list", QLM::FRAME_IMPORT, QLM::THUMB_IMPORT, true, 0},
                           SCase{"actions off", QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, false, 0},
                           SCase{"browser", QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, true, 1},
                           SCase{"export", QLM::FRAME_IMZEL, QLM::THUMB_EXPORT, true, 1}})
    {
        // A new view has no recorded menus yet, so the count belongs to this one click.
        browserList(3, c.eFrame, c.eMode);
        m_pListView->setActionsEnabled(c.bActions);
        contextMenu(picturePoint(thumb(1)));
        EXPECT_EQ(m_pListView->lstMenus.count(), c.nMenus) << c.szWhat;
    }

    // A search shows no folder: empty space there gives no menu at all.
    makeView();
    listSearch(range(100, 2));
    // This point lies below the few listed pictures. With a folder shown, the same point gives the
    // folder menu.
    contextMenu(QPoint(400, 550));
    EXPECT_TRUE(m_pListView->lstMenus.isEmpty());
}

TEST_F(ContextMenuTest, ARightClickMovesASingleSelectionAndKeepsAMultipleOne)
{
    browserList(6);
    select({1});
    // Picture 3 is outside the selection of one, so the click selects it first, and the anchor and
    // the current index move with it. A menu acting on picture 1 would surprise the user.
    contextMenu(picturePoint(thumb(3)));
    EXPECT_EQ(selected(), QList<int>{3});
    EXPECT_EQ(m_pListView->anchorIdx(), thumb(3)->idx());
    EXPECT_EQ(m_pListView->currentIdx(), thumb(3)->idx());
    ASSERT_EQ(m_pListView->lstMenus.count(), 1);
    EXPECT_TRUE(m_pListView->lstMenus.last().lstTexts.contains(QStringLiteral("Свойства...")));

    // Two selected stay selected, and the entries act on them.
    select({1, 2});
    // The function stands for the user's pick: it gets the shown menu and returns the entry to
    // run. The click lands on picture 4, yet the command must get pictures 1 and 2.
    m_pListView->fnChoose = [](QMenu* pMenu) { return find(pMenu, QStringLiteral("Свойства...")); };
    contextMenu(picturePoint(thumb(4)));
    EXPECT_EQ(selected(), (QList<int>{1, 2}));
    ASSERT_FALSE(m_lstCommands.isEmpty());
    EXPECT_EQ(m_lstCommands.last().nCmd, int(QLM::CMD_SHOW_PROPERTIES));
    EXPECT_EQ(m_lstCommands.last().lstIds, (QList<quint64>{id(1), id(2)}));
    // Left in place, the choice would run the properties entry again in the picture menu opened
    // from the keyboard below.
    m_pListView->fnChoose = {};

    // The meta lines are empty space: the folder menu, even with a selection.
    contextMenu(metaPoint(thumb(0)));
    EXPECT_EQ(m_pListView->lstMenus.last().lstTexts.first(), QStringLiteral("Выделить все"));

    // From the keyboard: the picture menu at the first selected thumbnail, or the folder menu.
    select({2, 4});
    contextMenu(QPoint(5, 5), QContextMenuEvent::Keyboard);
    EXPECT_TRUE(m_pListView->lstMenus.last().lstTexts.contains(QStringLiteral("Свойства...")));
    // The event's own point (5, 5) must not count. The expected place is the corner of thumbnail
    // 2, the first of the selected 2 and 4, taken from scene to viewport to screen coordinates.
    EXPECT_EQ(m_pListView->lstMenus.last().ptGlobal,
              m_pListView->viewport()->mapToGlobal(m_pListView->mapFromScene(thumb(2)->scenePos())));
    select({});
    contextMenu(QPoint(5, 5), QContextMenuEvent::Keyboard);
    EXPECT_EQ(m_pListView->lstMenus.last().lstTexts.first(), QStringLiteral("Выделить все"));
}

TEST_F(ContextMenuTest, TheBrowsersPictureMenuAndTheExportListsShortOne)
{
    browserList();
    select({0});
    std::unique_ptr<QMenu> pMenu = menu();
    // One selected picture gives the singular texts, and there is no paste entry because the
    // clipboard has no indexes. The blanks at the end of some texts belong to them; find() needs
    // them as well.
    const QStringList lstBrowser = {
        "Просмотр...|Enter|-",
        "Слайд-шоу...||-",
        "-",
        "Сделать колвант|Ctrl+M|icon",
        "Отменить все изменения|Ctrl+H|icon",
        "Редактировать...|Ctrl+E|icon",
        "-",
        "Повернуть против часовой   |Ctrl+R|icon",
        "Повернуть по часовой|Ctrl+Shift+R|icon",
        "-",
        "Сделать любимой|Ctrl+D|icon",
        "Добавить в альбом>||icon",
        "Добавить метки...||icon",
        "-",
        "Загрузить>||icon",
        "Распечатать...|Ctrl+P|-",
        "-",
        "Вырезать||-",
        "Копировать||-",
        "-",
        "Открыть программой по умолчанию||-",
        "Открыть с помощью...||-",
        "Показать в проводнике|Ctrl+Enter|icon",
        "Поставить картинку на рабочий стол||-",
        "Удалить файл|Del|-",
        "-",
        "Свойства...|Ctrl+I|-",
    };
    EXPECT_EQ(rows(pMenu.get()), lstBrowser);
    struct SIcon
    {
        const char* szText;
        CSettings::IMAGE_ID eId;
    };
    // The rows above only prove that there is an icon. This table ties each text to its picture,
    // including those inside the submenus.
    for (const SIcon& c : {SIcon{"Сделать колвант", CSettings::IMG_CTX_MENU_KOLVANT},
                           SIcon{"Отменить все изменения", CSettings::IMG_CTX_MENU_UNDO},
                           SIcon{"Редактировать...", CSettings::IMG_CTX_MENU_EDIT},
                           SIcon{"Повернуть против часовой   ", CSettings::IMG_CTX_MENU_CCV},
                           SIcon{"Повернуть по часовой", CSettings::IMG_CTX_MENU_CV},
                           SIcon{"Сделать любимой", CSettings::IMG_CTX_MENU_HEART},
                           SIcon{"Добавить в альбом", CSettings::IMG_CTX_MENU_ALBUM},
                           SIcon{"Создать новый альбом...", CSettings::IMG_CTX_MENU_ALBUM_ADD},
                           SIcon{"Добавить метки...", CSettings::IMG_CTX_MENU_ADD_TAG},
                           SIcon{"Загрузить", CSettings::IMG_CTX_MENU_UPLOAD},
                           SIcon{"Загрузить на Тарвик.Имзел...", CSettings::IMG_CTX_MENU_IMZEL},
                           SIcon{"Загрузить на Пелто...   ", CSettings::IMG_CTX_MENU_PELTO},
                           SIcon{"Показать в проводнике", CSettings::IMG_CTX_MENU_EXPLORER}})
    {
        QAction* pAction = find(pMenu.get(), QString::fromUtf8(c.szText));
        ASSERT_NE(pAction, nullptr) << c.szText;
        EXPECT_TRUE(sameIcon(pAction->icon(), c.eId)) << c.szText;
    }
    EXPECT_EQ(rows(find(pMenu.get(), QStringLiteral("Загрузить"))->menu()),
              (QStringList{"Загрузить на Тарвик.Имзел...|Ctrl+B|icon", "Загрузить на Пелто...   |Ctrl+N|icon"}));
    // Without albums only these two rows stand in the submenu. Albums follow the separator, so the
    // first one has index 2.
    EXPECT_EQ(rows(find(pMenu.get(), QStringLiteral("Добавить в альбом"))->menu()),
              (QStringList{"Создать новый альбом...||icon", "-"}));

    // The export and archive lists: favourite, albums, tags, opening, Explorer, wallpaper, properties.
    pMenu.reset();
    // The old menu is deleted before makeView() replaces the view that made it.
    makeView(QLM::FRAME_IMZEL, QLM::THUMB_EXPORT);
    QList<ImageItemContainer> lstPictures;
    for (quint64 nId : range(300, 2))
        lstPictures << CContentProvider::getInstance().imageItem(nId);
    m_pListView->loadImages(lstPictures);
    // The pictures must be listed before they can be selected.
    waitListed(2);
    select({0, 1});
    pMenu = menu();
    EXPECT_EQ(rows(pMenu.get()), (QStringList{"Сделать любимыми|Ctrl+D|icon", "Добавить в альбом>||icon",
                                              "Добавить метки...||icon", "-", "Открыть программой по умолчанию||-",
                                              "Открыть с помощью...||-", "Показать в проводнике|Ctrl+Enter|icon",
                                              "Поставить картинку на рабочий стол||-", "-", "Свойства...|Ctrl+I|-"}));
}

TEST_F(ContextMenuTest, TheFavouriteEntryFollowsTheSelectionAndRunsTheToggleWithItsNewTick)
{
    struct SCase
    {
        const char* szWhat;
        QStringList lstRatings;
        const char* szText;
        bool bChecked;
    };
    // The entry is ticked only when the whole selection is favourite: "1" and "5" together are,
    // "1" with "0" and an unmarked one are not. When it is not ticked, the number of pictures
    // chooses between singular and plural.
    const QList<SCase> lstCases = {
        {"one favourite", {"1"}, "Разлюбить", true},
        {"one marked 0", {"0"}, "Сделать любимой", false},
        {"one unmarked", {""}, "Сделать любимой", false},
        {"three, one favourite", {"1", "0", ""}, "Сделать любимыми", false},
        {"two favourites", {"1", "5"}, "Разлюбить", true},
    };
    // The ids run on through the cases, so no rating of an earlier case is left on a later
    // picture: the single ones get 100 to 102, the group of three 103 to 105 and the last pair 106
    // and 107.
    quint64 nNext = 100;
    for (const SCase& c : lstCases)
    {
        QList<quint64> lstIds;
        for (const QString& strRating : c.lstRatings)
        {
            picture(nNext, QStringLiteral("f%1.jpg").arg(nNext));
            // An empty rating stands for a picture without the metadata, which is a different case
            // from a stored "0".
            if (!strRating.isEmpty())
                catalog().setImageMetadata(nNext, QLM::MF_RATING, strRating);
            lstIds << nNext++;
        }
        makeView();
        listFolders({folder(COvideraDB::FT_DESKTOP, 501)}, lstIds);
        QList<int> lstAll;
        for (int i = 0; i < lstIds.count(); ++i)
            lstAll << i;
        select(lstAll);
        std::unique_ptr<QMenu> pMenu = menu();
        QAction* pFavour = find(pMenu.get(), QString::fromUtf8(c.szText));
        ASSERT_NE(pFavour, nullptr) << c.szWhat;
        EXPECT_TRUE(pFavour->isCheckable()) << c.szWhat;
        EXPECT_EQ(pFavour->isChecked(), c.bChecked) << c.szWhat;
        EXPECT_TRUE(sameIcon(pFavour->icon(),
                             c.bChecked ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_CTX_MENU_HEART))
            << c.szWhat;
        m_lstCommands.clear();
        // Triggering a checkable entry flips its tick before the command runs, so the command gets
        // the opposite of the shown state. With one favourite among three the tick goes from off
        // to on and the command carries true; with two favourites it carries false.
        pFavour->trigger();
        // Whatever the click has queued must run before the commands are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(m_lstCommands.count(), 1) << c.szWhat;
        EXPECT_EQ(m_lstCommands[0].nCmd, int(QLM::CMD_TOGGLE_FAVOURITE));
        EXPECT_EQ(m_lstCommands[0].bChecked, !c.bChecked) << c.szWhat;
        EXPECT_EQ(m_lstCommands[0].lstIds, lstIds) << c.szWhat;
    }
}

TEST_F(ContextMenuTest, DeletePasteUndoAndWallpaperFollowTheFoldersAndTheSelection)
{
    struct SCase
    {
        QList<std::pair<int, quint64>> lstFolders;
        int nSelected;
        const char* szDelete;
        bool bPaste;
    };
    // In a file-system folder or the calendar, the delete text follows the number of selected
    // pictures; for albums and tags it follows the number of shown folders. So one tag with two
    // pictures selected keeps the singular, while two tags with one picture get the plural. The
    // calendar does not take a paste, even with indexes on the clipboard.
    const QList<SCase> lstCases = {
        {{{1, 501}}, 1, "Удалить файл", true},
        {{{1, 501}}, 2, "Удалить файлы", true},
        {{{2, 601}}, 1, "Удалить из альбома", true},
        {{{2, 601}, {2, 602}}, 1, "Удалить из альбомов", true},
        {{{4, 801}}, 2, "Удалить метку", true},
        {{{4, 801}, {4, 802}}, 1, "Удалить метки", true},
        {{{3, 701}}, 1, "Удалить файл", false},
    };
    const QList<quint64> lstIds = range(100, 3);
    for (const SCase& c : lstCases)
    {
        makeView();
        QList<FolderItemContainer> lstFolders;
        for (const auto& [nType, nId] : c.lstFolders)
            lstFolders << folder(nType, nId);
        listFolders(lstFolders, lstIds);
        select(c.nSelected == 1 ? QList<int>{0} : QList<int>{0, 2});
        for (bool bIndexes : {false, true})
        {
            // The clipboard is set before the menu is built, because the paste entry is added or
            // left out at that moment.
            setClipboardIndexes(bIndexes);
            std::unique_ptr<QMenu> pMenu = menu();
            const QStringList lstTexts = rows(pMenu.get());
            EXPECT_TRUE(find(pMenu.get(), QString::fromUtf8(c.szDelete))) << c.szDelete;
            EXPECT_EQ(find(pMenu.get(), QStringLiteral("Вставить")) != nullptr, bIndexes && c.bPaste) << c.szDelete;
            // Unlike paste, the wallpaper entry does not vanish when it makes no sense: with two
            // pictures it is still there but greyed.
            EXPECT_EQ(find(pMenu.get(), QStringLiteral("Поставить картинку на рабочий стол"))->isEnabled(),
                      c.nSelected == 1);
        }
    }

    // "Undo all" only when a selected picture differs from the copy kept before its first edit.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ASSERT_TRUE needs a function returning void and leaves only the lambda. The file is closed
    // when the QFile goes out of scope, so its content is on the disk before a menu compares it.
    const auto write = [](const QString& strPath, const QByteArray& data)
    {
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    const QString strEdited = dir.path() + QStringLiteral("/edited.jpg");
    const QString strPlain = dir.path() + QStringLiteral("/plain.jpg");
    write(strEdited, "after");
    // The kept copy lies beside the picture under its full name plus ".original". Here the
    // contents differ, "before" against "after", while the plain picture has no such copy.
    write(strEdited + QStringLiteral(".original"), "before");
    write(strPlain, "same");
    picture(400, QStringLiteral("edited.jpg"), 1000, QDateTime(), strEdited);
    picture(401, QStringLiteral("plain.jpg"), 1000, QDateTime(), strPlain);
    makeView();
    listFolders({folder(COvideraDB::FT_DESKTOP, 501)}, {400, 401});
    struct SUndo
    {
        QList<int> lstSelected;
        bool bEnabled;
    };
    // Index 1 is the plain picture and 0 the edited one. One edited picture in the selection is
    // enough to enable the entry.
    for (const SUndo& c : {SUndo{{1}, false}, SUndo{{0}, true}, SUndo{{0, 1}, true}})
    {
        select(c.lstSelected);
        std::unique_ptr<QMenu> pMenu = menu();
        EXPECT_EQ(find(pMenu.get(), QStringLiteral("Отменить все изменения"))->isEnabled(), c.bEnabled);
    }
}

TEST_F(ContextMenuTest, EntriesRunTheirCommandsAndSignals)
{
    browserList(3);
    struct SCase
    {
        const char* szText;
        QLM::CMD_IDS eCmd;
    };
    // Two pictures are selected for these entries, hence the plural delete text. The new album
    // entry comes from the submenu.
    const QList<SCase> lstCases = {
        {"Сделать колвант", QLM::CMD_APPLY_KOLVANT},
        {"Повернуть против часовой   ", QLM::CMD_ROTATE_270},
        {"Повернуть по часовой", QLM::CMD_ROTATE_90},
        {"Добавить метки...", QLM::CMD_ADD_TAGS},
        {"Открыть программой по умолчанию", QLM::CMD_OPEN_DEFAULT},
        {"Открыть с помощью...", QLM::CMD_OPEN_WITH},
        {"Показать в проводнике", QLM::CMD_SHOW_IN_EXPLORER},
        {"Удалить файлы", QLM::CMD_DELETE_IMAGES},
        {"Свойства...", QLM::CMD_SHOW_PROPERTIES},
        {"Создать новый альбом...", QLM::CMD_CREATE_ALBUM},
        {"Просмотр...", QLM::CMD_SWITCH_TO_FRAME_VIEWER},
        {"Редактировать...", QLM::CMD_SWITCH_TO_FRAME_EDITOR},
    };
    for (const SCase& c : lstCases)
    {
        // Pictures 0 and 2 leave a gap, so a command that took a range or the entire list would
        // show up in its ids.
        select({0, 2});
        std::unique_ptr<QMenu> pMenu = menu();
        QAction* pAction = find(pMenu.get(), QString::fromUtf8(c.szText));
        ASSERT_NE(pAction, nullptr) << c.szText;
        m_lstCommands.clear();
        pAction->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(m_lstCommands.count(), 1) << c.szText;
        EXPECT_EQ(m_lstCommands[0].nCmd, int(c.eCmd)) << c.szText;
        // For the switches to the viewer and the editor only the command number is checked, not
        // the ids they carry.
        if (c.eCmd != QLM::CMD_SWITCH_TO_FRAME_VIEWER && c.eCmd != QLM::CMD_SWITCH_TO_FRAME_EDITOR)
        {
            EXPECT_EQ(m_lstCommands[0].lstIds, (QList<quint64>{id(0), id(2)})) << c.szText;
        }
    }
    // Undo all and wallpaper run on the selection as well (their entries may be greyed).
    select({1});
    m_lstCommands.clear();
    // The slots are called directly, so the commands are recorded in call order without going
    // through a menu.
    m_pListView->slot_Cancel();
    m_pListView->slot_Wallpaper();
    ASSERT_EQ(m_lstCommands.count(), 2);
    EXPECT_EQ(m_lstCommands[0].nCmd, int(QLM::CMD_UNDO_ALL));
    EXPECT_EQ(m_lstCommands[1].nCmd, int(QLM::CMD_SET_WALLPAPER));
    EXPECT_EQ(m_lstCommands[1].lstIds, QList<quint64>{id(1)});

    // The automatic fix and the rotations need a selection; the others run with an empty one.
    select({});
    m_lstCommands.clear();
    m_pListView->slot_Kolvant();
    m_pListView->slot_Rotate90();
    m_pListView->slot_Rotate270();
    EXPECT_TRUE(m_lstCommands.isEmpty());
    m_pListView->slot_AddTags();
    // The command does go out, with no ids in it, so its receiver has to cope with an empty list.
    ASSERT_EQ(m_lstCommands.count(), 1);
    EXPECT_TRUE(m_lstCommands[0].lstIds.isEmpty());

    // The frame does the rest.
    select({0});
    std::unique_ptr<QMenu> pMenu = menu();
    struct SSignal
    {
        const char* szText;
        const char* szSignal;
    };
    for (const SSignal& c : {SSignal{"Слайд-шоу...", SIGNAL(signal_runSlideShow())},
                             SSignal{"Распечатать...", SIGNAL(signal_runPrinter())},
                             SSignal{"Вырезать", SIGNAL(signal_cut())}, SSignal{"Копировать", SIGNAL(signal_copy())},
                             SSignal{"Загрузить на Тарвик.Имзел...", SIGNAL(signal_tvImzel())},
                             SSignal{"Загрузить на Пелто...   ", SIGNAL(signal_tvPelto())}})
    {
        // The signal is given as a string so that it can come from the table. A misspelt signature
        // would give a spy that counts nothing, and the check for 1 would fail.
        QSignalSpy spy(m_pListView.get(), c.szSignal);
        find(pMenu.get(), QString::fromUtf8(c.szText))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 1) << c.szText;
    }
}

TEST_F(ContextMenuTest, AlbumEntriesAddTheSelectionAndShowTheAlbum)
{
    const QString strLong = QStringLiteral("Летний отпуск на берегу Балтийского моря вместе со всей большой семьёй 2026");
    catalog().addFolder(601, strLong, QString(), {2});
    catalog().addFolder(602, QStringLiteral("Дача"), QString(), {2});
    // The submenu lists the albums in this order, so 601 is at index 2 and 602 at index 3.
    m_pCatalog->lstAlbums = {601, 602};
    browserList(3);
    select({0, 2});
    std::unique_ptr<QMenu> pMenu = menu();
    QMenu* pAlbums = find(pMenu.get(), QStringLiteral("Добавить в альбом"))->menu();
    ASSERT_NE(pAlbums, nullptr);
    const QList<QAction*> lstActions = pAlbums->actions();
    ASSERT_EQ(lstActions.count(), 4);
    // The expected text is cut with the submenu's own font to 200 pixels, so it fits the font of
    // any machine. The check that it differs from the full name proves that the sample is long
    // enough to be cut at all.
    const QString strElided = QFontMetrics(pAlbums->font()).elidedText(strLong, Qt::ElideMiddle, 200);
    EXPECT_NE(strElided, strLong);
    EXPECT_EQ(lstActions[2]->text(), strElided);
    EXPECT_EQ(lstActions[2]->toolTip(), strLong);
    // The id travels in the action's data, since a cut text could not identify the album.
    EXPECT_EQ(lstActions[2]->data().toULongLong(), 601u);
    EXPECT_EQ(lstActions[3]->text(), QStringLiteral("Дача"));

    lstActions[2]->trigger();
    // One call is made for each selected picture, in list order and without picture 1. After that
    // the last command moves on to the album.
    EXPECT_EQ(m_pCatalog->lstCalls, (QStringList{QStringLiteral("add:601:%1:2").arg(id(0)),
                                                 QStringLiteral("add:601:%1:2").arg(id(2))}));
    ASSERT_FALSE(m_lstCommands.isEmpty());
    EXPECT_EQ(m_lstCommands.last().nCmd, int(QLM::CMD_SELECT_FOLDER));
    EXPECT_EQ(m_lstCommands.last().lstIds, QList<quint64>{601});

    // An entry without a valid album id does nothing.
    m_pCatalog->lstCalls.clear();
    m_lstCommands.clear();
    // No data, a zero and a text that is no number all read as id 0, which names no album.
    for (const QVariant& data : {QVariant(), QVariant::fromValue<quint64>(0), QVariant(QStringLiteral("album"))})
    {
        QAction action;
        action.setData(data);
        // The slot has no argument and learns the album from the action that sent the signal.
        // Calling it directly would not test the data.
        QObject::connect(&action, SIGNAL(triggered()), m_pListView.get(), SLOT(slot_addImagesToAlbum()));
        action.trigger();
    }
    EXPECT_TRUE(m_pCatalog->lstCalls.isEmpty());
    EXPECT_TRUE(m_lstCommands.isEmpty());
}

TEST_F(ContextMenuTest, TheFolderMenuByTheShownFolder)
{
    struct SCase
    {
        const char* szWhat;
        QList<std::pair<int, quint64>> lstFolders;
        bool bSelection;
        bool bIndexes;
        QStringList lstTexts;
    };
    const QStringList lstSelect = {"Выделить все", "Снять выделение"};
    // Which edit and delete entries follow the two selection entries depends on the folder type:
    // file-system folders and tags can be renamed, albums have properties, and the calendar and
    // the roots offer neither. Favourites have the type of a tag but their own id 8, and get the
    // unmark entry only with a selection. Paste needs both the indexes and a folder that takes
    // files.
    const QList<SCase> lstCases = {
        {"file-system folder", {{1, 501}}, false, false, lstSelect + QStringList{"-", "Переименовать папку", "Удалить папку"}},
        {"with indexes", {{1, 501}}, false, true,
         QStringList{"Вставить", "-"} + lstSelect + QStringList{"-", "Переименовать папку", "Удалить папку"}},
        {"album", {{2, 601}}, false, false, lstSelect + QStringList{"-", "Свойства альбома", "Удалить альбом"}},
        {"tag", {{4, 801}}, true, false, lstSelect + QStringList{"-", "Переименовать метку", "Удалить метку"}},
        {"calendar", {{3, 701}}, false, true, lstSelect},
        {"import root", {{5, 5}}, false, false, lstSelect},
        {"services root", {{6, 6}}, false, false, lstSelect},
        {"archive root", {{7, 7}}, false, false, lstSelect},
        {"favourites with a selection", {{4, 8}}, true, false, lstSelect + QStringList{"Разлюбить выделенные изображения"}},
        {"favourites", {{4, 8}}, false, false, lstSelect},
        {"two folders", {{1, 501}, {1, 502}}, false, true, {}},
    };
    const QList<quint64> lstIds = range(100, 2);
    for (const SCase& c : lstCases)
    {
        SCOPED_TRACE(c.szWhat);
        makeView();
        QList<FolderItemContainer> lstFolders;
        for (const auto& [nType, nId] : c.lstFolders)
            lstFolders << folder(nType, nId);
        // The import root lists the import's own pictures, none here.
        listFolders(lstFolders, c.lstFolders.first().first == COvideraDB::FT_IMPORT ? QList<quint64>() : lstIds);
        setClipboardIndexes(c.bIndexes);
        select(c.bSelection ? QList<int>{1} : QList<int>{});
        // A right click on empty space must leave the selection alone, or the favourites case
        // could not offer its unmark entry.
        contextMenu(QPoint(400, 550));
        // A menu is recorded for two folders too, only without entries. That differs from a
        // search, where none is recorded.
        ASSERT_EQ(m_pListView->lstMenus.count(), 1) << c.szWhat;
        EXPECT_EQ(m_pListView->lstMenus[0].lstTexts, c.lstTexts) << c.szWhat;
    }

    // On the favourites the entry unmarks the selection.
    m_lstCommands.clear();
    makeView();
    listFolders({folder(4, 8)}, lstIds);
    select({1});
    m_pListView->fnChoose = [](QMenu* pMenu) { return find(pMenu, QStringLiteral("Разлюбить выделенные изображения")); };
    contextMenu(QPoint(400, 550));
    ASSERT_EQ(m_lstCommands.count(), 1);
    EXPECT_EQ(m_lstCommands[0].nCmd, int(QLM::CMD_TOGGLE_FAVOURITE));
    // This entry has no tick to follow: it passes false, so the pictures can only lose their mark.
    EXPECT_FALSE(m_lstCommands[0].bChecked);
    EXPECT_EQ(m_lstCommands[0].lstIds, QList<quint64>{id(1)});
}

TEST_F(ContextMenuTest, EditingAndDeletingTheShownFolder)
{
    struct SEdit
    {
        int nType;
        quint64 nId;
        int nCmd; // 0: none
    };
    // The slot is called directly because the folder menu has no edit entry for the calendar or
    // the services root; there it must do nothing. File-system folders and tags share the rename
    // command, albums have their own.
    for (const SEdit& c : {SEdit{1, 501, QLM::CMD_RENAME_FOLDER}, SEdit{4, 801, QLM::CMD_RENAME_FOLDER},
                           SEdit{2, 601, QLM::CMD_EDIT_ALBUM}, SEdit{3, 701, 0}, SEdit{6, 6, 0}})
    {
        makeView();
        // No pictures are listed: the command is about the shown folder and carries the folder's
        // id.
        listFolders({folder(c.nType, c.nId)}, {});
        m_lstCommands.clear();
        m_pListView->slot_EditFolder();
        if (c.nCmd == 0)
        {
            EXPECT_TRUE(m_lstCommands.isEmpty()) << c.nType;
            continue;
        }
        ASSERT_EQ(m_lstCommands.count(), 1) << c.nType;
        EXPECT_EQ(m_lstCommands[0].nCmd, c.nCmd);
        EXPECT_EQ(m_lstCommands[0].lstIds, QList<quint64>{c.nId});
    }

    struct SDelete
    {
        int nType;
        quint64 nId;
        const char* szQuestion; // empty: none asked
        QMessageBox::StandardButton eAnswer;
        const char* szRemoved;  // empty: nothing removed
    };
    // Removal takes a folder type that can be deleted, a Yes and a parent. Album 601 has all
    // three, 602 gets a No, and album root 2 is refused after the Yes. For the calendar and the
    // import root the prepared Yes is never asked for.
    const QList<SDelete> lstCases = {
        {2, 601, "Вы действительно хотите удалить выбранный альбом?", QMessageBox::Yes, "removeFolder:601"},
        {2, 602, "Вы действительно хотите удалить выбранный альбом?", QMessageBox::No, ""},
        {4, 801, "Вы действительно хотите удалить выбранную метку?", QMessageBox::Yes, "removeFolder:801"},
        {1, 501, "Вы действительно хотите удалить выбранную папку?", QMessageBox::No, ""},
        // A root has no parent: asked, never removed.
        {2, 2, "Вы действительно хотите удалить выбранный альбом?", QMessageBox::Yes, ""},
        {3, 701, "", QMessageBox::Yes, ""},
        {5, 5, "", QMessageBox::Yes, ""},
    };
    for (const SDelete& c : lstCases)
    {
        makeView();
        listFolders({folder(c.nType, c.nId)}, {});
        QStringList lstAsked;
        // The runner takes the place of the modal box, which would otherwise wait for a user. It
        // checks the box and returns the button as the answer. It refers to this round's case and
        // list, so each round installs its own.
        CCmdManager::setMessageBoxRunner(
            [&](QMessageBox& box)
            {
                lstAsked << box.text();
                EXPECT_EQ(box.windowTitle(), QStringLiteral("Удаление"));
                EXPECT_EQ(box.icon(), QMessageBox::Question);
                EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(box.parentWidget(), m_pListView.get());
                return int(c.eAnswer);
            });
        // Calls made while the folder was being listed must not count as results of the deletion.
        m_pCatalog->lstCalls.clear();
        m_pListView->slot_DeleteFolder();
        // Both lists are compared as a whole, so a question asked twice or an extra catalog call
        // fails as well.
        EXPECT_EQ(lstAsked, *c.szQuestion ? QStringList{QString::fromUtf8(c.szQuestion)} : QStringList()) << c.nId;
        EXPECT_EQ(m_pCatalog->lstCalls, *c.szRemoved ? QStringList{QLatin1String(c.szRemoved)} : QStringList())
            << c.nId;
    }

    // No scene: no picture menu.
    makeView();
    EXPECT_EQ(m_pListView->_createContextMenu(), nullptr);
}
} // namespace
