// The import window over a card folder in the process's catalogue: construction and the first opening,
// the roll chain, init with its album lists, header and scan dialog, the list with the catalogued pictures
// left out of the selection, the drive rules over a mount table of the test's own, the ends of the scan,
// the counters, another source with the excluded-folder question, Esc, closing and destruction, a source
// that goes away, and cards without pictures. With TZ_GRAB_DIR the window is saved as a picture.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>

#include <stack>

#include "CPaneSplitter.h"
#include "CRollPane.h"
#include "Import/ImportArguments.h"
#include "ImportWindowFixture.h"
#include "Items/SelectionText.h"
#include "platform/MountTable.h"
#include "support/WidgetGrab.h"
#include "tools/Utils.h"

namespace tz::test
{
namespace
{
// The tests drive a real import window through its widgets, found by object name, and compare what
// they show with the settings, the catalogue and the files on disk. The usual path is to write a
// card folder, open the window on it, wait for the scan to end, wait for the thumbnails to be
// listed, and then act on the selection or the source. Scan and listing finish separately, so
// counts and selection are read after both waits. The settings, the catalogue, the mount table
// source, the folder chooser and the scan's lister outlive a single window, so tests put back what
// would disturb the next one.
CSettings& settings()
{
    return CSettings::getInstance();
}

class ImportWindow : public CImportWindowTest
{
protected:
    // Both hooks get an empty function before the base class cleans up. The chooser set by a test
    // captures that test's local variables by reference, so it must not stay installed once the
    // test body has returned.
    void TearDown() override
    {
        platform::setMountTableSource({});
        g_setImportFolderChooser({});
        CImportWindowTest::TearDown();
    }
};

TEST_F(ImportWindow, ConstructionAndTheFirstOpening)
{
    // An invalid QVariant wipes the "seen" flag, so the constructor takes the first-opening path
    // even if an earlier test has already opened the window. The flag is expected to be set again
    // further down.
    settings().setValue(CSettings::SETTING_SEEN_IMPORT, QString(), QVariant());
    // The window is built directly, without init(), so the checks below see what the constructor
    // alone sets up. It goes into m_pWindow at once because the lookup helpers take no window
    // argument.
    CImportImages* pWindow = new CImportImages;
    m_pWindow = pWindow;
    EXPECT_EQ(pWindow->property(QLM::FRAMEID_PROPERTY).toInt(), 5);
    EXPECT_TRUE(pWindow->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(pWindow->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(list()->data().eFrameId, QLM::FRAME_IMPORT);
    EXPECT_EQ(list()->data().eThumbnailMode, QLM::THUMB_IMPORT);

    // The options menu, bound to group 27.
    QMenu* pMenu = find<QPushButton>("pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    QStringList lstTexts;
    for (QAction* pAction : pMenu->actions())
        lstTexts << pAction->text();
    // The order matters as well as the texts, because the actions are addressed by index below: 1
    // is the names switch and 3 is the sorting entry, which carries a submenu.
    EXPECT_EQ(lstTexts, (QStringList{"Разделители", "Название", "Дата", "Сортировать"}));
    // The stored value is read first instead of being assumed. The first trigger must invert it
    // and the second inverts it back, so the setting leaves this test as it came.
    const bool bNames = settings().value(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names")).toBool();
    pMenu->actions().at(1)->trigger();
    EXPECT_EQ(settings().value(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names")).toBool(), !bNames);
    pMenu->actions().at(1)->trigger();
    EXPECT_NE(pMenu->actions().at(3)->menu(), nullptr);

    // The first opening: the slider at its minimum, the options collapsed, the window placed, 41 set.
    auto* pSlider = find<QSlider>("horizontalSlider_thumbSize");
    EXPECT_EQ(pSlider->value(), pSlider->minimum());
    EXPECT_EQ(find<QStackedWidget>("stackedWidget_options")->currentWidget(), find("page_collapsed"));
    EXPECT_TRUE(settings().value(CSettings::SETTING_SEEN_IMPORT, QString()).toBool());
    // The hint and its help link lie inside the window once the options are collapsed.
    pWindow->resize(883, 675);
    // The window has to be on screen before geometry is read: isVisible() is true for a child when
    // its ancestors are shown too, and the layout gives final positions once the window is shown.
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
    QWidget* pHelp = find("pushButton_8");
    ASSERT_TRUE(pHelp->isVisible());
    // The button's position is relative to its parent, so its origin is mapped to window
    // coordinates before the rectangle is compared with the window's own.
    const QRect rcHelp(pHelp->mapTo(pWindow, QPoint(0, 0)), pHelp->size());
    EXPECT_TRUE(pWindow->rect().contains(rcHelp)) << rcHelp.y() << "+" << rcHelp.height();
    // QRect::bottom() is the last row inside the rectangle, while the mapped point lies one row
    // below the pane. A button at y 650 with height 25 has bottom 674 and fits a pane that ends at
    // 675.
    EXPECT_LE(rcHelp.bottom(), find("frame_leftPane")->mapTo(pWindow, QPoint(0, find("frame_leftPane")->height())).y());

    // The next window restores what this one leaves.
    pSlider->setValue(60000);
    delete pWindow;
    m_pWindow = new CImportImages;
    EXPECT_EQ(find<QSlider>("horizontalSlider_thumbSize")->value(), 60000);
    EXPECT_EQ(find<QStackedWidget>("stackedWidget_options")->currentWidget(), find("page_collapsed"));
    // Moves the slider off the test value, so that 60000 is not what later windows restore.
    find<QSlider>("horizontalSlider_thumbSize")->setValue(25000);
}

TEST_F(ImportWindow, TheRollChainHidesThePaneAndShowsItAgain)
{
    open({});
    auto* pRoll = find<ROLLPANE::CFrame>("stackedWidget_roll");
    auto* pStub = find<ROLLPANE::CFrame>("stackedWidget_roll_stub");
    QWidget* pTopStub = find("frame_top_stub_panel");
    ASSERT_TRUE(pRoll->isVisible());
    EXPECT_FALSE(pStub->isVisible());
    // The pane rolls away, the stub strip rolls in its stead and goes; the header stub with the show button
    // stays.
    find<QAbstractButton>("pushButton_leftPane_rollHide")->click();
    // The animation clock is advanced by hand on each poll, so the roll progresses as the
    // predicate is evaluated. The conditions are tested together because halfway through the roll
    // some of them already hold; isRolling() rules out a state caught in motion.
    EXPECT_TRUE(waitFor(
        [&]
        {
            tickAnimationClock();
            return !pRoll->isVisible() && pStub->currentIndex() == 1 && !pStub->isVisible() &&
                   pTopStub->isVisible() && !pStub->isRolling();
        }));
    EXPECT_EQ(pRoll->currentIndex(), 1);
    find<QAbstractButton>("pushButton_leftPane_rollShow")->click();
    // The way back is the mirror image. Page 1 is the rolled-away state and page 0 the normal one,
    // for the pane and the stub alike, so both must be at 0 again or the next hide would start
    // from the wrong page.
    EXPECT_TRUE(waitFor(
        [&]
        {
            tickAnimationClock();
            return pRoll->isVisible() && pRoll->currentIndex() == 0 && !pStub->isVisible() && !pTopStub->isVisible() &&
                   !pRoll->isRolling();
        }));
    EXPECT_EQ(pStub->currentIndex(), 0);
}

TEST_F(ImportWindow, InitScansTheCardAndListsItsPicturesTheCataloguedOnesUnselected)
{
    const quint64 nAlbumB = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Б-альбом"));
    const quint64 nAlbumA = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("А-альбом"));
    ASSERT_NE(nAlbumA, 0u);
    // Thirty pictures, the first two of them also in the catalogue. The numbers return below: 30
    // listed, 28 selected.
    const QStringList lstFiles = makeCard(QStringLiteral("card/DCIM"), 30, 2);
    // Something of an earlier import is still in the provider.
    QHash<quint64, SImportItemInfo> hashOld;
    hashOld.insert(g_newImportItemId(), entry(lstFiles.first()));
    provider().setImportList(hashOld);

    open({path(QStringLiteral("card/DCIM"))});
    // Read before the scan is waited for: the leftover entry must be dropped by the opening
    // itself, not replaced later by the new results.
    EXPECT_TRUE(provider().importList(true).isEmpty());
    CScanDeviceWindow* pScan = m_pWindow->scanWindow();
    // The scan window has to be examined now, while the scan is under way; scanWindow() returns
    // null when there is none.
    ASSERT_NE(pScan, nullptr);
    EXPECT_EQ(pScan->parentWidget(), m_pWindow.data());
    EXPECT_EQ(pScan->windowModality(), Qt::WindowModal);
    EXPECT_EQ(text("pushButton_folder_name"), QStringLiteral("DCIM"));
    for (const char* szCombo : {"cb_AlbumName", "cb_AlbumName_2"})
    {
        auto* pCombo = find<QComboBox>(szCombo);
        // At least three entries: the "new album" one and the two added above. An exact count
        // would break if the catalogue held further albums.
        ASSERT_GE(pCombo->count(), 3) << szCombo;
        EXPECT_EQ(pCombo->itemText(0), QStringLiteral("Создать новый альбом"));
        // Id 0 marks the entry that creates an album, which is why a real album's id has to differ
        // from 0.
        EXPECT_EQ(pCombo->itemData(0).value<quint64>(), 0u);
        const int nA = pCombo->findText(QStringLiteral("А-альбом"));
        const int nB = pCombo->findText(QStringLiteral("Б-альбом"));
        // findText() gives -1 for a missing text, and 0 is the "new album" entry, so a position
        // above 0 excludes both.
        ASSERT_GT(nA, 0);
        EXPECT_EQ(pCombo->itemData(nA).value<quint64>(), nAlbumA);
        EXPECT_EQ(pCombo->itemData(nB).value<quint64>(), nAlbumB);
    }

    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(30));
    EXPECT_EQ(m_pWindow->importItems().size(), 30);
    const QStringList lstSelected = selectedNames();
    // 30 listed minus the 2 catalogued ones leaves 28. The catalogued pictures stay in the list
    // and are merely not selected.
    EXPECT_EQ(lstSelected.size(), 28);
    EXPECT_FALSE(lstSelected.contains(QStringLiteral("IMG_0001.JPG")));
    EXPECT_FALSE(lstSelected.contains(QStringLiteral("IMG_0002.JPG")));
    EXPECT_TRUE(find<QAbstractButton>("toolButton_load")->isEnabled());
    EXPECT_TRUE(settings().isValueEnabled(CSettings::SETTING_WND_IMPORT, QStringLiteral("thumbListHasSelectedItems")));
}

TEST_F(ImportWindow, DriveRulesByTheKindOfTheSourcesVolume)
{
    const QString strCard = path(QStringLiteral("vol"));
    ASSERT_TRUE(QDir().mkpath(strCard));
    // One row per kind of volume. Optical discs, memory file systems and network shares offer
    // copying alone; a local disk also offers moving and indexing, with indexing preselected; a
    // volume under /media offers moving but not indexing.
    const struct
    {
        const char* szFsType;
        const char* szSource;
        const char* szRoot; // empty: the folder itself
        bool bMoveShown;
        bool bIndexShown;
        const char* szChecked;
    } aCases[] = {
        {"iso9660", "/dev/sr0", "", false, false, "rb_Copy"},
        {"udf", "/dev/sr0", "", false, false, "rb_Copy"},
        {"tmpfs", "tmpfs", "", false, false, "rb_Copy"},
        {"ramfs", "ramfs", "", false, false, "rb_Copy"},
        {"cifs", "//server/share", "", false, false, "rb_Copy"},
        {"nfs4", "server:/export", "", false, false, "rb_Copy"},
        {"ext4", "/dev/sda1", "", true, true, "rb_Index"},
        {"vfat", "/dev/sdb1", "/media", true, false, "rb_Copy"},
    };
    open({});
    for (const auto& c : aCases)
    {
        platform::SMount mount;
        mount.strFsType = QLatin1String(c.szFsType);
        mount.strSource = QLatin1String(c.szSource);
        // A card under /media: the root is a made-up mount point above the folder's own path.
        mount.strRoot = *c.szRoot ? QStringLiteral("/") : strCard;
        const bool bMedia = *c.szRoot != 0;
        // The lambda holds its own copy of the mount, so the table stays valid after this
        // iteration's variable is gone.
        platform::setMountTableSource([mount] { return QList<platform::SMount>{mount}; });
        const QString strSource = bMedia ? QStringLiteral("/media/CARD") : strCard;
        if (bMedia)
        {
            // This row's table has a single mount whose root is the source path itself. It
            // replaces the table set above before init() looks at it.
            platform::SMount media = mount;
            media.strRoot = QStringLiteral("/media/CARD");
            platform::setMountTableSource([media] { return QList<platform::SMount>{media}; });
        }
        QStringList lst{strSource};
        // The same window is initialised again for the next row, so what the previous row left
        // must be overwritten. After ext4 has shown and checked rb_Index, the vfat row has to hide
        // it and move the check to rb_Copy.
        m_pWindow->init(lst);
        waitScanned();
        // isHidden() reports whether the button itself was hidden. isVisible() would also be false
        // because of a parent that is not shown, such as a page of the options stack that is not
        // current.
        EXPECT_EQ(!find("rb_Move")->isHidden(), c.bMoveShown) << c.szFsType;
        EXPECT_EQ(!find("rb_Index")->isHidden(), c.bIndexShown) << c.szFsType;
        EXPECT_TRUE(find<QRadioButton>(c.szChecked)->isChecked()) << c.szFsType;
        // A scan can end by closing the window, and m_pWindow turns null once that window is
        // deleted. The next row needs a live one.
        if (!m_pWindow)
            open({});
    }
}

TEST_F(ImportWindow, TheEndsOfTheScan)
{
    makeCard(QStringLiteral("ends"), 3);
    enum EEnd
    {
        Finished,
        Interrupted,
        Cancelled,
        SourceGone
    };
    // A finished and an interrupted scan keep the window open with a loaded folder; a cancelled
    // one and a vanished source close it and emit signal_Imported once.
    const struct
    {
        EEnd eEnd;
        bool bCloses;
    } aCases[] = {{Finished, false}, {Interrupted, false}, {Cancelled, true}, {SourceGone, true}};
    for (const auto& c : aCases)
    {
        // The walk waits in its first listing until the test has ended it its way.
        CStepGate gate;
        holdTheWalkAt(gate);
        open({path(QStringLiteral("ends"))});
        QSignalSpy imported(m_pWindow.data(), SIGNAL(signal_Imported()));
        // Waits until the walk has really arrived in its listing. Without this the click or the
        // rename could come before the walk starts.
        ASSERT_TRUE(gate.waitArrivals(1));
        CScanDeviceWindow* pScan = m_pWindow->scanWindow();
        if (c.eEnd == Interrupted)
        {
            pScan->findChild<QAbstractButton*>(QStringLiteral("pb_Interrupt"))->click();
        }
        else if (c.eEnd == Cancelled)
        {
            pScan->findChild<QAbstractButton*>(QStringLiteral("pb_Cancel"))->click();
        }
        else if (c.eEnd == SourceGone)
        {
            // The folder is moved while the walk is held, so the walk goes on with a path that no
            // longer exists.
            ASSERT_TRUE(QDir(path(QStringLiteral("ends"))).rename(path(QStringLiteral("ends")), path("ends-gone")));
        }
        gate.open();
        ASSERT_TRUE(waitScanned());
        EXPECT_EQ(imported.count(), c.bCloses ? 1 : 0) << int(c.eEnd);
        if (c.eEnd == SourceGone)
        {
            ASSERT_TRUE(QDir().rename(path("ends-gone"), path(QStringLiteral("ends"))));
        }
        if (!c.bCloses)
        {
            EXPECT_TRUE(waitFor([this] { return list()->loadedFolders().size() == 1; })) << int(c.eEnd);
        }
        // Deleting a null pointer does nothing, so this also serves the rows whose window is
        // already gone. The test runs outside an event loop, so pending deferred deletions are
        // delivered by hand before the next window opens.
        delete m_pWindow.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ImportWindow, TheCountersUnderTheList)
{
    makeCard(QStringLiteral("count"), 6);
    open({path(QStringLiteral("count"))});
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(6));
    // The expected total is added up from the files on disk, so the test does not depend on how
    // large the generated pictures are.
    qint64 nAll = 0;
    for (const QString& strFile : QDir(path(QStringLiteral("count"))).entryList(QDir::Files))
        nAll += QFileInfo(path(QStringLiteral("count/") + strFile)).size();
    const QString strAll = g_sizeToString(nAll);

    find<QAbstractButton>("toolButton_unselect")->click();
    EXPECT_EQ(text("label_selectedItems"), QStringLiteral("Выберите фотографии, которые хотите загрузить в программу"));
    EXPECT_EQ(text("label_selectedItems_size"), QString());
    // This label gives the size of the whole list. It reads the same with nothing selected here
    // and with three pictures selected below.
    EXPECT_EQ(text("label_selectedCol_1"), strAll);
    EXPECT_FALSE(find<QAbstractButton>("toolButton_load")->isEnabled());
    // The window mirrors "something is selected" into the settings. The flag has to follow the
    // selection both ways, so it is checked off here and on again after three pictures are picked.
    EXPECT_FALSE(settings().isValueEnabled(CSettings::SETTING_WND_IMPORT, QStringLiteral("thumbListHasSelectedItems")));

    const QList<CImageViewer*> lstThumbs = thumbs();
    for (int i = 0; i < 3; ++i)
        lstThumbs.at(i)->setSelected(true);
    QString strText;
    QString strSize;
    // The expected texts come from the shared function applied to the current selection: the test
    // proves that the labels follow the selection, not how the texts are worded. The check for a
    // non-empty size keeps two empty strings from passing as a match.
    g_describeSelection(list()->selectedImages(), strText, strSize);
    EXPECT_EQ(text("label_selectedItems"), strText);
    EXPECT_EQ(text("label_selectedItems_size"), strSize);
    EXPECT_FALSE(strSize.isEmpty());
    EXPECT_EQ(text("label_selectedCol_1"), strAll);
    EXPECT_TRUE(settings().isValueEnabled(CSettings::SETTING_WND_IMPORT, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_TRUE(find<QAbstractButton>("toolButton_load")->isEnabled());

    find<QAbstractButton>("toolButton_selectall")->click();
    EXPECT_EQ(selectedNames().size(), 6);
}

TEST_F(ImportWindow, AnotherSourceAndTheExcludedFolderQuestion)
{
    makeCard(QStringLiteral("first"), 2);
    makeCard(QStringLiteral("second"), 3);
    open({path(QStringLiteral("first"))});
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(2));

    QStringList lstAsked;
    QString strAnswer;
    // Stands in for the folder dialog: it records the caption and the start folder and returns
    // strAnswer. The variable is captured by reference, so assigning to it later changes the next
    // answer without installing a new chooser. While it is still empty, the dialog counts as
    // cancelled.
    g_setImportFolderChooser(
        [&](const QString& strCaption, const QString& strStart)
        {
            lstAsked << strCaption + QStringLiteral(" @ ") + strStart;
            return strAnswer;
        });
    // Cancelled: nothing changes.
    find<QAbstractButton>("pushButton_selectFolder")->click();
    EXPECT_EQ(lstAsked, QStringList{QStringLiteral("Выберите папку для импорта @ ") + path(QStringLiteral("first"))});
    EXPECT_EQ(m_pWindow->sources(), QStringList{path(QStringLiteral("first"))});
    EXPECT_EQ(thumbs().size(), 2);

    // An excluded folder asks; Cancel keeps the source and the list.
    std::stack<QString> stkOld;
    // Keeps the catalogue's own list so that it can be put back at the end of the test.
    db().excludedFolders(stkOld);
    std::stack<QString> stk;
    // The folder to be chosen sits between two unrelated ones, so its removal has to take out
    // exactly that entry wherever it stands in the stack.
    for (const QString& str : {QStringLiteral("/zzz/last"), path(QStringLiteral("second")), QStringLiteral("/aaa/first")})
        stk.push(str);
    db().setExcludedFolders(stk);
    strAnswer = path(QStringLiteral("second"));
    // The answer is set before the click because the question is asked and answered while the
    // click is being handled.
    m_nBoxAnswer = QMessageBox::Cancel;
    find<QAbstractButton>("pushButton_folder_name")->click();
    // One box in total: the cancelled dialog before must not have raised the question.
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.first(),
              QStringLiteral("Импорт|Выбранная папка находится в списке директорий, для которых запрещено сканирование. "
                             "Продолжение импорта из выбранной папки приведет к ее удалению из этого списка. "
                             "Продолжить?"));
    EXPECT_EQ(m_pWindow->sources(), QStringList{path(QStringLiteral("first"))});
    EXPECT_EQ(thumbs().size(), 2);
    // The first scan is over and the refused folder must not have started another.
    EXPECT_EQ(m_pWindow->scanWindow(), nullptr);

    // OK stores the rest in ascending order and scans the new source.
    m_nBoxAnswer = QMessageBox::Ok;
    find<QAbstractButton>("pushButton_selectFolder")->click();
    std::stack<QString> stkRest;
    db().excludedFolders(stkRest);
    QStringList lstRest;
    for (; !stkRest.empty(); stkRest.pop())
        lstRest << stkRest.top();
    // Sorted before the comparison, so what is checked is which folders remain, whatever order
    // they were popped in.
    lstRest.sort();
    EXPECT_EQ(lstRest, (QStringList{QStringLiteral("/aaa/first"), QStringLiteral("/zzz/last")}));
    EXPECT_EQ(m_pWindow->sources(), QStringList{path(QStringLiteral("second"))});
    EXPECT_EQ(text("pushButton_folder_name"), QStringLiteral("second"));
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(3));
    db().setExcludedFolders(stkOld);
}

TEST_F(ImportWindow, EscapeClosingAndTheEnd)
{
    makeCard(QStringLiteral("esc"), 3);
    open({path(QStringLiteral("esc"))});
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(3));
    QSignalSpy closed(m_pWindow.data(), SIGNAL(signal_ImportClose()));
    EXPECT_EQ(selectedNames().size(), 3);
    // Escape works in two steps: with pictures selected it clears the selection and leaves the
    // window open, and with nothing selected it closes the window.
    m_pWindow->slot_escape();
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_TRUE(m_pWindow->isVisible());
    EXPECT_EQ(closed.count(), 0);
    m_pWindow->slot_escape();
    EXPECT_EQ(closed.count(), 1);
    // Closing only schedules the deletion, and no event loop is running here, so the deferred
    // delete is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pWindow.isNull()) << "deleted on close";
    EXPECT_TRUE(provider().importList(true).isEmpty());
}

TEST_F(ImportWindow, ARemovedCardEndsTheScanTheImportOrTheWindow)
{
    makeCard(QStringLiteral("gone"), 3);
    const QString strCard = path(QStringLiteral("gone"));
    const QString strAway = path(QStringLiteral("gone-away"));

    // During the scan: it ends as cancelled and the window closes.
    {
        CStepGate gate;
        holdTheWalkAt(gate);
        open({strCard});
        QSignalSpy imported(m_pWindow.data(), SIGNAL(signal_Imported()));
        ASSERT_TRUE(gate.waitArrivals(1));
        // With the folder in place the check must change nothing. This makes the same call after
        // the rename meaningful.
        m_pWindow->checkSourceExists();
        EXPECT_EQ(imported.count(), 0) << "still there";
        ASSERT_TRUE(QDir().rename(strCard, strAway));
        m_pWindow->checkSourceExists();
        // The scan window already carries its result although the walk is still held at the gate.
        // The scan itself can end only after the gate is opened, and the signal is counted after
        // that.
        EXPECT_TRUE(m_pWindow->scanWindow()->scanResult());
        gate.open();
        ASSERT_TRUE(waitScanned());
        EXPECT_EQ(imported.count(), 1);
        ASSERT_TRUE(QDir().rename(strAway, strCard));
        // Takes the test's lister out before the gate goes out of scope, because the next block
        // opens a window whose walk must not wait at it.
        CScanDeviceThread::setLister({});
        delete m_pWindow.data();
    }
    // Nothing running: the window closes.
    {
        open({strCard});
        ASSERT_TRUE(waitScanned());
        QSignalSpy closed(m_pWindow.data(), SIGNAL(signal_ImportClose()));
        ASSERT_TRUE(QDir().rename(strCard, strAway));
        // With no scan to cancel, the same check closes the window directly, which is reported by
        // signal_ImportClose and not by signal_Imported.
        m_pWindow->checkSourceExists();
        EXPECT_EQ(closed.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_pWindow.isNull());
        ASSERT_TRUE(QDir().rename(strAway, strCard));
    }
    // What the path leads to after the card went is not the card: another device (a folder left where the
    // card was mounted, here a link to a folder of another file system).
    {
        open({strCard});
        ASSERT_TRUE(waitScanned());
        QSignalSpy closed(m_pWindow.data(), SIGNAL(signal_ImportClose()));
        m_pWindow->checkSourceExists();
        EXPECT_EQ(closed.count(), 0);
        if (QDir(QStringLiteral("/dev/shm")).exists())
        {
            // The same path on another file system.
            const QString strShm = QStringLiteral("/dev/shm/tz-card-%1").arg(QCoreApplication::applicationPid());
            ASSERT_TRUE(QDir().mkpath(strShm));
            platform::SFileIdentity a;
            platform::SFileIdentity b;
            ASSERT_TRUE(platform::fileIdentity(strCard, a));
            ASSERT_TRUE(platform::fileIdentity(strShm, b));
            // The test folder may itself lie on the same file system as /dev/shm. The device
            // numbers are then equal and the exchange could not be noticed by them, so this step
            // is passed over.
            if (a.nDevice != b.nDevice)
            {
                ASSERT_TRUE(QDir().rename(strCard, strAway));
                // The card's path is now a link to an existing folder. A mere test for existence
                // would succeed, so the window has to notice that the device behind the path has
                // changed.
                ASSERT_TRUE(QFile::link(strShm, strCard));
                m_pWindow->checkSourceExists();
                EXPECT_EQ(closed.count(), 1);
                // Removes the link, not the folder it points to. It has to go first, because the
                // card cannot be renamed back while its name is taken.
                QFile::remove(strCard);
                ASSERT_TRUE(QDir().rename(strAway, strCard));
            }
            QDir(strShm).removeRecursively();
        }
    }
}

TEST_F(ImportWindow, ACardWithoutPicturesAndASourceGoneBeforeTheScanEnds)
{
    // Three files that must not be listed: a .jpg whose content is no JPEG, a text file, and an
    // empty file with a picture's name.
    writeText(QStringLiteral("junk/broken.jpg"), QByteArray(300, 'x'));
    writeText(QStringLiteral("junk/notes.txt"), "text");
    writeText(QStringLiteral("junk/IMG_0002.JPG"), QByteArray());
    open({path(QStringLiteral("junk"))});
    ASSERT_TRUE(waitScanned());
    // Finding no pictures is not a failure of the source: the window stays open with an empty
    // list.
    ASSERT_FALSE(m_pWindow.isNull());
    EXPECT_TRUE(m_pWindow->importItems().isEmpty());
    EXPECT_TRUE(thumbs().isEmpty());
    EXPECT_FALSE(find<QAbstractButton>("toolButton_load")->isEnabled());
    EXPECT_EQ(text("label_selectedItems"), QStringLiteral("Выберите фотографии, которые хотите загрузить в программу"));
    // The slot is called directly because the button is disabled and a click would not reach it.
    // With nothing selected it must not start an import.
    m_pWindow->on_toolButton_load_clicked();
    EXPECT_EQ(m_pWindow->processWindow(), nullptr);
    delete m_pWindow.data();

    // A source that is not there at all.
    open({path(QStringLiteral("never-there"))});
    // The spy can be attached after opening because the scan's end is handled later, while
    // waitScanned() is waiting.
    QSignalSpy imported(m_pWindow.data(), SIGNAL(signal_Imported()));
    ASSERT_TRUE(waitScanned());
    EXPECT_EQ(imported.count(), 1);
}

TEST_F(ImportWindow, Grabbed)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    const QString strCard = path(QStringLiteral("look/Отпуск"));
    QDir().mkpath(strCard);
    QStringList lstFiles;
    for (int i = 1; i <= 30; ++i)
    {
        const QString strFile = strCard + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        SCameraJpeg spec;
        spec.size = QSize(1600, 1200);
        spec.thumbSize = QSize(160, 120);
        // Spreads the pictures over three days and varying hours, always with two digits per
        // field. Picture 1 gets 2009:05:03 11:00:00, picture 3 gets 2009:05:05 13:00:00 and
        // picture 10 gets 2009:05:03 10:00:00.
        spec.baDateTaken = QByteArrayLiteral("2009:05:0") + QByteArray::number(3 + (i - 1) % 3) + " 1" +
                           QByteArray::number(i % 10) + ":00:00";
        spec.baModel = "Камера A";
        ASSERT_TRUE(writeCameraJpeg(strFile, spec));
        lstFiles << strFile;
    }
    // Copies the first two pictures under their own names to a folder outside the card and adds
    // those copies to the catalogue, so the saved picture also shows pictures the catalogue
    // already knows.
    for (int i = 0; i < 2; ++i)
    {
        const QString strCopy = path(QStringLiteral("look-known/") + QFileInfo(lstFiles.at(i)).fileName());
        QDir().mkpath(QFileInfo(strCopy).absolutePath());
        QFile::copy(lstFiles.at(i), strCopy);
        bool bExisted = false;
        db().addImage(&bExisted, {db().addFolderChain(QFileInfo(strCopy).absolutePath())}, QFileInfo(strCopy).fileName(),
                      strCopy, true, false, nullptr, false);
    }
    // As the program runs: its dates are Russian.
    CRussianLocale russian;
    open({strCard});
    m_pWindow->resize(883, 675);
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(30));
    // The predicate is never true, so this simply waits out its time and gives the window a chance
    // to finish painting before it is saved. The result is ignored on purpose.
    waitFor([] { return false; }, 1500);
    grabWidget(m_pWindow.data(), QStringLiteral("import_window"));
}
} // namespace
} // namespace tz::test
