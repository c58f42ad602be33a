// The browser frame's menus and actions over a real catalogue: the shortcuts and the commands they send,
// the Image, album, File and services menus as they open, cut, copy and paste on the system clipboard,
// the album panel's edits, sign-in and sign-out, the web pages, help, the update check and About, and the
// switch of command 29.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "Browser/Trees/TreeViewFixture.h"
#include "CmdRequests.h"
#include "Frame/CAboutDialog.h"
#include "Frame/CBrowserFrame.h"
#include "Frame/CMenu.h"
#include "List/CListGraphicsView.h"
#include "List/CImageViewer.h"
#include "List/CListItem.h"
#include "List/CListScene.h"
#include "Provider/CCalendarDate.h"
#include "Settings/CSettings.h"
#include "Trees/FoldersList.h"
#include "platform/DesktopLaunch.h"
#include "platform/SecretStore.h"
#include "platform/UpdateLibrary.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "BrowserFrameFixture.h"

using namespace tz::test;

namespace
{
// The settings section shared by the tests here: the set-up resets two filters in it, and the page
// test takes the service host from it.
constexpr CSettings::SETTING_ID c_eBrowser = CSettings::SETTING_WND_BROWSER;

// A secret store in memory that remembers what was asked of it.
class CMemorySecrets : public ISecretStore
{
public:
    // Overwrites a secret already held under the key and reports success every time, so keeping an
    // account password cannot fail because of the store.
    bool writeSecret(const QString& strKey, const QString& strSecret) override
    {
        m_mapSecrets[strKey] = strSecret;
        return true;
    }
    // An unknown key gives false and leaves the caller's string as it was, so an empty secret that
    // was stored can be told from one that was never stored.
    bool readSecret(const QString& strKey, QString& strSecret) override
    {
        if (!m_mapSecrets.contains(strKey))
            return false;
        strSecret = m_mapSecrets.value(strKey);
        return true;
    }
    // The key is noted even when nothing was held under it; the result is true only when an entry
    // was really removed.
    bool deleteSecret(const QString& strKey) override
    {
        m_lstDeleted << strKey;
        return m_mapSecrets.remove(strKey) > 0;
    }
    // Public, so that a test can look past the settings: after a sign-out with the tick this map
    // has to be empty, and without the tick it must still hold the password.
    QMap<QString, QString> m_mapSecrets;
    QStringList m_lstDeleted;
};

// Replaces every outward path the tests use with a recorder: bus commands, opened addresses,
// message boxes, scan hooks and the secret store. A test fills the catalogue, calls build(), shows
// folders with show(), picks thumbnails with selectOnly(), triggers an action or key and then
// compares the recorded strings. The recorders hold pointers into this object while the bus and
// the static hooks outlive it, so whatever SetUp installs TearDown must take away again.
class BrowserActionsTest : public CBrowserFrameTest
{
protected:
    // The base set-up comes first; the recorders follow and are in place before a test calls
    // build(), so that nothing the frame sends can slip past them.
    void SetUp() override
    {
        CBrowserFrameTest::SetUp();
        // Both filters start from fixed values, so that the positions and counts the tests expect
        // do not depend on what the store held before.
        store().setValue(c_eBrowser, QStringLiteral("all_filter_type"), 0);
        store().setValue(c_eBrowser, QStringLiteral("all_filter_only_favor"), false);
        CCmdManager& bus = CCmdManager::getInstance();
        // Each command the frame sends, as "<number> <flag> <pictures, kind or paths>".
        for (QLM::CMD_IDS eCmd :
             {QLM::CMD_SWITCH_TO_FRAME_VIEWER, QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW})
            bus.setCommandHandler(
                eCmd,
                [this, eCmd](bool bChecked, void* pData)
                {
                    // The payload's type follows from the command alone: these three carry
                    // VIEWER::OPEN_DATA, while the commands of c_aePictureCommands carry a bare
                    // picture list. A command put in the wrong loop would be cast to the wrong
                    // type. A payload is required, as it is read without a null check.
                    const auto* p = static_cast<VIEWER::OPEN_DATA*>(pData);
                    // The flag is written as a number: command 4 sent with true for the pictures
                    // 17 and 18 gives "4 1 17,18".
                    m_lstSent << QStringLiteral("%1 %2 %3").arg(int(eCmd)).arg(bChecked).arg(idsText(p->lstImages));
                    return 0;
                });
        // The payload here is a pointer to the picture list itself, with no structure around it;
        // the text has the same form as for the frame switches.
        for (QLM::CMD_IDS eCmd : c_aePictureCommands)
            bus.setCommandHandler(eCmd,
                                  [this, eCmd](bool bChecked, void* pData)
                                  {
                                      const auto* p = static_cast<QList<ImageItemContainer>*>(pData);
                                      m_lstSent
                                          << QStringLiteral("%1 %2 %3").arg(int(eCmd)).arg(bChecked).arg(idsText(*p));
                                      return 0;
                                  });
        // This command has a kind between the flag and the pictures: Ctrl+B over pictures 17 and
        // 18 gives "12 1 0 17,18". Without pictures the blank before the ids stays, which is why
        // an expected text such as "12 1 5 " ends in one.
        bus.setCommandHandler(
            QLM::CMD_TARVIK_SERVICES,
            [this](bool bChecked, void* pData)
            {
                const auto* p = static_cast<SServicesRequest*>(pData);
                m_lstSent << QStringLiteral("12 %1 %2 %3").arg(bChecked).arg(p->nKind).arg(idsText(p->lstImages));
                return 0;
            });
        // The paths are joined with a bar, which keeps the commas and blanks of file names
        // readable. A request without paths leaves a trailing blank, as in "8 1 7 ".
        bus.setCommandHandler(
            QLM::CMD_SHOW_IMPORT,
            [this](bool bChecked, void* pData)
            {
                const auto* p = static_cast<SImportRequest*>(pData);
                m_lstSent
                    << QStringLiteral("8 %1 %2 %3").arg(bChecked).arg(p->nKind).arg(p->lstPaths.join(QLatin1Char('|')));
                return 0;
            });
        // For these two only the presence of a payload is recorded: "13 1 -" means that none was
        // sent. The content is not read, since its type is not assumed here.
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SHOW_SETTINGS, QLM::CMD_SCAN_FOLDER})
            bus.setCommandHandler(
                eCmd,
                [this, eCmd](bool bChecked, void* pData)
                {
                    m_lstSent << QStringLiteral("%1 %2 %3").arg(int(eCmd)).arg(bChecked).arg(pData ? "data" : "-");
                    return 0;
                });
        // Nothing reaches the desktop: the address is recorded and success is returned, so the
        // frame carries on as if the page had opened. The fully encoded form keeps escapes such as
        // %2F visible to the comparison.
        platform::setDesktopLauncher(
            [this](const platform::SDesktopLaunch& request)
            {
                m_lstOpened << request.url.toString(QUrl::FullyEncoded);
                return true;
            });
        // Answers a message box without showing it, so that no test waits for a user. The record
        // is "title|text", with "|" and the check box's label added when the box has one.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                // Overwritten by each box, so a test has to compare it before the next box comes
                // up.
                m_eButtons = box.standardButtons();
                if (QCheckBox* pCheck = box.checkBox())
                {
                    // The label goes on the end of the entry just added. The box must arrive
                    // unticked; the tick is then set before the answer is returned, so that the
                    // caller finds both when it evaluates the box.
                    m_lstBoxes.last() += QLatin1Char('|') + pCheck->text();
                    EXPECT_FALSE(pCheck->isChecked());
                    pCheck->setChecked(m_bTick);
                }
                return int(m_eAnswer);
            });
        // The hooks are given by position: the idle question, then start, stop and hint. They
        // write into the same list as the bus commands, so the order between hook calls and
        // commands is tested too.
        CBrowserFrame::setScanHooks({[this] { return m_bScanIdle; }, [this] { m_lstSent << "scan all"; },
                                     [this] { m_lstSent << "scan stop"; }, [this] { m_lstSent << "scan hint"; }});
        // The store gets a pointer to a member of this fixture, so TearDown has to put it back to
        // null before the fixture goes.
        store().setSecretStore(&m_oSecrets);
        // The clipboard is shared by the whole process. Content left by an earlier test would
        // switch the paste entry on, or be pasted in place of what this test expects.
        QGuiApplication::clipboard()->clear();
    }
    // Undoes SetUp in a fixed order: the frame goes first, while the recorders it may still call
    // are alive, then the recorders, and the base fixture last.
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so a test that stopped before build() passes
        // through here as well.
        delete m_pFrame.data();
        CBrowserFrame::setScanHooks({});
        platform::setDesktopLauncher({});
        platform::update::setRecorder({});
        // signIn() leaves a session in the store. The sign-out test begins by expecting none, so a
        // session kept here would change its first click.
        store().clearImzelSession();
        store().setSecretStore(nullptr);
        CCmdManager& bus = CCmdManager::getInstance();
        // An empty function takes the recorder away. The bus is a singleton and the handlers
        // captured this fixture, so a handler left behind would write into a destroyed list. A
        // command that gets a handler in SetUp must be listed here or in the next loop.
        for (QLM::CMD_IDS eCmd : c_aePictureCommands)
            bus.setCommandHandler(eCmd, {});
        for (QLM::CMD_IDS eCmd :
             {QLM::CMD_SWITCH_TO_FRAME_VIEWER, QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW,
              QLM::CMD_TARVIK_SERVICES, QLM::CMD_SHOW_IMPORT, QLM::CMD_SHOW_SETTINGS, QLM::CMD_SCAN_FOLDER})
            bus.setCommandHandler(eCmd, {});
        QGuiApplication::clipboard()->clear();
        // A frame closed over a selection leaves the flag on; the next test's tool buttons start off.
        store().setValueEnabled(c_eBrowser, QStringLiteral("thumbListHasSelectedItems"), false);
        CBrowserFrameTest::TearDown();
    }
    // The commands whose payload is a pointer to a list of pictures. SetUp and TearDown both run
    // over this array, so a command added here is recorded and released together; it may be added
    // only if its payload has that type, because the handler casts without a check.
    static constexpr QLM::CMD_IDS c_aePictureCommands[] = {
        QLM::CMD_SHOW_PRINT,    QLM::CMD_TOGGLE_FAVOURITE, QLM::CMD_ADD_TAGS,         QLM::CMD_UNDO_ALL,
        QLM::CMD_OPEN_DEFAULT,  QLM::CMD_OPEN_WITH,        QLM::CMD_SHOW_IN_EXPLORER, QLM::CMD_SHOW_PROPERTIES,
        QLM::CMD_SET_WALLPAPER, QLM::CMD_DELETE_IMAGES,    QLM::CMD_ROTATE_90,        QLM::CMD_ROTATE_270,
        QLM::CMD_APPLY_KOLVANT};

    QAction* act(const char* szName) const { return part<QAction>(szName); }
    QMenu* menu(const char* szName) const { return part<QMenu>(szName); }

    // Shows the folders as a navigator's choice does and waits until the list has placed them.
    // The folders already shown load nothing new.
    ::testing::AssertionResult show(const FoldersList& lstFolders)
    {
        // Reduces a folder list to its ids for comparison. An empty container counts as 0, since
        // its item may not be asked for an id.
        const auto ids = [](const FoldersList& lst)
        {
            QList<quint64> lstIds;
            for (const FolderItemContainer& folder : lst)
                lstIds << (folder.isEmpty() ? 0 : folder->id());
            return lstIds;
        };
        // Must be worked out before the slot runs, because the slot changes what loadedFolders()
        // returns. The comparison includes the order: the same two folders the other way round
        // count as a new choice and are waited for.
        const bool bSame = ids(lstFolders) == ids(list()->loadedFolders());
        // The spy is connected before the call, so that a load that ends inside the slot is
        // counted as well.
        QSignalSpy loaded(list(), SIGNAL(signal_itemsLoaded(int, int, bool)));
        // The call goes by the slot's name, which needs no public access to it. A renamed slot or
        // a changed parameter list still compiles and shows up only here, as "no slot".
        if (!QMetaObject::invokeMethod(m_pFrame.data(), "slot_putFolders2List",
                                       Q_ARG(QVariant, QVariant::fromValue(lstFolders))))
            return ::testing::AssertionFailure() << "no slot";
        if (bSame)
        {
            // No load signal comes for folders already shown, so waiting for one would only run
            // into the time limit. Pending events are handled and the call succeeds.
            QCoreApplication::processEvents();
            return ::testing::AssertionSuccess();
        }
        return waitLoaded(loaded);
    }
    ::testing::AssertionResult search(const tSearchData& mapSearch)
    {
        // Unlike show(), a search is waited for each time, even if the same request was made
        // before.
        QSignalSpy loaded(list(), SIGNAL(signal_itemsLoaded(int, int, bool)));
        if (!QMetaObject::invokeMethod(m_pFrame.data(), "slot_setupSearchingRequest",
                                       Q_ARG(QVariant, QVariant::fromValue(mapSearch))))
            return ::testing::AssertionFailure() << "no slot";
        return waitLoaded(loaded);
    }
    // The list's thumbnails in display order: selected exactly when their position is listed.
    void selectOnly(const std::vector<int>& lstPositions)
    {
        // The ASSERT checks leave only this helper, not the test that called it: after a failure
        // here the test goes on with whatever selection there is.
        LIST::CListScene* pScene = list()->listScene();
        ASSERT_NE(pScene, nullptr);
        const QList<LIST::CItem*> lstThumbs = thumbs();
        // Clearing first makes the result independent of the earlier selection; an empty list of
        // positions therefore just deselects everything.
        pScene->clearSelection();
        for (int n : lstPositions)
        {
            ASSERT_LT(n, lstThumbs.size());
            lstThumbs.at(n)->setSelected(true);
        }
        // Lets queued reactions to the selection run before the caller looks at the actions or
        // sends a key.
        QCoreApplication::processEvents();
    }
    // Flattens the scene's categories into one list, so a position counts on across category
    // borders: with categories of 3 and 2 pictures, position 3 is the first of the second
    // category. Without a scene the list is empty.
    QList<LIST::CItem*> thumbs() const
    {
        QList<LIST::CItem*> lstThumbs;
        if (LIST::CListScene* pScene = list()->listScene())
            for (LIST::CItem_Category* pCategory : pScene->categories())
                lstThumbs << *pCategory->childs();
        return lstThumbs;
    }
    QString selectedIds() const { return idsText(list()->selectedImages()); }
    // A catalogued JPEG with its metadata read, as the scan finds it.
    quint64 photo(const QString& strFolder, const QString& strName)
    {
        // The tests ask for a folder again by the same name to get its id, so folder() has to
        // answer with the same folder each time.
        const quint64 nFolder = folder(strFolder);
        const QString strFile = path(strFolder + QLatin1Char('/') + strName);
        // A real file is written, not only a catalogue row: the undo entry compares the file with
        // its original, and cut, copy and paste work with its path. A failure here is reported but
        // does not stop the test.
        EXPECT_TRUE(writePicture(cameraLikeImage(QSize(48, 32)), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strFile, true, true, nullptr, false);
        EXPECT_NE(nId, 0u);
        return nId;
    }
    // Files a picture under a calendar day. It lies in the folder "dated", whatever folder the
    // calling test uses for its other pictures.
    quint64 dated(const QString& strName, const QDate& date)
    {
        const quint64 nImage = photo(QStringLiteral("dated"), strName);
        // Noon UTC keeps the calendar day the same in zones up to eleven hours either way, so the
        // result does not hang on the machine's zone.
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        db().setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTime), quint64(nTime));
        // Only the picture's id is passed, so the date has to be in the catalogue before this
        // call.
        db().makeCalendarEntry(nImage);
        return nImage;
    }
    // The folder of one day as the provider knows it, or an empty container when that day has
    // none. The day exists only after dated() has filed a picture under it.
    FolderItemContainer dayFolder(const QDate& date)
    {
        const CCalendarDate day(date, QLM::CS_DAY);
        const QList<FolderItemContainer> lst = provider().caledarFoldersByDate(&day);
        return lst.isEmpty() ? FolderItemContainer() : lst.first();
    }
    // The catalogue's view of an album, read from the provider and not from the list on screen.
    // Sorting makes the comparison independent of the order in which pictures were linked, so
    // expected lists must be ascending too.
    QList<quint64> albumPictures(quint64 nAlbum)
    {
        QList<quint64> lst;
        for (const ImageItemContainer& image :
             provider().metaFolderImages({albumItem(nAlbum)}, 0, nullptr, nullptr, true))
            lst << image->id();
        std::sort(lst.begin(), lst.end());
        return lst;
    }
    // Shows the window and makes it the active one, so that window shortcuts reach it.
    void activate()
    {
        m_pFrame->resize(1100, 760);
        m_pFrame->show();
        m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.data()));
    }
    // Runs what the frame does when a menu is about to open, without putting the menu on the
    // screen or entering an event loop. Entries are brought up to date at opening, so this has to
    // be called again after each change of selection, clipboard or shown folders.
    static void openMenu(QMenu* pMenu) { emit pMenu->aboutToShow(); }
    // Text typed as the keyboard brings it (any script).
    static void type(QWidget* pWidget, const QString& strText)
    {
        // The whole string travels as the text of a single key press. A line edit takes it as the
        // user's own edit, which setText() would not be, and that difference decides whether the
        // album panel stores anything.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, strText);
        QApplication::sendEvent(pWidget, &press);
    }
    // Icons have no comparison of their own, so both sides are drawn at 16 by 16 and compared by
    // pixels.
    static QImage iconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    // Puts the two formats on the clipboard separately or together. An empty argument leaves its
    // format out altogether, so a test can act as another program that offers files but no
    // "image/indexes".
    void putOnClipboard(const QByteArray& baIndexes, const QList<QUrl>& lstUrls)
    {
        // Allocated without a parent because the clipboard takes ownership in setMimeData(); it
        // must not be deleted here.
        auto* pData = new QMimeData;
        if (!lstUrls.isEmpty())
            pData->setUrls(lstUrls);
        if (!baIndexes.isEmpty())
            pData->setData(QStringLiteral("image/indexes"), baIndexes);
        QGuiApplication::clipboard()->setMimeData(pData, QClipboard::Clipboard);
    }
    // Gives an empty array both when the clipboard holds nothing and when it lacks this format.
    static QByteArray clipboardIndexes()
    {
        const QMimeData* pData = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return pData ? pData->data(QStringLiteral("image/indexes")) : QByteArray();
    }
    // Writes the session straight into the store; the frame is not told. A test that needs the
    // login line or a menu entry to follow calls showLogin(true) or openMenu() afterwards.
    void signIn(const QString& strLogin, const QString& strUser)
    {
        SImzelSession session;
        session.strLogin = strLogin;
        session.strUser = strUser;
        session.lstCookies = {QStringLiteral("sid=1")};
        store().storeImzelSession(session);
    }

    // Commands and scan calls in the order they came. Tests clear it just before the step they
    // examine, since earlier steps may have sent something.
    QStringList m_lstSent;
    QStringList m_lstOpened;
    // The buttons of the last message box only.
    QMessageBox::StandardButtons m_eButtons;
    // The state the box runner gives to a check box; a box without one ignores it.
    bool m_bTick = false;
    // What the frame hears when it asks whether the background scan is idle: true makes the File
    // menu offer the start, false the stop.
    bool m_bScanIdle = true;
    CMemorySecrets m_oSecrets;
};
} // namespace

TEST_F(BrowserActionsTest, EveryShortcutFiresItsCommand)
{
    const quint64 nA = photo(QStringLiteral("keys"), QStringLiteral("a.jpg"));
    const quint64 nB = photo(QStringLiteral("keys"), QStringLiteral("b.jpg"));
    // The expected id text of both pictures, with a.jpg first; the commands and the clipboard must
    // name them in this order.
    const QString strAB = QStringLiteral("%1,%2").arg(nA).arg(nB);
    const QString strFolder = QString::number(folder(QStringLiteral("keys")));
    build();
    activate();
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("keys")))}));
    QWidget* pList = list()->viewport();
    QLineEdit* pFilter = part<QLineEdit>("lineEdit_treeTag_filter");
    QLineEdit* pSearch = part<QLineEdit>("lineEdit_search_string");

    struct SCase
    {
        Qt::Key eKey;
        Qt::KeyboardModifiers eModifiers;
        bool bListFocus; // otherwise the tag filter line has the focus
        QString strSent; // the commands the key sends, ";"-separated
    };
    // The common tail of most expected texts. With the ids 17 and 18 it is " 1 17,18", so the row
    // for Delete expects "32 1 17,18". The rows for B and N spell theirs out, because that command
    // has a kind after the flag.
    const QString strBoth = QStringLiteral(" 1 ") + strAB;
    // Return and the keypad's Enter are separate keys in Qt, so both have rows. Rows that share a
    // key and differ in focus show the scope: Ctrl+R works from the filter line, while Return
    // there sends nothing.
    const std::vector<SCase> cases = {
        {Qt::Key_B, Qt::ControlModifier, true, QStringLiteral("12 1 0 ") + strAB},
        {Qt::Key_N, Qt::ControlModifier, true, QStringLiteral("12 1 1 ") + strAB},
        {Qt::Key_Delete, Qt::NoModifier, true, QStringLiteral("32") + strBoth},
        {Qt::Key_Delete, Qt::ShiftModifier, true, QStringLiteral("32") + strBoth},
        {Qt::Key_E, Qt::ControlModifier, true, QStringLiteral("6") + strBoth},
        {Qt::Key_H, Qt::ControlModifier, true, QStringLiteral("22") + strBoth},
        {Qt::Key_R, Qt::ControlModifier, true, QStringLiteral("34") + strBoth},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, true, QStringLiteral("35") + strBoth},
        {Qt::Key_M, Qt::ControlModifier, true, QStringLiteral("36") + strBoth},
        {Qt::Key_I, Qt::ControlModifier, true, QStringLiteral("26") + strBoth},
        {Qt::Key_D, Qt::ControlModifier, true, QStringLiteral("20") + strBoth},
        {Qt::Key_P, Qt::ControlModifier, true, QStringLiteral("11") + strBoth},
        // Window shortcuts work from anywhere in the window.
        {Qt::Key_R, Qt::ControlModifier, false, QStringLiteral("34") + strBoth},
        {Qt::Key_Return, Qt::NoModifier, true, QStringLiteral("4") + strBoth},
        {Qt::Key_Enter, Qt::NoModifier, true, QStringLiteral("4") + strBoth},
        {Qt::Key_Return, Qt::ControlModifier, true, QStringLiteral("25") + strBoth},
        {Qt::Key_Enter, Qt::ControlModifier, true, QStringLiteral("25") + strBoth},
        // The list's own keys stay its own: Enter elsewhere opens nothing.
        {Qt::Key_Return, Qt::NoModifier, false, QString()},
        {Qt::Key_Return, Qt::ControlModifier, false, QString()},
    };
    for (const SCase& c : cases)
    {
        // The selection is made anew for each row, so that no row depends on what the command
        // before it did to the list.
        selectOnly({0, 1});
        QWidget* pTarget = c.bListFocus ? pList : static_cast<QWidget*>(pFilter);
        pTarget->setFocus();
        // Focus decides whether the list's own keys apply, and it may arrive late; a key sent too
        // early would test the wrong target.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pTarget->hasFocus(); }, 2000));
        m_lstSent.clear();
        QTest::keyClick(pTarget, c.eKey, c.eModifiers);
        // Sends that were queued arrive here. This matters most for the rows that expect nothing:
        // without it an unwanted command could turn up only in the next row.
        QCoreApplication::processEvents();
        // Joining shows a command that was sent twice as well as one that is missing; an empty
        // list joins to the empty text of the last two rows.
        EXPECT_EQ(m_lstSent.join(QLatin1Char(';')), c.strSent)
            << QKeySequence(int(c.eKey) | int(c.eModifiers)).toString().toStdString() << " list " << c.bListFocus;
    }

    // Enter in the search line searches; it never opens the viewer.
    m_lstSent.clear();
    pSearch->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSearch->hasFocus(); }, 2000));
    QTest::keyClick(pSearch, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_lstSent, QStringList());

    // Ctrl+A selects every picture; Ctrl+C and Ctrl+X write the clipboard; Ctrl+V pastes.
    selectOnly({});
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedIds(), strAB);
    QTest::keyClick(pList, Qt::Key_C, Qt::ControlModifier);
    // The list's clipboard format is the operation, the id of the source folder and then the
    // pictures: folder 5 with pictures 17 and 18 gives "copy,5,17,18".
    EXPECT_EQ(clipboardIndexes(), (QStringLiteral("copy,") + strFolder + QLatin1Char(',') + strAB).toLatin1());
    QTest::keyClick(pList, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboardIndexes(), (QStringLiteral("cut,") + strFolder + QLatin1Char(',') + strAB).toLatin1());
    // This replaces the cut just made. With file addresses alone the paste counts as coming from
    // another program, so Ctrl+V must ask for the import window with kind 0.
    putOnClipboard(QByteArray(), {QUrl::fromLocalFile(path(QStringLiteral("keys/a.jpg")))});
    m_lstSent.clear();
    QTest::keyClick(pList, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 1 0 ") + path(QStringLiteral("keys/a.jpg"))});

    // F1 opens the help file beside the program, or says that it is missing.
    m_lstBoxes.clear();
    QTest::keyClick(pList, Qt::Key_F1);
    const QString strHelp = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help.chm"));
    // The message is expected only where no help file lies beside the test program; where there is
    // one, this part checks nothing.
    if (!QFileInfo::exists(strHelp))
    {
        EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Справка|Файл справки не найден: ") + strHelp});
    }

    // The menu shows the first sequence of a list.
    EXPECT_EQ(act("action_delete")->shortcut(), QKeySequence(Qt::Key_Delete));
    // The action belongs to the list and not to the window, in line with Return working only while
    // the list has the focus. The menu still shows the same action.
    EXPECT_EQ(act("action_viewer")->parent(), list());
    EXPECT_TRUE(menu("menu_Image")->actions().contains(act("action_viewer")));
    EXPECT_TRUE(menu("menu_Image")->actions().contains(act("action_explorer")));
}

TEST_F(BrowserActionsTest, TheImageMenuFollowsTheSelectionAndWhatIsShown)
{
    const quint64 nA = photo(QStringLiteral("imenu"), QStringLiteral("a.jpg"));
    const quint64 nB = photo(QStringLiteral("imenu"), QStringLiteral("b.jpg"));
    photo(QStringLiteral("imenu2"), QStringLiteral("c.jpg"));
    // A rating of 1 makes a.jpg a favourite and 0 leaves b.jpg an ordinary picture; the favourite
    // checks below rest on this pair.
    db().setMetadataW(nA, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("1"), 1);
    db().setMetadataW(nB, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("0"), 0);
    const quint64 nAlbum1 = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("imenu album 1"));
    const quint64 nAlbum2 = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("imenu album 2"));
    provider().addToAlbum(nAlbum1, {nA, nB});
    provider().addToAlbum(nAlbum2, {nA});
    tag(nA, QStringLiteral("imenu tag 1"));
    tag(nB, QStringLiteral("imenu tag 1"));
    tag(nA, QStringLiteral("imenu tag 2"));
    const FolderItemContainer disk = folderItem(folder(QStringLiteral("imenu")));
    const FolderItemContainer disk2 = folderItem(folder(QStringLiteral("imenu2")));
    build();
    QAction* pDelete = act("action_delete");
    QAction* pFavour = act("action_favour");
    QMenu* pImage = menu("menu_Image");

    struct SCase
    {
        FoldersList lstFolders;
        std::vector<int> lstSelected;
        const char* szDelete;
    };
    // What is shown picks the wording, and the plural is counted differently by kind. On disk the
    // selected pictures count: one gives "файл", two give "файлы". In albums and tags the shown
    // folders count: one tag with two pictures selected stays "метку", while two tags with one
    // picture give "метки".
    const std::vector<SCase> cases = {
        {{disk}, {0}, "Удалить файл"},
        {{disk}, {0, 1}, "Удалить файлы"},
        {{disk, disk2}, {0, 1}, "Удалить файлы"},
        {{albumItem(nAlbum1)}, {0}, "Удалить из альбома"},
        {{albumItem(nAlbum1), albumItem(nAlbum2)}, {0}, "Удалить из альбомов"},
        {{provider().keyword(QStringLiteral("imenu tag 1"))}, {0, 1}, "Удалить метку"},
        {{provider().keyword(QStringLiteral("imenu tag 1")), provider().keyword(QStringLiteral("imenu tag 2"))},
         {0},
         "Удалить метки"},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(show(c.lstFolders));
        selectOnly(c.lstSelected);
        // The label is brought up to date only at opening, so this has to follow both the folder
        // and the selection.
        openMenu(pImage);
        EXPECT_EQ(pDelete->text().toStdString(), c.szDelete);
        EXPECT_TRUE(pDelete->isEnabled());
    }

    // Favourites: one favourite, one other, both, and the command of the entry.
    ASSERT_TRUE(show({disk}));
    const QList<LIST::CItem*> lstThumbs = thumbs();
    ASSERT_EQ(lstThumbs.size(), 2);
    selectOnly({0});
    // The display order is not assumed but read from the first thumbnail. If b.jpg comes first,
    // nFav is 1 and nOther is 1 - 1 = 0.
    const bool bAFirst = list()->selectedImages().first()->id() == nA;
    const int nFav = bAFirst ? 0 : 1;
    const int nOther = 1 - nFav;
    const QImage imgChecked = iconImage(QIcon(store().pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED)));
    const QImage imgHeart = iconImage(QIcon(store().pixmap(CSettings::IMG_CTX_MENU_HEART)));
    // If both pixmaps looked alike, or both were missing, the icon checks below would pass without
    // proving anything.
    ASSERT_NE(imgChecked, imgHeart);

    selectOnly({nFav});
    openMenu(pImage);
    EXPECT_TRUE(pFavour->isChecked());
    EXPECT_EQ(pFavour->text(), QStringLiteral("Разлюбить"));
    EXPECT_EQ(iconImage(pFavour->icon()), imgChecked);
    EXPECT_TRUE(act("action_wallpaper")->isEnabled());
    EXPECT_TRUE(act("action_properties")->isEnabled());

    selectOnly({nOther});
    openMenu(pImage);
    EXPECT_FALSE(pFavour->isChecked());
    EXPECT_EQ(pFavour->text(), QStringLiteral("Сделать любимой"));

    selectOnly({0, 1});
    openMenu(pImage);
    // A mixed selection counts as not favourite: the entry is unchecked, speaks in the plural and
    // shows the plain heart.
    EXPECT_FALSE(pFavour->isChecked());
    EXPECT_EQ(pFavour->text(), QStringLiteral("Сделать любимыми"));
    EXPECT_EQ(iconImage(pFavour->icon()), imgHeart);
    // The wallpaper entry needs exactly one picture; it was on for the single selection above.
    EXPECT_FALSE(act("action_wallpaper")->isEnabled());
    m_lstSent.clear();
    // Triggering flips the unchecked entry to checked, so the command carries 1 and covers both
    // pictures, including the one that is a favourite already.
    pFavour->trigger();
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("20 1 %1").arg(selectedIds())});

    // The undo entry only when a selected picture differs from its kept original.
    EXPECT_FALSE(act("action_cancelAll")->isEnabled());
    const QString strB = path(QStringLiteral("imenu/b.jpg"));
    // The kept original is the file name with ".original" added, here "b.jpg.original". Both
    // pictures are still selected, so one edited picture among them is enough for the entry.
    ASSERT_TRUE(QFile::copy(strB, strB + QStringLiteral(".original")));
    openMenu(pImage);
    EXPECT_FALSE(act("action_cancelAll")->isEnabled()) << "an original equal to the file is no edit";
    QFile::remove(strB + QStringLiteral(".original"));
    {
        // The braces close the file, and so write it out, before the menu compares it with the
        // picture.
        QFile original(strB + QStringLiteral(".original"));
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("before the edit");
    }
    openMenu(pImage);
    EXPECT_TRUE(act("action_cancelAll")->isEnabled());
    // b.jpg still has a differing original on disk, but only selected pictures count.
    selectOnly({bAFirst ? 0 : 1});
    openMenu(pImage);
    EXPECT_FALSE(act("action_cancelAll")->isEnabled()) << "a only";
    QFile::remove(strB + QStringLiteral(".original"));

    // No selection: the picture group and the album submenu go off, cut and copy too; paste follows the
    // clipboard.
    putOnClipboard(QByteArray(), {QUrl::fromLocalFile(strB)});
    selectOnly({});
    openMenu(pImage);
    // These are the entries that need a picture. Paste and "select all" are checked apart below,
    // since they do not depend on the selection.
    for (QAction* pAction : {act("action_slideshow"), act("action_printer"), act("action_viewer"), act("action_editor"),
                             act("action_cancelAll"), act("action_rotateCW"), act("action_rotateCCW"),
                             act("action_kolvant"), act("action_favour"), act("action_addTags"), act("action_open"),
                             act("action_openWith"), act("action_explorer"), act("action_properties"),
                             act("action_wallpaper"), act("action_delete"), act("action_cut_2"), act("action_copy_2")})
        EXPECT_FALSE(pAction->isEnabled()) << pAction->objectName().toStdString();
    EXPECT_FALSE(menu("menu_album")->isEnabled());
    EXPECT_TRUE(act("action_paste_2")->isEnabled());
    EXPECT_TRUE(act("action_selectAll")->isEnabled());
    QGuiApplication::clipboard()->clear();
    // Opened again because the clipboard change alone is not what this checks: the entry's state
    // is read after an opening.
    openMenu(pImage);
    EXPECT_FALSE(act("action_paste_2")->isEnabled());

    // The list's own pictures paste into disk folders, albums and tags, never into a date.
    putOnClipboard(QStringLiteral("copy,1,%1").arg(nA).toLatin1(), {QUrl::fromLocalFile(strB)});
    openMenu(pImage);
    EXPECT_TRUE(act("action_paste_2")->isEnabled());
    const quint64 nDated = dated(QStringLiteral("imenu_d.jpg"), QDate(1981, 4, 12));
    ASSERT_NE(nDated, 0u);
    ASSERT_TRUE(show({dayFolder(QDate(1981, 4, 12))}));
    selectOnly({0});
    openMenu(pImage);
    // The clipboard is the same as in the check before; only the shown folder has changed from
    // disk to a date, and that alone switches paste off.
    EXPECT_FALSE(act("action_paste_2")->isEnabled());
    EXPECT_TRUE(act("action_cut_2")->isEnabled());
    EXPECT_TRUE(pDelete->isEnabled());
    // A date is only a view of files, so deleting from it is worded like deleting from a disk
    // folder.
    EXPECT_EQ(pDelete->text(), QStringLiteral("Удалить файл"));
}

TEST_F(BrowserActionsTest, CutCopyAndPasteUseTheListFormatOnTheSystemClipboard)
{
    const quint64 nA = photo(QStringLiteral("clip"), QStringLiteral("a.jpg"));
    const quint64 nB = photo(QStringLiteral("clip"), QStringLiteral("b.jpg"));
    const quint64 nC = photo(QStringLiteral("clip"), QStringLiteral("c.jpg"));
    const quint64 nFolder = folder(QStringLiteral("clip"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("clip album"));
    build();
    ASSERT_TRUE(show({folderItem(nFolder)}));

    // Nothing selected: the clipboard keeps what it holds.
    putOnClipboard("keep", {});
    selectOnly({});
    act("action_copy_2")->trigger();
    // "keep" is not in the list's format, so finding it unchanged proves that the copy wrote
    // nothing.
    EXPECT_EQ(clipboardIndexes(), QByteArray("keep"));

    selectOnly({0, 1, 2});
    const QString strIds = selectedIds();
    // Guards the comparisons below: with an empty selection the expected texts would be built from
    // nothing.
    ASSERT_EQ(strIds.split(QLatin1Char(',')).size(), 3);
    act("action_copy_2")->trigger();
    EXPECT_EQ(clipboardIndexes(), QStringLiteral("copy,%1,%2").arg(nFolder).arg(strIds).toLatin1());
    QStringList lstFiles;
    // The copy also carries the files' addresses for other programs. Names are compared after
    // sorting, as their order is not part of the check.
    for (const QUrl& url : QGuiApplication::clipboard()->mimeData()->urls())
        lstFiles << QFileInfo(url.toLocalFile()).fileName();
    lstFiles.sort();
    EXPECT_EQ(lstFiles, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    act("action_cut_2")->trigger();
    EXPECT_EQ(clipboardIndexes(), QStringLiteral("cut,%1,%2").arg(nFolder).arg(strIds).toLatin1());

    // A search result has no folder: 1 stands for it.
    ASSERT_TRUE(search({{0, QStringLiteral("a.jpg")}}));
    selectOnly({0});
    act("action_copy_2")->trigger();
    EXPECT_TRUE(clipboardIndexes().startsWith("copy,1,")) << clipboardIndexes().constData();

    // Files from another program: the first 32 go to the import window.
    QList<QUrl> lstUrls;
    QStringList lstExpected;
    // 40 addresses are offered and p0 to p31 are expected, so p32 to p39 must be dropped. The
    // files are never created: the request only hands paths on.
    for (int i = 0; i < 40; ++i)
    {
        const QString strPath = path(QStringLiteral("pasted/p%1.jpg").arg(i));
        lstUrls << QUrl::fromLocalFile(strPath);
        if (i < 32)
            lstExpected << strPath;
    }
    putOnClipboard(QByteArray(), lstUrls);
    m_lstSent.clear();
    act("action_paste_2")->trigger();
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 1 0 ") + lstExpected.join(QLatin1Char('|'))});

    // The list's own pictures pasted into an album are linked to it.
    ASSERT_TRUE(show({albumItem(nAlbum)}));
    // No file addresses this time: the ids in "image/indexes" alone must be enough to link
    // pictures to an album.
    putOnClipboard(QStringLiteral("copy,%1,%2,%3").arg(nFolder).arg(nA).arg(nB).toLatin1(), {});
    act("action_paste_2")->trigger();
    EXPECT_EQ(albumPictures(nAlbum), (QList<quint64>{std::min(nA, nB), std::max(nA, nB)}));

    // Another program's text: only the fields that are plain ids count.
    putOnClipboard(QStringLiteral("cut,2,%1;DROP TABLE,%2").arg(nA).arg(nC).toLatin1(), {});
    // With a as 17 and c as 19 the fields after the folder are "17;DROP TABLE" and "19". Only the
    // second is a plain number, so only c is added; a and b are in the album from the paste
    // before.
    act("action_paste_2")->trigger();
    QList<quint64> lstAll{nA, nB, nC};
    std::sort(lstAll.begin(), lstAll.end());
    EXPECT_EQ(albumPictures(nAlbum), lstAll);

    // A date takes no pictures.
    dated(QStringLiteral("clip_d.jpg"), QDate(1982, 6, 1));
    ASSERT_TRUE(show({dayFolder(QDate(1982, 6, 1))}));
    // Takes the import requests made so far, so that the check below can show that the refused
    // paste added none.
    const QStringList lstImportsBefore = [this]
    {
        QStringList lst;
        for (const auto& pair : m_lstImports)
            lst << pair.second;
        return lst;
    }();
    putOnClipboard(QStringLiteral("copy,%1,%2").arg(nFolder).arg(nA).toLatin1(), {});
    m_lstSent.clear();
    act("action_paste_2")->trigger();
    EXPECT_EQ(m_lstSent, QStringList());
    EXPECT_EQ(m_lstImports.size(), lstImportsBefore.size());

    // Into a disk folder the import process window copies or moves the files.
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("clip_target")))}));
    // Pastes the same clipboard that the date refused. A refused paste must therefore leave the
    // clipboard alone, or there would be nothing to import here.
    act("action_paste_2")->trigger();
    ASSERT_FALSE(m_lstImports.isEmpty());
    EXPECT_EQ(m_lstImports.last().first, folder(QStringLiteral("clip_target")));
    // The import window gets the list's text unchanged, so it learns from it whether to copy or
    // move and which folder the pictures come from.
    EXPECT_EQ(m_lstImports.last().second, QStringLiteral("copy,%1,%2").arg(nFolder).arg(nA));
}

TEST_F(BrowserActionsTest, TheAlbumSubmenuIsRebuiltAtEachOpening)
{
    const quint64 nA = photo(QStringLiteral("amenu"), QStringLiteral("a.jpg"));
    // 6 + 80 + 4 = 90 characters, far wider than the menu allows, with a distinct start and end to
    // recognise after the cut.
    const QString strLong = QStringLiteral("amenu ") + QString(80, QLatin1Char('w')) + QStringLiteral(" end");
    const quint64 nShort = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("amenu short"));
    build();
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("amenu")))}));
    selectOnly({0});
    QMenu* pAlbums = menu("menu_album");

    openMenu(pAlbums);
    QList<QAction*> lstEntries = pAlbums->actions();
    // The creating entry, the separator and at least the album made above; the index accesses
    // below need them.
    ASSERT_GE(lstEntries.size(), 3);
    EXPECT_EQ(lstEntries.at(0)->text(), QStringLiteral("Создать новый альбом..."));
    EXPECT_EQ(iconImage(lstEntries.at(0)->icon()), iconImage(QIcon(store().pixmap(CSettings::IMG_CTX_MENU_ALBUM_ADD))));
    EXPECT_TRUE(lstEntries.at(1)->isSeparator());
    EXPECT_FALSE(lstEntries.contains(act("action_createAlbum"))) << "the form's own entry goes";
    QList<quint64> lstIds;
    const QStringList lstNames = provider().albumNamesAndIds(lstIds);
    // Two fixed entries precede the albums, so album i stands at position i + 2. Its full name is
    // in the tool tip and its id in the action's data.
    ASSERT_EQ(lstEntries.size(), lstNames.size() + 2);
    for (int i = 0; i < lstNames.size(); ++i)
    {
        EXPECT_EQ(lstEntries.at(i + 2)->toolTip(), lstNames.at(i));
        EXPECT_EQ(lstEntries.at(i + 2)->data().toULongLong(), lstIds.at(i));
    }

    // A new album appears at the next opening; a long name is cut in the middle.
    const quint64 nLong = db().addEvent(COvideraDB::FT_EVENTS, strLong);
    openMenu(pAlbums);
    // The list is fetched again, since the rebuild may have replaced the actions that the earlier
    // pointers named.
    lstEntries = pAlbums->actions();
    // The two fixed entries, the albums from before and the new one.
    ASSERT_EQ(lstEntries.size(), lstNames.size() + 3);
    QAction* pLong = nullptr;
    QAction* pShort = nullptr;
    for (QAction* pEntry : lstEntries)
    {
        // The creating entry and the separator carry no album id and read as 0, which matches no
        // album.
        if (pEntry->data().toULongLong() == nLong)
            pLong = pEntry;
        if (pEntry->data().toULongLong() == nShort)
            pShort = pEntry;
    }
    ASSERT_NE(pLong, nullptr);
    ASSERT_NE(pShort, nullptr);
    EXPECT_EQ(pLong->toolTip(), strLong);
    EXPECT_TRUE(pLong->text().startsWith(QStringLiteral("amenu ")));
    EXPECT_TRUE(pLong->text().endsWith(QStringLiteral(" end")));
    // The ellipsis character, not three dots, stands for the part cut from the middle; the text
    // has to stay within 200 pixels in the menu's own font.
    EXPECT_TRUE(pLong->text().contains(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(pAlbums->font()).horizontalAdvance(pLong->text()), 200);
    EXPECT_EQ(pShort->text(), QStringLiteral("amenu short"));

    // An entry links the selection and shows that album.
    m_lstSelections.clear();
    pShort->trigger();
    EXPECT_EQ(albumPictures(nShort), QList<quint64>{nA});
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections.first().nFolderId, nShort);
    EXPECT_EQ(m_lstSelections.first().nType, int(COvideraDB::FT_EVENTS));
    EXPECT_FALSE(m_lstSelections.first().bStartEditor);

    // An entry without an id, or no selection: nothing.
    QAction oStray(QStringLiteral("stray"));
    oStray.setData(QVariant::fromValue<quint64>(0));
    ASSERT_TRUE(QObject::connect(&oStray, SIGNAL(triggered()), m_pFrame.data(), SLOT(slot_addImagesToAlbum())));
    oStray.trigger();
    selectOnly({});
    openMenu(pAlbums);
    // Goes over a copy of the action list. The selection is empty here, so the album has a valid
    // id and it is the missing pictures that must stop the slot.
    for (QAction* pEntry : pAlbums->actions())
        if (pEntry->data().toULongLong() == nLong)
            pEntry->trigger();
    // Still the one request from the short album, as the list was not cleared in between.
    EXPECT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(albumPictures(nLong), QList<quint64>());

    // The first entry asks for a new album with the selection.
    selectOnly({0});
    openMenu(pAlbums);
    m_lstCommands.clear();
    pAlbums->actions().first()->trigger();
    EXPECT_EQ(m_lstCommands, QStringList{QStringLiteral("27 1 1")});
}

TEST_F(BrowserActionsTest, TheAlbumPanelStoresTheUsersDateAndPlaceOfItsOwnAlbum)
{
    photo(QStringLiteral("panel"), QStringLiteral("a.jpg"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("panel album"));
    const quint64 nOther = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("panel other"));
    ASSERT_TRUE(db().setEventPlace(nAlbum, QStringLiteral("Ялта")));
    // Reads the album's stored date as text straight from the catalogue; an album without one
    // gives an empty string.
    const auto storedDate = [this](quint64 nId) { return provider().catalog().folderMetadataList(nId).value(26); };
    build();
    QDateEdit* pDate = part<QDateEdit>("dateEdit_when");
    QLineEdit* pPlace = part<QLineEdit>("lineEdit_place");

    // Filling the panel writes nothing, also for the same album chosen twice.
    ASSERT_TRUE(show({albumItem(nAlbum)}));
    ASSERT_TRUE(show({albumItem(nAlbum)}));
    EXPECT_EQ(storedDate(nAlbum), QString());
    EXPECT_EQ(db().eventPlace(nAlbum), QStringLiteral("Ялта"));
    EXPECT_TRUE(m_lstSelections.isEmpty());
    // A line edit sends this signal on losing the focus as well, so it is no proof of a change;
    // the panel must find out whether the user really edited the text.
    emit pPlace->editingFinished();
    EXPECT_TRUE(m_lstSelections.isEmpty()) << "a focus-out without an edit";

    // The spies watch the album and the root of the albums separately, because a new date has to
    // reach both.
    QSignalSpy albumUpdated(albumItem(nAlbum).getIface(), SIGNAL(signal_ItemUpdated()));
    QSignalSpy rootUpdated(provider().rootFolders(COvideraDB::FT_EVENTS).getIface(), SIGNAL(signal_ItemUpdated()));
    pDate->setDate(QDate(2009, 5, 5));
    // The stored number counts 100-nanosecond steps from 1601, at midnight UTC. 5 May 2009 is
    // 1,241,481,600 seconds after 1970; adding the 11,644,473,600 seconds between 1601 and 1970
    // gives 12,885,955,200, and times ten million this value.
    EXPECT_EQ(storedDate(nAlbum), QStringLiteral("128859552000000000"));
    EXPECT_GE(albumUpdated.count(), 1);
    EXPECT_GE(rootUpdated.count(), 1);
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections.first().nFolderId, nAlbum);

    // Read back as the same day whatever the machine's zone.
    const QByteArray baZone = qgetenv("TZ");
    for (const char* szZone : {"UTC", "Europe/Moscow", "America/Los_Angeles"})
    {
        qputenv("TZ", szZone);
        // The C library reads TZ again only when told; without this the zone change might not take
        // effect.
        tzset();
        // The other album comes between, because the same album shown twice loads nothing and the
        // date field would keep its old content.
        ASSERT_TRUE(show({albumItem(nOther)}));
        ASSERT_TRUE(show({albumItem(nAlbum)}));
        // Los Angeles is the telling case: midnight UTC on 5 May is 17:00 on 4 May there, so a
        // conversion to local time would show the day before.
        EXPECT_EQ(pDate->date(), QDate(2009, 5, 5)) << szZone;
    }
    if (baZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", baZone);
    tzset();

    // The user's place: stored, the album shown again.
    m_lstSelections.clear();
    pPlace->setFocus();
    // With everything selected the typed text replaces the old place instead of being added to it.
    pPlace->selectAll();
    type(pPlace, QStringLiteral("Гурзуф"));
    QTest::keyClick(pPlace, Qt::Key_Return);
    EXPECT_EQ(db().eventPlace(nAlbum), QStringLiteral("Гурзуф"));
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections.first().nFolderId, nAlbum);

    // A late report of the fields after the list went on writes to no album.
    type(pPlace, QStringLiteral(" и Ялта"));
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("panel")))}));
    m_lstSelections.clear();
    emit pPlace->editingFinished();
    // The fields still work while a disk folder is shown, so the panel itself must know that they
    // no longer belong to an album.
    pDate->setDate(QDate(2011, 1, 2));
    EXPECT_EQ(db().eventPlace(nAlbum), QStringLiteral("Гурзуф"));
    EXPECT_EQ(storedDate(nAlbum), QStringLiteral("128859552000000000"));
    EXPECT_TRUE(m_lstSelections.isEmpty());

    // Two albums shown: the panel is not theirs.
    ASSERT_TRUE(show({albumItem(nAlbum), albumItem(nOther)}));
    // Each step sets a date not used before: a date field reports only a real change, and setting
    // the same day again would test nothing.
    pDate->setDate(QDate(2012, 3, 4));
    EXPECT_EQ(storedDate(nAlbum), QStringLiteral("128859552000000000"));
    EXPECT_EQ(storedDate(nOther), QString());

    // Once it is the one album shown again, the user's next change is its own.
    ASSERT_TRUE(show({albumItem(nOther)}));
    pDate->setDate(QDate(2013, 7, 8));
    // A date with an empty time means midnight, so the expected value is 8 July 2013, 00:00 UTC,
    // built with the same conversion as other file times.
    EXPECT_EQ(storedDate(nOther),
              QString::number(g_dateTimeToFileTime(QDateTime(QDate(2013, 7, 8), QTime(), Qt::UTC))));
}

TEST_F(BrowserActionsTest, TheScanEntryStartsOrStopsTheBackgroundScan)
{
    build();
    QAction* pScanner = act("action_scanner");
    m_bScanIdle = true;
    // The entry's text depends on the idle hook, which is asked at opening.
    openMenu(menu("menu_File"));
    EXPECT_EQ(pScanner->text(), QStringLiteral("Запустить фоновое сканирование"));
    pScanner->trigger();
    // The hint has to come before the start of the scan; the list keeps that order.
    EXPECT_EQ(m_lstSent, (QStringList{"scan hint", "scan all"}));

    m_lstSent.clear();
    m_bScanIdle = false;
    openMenu(menu("menu_File"));
    EXPECT_EQ(pScanner->text(), QStringLiteral("Остановить фоновое сканирование"));
    pScanner->trigger();
    // Stopping gives no hint: one call and nothing else.
    EXPECT_EQ(m_lstSent, QStringList{"scan stop"});

    // The other File entries.
    m_lstSent.clear();
    act("action_addPhotosScanner")->trigger();
    act("action_addPhotosWebCamera")->trigger();
    act("action_scanFolder")->trigger();
    // The two import requests differ only in their kind, 7 and 8, and name no paths, hence the
    // trailing blanks.
    EXPECT_EQ(m_lstSent, (QStringList{"8 1 7 ", "8 1 8 ", "15 1 -"}));
}

TEST_F(BrowserActionsTest, SignOutAsksAndForgetsOnlyWhenTicked)
{
    build();
    QLabel* pLogin = part<QLabel>("label_login");
    QPushButton* pInOut = part<QPushButton>("pushButton_in_out");
    const CSettings::SETTING_ID eAccount = CSettings::SETTING_ACCOUNT;

    // Without a session the entry signs in.
    pInOut->click();
    // The same button signs in and out. Without a session it sends the services request with kind
    // 5 and no pictures, and asks nothing.
    EXPECT_EQ(m_lstSent, QStringList{"12 1 5 "});
    EXPECT_TRUE(m_lstBoxes.isEmpty());

    // After the sign-in the login shows, markup of it as text.
    signIn(QStringLiteral("<b>ivan</b>"), QStringLiteral("ivan"));
    m_pFrame->showLogin(false);
    EXPECT_FALSE(m_pFrame->isLoginShown());
    m_pFrame->showLogin(true);
    EXPECT_EQ(pInOut->text(), QStringLiteral("Выйти"));
    EXPECT_EQ(pLogin->text(), g_firstLetterHighlighted(QStringLiteral("&lt;b&gt;ivan&lt;/b&gt;")));
    EXPECT_TRUE(pLogin->text().startsWith(QStringLiteral("<b><font color=red>&</font>")));

    struct SCase
    {
        bool bRemember;
        QMessageBox::StandardButton eAnswer;
        bool bTick;
        bool bSignedOut;
        bool bForgotten;
    };
    // Cancel beats the tick: nothing is signed out or forgotten. Ok without the tick ends the
    // session and keeps the account. Only Ok with the tick does both. In the last row the account
    // was not to be remembered, so the box has no check box to offer.
    const std::vector<SCase> cases = {
        {true, QMessageBox::Cancel, true, false, false},
        {true, QMessageBox::Ok, false, true, false},
        {true, QMessageBox::Ok, true, true, true},
        {false, QMessageBox::Ok, false, true, false},
    };
    for (const SCase& c : cases)
    {
        // Signed in again for each row, since the row before may have ended the session.
        signIn(QStringLiteral("ivan"), QStringLiteral("ivan"));
        m_pFrame->showLogin(true);
        store().setValue(eAccount, QStringLiteral("tv_setting_remember"), c.bRemember);
        store().setValue(eAccount, QStringLiteral("tv_setting_login"), QStringLiteral("ivan"));
        // The password goes through the memory store, which the last check of the loop looks into
        // directly.
        ASSERT_TRUE(store().keepAccountPassword(QStringLiteral("secret")));
        m_lstBoxes.clear();
        m_oSecrets.m_lstDeleted.clear();
        m_eAnswer = c.eAnswer;
        m_bTick = c.bTick;
        pInOut->click();
        ASSERT_EQ(m_lstBoxes.size(), 1);
        QString strExpected = QStringLiteral("Завершение сеанса|Вы действительно хотите завершить сеанс работы с "
                                             "персональными сервисами Dovidar?");
        // The check box belongs to the question only while the account is remembered; the box
        // runner adds its label to the recorded text.
        if (c.bRemember)
            strExpected += QStringLiteral("|Забыть логин и пароль данного пользователя");
        EXPECT_EQ(m_lstBoxes.first(), strExpected);
        EXPECT_EQ(m_eButtons, QMessageBox::Cancel | QMessageBox::Ok);
        EXPECT_EQ(store().hasImzelSession(), !c.bSignedOut);
        EXPECT_EQ(pInOut->text(), c.bSignedOut ? QStringLiteral("Войти в Тарвик") : QStringLiteral("Выйти"));
        // The setting survives only if it was on and was not forgotten: the second row keeps it,
        // the third loses it, and in the last it was off from the start.
        EXPECT_EQ(store().value(eAccount, QStringLiteral("tv_setting_remember")).toBool(),
                  c.bRemember && !c.bForgotten);
        EXPECT_EQ(store().value(eAccount, QStringLiteral("tv_setting_login")).toString(),
                  c.bForgotten ? QString() : QStringLiteral("ivan"));
        EXPECT_EQ(store().accountPassword(), c.bForgotten ? QString() : QStringLiteral("secret"));
        // Clearing the setting is not enough: the entry itself has to leave the secret store, and
        // it must stay there when the user did not tick.
        EXPECT_EQ(m_oSecrets.m_mapSecrets.isEmpty(), c.bForgotten) << "the secret store forgets it too";
    }
}

TEST_F(BrowserActionsTest, PagesHelpUpdateAndAbout)
{
    build();
    // The host comes from the settings, so the expected addresses follow it.
    const QString strHost = store().value(c_eBrowser, QStringLiteral("service_host_imzel")).toString();
    ASSERT_FALSE(strHost.isEmpty());

    // The product page, and the user's page with the account as one path segment.
    act("action_site")->trigger();
    EXPECT_EQ(m_lstOpened, QStringList{QStringLiteral("https://%1/program").arg(strHost)});
    struct SCase
    {
        const char* szAccount;
        const char* szOpened; // null: nothing opens
    };
    // An account name must stay one path segment. In "../x?y#z" the slash, question mark and hash
    // become %2F, %3F and %23. The name ".." has nothing to escape and would lead out of /users,
    // so nothing opens, just as for an empty name.
    const std::vector<SCase> cases = {
        {"ivan", "/users/ivan"},
        {"../x?y#z", "/users/..%2Fx%3Fy%23z"},
        {"Иван Петров", "/users/%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2"},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const SCase& c : cases)
    {
        signIn(QStringLiteral("login"), QString::fromUtf8(c.szAccount));
        m_lstOpened.clear();
        act("action_tvMy")->trigger();
        // The action only queues the opening, so at this point the list must still be empty; the
        // events handled next bring the address.
        EXPECT_TRUE(m_lstOpened.isEmpty()) << "queued: after the menu has closed";
        QCoreApplication::processEvents();
        const QStringList lstExpected =
            c.szOpened ? QStringList{QStringLiteral("https://") + strHost + QString::fromUtf8(c.szOpened)}
                       : QStringList();
        EXPECT_EQ(m_lstOpened, lstExpected) << c.szAccount;
    }

    // The services menu: the user's page only with a session, the archive always.
    store().clearImzelSession();
    // The session was cleared just before, and the entries follow it only at the menu's opening.
    openMenu(menu("menu_Tarvik"));
    EXPECT_FALSE(act("action_tvMy")->isEnabled());
    EXPECT_TRUE(act("action_tvArchive")->isEnabled());
    EXPECT_FALSE(act("action_tvImzel")->isEnabled()) << "no selection";
    EXPECT_FALSE(act("action_tvPelto")->isEnabled());
    signIn(QStringLiteral("login"), QStringLiteral("user"));
    openMenu(menu("menu_Tarvik"));
    EXPECT_TRUE(act("action_tvMy")->isEnabled());
    m_lstSent.clear();
    act("action_tvArchive")->trigger();
    QCoreApplication::processEvents();
    // The archive request has kind 2 and names no pictures; no folder has been shown in this test.
    EXPECT_EQ(m_lstSent, QStringList{"12 1 2 "});

    // Help: the file beside the program through the bus's opener.
    m_lstBoxes.clear();
    act("action_help")->trigger();
    const QString strHelp = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help.chm"));
    if (!QFileInfo::exists(strHelp))
    {
        EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Справка|Файл справки не найден: ") + strHelp});
    }

    // The update check answers at once.
    QStringList lstCalls;
    // The recorder writes into a local list by reference, so it serves this test alone; TearDown
    // removes it. Each library call becomes one text, its name followed by its arguments with
    // blanks between.
    platform::update::setRecorder(
        [&](const QByteArray& baCall, const QVariantList& args)
        {
            QStringList lst{QString::fromLatin1(baCall)};
            for (const QVariant& arg : args)
                lst << arg.toString();
            lstCalls << lst.join(QLatin1Char(' '));
        });
    m_lstBoxes.clear();
    act("action_update")->trigger();
    EXPECT_EQ(lstCalls, QStringList{"DLLIsUpgradeAvailable Kolvant 60000"});
    // The message comes within the trigger itself, with no events handled in between.
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Обновления|У вас установлена самая свежая версия программы Тарвик.Имзел.")});
    EXPECT_EQ(m_eButtons, QMessageBox::Ok);

    // Settings.
    m_lstSent.clear();
    act("action_settings")->trigger();
    EXPECT_EQ(m_lstSent, QStringList{"13 1 -"});

    // About: the version, the year and no help button, under the window's title.
    QString strVersion, strCopyright, strTitle;
    // Starts as true so that the check at the end fails if the dialog was never looked at.
    bool bHelpButton = true;
    int nAbouts = 0;
    // The About dialog is modal, so the trigger below does not return until it closes. The timer
    // is therefore set first; it fires inside the dialog's own event loop, reads the labels and
    // closes the dialog.
    QTimer::singleShot(0,
                       [&]
                       {
                           // Another modal window, or none, gives null here; the count then stays
                           // 0 and the test reports it.
                           auto* pDialog = qobject_cast<CAboutDialog*>(QApplication::activeModalWidget());
                           if (!pDialog)
                               return;
                           ++nAbouts;
                           strVersion = pDialog->findChild<QLabel*>(QStringLiteral("label_descr"))->text();
                           strCopyright = pDialog->findChild<QLabel*>(QStringLiteral("label_copyright"))->text();
                           strTitle = pDialog->windowTitle();
                           bHelpButton = pDialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
                           pDialog->reject();
                       });
    act("action_about")->trigger();
    EXPECT_EQ(nAbouts, 1);
    EXPECT_TRUE(strVersion.contains(QStringLiteral("версия 1.1.35709 Beta"))) << strVersion.toStdString();
    // The year is the current one but never below 2010, so a machine whose clock is set to 2005
    // still expects 2010.
    EXPECT_TRUE(strCopyright.contains(QString::number(std::max(2010, QDate::currentDate().year()))));
    EXPECT_EQ(strTitle, m_pFrame->windowTitle());
    EXPECT_FALSE(bHelpButton);
}

TEST_F(BrowserActionsTest, CommandTwentyNineSwitchesTheActionsOffAndOn)
{
    photo(QStringLiteral("enable"), QStringLiteral("a.jpg"));
    photo(QStringLiteral("enable"), QStringLiteral("b.jpg"));
    build();
    activate();
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("enable")))}));
    selectOnly({0});
    // Cut, copy and paste are each there twice, the plain action and the one with "_2"; the switch
    // has to reach both.
    const QList<QAction*> lstGroups = {
        act("action_slideshow"), act("action_printer"),    act("action_viewer"),    act("action_editor"),
        act("action_cancelAll"), act("action_rotateCW"),   act("action_rotateCCW"), act("action_kolvant"),
        act("action_favour"),    act("action_addTags"),    act("action_open"),      act("action_openWith"),
        act("action_explorer"),  act("action_properties"), act("action_wallpaper"), act("action_delete"),
        act("action_tvImzel"),   act("action_tvPelto"),    act("action_cut"),       act("action_copy"),
        act("action_paste"),     act("action_cut_2"),      act("action_copy_2"),    act("action_paste_2")};
    // Off comes first, so that the second round shows that switching on really undoes it.
    for (bool bOn : {false, true})
    {
        m_pFrame->enableActions(bOn);
        // No menu is opened in between, so the switch is seen alone: with it on, even the undo and
        // paste entries are enabled, whatever the files and the clipboard hold.
        for (QAction* pAction : lstGroups)
            EXPECT_EQ(pAction->isEnabled(), bOn) << pAction->objectName().toStdString();
        EXPECT_EQ(menu("menu_album")->isEnabled(), bOn);
        // The archive entry needs no picture and stays on in both rounds.
        EXPECT_TRUE(act("action_tvArchive")->isEnabled());
        EXPECT_EQ(list()->areActionsEnabled(), bOn);
        // Ctrl+A with the actions off selects nothing more.
        selectOnly({0});
        list()->viewport()->setFocus();
        QTest::keyClick(list()->viewport(), Qt::Key_A, Qt::ControlModifier);
        // One picture is selected beforehand. With the actions on, Ctrl+A makes it both, 2; with
        // them off the selection stays at 1.
        EXPECT_EQ(list()->selectedImages().size(), bOn ? 2 : 1) << bOn;
    }
}

TEST_F(BrowserActionsTest, DeselectFollowsTheSelection)
{
    photo(QStringLiteral("desel"), QStringLiteral("a.jpg"));
    build();
    QAction* pDeselect = act("action_deselectAll");
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("desel")))}));
    selectOnly({0});
    EXPECT_TRUE(pDeselect->isEnabled());
    pDeselect->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(list()->selectedImages().isEmpty());
    // Deselecting leaves nothing to deselect, so the entry switches itself off.
    EXPECT_FALSE(pDeselect->isEnabled());
    act("action_selectAll")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->selectedImages().size(), 1);
    // The selection came from another action this time, so the entry follows the selection itself
    // and not its own trigger.
    EXPECT_TRUE(pDeselect->isEnabled());
}

// The road a new user takes: pictures of a disk folder copied with the keys into an album and a tag,
// then moved from the tag into another album through the menus.
TEST_F(BrowserActionsTest, CopyAndPasteBetweenFolderAlbumAndTagWithKeysAndMenus)
{
    const quint64 nA = photo(QStringLiteral("road"), QStringLiteral("a.jpg"));
    const quint64 nB = photo(QStringLiteral("road"), QStringLiteral("b.jpg"));
    // A third picture that is never selected; it would show up in the album if the copy took the
    // whole folder.
    photo(QStringLiteral("road"), QStringLiteral("c.jpg"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("road album"));
    const quint64 nAlbum2 = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("road album 2"));
    // Lies in a folder of its own and gets the tag before the frame is built, so the tag exists as
    // a paste target.
    const quint64 nOld = photo(QStringLiteral("road_tagged"), QStringLiteral("t.jpg"));
    tag(nOld, QStringLiteral("road tag"));
    build();
    activate();
    QWidget* pList = list()->viewport();

    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("road")))}));
    selectOnly({});
    // Chosen by id and not by position, since the order of the thumbnails is not known here. Items
    // that are not picture viewers are passed over.
    for (LIST::CItem* pThumb : thumbs())
        if (auto* p = dynamic_cast<CImageViewer*>(pThumb); p && (p->imageId() == nA || p->imageId() == nB))
            p->setSelected(true);
    QCoreApplication::processEvents();
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_C, Qt::ControlModifier);

    ASSERT_TRUE(show({albumItem(nAlbum)}));
    // Showing another folder may move the focus, and the paste key has to reach the list.
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(albumPictures(nAlbum), (QList<quint64>{std::min(nA, nB), std::max(nA, nB)}));

    const FolderItemContainer tagFolder = provider().keyword(QStringLiteral("road tag"));
    ASSERT_TRUE(show({tagFolder}));
    openMenu(menu("menu_Image"));
    ASSERT_TRUE(act("action_paste_2")->isEnabled());
    // The same copy is pasted a second time, now into the tag: a copy is not used up by its first
    // paste.
    act("action_paste_2")->trigger();
    EXPECT_TRUE(provider().imageKeywords(nA).contains(QStringLiteral("road tag")));
    EXPECT_TRUE(provider().imageKeywords(nB).contains(QStringLiteral("road tag")));

    // Cut from the tag into the second album: the tag lets go of the picture.
    ASSERT_TRUE(show({provider().keyword(QStringLiteral("road tag"))}));
    // Sets every viewer explicitly, so pictures pasted into the tag just before are deselected and
    // only the old one is cut.
    for (LIST::CItem* pThumb : thumbs())
        if (auto* p = dynamic_cast<CImageViewer*>(pThumb))
            p->setSelected(p->imageId() == nOld);
    QCoreApplication::processEvents();
    openMenu(menu("menu_Image"));
    ASSERT_TRUE(act("action_cut_2")->isEnabled());
    // The cut puts the tag's id on the clipboard as the source folder; the paste into the album
    // needs it to know where to take the picture from.
    act("action_cut_2")->trigger();
    ASSERT_TRUE(show({albumItem(nAlbum2)}));
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(albumPictures(nAlbum2), QList<quint64>{nOld});
    // The cut became a move: the picture is in the album and has lost the tag, whereas the copy
    // above left its source alone.
    EXPECT_FALSE(provider().imageKeywords(nOld).contains(QStringLiteral("road tag")));
}

// The Image menu and its album submenu open over a selection of camera-like pictures.
TEST_F(BrowserActionsTest, LookImageMenuWithAlbumSubmenu)
{
    for (int i = 0; i < 8; ++i)
        photo(QStringLiteral("look"), QStringLiteral("p%1.jpg").arg(i));
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Лето на даче"));
    // Too long for the submenu, so the grabbed image also shows how a name is cut in the middle.
    db().addEvent(COvideraDB::FT_EVENTS,
                  QStringLiteral("Очень длинное название альбома с поездки по всему Золотому кольцу России"));
    build();
    activate();
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("look")))}));
    // Three of the eight pictures, so that the entries appear in their plural form.
    selectOnly({1, 2, 5});
    QMenu* pImage = menu("menu_Image");
    // popup() returns at once, unlike exec(), so the test can open the submenu and grab both while
    // they are on the screen.
    pImage->popup(m_pFrame->mapToGlobal(QPoint(60, 24)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pImage));
    QMenu* pAlbums = menu("menu_album");
    // The submenu is opened by hand at the top right corner of its entry, where it would appear if
    // the user had pointed at it.
    pAlbums->popup(pImage->mapToGlobal(pImage->actionGeometry(pAlbums->menuAction()).topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pAlbums));
    // A short wait lets both menus finish painting before the grab.
    QTest::qWait(100);
    EXPECT_TRUE(pAlbums->isVisible());
    EXPECT_EQ(pAlbums->actions().first()->text(), QStringLiteral("Создать новый альбом..."));
    EXPECT_TRUE(act("action_delete")->isEnabled());
    EXPECT_EQ(act("action_delete")->text(), QStringLiteral("Удалить файлы"));
    grabWithPopups(m_pFrame.data(), {pImage, pAlbums}, QStringLiteral("browser_image_menu_albums"));
    // The submenu is closed before the menu it hangs from, and both before TearDown deletes the
    // frame.
    pAlbums->close();
    pImage->close();
}
