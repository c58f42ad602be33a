// The album tree's model over an in-memory catalogue of 5000 albums: regrouping from date to name (ms, the
// row notifications sent and the albums that changed group), the same list again (no notification), and
// 10^6 data() calls on valid and on stale indexes (ns per call).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

#include "Provider/CContentProvider.h"
#include "Trees/CItem.h"
#include "Trees/CModel.h"
#include "support/BenchMain.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int g_nAlbums = 5000;
// Calls in one round, and also the divisor that turns a round's time into ns per call.
constexpr int g_nDataCalls = 1000000;

// 5000 albums over 60 months, named from 33 letters and the digits.
void fillAlbums(tz::test::CFakeProviderCatalog& catalog)
{
    // The step of 7 shares no factor with the 38 characters here, so the first characters run
    // through the whole string before they repeat.
    const QString strFirst = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЭЮЯ0123456789_");
    QList<quint64> lstIds;
    // Name and month follow from i alone, so each run builds the same catalogue. For i = 13 the
    // index is 91 % 38 = 15, which gives "Рльбом 13", dated February 2006. At i = 60 the months
    // start over, so each month gets 83 or 84 albums.
    for (int i = 0; i < g_nAlbums; ++i)
    {
        const quint64 nId = 1000 + quint64(i);
        const QString strName = strFirst.at((i * 7) % strFirst.size()) + QStringLiteral("льбом %1").arg(i);
        catalog.addFolder(nId, strName, QString(), {COvideraDB::FT_EVENTS});
        // Month (i % 60) of 2005-2009, 20 days in.
        const QDateTime date(QDate(2005 + (i % 60) / 12, 1 + (i % 60) % 12, 20), QTime(12, 0), Qt::UTC);
        catalog.setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(g_dateTimeToFileTime(date)),
                             0);
        lstIds << nId;
    }
    catalog.setListedChildren(COvideraDB::FT_EVENTS, lstIds);
}

// The catalogue must be filled before this call, since the root and its albums are taken from the
// provider.
std::unique_ptr<TREE::CModel_Folder> albumModel(int nSortType)
{
    const FolderItemContainer root = CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS);
    auto pModel = std::make_unique<TREE::CModel_Folder>();
    pModel->init(new TREE::CItem_Folder(g_folderUniqId(root), root, nullptr, pModel.get(), false),
                 COvideraDB::FT_EVENTS);
    // The sort type is set before the forced update, so that the update already builds the rows in
    // the wanted grouping.
    pModel->setData(QModelIndex(), nSortType, TREE_MODEL_SORTING_ROLE);
    pModel->forceItemUpdate(QModelIndex());
    return pModel;
}

// Counts signals, not rows: one signal that covers 50 rows adds 1. Data changes, layout changes
// and model resets are not counted.
struct SRowCounter
{
    // The lambdas hold this, so the counter must stay at its address, uncopied and unmoved, for as
    // long as the model can emit.
    explicit SRowCounter(QAbstractItemModel* pModel)
    {
        QObject::connect(pModel, &QAbstractItemModel::rowsInserted, [this] { ++nRows; });
        QObject::connect(pModel, &QAbstractItemModel::rowsRemoved, [this] { ++nRows; });
        QObject::connect(pModel, &QAbstractItemModel::rowsMoved, [this] { ++nRows; });
    }
    int nRows = 0;
};

// The albums whose group row differs between the two sort types.
int albumsChangingGroup(TREE::CModel_Folder& model, int nFrom, int nTo)
{
    const FolderItemContainer root = CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS);
    const QList<FolderItemContainer> lstAlbums = root.getIface()->childFolders(false);
    int nChanged = 0;
    for (const FolderItemContainer& album : lstAlbums)
    {
        // The group ids are computed from the album and the sort type, not read from the model's
        // rows, so the count can be taken before the regrouping.
        if (TREE::CItem_Folder::virtualParentUniqId(album, nFrom) !=
            TREE::CItem_Folder::virtualParentUniqId(album, nTo))
            ++nChanged;
    }
    return nChanged;
}

// A model can go from date to name only once, so each round builds a fresh one while the timer is
// paused.
void BM_RegroupDateToName(benchmark::State& state)
{
    tz::test::SProviderSetup setup;
    fillAlbums(*setup.pCatalog);
    CContentProvider& provider = CContentProvider::getInstance();
    int nNotifications = 0;
    int nChanged = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pModel = albumModel(QLM::SORT_BY_DATE);
        nChanged = albumsChangingGroup(*pModel, QLM::SORT_BY_DATE, QLM::SORT_BY_NAME);
        SRowCounter counter(pModel.get());
        state.ResumeTiming();
        // Both calls are timed, since the regrouping measured here is the change of sort type
        // together with the notification that follows it.
        pModel->setData(QModelIndex(), QLM::SORT_BY_NAME, TREE_MODEL_SORTING_ROLE);
        provider.notifyFolder(COvideraDB::FT_EVENTS);
        state.PauseTiming();
        // Read before the model is destroyed, so that nothing emitted during its teardown gets
        // into the figure.
        nNotifications = counter.nRows;
        pModel.reset();
        // The timer has to be running when a round ends, because the next one begins by pausing
        // it.
        state.ResumeTiming();
    }
    // Both counters hold the last round's figures, not a sum over the rounds.
    state.counters["row_notifications"] = nNotifications;
    state.counters["albums_changing_group"] = nChanged;
}
BENCHMARK(BM_RegroupDateToName)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ResyncUnchanged(benchmark::State& state)
{
    tz::test::SProviderSetup setup;
    fillAlbums(*setup.pCatalog);
    CContentProvider& provider = CContentProvider::getInstance();
    auto pModel = albumModel(QLM::SORT_BY_NAME);
    SRowCounter counter(pModel.get());
    for (auto _ : state)
        provider.notifyFolder(COvideraDB::FT_EVENTS);
    // A total over all rounds, so one stray notification in any of them shows up as a figure above
    // 0.
    state.counters["row_notifications"] = counter.nRows;
}
BENCHMARK(BM_ResyncUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Every index of the group rows and the albums, in tree order.
QList<QModelIndex> allIndexes(const TREE::CModel_Folder& model)
{
    // Plain indexes, not persistent ones: the model does not update them when its rows change,
    // which is what the stale run relies on.
    QList<QModelIndex> lstIndexes;
    for (int nGroup = 0; nGroup < model.rowCount(); ++nGroup)
    {
        const QModelIndex group = model.index(nGroup, 0);
        lstIndexes << group;
        for (int i = 0; i < model.rowCount(group); ++i)
            lstIndexes << model.index(i, 0, group);
    }
    return lstIndexes;
}

void runDataCalls(benchmark::State& state, bool bStale)
{
    tz::test::SProviderSetup setup;
    fillAlbums(*setup.pCatalog);
    auto pModel = albumModel(QLM::SORT_BY_NAME);
    // Taken before the regrouping below, so the same list serves both the valid and the stale run.
    const QList<QModelIndex> lstIndexes = allIndexes(*pModel);
    if (bStale)
    {
        // Regrouped by date: every index taken before names a row that went.
        pModel->setData(QModelIndex(), QLM::SORT_BY_DATE, TREE_MODEL_SORTING_ROLE);
        CContentProvider::getInstance().notifyFolder(COvideraDB::FT_EVENTS);
    }
    qint64 nNanoseconds = 0;
    int nValid = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < g_nDataCalls; ++i)
        {
            // The position wraps round the list, so the calls are spread evenly over groups and
            // albums. The list must not be empty, as its size is the divisor.
            const QVariant value = pModel->data(lstIndexes.at(i % lstIndexes.size()), TREE_MODEL_UNIQ_ID_ROLE);
            nValid += value.isValid() ? 1 : 0;
        }
        nNanoseconds += timer.nsecsElapsed();
    }
    // Three rounds that take 0.3 s together give 3e8 / (3 * 1e6) = 100 ns.
    state.counters["ns_per_call"] = double(nNanoseconds) / (double(state.iterations()) * g_nDataCalls);
    // Valid answers in an average round, at most 1000000. It tells whether the calls returned data
    // or were turned away.
    state.counters["answered"] = double(nValid) / double(state.iterations());
}

void BM_DataValidIndexes(benchmark::State& state)
{
    runDataCalls(state, false);
}
BENCHMARK(BM_DataValidIndexes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DataStaleIndexes(benchmark::State& state)
{
    runDataCalls(state, true);
}
BENCHMARK(BM_DataStaleIndexes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    // The provider is destroyed while the application object still exists. No event loop runs
    // here, so the deferred deletions have to be delivered by hand.
    CContentProvider::getInstance().destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return nResult;
}
