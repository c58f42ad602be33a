// The tree model over an in-memory catalogue: roles, flags, the filter and sorting roles, the drag data and
// the restore requests.

#include <QAbstractItemModelTester>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TreeFixture.h"
#include "support/FakeProviderCatalog.h"

using namespace tz::test;

namespace
{
// The FT_ values serve twice in these tests: as parent ids under which albums and tags are put
// into the fake catalogue, and as the type passed to root() to get the folder item a model is
// built on.
constexpr quint64 c_nAlbums = COvideraDB::FT_EVENTS;
constexpr quint64 c_nTags = COvideraDB::FT_KEYWORDS;

// Each test fills the fake catalogue first and builds its model afterwards, since loading reads
// the rows from the children listed at that moment. Adding a folder with a parent is not enough to
// give it a row: setListedChildren must name it too.
class TreeModelTest : public CProviderTest
{
protected:
    FolderItemContainer root(int nType) { return provider().rootFolders(nType); }
    // An album tree grouped by name over the albums, loaded.
    std::unique_ptr<TREE::CModel_Folder> albumTree()
    {
        auto pModel = makeTreeModel(root(COvideraDB::FT_EVENTS), false);
        // The sorting is set before the load because the role alone moves no rows; the grouping is
        // applied when the children are next synchronised.
        pModel->setData(QModelIndex(), QLM::SORT_BY_NAME, TREE_MODEL_SORTING_ROLE);
        // This loads the top rows before it returns, so callers look up rows by id at once,
        // without waiting.
        pModel->forceItemUpdate(QModelIndex());
        return pModel;
    }
};

// Restores the process's time zone when it goes.
class CTimeZoneSwitch
{
public:
    // Both members are initialised before the body overwrites TZ, so they hold the earlier state.
    // The flag is needed because qgetenv gives an empty array both for an unset variable and for
    // one set to nothing.
    explicit CTimeZoneSwitch(const char* szZone) : m_baOld(qgetenv("TZ")), m_bHadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", szZone);
        // The C library keeps its own copy of the zone settings, so it has to be told to read TZ
        // again after each change.
        tzset();
    }
    ~CTimeZoneSwitch()
    {
        // An unset variable must be removed again, not set to empty text: an empty TZ has a
        // meaning of its own.
        if (m_bHadOld)
            qputenv("TZ", m_baOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_baOld;
    bool m_bHadOld;
};

// One table checks three kinds of index against the same roles: album rows, a group row that has
// no folder behind it, and the invalid index. One album has a count, a place and a date; the other
// has none of them, which covers the empty answers.
TEST_F(TreeModelTest, RolesOfFolderGroupAndMissingRows)
{
    catalog().addFolder(40, QStringLiteral("Море"), QString(), {c_nAlbums});
    catalog().addFolder(41, QStringLiteral("Мост"), QString(), {c_nAlbums});
    catalog().setImageCount(40, 12);
    catalog().setFolderPlace(40, QStringLiteral("Ялта"));
    // The value counts 100-nanosecond steps since 1601. Divided by 10,000,000 and less
    // 11,644,473,600 seconds it gives 1,241,481,600 in Unix time, which is exactly midnight UTC on
    // 5 May 2009.
    catalog().setMetadataW(40, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QStringLiteral("128859552000000000"), 0);
    catalog().setListedChildren(c_nAlbums, {40, 41});
    auto pModel = albumTree();
    const QModelIndex sea = pModel->index(QStringLiteral("40"));
    const QModelIndex bridge = pModel->index(QStringLiteral("41"));
    // Both album names begin with "М", so they share this one group row. That is why its child
    // count is 2 and the albums are at level 2, below the group at level 1.
    const QModelIndex group = pModel->index(QStringLiteral("М"));
    ASSERT_TRUE(sea.isValid() && bridge.isValid() && group.isValid());

    const struct
    {
        QModelIndex index;
        int nRole;
        // QVariant() means that the role has no value for the index, while QString() means a valid
        // but empty text. A group row, for example, has an empty date but no folder id at all.
        QVariant expected;
    } aCases[] = {
        {sea, Qt::DisplayRole, QStringLiteral("Море (12)")},
        {sea, Qt::EditRole, QStringLiteral("Море")},
        {sea, TREE_MODEL_NAME_ROLE, QStringLiteral("Море")},
        {sea, TREE_MODEL_IMAGES_COUNT_ROLE, 12},
        {sea, TREE_MODEL_HAS_FOLDER_ROLE, true},
        {sea, TREE_MODEL_CHILDS_COUNT_ROLE, 0},
        {sea, TREE_MODEL_EVENT_PLACE_ROLE, QStringLiteral("Ялта")},
        {sea, TREE_MODEL_LEVEL_ROLE, 2},
        {sea, TREE_MODEL_FOLDER_ID_ROLE, QVariant::fromValue<quint64>(40)},
        {sea, TREE_MODEL_UNIQ_ID_ROLE, QStringLiteral("40")},
        {sea, TREE_MODEL_FILTER_ROLE, QVariant()},
        {sea, TREE_MODEL_SORTING_ROLE, QVariant()},
        {sea, TREE_MODEL_RESERVED_ROLE, QVariant()},
        {bridge, Qt::DisplayRole, QStringLiteral("Мост")},
        {bridge, TREE_MODEL_EVENT_DATE_ROLE, QString()},
        {group, Qt::DisplayRole, QStringLiteral("М")},
        {group, TREE_MODEL_IMAGES_COUNT_ROLE, 0},
        {group, TREE_MODEL_HAS_FOLDER_ROLE, false},
        {group, TREE_MODEL_CHILDS_COUNT_ROLE, 2},
        {group, TREE_MODEL_LEVEL_ROLE, 1},
        {group, TREE_MODEL_EVENT_DATE_ROLE, QString()},
        {group, TREE_MODEL_FULL_PATH_ROLE, QString()},
        {group, TREE_MODEL_FOLDER_ID_ROLE, QVariant()},
        {group, TREE_MODEL_UNIQ_ID_ROLE, QStringLiteral("М")},
        {QModelIndex(), Qt::DisplayRole, QVariant()},
        {QModelIndex(), TREE_MODEL_UNIQ_ID_ROLE, QVariant()},
    };
    for (const auto& c : aCases)
    {
        const QVariant value = pModel->data(c.index, c.nRole);
        // Validity is compared on its own first, so that an empty text cannot pass for a missing
        // value. The contents are compared only where a value is expected.
        EXPECT_EQ(value.isValid(), c.expected.isValid()) << c.nRole << " " << qPrintable(pModel->uniqID(c.index));
        if (c.expected.isValid())
        {
            EXPECT_EQ(value, c.expected) << c.nRole << " " << qPrintable(value.toString());
        }
    }
    // The event date is the stored file time's calendar date, whatever the local zone.
    for (const char* szZone : {"UTC", "Europe/Moscow", "America/Los_Angeles"})
    {
        // Los Angeles is the telling case: the stored moment is midnight UTC, which is still 17:00
        // on 4 May there, so a conversion to local time would show the wrong day. The switch lives
        // for one pass and puts the old zone back before the next.
        CTimeZoneSwitch zone(szZone);
        EXPECT_EQ(pModel->data(sea, TREE_MODEL_EVENT_DATE_ROLE), QVariant(QStringLiteral("5 мая 2009"))) << szZone;
    }
}

// The filter is a property of the whole tree, written and read through the invalid index. The test
// narrows the rows, empties them and brings them back, with the model tester watching each change.
TEST_F(TreeModelTest, TheFilterRoleStoresTheTextAndFiltersTheTagRoot)
{
    catalog().addFolder(50, QStringLiteral("cat"), QString(), {c_nTags});
    catalog().addFolder(51, QStringLiteral("dog"), QString(), {c_nTags});
    catalog().setListedChildren(c_nTags, {50, 51});
    auto pModel = makeTreeModel(root(COvideraDB::FT_KEYWORDS), false);
    pModel->forceItemUpdate(QModelIndex());
    // The tester is attached after the first load, so it checks the changes made by the filter; in
    // fatal mode an inconsistency ends the run.
    QAbstractItemModelTester tester(pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row "8" comes first although the catalogue listing names only 50 and 51.
    EXPECT_EQ(childIds(*pModel), (QStringList{"8", "50", "51"}));
    CRowLog log(pModel.get());

    // "do" matches "dog" but not "cat", and row "8" leaves with the tags that do not match.
    EXPECT_TRUE(pModel->setData(QModelIndex(), QStringLiteral("do"), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(pModel->data(QModelIndex(), TREE_MODEL_FILTER_ROLE), QVariant(QStringLiteral("do")));
    EXPECT_FALSE(pModel->data(pModel->index(0, 0), TREE_MODEL_FILTER_ROLE).isValid());
    EXPECT_EQ(childIds(*pModel), QStringList{"51"});
    // A filter that leaves the root without rows resets the model.
    log.m_lstEvents.clear();
    // Only row 51 is left from the filter before, so the log holds a single removal, of row 0,
    // followed by the reset. The log was cleared so that the earlier removals do not count.
    EXPECT_TRUE(pModel->setData(QModelIndex(), QStringLiteral("zz"), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(log.m_lstEvents, (QStringList{"remove 0", "reset"}));
    EXPECT_EQ(pModel->rowCount(), 0);
    EXPECT_FALSE(pModel->hasChildren());
    // An empty text lifts the filter, and row "8" returns to its place ahead of the tags.
    EXPECT_TRUE(pModel->setData(QModelIndex(), QString(), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(childIds(*pModel), (QStringList{"8", "50", "51"}));

    // Over a virtual root the text is kept, and nothing is filtered.
    auto pDisk = makeTreeModel(root(COvideraDB::FT_DESKTOP), true);
    // False does not mean that the text was refused: the next check reads it back. It tells that
    // the rows were not filtered.
    EXPECT_FALSE(pDisk->setData(QModelIndex(), QStringLiteral("x"), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(pDisk->data(QModelIndex(), TREE_MODEL_FILTER_ROLE), QVariant(QStringLiteral("x")));
    EXPECT_EQ(childIds(*pDisk), QStringList{"1"});
}

TEST_F(TreeModelTest, TheSortingRoleRegroupsOnTheNextResync)
{
    catalog().addFolder(60, QStringLiteral("Лето"), QString(), {c_nAlbums});
    catalog().setListedChildren(c_nAlbums, {60});
    auto pModel = albumTree();
    CRowLog log(pModel.get());
    // The call succeeds but emits no row signals, and the album stays under its letter. The new
    // order waits for the next resync of the root.
    EXPECT_TRUE(pModel->setData(QModelIndex(), QLM::SORT_BY_PLACE, TREE_MODEL_SORTING_ROLE));
    EXPECT_TRUE(log.m_lstEvents.isEmpty());
    EXPECT_EQ(childIds(*pModel), QStringList{"Л"});
    EXPECT_FALSE(pModel->data(QModelIndex(), TREE_MODEL_SORTING_ROLE).isValid());
    // The notice resyncs the rows before it returns. Album 60 has no place set, so its group
    // changes from "Л" to the one for albums without a place.
    provider().notifyFolder(c_nAlbums);
    EXPECT_EQ(childIds(*pModel), QStringList{"Место не указано"});
}

TEST_F(TreeModelTest, FlagsByTreeAndRow)
{
    catalog().addFolder(70, QStringLiteral("Море"), QString(), {c_nAlbums});
    catalog().setListedChildren(c_nAlbums, {70});
    catalog().addFolder(71, QStringLiteral("cat"), QString(), {c_nTags});
    catalog().setListedChildren(c_nTags, {71});
    const QString strDir = QDir::cleanPath(m_oDir.path());
    // The three desktop children differ in the kind of path, which decides whether the row can be
    // renamed: an ordinary directory can, a "::{...}" name and "/" cannot.
    catalog().addFolder(72, QStringLiteral("pictures"), strDir, {COvideraDB::FT_DESKTOP});
    catalog().addFolder(73, QStringLiteral("Компьютер"), QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"),
                        {COvideraDB::FT_DESKTOP});
    catalog().addFolder(74, QStringLiteral("/"), QStringLiteral("/"), {COvideraDB::FT_DESKTOP});
    catalog().setListedChildren(COvideraDB::FT_DESKTOP, {72, 73, 74});

    auto pAlbums = albumTree();
    auto pTags = makeTreeModel(root(COvideraDB::FT_KEYWORDS), false);
    pTags->forceItemUpdate(QModelIndex());
    auto pDisk = makeTreeModel(root(COvideraDB::FT_DESKTOP), true);
    // The disk tree has a visible row "1" above the catalogue's folders, so that row is the one to
    // load. In the other two trees the folders hang from the invisible root, hence the invalid
    // index there.
    pDisk->forceItemUpdate(pDisk->index(QStringLiteral("1")));

    const Qt::ItemFlags eRow = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Qt::ItemFlags eDnd = Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const struct
    {
        const TREE::CModel_Folder* pModel;
        const char* szId;
        Qt::ItemFlags eFlags;
    } aCases[] = {
        {pAlbums.get(), "70", eRow | eDnd},                    // albums are never edited in place
        {pAlbums.get(), "М", Qt::ItemIsEnabled},               // a group row is not selectable
        {pTags.get(), "71", eRow | eDnd | Qt::ItemIsEditable}, // a tag that can go
        {pTags.get(), "8", eRow | eDnd},                       // favourites
        {pDisk.get(), "1", eRow | eDnd},                       // the desktop root
        {pDisk.get(), "72", eRow | eDnd | Qt::ItemIsEditable}, // a plain directory
        {pDisk.get(), "73", eRow | eDnd},                      // a pseudo-folder
        {pDisk.get(), "74", eRow | eDnd},                      // a mount root
    };
    for (const auto& c : aCases)
    {
        const QModelIndex index = c.pModel->index(QString::fromUtf8(c.szId));
        // A missing row has to stop the test here, because flags() of an invalid index gives an
        // empty set and the failure would look like wrong flags.
        ASSERT_TRUE(index.isValid()) << c.szId;
        EXPECT_EQ(c.pModel->flags(index), c.eFlags) << c.szId;
    }
    EXPECT_EQ(pAlbums->flags(QModelIndex()), Qt::NoItemFlags);
}

// What a tree gives out and what it accepts are different formats, so a drag begun in a tree is
// refused when dropped on one.
TEST_F(TreeModelTest, DragsCarryTheRowTextsOnlyAndNoTreeTakesThem)
{
    catalog().addFolder(80, QStringLiteral("Море"), QString(), {c_nAlbums});
    catalog().setImageCount(80, 3);
    catalog().setListedChildren(c_nAlbums, {80});
    auto pModel = albumTree();
    // The invalid index in the list adds nothing: the expected data holds one text only. The
    // caller owns the returned object, so it goes into a unique_ptr.
    std::unique_ptr<QMimeData> pMime(pModel->mimeData({pModel->index(QStringLiteral("80")), QModelIndex()}));
    ASSERT_TRUE(pMime);
    EXPECT_EQ(pMime->formats(), QStringList{"application/vnd.text.list"});
    // The data is a big-endian byte length followed by the text in UTF-16, high byte first. "Море
    // (3)" has 8 characters, so 16 bytes, or 0x10. The size 4 is passed explicitly because the
    // literal begins with zero bytes, which would otherwise end it.
    QByteArray baExpected("\x00\x00\x00\x10", 4);
    for (const QChar ch : QStringLiteral("Море (3)"))
        baExpected += char(ch.unicode() >> 8) + QByteArray(1, char(ch.unicode() & 0xFF));
    EXPECT_EQ(pMime->data(QStringLiteral("application/vnd.text.list")), baExpected);
    EXPECT_EQ(pModel->mimeTypes(), QStringList{"image/indexes"});
    EXPECT_EQ(pModel->supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_FALSE(pModel->dropMimeData(pMime.get(), Qt::CopyAction, -1, -1, pModel->index(QStringLiteral("80"))));
    EXPECT_FALSE(pModel->dropMimeData(nullptr, Qt::CopyAction, -1, -1, pModel->index(QStringLiteral("80"))));
}

// Requests are recorded by restore_setupFolders and then fetched per parent index, for the rows
// directly below it. The kinds differ in how long they last: selection can be taken repeatedly,
// editing once.
TEST_F(TreeModelTest, RestoreRequestsWaitInTheModelUntilCleared)
{
    catalog().addFolder(90, QStringLiteral("Лето"), QString(), {c_nAlbums});
    catalog().addFolder(91, QStringLiteral("Осень"), QString(), {c_nAlbums});
    // Album 91 is in the catalogue but not listed, so it gets no row; the last part of the test
    // depends on that.
    catalog().setListedChildren(c_nAlbums, {90});
    auto pModel = albumTree();
    const QModelIndex group = pModel->index(QStringLiteral("Л"));
    const QModelIndex summer = pModel->index(QStringLiteral("90"));
    const QStringList lstSequence = pModel->restore_generateSequence(summer);
    // A sequence runs from the root's id through the group key to the folder's own id. The next
    // check gets the same list from the folder item instead of its row.
    EXPECT_EQ(lstSequence, (QStringList{"2", "Л", "90"}));
    EXPECT_EQ(pModel->restore_generateSequence(provider().folderItem(90, root(COvideraDB::FT_EVENTS))), lstSequence);

    ASSERT_TRUE(pModel->restore_setupFolders(lstSequence, true));
    // The target is an album inside the group, so the group is what must be expanded under the
    // root.
    EXPECT_EQ(pModel->restore_takeItems(QModelIndex(), TREE::CModel_Folder::TAKE_EXPAND), QList<QModelIndex>{group});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(pModel->restore_takeItems(group, TREE::CModel_Folder::TAKE_SELECT), QList<QModelIndex>{summer});
    EXPECT_TRUE(pModel->restore_takeItems(group, TREE::CModel_Folder::TAKE_EDIT).isEmpty());
    // The edit request is handed out only after the album has become the current one, and taking
    // it uses it up.
    pModel->setCurrent(QStringLiteral("90"));
    EXPECT_EQ(pModel->restore_takeItems(group, TREE::CModel_Folder::TAKE_EDIT), QList<QModelIndex>{summer});
    EXPECT_TRUE(pModel->restore_takeItems(group, TREE::CModel_Folder::TAKE_EDIT).isEmpty());
    // Reading the flag also clears it, so a second caller gets false.
    EXPECT_TRUE(pModel->takeRestoreFlag());
    EXPECT_FALSE(pModel->takeRestoreFlag());
    pModel->restore_clear();
    for (const auto eWhat : {TREE::CModel_Folder::TAKE_EXPAND, TREE::CModel_Folder::TAKE_SELECT})
        EXPECT_TRUE(pModel->restore_takeItems(group, eWhat).isEmpty());
    EXPECT_TRUE(pModel->restore_takeItems(QModelIndex(), TREE::CModel_Folder::TAKE_EXPAND).isEmpty());

    // A folder gone from the catalogue records nothing.
    EXPECT_FALSE(pModel->restore_setupFolders({"2", "Л", "999"}, true));
    EXPECT_FALSE(pModel->restore_setupFolders({}, true));
    EXPECT_FALSE(pModel->takeRestoreFlag());
    EXPECT_TRUE(pModel->restore_takeItems(group, TREE::CModel_Folder::TAKE_SELECT).isEmpty());

    // An album not loaded yet is named through its catalogue parent and its group key.
    EXPECT_EQ(pModel->restore_generateSequence(provider().folderItem(91, root(COvideraDB::FT_EVENTS))),
              (QStringList{"2", "О", "91"}));
    // A sequence can be made for a folder without a row, but it leads to no index until the row is
    // loaded. The other two fail because "4" is not this tree's root, and because "2" alone names
    // the invisible root, which has no valid index.
    EXPECT_FALSE(pModel->restore_Sequence2Index({"2", "О", "91"}).isValid());
    EXPECT_FALSE(pModel->restore_Sequence2Index({"4", "Л", "90"}).isValid());
    EXPECT_FALSE(pModel->restore_Sequence2Index({"2"}).isValid());
}

TEST_F(TreeModelTest, SequencesOfLoadedRowsLeadBackToTheirRows)
{
    const QString strDir = QDir::cleanPath(m_oDir.path());
    // Only "b" is created on the disk. Folder 102 is known to the catalogue, but its directory
    // "gone" does not exist.
    ASSERT_TRUE(QDir().mkpath(strDir + QStringLiteral("/b")));
    catalog().addFolder(100, QStringLiteral("a"), strDir, {COvideraDB::FT_DESKTOP});
    catalog().addFolder(101, QStringLiteral("b"), strDir + QStringLiteral("/b"), {100});
    catalog().addFolder(102, QStringLiteral("c"), strDir + QStringLiteral("/gone"), {100});
    catalog().addFolder(103, QStringLiteral("Сеть"), QStringLiteral("::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"),
                        {COvideraDB::FT_DESKTOP});
    catalog().setListedChildren(COvideraDB::FT_DESKTOP, {100, 103});
    catalog().setListedChildren(100, {101, 102});
    auto pModel = makeTreeModel(root(COvideraDB::FT_DESKTOP), true);
    // Parents are loaded first: row "100" can be found only after the children of "1" are in the
    // model.
    pModel->forceItemUpdate(pModel->index(QStringLiteral("1")));
    pModel->forceItemUpdate(pModel->index(QStringLiteral("100")));
    for (const char* szId : {"1", "100", "101", "102", "103"})
    {
        const QModelIndex index = pModel->index(QString::fromLatin1(szId));
        const QStringList lstSequence = pModel->restore_generateSequence(index);
        EXPECT_EQ(lstSequence.first(), QStringLiteral("__v_Root_1"));
        EXPECT_EQ(pModel->restore_Sequence2Index(lstSequence), index) << szId;
    }
    // In the disk tree the target must be on the disk; a pseudo-folder counts by its name.
    const struct
    {
        const char* szId;
        // 101 has a directory, 102 has lost its own, 103 is a pseudo-folder with no directory to
        // look for, and 12345 is not in the catalogue.
        bool bRecorded;
    } aCases[] = {{"101", true}, {"102", false}, {"103", true}, {"12345", false}};
    for (const auto& c : aCases)
    {
        // Requests stay in the model until cleared, so without this the count for 102 would still
        // include the one recorded for 101.
        pModel->restore_clear();
        // For 101 the list leaves out its parent 100, and the request is recorded all the same:
        // here the outcome depends on the last id.
        const QStringList lstSequence = {"__v_Root_1", "1", QString::fromLatin1(c.szId)};
        EXPECT_EQ(pModel->restore_setupFolders(lstSequence, false), c.bRecorded) << c.szId;
        EXPECT_EQ(pModel->restore_takeItems(QModelIndex(), TREE::CModel_Folder::TAKE_EXPAND).size(),
                  c.bRecorded ? 1 : 0)
            << c.szId;
    }
}

TEST_F(TreeModelTest, IndexesOfUnknownIdsRowsAndColumnsAreInvalid)
{
    catalog().addFolder(110, QStringLiteral("x"), QString(), {c_nTags});
    catalog().setListedChildren(c_nTags, {110});
    auto pModel = makeTreeModel(root(COvideraDB::FT_KEYWORDS), false);
    pModel->forceItemUpdate(QModelIndex());
    EXPECT_FALSE(pModel->index(QStringLiteral("777")).isValid());
    EXPECT_FALSE(pModel->index(QStringLiteral("4")).isValid());
    // The tree has two rows, "8" and "110", so 2 is the first row past the end, and column 1 is
    // past the only column.
    EXPECT_FALSE(pModel->index(2, 0).isValid());
    EXPECT_FALSE(pModel->index(-1, 0).isValid());
    EXPECT_FALSE(pModel->index(0, 1).isValid());
    EXPECT_EQ(pModel->columnCount(), 1);
    // An index of another model names nothing here.
    auto pOther = makeTreeModel(root(COvideraDB::FT_KEYWORDS), false);
    pOther->forceItemUpdate(QModelIndex());
    // The index is valid in its own model, where it names tag 110. This model must recognise it as
    // foreign and not answer for its own row at the same position.
    EXPECT_EQ(pModel->rowCount(pOther->index(1, 0)), 0);
    EXPECT_TRUE(pModel->uniqID(pOther->index(1, 0)).isEmpty());

    // A model that was never given a root must still answer as an empty one, and a null root is
    // refused.
    TREE::CModel_Folder empty;
    EXPECT_FALSE(empty.index(0, 0).isValid());
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_FALSE(empty.init(nullptr, 2));
    // A second root is refused and the tree keeps its kind.
    auto* pExtra = new TREE::CItem(QStringLiteral("x"), nullptr, false);
    // The refused item stays with the caller, which is why the test deletes it. The type passed
    // along is dropped too, so the model remains a tag tree with its rows intact.
    EXPECT_FALSE(pModel->init(pExtra, COvideraDB::FT_EVENTS));
    delete pExtra;
    EXPECT_EQ(pModel->rootFolderType(), COvideraDB::FT_KEYWORDS);
    EXPECT_EQ(childIds(*pModel), (QStringList{"8", "110"}));
}
} // namespace
