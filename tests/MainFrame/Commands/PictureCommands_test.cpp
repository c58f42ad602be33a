// The picture and folder commands on the bus, over the fake catalogue, real picture files of the test's
// own and frame classes of the test's own in the frame manager: what each asks, what it changes in the
// catalogue and on disk, and which commands it passes on. A test program of its own: other frame tests take
// the frame manager down with the command manager's destroy().

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stack>
#include <stdexcept>

#include "Browser/Frame/CBrowserFrame.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "Gui/CAddTagsWindow.h"
#include "Gui/CDeleteProcessWindow.h"
#include "Gui/CTagsLineEdit.h"
#include "MainFrame/CFilterRunFactory.h"
#include "MainFrame/CPictureCommands.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Browser/Trees/CTreeNavigator.h"
#include "Viewer/Frame/CFrame.h"
#include "platform/DesktopLaunch.h"
#include "platform/OpenWithDialog.h"
#include "platform/Trash.h"
#include "support/AlbumDialogDouble.h"
#include "support/DeletionCatalog.h"
#include "support/PictureFixtures.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

// The fixture adds each root folder under its folder type as id, so the ids of these ordinary
// folders must stay clear of the type values; folder() tells the two kinds apart by the number
// alone.
constexpr quint64 c_nDisk = 10;
constexpr quint64 c_nAlbum = 100;
constexpr quint64 c_nTag = 200;

// The calendar navigator as the browser hands it out: it counts its refreshes.
class CCountingNavigator : public CTreeNavigator
{
public:
    int m_nRefreshes = 0;
    bool selectFolder(const FolderItemContainer&, bool, bool, bool) override { return false; }
    int folderType() override { return COvideraDB::FT_CALENDAR; }
    void clearSelection() override {}
    void refresh() override { ++m_nRefreshes; }
    bool restoreState(const QVariant&) override { return false; }
    QVariant saveState() override { return QVariant(); }
    bool isVisible() override { return true; }
};

// The moc include at the end of the file is there for this class and the viewer below, as both
// declare Q_OBJECT in a source file. The calls are kept in the order they arrive, so tests can
// check when the folders are read in relation to the selection of a neighbour.
class CTestBrowser : public CBrowserFrame
{
    Q_OBJECT

public:
    QList<FolderItemContainer> loadedFolders() override
    {
        m_lstCalls << QStringLiteral("loaded");
        return m_lstFolders;
    }
    void selectNeighbourItem() override { m_lstCalls << QStringLiteral("neighbour"); }
    void updateListMetaFolder() override { m_lstCalls << QStringLiteral("updateList"); }
    // Hands out a navigator for the calendar alone and null for other kinds. The calendar's entry
    // is "tree:3". The pointer refers to a member, so it is good for as long as the browser lives.
    CTreeNavigator* tree(COvideraDB::DB_FOLDER_TYPES eKind) override
    {
        m_lstCalls << QStringLiteral("tree:%1").arg(int(eKind));
        return eKind == COvideraDB::FT_CALENDAR ? &m_oCalendar : nullptr;
    }

    QList<FolderItemContainer> m_lstFolders;
    QStringList m_lstCalls;
    CCountingNavigator m_oCalendar;
};

class CTestViewer : public VIEWER::CFrame
{
    Q_OBJECT

public:
    // Writes the frame's own fields, so the viewer claims to show a folder of this kind and name
    // without loading a picture. The deletion command words its question from these two.
    void setFolder(COvideraDB::DB_FOLDER_TYPES eType, const QString& strName)
    {
        m_eFolderType = eType;
        m_sFolderNames = strName;
    }
};

// Records which filter the bus was asked to run, and runs none.
class CFilterRecorder : public CFilterRunFactory
{
public:
    // Returning null leaves the bus without a filter to run, so the pictures stay untouched and
    // the recorded command number is the whole effect.
    CAbstractImageFilter* createFilter(QLM::CMD_IDS eCmd) override
    {
        m_lstFilters << int(eCmd);
        return nullptr;
    }
    QList<int> m_lstFilters;
};

// What a box showed; the answer is given by role (the deletion's action button has no standard value).
struct SBox
{
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

class PictureCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        // Many tests call TearDown and SetUp between their cases on the same fixture object, so
        // the initial values given at the members are not enough: each recorded list and prepared
        // answer has to be put back here.
        m_lstBoxes.clear();
        m_bAnswerYes = true;
        m_lstDialogs.clear();
        m_fnDialog = {};
        m_bShift = false;
        m_lstTrashed.clear();
        m_lstPassed.clear();
        m_nSelected = 0;
        m_oFilters.m_lstFilters.clear();
        // The previous factory is kept and handed back in TearDown, because the one installed here
        // is a member of the fixture and dies with it.
        m_pOldFilters = bus().setFilterRunFactory(&m_oFilters);
        provider().destroy();
        auto pCatalog = std::make_unique<CDeletionCatalog>();
        // The plain pointer is taken before ownership moves to the provider. It stays good until
        // the provider is destroyed, which happens in TearDown or at the next SetUp.
        m_pCatalog = pCatalog.get();
        provider().setCatalog(std::move(pCatalog));
        // The roots come first because the folders that follow name them as parents. Favourites
        // are placed under the tags root, a fact that folder() has to know again when it looks
        // them up.
        m_pCatalog->addFolder(COvideraDB::FT_DESKTOP, QStringLiteral("Компьютер"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_EVENTS, QStringLiteral("Альбомы"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_CALENDAR, QStringLiteral("Календарь"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_KEYWORDS, QStringLiteral("Метки"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_FAVORITES, QStringLiteral("Избранное"), QString(),
                              {COvideraDB::FT_KEYWORDS});
        m_pCatalog->addFolder(c_nDisk, QStringLiteral("photos"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pCatalog->addFolder(c_nAlbum, QStringLiteral("Лето на даче 2009 года"), QString(), {COvideraDB::FT_EVENTS});
        m_pCatalog->addFolder(c_nTag, QStringLiteral("Море"), QString(), {COvideraDB::FT_KEYWORDS});
        CPictureCommands::install();
        CFrameManager* pFrames = bus().frameManager();
        ASSERT_NE(pFrames, nullptr);
        // Frames other tests left open would answer in place of the test's own.
        closeAllFrames();
        pFrames->setCreator(QLM::FRAME_BROWSER, [] { return new CTestBrowser; });
        pFrames->setCreator(QLM::FRAME_VIEWER, [] { return new CTestViewer; });
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << SBox{box.windowTitle(), box.text(), box.standardButtons(),
                                   box.standardButton(box.defaultButton())};
                // Picks a button by what it means, not by its value: for yes the first with an
                // accept or yes role, for no the first with any other role. The click makes the
                // box remember it as the clicked button, though the box is never shown.
                for (QAbstractButton* pButton : box.buttons())
                {
                    const QMessageBox::ButtonRole eRole = box.buttonRole(pButton);
                    const bool bYes = eRole == QMessageBox::AcceptRole || eRole == QMessageBox::YesRole;
                    if (bYes == m_bAnswerYes)
                    {
                        pButton->click();
                        break;
                    }
                }
                // For a button without a standard value this returns NoButton, so in that case the
                // command can learn of the click only from the box's clicked button.
                return int(box.standardButton(box.clickedButton()));
            });
        CPictureCommands::setDialogRunner(
            [this](QDialog& dialog)
            {
                m_lstDialogs << QString::fromLatin1(dialog.metaObject()->className());
                if (m_fnDialog)
                    return m_fnDialog(dialog);
                // Without a prepared answer the dialog really runs. The deletion window relies on
                // this: it does its work and closes by itself, so the larger deletions below need
                // no one to press anything.
                return dialog.exec();
            });
        CPictureCommands::setShiftTest([this] { return m_bShift; });
        // Records the path and then really removes the file. Trashed and erased pictures therefore
        // look alike on disk, and m_lstTrashed is what tells them apart.
        platform::setTrashSource(
            [this](const QString& strPath)
            {
                m_lstTrashed << strPath;
                return QFile::remove(strPath);
            });
        // These two commands are caught on the bus instead of being carried out. Each is noted as
        // "number:checked": "18:1" is the history check and "2003:1" the selection of a folder,
        // whose id goes to m_nSelected, or 0 when the handle is empty.
        for (const QLM::CMD_IDS eCmd : {QLM::CMD_VALIDATE_HISTORY, QLM::CMD_SELECT_FOLDER})
            bus().setCommandHandler(eCmd,
                                    [this, eCmd](bool bChecked, void* pData)
                                    {
                                        m_lstPassed << QStringLiteral("%1:%2").arg(int(eCmd)).arg(int(bChecked));
                                        if (eCmd == QLM::CMD_SELECT_FOLDER && pData)
                                        {
                                            const auto* p = static_cast<SSelectFolderData*>(pData);
                                            m_nSelected = p->folder.isEmpty() ? 0 : p->folder->id();
                                        }
                                        return 0;
                                    });
    }
    void TearDown() override
    {
        for (const QLM::CMD_IDS eCmd : {QLM::CMD_VALIDATE_HISTORY, QLM::CMD_SELECT_FOLDER})
            bus().setCommandHandler(eCmd, {});
        // Handed back before the fixture dies, like the runners and hooks that follow, which hold
        // a pointer to it or to a test's local variables.
        bus().setFilterRunFactory(m_pOldFilters);
        closeAllFrames();
        for (const QLM::FRAMEID eId : {QLM::FRAME_BROWSER, QLM::FRAME_VIEWER})
        {
            if (bus().frameManager())
                bus().frameManager()->setCreator(eId, {});
        }
        CCmdManager::setMessageBoxRunner({});
        CPictureCommands::setDialogRunner({});
        CPictureCommands::setShiftTest({});
        CPictureCommands::setWallpaperSetter({});
        platform::setTrashSource({});
        platform::setDesktopLauncher({});
        COpenWithDialog::setRunner({});
        provider().setAlbumEditDialogFactory({});
        // The recorder watches folder items that come from the provider, so it is released before
        // the provider is emptied.
        m_oRecorder.reset();
        provider().destroy();
        // Objects given to deleteLater wait for this event. Delivering it here ends them now, so
        // nothing of one case is still alive when the next SetUp begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Deletes the frames over a range of ids; an id without a frame yields null, which delete
    // ignores. SetUp calls it before registering its creators, and TearDown before removing them.
    // The manager itself may be absent, which is no error here.
    static void closeAllFrames()
    {
        CFrameManager* pFrames = bus().frameManager();
        if (!pFrames)
            return;
        for (int nId = QLM::FRAME_BROWSER; nId <= QLM::FRAME_PELTO_FILES; ++nId)
            delete pFrames->frame<QWidget>(QLM::FRAMEID(nId));
        QCoreApplication::processEvents();
    }
    // The test's own frames; every test that asks for one fails if it cannot be had.
    CTestBrowser* browser()
    {
        EXPECT_TRUE(bus().frameManager()->activate(QLM::FRAME_BROWSER, true));
        CTestBrowser* p = bus().frameManager()->frame<CTestBrowser>(QLM::FRAME_BROWSER);
        if (!p)
            throw std::runtime_error("no test browser");
        return p;
    }
    CTestViewer* viewer()
    {
        EXPECT_TRUE(bus().frameManager()->activate(QLM::FRAME_VIEWER, true));
        CTestViewer* p = bus().frameManager()->frame<CTestViewer>(QLM::FRAME_VIEWER);
        if (!p)
            throw std::runtime_error("no test viewer");
        return p;
    }

    // Writes a real 16 by 12 JPEG and enters it in the fake catalogue under the disk folder. The
    // default name contains a space, "photo 1.jpg", so ordinary tests already use a path that must
    // not be split.
    QString picture(quint64 nId, const QString& strName = QString())
    {
        const QString strFile = strName.isEmpty() ? QStringLiteral("photo %1.jpg").arg(nId) : strName;
        const QString strPath = m_oDir.path() + QLatin1Char('/') + strFile;
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(16, 12), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG));
        m_pCatalog->addImage(nId, strFile, strPath, c_nDisk);
        return strPath;
    }
    static QList<ImageItemContainer> images(const QList<quint64>& lstIds)
    {
        QList<ImageItemContainer> lst;
        for (const quint64 nId : lstIds)
            lst << provider().imageItem(nId);
        return lst;
    }
    // Finds the root an item hangs under before asking for it: 100 is looked up under the albums,
    // 200 under the tags, favourites under the tags too, and the rest, such as 10, under the
    // desktop. The small ids are the roots themselves and are returned directly.
    static FolderItemContainer folder(quint64 nId)
    {
        if (nId <= COvideraDB::FT_PELTO_FILES)
            return provider().rootFolders(int(nId));
        if (nId == COvideraDB::FT_FAVORITES)
            return provider().folderItem(nId, provider().rootFolders(COvideraDB::FT_KEYWORDS));
        const int nRoot = nId == c_nAlbum ? COvideraDB::FT_EVENTS
                          : nId == c_nTag ? COvideraDB::FT_KEYWORDS
                                          : COvideraDB::FT_DESKTOP;
        return provider().folderItem(nId, provider().rootFolders(nRoot));
    }
    // Begins to watch on the first call and later just returns the same recorder. Tests therefore
    // call it after preparing their pictures and before the command, so that what they hear comes
    // from the command alone.
    CNotifyRecorder& recorder()
    {
        if (!m_oRecorder)
        {
            m_oRecorder = std::make_unique<CNotifyRecorder>();
            for (const quint64 nId :
                 {quint64(1), quint64(2), quint64(3), quint64(4), quint64(8), c_nDisk, c_nAlbum, c_nTag})
                m_oRecorder->watch(folder(nId));
        }
        return *m_oRecorder;
    }
    int run(QLM::CMD_IDS eCmd, bool bChecked, void* pData) { return bus().runCommand(eCmd, bChecked, pData, false); }

    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/commands-XXXXXX")};
    CDeletionCatalog* m_pCatalog = nullptr;
    std::unique_ptr<CNotifyRecorder> m_oRecorder;
    QList<SBox> m_lstBoxes;
    bool m_bAnswerYes = true;
    QStringList m_lstDialogs;
    std::function<int(QDialog&)> m_fnDialog;
    bool m_bShift = false;
    QStringList m_lstTrashed;
    QStringList m_lstPassed; // "<cmd>:<bChecked>" of the commands passed on
    CFilterRecorder m_oFilters;
    IFilterRunFactory* m_pOldFilters = nullptr;
    quint64 m_nSelected = 0;
};
} // namespace

TEST_F(PictureCommands, FavouritesMarkAMixedSelectionAndUnmarkAMarkedOne)
{
    struct SCase
    {
        QStringList lstBefore; // metadata 24 of pictures 1-3
        QString strAfter;
    };
    // One unmarked picture is enough to mark the whole selection; the marks go only when all three
    // have one. So the first row ends in "1" for every picture and the second in an empty value.
    const QList<SCase> lstCases{
        {{"", "1", ""}, "1"},
        {{"1", "1", "1"}, ""},
        // "0" is no mark: a selection of one "0" among favourites gets marked.
        {{"1", "0", "1"}, "1"},
    };
    for (const SCase& c : lstCases)
    {
        // Run with both values of the argument and the same expectation, since the outcome must
        // depend on the pictures' marks and not on the state of the menu item.
        for (const bool bChecked : {true, false})
        {
            TearDown();
            SetUp();
            for (int i = 0; i < 3; ++i)
            {
                picture(quint64(i + 1));
                if (!c.lstBefore[i].isEmpty())
                    m_pCatalog->setImageMetadata(quint64(i + 1), QLM::MF_RATING, c.lstBefore[i]);
            }
            recorder();
            QList<ImageItemContainer> lstImages = images({1, 2, 3});
            EXPECT_EQ(run(QLM::CMD_TOGGLE_FAVOURITE, bChecked, &lstImages), 0);
            // A mark is written with sort value 1, its removal with 0: "1:24=1/1" against
            // "1:24=/0".
            const QString strSort = c.strAfter.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
            QStringList lstWrites;
            for (int i = 1; i <= 3; ++i)
            {
                lstWrites << QStringLiteral("%1:24=%2/%3").arg(i).arg(c.strAfter, strSort);
                EXPECT_EQ(lstImages[i - 1]->metadata(QLM::MF_RATING), c.strAfter) << i;
            }
            // All three pictures are written, including those that already had the value: in the
            // first row picture 2 is marked and gets its mark again.
            EXPECT_EQ(m_pCatalog->metadataWrites(), lstWrites) << qPrintable(c.lstBefore.join(','));
            // Each picture refreshes its own views; then the tag root and favourites hear, in that order.
            EXPECT_EQ(recorder().ids(), (QList<quint64>{COvideraDB::FT_KEYWORDS, COvideraDB::FT_FAVORITES}));
        }
    }
    // Without a list: a soft assertion and nothing written.
    CLoggingSwitch logging;
    CMessageCapture capture;
    EXPECT_EQ(run(QLM::CMD_TOGGLE_FAVOURITE, true, nullptr), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pData)")));
}

TEST_F(PictureCommands, AddTagsAddsTheTypedTagsOnlyWhenTheDialogSaysAdd)
{
    struct SCase
    {
        int nResult;
        QStringList lstTags;
        bool bAdded;
    };
    // 2 is the dialog's Add. The second and third rows type a tag but close the window in another
    // way, and the last presses Add with nothing typed, which must not count as a change either.
    const QList<SCase> lstCases{
        {2, {QStringLiteral("лето"), QStringLiteral("дача")}, true},
        {3, {QStringLiteral("лето")}, false},
        {0, {QStringLiteral("лето")}, false},
        {2, {}, false},
    };
    for (const SCase& c : lstCases)
    {
        TearDown();
        SetUp();
        picture(1);
        picture(2);
        browser();
        recorder();
        // Types into the dialog's own tag field and then closes it with the case's result, so the
        // command has to read the tags back from the window as it would after real input.
        m_fnDialog = [&](QDialog& dialog)
        {
            EXPECT_EQ(dialog.parentWidget(), bus().frameManager()->frame<QWidget>());
            dialog.findChild<CTagsLineEdit*>()->setTags(c.lstTags, true, -1);
            return c.nResult;
        };
        QList<ImageItemContainer> lstImages = images({1, 2});
        EXPECT_EQ(run(QLM::CMD_ADD_TAGS, true, &lstImages), 0);
        EXPECT_EQ(m_lstDialogs, QStringList{QStringLiteral("CAddTagsWindow")});
        QStringList lstExpected;
        if (c.bAdded)
        {
            // The expected order goes picture by picture with all tags for each: two tags on two
            // pictures give four calls, both tags on 1 before the first on 2.
            for (const quint64 nImage : {1, 2})
                for (const QString& strTag : c.lstTags)
                    lstExpected << QStringLiteral("addTag:%1:%2").arg(strTag).arg(nImage);
        }
        QStringList lstAdded;
        for (const QString& strCall : m_pCatalog->calls())
        {
            if (strCall.startsWith(QLatin1String("addTag:")))
                lstAdded << strCall;
        }
        EXPECT_EQ(lstAdded, lstExpected) << c.nResult;
        // The tags root is told exactly when something was added, so a cancelled dialog causes no
        // refresh.
        EXPECT_EQ(recorder().ids().contains(COvideraDB::FT_KEYWORDS), c.bAdded);
    }
    // Nothing to tag, or no frame to show the dialog over: no dialog.
    TearDown();
    SetUp();
    QList<ImageItemContainer> lstNone;
    browser();
    EXPECT_EQ(run(QLM::CMD_ADD_TAGS, true, &lstNone), 0);
    EXPECT_EQ(run(QLM::CMD_ADD_TAGS, true, nullptr), 0);
    EXPECT_TRUE(m_lstDialogs.isEmpty());
}

TEST_F(PictureCommands, UndoAllAsksOnlyWhenAPictureWasEditedAndUndoesOnlyOnYes)
{
    const QString strPath = picture(1);
    picture(2);
    browser();
    QList<ImageItemContainer> lstImages = images({1, 2});
    // No kept copy: nothing was edited, nothing is asked.
    EXPECT_EQ(run(QLM::CMD_UNDO_ALL, true, &lstImages), 0);
    EXPECT_TRUE(m_lstBoxes.isEmpty());

    // Picture 1 edited since its copy was kept.
    const QByteArray baEdited = fileBytes(strPath);
    // Plays the kept copy by putting a file with ".original" after the full name beside the
    // picture. It is all black so that its bytes differ from the coloured picture; with equal
    // bytes the comparisons below would prove nothing.
    ASSERT_TRUE(writePicture(quadrantImage(QSize(16, 12), Qt::black, Qt::black, Qt::black, Qt::black),
                             strPath + QStringLiteral(".original"), FIF_JPEG));
    const QByteArray baOriginal = fileBytes(strPath + QStringLiteral(".original"));
    ASSERT_NE(baEdited, baOriginal);
    // No comes first because yes changes the file: once undone, the edited bytes would no longer
    // be there to show that a refusal leaves them alone. Just one of the two pictures has a kept
    // copy, and that is enough for a single question.
    for (const bool bYes : {false, true})
    {
        m_lstBoxes.clear();
        m_bAnswerYes = bYes;
        EXPECT_EQ(run(QLM::CMD_UNDO_ALL, true, &lstImages), 0);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Внимание!"));
        EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Вы уверены в том, что хотите отменить все изменения?"));
        EXPECT_EQ(m_lstBoxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_lstBoxes[0].defaultButton, QMessageBox::Yes);
        EXPECT_EQ(fileBytes(strPath), bYes ? baOriginal : baEdited) << bYes;
    }
}

TEST_F(PictureCommands, OpeningOutsideHandsTheFirstPictureOverWhole)
{
    // The name holds spaces, quotes, a dollar sign and brackets, which a shell would split or
    // expand. The path must come out at the launcher exactly as it went in.
    const QString strPath = picture(1, QStringLiteral("a \"b\" $(x).jpg"));
    picture(2);
    browser();
    QList<platform::SDesktopLaunch> lstRequests;
    platform::setDesktopLauncher(
        [&](const platform::SDesktopLaunch& request)
        {
            lstRequests << request;
            return true;
        });
    QList<ImageItemContainer> lstImages = images({1, 2});

    EXPECT_EQ(run(QLM::CMD_OPEN_DEFAULT, true, &lstImages), 0);
    ASSERT_EQ(lstRequests.size(), 1);
    EXPECT_EQ(lstRequests[0].eKind, platform::SDesktopLaunch::OPEN_URL);
    EXPECT_EQ(lstRequests[0].url.toLocalFile(), strPath);

    lstRequests.clear();
    EXPECT_EQ(run(QLM::CMD_SHOW_IN_EXPLORER, true, &lstImages), 0);
    ASSERT_EQ(lstRequests.size(), 1);
    EXPECT_EQ(lstRequests[0].eKind, platform::SDesktopLaunch::SHOW_ITEMS);
    ASSERT_EQ(lstRequests[0].lstArguments.size(), 1);
    // This argument is a URL, in which such characters are percent-encoded, so it is decoded to a
    // local path before it is compared.
    EXPECT_EQ(QUrl(lstRequests[0].lstArguments[0]).toLocalFile(), strPath);

    lstRequests.clear();
    QString strOffered;
    QWidget* pParent = nullptr;
    COpenWithDialog::setRunner(
        [&](COpenWithDialog& dialog)
        {
            strOffered = dialog.windowTitle();
            pParent = dialog.parentWidget();
            // Rejecting the dialog means no program was chosen, so the launcher must not hear of
            // it; the title and parent have been noted by then.
            return int(QDialog::Rejected);
        });
    EXPECT_EQ(run(QLM::CMD_OPEN_WITH, true, &lstImages), 0);
    EXPECT_EQ(strOffered, QStringLiteral("Открыть с помощью"));
    EXPECT_EQ(pParent, bus().frameManager()->frame<QWidget>());
    EXPECT_TRUE(lstRequests.isEmpty());

    // An empty list hands nothing over.
    QList<ImageItemContainer> lstNone;
    for (const QLM::CMD_IDS eCmd : {QLM::CMD_OPEN_DEFAULT, QLM::CMD_OPEN_WITH, QLM::CMD_SHOW_IN_EXPLORER})
    {
        EXPECT_EQ(run(eCmd, true, &lstNone), 0);
        EXPECT_EQ(run(eCmd, true, nullptr), 0);
    }
    EXPECT_TRUE(lstRequests.isEmpty());
}

TEST_F(PictureCommands, CreatingAnAlbumHandsThePicturesEvenNoneToTheAlbumDialog)
{
    picture(1);
    picture(2);
    browser();
    QList<QList<quint64>> lstAsked;
    provider().setAlbumDialogFactory(
        [&](const QList<quint64>& lstIds, QWidget*)
        {
            lstAsked << lstIds;
            auto p = std::make_unique<CAlbumDialogDouble>();
            // The double answers 0, so no album is made and the test sees just what was asked.
            p->nResult = 0;
            return p;
        });
    QList<ImageItemContainer> lstImages = images({2, 1});
    QList<ImageItemContainer> lstNone;
    EXPECT_EQ(run(QLM::CMD_CREATE_ALBUM, true, &lstImages), 0);
    EXPECT_EQ(run(QLM::CMD_CREATE_ALBUM, true, &lstNone), 0);
    // The ids arrive in the order of the selection, 2 before 1, not sorted. The empty selection
    // still opens the dialog, since an album may begin without pictures.
    EXPECT_EQ(lstAsked, (QList<QList<quint64>>{{2, 1}, {}}));
    // The factory holds references to this test's local variables, and TearDown clears the one for
    // editing but not this one, so it must go here.
    provider().setAlbumDialogFactory({});
}

TEST_F(PictureCommands, EditingAnAlbumStoresItsFieldsTagsItsPicturesAndShowsIt)
{
    const qint64 nDate = 128000000000000000LL;
    struct SCase
    {
        int nResult;
        QString strName;
        QStringList lstTags;
    };
    // The first row saves everything. The second saves with an empty name, which keeps the old
    // name while the other fields are still stored. The third closes the dialog with 3 and must
    // leave the album as it was.
    const QList<SCase> lstCases{
        {2, QStringLiteral("Новое имя"), {QStringLiteral("лето")}},
        {2, QString(), {}},
        {3, QStringLiteral("Отменено"), {QStringLiteral("лето")}},
    };
    for (const SCase& c : lstCases)
    {
        TearDown();
        SetUp();
        picture(1);
        picture(2);
        picture(3);
        // Pictures 1 and 3 are in the album and 2 is not, so a tag landing on 2 would show that
        // the command reached beyond the album.
        m_pCatalog->addMember(c_nAlbum, 1);
        m_pCatalog->addMember(c_nAlbum, 3);
        browser();
        recorder();
        CAlbumDialogDouble dialog;
        dialog.nResult = c.nResult;
        dialog.strName = c.strName;
        dialog.nDate = nDate;
        dialog.strPlace = QStringLiteral("Сочи");
        dialog.lstTags = c.lstTags;
        QList<quint64> lstAskedIds;
        provider().setAlbumEditDialogFactory(
            [&](quint64 nAlbumId, QWidget* pParent)
            {
                EXPECT_EQ(pParent, bus().frameManager()->frame<QWidget>());
                lstAskedIds << nAlbumId;
                // The command receives a copy of the prepared double and owns it, so the one on
                // the stack stays as the template.
                return std::make_unique<CAlbumDialogDouble>(dialog);
            });
        // The command takes the address of an id, and a constant can't be passed as a plain void
        // pointer, hence this variable.
        quint64 nAlbum = c_nAlbum;
        EXPECT_EQ(run(QLM::CMD_EDIT_ALBUM, true, &nAlbum), 0);
        EXPECT_EQ(lstAskedIds, QList<quint64>{c_nAlbum});
        const bool bSaved = c.nResult == 2;
        const QString strOldName = QStringLiteral("Лето на даче 2009 года");
        EXPECT_EQ(m_pCatalog->name(c_nAlbum, COvideraDB::DBI_FOLDER),
                  bSaved && !c.strName.isEmpty() ? c.strName : strOldName);
        EXPECT_EQ(m_pCatalog->calls().contains(QStringLiteral("place:100:Сочи")), bSaved);
        // The same number is written as value and as sort value. A cancelled dialog writes no
        // metadata at all.
        EXPECT_EQ(m_pCatalog->metadataWrites(),
                  bSaved ? QStringList{QStringLiteral("100:26=%1/%1").arg(nDate)} : QStringList());
        QStringList lstTagged;
        for (const QString& strCall : m_pCatalog->calls())
        {
            if (strCall.startsWith(QLatin1String("addTag:")))
                lstTagged << strCall;
        }
        // Sorted because the order in which the album's pictures are tagged is not part of what is
        // checked here.
        lstTagged.sort();
        EXPECT_EQ(lstTagged, bSaved && !c.lstTags.isEmpty()
                                 ? (QStringList{QStringLiteral("addTag:лето:1"), QStringLiteral("addTag:лето:3")})
                                 : QStringList());
        if (bSaved)
        {
            const QList<quint64> lstIds = recorder().ids();
            // The album is told first and the albums root second; further entries depend on the
            // tags. The size is asserted so that a short list fails on its own account.
            ASSERT_GE(lstIds.size(), 2);
            EXPECT_EQ(lstIds.mid(0, 2), (QList<quint64>{c_nAlbum, COvideraDB::FT_EVENTS}));
            EXPECT_EQ(lstIds.contains(COvideraDB::FT_KEYWORDS), !c.lstTags.isEmpty());
            // The edited album is then shown: the command passes on exactly one selection, with
            // the album's own id.
            EXPECT_EQ(m_lstPassed, QStringList{QStringLiteral("2003:1")});
            EXPECT_EQ(m_nSelected, c_nAlbum);
        }
        else
        {
            EXPECT_TRUE(recorder().ids().isEmpty());
            EXPECT_TRUE(m_lstPassed.isEmpty());
        }
    }
    // No album id: a soft assertion, no dialog.
    CLoggingSwitch logging;
    CMessageCapture capture;
    EXPECT_EQ(run(QLM::CMD_EDIT_ALBUM, true, nullptr), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pData)")));
}

TEST_F(PictureCommands, OnePictureBecomesTheCentredWallpaper)
{
    const QString strTarget = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Tarvik/wallpaper/wallpaper.jpg");
    // Removes what an earlier run may have left, since this path lies outside the test's own
    // folder and the check below expects no file there.
    QFile::remove(strTarget);
    QStringList lstSet;
    CPictureCommands::setWallpaperSetter(
        [&](const QString& strFile, int nStyle)
        {
            lstSet << QStringLiteral("%1|%2").arg(strFile).arg(nStyle);
            return true;
        });
    picture(1);
    picture(2);
    const QString strBroken = m_oDir.path() + QStringLiteral("/broken.jpg");
    // Opening for writing creates the file and nothing is written to it, so picture 3 exists both
    // on disk and in the catalogue yet can't be decoded.
    ASSERT_TRUE(QFile(strBroken).open(QIODevice::WriteOnly));
    m_pCatalog->addImage(3, QStringLiteral("broken.jpg"), strBroken, c_nDisk);

    // Two pictures, an unreadable one, none: no change.
    QList<ImageItemContainer> lstTwo = images({1, 2});
    QList<ImageItemContainer> lstBroken = images({3});
    QList<ImageItemContainer> lstNone;
    for (QList<ImageItemContainer>* pList : {&lstTwo, &lstBroken, &lstNone})
        EXPECT_EQ(run(QLM::CMD_SET_WALLPAPER, true, pList), 0);
    EXPECT_EQ(run(QLM::CMD_SET_WALLPAPER, true, nullptr), 0);
    EXPECT_TRUE(lstSet.isEmpty());
    // The refused pictures leave no file behind either, so the check comes before the target is
    // written.
    EXPECT_FALSE(QFileInfo::exists(strTarget));

    QList<ImageItemContainer> lstOne = images({2});
    EXPECT_EQ(run(QLM::CMD_SET_WALLPAPER, true, &lstOne), 0);
    // The setter gets the path of the written copy, not of the picture, together with style 1.
    EXPECT_EQ(lstSet, QStringList{strTarget + QStringLiteral("|1")});
    ASSERT_TRUE(QFileInfo(strTarget).isFile());
    // A JPEG of the picture at its full size.
    EXPECT_EQ(fileBytes(strTarget).left(2), QByteArray("\xff\xd8", 2));
    const QImage saved(strTarget);
    EXPECT_EQ(saved.size(), QSize(16, 12));
    QFile::remove(strTarget);
}

TEST_F(PictureCommands, DeletingWhileFavouritesAreShownOnlyTakesTheMarksAway)
{
    for (const bool bViewer : {false, true})
    {
        TearDown();
        SetUp();
        const QStringList lstPaths{picture(1), picture(2)};
        for (const quint64 nId : {1, 2})
            m_pCatalog->setImageMetadata(nId, QLM::MF_RATING, QStringLiteral("1"));
        if (bViewer)
            viewer()->setFolder(COvideraDB::FT_FAVORITES, QStringLiteral("Избранное"));
        else
            browser()->m_lstFolders = {folder(c_nDisk), folder(COvideraDB::FT_FAVORITES)};
        QList<ImageItemContainer> lstImages = images({1, 2});
        // The argument says where the command came from: true from the browser, false from the
        // viewer.
        EXPECT_EQ(run(QLM::CMD_DELETE_IMAGES, !bViewer, &lstImages), 0);
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        EXPECT_EQ(m_pCatalog->metadataWrites(), (QStringList{"1:24=/0", "2:24=/0"})) << bViewer;
        EXPECT_TRUE(QFileInfo::exists(lstPaths[0]) && QFileInfo::exists(lstPaths[1]));
        EXPECT_TRUE(m_lstTrashed.isEmpty());
    }
}

TEST_F(PictureCommands, DeletingFromTheBrowserAsksThenRemovesFromTheFoldersShown)
{
    struct SCase
    {
        QList<quint64> lstShown; // the browser's folders; empty: none shown
        bool bYes;
        bool bShift;
        QString strTitle;
        QString strText;
        QStringList lstCalls; // the catalogue's
        bool bFilesGone;
        bool bTrashed;
        QStringList lstBrowser; // the browser's calls after the two reads of its folders
        QStringList lstPassed;
    };
    // The name in the question is shortened: of the album's 22 characters the first 17 stay and
    // three dots follow, 20 in all.
    const QString strAlbumText =
        QStringLiteral("Вы действительно хотите удалить выбранные изображения из альбома \"Лето на даче 2009...\"?");
    const QString strDiskText = QStringLiteral("Вы действительно хотите удалить выбранные файлы с компьютера?");
    // An album or a disk folder shown decides the whole path. The album unlinks pictures and
    // leaves their files; the disk removes entry and file and then clears empty dates and tags. A
    // refusal stops after one read of the folders, while consent picks a neighbour and reads them
    // again.
    const QList<SCase> lstCases{
        {{c_nAlbum}, false, false, "Удаление", strAlbumText, {}, false, false, {"loaded"}, {}},
        {{c_nAlbum},
         true,
         false,
         "Удаление",
         strAlbumText,
         {"unlink:100:1", "unlink:100:2"},
         false,
         false,
         {"loaded", "neighbour", "loaded"},
         {"18:1"}},
        {{c_nDisk},
         true,
         false,
         "Удаление с диска",
         strDiskText,
         {"remove:1", "remove:2", "emptyCalendar", "emptyTags"},
         true,
         true,
         {"loaded", "neighbour", "loaded", "tree:3"},
         {"18:1"}},
        {{c_nDisk},
         true,
         true,
         "Удаление с диска",
         strDiskText,
         {"remove:1", "remove:2", "emptyCalendar", "emptyTags"},
         true,
         false,
         {"loaded", "neighbour", "loaded", "tree:3"},
         {"18:1"}},
        // Nothing shown: the disk through the desktop root, and the list reads its folders again.
        {{},
         true,
         false,
         "Удаление с диска",
         strDiskText,
         {"remove:1", "remove:2", "emptyCalendar", "emptyTags"},
         true,
         true,
         {"loaded", "neighbour", "loaded", "tree:3", "updateList"},
         {"18:1"}},
    };
    for (const SCase& c : lstCases)
    {
        TearDown();
        SetUp();
        const QStringList lstPaths{picture(1), picture(2)};
        m_pCatalog->addMember(c_nAlbum, 1);
        m_pCatalog->addMember(c_nAlbum, 2);
        CTestBrowser* pBrowser = browser();
        for (const quint64 nId : c.lstShown)
            pBrowser->m_lstFolders << folder(nId);
        m_bAnswerYes = c.bYes;
        m_bShift = c.bShift;
        QList<ImageItemContainer> lstImages = images({1, 2});
        EXPECT_EQ(run(QLM::CMD_DELETE_IMAGES, true, &lstImages), 0);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strTitle, c.strTitle);
        EXPECT_EQ(m_lstBoxes[0].strText, c.strText);
        // Compares the complete list, so an extra or reordered catalogue call fails as well. What
        // the test itself puts into the catalogue is not recorded there: the refused case expects
        // an empty list.
        EXPECT_EQ(m_pCatalog->calls(), c.lstCalls) << qPrintable(c.strText);
        for (const QString& strPath : lstPaths)
            EXPECT_EQ(QFileInfo::exists(strPath), !c.bFilesGone) << qPrintable(strPath);
        // With Shift the files go without passing through the trash, so the list is empty although
        // they are gone.
        EXPECT_EQ(m_lstTrashed, c.bTrashed ? lstPaths : QStringList());
        EXPECT_EQ(pBrowser->m_lstCalls, c.lstBrowser);
        // The calendar is refreshed once and only after a deletion from disk, since unlinking from
        // an album takes no date away.
        EXPECT_EQ(pBrowser->m_oCalendar.m_nRefreshes, c.lstBrowser.contains("tree:3") ? 1 : 0);
        EXPECT_EQ(m_lstPassed, c.lstPassed);
        EXPECT_TRUE(m_lstDialogs.isEmpty()); // two pictures go directly
    }
}

TEST_F(PictureCommands, AThousandPicturesAndMoreAreDeletedInTheWindow)
{
    // The two sides of the limit: 999 pictures are deleted directly, 1000 open the window. Both
    // must leave the album empty and pass on one history check, so the window changes how the work
    // is shown and not what it does.
    for (const int nCount : {999, 1000})
    {
        TearDown();
        SetUp();
        QList<quint64> lstIds;
        for (int i = 1; i <= nCount; ++i)
        {
            // The pictures have no file behind them. Taking them out of an album touches the
            // catalogue alone, so a thousand entries cost no disk work.
            m_pCatalog->addImage(quint64(i), QStringLiteral("%1.jpg").arg(i), QString(), c_nDisk);
            m_pCatalog->addMember(c_nAlbum, quint64(i));
            lstIds << quint64(i);
        }
        // With the album as the only folder shown, the deletion unlinks; a disk folder would send
        // it to files these pictures don't have.
        browser()->m_lstFolders = {folder(c_nAlbum)};
        QList<ImageItemContainer> lstImages = images(lstIds);
        EXPECT_EQ(run(QLM::CMD_DELETE_IMAGES, true, &lstImages), 0);
        EXPECT_EQ(m_lstDialogs, nCount >= 1000 ? QStringList{QStringLiteral("CDeleteProcessWindow")} : QStringList())
            << nCount;
        EXPECT_TRUE(m_pCatalog->members(c_nAlbum).isEmpty()) << nCount;
        EXPECT_EQ(m_lstPassed, QStringList{QStringLiteral("18:1")});
    }
}

TEST_F(PictureCommands, FromTheViewerAloneOnlyTheDiskCanBeDeleted)
{
    struct SCase
    {
        COvideraDB::DB_FOLDER_TYPES eKind;
        QString strText;
        bool bGone;
    };
    // The calendar is treated like the disk: a date is no container to take a picture out of, so
    // the file itself goes.
    const QList<SCase> lstCases{
        {COvideraDB::FT_DESKTOP, QStringLiteral("Вы действительно хотите удалить выбранный файл с компьютера?"), true},
        {COvideraDB::FT_CALENDAR, QStringLiteral("Вы действительно хотите удалить выбранный файл с компьютера?"), true},
        // The box names the album, but the viewer cannot say which of its albums: nothing is deleted.
        {COvideraDB::FT_EVENTS,
         QStringLiteral("Вы действительно хотите удалить выбранное изображение из альбома \"Лето\"?"), false},
        {COvideraDB::FT_KEYWORDS,
         QStringLiteral("Вы действительно хотите удалить метку \"Лето\" с выбранного изображения?"), false},
    };
    for (const SCase& c : lstCases)
    {
        TearDown();
        SetUp();
        const QString strPath = picture(1);
        m_pCatalog->addMember(c_nAlbum, 1);
        viewer()->setFolder(c.eKind, QStringLiteral("Лето"));
        QList<ImageItemContainer> lstImages = images({1});
        CLoggingSwitch logging;
        CMessageCapture capture;
        // False marks the command as coming from the viewer, and no browser is open that could
        // name a folder.
        EXPECT_EQ(run(QLM::CMD_DELETE_IMAGES, false, &lstImages), 0);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strText, c.strText);
        EXPECT_EQ(QFileInfo::exists(strPath), !c.bGone) << int(c.eKind);
        EXPECT_EQ(m_pCatalog->hasImage(1), !c.bGone);
        EXPECT_EQ(m_lstTrashed, c.bGone ? QStringList{strPath} : QStringList());
        EXPECT_EQ(m_pCatalog->members(c_nAlbum).contains(1), !c.bGone);
        // In the two cases without a deletion the question is asked and answered yes, and the
        // command then stops with a logged assertion. Without that check a quiet failure would
        // look the same.
        EXPECT_EQ(capture.contains(QStringLiteral("ASSERT(")), !c.bGone);
    }
}

TEST_F(PictureCommands, RotatingOrFixingSeveralPicturesIsConfirmedFirst)
{
    struct SCase
    {
        QLM::CMD_IDS eCmd;
        int nFilter;
        QString strText;
    };
    // The number is the command the bus asks a filter for, so each row ties a menu command to its
    // own filter and question.
    const QList<SCase> lstCases{
        {QLM::CMD_ROTATE_90, 1029,
         QStringLiteral("Вы уверены, что хотите применить поворот к нескольким изображениям?")},
        {QLM::CMD_ROTATE_270, 1030,
         QStringLiteral("Вы уверены, что хотите применить поворот к нескольким изображениям?")},
        {QLM::CMD_APPLY_KOLVANT, 1001,
         QStringLiteral("Вы уверены, что хотите применить фильтр \"колвант\" к нескольким изображениям?")},
    };
    for (const SCase& c : lstCases)
    {
        TearDown();
        SetUp();
        picture(1);
        picture(2);
        browser();
        QList<ImageItemContainer> lstOne = images({1});
        QList<ImageItemContainer> lstTwo = images({1, 2});

        // A single picture is changed without asking: a question is put only where several would
        // change at once.
        EXPECT_EQ(run(c.eCmd, true, &lstOne), 0);
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        EXPECT_EQ(m_oFilters.m_lstFilters, QList<int>{c.nFilter});

        m_bAnswerYes = false;
        EXPECT_EQ(run(c.eCmd, true, &lstTwo), 0);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Внимание!"));
        EXPECT_EQ(m_lstBoxes[0].strText, c.strText);
        EXPECT_EQ(m_lstBoxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // The count is still the 1 of the single run, so a refusal starts no filter.
        EXPECT_EQ(m_oFilters.m_lstFilters.size(), 1);

        m_bAnswerYes = true;
        EXPECT_EQ(run(c.eCmd, true, &lstTwo), 0);
        // One more entry, not two, after consent for two pictures: the filter is asked for once
        // per selection.
        EXPECT_EQ(m_oFilters.m_lstFilters, (QList<int>{c.nFilter, c.nFilter}));
        QList<ImageItemContainer> lstNone;
        EXPECT_EQ(run(c.eCmd, true, &lstNone), 0);
        EXPECT_EQ(m_oFilters.m_lstFilters.size(), 2);
    }
}

TEST_F(PictureCommands, DeletingFoldersGoesThroughTheWindowFromTwentyPictures)
{
    // The two sides of the limit for folders: an album of 19 pictures is removed directly and one
    // of 20 through the window. In both cases the album must go, and this command puts no question
    // of its own.
    for (const int nCount : {19, 20})
    {
        TearDown();
        SetUp();
        for (int i = 1; i <= nCount; ++i)
        {
            m_pCatalog->addImage(quint64(i), QStringLiteral("%1.jpg").arg(i), QString(), c_nDisk);
            m_pCatalog->addMember(c_nAlbum, quint64(i));
        }
        browser();
        QList<FolderItemContainer> lstFolders{folder(c_nAlbum)};
        EXPECT_EQ(run(QLM::CMD_DELETE_FOLDERS, true, &lstFolders), 0);
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        EXPECT_EQ(m_lstDialogs, nCount >= 20 ? QStringList{QStringLiteral("CDeleteProcessWindow")} : QStringList());
        EXPECT_TRUE(m_pCatalog->calls().contains(QStringLiteral("removeFolder:100"))) << nCount;
    }
    // No frame to show the window over: a soft assertion, nothing removed.
    TearDown();
    SetUp();
    CLoggingSwitch logging;
    CMessageCapture capture;
    // SetUp has closed all frames and browser() is not called, so there is no frame for the window
    // to sit on.
    QList<FolderItemContainer> lstFolders{folder(c_nAlbum)};
    EXPECT_EQ(run(QLM::CMD_DELETE_FOLDERS, true, &lstFolders), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pParent)")));
    EXPECT_TRUE(m_pCatalog->calls().isEmpty());
}

namespace
{
// The process's own catalogue behind the provider, for a run over real files.
class PictureCommandsOnDisk : public PictureCommands
{
protected:
    // The base sets up the fake catalogue and all the hooks first, and then the real one takes its
    // place. Destroying the provider also destroyed the fake, so the pointer is cleared. Tests on
    // this fixture must not call picture() or other helpers that go through it.
    void SetUp() override
    {
        PictureCommands::SetUp();
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        m_pCatalog = nullptr;
        ASSERT_TRUE(TWindowsSingleton<COvideraDB>::getInstance().isOpened());
    }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }
};
} // namespace

TEST_F(PictureCommandsOnDisk, AFewThousandCataloguedPhotographsGoThroughTheBoxAndTheWindow)
{
    // Well above the 1000 pictures at which the deletion moves into its window, so that path runs
    // with real files.
    constexpr int c_nCount = 2000;
    const QString strDir = QDir::cleanPath(m_oDir.path()) + QStringLiteral("/camera");
    ASSERT_TRUE(QDir().mkpath(strDir));
    const quint64 nFolder = db().addFolderChain(strDir);
    ASSERT_NE(nFolder, 0u);
    // One camera-like JPEG, copied under many names, each catalogued.
    const QString strSample = m_oDir.path() + QStringLiteral("/sample.jpg");
    ASSERT_TRUE(writePicture(cameraLikeImage(QSize(320, 240)), strSample, FIF_JPEG, 90));
    QList<quint64> lstIds;
    QStringList lstPaths;
    // One transaction around the inserts, so the database does not commit two thousand times.
    db().beginTransaction();
    for (int i = 0; i < c_nCount; ++i)
    {
        // The number is padded to four digits, giving IMG_0000.JPG to IMG_1999.JPG, so every copy
        // has its own name of the same length.
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString strPath = strDir + QLatin1Char('/') + strName;
        ASSERT_TRUE(QFile::copy(strSample, strPath));
        const quint64 nId = db().addImage(nullptr, {nFolder}, strName, strPath, false, false, nullptr, false);
        ASSERT_NE(nId, 0u);
        lstIds << nId;
        lstPaths << strPath;
    }
    db().endTransaction();
    const QList<FolderItemContainer> lstChain = provider().chainToFolder(nFolder);
    ASSERT_FALSE(lstChain.isEmpty());
    CTestBrowser* pBrowser = browser();
    pBrowser->m_lstFolders = {lstChain.last()};
    pBrowser->resize(900, 600);
    pBrowser->show();

    // Replaces the fixture's runner to take a picture of the box before answering. It clicks the
    // button with the accept role, so consent is the one answer this test gives.
    CCmdManager::setMessageBoxRunner(
        [this](QMessageBox& box)
        {
            m_lstBoxes << SBox{box.windowTitle(), box.text(), box.standardButtons(),
                               box.standardButton(box.defaultButton())};
            grabWidget(&box, QStringLiteral("photos-delete-box"));
            for (QAbstractButton* pButton : box.buttons())
            {
                if (box.buttonRole(pButton) == QMessageBox::AcceptRole)
                    pButton->click();
            }
            return int(box.standardButton(box.clickedButton()));
        });
    // The work waits once, a third of the way, while the window is looked at.
    CStepGate gate;
    // Atomic because the files are handled on a thread other than the one running the window: the
    // gate holds that thread while the window goes on processing events.
    std::atomic<int> nFiles{0};
    CDeleteProcess::setFileOperation(
        [&](const QString& strPath, bool bRecycle)
        {
            // The count goes up before the file is handled, so the work stops with 665 of 2000
            // files done and the 666th waiting. Either number makes 33 whole percent, the value
            // expected of the bar.
            if (++nFiles == c_nCount / 3)
                gate.wait();
            // Keeps both ways of deleting. The trash leads to the fixture's source, which notes
            // each path, so the length of that list later shows that no file was erased directly.
            return bRecycle ? platform::moveToTrash(strPath) : QFile::remove(strPath);
        });
    int nShownPercent = -1;
    m_fnDialog = [&](QDialog& dialog)
    {
        // The zero timer can't fire before exec() has started its event loop, so the code runs
        // with the window open. The dialog is its context, so it is dropped should the dialog go
        // first.
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               EXPECT_TRUE(gate.waitArrivals(1));
                               auto* pBar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
                               // The worker's progress reaches the bar as events, so they are
                               // processed until it shows 33. The rounds are limited to 100, so a
                               // bar that stays behind fails the comparison later instead of
                               // hanging the test.
                               for (int i = 0; i < 100 && pBar->value() < 33; ++i)
                                   QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                               nShownPercent = pBar->value();
                               grabWidget(&dialog, QStringLiteral("photos-delete-window"));
                               // Must be reached: until the gate opens the worker waits, the
                               // deletion can't finish and exec() doesn't return.
                               gate.open();
                           });
        return dialog.exec();
    };

    QList<ImageItemContainer> lstImages;
    for (const quint64 nId : lstIds)
        lstImages << provider().imageItem(nId);
    EXPECT_EQ(run(QLM::CMD_DELETE_IMAGES, true, &lstImages), 0);
    // The operation refers to the gate and the counter on this test's stack, and TearDown doesn't
    // clear it, so it is removed before they go out of scope.
    CDeleteProcess::setFileOperation({});

    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Удаление с диска"));
    EXPECT_EQ(m_lstDialogs, QStringList{QStringLiteral("CDeleteProcessWindow")});
    EXPECT_EQ(nShownPercent, 33);
    EXPECT_EQ(m_lstTrashed.size(), c_nCount);
    int nLeft = 0;
    for (const QString& strPath : lstPaths)
        nLeft += QFileInfo::exists(strPath) ? 1 : 0;
    EXPECT_EQ(nLeft, 0);
    // Asks the database itself rather than the provider what the folder still holds. The pictures
    // are collected in the second stack, so an empty one means that all 2000 entries are gone
    // along with their files.
    std::stack<quint64> stackFolders;
    stackFolders.push(nFolder);
    std::stack<quint64> stackLeft;
    db().images(stackFolders, stackLeft, QLM::SORT_BY_NAME, nullptr, nullptr, true);
    EXPECT_TRUE(stackLeft.empty());
    EXPECT_EQ(m_lstPassed, QStringList{QStringLiteral("18:1")});
    // One refresh and one history check for the whole deletion, not one per picture.
    EXPECT_EQ(pBrowser->m_oCalendar.m_nRefreshes, 1);
}

#include "PictureCommands_test.moc"
