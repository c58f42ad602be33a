// The browser's back and forward history over the process's catalogue: what registering records, moves
// between steps, the buttons' states and tool tips, and steps dropping folders that left the catalogue.

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "CORE/Provider/EditingFixture.h"
#include "Frame/CHistoryMgr.h"
#include "Provider/CCalendarDate.h"
#include "Trees/FoldersList.h"
#include "support/TestEnvironment.h"
#include "tools/FileTime.h"

using namespace tz::test;
using HISTORY::CManager;
using HISTORY::CStep;

namespace
{
// Each test drives one history manager wired to two real push buttons and reads the outcome from
// four places: the step count, the current index, the buttons' state and tips, and a spy on
// signal_switchTo. Helpers create albums and tags in the catalogue and wrap folder lists or search
// texts in steps for registerCurrent(). The base fixture supplies the catalogue and provider, so
// its SetUp runs before the manager is built and its TearDown after the manager is gone.
class HistoryTest : public CEditingTest
{
protected:
    void SetUp() override
    {
        CEditingTest::SetUp();
        // The forward button goes first and the back button second; swapped, every click and every
        // buttons() result would be mirrored.
        m_pManager = std::make_unique<CManager>(&m_next, &m_prev, nullptr);
        m_pSpy = std::make_unique<QSignalSpy>(m_pManager.get(), &CManager::signal_switchTo);
    }
    void TearDown() override
    {
        // The spy goes before the manager it watches, and both go before the base TearDown, so
        // nothing done there can reach the history.
        m_pSpy.reset();
        m_pManager.reset();
        CEditingTest::TearDown();
    }

    FolderItemContainer album(const QString& strName)
    {
        const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, strName);
        // A failed insert is only noted here, because gtest's ASSERT macros need a function
        // returning void; the helper goes on with id 0.
        EXPECT_NE(nId, 0u);
        return albumItem(nId);
    }
    // A picture filed into the calendar on that day.
    void takenOn(const QDate& date)
    {
        // The ISO date in the name keeps pictures of different days apart: 9 May 2011 gives
        // hist_2011-05-09.jpg.
        const quint64 nImage = picture(QString(), QStringLiteral("hist_%1.jpg").arg(date.toString(Qt::ISODate)));
        // Noon UTC is twelve hours from either midnight, so a time zone shift of less than that
        // leaves the picture on the same day.
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        db().setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTime), quint64(nTime));
        // The call receives only the picture's id, so the date has to be stored before it.
        db().makeCalendarEntry(nImage);
    }
    FolderItemContainer tagNamed(const QString& strName) { return tagItem(db().keywordID(strName, true)); }
    static HistoryStepContainer step(const FoldersList& lstFolders)
    {
        // A new step already counts one reference, and false makes the handle take that one over
        // instead of adding another. With an extra reference the step would outlive its last
        // handle.
        return HistoryStepContainer(new CStep(lstFolders), false);
    }
    static HistoryStepContainer search(const QString& strText)
    {
        tSearchData data;
        // The same text goes under three keys; the tests read it back through key 0.
        for (int k : {0, 1, 3})
            data.insert(k, strText);
        return HistoryStepContainer(new CStep(data), false);
    }
    // The step carried by the n-th signal_switchTo.
    HistoryStepContainer switched(int n) const
    {
        // The signal's argument is itself a QVariant, so the first value() yields that variant and
        // the second takes the step out of it. QList::at() needs a valid index, so the tests
        // assert the spy's size before coming here.
        return m_pSpy->at(n).at(0).value<QVariant>().value<HistoryStepContainer>();
    }
    HistoryStepContainer current() const
    {
        HistoryStepContainer step;
        // The handle refers to the step inside the history, not to a copy: tests compare its
        // pointer and even empty its folder list through it.
        m_pManager->currentStep(step);
        return step;
    }
    QString buttons() const
    {
        // Back comes first, forward second, and a dash stands for a disabled button: "<>" in the
        // middle of the history, "<-" at its end, "--" with one step or none.
        return QStringLiteral("%1%2").arg(m_prev.isEnabled() ? "<" : "-").arg(m_next.isEnabled() ? ">" : "-");
    }

    // Declared before the manager that receives their addresses, so the buttons are also destroyed
    // after it.
    QPushButton m_next, m_prev;
    std::unique_ptr<CManager> m_pManager;
    std::unique_ptr<QSignalSpy> m_pSpy;
};
} // namespace

TEST_F(HistoryTest, RegisteringRecordsNewStepsOnlyAndCutsTheForwardBranch)
{
    const FolderItemContainer a = album(QStringLiteral("hist_a")), b = album(QStringLiteral("hist_b")),
                              c = album(QStringLiteral("hist_c")), d = album(QStringLiteral("hist_d"));
    EXPECT_EQ(buttons(), QStringLiteral("--"));
    // The result tells whether a step was added; false covers both a step absorbed by the current
    // one and a refused one.
    EXPECT_TRUE(m_pManager->registerCurrent(step({a})));
    EXPECT_EQ(buttons(), QStringLiteral("--"));
    EXPECT_TRUE(m_next.toolTip().isEmpty() && m_prev.toolTip().isEmpty());

    // The same folders in the same order, and the same search, record nothing.
    EXPECT_FALSE(m_pManager->registerCurrent(step({a})));
    EXPECT_EQ(m_pManager->count(), 1);
    // A then A+B: the current step takes the wider list; narrowing it back replaces it too.
    const HistoryStepContainer first = current();
    EXPECT_FALSE(m_pManager->registerCurrent(step({a, b})));
    EXPECT_EQ(m_pManager->count(), 1);
    // Equal pointers show that the current step object itself was changed, so handles taken
    // earlier see the new list.
    EXPECT_EQ(current().getIface(), first.getIface());
    EXPECT_EQ(first->m_listFolders, (FoldersList{a, b}));
    EXPECT_FALSE(m_pManager->registerCurrent(step({b})));
    EXPECT_EQ(first->m_listFolders, FoldersList{b});

    EXPECT_TRUE(m_pManager->registerCurrent(search(QStringLiteral("кот"))));
    EXPECT_FALSE(m_pManager->registerCurrent(search(QStringLiteral("кот"))));
    EXPECT_TRUE(m_pManager->registerCurrent(step({c})));
    EXPECT_TRUE(m_pManager->registerCurrent(step({d})));
    // The four steps are now {b}, the search, {c} and {d}, with the last one current at index 3.
    EXPECT_EQ(m_pManager->count(), 4);
    EXPECT_EQ(buttons(), QStringLiteral("<-"));

    // Back twice from the fourth, then a new step: the first two and the new one, forward disabled.
    m_prev.click();
    // The index goes from 3 to 2 to 1, and each click sends the step arrived at: first {c}, then
    // the search.
    m_prev.click();
    EXPECT_EQ(m_pManager->currentIndex(), 1);
    EXPECT_EQ(buttons(), QStringLiteral("<>"));
    ASSERT_EQ(m_pSpy->size(), 2);
    EXPECT_EQ(switched(0)->m_listFolders, FoldersList{c});
    EXPECT_EQ(switched(1)->m_mapSearchData.value(0), QStringLiteral("кот"));
    EXPECT_TRUE(m_pManager->registerCurrent(step({a})));
    // The steps at indexes 2 and 3 are cut and {a} takes index 2, so the count goes from 4 to 3.
    EXPECT_EQ(m_pManager->count(), 3);
    EXPECT_EQ(m_pManager->currentIndex(), 2);
    EXPECT_EQ(buttons(), QStringLiteral("<-"));
    EXPECT_TRUE(m_next.toolTip().isEmpty());

    // Moves beyond either end and invalid steps are refused without a change.
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The last step is already current, so the index stays at 2 and no signal goes out.
    m_pManager->slot_switchToNext();
    EXPECT_EQ(m_pManager->currentIndex(), 2);
    EXPECT_FALSE(m_pManager->registerCurrent(HistoryStepContainer()));
    // A handle without a step and a step whose search data is empty are both turned away.
    EXPECT_FALSE(m_pManager->registerCurrent(HistoryStepContainer(new CStep(tSearchData()), false)));
    EXPECT_EQ(m_pManager->count(), 3);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    // Only the two clicks have sent anything; registering a step, widening it or refusing it sends
    // no signal.
    EXPECT_EQ(m_pSpy->size(), 2);
}

TEST_F(HistoryTest, ToolTipsNameTheNeighbouringStep)
{
    // The picture gives the calendar a day to show, so that exactly one day folder can be asked
    // for.
    takenOn(QDate(2011, 5, 9));
    const CCalendarDate day(QDate(2011, 5, 9), QLM::CS_DAY);
    const QList<FolderItemContainer> lstDays = provider().caledarFoldersByDate(&day);
    ASSERT_EQ(lstDays.size(), 1);
    const FolderItemContainer import = provider().rootFolders(COvideraDB::FT_IMPORT);
    const QString strImport = import.getIface()->displayName(false, false);
    // The expected tip is built from the provider's own name for the folder; an empty name would
    // leave only a pair of quotes to compare.
    ASSERT_FALSE(strImport.isEmpty());

    // Each case gives either folders or a search text, plus the end of the back tip it must
    // produce. The noun follows the kind and number of folders, one album giving "альбому" and two
    // "альбомам", and the names are joined with " + ". The import folder gets no noun, just its
    // quoted name.
    const struct
    {
        FoldersList lstFolders;
        QString strSearch;
        QString strTail;
    } cases[] = {
        {{album(QStringLiteral("Море")), album(QStringLiteral("Горы"))}, {}, "альбомам \"Море + Горы\""},
        {{album(QStringLiteral("Озеро"))}, {}, "альбому \"Озеро\""},
        {{}, QStringLiteral("кот"), "результатам поиска \"кот\""},
        {{tagNamed(QStringLiteral("hist_лес")), tagNamed(QStringLiteral("hist_река")),
          tagNamed(QStringLiteral("hist_луг"))},
         {},
         "меткам \"hist_лес + hist_река + hist_луг\""},
        {{tagNamed(QStringLiteral("hist_поле"))}, {}, "метке \"hist_поле\""},
        {lstDays, {}, "дате \"9 мая 2011\""},
        {{folderItem(folder(QStringLiteral("hist_tips")))}, {}, "папке \"hist_tips\""},
        {{import}, {}, "\"" + strImport + "\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strTail.toStdString());
        // A fresh manager per case starts with an empty history. The fixture's manager shares
        // these buttons but has no steps, and the move back is made by calling the slot rather
        // than by a click.
        CManager manager(&m_next, &m_prev, nullptr);
        const FolderItemContainer other = album(QStringLiteral("hist_other"));
        // An empty search text selects the folder list of the case.
        ASSERT_TRUE(manager.registerCurrent(c.strSearch.isEmpty() ? step(c.lstFolders) : search(c.strSearch)));
        ASSERT_TRUE(manager.registerCurrent(step({other})));
        EXPECT_EQ(m_prev.toolTip(), QStringLiteral("Вернуться к ") + c.strTail);
        EXPECT_TRUE(m_next.toolTip().isEmpty());
        manager.slot_switchToPrev();
        EXPECT_EQ(m_next.toolTip(), QStringLiteral("Перейти к альбому \"hist_other\""));
        // The first step has nothing behind it, so the back tip is cleared as the forward one
        // appears.
        EXPECT_TRUE(m_prev.toolTip().isEmpty());
    }
}

TEST_F(HistoryTest, AFolderLeavingTheCatalogueDropsItsStep)
{
    const FolderItemContainer albums = provider().rootFolders(COvideraDB::FT_EVENTS);
    const FolderItemContainer a = album(QStringLiteral("hist_gone_a")), b = album(QStringLiteral("hist_gone_b")),
                              c = album(QStringLiteral("hist_gone_c"));
    ASSERT_TRUE(m_pManager->registerCurrent(step({a})));
    ASSERT_TRUE(m_pManager->registerCurrent(search(QStringLiteral("лес"))));
    ASSERT_TRUE(m_pManager->registerCurrent(step({b, c})));

    // One of two folders goes: the step stays with the other.
    EXPECT_EQ(provider().removeFolder(albums, c), 0);
    EXPECT_EQ(m_pManager->count(), 3);
    EXPECT_EQ(current()->m_listFolders, FoldersList{b});
    // The current step is still the same one, only narrower, so there is nothing to switch to.
    EXPECT_TRUE(m_pSpy->isEmpty());

    // The only folder of the current step goes: back to the search, which is sent.
    EXPECT_EQ(provider().removeFolder(albums, b), 0);
    EXPECT_EQ(m_pManager->count(), 2);
    // The dropped step was the last, at index 2, so the one before it becomes current.
    EXPECT_EQ(m_pManager->currentIndex(), 1);
    ASSERT_EQ(m_pSpy->size(), 1);
    EXPECT_EQ(switched(0)->m_mapSearchData.value(0), QStringLiteral("лес"));
    EXPECT_EQ(buttons(), QStringLiteral("<-"));

    // The search never drops; a sound history validates without a word.
    m_pManager->forceValidate();
    EXPECT_EQ(m_pManager->count(), 2);
    EXPECT_EQ(m_pSpy->size(), 1);
}

TEST_F(HistoryTest, RemovingTheCurrentFirstStepMakesTheNextOneCurrent)
{
    const FolderItemContainer albums = provider().rootFolders(COvideraDB::FT_EVENTS);
    const FolderItemContainer a = album(QStringLiteral("hist_first_a"));
    ASSERT_TRUE(m_pManager->registerCurrent(step({a})));
    ASSERT_TRUE(m_pManager->registerCurrent(search(QStringLiteral("река"))));
    ASSERT_TRUE(m_pManager->registerCurrent(search(QStringLiteral("луг"))));
    m_prev.click();
    m_prev.click();
    // The two moves back to index 0 were sent too; clearing them leaves the spy counting only what
    // the removal sends.
    m_pSpy->clear();
    ASSERT_EQ(m_pManager->currentIndex(), 0);

    EXPECT_EQ(provider().removeFolder(albums, a), 0);
    EXPECT_EQ(m_pManager->count(), 2);
    // The index stays 0 while the step behind it changes: the album and two searches become the
    // two searches alone. That is why a switch is sent although the number is the same.
    EXPECT_EQ(m_pManager->currentIndex(), 0);
    EXPECT_EQ(buttons(), QStringLiteral("->"));
    EXPECT_EQ(m_next.toolTip(), QStringLiteral("Перейти к результатам поиска \"луг\""));
    ASSERT_EQ(m_pSpy->size(), 1);
    EXPECT_EQ(switched(0)->m_mapSearchData.value(0), QStringLiteral("река"));
}

TEST_F(HistoryTest, TwoInvalidStepsInARowGoInOnePass)
{
    const FolderItemContainer keep = album(QStringLiteral("hist_pair_keep"));
    ASSERT_TRUE(m_pManager->registerCurrent(step({keep})));
    ASSERT_TRUE(m_pManager->registerCurrent(step({album(QStringLiteral("hist_pair_a"))})));
    ASSERT_TRUE(m_pManager->registerCurrent(step({album(QStringLiteral("hist_pair_b"))})));
    // Both later steps are empty before anyone looks: the first announcement removes both.
    const QList<HistoryStepContainer> lstSteps = {current()};
    m_prev.click();
    const HistoryStepContainer a = current();
    m_next.click();
    m_pSpy->clear();
    // Emptying the lists through the handles tells the manager nothing, so both steps stay in the
    // history until forceValidate() runs.
    a.getIface()->m_listFolders.clear();
    lstSteps.first().getIface()->m_listFolders.clear();
    CLoggingSwitch logging;
    CMessageCapture capture;
    m_pManager->forceValidate();
    EXPECT_EQ(m_pManager->count(), 1);
    EXPECT_EQ(m_pManager->currentIndex(), 0);
    EXPECT_EQ(current()->m_listFolders, FoldersList{keep});
    // Two steps went but one switch is sent, straight to the survivor and not by way of the other
    // empty step.
    ASSERT_EQ(m_pSpy->size(), 1);
    EXPECT_EQ(switched(0).getIface(), current().getIface());
    EXPECT_EQ(buttons(), QStringLiteral("--"));
    // The step already empty when its own check ran says so.
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(isValid()) == 0")));
}

TEST_F(HistoryTest, TheLastStepGoingEmptiesTheHistory)
{
    const FolderItemContainer albums = provider().rootFolders(COvideraDB::FT_EVENTS);
    const FolderItemContainer a = album(QStringLiteral("hist_only"));
    ASSERT_TRUE(m_pManager->registerCurrent(step({a})));
    EXPECT_EQ(provider().removeFolder(albums, a), 0);
    EXPECT_EQ(m_pManager->count(), 0);
    EXPECT_EQ(buttons(), QStringLiteral("--"));
    EXPECT_TRUE(m_next.toolTip().isEmpty() && m_prev.toolTip().isEmpty());
    ASSERT_EQ(m_pSpy->size(), 1);
    const QVariant payload = m_pSpy->at(0).at(0).value<QVariant>();
    EXPECT_EQ(payload.metaType(), QMetaType::fromName("HISTORY::STEP"));
    // An emptied history still announces itself, with a step handle that holds nothing; a receiver
    // has to check isEmpty() before using it.
    EXPECT_TRUE(payload.value<HistoryStepContainer>().isEmpty());
}

TEST_F(HistoryTest, AWidenedStepWatchesItsNewFoldersAndTheFavouritesNeverDrop)
{
    const FolderItemContainer albums = provider().rootFolders(COvideraDB::FT_EVENTS);
    const FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    const FolderItemContainer favourites = provider().folderItem(COvideraDB::FT_FAVORITES, tags);
    const FolderItemContainer tag = tagNamed(QStringLiteral("hist_widen"));
    const FolderItemContainer a = album(QStringLiteral("hist_widen_a"));
    ASSERT_TRUE(m_pManager->registerCurrent(step({favourites})));
    ASSERT_TRUE(m_pManager->registerCurrent(step({tag})));
    // The tag step widened by an album: the album's parent is watched from now on.
    EXPECT_FALSE(m_pManager->registerCurrent(step({tag, a})));
    // Narrowed to the album alone, the step has nothing left once the album is removed; with the
    // tag still in it, it would have stayed.
    EXPECT_FALSE(m_pManager->registerCurrent(step({a})));
    EXPECT_EQ(provider().removeFolder(albums, a), 0);
    EXPECT_EQ(m_pManager->count(), 1);
    ASSERT_EQ(m_pSpy->size(), 1);
    EXPECT_EQ(switched(0)->m_listFolders, FoldersList{favourites});

    // The favourites folder has no catalogue row, yet it never leaves.
    provider().notifyFolder(COvideraDB::FT_KEYWORDS);
    m_pManager->forceValidate();
    EXPECT_EQ(m_pManager->count(), 1);
    EXPECT_EQ(m_pSpy->size(), 1);
}

TEST(HistoryStepTest, AStepLivesAsLongAsItsHandlesAndTravelsByItsName)
{
    // Registration ties the name HISTORY::STEP to the handle type, which the lookup by name below
    // relies on.
    g_registerHistoryStepType();
    auto* pStep = new CStep(tSearchData{{0, QStringLiteral("x")}});
    EXPECT_EQ(pStep->ref(), 1);
    QPointer<CStep> guard(pStep);
    {
        HistoryStepContainer first(pStep, false);
        EXPECT_EQ(pStep->ref(), 1);
        // The variant holds its own copy of the handle, which raises the count from 1 to 2.
        const QVariant v = QVariant::fromValue(first);
        EXPECT_EQ(pStep->ref(), 2);
        EXPECT_EQ(QMetaType::fromName("HISTORY::STEP"), v.metaType());
        EXPECT_TRUE(pStep->isValid());
        EXPECT_FALSE(pStep->isEqual(nullptr));
    }
    // The variant and the handle both ended with the block, taking the count from 2 to 0 and
    // deleting the step. QPointer turns null when its object is destroyed; the raw pointer must
    // not be used from here on.
    EXPECT_TRUE(guard.isNull());
}
