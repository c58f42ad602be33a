// The picture query and the common folders of a selection over a synthetic catalogue of 100 000
// pictures in 2000 folders with 1000 tags and 200 albums (and one large folder of 5000 of those pictures):
// p50 and p95 per call, and the query plans.
// The catalogue has no planner statistics, as a user's has none; "--analyze" runs ANALYZE after filling,
// to compare the plans the engine then chooses.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stack>
#include <vector>

#include "DB/CImageQueryBuilder.h"
#include "DB/COvideraDB.h"

namespace
{
// The ids form adjoining blocks: folders 1001 to 3000, tags 3001 to 4000, albums 4001 to 4200 and
// the large folder 4201. Each start is derived from the block before, so changing a count moves
// the later blocks without overlap.
constexpr int PICTURES = 100000;
constexpr int FOLDERS = 2000;
constexpr int TAGS = 1000;
constexpr int ALBUMS = 200;
constexpr quint64 FIRST_FOLDER = 1001;
constexpr quint64 FIRST_TAG = FIRST_FOLDER + FOLDERS;
constexpr quint64 FIRST_ALBUM = FIRST_TAG + TAGS;
// Every twentieth picture is also in one large folder.
constexpr quint64 LARGE_FOLDER = FIRST_ALBUM + ALBUMS;
// 100,000 / 20 gives the large folder 5,000 pictures, the count BM_LargeFolderAgainstBareSql
// checks against.
constexpr int LARGE_STEP = 20;

// One catalogue for every benchmark, built on first use in a data folder of its own.
class CSyntheticCatalog
{
public:
    // The first call builds and fills the catalogue, which takes far longer than a query.
    // s_bAnalyze has to be set before it, as fill() reads the flag once.
    static CSyntheticCatalog& instance()
    {
        static CSyntheticCatalog s_catalog;
        return s_catalog;
    }
    COvideraDB& db() { return *m_pDb; }

private:
    CSyntheticCatalog()
    {
        // The data folder must be redirected before the database object exists, so that the
        // catalogue is made in the temporary directory and not in the user's profile.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_oRoot.path()));
        COvideraDB::SOptions o;
        o.bMonitor = false;
        m_pDb = std::make_unique<COvideraDB>(o);
        fill();
    }
    // A failed statement is reported on stderr with its first 120 characters, and the fill goes on
    // with the next one.
    void run(const QString& strSql)
    {
        if (m_pDb->execW(COvideraDB::DBC_MAIN, strSql) != SQLITE_OK)
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(strSql.left(120)));
    }
    // The order matters: FolderTree is selected from FolderNames, and FolderList and Metadata are
    // selected from Images, so the source tables have to be filled first.
    void fill()
    {
        // Prefix that gives a statement a table c with x from 1 to n. As x starts at 1, the
        // inserts below use "+x-1" to make the first row land on the first id of its block.
        auto series = [](int n)
        {
            return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<") +
                   QString::number(n) + QStringLiteral(") ");
        };
        auto n = [](quint64 v) { return QString::number(v); };
        const QString strFolders = QStringLiteral("INSERT INTO FolderNames (ID, Name, TYPE, FullPath) ");
        run(strFolders + series(FOLDERS) + QStringLiteral("SELECT ") + n(FIRST_FOLDER) +
            QStringLiteral("+x-1, 'папка '||x, 1, '/p/'||x FROM c"));
        run(strFolders + series(TAGS) + QStringLiteral("SELECT ") + n(FIRST_TAG) +
            QStringLiteral("+x-1, 'метка '||x, 4, ' ' FROM c"));
        run(strFolders + series(ALBUMS) + QStringLiteral("SELECT ") + n(FIRST_ALBUM) +
            QStringLiteral("+x-1, 'Отпуск '||x, 2, ' ' FROM c"));
        run(strFolders + QStringLiteral("VALUES (") + n(LARGE_FOLDER) + QStringLiteral(", 'большая', 1, '/large')"));
        // Hangs every folder, album and tag under the parent whose id equals its type number. ID>8
        // keeps out the low ids, the parents 1, 2 and 4 among them, so none becomes its own child.
        for (int nType : {1, 2, 4})
            run(QStringLiteral("INSERT INTO FolderTree (IDParent, IDChild) SELECT ") + n(quint64(nType)) +
                QStringLiteral(", ID FROM FolderNames WHERE ID>8 AND TYPE=") + n(quint64(nType)));
        run(QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) ") + series(PICTURES) +
            QStringLiteral("SELECT x, 'img'||x||'.jpg', '/p/'||(x%") + n(FOLDERS) +
            QStringLiteral(")||'/img'||x||'.jpg' FROM c"));
        // The two tag rules below pick the same tag when the picture's ID is a multiple of 500:
        // for 500, 500%1000 and 3500%1000 are both 500. OR IGNORE lets such a repeated pair be
        // dropped instead of failing the whole statement.
        const QString strList = QStringLiteral("INSERT OR IGNORE INTO FolderList (IDFolder, IDImage, TYPE) SELECT ");
        // Each folder gets 50 pictures spread over the id range: pictures 1, 2001, 4001 and so on
        // share folder 1002.
        run(strList + n(FIRST_FOLDER) + QStringLiteral("+(ID%") + n(FOLDERS) + QStringLiteral("), ID, 1 FROM Images"));
        run(strList + n(LARGE_FOLDER) + QStringLiteral(", ID, 1 FROM Images WHERE ID%") + n(LARGE_STEP) +
            QStringLiteral("=0"));
        run(strList + n(FIRST_TAG) + QStringLiteral("+(ID%") + n(TAGS) + QStringLiteral("), ID, 4 FROM Images"));
        run(strList + n(FIRST_TAG) + QStringLiteral("+((ID*7)%") + n(TAGS) + QStringLiteral("), ID, 4 FROM Images"));
        // A third of the pictures, 33,333, go into albums. As 3 and 200 have no common factor, all
        // albums are used, with about 167 pictures each.
        run(strList + n(FIRST_ALBUM) + QStringLiteral("+(ID%") + n(ALBUMS) +
            QStringLiteral("), ID, 2 FROM Images WHERE ID%3=0"));
        const QString strMeta = QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) ");
        // Dates over ten years, sizes from 100 KB to 10 MB, sides from 100 to 6000 pixels, every tenth rated.
        run(strMeta + QStringLiteral("SELECT ID, 25, v, CAST(v AS TEXT) FROM (SELECT ID, 128000000000000000 + "
                                     "((ID*2654435761)%3153600000)*10000000 AS v FROM Images)"));
        run(strMeta + QStringLiteral("SELECT ID, 21, v, CAST(v AS TEXT) FROM (SELECT ID, 100000 + (ID*7919)%9900000 "
                                     "AS v FROM Images)"));
        // The multiplier scatters the values, so that sorting by them does not simply follow the
        // ids. Picture 200 gets 6200%5900 + 100 = 400. The inner SELECT works out v once for both
        // the number and its text.
        run(strMeta + QStringLiteral("SELECT ID, 22, v, CAST(v AS TEXT) FROM (SELECT ID, 100 + (ID*31)%5900 AS v "
                                     "FROM Images)"));
        run(strMeta + QStringLiteral("SELECT ID, 23, v, CAST(v AS TEXT) FROM (SELECT ID, 100 + (ID*17)%5900 AS v "
                                     "FROM Images)"));
        run(strMeta + QStringLiteral("SELECT ID, 24, 1, '1' FROM Images WHERE ID%10=0"));
        // These 2,000 texts hold in lower case the word that BM_SearchText looks for in capitals,
        // so a match depends on case folding of Cyrillic letters.
        run(strMeta + QStringLiteral("SELECT ID, 17, 0, 'Поездка на море '||ID FROM Images WHERE ID%50=0"));
        // Runs last, so that the statistics describe the filled tables.
        if (s_bAnalyze)
            run(QStringLiteral("ANALYZE"));
    }

public:
    static inline bool s_bAnalyze = false;

private:
    // Declared before the database, so it is created first and destroyed last: the database is
    // closed before its directory is removed.
    QTemporaryDir m_oRoot;
    std::unique_ptr<COvideraDB> m_pDb;
};

// Despite the name, the folders are spread evenly over the block: for 10 the step is 200 and the
// ids are 1001, 1201 up to 2801. nCount may be at most FOLDERS, since beyond that the step becomes
// 0 and one id repeats. The large folder is not among them.
std::stack<quint64> firstFolders(int nCount)
{
    std::stack<quint64> folders;
    for (int i = 0; i < nCount; ++i)
        folders.push(FIRST_FOLDER + quint64(i) * (FOLDERS / nCount));
    return folders;
}

// Times every call and reports the median and the 95th percentile in milliseconds.
template <class F> void timeCalls(benchmark::State& state, F&& fnCall)
{
    // Single calls are timed here because the library's own figure is an average over the
    // iterations, which hides slow outliers.
    std::vector<double> vecMs;
    size_t nFound = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        nFound = fnCall();
        vecMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(nFound);
    }
    std::sort(vecMs.begin(), vecMs.end());
    // Takes the sample at the rounded-down position without interpolation: with 100 samples p95 is
    // index 94 (0.95 * 99 = 94.05), with 10 samples index 8. No samples give 0.
    auto percentile = [&vecMs](double p) { return vecMs.empty() ? 0.0 : vecMs[size_t(p * double(vecMs.size() - 1))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["found"] = double(nFound);
}

void BM_FolderImages(benchmark::State& state)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    const int nFolders = int(state.range(0));
    const auto eSort = QLM::SORTING_TYPE(state.range(1));
    timeCalls(state,
              [&]
              {
                  // The stacks are made afresh inside the timed call, so no call sees what an
                  // earlier one left in them; the small cost of filling them is part of the
                  // figure.
                  std::stack<quint64> folders = firstFolders(nFolders);
                  std::stack<quint64> out;
                  return size_t(db.images(folders, out, eSort, nullptr, nullptr, true));
              });
}
BENCHMARK(BM_FolderImages)
    ->ArgsProduct({{1, 10, 100, 2000}, {QLM::SORT_BY_DATE, QLM::SORT_BY_NAME, QLM::SORT_BY_SIZE}})
    ->ArgNames({"folders", "sort"})
    ->Unit(benchmark::kMillisecond);

// The large folder through the picture query (its folder set bound as one value) against the same statement
// run bare, with the folder's id written into it: ours_ms, bare_ms (medians) and their ratio.
void BM_LargeFolderAgainstBareSql(benchmark::State& state)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    const auto eSort = QLM::SORTING_TYPE(state.range(0));
    CImageQueryBuilder builder(eSort);
    std::stack<quint64> one;
    one.push(LARGE_FOLDER);
    // Built once, outside the timing, only to get the statement's text for the bare run.
    builder.build(one, nullptr, nullptr, true);
    QString strBare = builder.sql();
    // The searched text must match the builder's output to the letter. If its wording changes,
    // nothing is replaced, ?1 stays unbound and therefore NULL, json_each lists no folders, and
    // the count check at the end reports the difference.
    strBare.replace(QStringLiteral("FolderList.IDFolder IN (SELECT value FROM json_each(?1)) "),
                    QStringLiteral("FolderList.IDFolder=") + QString::number(LARGE_FOLDER) + QStringLiteral(" "));
    std::vector<double> vecOurs;
    std::vector<double> vecBare;
    size_t nOurs = 0;
    size_t nBare = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        std::stack<quint64> folders;
        folders.push(LARGE_FOLDER);
        std::stack<quint64> out;
        nOurs = db.images(folders, out, eSort, nullptr, nullptr, true);
        // Our time covers everything db.images() does around the statement, while the bare run
        // below starts from finished text. The ratio therefore shows the cost of that work
        // together with the cost of the bound folder set.
        vecOurs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        std::stack<quint64> bare;
        db.execW(COvideraDB::DBC_MAIN, strBare, {}, DBREAD::append(bare));
        nBare = bare.size();
        vecBare.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Sorts the samples in place, so their run order is lost. For an even count it takes the upper
    // of the two middle values.
    auto median = [](std::vector<double>& vec)
    {
        std::sort(vec.begin(), vec.end());
        return vec.empty() ? 0.0 : vec[vec.size() / 2];
    };
    const double dOurs = median(vecOurs);
    const double dBare = median(vecBare);
    state.counters["ours_ms"] = dOurs;
    state.counters["bare_ms"] = dBare;
    state.counters["ratio"] = dBare > 0 ? dOurs / dBare : 0.0;
    state.counters["found"] = double(nOurs);
    // Both runs have to find 5,000 pictures; otherwise the ratio would compare different work, and
    // the benchmark is marked as failed.
    if (nOurs != nBare || nOurs != size_t(PICTURES / LARGE_STEP))
        state.SkipWithError("the two statements list different pictures");
}
BENCHMARK(BM_LargeFolderAgainstBareSql)
    ->Arg(QLM::SORT_BY_DATE)
    ->Arg(QLM::SORT_BY_NAME)
    ->Arg(QLM::SORT_BY_SIZE)
    ->ArgName("sort")
    ->Unit(benchmark::kMillisecond);

void BM_SearchText(benchmark::State& state)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    const auto eSort = QLM::SORTING_TYPE(state.range(0));
    timeCalls(state,
              [&]
              {
                  // The search word is the only limit given, as the folder stack stays empty.
                  std::map<int, QString> search{{QLM::SF_TEXT, QStringLiteral("МОРЕ")}};
                  std::stack<quint64> folders;
                  std::stack<quint64> out;
                  return size_t(db.images(folders, out, eSort, &search, nullptr, true));
              });
}
BENCHMARK(BM_SearchText)
    ->Arg(QLM::SORT_BY_DATE)
    ->Arg(QLM::SORT_BY_NAME)
    ->Arg(QLM::SORT_BY_SIZE)
    ->ArgName("sort")
    ->Unit(benchmark::kMillisecond);

// Filter sets: 0 tag and album, 1 picture size, 2 rated.
std::map<int, QString> filterSet(int nSet)
{
    // In set 0 the keyword is the full name of tag 3001 and also the start of others, such as the
    // tenth tag's, and the event is the albums' common word in lower case without a number. Values
    // other than 0 and 1 give the rated set.
    switch (nSet)
    {
    case 0:
        return {{QLM::SF_KEYWORD, QStringLiteral("метка 1")}, {QLM::SF_EVENT, QStringLiteral("отпуск")}};
    case 1:
        return {{QLM::SF_DIMENSIONS, QStringLiteral("3000,-1")}};
    default:
        return {{QLM::SF_RATED, QStringLiteral("yes")}};
    }
}

void BM_FilteredImages(benchmark::State& state)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    const int nFolders = int(state.range(0));
    const auto eSort = QLM::SORTING_TYPE(state.range(1));
    // Made once before the timing and handed by pointer to every call.
    std::map<int, QString> filter = filterSet(int(state.range(2)));
    timeCalls(state,
              [&]
              {
                  std::stack<quint64> folders = firstFolders(nFolders);
                  std::stack<quint64> out;
                  return size_t(db.images(folders, out, eSort, nullptr, &filter, true));
              });
}
// Every combination is run: 3 folder counts, 3 sortings and 3 filter sets make 27 cases.
BENCHMARK(BM_FilteredImages)
    ->ArgsProduct({{1, 10, 100}, {QLM::SORT_BY_DATE, QLM::SORT_BY_NAME, QLM::SORT_BY_SIZE}, {0, 1, 2}})
    ->ArgNames({"folders", "sort", "filter"})
    ->Unit(benchmark::kMillisecond);

void BM_CommonFolders(benchmark::State& state)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    const int nPictures = int(state.range(0));
    timeCalls(state,
              [&]
              {
                  // Pictures spread over the catalogue, the selection of a search result.
                  std::stack<quint64> images;
                  // The step of 97 keeps the ids within the catalogue for up to 1,030 pictures;
                  // the largest case, 1,000, ends at picture 97,000.
                  for (int i = 1; i <= nPictures; ++i)
                      images.push(quint64(i) * 97);
                  std::stack<quint64> out;
                  return size_t(db.commonFolders(images, COvideraDB::FT_KEYWORDS, out));
              });
}
BENCHMARK(BM_CommonFolders)->Arg(10)->Arg(100)->Arg(1000)->ArgName("pictures")->Unit(benchmark::kMillisecond);

// Asks the engine for the plan of the builder's statement, with the same values bound, without
// running the query itself. Column 3 of each plan row is SQLite's readable description of the
// step.
void printPlan(const char* szTitle, const CImageQueryBuilder& builder)
{
    COvideraDB& db = CSyntheticCatalog::instance().db();
    std::printf("EXPLAIN QUERY PLAN: %s\n", szTitle);
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("EXPLAIN QUERY PLAN ") + builder.sql(), builder.values(),
             [](const CDBRow& row)
             {
                 std::printf("  %s\n", qPrintable(row.toText(3)));
                 return 0;
             });
}

void printPlans()
{
    CImageQueryBuilder builder(QLM::SORT_BY_DATE);
    std::stack<quint64> folders = firstFolders(10);
    builder.build(folders, nullptr, nullptr, true);
    printPlan("10 folders by date", builder);
    std::map<int, QString> rated = filterSet(2);
    // The stack is filled again before each build, so no plan depends on what the previous build
    // left in it.
    folders = firstFolders(10);
    builder.build(folders, nullptr, &rated, true);
    printPlan("10 folders by date, rated only", builder);
    std::map<int, QString> dimensions = filterSet(1);
    CImageQueryBuilder byName(QLM::SORT_BY_NAME);
    folders = firstFolders(10);
    byName.build(folders, nullptr, &dimensions, true);
    printPlan("10 folders by name, picture size", byName);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--analyze") == 0)
        {
            CSyntheticCatalog::s_bAnalyze = true;
            // Closes the gap in argv, because the benchmark library would reject the option as
            // unrecognized. With "--analyze" at 1 and another option at 2, the latter moves to 1
            // and argc drops from 3 to 2.
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    // Checked before the catalogue is first used, so a mistyped option ends the program without
    // the long fill.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // This is the first use of the catalogue, so the fill happens here and falls outside every
    // benchmark's time.
    printPlans();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
