#pragma once

// Lists built the way the list view builds them: a scene over a search's meta folder (so that no folder is
// needed) with the sort type, grouping and mode asked for, shown in a plain graphics view of a fixed size,
// and pictures of the fake catalogue with the name, file size and date taken a case needs. Unless a test
// asks for the live listing, the scene does not hear its meta folder, so that what the test put into it
// stays; its thumbnail requests are recorded instead of reaching the extractor.

#include <QDateTime>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Items/CImageItem.h"
#include "List/CImageViewer.h"
#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "tools/FileTime.h"

namespace tz::test
{
// A list item that counts what the scene and the cache ask of it.
class CCountingItem : public LIST::CItem
{
public:
    int nUnloads = 0;
    int nMetaChanges = 0;
    void unloadImage() override { ++nUnloads; }
    void metaChanged(const QVariant&, int) override { ++nMetaChanges; }
};

// Calls a function for every event of one type that reaches the objects it filters; never consumes one.
class CEventRecorder : public QObject
{
public:
    CEventRecorder(QEvent::Type eType, std::function<void()> fnSeen) : m_eType(eType), m_fnSeen(std::move(fnSeen)) {}
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == m_eType)
            m_fnSeen();
        return false;
    }

private:
    QEvent::Type m_eType;
    std::function<void()> m_fnSeen;
};

class CListTest : public ::testing::Test
{
protected:
    // One thumbnail request of a scene.
    struct SRequest
    {
        QList<quint64> lstIds;
        QSize size;
    };

    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        m_bOldDescriptions = settings().value(CSettings::SETTING_THUMB_SHOW_DESCR, QString()).toBool();
        LIST::CListScene::setThumbnailRequester(
            [this](const QList<ImageItemContainer>& lstPictures, const QSize& size)
            {
                SRequest request;
                for (const ImageItemContainer& picture : lstPictures)
                    request.lstIds << picture->id();
                request.size = size;
                m_lstRequests << request;
            });
    }
    void TearDown() override
    {
        m_pView.reset();
        m_pScene.reset();
        LIST::CListScene::setThumbnailRequester({});
        drainListQueries();
        settings().setValue(CSettings::SETTING_THUMB_SHOW_DESCR, QString(), m_bOldDescriptions);
    }

    // Waits until every meta-folder query queued so far has run: they read the fake catalogue, which the
    // next test replaces.
    static void drainListQueries()
    {
        TIfaceContainer<CBlockingTask> blocker(new CBlockingTask(), false);
        CActionProcessor::getInstance().addDedicatedTask(blocker.getIface(), nullptr);
        EXPECT_TRUE(blocker->waitStarted());
        blocker->releaseConveyor();
        // Items released by the queries' ends are deleted on the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CSettings& settings() { return CSettings::getInstance(); }
    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }

    // A picture of the fake catalogue; an invalid date stands for none (the catalogue's 1 January 1601).
    // A file and a pixel size may be given.
    ImageItemContainer picture(quint64 nId, const QString& strName, qint64 nSize = 1000,
                               const QDateTime& taken = QDateTime(), const QString& strPath = QString(),
                               const QSize& pixels = QSize())
    {
        catalog().addImage(nId, strName, strPath.isEmpty() ? QStringLiteral("/photos/") + strName : strPath, 1);
        if (pixels.isValid())
        {
            catalog().setSortValue(nId, QLM::MF_WIDTH, pixels.width());
            catalog().setSortValue(nId, QLM::MF_HEIGHT, pixels.height());
        }
        catalog().setSortValue(nId, QLM::MF_FILE_SIZE, nSize);
        catalog().setSortValue(nId, QLM::MF_DATE_TAKEN, taken.isValid() ? g_dateTimeToFileTime(taken) : 0);
        return CContentProvider::getInstance().imageItem(nId);
    }
    // nCount pictures with ids from nFirstId on.
    QList<ImageItemContainer> pictures(int nCount, quint64 nFirstId = 1000)
    {
        QList<ImageItemContainer> lst;
        for (int i = 0; i < nCount; ++i)
            lst << picture(nFirstId + i, QStringLiteral("p%1.jpg").arg(nFirstId + i));
        return lst;
    }

    static LIST::SData description(int eSort, bool bGroups, QLM::THUMBNAIL_MODE eMode = QLM::THUMB_BROWSER,
                                   QLM::FRAMEID eFrame = QLM::FRAME_BROWSER)
    {
        LIST::SData data;
        data.stcMetaFolderData.mapSearchData.insert(QLM::SF_TEXT, QStringLiteral("photo"));
        data.stcMetaFolderData.eSortType = eSort;
        data.eThumbnailMode = eMode;
        data.eFrameId = eFrame;
        data.bShowCategories = bGroups;
        return data;
    }

    // The scene shown in a view whose viewport is exactly nWidth x nHeight.
    LIST::CListScene* showScene(const LIST::SData& data, int nWidth = 800, int nHeight = 600)
    {
        m_pView.reset();
        m_pScene = std::make_unique<LIST::CListScene>(data, nullptr);
        if (!m_bLiveListing)
            QObject::disconnect(m_pScene->metaFolder().getIface(), nullptr, m_pScene.get(), nullptr);
        if (m_fnSceneMade)
            m_fnSceneMade(m_pScene.get());
        m_pView = std::make_unique<QGraphicsView>();
        m_pView->setFrameShape(QFrame::NoFrame);
        m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pView->setScene(m_pScene.get());
        m_pView->setFixedSize(nWidth, nHeight);
        m_pView->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
        EXPECT_EQ(m_pView->viewport()->size(), QSize(nWidth, nHeight));
        return m_pScene.get();
    }

    // The thumbnails of a group, in display order.
    static QList<LIST::CItem*> childs(LIST::CListScene* pScene, int nCategory)
    {
        return *pScene->categories().at(nCategory)->childs();
    }
    static QStringList titles(LIST::CListScene* pScene)
    {
        QStringList lst;
        for (LIST::CItem_Category* pCategory : pScene->categories())
            lst << pCategory->title();
        return lst;
    }
    static QList<int> counts(LIST::CListScene* pScene)
    {
        QList<int> lst;
        for (LIST::CItem_Category* pCategory : pScene->categories())
            lst << pCategory->childsCount();
        return lst;
    }

    SProviderSetup m_oSetup;
    // The scene merges what its meta folder lists.
    bool m_bLiveListing = false;
    // Called as soon as showScene has made its scene, before any event is processed.
    std::function<void(LIST::CListScene*)> m_fnSceneMade;
    QList<SRequest> m_lstRequests;
    std::unique_ptr<LIST::CListScene> m_pScene;
    std::unique_ptr<QGraphicsView> m_pView;
    bool m_bOldDescriptions = false;
};
} // namespace tz::test
