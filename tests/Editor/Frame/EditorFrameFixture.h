#pragma once

// The editor window's tests: a fake catalogue whose pictures are real files, the real filters and image
// processors behind the command bus, a box runner that answers as the test says and records the boxes,
// recorded frame commands, and an editor frame over a list of those pictures.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

#include "Browser/List/CImageViewer.h"
#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Editor/Frame/CFrame.h"
#include "ImageProcessing/CImageProcessor.h"
#include "Gui/CDialogProgress.h"
#include "Items/CMetaFolder.h"
#include "MainFrame/CFilterRunFactory.h"
#include "MainFrame/CPictureCommands.h"
#include "MainFrame/FrameCommands.h"
#include "CFrameManager.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/UndoFixtures.h"
#include "Viewer/Frame/CViewScene.h"
#include "ui_CEditorFrameClass.h"

namespace tz::test
{
// One question box the frame asked.
struct SAskedBox
{
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// The program's filter runs, recording "create:<cmd>", "cancel:<keep>", "press-cancel" and "closed" in call
// order (GUI thread).
class CRecordingFilterRuns : public CFilterRunFactory
{
public:
    QStringList m_lstCalls;

    CAbstractImageFilter* createFilter(QLM::CMD_IDS eCmd) override
    {
        m_lstCalls << QStringLiteral("create:%1").arg(int(eCmd));
        return CFilterRunFactory::createFilter(eCmd);
    }
    void cancelFilter(CImageProcessor* pProcessor, bool bKeepImage) override
    {
        m_lstCalls << QStringLiteral("cancel:%1").arg(int(bKeepImage));
        CFilterRunFactory::cancelFilter(pProcessor, bKeepImage);
    }
    void pressCancelButton(CImageProcessor* pProcessor) override
    {
        m_lstCalls << QStringLiteral("press-cancel");
        CFilterRunFactory::pressCancelButton(pProcessor);
    }
    void mainWindowClosed(CImageProcessor* pProcessor) override
    {
        m_lstCalls << QStringLiteral("closed");
        CFilterRunFactory::mainWindowClosed(pProcessor);
    }
    // The commands created, in order.
    QStringList created() const { return m_lstCalls.filter(QStringLiteral("create:")); }
};

class CEditorFrameTest : public ::testing::Test
{
protected:
    static constexpr int c_anRecorded[] = {2};

    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(prepareUndoServices());
        ASSERT_TRUE(m_oDir.isValid());
        m_oldSeen = settings().value(CSettings::SETTING_SEEN_EDITOR, QString());
        settings().setValue(CSettings::SETTING_SEEN_EDITOR, QString(), true);
        m_oldState = settings().value(CSettings::SETTING_WND_EDITOR, QString());
        settings().setValue(CSettings::SETTING_WND_EDITOR, QString(), QVariant());
        CContentProvider::getInstance().destroy();
        auto pCatalog = std::make_unique<CFakeProviderCatalog>();
        m_pCatalog = pCatalog.get();
        CContentProvider::getInstance().setCatalog(std::move(pCatalog));
        m_pCatalog->addFolder(COvideraDB::FT_EVENTS, QStringLiteral("Альбомы"), QString(), {});
        m_pCatalog->addFolder(c_nDisk, QStringLiteral("photos"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pOldFilters = bus().setFilterRunFactory(&m_oRuns);
        CProgressDialog::registerAsProgressWindow();
        CPictureCommands::install();
        g_installFrameCommands();
        ASSERT_NE(bus().frameManager(), nullptr);
        bus().frameManager()->setCreator(QLM::FRAME_EDITOR, [] { return new EDITOR::CFrame(nullptr); });
        CCmdManager::setMessageBoxRunner([this](QMessageBox& box) { return answerBox(box); });
        for (const int nCmd : c_anRecorded)
            bus().setCommandHandler(QLM::CMD_IDS(nCmd),
                                    [this, nCmd](bool bChecked, void* pData)
                                    {
                                        m_lstSent << nCmd;
                                        if (nCmd == 2 && pData)
                                            m_lastRequest = *static_cast<VIEWER::OPEN_DATA*>(pData);
                                        return 0;
                                    });
    }

    void TearDown() override
    {
        closeFrame();
        if (CFrameManager* pFrames = bus().frameManager())
        {
            delete pFrames->frame<QWidget>(QLM::FRAME_EDITOR);
            pFrames->setCreator(QLM::FRAME_EDITOR, {});
        }
        for (const int nCmd : c_anRecorded)
            bus().setCommandHandler(QLM::CMD_IDS(nCmd), {});
        CCmdManager::setMessageBoxRunner({});
        bus().setFilterRunFactory(m_pOldFilters);
        for (quint64 nId : std::as_const(m_lstPhotos))
            CUndoRedo::getInstance().clear(CContentProvider::getInstance().imageItem(nId));
        settings().setValue(CSettings::SETTING_SEEN_EDITOR, QString(), m_oldSeen.isValid() ? m_oldSeen : true);
        settings().setValue(CSettings::SETTING_WND_EDITOR, QString(), m_oldState);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CSettings& settings() { return CSettings::getInstance(); }
    static CCmdManager& bus() { return CCmdManager::getInstance(); }

    // The answer the box runner gives (by standard button), recording the box; a hook may act first.
    int answerBox(QMessageBox& box)
    {
        m_lstBoxes << SAskedBox{box.windowTitle(), box.text(), box.standardButtons(),
                                box.standardButton(box.defaultButton())};
        if (m_fnInBox)
            m_fnInBox(box);
        return int(m_eAnswer);
    }

    // A picture file of fileSize named "p<id>.jpg", its catalogue row in the disk folder.
    ImageItemContainer photo(quint64 nId, const QSize& fileSize = QSize(320, 240))
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        EXPECT_TRUE(writePicture(cameraLikeImage(fileSize), strPath, FIF_JPEG, 90));
        m_pCatalog->addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, c_nDisk);
        m_pCatalog->setSortValue(nId, QLM::MF_WIDTH, fileSize.width());
        m_pCatalog->setSortValue(nId, QLM::MF_HEIGHT, fileSize.height());
        m_pCatalog->setImageMetadata(nId, QLM::MF_WIDTH, QString::number(fileSize.width()));
        m_pCatalog->setImageMetadata(nId, QLM::MF_HEIGHT, QString::number(fileSize.height()));
        m_pCatalog->setImageMetadata(nId, QLM::MF_FILE_SIZE, QString::number(QFileInfo(strPath).size()));
        m_lstPhotos << nId;
        return CContentProvider::getInstance().imageItem(nId);
    }
    QList<ImageItemContainer> photos(int n, const QSize& size = QSize(320, 240))
    {
        QList<ImageItemContainer> lstImages;
        for (int i = 1; i <= n; ++i)
            lstImages << photo(quint64(i), size);
        return lstImages;
    }
    QString pathOf(quint64 nId) const { return m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId); }

    // A meta folder over albums of these names.
    MetaFolderContainer albums(const QStringList& lstNames)
    {
        SMetaFolderData data;
        // Each call new folders: the provider keeps the folders it made.
        static quint64 s_nId = 500;
        quint64& nId = s_nId;
        for (const QString& strName : lstNames)
        {
            m_pCatalog->addFolder(nId, strName, QString(), {COvideraDB::FT_EVENTS});
            data.lstFolders << CContentProvider::getInstance().folderItem(
                nId++, CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS));
        }
        return MetaFolderContainer(new CMetaFolder(data), false);
    }

    // The editor over the pictures, opened by command 6 and shown at 1280 x 800; the first picture's
    // default filter is open when it returns.
    EDITOR::CFrame* editor(const QList<ImageItemContainer>& lstImages, int nCurrent = 0, MetaFolderContainer meta = {},
                           QLM::FRAMEID eBack = QLM::FRAME_BROWSER)
    {
        VIEWER::OPEN_DATA data;
        data.lstImages = lstImages;
        data.nCurrent = nCurrent;
        data.flMetaBack = meta;
        data.eBackFrame = eBack;
        bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &data, false);
        m_pFrame = bus().frameManager()->frame<EDITOR::CFrame>(QLM::FRAME_EDITOR);
        if (!m_pFrame)
        {
            ADD_FAILURE() << "command 6 opened no editor";
            return nullptr;
        }
        m_pFrame->showNormal();
        m_pFrame->resize(1280, 800);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        m_pFrame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
        settle();
        return m_pFrame;
    }

    // Lets queued calls, the view's timers and the image processor's previews run out.
    static void settle(int nMs = 60)
    {
        QTest::qWait(nMs);
        QCoreApplication::processEvents();
    }

    // The view draws the decode it asked for once it fitted its picture, and the decode's announcement has
    // been handled: a late one would clear a preview laid over the picture.
    bool waitDrawn(int nMs = 10000)
    {
        VIEWER::CMainView* pView = m_pFrame ? m_pFrame->mainView() : nullptr;
        auto longer = [](const QSize& size) { return std::max(size.width(), size.height()); };
        const bool bDrawn = pView && QTest::qWaitFor(
                                         [&]
                                         {
                                             VIEWER::CScene* pScene = pView->viewScene();
                                             CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
                                             const QSize asked = pView->lastFittedRequest();
                                             return pItem && asked.isValid() &&
                                                    longer(pItem->drawableImage().size()) >= longer(asked);
                                         },
                                         nMs);
        settle();
        return bDrawn;
    }

    // The frame's image processor, null when none.
    CImageProcessor* processor() const
    {
        void* pSlot = static_cast<CMainWindow*>(m_pFrame.data());
        bus().runCommand(QLM::CMD_GET_FRAME_PROCESSOR, false, &pSlot, false);
        return static_cast<CImageProcessor*>(pSlot);
    }
    QLM::CMD_IDS runningFilter() const
    {
        CImageProcessor* p = processor();
        return p ? p->filterId() : QLM::CMD_INVALID;
    }
    // Clicks the filter button and waits until the filter's panel or run is there.
    void openFilter(const char* szButton, QLM::CMD_IDS eExpected)
    {
        auto* pButton = m_pFrame->findChild<QAbstractButton*>(QString::fromLatin1(szButton));
        ASSERT_NE(pButton, nullptr) << szButton;
        pButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == eExpected; }, 5000)) << szButton;
        settle();
    }
    // Waits until no result is applied any more.
    bool waitApplied(int nMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_pFrame && !m_pFrame->isApplying(); }, nMs);
    }

    void closeFrame()
    {
        if (m_pFrame)
        {
            m_eAnswer = QMessageBox::No;
            m_pFrame->close();
            delete m_pFrame.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static constexpr quint64 c_nDisk = 700;

    QTemporaryDir m_oDir;
    CFakeProviderCatalog* m_pCatalog = nullptr;
    IFilterRunFactory* m_pOldFilters = nullptr;
    CRecordingFilterRuns m_oRuns;
    QPointer<EDITOR::CFrame> m_pFrame;
    QList<quint64> m_lstPhotos;
    QList<SAskedBox> m_lstBoxes;
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Cancel;
    std::function<void(QMessageBox&)> m_fnInBox;
    QList<int> m_lstSent;
    VIEWER::OPEN_DATA m_lastRequest;
    QVariant m_oldSeen;
    QVariant m_oldState;
};
} // namespace tz::test
