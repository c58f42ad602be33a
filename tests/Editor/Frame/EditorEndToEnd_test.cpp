// The editor tried as a new user would, from opening to leaving, once from the browser's edit command
// (command 6 with the browser's request) and once from the viewer's edit button, on the same picture P:
// camera-like JPEG files entered into the program's own catalogue (the database behind the provider). The
// way back is the program's own: command 2 opens the real browser over that catalogue, on the album the
// editor came from, with P selected.

#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "Browser/Frame/CBrowserFrame.h"
#include "EditorFrameFixture.h"
#include "IProgressWindow.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CProviderCatalog.h"
#include "platform/MountTable.h"
#include "Viewer/Frame/CFrame.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// The browser's list loads on the task runner's low-priority threads, which a busy machine starves for
// seconds: a bound on the wait, not a measure of speed.
constexpr int c_nPatience = 30000;

QList<quint64> idsOf(const QList<ImageItemContainer>& lstImages)
{
    QList<quint64> lst;
    for (const ImageItemContainer& image : lstImages)
        lst << image->id();
    return lst;
}

class EditorEndToEnd : public CEditorFrameTest
{
protected:
    void SetUp() override
    {
        CEditorFrameTest::SetUp();
        // The program's catalogue instead of the tests' one.
        CContentProvider::getInstance().destroy();
        m_pCatalog = nullptr;
        CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
        m_oldSeenViewer = settings().value(CSettings::SETTING_SEEN_VIEWER, QString());
        settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), true);
        bus().frameManager()->setCreator(QLM::FRAME_VIEWER, [] { return new VIEWER::CFrame(nullptr); });
        // The way back as the program takes it: command 2 (which the editor's other tests only record)
        // opens the real browser, placed as on its first opening.
        m_oldSeenBrowser = settings().value(CSettings::SETTING_SEEN_BROWSER, QString());
        m_oldBrowserState = settings().value(CSettings::SETTING_WND_BROWSER, QString());
        m_oldBrowserFolder = settings().value(CSettings::SETTING_WND_BROWSER, c_strLastFolder);
        settings().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), false);
        g_installFrameCommands();
        bus().frameManager()->setCreator(QLM::FRAME_BROWSER, [] { return new CBrowserFrame; });
        // The browser's disk tree sees the pictures' folder as a mounted volume, so that its way down from
        // the desktop root never lists the shared temporary folder, and the folders it lists are only
        // noted, not watched.
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([](quint64, const QString&) {});
        const QString strVolume = QDir::cleanPath(m_oDir.path());
        platform::setMountTableSource(
            [strVolume]
            {
                platform::SMount root;
                root.strRoot = QStringLiteral("/");
                root.strFsType = QStringLiteral("ext4");
                root.strSource = QStringLiteral("/dev/sda1");
                platform::SMount volume = root;
                volume.strRoot = strVolume;
                volume.strSource = QStringLiteral("/dev/sdb1");
                return QList<platform::SMount>{root, volume};
            });
    }
    void TearDown() override
    {
        if (CFrameManager* pFrames = bus().frameManager())
        {
            delete pFrames->frame<QWidget>(QLM::FRAME_VIEWER);
            pFrames->setCreator(QLM::FRAME_VIEWER, {});
            delete pFrames->frame<QWidget>(QLM::FRAME_BROWSER);
            QCoreApplication::processEvents();
            pFrames->setCreator(QLM::FRAME_BROWSER, {});
        }
        platform::setMountTableSource({});
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
        settings().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), m_oldSeenBrowser);
        settings().setValue(CSettings::SETTING_WND_BROWSER, QString(), m_oldBrowserState);
        settings().setValue(CSettings::SETTING_WND_BROWSER, c_strLastFolder, m_oldBrowserFolder);
        settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), m_oldSeenViewer.isValid() ? m_oldSeenViewer : true);
        CEditorFrameTest::TearDown();
        // The catalogue lives as long as the process: the next test's album of the same name starts empty.
        COvideraDB& db = COvideraDB::getInstance();
        if (m_nFolder != 0)
            EXPECT_TRUE(db.removeFolderWithImages(m_nFolder, nullptr, true));
        if (m_nAlbum != 0)
            EXPECT_TRUE(db.removeFolder(m_nAlbum));
        CContentProvider::getInstance().destroy();
    }
    // Four camera-like pictures of 2400 x 1600 in a folder of the catalogue, their metadata read, all in
    // the album "Лето" (m_meta, the meta folder the browser shows).
    QList<ImageItemContainer> cataloguedPhotos()
    {
        COvideraDB& db = COvideraDB::getInstance();
        const quint64 nFolder = db.addFolderChain(QDir::cleanPath(m_oDir.path()));
        EXPECT_NE(nFolder, 0u);
        m_nFolder = nFolder;
        const quint64 nAlbum = db.addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Лето"));
        EXPECT_NE(nAlbum, 0u);
        m_nAlbum = nAlbum;
        QList<ImageItemContainer> lstImages;
        for (int i = 1; i <= 4; ++i)
        {
            const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
            const QString strPath = m_oDir.filePath(strName);
            EXPECT_TRUE(writePicture(cameraLikeImage(QSize(2400, 1600)), strPath, FIF_JPEG, 90));
            bool bExisted = false;
            const quint64 nId = db.addImage(&bExisted, {nFolder}, strName, strPath, true, false, nullptr, false);
            EXPECT_NE(nId, 0u);
            EXPECT_TRUE(db.addToEvent(nAlbum, nId));
            m_lstPhotos << nId;
            lstImages << CContentProvider::getInstance().imageItem(nId);
        }
        SMetaFolderData data;
        data.lstFolders << CContentProvider::getInstance().folderItem(
            nAlbum, CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS));
        m_meta = MetaFolderContainer(new CMetaFolder(data), false);
        return lstImages;
    }
    // The editor that command 6 opened, shown at 1280 x 800.
    EDITOR::CFrame* openedEditor()
    {
        m_pFrame = bus().frameManager()->frame<EDITOR::CFrame>(QLM::FRAME_EDITOR);
        if (!m_pFrame)
            return nullptr;
        m_pFrame->showNormal();
        m_pFrame->resize(1280, 800);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        m_pFrame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
        settle(200);
        return m_pFrame;
    }
    QSlider* toneSlider() const { return m_pFrame->form()->page_plugins->findChild<QSlider*>(); }

    // From the editor's opening on P to the way back; bSaveAtEnd answers the question at the end.
    void session(const char* szRun, ImageItemContainer p, bool bSaveAtEnd)
    {
        EDITOR::CFrame* pFrame = m_pFrame;
        ASSERT_NE(pFrame, nullptr);
        Ui::CEditorFrameClass* ui = pFrame->form();
        VIEWER::CMainView* pView = ui->graphicsView_editor;
        const QString strP = p->name(true);
        const QByteArray first = fileBytes(strP);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_EQ(pFrame->currentImage(), p);
        ASSERT_EQ(pView->viewScene()->currentImage(), p);

        // "Цветовой тон" opens its panel after the button's delay.
        ui->plgBtn_9->click();
        EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui->stackedWidget_left_panel->currentIndex() == 1; }, 5000));
        EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1004));
        // A slider move lays a preview over the visible part.
        QSlider* pSlider = toneSlider();
        ASSERT_NE(pSlider, nullptr);
        pSlider->setFocus();
        pSlider->setValue(pSlider->value() + (pSlider->maximum() - pSlider->minimum()) / 4);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pView->isPreviewShown() && !pView->previewImage().isNull(); }, 10000));
        settle(200);
        grabWidget(pFrame, QStringLiteral("editor_e2e_%1_preview").arg(QLatin1String(szRun)));

        // Enter twice applies, under the apply dialog.
        QTest::keyClick(pFrame, Qt::Key_Return);
        QString strApplyLabel;
        QTest::keyClick(pFrame, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(
            [&]
            {
                if (IProgressWindow* pProgress = pFrame->progressWindow())
                    for (QLabel* pLabel : pProgress->dialog()->findChildren<QLabel*>())
                        if (pLabel->text().startsWith(QStringLiteral("Применение")))
                            strApplyLabel = pLabel->text();
                return !strApplyLabel.isEmpty() || fileBytes(strP) != first;
            },
            10000));
        ASSERT_TRUE(waitApplied());
        EXPECT_EQ(strApplyLabel, QStringLiteral("Применение инструмента \"Цветовой тон\""));
        ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 10000));
        const QByteArray applied = fileBytes(strP);
        EXPECT_NE(applied, first);
        EXPECT_EQ(fileBytes(strP + QStringLiteral(".original")), first);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pFrame->undoLabel()->text() == QStringLiteral("Отменить  \"Цветовой тон\""); }, 5000));
        pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
        settle(300);
        grabWidget(pFrame, QStringLiteral("editor_e2e_%1_applied").arg(QLatin1String(szRun)));

        // Undo gives the first bytes back (the copy stays); redo the applied ones.
        QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(strP) == first; }, 5000));
        EXPECT_TRUE(QFile::exists(strP + QStringLiteral(".original")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui->pushButton_redo->isEnabled(); }, 5000));
        QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(strP) == applied; }, 5000));
        settle(200);

        // A second change left pending in the light correction (page 0); "Вернуться" asks.
        ASSERT_EQ(runningFilter(), QLM::CMD_IDS(1003));
        auto* pLight = ui->widget_light_correction->findChild<QSlider*>();
        ASSERT_NE(pLight, nullptr);
        pLight->setValue(pLight->value() + (pLight->maximum() - pLight->minimum()) / 3);
        settle(300);
        ASSERT_TRUE(processor()->hasChanges());
        m_lstBoxes.clear();
        m_eAnswer = bSaveAtEnd ? QMessageBox::Yes : QMessageBox::No;
        m_fnInBox = [&](QMessageBox& box)
        {
            box.show();
            (void)QTest::qWaitForWindowExposed(&box);
            box.move(pFrame->geometry().center() - box.rect().center());
            grabWithPopup(pFrame, &box, QStringLiteral("editor_e2e_%1_question").arg(QLatin1String(szRun)));
        };
        ASSERT_TRUE(ui->toolButton_run_browser->isEnabled());
        ASSERT_EQ(bus().frameManager()->frame<QWidget>(QLM::FRAME_BROWSER), nullptr);
        ui->toolButton_run_browser->click();
        m_fnInBox = {};
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Сохранить изменения?"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 10000));
        // The browser shows, on the album the editor came from, with P selected.
        auto* pBrowser = bus().frameManager()->frame<CBrowserFrame>(QLM::FRAME_BROWSER);
        ASSERT_NE(pBrowser, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pBrowser));
        EXPECT_TRUE(pBrowser->isVisible());
        EXPECT_TRUE(QTest::qWaitFor(
            [&]
            {
                const QList<FolderItemContainer> lstFolders = pBrowser->loadedFolders();
                return lstFolders.size() == 1 && lstFolders.first()->id() == m_nAlbum;
            },
            c_nPatience));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return idsOf(pBrowser->selectedImages()) == QList<quint64>{p->id()}; }, c_nPatience))
            << "selected: " << idsOf(pBrowser->selectedImages()).size();
        settle(300);
        grabWidget(pBrowser, QStringLiteral("editor_e2e_%1_browser").arg(QLatin1String(szRun)));
        if (bSaveAtEnd)
        {
            EXPECT_NE(fileBytes(strP), applied);
            EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(p));
        }
        else
            EXPECT_EQ(fileBytes(strP), applied);
        EXPECT_EQ(fileBytes(strP + QStringLiteral(".original")), first);
    }

    QVariant m_oldSeenViewer;
    QVariant m_oldSeenBrowser;
    QVariant m_oldBrowserState;
    QVariant m_oldBrowserFolder;
    // Where the browser keeps the folder it closed on.
    const QString c_strLastFolder = QStringLiteral("__CBrowserFrame_last_opened_folder_restore_data");
    MetaFolderContainer m_meta;
    quint64 m_nFolder = 0;
    quint64 m_nAlbum = 0;
};
} // namespace

TEST_F(EditorEndToEnd, FromTheBrowsersEditCommand)
{
    QList<ImageItemContainer> lstImages = cataloguedPhotos();
    VIEWER::OPEN_DATA request;
    request.lstImages = lstImages;
    request.nCurrent = 1;
    request.flMetaBack = m_meta;
    // As the browser's "Редактировать" sends it.
    bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &request, false);
    ASSERT_NE(openedEditor(), nullptr);
    session("browser", lstImages.at(1), true);
}

TEST_F(EditorEndToEnd, FromTheViewersEditButton)
{
    QList<ImageItemContainer> lstImages = cataloguedPhotos();
    VIEWER::OPEN_DATA request;
    request.lstImages = lstImages;
    request.nCurrent = 1;
    request.flMetaBack = m_meta;
    bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER, true, &request, false);
    auto* pViewer = bus().frameManager()->frame<VIEWER::CFrame>(QLM::FRAME_VIEWER);
    ASSERT_NE(pViewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pViewer->currentImage() == lstImages.at(1); }, 5000));
    auto* pEdit = pViewer->findChild<QAbstractButton*>(QStringLiteral("toolButton_edit"));
    ASSERT_NE(pEdit, nullptr);
    pEdit->click();
    ASSERT_NE(openedEditor(), nullptr);
    session("viewer", lstImages.at(1), false);
}
