// The main program's start-up from main() to its first frame shown, each run a fresh process (the
// application object and the services exist once per process), over an empty catalogue and one of
// 10,000 pictures in 100 folders. A hook in the child ends the run once a frame is shown and reports the
// milliseconds since its main() began; the benchmark's time is that figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <memory>

#include "DB/COvideraDB.h"
#include "MainFrame/FrameCommands.h"
#include "MainFrame/Startup.h"
#include "QLM.h"
#include "support/BenchMain.h"
#include "support/TestEnvironment.h"

namespace
{
QElapsedTimer g_sinceMain;

// The child: the program's own start-up; the event loop ends at the first frame shown.
int runChild(int argc, char** argv)
{
    SFrameCommandHooks frameHooks;
    frameHooks.fnRunDialog = [](QDialog&) { return 0; };
    g_setFrameCommandHooks(frameHooks);
    SStartupHooks hooks;
    hooks.strInstanceId = qEnvironmentVariable("TZ_BENCH_ID");
    hooks.fnErrorBox = [](const QString&, const QString& strText)
    { std::fprintf(stderr, "box: %s\n", qPrintable(strText)); };
    hooks.fnRunLoop = [](CApplication&)
    {
        for (;;)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (QWidget* pWidget : QApplication::topLevelWidgets())
                if (pWidget->property(QLM::FRAMEID_PROPERTY).toInt() > 0 && pWidget->isVisible() &&
                    pWidget->windowHandle() && pWidget->windowHandle()->isExposed())
                {
                    std::printf("shown %lld\n", static_cast<long long>(g_sinceMain.nsecsElapsed()));
                    std::fflush(stdout);
                    return 0;
                }
        }
    };
    return g_runTarimzel(argc, argv, hooks);
}

// A profile of its own for each catalogue size, filled once.
class CProfile
{
public:
    explicit CProfile(int nPictures) : m_oRoot(tz::test::processRoot() + QStringLiteral("/startup-XXXXXX"))
    {
        for (const char* szFolder : {"data", "config", "cache", "home"})
            QDir().mkpath(m_oRoot.path() + "/" + szFolder);
        const QByteArray baOld = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_oRoot.path() + "/data"));
        {
            COvideraDB::SOptions o;
            o.bMonitor = false;
            COvideraDB db(o);
            if (nPictures > 0)
                fill(db, nPictures);
        }
        qputenv("XDG_DATA_HOME", baOld);
        // A first start makes the settings and the updater's files, as any later start finds them.
        run();
    }

    // One start: the child's milliseconds from main() to its first frame, or -1.
    double run()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_oRoot.path() + "/data");
        env.insert("XDG_CONFIG_HOME", m_oRoot.path() + "/config");
        env.insert("XDG_CACHE_HOME", m_oRoot.path() + "/cache");
        env.insert("HOME", m_oRoot.path() + "/home");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TZ_BENCH_ID", QStringLiteral("tzbench%1").arg(QCoreApplication::applicationPid()));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!process.waitForFinished(120000))
        {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        for (const QByteArray& baLine : process.readAllStandardOutput().split('\n'))
            if (baLine.startsWith("shown "))
                return baLine.mid(6).toDouble() / 1e6;
        return -1;
    }

private:
    static void fill(COvideraDB& db, int nPictures)
    {
        auto run = [&db](const QString& strSql)
        {
            if (db.execW(COvideraDB::DBC_MAIN, strSql) != SQLITE_OK)
                std::fprintf(stderr, "fill failed: %s\n", qPrintable(strSql.left(120)));
        };
        const int nFolders = 100;
        auto series = [](int n)
        { return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%1) ").arg(n); };
        run(QStringLiteral("INSERT INTO FolderNames (ID, Name, TYPE, FullPath) ") + series(nFolders) +
            QStringLiteral("SELECT 1000+x, 'папка '||x, 1, '/photos/'||x FROM c"));
        run(QStringLiteral("INSERT INTO FolderTree (IDParent, IDChild) SELECT 1, ID FROM FolderNames WHERE ID>1000"));
        run(QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) ") + series(nPictures) +
            QStringLiteral("SELECT x, 'img'||x||'.jpg', '/photos/'||(1+x%%1)||'/img'||x||'.jpg' FROM c").arg(nFolders));
        run(QStringLiteral("INSERT OR IGNORE INTO FolderList (IDFolder, IDImage, TYPE) SELECT 1001+(ID%%1), ID, 1 "
                           "FROM Images")
                .arg(nFolders));
    }

    QTemporaryDir m_oRoot;
};

void startToFirstFrame(benchmark::State& state)
{
    static std::unique_ptr<CProfile> s_apProfiles[2];
    const int nPictures = int(state.range(0));
    std::unique_ptr<CProfile>& pProfile = s_apProfiles[nPictures > 0 ? 1 : 0];
    if (!pProfile)
        pProfile = std::make_unique<CProfile>(nPictures);
    for (auto _ : state)
    {
        const double dMs = pProfile->run();
        if (dMs < 0)
        {
            state.SkipWithError("the start did not show a frame");
            break;
        }
        state.SetIterationTime(dMs / 1000.0);
    }
    state.SetLabel(nPictures > 0 ? "10,000-picture catalogue, ms from main to the first frame"
                                 : "empty catalogue, ms from main to the first frame");
}
BENCHMARK(startToFirstFrame)->Arg(0)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    g_sinceMain.start();
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    {
        int nArgc = 1;
        return runChild(nArgc, argv);
    }
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
