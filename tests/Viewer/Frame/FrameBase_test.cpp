// The picture frame base over the fake catalogue: delayed switching, wrap-around with the pre-load's
// direction, a new request keeping the shown picture, the pre-load lists, the meta folder's delayed
// follow, the folder phrase and the refusals of bad input.

#include <QPointer>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

#include "Items/CMetaFolder.h"
#include "Provider/CContentProvider.h"
#include "Viewer/Frame/CFrame_Base.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"

using tz::test::CFakeProviderCatalog;
using tz::test::CLoggingSwitch;
using tz::test::CMessageCapture;
using tz::test::SProviderSetup;

namespace
{
// Records what the base asks of its subclass.
class CProbeFrame : public VIEWER::CFrame_Base
{
public:
    using VIEWER::CFrame_Base::_genNextIdx;
    using VIEWER::CFrame_Base::m_eFolderType;
    using VIEWER::CFrame_Base::m_nCacheCount;
    using VIEWER::CFrame_Base::m_pTimerDelayUpdate;
    using VIEWER::CFrame_Base::m_pTimerNextImg;
    using VIEWER::CFrame_Base::m_sFolderCaption;
    using VIEWER::CFrame_Base::m_sFolderNames;
    using VIEWER::CFrame_Base::m_stcData;
    using VIEWER::CFrame_Base::m_szCache;

    // Each entry is the next and the previous picture as the base passed them; an empty second
    // handle means that there was no previous picture to replace.
    QList<std::pair<ImageItemContainer, ImageItemContainer>> m_lstResets;
    // Makes _resetCurrentImage() report failure, so a test can check how the base takes back a
    // switch. The call is recorded all the same.
    bool m_bRefuse = false;
    int m_nMetaUpdates = 0;
    // Shared by _placePanels() and resizeEvent(), so the order of the two can be read off one
    // list.
    QStringList m_lstOrder;

protected:
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override
    {
        m_lstResets << std::make_pair(next, prev);
        return !m_bRefuse;
    }
    void _onMetaFolderUpdated() override { ++m_nMetaUpdates; }
    void _placePanels() override { m_lstOrder << QStringLiteral("place"); }
    void resizeEvent(QResizeEvent* pEvent) override
    {
        // Noted before the base is called. If the base placed its panels from inside its own
        // resizeEvent(), "place" would come after "resize" in the list.
        m_lstOrder << QStringLiteral("resize");
        VIEWER::CFrame_Base::resizeEvent(pEvent);
    }
};

// One pre-load request as the sink received it. The order of the ids matters, because it is the
// order in which the pictures are wanted.
struct SPreload
{
    QList<quint64> lstIds;
    QSize size;
};

// Fills a fake catalogue with pictures 1 to 5 and a desktop folder, and catches every pre-load
// request in m_lstPreloads in place of a real extractor.
class FrameBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (quint64 nId = 1; nId <= 5; ++nId)
            catalog().addImage(nId, QStringLiteral("%1.jpg").arg(nId), QStringLiteral("/p/%1.jpg").arg(nId), 100);
        catalog().addFolder(100, QStringLiteral("Фото"), QStringLiteral("/p"), {COvideraDB::FT_DESKTOP});
        // The sink is set on the class and not on one frame, so it serves every frame a test
        // makes. It captures this fixture, and TearDown() has to clear it before the fixture goes.
        VIEWER::CFrame_Base::setPreloadSink(
            [this](const QList<ImageItemContainer>& lstItems, const QSize& size)
            {
                SPreload preload{{}, size};
                for (const ImageItemContainer& item : lstItems)
                    preload.lstIds << item->id();
                m_lstPreloads << preload;
            });
    }
    void TearDown() override { VIEWER::CFrame_Base::setPreloadSink({}); }

    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }
    static CContentProvider& provider() { return CContentProvider::getInstance(); }

    // Position i of the list holds lstIds[i], so with ids counted from 1 the index is the id less
    // one. nCurrent is passed on unchecked; -1 asks the frame to keep the picture it shows.
    VIEWER::OPEN_DATA request(const QList<quint64>& lstIds, int nCurrent, MetaFolderContainer meta = {})
    {
        VIEWER::OPEN_DATA data;
        for (const quint64 nId : lstIds)
            data.lstImages << provider().imageItem(nId);
        data.nCurrent = nCurrent;
        data.flMetaBack = meta;
        return data;
    }
    // An empty list still gives a real meta folder that can emit signals, which is different from
    // the empty container that request() uses by default.
    static MetaFolderContainer metaOver(const QList<FolderItemContainer>& lstFolders)
    {
        SMetaFolderData data;
        data.lstFolders = lstFolders;
        return MetaFolderContainer(new CMetaFolder(data), false);
    }
    // Root folders are addressed by their kind, so the kind doubles as the parent id. The folder
    // is then fetched through that root, which is how the frame can learn its kind.
    FolderItemContainer folderUnder(int nRoot, quint64 nId, const QString& strName)
    {
        catalog().addFolder(nId, strName, QString(), {quint64(nRoot)});
        return provider().folderItem(nId, provider().rootFolders(nRoot));
    }
    // The ids in these tests start at 1, so 0 can stand for an empty handle.
    static quint64 idOf(const ImageItemContainer& image) { return image.isEmpty() ? 0 : image->id(); }

    SProviderSetup m_oSetup;
    QList<SPreload> m_lstPreloads;
};
} // namespace

TEST_F(FrameBase, ABurstOfStepsShowsOnlyTheLastPictureOnceTheDelayEnds)
{
    CProbeFrame frame;
    // 0 does not mean no delay: it creates the timer with its default of 300 ms. Only -1, further
    // down, removes it.
    frame.enableSwitchingTimeout(0);
    ASSERT_NE(frame.m_pTimerNextImg, nullptr);
    EXPECT_EQ(frame.m_pTimerNextImg->interval(), 300);
    QSignalSpy spy(&frame, SIGNAL(signal_currentImageChanged(int)));

    // The first picture after a request is shown at once, delay or not.
    catalog().addImage(6, QStringLiteral("6.jpg"), QStringLiteral("/p/6.jpg"), 100);
    // A sixth picture is needed so that five steps from index 0 end on the last one, index 5,
    // without wrapping round.
    const VIEWER::OPEN_DATA data = request({1, 2, 3, 4, 5, 6}, 0);
    ASSERT_TRUE(frame.loadImages(&data));
    ASSERT_EQ(frame.m_lstResets.size(), 1);
    EXPECT_EQ(idOf(frame.m_lstResets[0].first), 1u);
    EXPECT_TRUE(frame.m_lstResets[0].second.isEmpty());
    EXPECT_FALSE(frame.m_pTimerNextImg->isActive());
    frame.m_lstResets.clear();
    spy.clear();

    for (int i = 0; i < 5; ++i)
        frame.slot_showNext();
    // The index and the signal follow each step at once; only the costly switch in the subclass
    // waits for the timer.
    EXPECT_EQ(spy.size(), 5);
    EXPECT_EQ(spy.last().at(0).toInt(), 5);
    EXPECT_EQ(idOf(frame.currentImage()), 6u);
    EXPECT_TRUE(frame.m_lstResets.isEmpty());
    EXPECT_TRUE(frame.m_pTimerNextImg->isActive());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.m_lstResets.isEmpty(); }, 5000));
    // The extra wait gives a wrongly queued second switch the chance to show up before the count
    // is checked.
    QTest::qWait(50);
    ASSERT_EQ(frame.m_lstResets.size(), 1);
    EXPECT_EQ(idOf(frame.m_lstResets[0].first), 6u);
    // The previous picture is the one that was really on show, 1, and not 5, which the burst only
    // passed over.
    EXPECT_EQ(idOf(frame.m_lstResets[0].second), 1u);
    EXPECT_FALSE(frame.m_pTimerNextImg->isActive());

    // Without the delay every step reaches the subclass at once.
    frame.enableSwitchingTimeout(-1);
    EXPECT_EQ(frame.m_pTimerNextImg, nullptr);
    frame.m_lstResets.clear();
    frame.slot_showPrev();
    frame.slot_showPrev();
    // From index 5 the two steps lead to 4 and then 3. In the second pair picture 4 therefore
    // replaces 5, each step having been shown before the next.
    ASSERT_EQ(frame.m_lstResets.size(), 2);
    EXPECT_EQ(idOf(frame.m_lstResets[1].first), 4u);
    EXPECT_EQ(idOf(frame.m_lstResets[1].second), 5u);
}

TEST_F(FrameBase, StepsWrapAroundAndPreloadInTheDirectionOfTheStep)
{
    struct SCase
    {
        int nCount;
        int nStart;
        // A pointer to the slot lets one loop run all four kinds of step over the same checks.
        void (VIEWER::CFrame_Base::*pStep)();
        int nExpected; // -1: nothing happens
        bool bForward;
    };
    const QList<SCase> lstCases{
        {5, 4, &VIEWER::CFrame_Base::slot_showNext, 0, true},
        {5, 0, &VIEWER::CFrame_Base::slot_showPrev, 4, false},
        {5, 2, &VIEWER::CFrame_Base::slot_showNext, 3, true},
        {5, 2, &VIEWER::CFrame_Base::slot_showPrev, 1, false},
        {5, 2, &VIEWER::CFrame_Base::slot_showLast, 4, true},
        {5, 2, &VIEWER::CFrame_Base::slot_showFirst, 0, false},
        // In a list of two a step from 0 to 1 is the step over the start.
        {2, 0, &VIEWER::CFrame_Base::slot_showNext, 1, false},
        {2, 1, &VIEWER::CFrame_Base::slot_showNext, 0, true},
        {2, 1, &VIEWER::CFrame_Base::slot_showPrev, 0, true},
        {1, 0, &VIEWER::CFrame_Base::slot_showNext, -1, false},
        {1, 0, &VIEWER::CFrame_Base::slot_showPrev, -1, false},
        {1, 0, &VIEWER::CFrame_Base::slot_showFirst, -1, false},
        {1, 0, &VIEWER::CFrame_Base::slot_showLast, -1, false},
    };
    for (const SCase& c : lstCases)
    {
        CProbeFrame frame;
        // Two pictures per request are the current one and a single neighbour, and that neighbour
        // gives away the direction. A size must be set as well, or no request would be sent.
        frame.m_nCacheCount = 2;
        frame.m_szCache = QSize(800, 600);
        QList<quint64> lstIds;
        for (int i = 1; i <= c.nCount; ++i)
            lstIds << quint64(i);
        const VIEWER::OPEN_DATA data = request(lstIds, c.nStart);
        ASSERT_TRUE(frame.loadImages(&data));
        // Loading has already shown a picture and sent its own pre-load, so both records are
        // emptied to leave only what the step causes.
        m_lstPreloads.clear();
        frame.m_lstResets.clear();
        QSignalSpy spy(&frame, SIGNAL(signal_currentImageChanged(int)));
        (frame.*c.pStep)();
        const QString strCase =
            QStringLiteral("%1 pictures from %2 to %3").arg(c.nCount).arg(c.nStart).arg(c.nExpected);
        // With a single picture every step leads back to itself, so there must be no signal, no
        // switch and no pre-load.
        if (c.nExpected < 0)
        {
            EXPECT_EQ(spy.size(), 0) << strCase.toStdString();
            EXPECT_TRUE(frame.m_lstResets.isEmpty()) << strCase.toStdString();
            EXPECT_TRUE(m_lstPreloads.isEmpty()) << strCase.toStdString();
            EXPECT_EQ(frame.m_stcData.nCurrent, c.nStart);
            continue;
        }
        ASSERT_EQ(spy.size(), 1) << strCase.toStdString();
        EXPECT_EQ(spy[0].at(0).toInt(), c.nExpected);
        EXPECT_EQ(frame.m_stcData.nCurrent, c.nExpected);
        ASSERT_EQ(m_lstPreloads.size(), 1) << strCase.toStdString();
        // Backwards is written as adding nCount - 1, which keeps the remainder from going
        // negative. Going to the first of five gives (0 + 4) % 5 = 4, so ids 1 and 5 are expected;
        // the step from 4 over the end to 0 gives neighbour 1, so ids 1 and 2. With two pictures
        // both directions give the same neighbour.
        const int nNeighbour = (c.nExpected + (c.bForward ? 1 : c.nCount - 1)) % c.nCount;
        EXPECT_EQ(m_lstPreloads[0].lstIds, (QList<quint64>{quint64(c.nExpected + 1), quint64(nNeighbour + 1)}))
            << strCase.toStdString();
    }
}

TEST_F(FrameBase, ANewRequestKeepsTheShownPictureByIdOrClampsItsPosition)
{
    CProbeFrame frame;
    MetaFolderContainer first = metaOver({provider().folderItem(100, provider().rootFolders(COvideraDB::FT_DESKTOP))});
    const VIEWER::OPEN_DATA start = request({1, 2, 3}, 1, first);
    ASSERT_TRUE(frame.loadImages(&start));
    EXPECT_EQ(idOf(frame.currentImage()), 2u);

    // -1 with the shown picture elsewhere (twice): the last match, no switch, no signal.
    MetaFolderContainer second = metaOver({});
    QSignalSpy spy(&frame, SIGNAL(signal_currentImageChanged(int)));
    frame.m_lstResets.clear();
    // Picture 2 is on show and stands at positions 1 and 3 of the new list. The later one wins, so
    // the current index becomes 3 although the picture on the screen does not change.
    const VIEWER::OPEN_DATA moved = request({4, 2, 3, 2, 5}, -1, second);
    ASSERT_TRUE(frame.loadImages(&moved));
    EXPECT_EQ(frame.m_stcData.nCurrent, 3);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(frame.m_lstResets.isEmpty());
    // The meta folder is rewired: the old one's changes no longer reach the frame, the new one's do.
    emit first->signal_ItemUpdated();
    // The delay timer exists only once a change has arrived, so its absence shows that the old
    // meta folder no longer reaches the frame.
    EXPECT_EQ(frame.m_pTimerDelayUpdate, nullptr);
    emit second->signal_ItemUpdated();
    EXPECT_NE(frame.m_pTimerDelayUpdate, nullptr);

    // -1 with the shown picture gone: the first.
    const VIEWER::OPEN_DATA gone = request({4, 5}, -1);
    ASSERT_TRUE(frame.loadImages(&gone));
    EXPECT_EQ(frame.m_stcData.nCurrent, 0);
    ASSERT_EQ(spy.size(), 1);
    ASSERT_EQ(frame.m_lstResets.size(), 1);
    EXPECT_EQ(idOf(frame.m_lstResets[0].first), 4u);
    // The list has been replaced, so the subclass gets no previous picture here, although picture
    // 2 was on show until now.
    EXPECT_EQ(idOf(frame.m_lstResets[0].second), 0u);

    // At or past the end: the last.
    for (const int nPast : {3, 12})
    {
        const VIEWER::OPEN_DATA past = request({1, 2, 3}, nPast);
        ASSERT_TRUE(frame.loadImages(&past));
        EXPECT_EQ(idOf(frame.currentImage()), 3u) << nPast;
    }

    // A switch the subclass refuses puts the old position back.
    frame.m_bRefuse = true;
    spy.clear();
    // Without a switching delay the subclass is asked before the signal goes out, so a refused
    // switch is never announced. The index returns to 2, where the last load had left it.
    EXPECT_FALSE(frame.slot_showImage(0));
    EXPECT_EQ(frame.m_stcData.nCurrent, 2);
    EXPECT_EQ(spy.size(), 0);
}

TEST_F(FrameBase, ThePreloadCoversEachPictureOnceFromTheCurrentOneAtTheCacheSize)
{
    CProbeFrame frame;
    const VIEWER::OPEN_DATA data = request({1, 2, 3, 4}, 0);
    // No size yet: no request at all.
    frame.m_nCacheCount = 10;
    ASSERT_TRUE(frame.loadImages(&data));
    // A change of picture without a cache size must not send a request either, so the list stays
    // empty after both the load and this step.
    frame.slot_showImage(2);
    EXPECT_TRUE(m_lstPreloads.isEmpty());

    frame.m_szCache = QSize(1920, 1080);
    frame.slot_showImage(1);
    ASSERT_EQ(m_lstPreloads.size(), 1);
    // Going from index 2 to 1 counts as backwards, so the order runs 1, 0, then round the start to
    // 3 and 2. The count of 10 is cut to the four pictures there are, so none appears twice.
    EXPECT_EQ(m_lstPreloads[0].lstIds, (QList<quint64>{2, 1, 4, 3}));
    EXPECT_EQ(m_lstPreloads[0].size, QSize(1920, 1080));
    frame.slot_showImage(2);
    // From index 1 to 2 is forwards: 2, 3, then round the end to 0 and 1.
    EXPECT_EQ(m_lstPreloads[1].lstIds, (QList<quint64>{3, 4, 1, 2}));

    // A count of 0 still sends a request, an empty one, which clears what the extractor has pending.
    frame.m_nCacheCount = 0;
    frame.slot_showImage(3);
    ASSERT_EQ(m_lstPreloads.size(), 3);
    EXPECT_TRUE(m_lstPreloads[2].lstIds.isEmpty());
    EXPECT_EQ(m_lstPreloads[2].size, QSize(1920, 1080));
}

TEST_F(FrameBase, ABurstOfMetaFolderChangesGivesOneRefreshAfterTheDelay)
{
    CProbeFrame frame;
    MetaFolderContainer meta = metaOver({provider().folderItem(100, provider().rootFolders(COvideraDB::FT_DESKTOP))});
    const VIEWER::OPEN_DATA data = request({1, 2}, 0, meta);
    ASSERT_TRUE(frame.loadImages(&data));
    for (int i = 0; i < 3; ++i)
        emit meta->signal_ItemUpdated();
    // A guarded pointer, because the test has to see the timer object disappear after the frame
    // has already let go of it.
    QPointer<QTimer> pDelay = frame.m_pTimerDelayUpdate;
    ASSERT_FALSE(pDelay.isNull());
    EXPECT_TRUE(pDelay->isSingleShot());
    EXPECT_EQ(pDelay->interval(), 100);
    EXPECT_EQ(frame.m_nMetaUpdates, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.m_nMetaUpdates > 0; }, 5000));
    // The three changes share one delay and lead to a single refresh.
    EXPECT_EQ(frame.m_nMetaUpdates, 1);
    // The frame forgets the timer as soon as it has fired, which is what allows the next change to
    // start a new one.
    EXPECT_EQ(frame.m_pTimerDelayUpdate, nullptr);
    // The timer goes on a later pass, never inside its own signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDelay.isNull(); }, 5000));
    // Longer than the 100 ms delay, so a second refresh left over from the burst would have been
    // counted by now.
    QTest::qWait(150);
    EXPECT_EQ(frame.m_nMetaUpdates, 1);

    // The next burst starts a new delay.
    emit meta->signal_ItemUpdated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.m_nMetaUpdates == 2; }, 5000));
}

TEST_F(FrameBase, TheFolderPhraseFollowsTheKindAndNumberOfTheFolders)
{
    struct SCase
    {
        QList<std::pair<int, QString>> lstFolders; // root kind, name; kind 8 is the favourites folder itself
        bool bMeta;
        QString strCaption;
        QString strNames;
        int nKind;
    };
    // One folder gives the singular phrase and several give the plural, with the names joined by "
    // + ". Favourites and import keep their kind but get neither caption nor names. An empty meta
    // folder and a missing one are treated alike: both strings empty and kind 9.
    const QList<SCase> lstCases{
        {{{COvideraDB::FT_EVENTS, QStringLiteral("A")}, {COvideraDB::FT_EVENTS, QStringLiteral("B")}},
         true,
         QStringLiteral("в альбомах"),
         QStringLiteral("A + B"),
         COvideraDB::FT_EVENTS},
        {{{COvideraDB::FT_EVENTS, QStringLiteral("A")}},
         true,
         QStringLiteral("в альбоме"),
         QStringLiteral("A"),
         COvideraDB::FT_EVENTS},
        {{{COvideraDB::FT_DESKTOP, QStringLiteral("Фото")}},
         true,
         QStringLiteral("в папке"),
         QStringLiteral("Фото"),
         COvideraDB::FT_DESKTOP},
        {{{COvideraDB::FT_KEYWORDS, QStringLiteral("x")}, {COvideraDB::FT_KEYWORDS, QStringLiteral("y")}},
         true,
         QStringLiteral("в метках"),
         QStringLiteral("x + y"),
         COvideraDB::FT_KEYWORDS},
        {{{COvideraDB::FT_KEYWORDS, QStringLiteral("x")}},
         true,
         QStringLiteral("в метке"),
         QStringLiteral("x"),
         COvideraDB::FT_KEYWORDS},
        {{{COvideraDB::FT_FAVORITES, QString()}}, true, QString(), QString(), COvideraDB::FT_FAVORITES},
        {{{COvideraDB::FT_IMPORT, QStringLiteral("i")}}, true, QString(), QString(), COvideraDB::FT_IMPORT},
        {{}, true, QString(), QString(), 9},
        {{}, false, QString(), QString(), 9},
    };
    // Counted on through all the cases, because they share one catalogue and an id used twice
    // would refer to an earlier case's folder.
    quint64 nNextId = 200;
    for (const SCase& c : lstCases)
    {
        QList<FolderItemContainer> lstFolders;
        for (const auto& [nKind, strName] : c.lstFolders)
        {
            // This folder is fetched under the keywords root, yet the expected kind is favourites,
            // so the frame has to look at the folder itself before it goes by the root.
            if (nKind == COvideraDB::FT_FAVORITES)
                lstFolders << provider().folderItem(COvideraDB::FT_FAVORITES,
                                                    provider().rootFolders(COvideraDB::FT_KEYWORDS));
            else
                lstFolders << folderUnder(nKind, nNextId++, strName);
        }
        CProbeFrame frame;
        const VIEWER::OPEN_DATA data = request({1}, 0, c.bMeta ? metaOver(lstFolders) : MetaFolderContainer());
        ASSERT_TRUE(frame.loadImages(&data));
        EXPECT_EQ(frame.m_sFolderCaption, c.strCaption) << c.strNames.toStdString();
        EXPECT_EQ(frame.m_sFolderNames, c.strNames);
        EXPECT_EQ(frame.m_eFolderType, c.nKind) << c.strCaption.toStdString();
    }

    // Five dates.
    QList<FolderItemContainer> lstDates;
    for (int i = 0; i < 5; ++i)
        lstDates << folderUnder(COvideraDB::FT_CALENDAR, nNextId++, QStringLiteral("d%1").arg(i));
    CProbeFrame frame;
    const VIEWER::OPEN_DATA data = request({1}, 0, metaOver(lstDates));
    ASSERT_TRUE(frame.loadImages(&data));
    // Only the plural caption and the kind are checked for the dates, not how five names are put
    // together.
    EXPECT_EQ(frame.m_sFolderCaption, QStringLiteral("в датах"));
    EXPECT_EQ(frame.m_eFolderType, COvideraDB::FT_CALENDAR);
}

TEST_F(FrameBase, TheSelectionIsTheCurrentPictureAndAResizePlacesThePanelsFirst)
{
    CProbeFrame frame;
    // Before anything is loaded, asking for the selection or the current picture must give an
    // empty result and not reach into the empty list.
    EXPECT_TRUE(frame.selectedImages().isEmpty());
    EXPECT_TRUE(frame.currentImage().isEmpty());
    EXPECT_FALSE(frame.isUndoSupported());
    const VIEWER::OPEN_DATA data = request({1, 2, 3}, 2);
    ASSERT_TRUE(frame.loadImages(&data));
    const QList<ImageItemContainer> lstSelected = frame.selectedImages();
    ASSERT_EQ(lstSelected.size(), 1);
    EXPECT_EQ(idOf(lstSelected[0]), 3u);

    frame.m_lstOrder.clear();
    QResizeEvent resize(QSize(300, 200), QSize(100, 100));
    // The event is delivered through the frame's general event handling, and "place" must come
    // first. The panels are thus placed before resizeEvent() runs, and not a second time from
    // inside it.
    QCoreApplication::sendEvent(&frame, &resize);
    EXPECT_EQ(frame.m_lstOrder, (QStringList{QStringLiteral("place"), QStringLiteral("resize")}));
}

TEST_F(FrameBase, BadInputIsRefusedAndLeavesWhatWasShown)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CProbeFrame frame;
    // Navigation in an empty list.
    EXPECT_EQ(frame._genNextIdx(3, true), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));

    MetaFolderContainer meta = metaOver({});
    const VIEWER::OPEN_DATA data = request({1, 2, 3}, 1, meta);
    ASSERT_TRUE(frame.loadImages(&data));
    QSignalSpy spy(&frame, SIGNAL(signal_currentImageChanged(int)));
    frame.m_lstResets.clear();

    // The two refusals are a null request and a request without pictures. Neither may touch the
    // index or the meta folder of the list already loaded.
    for (const bool bNull : {true, false})
    {
        capture.clear();
        VIEWER::OPEN_DATA empty;
        empty.nCurrent = -1;
        EXPECT_FALSE(frame.loadImages(bNull ? nullptr : &empty));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
        EXPECT_EQ(frame.m_stcData.nCurrent, 1);
        EXPECT_EQ(frame.m_stcData.flMetaBack, meta);
    }
    // Still connected to the meta folder.
    emit meta->signal_ItemUpdated();
    // The refusal has to come before the frame lets go of its old meta folder; otherwise this
    // change would no longer arrive and the timer would stay null.
    EXPECT_NE(frame.m_pTimerDelayUpdate, nullptr);

    // The values just outside the valid range of 0 to 2. When loading, -1 means to keep the shown
    // picture, but here it is refused like any other index out of range.
    for (const int n : {-1, 3})
    {
        capture.clear();
        EXPECT_FALSE(frame.slot_showImage(n));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    }
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(frame.m_lstResets.isEmpty());
    EXPECT_EQ(frame.m_stcData.nCurrent, 1);

    // An empty handle ends the search for the shown picture: it is not found past it.
    VIEWER::OPEN_DATA holed = request({3}, -1);
    holed.lstImages << ImageItemContainer() << provider().imageItem(2);
    capture.clear();
    ASSERT_TRUE(frame.loadImages(&holed));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(frame.m_stcData.nCurrent, 0);

    // The time-out slot without a timer only logs.
    capture.clear();
    frame.m_lstResets.clear();
    // No switching delay was ever enabled on this frame, so the slot runs without its timer. It
    // must not pass a switch on to the subclass.
    ASSERT_TRUE(QMetaObject::invokeMethod(&frame, "_slot_resetCurrentImage"));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_TRUE(frame.m_lstResets.isEmpty());
}
