// The size and favourites filters as entries of the list's description, and the panel that explains an
// empty list: its texts by the folders shown, the search and the filters, its place over the list, and its
// button that switches the filters off through the owning frame's settings.

#include <QLabel>
#include <QPushButton>

#include "InteractionFixture.h"

using namespace tz::test;

namespace
{
// Two numbers decide what the panel says: the pictures the list gets, set by answer(), and the
// pictures there would be without filters, set by setImageCount() for a folder and by nSearchTotal
// for a search. The tests of the messages therefore set both and the filters first, then load,
// repaint and read the panel.
class EmptyListTest : public CInteractionTest
{
protected:
    QString filterEntry(int nKey) const
    {
        return m_pListView->data().stcMetaFolderData.mapFilterData.value(nKey, QStringLiteral("<none>"));
    }
    // The panel after a paint of the list, once the list has loaded.
    void paintLoaded()
    {
        // Loading is asynchronous, so its end is polled for up to 10 seconds. A failed ASSERT
        // leaves this helper alone; the calling test carries on with its own checks.
        ASSERT_TRUE(QTest::qWaitFor(
            [&]
            {
                LIST::CListScene* pScene = m_pListView->listScene();
                return pScene && pScene->metaFolder()->isComplete();
            },
            10000));
        // The merge of the listing runs 100 ms after the query.
        QTest::qWait(150);
        // repaint() paints at once, where update() would merely queue a paint, so the panel can be
        // read as soon as this helper returns.
        m_pListView->viewport()->repaint();
    }
    // Visibility is asked relative to the view, so the answer does not depend on whether the
    // window itself is on screen.
    bool panelShown() const { return m_pListView->emptyListPanel()->isVisibleTo(m_pListView.get()); }
    // A hidden panel reads as an empty text, so a table row can expect "" for no panel even if the
    // label still holds an older message.
    QString panelText() const { return panelShown() ? m_pListView->emptyListLabel()->text() : QString(); }
};

TEST_F(EmptyListTest, FilterKindsAreEntriesOfTheDescriptionAndEachChangeRebuildsTheList)
{
    makeView();
    answer({});
    // The list has to be loaded before the loop, which compares scene pointers and reads the data
    // of the current scene.
    m_pListView->loadFolders({folder(COvideraDB::FT_DESKTOP, 501)});
    struct SCase
    {
        int nKind;
        const char* szEntry;
        bool bRebuilds;
    };
    // The rows build on each other. After 3 has stored "3000,-1", the kinds 4 and -1 leave both
    // the entry and the scene alone; 0 removes the entry and rebuilds, and 7 then changes nothing.
    const QList<SCase> lstCases = {
        {2, "1000,3000", true}, {1, "0,1000", true}, {3, "3000,-1", true}, {4, "3000,-1", false},
        {-1, "3000,-1", false}, {0, "<none>", true}, {7, "<none>", false},
    };
    for (const SCase& c : lstCases)
    {
        LIST::CListScene* pBefore = m_pListView->listScene();
        m_pListView->setFilter(c.nKind);
        EXPECT_EQ(filterEntry(QLM::SF_DIMENSIONS), QLatin1String(c.szEntry)) << c.nKind;
        // The old scene pointer is compared but not followed, as the scene behind it may be gone
        // after a rebuild.
        EXPECT_EQ(m_pListView->listScene() != pBefore, c.bRebuilds) << c.nKind;
        // The scene holds a description of its own, so the entry is checked there as well as in
        // the view.
        EXPECT_EQ(m_pListView->listScene()->sceneData()->stcMetaFolderData.mapFilterData.value(QLM::SF_DIMENSIONS,
                                                                                              QStringLiteral("<none>")),
                  QLatin1String(c.szEntry))
            << c.nKind;
    }
    // Turning the filter on comes first so that both passes are real changes: no entry to "yes",
    // then "yes" back to no entry.
    for (bool bOnly : {true, false})
    {
        LIST::CListScene* pBefore = m_pListView->listScene();
        m_pListView->setFilterOnlyFavour(bOnly);
        EXPECT_EQ(filterEntry(QLM::SF_RATED), bOnly ? QStringLiteral("yes") : QStringLiteral("<none>"));
        EXPECT_NE(m_pListView->listScene(), pBefore);
    }
}

TEST_F(EmptyListTest, SizeCaptionsAndFolderWords)
{
    struct SCaption
    {
        const char* szValue;
        const char* szCaption;
    };
    // The three ranges that setFilter() writes have a caption. A single number, other bounds,
    // three numbers or a part that is no number give an empty one.
    for (const SCaption& c : {SCaption{"0,1000", "только маленькие фото"}, SCaption{"1000,3000", "только средние фото"},
                              SCaption{"3000,-1", "только большие фото"}, SCaption{"1000", ""},
                              SCaption{"10,20", ""}, SCaption{"1,2,3", ""}, SCaption{"0,x", ""}})
        EXPECT_EQ(LIST::CListGraphicsView::_getFilterSizeName(QLatin1String(c.szValue)), QString::fromUtf8(c.szCaption))
            << c.szValue;

    struct SWords
    {
        int nType;
        int nCount;
        const char* szWords;
    };
    // The singular goes with a count of exactly 1; 0 takes the plural, as the second row for type
    // 4 shows. Types 1 and 5 share the folder words, while 6 and 8 give an empty string.
    for (const SWords& c : {SWords{1, 1, "выбранной папке"}, SWords{1, 2, "выбранных папках"},
                            SWords{5, 1, "выбранной папке"}, SWords{2, 1, "выбранном альбоме"},
                            SWords{2, 3, "выбранных альбомах"}, SWords{3, 1, "выбранной дате"},
                            SWords{3, 2, "выбранных датах"}, SWords{4, 1, "выбранной метке"},
                            SWords{4, 0, "выбранных метках"}, SWords{7, 1, "выбранном архиве"},
                            SWords{7, 2, "выбранных архивах"}, SWords{6, 1, ""}, SWords{8, 1, ""}})
        EXPECT_EQ(LIST::CListGraphicsView::getChooseFolderTypeName(c.nType, c.nCount), QString::fromUtf8(c.szWords))
            << c.nType << " " << c.nCount;
}

TEST_F(EmptyListTest, TheMessageSaysWhyTheListIsEmpty)
{
    struct SCase
    {
        const char* szWhat;
        QList<std::pair<int, quint64>> lstFolders; // empty: a search
        int nWithoutFilter;
        int nSize;
        bool bFavour;
        const char* szMessage; // empty: no panel
        bool bButton;
    };
    // The count before the filters picks the message. With 3 pictures and the favourites filter it
    // names the filter and offers the button; with 1 the wording turns singular; with 0 it reports
    // an empty tag although two filters are set, and offers no button. Type 6 shows no panel, with
    // or without pictures behind the filter.
    const QList<SCase> lstCases = {
        {"three pictures, none a favourite", {{1, 501}}, 3, 0, true,
         "В выбранной папке есть изображения, однако ни одно из них не соотвествует фильтру 'только любимые фото'",
         true},
        {"one picture, both filters", {{1, 502}}, 1, 2, true,
         "В выбранной папке есть изображение, однако оно не соотвествует фильтрам 'только средние фото' и 'только "
         "любимые фото'",
         true},
        {"size filter alone", {{2, 603}}, 5, 3, false,
         "В выбранном альбоме есть изображения, однако ни одно из них не соотвествует фильтру 'только большие фото'",
         true},
        {"an empty album", {{2, 601}}, 0, 0, false, "В выбранном альбоме нет ни одного изображения", false},
        {"two empty dates", {{3, 701}, {3, 702}}, 0, 0, false, "В выбранных датах нет ни одного изображения", false},
        {"filters over an empty tag", {{4, 801}}, 0, 1, true, "В выбранной метке нет ни одного изображения", false},
        {"a search without result", {}, 0, 0, false, "Не найдено ни одного изображения", false},
        {"a search filtered out", {}, 4, 1, false,
         "Найдены изображения соответствующие критериям поиска, однако ни одно из них не соотвествует фильтру "
         "'только маленькие фото'",
         true},
        {"the services root", {{6, 6}}, 0, 0, false, "", false},
        {"the services root with a filter", {{6, 6}}, 2, 0, true, "", false},
    };
    // One view serves all rows, so each row sets both filters anew and nothing carries over from
    // the row before.
    makeView();
    for (const SCase& c : lstCases)
    {
        // This total answers queries that carry a search map and no filter map; folder rows get
        // their count from setImageCount() below.
        m_pCatalog->nSearchTotal = c.nWithoutFilter;
        answer({});
        m_pListView->setFilter(c.nSize);
        m_pListView->setFilterOnlyFavour(c.bFavour);
        if (c.lstFolders.isEmpty())
            m_pListView->loadSearchingRequest({{QLM::SF_TEXT, QString::fromUtf8(c.szWhat)}});
        else
        {
            QList<FolderItemContainer> lstFolders;
            for (const auto& [nType, nId] : c.lstFolders)
            {
                lstFolders << folder(nType, nId);
                // The total is shared out by whole division. The one row with two folders has 0,
                // so nothing is lost; 3 pictures over two folders would count as 1 + 1.
                catalog().setImageCount(nId, c.nWithoutFilter / int(c.lstFolders.count()));
            }
            m_pListView->loadFolders(lstFolders, true);
        }
        // Nothing while the list loads: the panel does not flash before the pictures come.
        m_pListView->viewport()->repaint();
        EXPECT_FALSE(panelShown()) << c.szWhat;
        paintLoaded();
        EXPECT_EQ(panelText(), QString::fromUtf8(c.szMessage)) << c.szWhat;
        if (!panelShown())
            continue;
        EXPECT_EQ(m_pListView->emptyListButtons()->isVisibleTo(m_pListView->emptyListPanel()), c.bButton) << c.szWhat;
        // The label wraps in just those rows that have the button, which are also the ones with
        // the long texts.
        EXPECT_EQ(m_pListView->emptyListLabel()->wordWrap(), c.bButton) << c.szWhat;
    }

    // An empty answer of a busy catalogue says so, for a folder and a search alike, with no filter button.
    m_pCatalog->bQueryBusy = true;
    answer({});
    // The last row left nSearchTotal at 2, so with this filter on the search looks like one that
    // was filtered out. The busy message has to win over that one.
    m_pListView->setFilterOnlyFavour(true);
    for (const bool bSearch : {false, true})
    {
        if (bSearch)
            m_pListView->loadSearchingRequest({{QLM::SF_TEXT, QStringLiteral("busy")}});
        else
            m_pListView->loadFolders({folder(COvideraDB::FT_DESKTOP, 505)}, true);
        paintLoaded();
        EXPECT_EQ(panelText(), QStringLiteral("Каталог занят другой программой. Повторите позже.")) << bSearch;
        EXPECT_FALSE(m_pListView->emptyListButtons()->isVisibleTo(m_pListView->emptyListPanel())) << bSearch;
    }
    m_pCatalog->bQueryBusy = false;

    // Pictures listed: the panel goes.
    answer(range(100, 2));
    m_pListView->setFilter(0);
    m_pListView->setFilterOnlyFavour(false);
    m_pListView->loadFolders({folder(COvideraDB::FT_DESKTOP, 501)}, true);
    waitListed(2);
    m_pListView->viewport()->repaint();
    EXPECT_FALSE(panelShown());
}

TEST_F(EmptyListTest, ThePanelIsCentredAndClippedAndItsButtonTurnsTheFramesFiltersOff)
{
    struct SCase
    {
        QLM::FRAMEID eFrame;
        QLM::THUMBNAIL_MODE eMode;
        int nGroup; // 0: none written
    };
    // The frame given to makeView() decides which settings group the button writes to. The third
    // frame has none, so both groups must stay as they were.
    const QList<SCase> lstCases = {{QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, CSettings::SETTING_WND_BROWSER},
                                   {QLM::FRAME_IMPORT, QLM::THUMB_IMPORT, CSettings::SETTING_WND_IMPORT},
                                   {QLM::FRAME_IMZEL, QLM::THUMB_EXPORT, 0}};
    const QList<CSettings::SETTING_ID> lstGroups = {CSettings::SETTING_WND_BROWSER, CSettings::SETTING_WND_IMPORT};
    // The settings outlive the test, so the old values are kept, two entries per group with
    // favourites first, and written back at the end.
    QList<QVariant> lstSaved;
    for (CSettings::SETTING_ID eGroup : lstGroups)
        lstSaved << settings().value(eGroup, QStringLiteral("all_filter_only_favor"))
                 << settings().value(eGroup, QStringLiteral("all_filter_type"));
    for (const SCase& c : lstCases)
    {
        for (CSettings::SETTING_ID eGroup : lstGroups)
        {
            // Both groups start with their filters on, so that a write to the wrong group shows up
            // as a change.
            settings().setValue(eGroup, QStringLiteral("all_filter_only_favor"), true);
            settings().setValue(eGroup, QStringLiteral("all_filter_type"), 2);
        }
        // A narrow list: the panel keeps inside it.
        makeView(c.eFrame, c.eMode, 260, 140);
        m_pCatalog->nSearchTotal = -1;
        catalog().setImageCount(501, 3);
        answer({});
        m_pListView->setFilterOnlyFavour(true);
        m_pListView->loadFolders({folder(COvideraDB::FT_DESKTOP, 501)}, true);
        paintLoaded();
        ASSERT_TRUE(panelShown()) << c.eFrame;
        const QRect rcPanel = m_pListView->emptyListPanel()->geometry();
        EXPECT_TRUE(m_pListView->rect().contains(rcPanel)) << c.eFrame;
        // Centres are whole pixels, so odd and even sizes can differ by one; a total offset of 1
        // over both axes is accepted.
        EXPECT_LE((rcPanel.center() - m_pListView->rect().center()).manhattanLength(), 1) << c.eFrame;

        // The lookup goes by object name, so the button in the panel has to keep the name
        // pushButton.
        m_pListView->emptyListPanel()->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        for (CSettings::SETTING_ID eGroup : lstGroups)
        {
            // For the browser frame, the browser group goes from true and 2 to false and 0, while
            // the import group keeps true and 2.
            const bool bWritten = eGroup == c.nGroup;
            EXPECT_EQ(settings().value(eGroup, QStringLiteral("all_filter_only_favor")).toBool(), !bWritten)
                << c.eFrame << " " << eGroup;
            EXPECT_EQ(settings().value(eGroup, QStringLiteral("all_filter_type")).toInt(), bWritten ? 0 : 2)
                << c.eFrame << " " << eGroup;
        }
        // The list keeps its own filters: the frame switches them off on hearing the settings.
        EXPECT_EQ(filterEntry(QLM::SF_RATED), QStringLiteral("yes"));
    }
    for (int i = 0; i < lstGroups.count(); ++i)
    {
        // Group i has its values at 2 * i and 2 * i + 1, so the second group reads entries 2 and
        // 3.
        settings().setValue(lstGroups[i], QStringLiteral("all_filter_only_favor"), lstSaved[2 * i]);
        settings().setValue(lstGroups[i], QStringLiteral("all_filter_type"), lstSaved[2 * i + 1]);
    }
}

TEST_F(EmptyListTest, TheArchiveListShowsItsOwnText)
{
    makeView(QLM::FRAME_PELTO_FILES, QLM::THUMB_EXPORT);
    // No folder is loaded: the text given to the view is enough for the panel to appear at the
    // next paint. The label wraps here without a button beside it.
    m_pListView->setEmptyText(QStringLiteral("На Пелто пока нет ваших файлов"), true);
    m_pListView->viewport()->repaint();
    EXPECT_EQ(panelText(), QStringLiteral("На Пелто пока нет ваших файлов"));
    EXPECT_TRUE(m_pListView->emptyListLabel()->wordWrap());
    EXPECT_FALSE(m_pListView->emptyListButtons()->isVisibleTo(m_pListView->emptyListPanel()));
}
} // namespace
