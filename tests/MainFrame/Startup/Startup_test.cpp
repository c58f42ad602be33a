// The main program's start-up and shutdown, run for real in a child process (tz_startup_helper), each
// child with a profile of its own: the order of the steps, what the arguments start, the early boxes, the
// hand-over to a running instance, the log file, the crash note, the uninstall and the device arrival.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include "MainFrame/Startup.h"
#include "platform/MessageWindow.h"
#include "support/PictureFixtures.h"
#include "tools/WinUtils.h"

namespace
{
// Starts the real program in a child process and judges it by its exit and by the lines it prints,
// which this type keeps. The fixture gives each test a profile of its own, run() starts the child
// in it and waits, and the tests compare the "step", "window", "dialog" and "box" lines with what
// they expect. Environment variables beginning with TZ_STARTUP steer the child, for example to
// crash or to pause. Runs within one test share the profile, so a later run sees what an earlier
// one stored. The session end tests add signals, sent when a chosen line appears.
struct SRun
{
    // Stays -1 when the child could not be started, so a check for exit code 0 fails.
    int nExitCode = -1;
    QProcess::ExitStatus eStatus = QProcess::NormalExit;
    QStringList lstLines;

    QStringList steps() const
    {
        QStringList lstSteps;
        // Only lines that begin with "step " count, and these five characters are cut off: "step
        // splash" becomes "splash".
        for (const QString& strLine : lstLines)
            if (strLine.startsWith(QLatin1String("step ")))
                lstSteps.append(strLine.mid(5));
        return lstSteps;
    }
    // Compares beginnings, so "command 9" also finds "command 9 = " with whatever result follows.
    bool hasStep(const QString& strPrefix) const
    {
        for (const QString& strStep : steps())
            if (strStep.startsWith(strPrefix))
                return true;
        return false;
    }
    // Compares whole lines, unlike hasStep(): "exit 0" does not match a line that goes on after
    // it.
    bool hasLine(const QString& strLine) const { return lstLines.contains(strLine); }
    QString text() const { return lstLines.join(QLatin1Char('\n')); }
};

// Whether the wanted prefixes appear among the lines in this order (others may come between).
::testing::AssertionResult inOrder(const QStringList& lstLines, const QStringList& lstWanted)
{
    qsizetype nAt = 0;
    for (const QString& strWanted : lstWanted)
    {
        while (nAt < lstLines.size() && !lstLines.at(nAt).startsWith(strWanted))
            ++nAt;
        if (nAt == lstLines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << strWanted.toStdString() << "\nin:\n"
                                                 << lstLines.join(QLatin1Char('\n')).toStdString();
        // Moves past the line just matched, so the same prefix wanted twice needs two lines.
        ++nAt;
    }
    return ::testing::AssertionSuccess();
}

// PNG stores its numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
QByteArray bigEndian32(quint32 n)
{
    const char aBytes[4] = {char(n >> 24), char((n >> 16) & 0xFF), char((n >> 8) & 0xFF), char(n & 0xFF)};
    return QByteArray(aBytes, 4);
}

// Builds one chunk as length, type, data and checksum. The length counts the data alone, so an
// empty IEND has length 0 but still carries its type and a checksum.
QByteArray pngChunk(const char* szType, const QByteArray& baData)
{
    // CRC-32 of the chunk's type and data, as every PNG reader checks it.
    const QByteArray baTyped = QByteArray(szType, 4) + baData;
    quint32 nCrc = 0xFFFFFFFFu;
    for (const char c : baTyped)
    {
        nCrc ^= quint8(c);
        // One step for each bit. The term in brackets at the end is all ones when the lowest bit
        // is set and zero otherwise, so the polynomial is mixed in only for a set bit, without a
        // branch.
        for (int k = 0; k < 8; ++k)
            nCrc = (nCrc >> 1) ^ (0xEDB88320u & (0u - (nCrc & 1u)));
    }
    // The standard checksum starts from all ones and is inverted at the end; leaving out either
    // step would make a reader reject the chunk.
    nCrc ^= 0xFFFFFFFFu;
    return bigEndian32(quint32(baData.size())) + baTyped + bigEndian32(nCrc);
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_sockets.isValid());
        // Every folder the environment points to is made beforehand, so nothing of the real user's
        // profile is read or changed.
        for (const char* szFolder : {"home", "data", "config", "cache", "tmp", "runtime", "pictures"})
            ASSERT_TRUE(QDir().mkpath(path(szFolder)));
        // A runtime folder must be open to its owner only, as the XDG rules ask.
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The process number keeps tests running side by side apart, the counter those within one
        // process: the second test of process 4711 gets "tzst4711_2".
        static int s_nRun = 0;
        m_strId = QStringLiteral("tzst%1_%2").arg(QCoreApplication::applicationPid()).arg(++s_nRun);
    }

    QString path(const QString& strRelative) const { return m_root.path() + QLatin1Char('/') + strRelative; }
    QString dataFolder() const { return path("data") + QStringLiteral("/Tarvik"); }
    // Its existence is how the tests tell whether a start got as far as opening the catalogue.
    QString catalogueFile() const { return dataFolder() + QStringLiteral("/OV/ov.dat"); }

    QProcessEnvironment environment(const QMap<QString, QString>& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        env.insert("TMPDIR", m_sockets.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TZ_STARTUP_ID", m_strId);
        // These two are taken out so that a value set in the surrounding shell cannot steer the
        // child; a test that wants them passes them in extra.
        env.remove("TZ_STARTUP_LOOP");
        env.remove("TZ_STARTUP_CHOOSE");
        // Inserted last, so a test can replace any value above, as the session end tests do with
        // QT_QPA_PLATFORM.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Runs the start-up with those arguments; the test's own event loop keeps running meanwhile, so that
    // stand-ins in this process answer.
    // fnOnLine sees every line as it is printed (to signal the process at a given step).
    using FOnLine = std::function<void(QProcess&, const QString&)>;
    SRun run(const QStringList& lstArgs, const QMap<QString, QString>& extra = {}, const QString& strWorkingDir = {},
             const FOnLine& fnOnLine = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment(extra));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        if (!strWorkingDir.isEmpty())
            process.setWorkingDirectory(strWorkingDir);
        QEventLoop loop;
        // The end of the child ends the loop. Waiting in a loop instead of waitForFinished() keeps
        // timers and sockets of this process working.
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QStringList lstSeen;
        // Without a callback nothing is read while the child runs, and all its output is collected
        // at the end.
        if (fnOnLine)
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                             [&]
                             {
                                 // Only complete lines are handed on; an unfinished one stays in
                                 // the buffer until the rest of it arrives.
                                 while (process.canReadLine())
                                 {
                                     lstSeen.append(QString::fromUtf8(process.readLine()).trimmed());
                                     fnOnLine(process, lstSeen.last());
                                 }
                             });
        // The longest a run may take is 120 seconds. The timer only leaves the loop; the check
        // after it finds the child still running and kills it.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(TZ_BINARY_DIR "/bin/tz_startup_helper"), lstArgs);
        if (!process.waitForStarted(30000))
            return SRun();
        // A very short run may have ended while waitForStarted() waited. Its finished signal is
        // then past, and entering the loop would last until the timer.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished(5000);
        }
        SRun result;
        result.nExitCode = process.exitCode();
        result.eStatus = process.exitStatus();
        // Lines the callback has already taken are gone from the buffer, so they are put in front
        // of what is left.
        result.lstLines = lstSeen +
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }

    QString makePicture(const QString& strName) const
    {
        const QString strFile = path("pictures/") + strName;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(QSize(320, 240)), strFile, FIF_JPEG));
        return strFile;
    }

    // Also used for broken pictures and text files: the bytes go to disk as they are, whatever the
    // name's ending says.
    QString writeFile(const QString& strName, const QByteArray& baBytes) const
    {
        QFile file(path("pictures/") + strName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baBytes);
        return file.fileName();
    }

    QTemporaryDir m_root;
    // Local sockets live in the temporary folder, whose path must leave room for a socket's name within
    // the 107 bytes of a socket address.
    QTemporaryDir m_sockets{QStringLiteral("/tmp/tzst-XXXXXX")};
    // Names the single instance. The child gets it through TZ_STARTUP_ID and the helper as an
    // argument; only with the same id do they find each other.
    QString m_strId;
};

// A running instance: the single-instance helper, answering once told "init".
class CRunningInstance
{
public:
    // The order matters: "init" is sent only after "ready", and the object counts as ready only
    // after "done init". A failure at any point shows in isReady().
    CRunningInstance(const QProcessEnvironment& env, const QString& strId)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TZ_BINARY_DIR "/bin/tz_single_instance_helper"), {"serve", strId});
        m_bReady = m_process.waitForStarted(30000) && waitFor("ready");
        m_process.write("init\n");
        m_bReady = m_bReady && waitFor("done init");
    }
    ~CRunningInstance()
    {
        // Closing the helper's input asks it to end by itself; it is killed only if it has not
        // done so after ten seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_bReady; }
    // The lines it printed so far, after one more round trip (so that a message received before it is in).
    QStringList lines()
    {
        m_process.write("activation\n");
        // Earlier answers stay in the list, so the third call must wait for the third "done
        // activation" and not be content with the first.
        waitFor("done activation", ++m_nRoundTrips);
        return m_lstLines;
    }

private:
    // Until the line has been printed that many times.
    bool waitFor(const QString& strLine, int nTimes = 1)
    {
        // Counts over all lines read so far, so a line that came in together with an earlier one
        // is not waited for again.
        while (m_lstLines.count(strLine) < nTimes)
        {
            // The buffer is looked at first, because waitForReadyRead() waits for new data and
            // would overlook a line that is already there.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(30000))
                return false;
            while (m_process.canReadLine())
                m_lstLines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        }
        return true;
    }

    QProcess m_process;
    QStringList m_lstLines;
    int m_nRoundTrips = 0;
    bool m_bReady = false;
};

TEST_F(StartupTest, FirstStartRunsEveryStepInOrderShowsTheBrowserAndEndsInOrder)
{
    // The profile is empty at this point, which is what makes this a first start: the catalogue is
    // created and the welcome window comes up.
    const SRun result = run({});
    EXPECT_EQ(result.eStatus, QProcess::NormalExit);
    EXPECT_EQ(result.nExitCode, 0);
    EXPECT_TRUE(inOrder(result.steps(), {"event",
                                         "application",
                                         "translator 1",
                                         "request 1 ",
                                         "catalogue",
                                         "initialize",
                                         "settings ",
                                         "splash",
                                         "updater",
                                         "handler",
                                         "CCmdManager",
                                         "COvideraDB",
                                         "CContentExtractor",
                                         "CImageFilterProvider",
                                         "CContentProvider",
                                         "CSettings",
                                         "CAnimationTimer",
                                         "CActionProcessor",
                                         "CCache",
                                         "device events",
                                         "style",
                                         "main frame",
                                         "tray and watcher",
                                         "command 1 = ",
                                         "command 9 = ",
                                         "event loop",
                                         "+++++++++++++++++++ ",
                                         "sysCleanup",
                                         "^^^^^^^^^ Exit process",
                                         "stop scan worker",
                                         "stop rotate worker",
                                         "stop watcher",
                                         "destroy CTrayIcon",
                                         "destroy CContentExtractor",
                                         "destroy CActionProcessor",
                                         "destroy CCmdManager",
                                         "destroy CCache",
                                         "destroy CSettings",
                                         "destroy CContentProvider",
                                         "destroy CObjectsRegistrator",
                                         "clearImageCache",
                                         "device events released"}));
    // The updater announces the program between the settings and its own step.
    EXPECT_TRUE(inOrder(result.lstLines, {"step settings ", "update DLLOnApplicationStartup kolvant", "step updater"}));
    // The welcome window opens between the two commands, so command 9 reports only after the
    // window has been dealt with.
    EXPECT_TRUE(inOrder(result.lstLines, {"step command 1 = ", "dialog CWelcomeWindow", "step command 9 = "}));
    EXPECT_TRUE(result.hasLine("window 1 CBrowserFrame")) << result.text().toStdString();
    EXPECT_TRUE(result.hasLine("window 0 CSplashScreen")) << result.text().toStdString();
    EXPECT_TRUE(result.hasLine("exit 0"));
    EXPECT_TRUE(QFileInfo::exists(catalogueFile()));
    // Without "-x" nothing is logged.
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/ov_filelog.log"));

    // The welcome window's check box (on as it opens) keeps it from showing at the next start.
    const SRun second = run({});
    // The same profile as before, so whatever is missing now is missing because the first run
    // stored it.
    EXPECT_EQ(second.nExitCode, 0);
    EXPECT_TRUE(second.hasStep("command 1 = "));
    EXPECT_FALSE(second.hasStep("command 9"));
    EXPECT_FALSE(second.hasLine("dialog CWelcomeWindow"));
    EXPECT_TRUE(second.hasStep("splash"));

    // With the splash switched off a start without arguments shows none.
    EXPECT_EQ(run({}, {{"TZ_STARTUP_LOOP", "noSplash"}}).nExitCode, 0);
    // The variable is not passed any more, so the splash stays away because of the stored setting
    // and not because of the run's own switch.
    const SRun third = run({});
    EXPECT_EQ(third.nExitCode, 0);
    EXPECT_FALSE(third.hasStep("splash"));
    EXPECT_FALSE(third.hasLine("window 0 CSplashScreen"));
    EXPECT_TRUE(third.hasLine("window 1 CBrowserFrame"));
}

// One start and what it must do. A strChoose without a value means the folder dialog must not open
// at all; an empty string means it opens and is cancelled.
struct SStartRow
{
    const char* szName;
    QStringList lstArgs;              // "%dir" a folder, "%pic" a picture, "%file" a text file
    std::optional<QString> strChoose; // the "-i" dialog's answer
    QString strRequest;               // the request step, "%dir"/"%sub" replaced
    QStringList lstCommands;          // the first commands, in order
    bool bSplash = false;
    bool bLoop = true;
};

TEST_F(StartupTest, ArgumentsDecideWhatTheStartOpens)
{
    const QString strDir = path("pictures");
    const QString strSub = strDir + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(strSub));
    const QString strPicture = makePicture(QStringLiteral("photo.jpg"));
    const QString strText = writeFile(QStringLiteral("notes.txt"), "just text");
    const QString strCaption = QStringLiteral("Выберите папку для импорта фотографий");

    // The number after "request" is what the arguments were read as: 0 with a folder, 2 with a
    // device, 5 for a cancelled choice and 1 for the rest. A switch without a usable value falls
    // back to 1, as "-a" alone and "-a" before a file show.
    const SStartRow rows[] = {
        {"picture", {"%pic"}, {}, "request 1 ", {"command 5 = "}},
        {"logging and a picture", {"-x", "%pic"}, {}, "request 1 ", {"command 5 = "}},
        {"logging alone has no splash", {"-x"}, {}, "request 1 ", {"command 1 = "}},
        {"drive import", {"-a", "%dir"}, {}, "request 0 %dir", {"command 8 = "}},
        {"drive switch alone is a path that names nothing", {"-a"}, {}, "request 1 ", {"command 1 = "}},
        {"drive switch before a file", {"-a", "%file"}, {}, "request 1 ", {"command 1 = "}},
        {"device import", {"-w", "usb:cam-7"}, {}, "request 2 usb:cam-7", {"command 8 = "}},
        {"folder import chosen", {"-i", "%dir"}, QString("%sub"), "request 0 %sub", {"command 8 = "}},
        {"folder import cancelled", {"-i", "%dir"}, QString(""), "request 5 ", {}, false, false},
    };
    // Each row is a child of its own, but all of them share the profile of this test.
    for (const SStartRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        QStringList lstArgs;
        for (const QString& strArg : row.lstArgs)
            lstArgs << QString(strArg).replace("%dir", strDir).replace("%pic", strPicture).replace("%file", strText);
        QMap<QString, QString> extra;
        if (row.strChoose)
            extra.insert("TZ_STARTUP_CHOOSE", QString(*row.strChoose).replace("%sub", strSub));
        const SRun result = run(lstArgs, extra);
        EXPECT_EQ(result.eStatus, QProcess::NormalExit);
        EXPECT_EQ(result.nExitCode, 0);
        EXPECT_TRUE(result.hasLine("exit 0"));
        const QString strRequest = QString(row.strRequest).replace("%dir", strDir).replace("%sub", strSub);
        // The whole step is compared, so "request 1 " with its blank at the end also says that no
        // path came with it.
        EXPECT_TRUE(result.steps().contains(strRequest)) << strRequest.toStdString() << "\n"
                                                         << result.text().toStdString();
        QStringList lstCommands;
        // Keeps the part before the equals sign: "command 5 = 1" and "command 5 = 0" both become
        // "command 5 ", so the result of a command plays no part.
        for (const QString& strStep : result.steps())
            if (strStep.startsWith(QLatin1String("command ")))
                lstCommands << strStep.section(QLatin1Char('='), 0, 0);
        QStringList lstWanted;
        for (const QString& strCommand : row.lstCommands)
            lstWanted << strCommand.section(QLatin1Char('='), 0, 0);
        // A command that worked ends the list; one that did not falls back to the browser.
        if (lstCommands.size() > lstWanted.size())
            lstCommands = lstCommands.mid(0, lstWanted.size());
        EXPECT_EQ(lstCommands, lstWanted) << result.text().toStdString();
        // Every row has at least one argument, and any argument, even "-x" alone, keeps the splash
        // away.
        EXPECT_EQ(result.hasStep("splash"), row.bSplash);
        EXPECT_EQ(result.hasStep("event loop"), row.bLoop);
        // A picture the viewer could not show leaves the browser on its folder and no empty viewer behind.
        // A picture the viewer can show opens it.
        if (lstWanted == QStringList{QStringLiteral("command 5 ")})
            EXPECT_TRUE(result.hasLine("window 2 VIEWER::CFrame")) << result.text().toStdString();
        if (lstWanted.contains(QStringLiteral("command 3 ")))
        {
            EXPECT_TRUE(result.hasLine("window 1 CBrowserFrame")) << result.text().toStdString();
            EXPECT_FALSE(result.text().contains(QStringLiteral("\nwindow 2 "))) << result.text().toStdString();
        }
        // The dialog must open exactly in the rows that give an answer, and it must start at the
        // folder named on the command line.
        EXPECT_EQ(result.hasLine("choose " + strCaption + "|" + strDir), row.strChoose.has_value());
        // The folder dialog speaks the program's language: the translation is in before it opens.
        EXPECT_EQ(result.hasLine(QStringLiteral("dialog button &Выбрать")), row.strChoose.has_value())
            << result.text().toStdString();
        if (!row.bLoop)
        {
            // The cancel still ends the workers that started, but shows nothing.
            EXPECT_TRUE(inOrder(result.steps(), {"main frame", "sysCleanup", "destroy CContentExtractor",
                                                 "destroy CObjectsRegistrator", "clearImageCache"}));
            // The tray icon comes only after the choice, so a cancelled start has none to destroy.
            EXPECT_FALSE(result.hasStep("destroy CTrayIcon"));
            EXPECT_FALSE(result.text().contains("\nwindow "));
        }
    }
}

TEST_F(StartupTest, BadPictureIsToldBeforeAnyHandOverAndOpensNoCatalogue)
{
    // The length is given by hand for these byte strings, because a zero byte would otherwise end
    // them early.
    const QByteArray baSignature("\x89PNG\r\n\x1a\n", 8);
    QByteArray baHeader;
    // Width and height of 20000 make 400 million pixels. The file holds no picture data at all, so
    // the size has to be judged from the header.
    for (const quint32 n : {20000u, 20000u})
        baHeader += bigEndian32(n);
    baHeader += QByteArray("\x08\x02\x00\x00\x00", 5);
    const QString strHuge = writeFile("huge.png", baSignature + pngChunk("IHDR", baHeader) + pngChunk("IEND", {}));
    // The signature is right but zeros follow where the first chunk should be, so the file passes
    // as a PNG and fails when it is read.
    const QString strBroken = writeFile("broken.png", baSignature + QByteArray(64, '\0'));
    const QString strText = writeFile("notes.txt", "just text");

    struct SRow
    {
        QString strPath;
        // Text file and folder get the same message; the other two are recognised as pictures and
        // fail for reasons of their own.
        const char* szMessage;
    } rows[] = {
        {strText, "Выбранный файл не является изображением"},
        {path("pictures"), "Выбранный файл не является изображением"},
        {strHuge, "Изображение слишком большое"},
        {strBroken, "Изображение испорченное"},
    };
    // An instance with the same id is up and listening, so a missing "handed over" means the
    // picture was refused first and not that nobody was there.
    CRunningInstance instance(environment(), m_strId);
    ASSERT_TRUE(instance.isReady());
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.szMessage);
        const SRun result = run({row.strPath});
        EXPECT_EQ(result.nExitCode, 0);
        EXPECT_TRUE(result.hasStep(QStringLiteral("box Ошибка: ") + QString::fromUtf8(row.szMessage)))
            << result.text().toStdString();
        EXPECT_FALSE(result.hasStep("handed over"));
        EXPECT_FALSE(result.hasStep("catalogue"));
    }
    EXPECT_FALSE(QFileInfo::exists(catalogueFile()));
    // The other side of the same check: the running instance must not have received any command
    // either.
    for (const QString& strLine : instance.lines())
        EXPECT_FALSE(strLine.startsWith("cmd")) << strLine.toStdString();
}

TEST_F(StartupTest, CatalogueThatDoesNotOpenIsToldAndTheStartEnds)
{
    // The catalogue's folder cannot be made: a file stands in its place.
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    {
        // The inner block closes the file before the child starts; an empty file is enough to stop
        // a folder of that name from being made.
        QFile blocker(dataFolder() + "/OV");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const SRun result = run({});
    EXPECT_EQ(result.eStatus, QProcess::NormalExit);
    // A catalogue that cannot be opened is told in a box and is no crash, so the exit code stays
    // 0.
    EXPECT_EQ(result.nExitCode, 0);
    EXPECT_TRUE(inOrder(result.steps(), {"catalogue", "box Ошибка: Не удаётся открыть файлы каталога"}))
        << result.text().toStdString();
    EXPECT_FALSE(result.hasStep("initialize"));
    EXPECT_FALSE(result.hasStep("event loop"));
    EXPECT_TRUE(result.hasLine("exit 0"));
}

TEST_F(StartupTest, SecondStartHandsItsRequestToTheRunningInstance)
{
    const QString strPicture = makePicture(QStringLiteral("photo.jpg"));
    const QString strDir = path("pictures");
    struct SRow
    {
        const char* szName;
        QStringList lstArgs;
        QString strWorkingDir;
        QString strReceived;
    } rows[] = {
        {"a picture", {strPicture}, {}, "cmd5 " + strPicture},
        {"a picture named relatively", {"photo.jpg"}, strDir, "cmd5 " + strPicture},
        {"no argument", {}, {}, "cmd1 empty"},
        {"an import switch", {"-a", strDir}, {}, "cmd1 empty"},
        {"a missing path", {path("nowhere.jpg")}, {}, "cmd5"},
        {"a drive switch alone, taken as a path that names nothing", {"-a"}, {}, "cmd5"},
    };
    CRunningInstance instance(environment(), m_strId);
    ASSERT_TRUE(instance.isReady());
    // One instance serves all rows and its list keeps growing; this marks where the lines of the
    // current row begin.
    qsizetype nSeen = 0;
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        const SRun result = run(row.lstArgs, {}, row.strWorkingDir);
        EXPECT_EQ(result.nExitCode, 0);
        EXPECT_TRUE(result.hasStep("handed over")) << result.text().toStdString();
        EXPECT_FALSE(result.hasStep("catalogue"));
        // The round trip inside lines() makes sure the command sent by the child has been printed
        // before it is looked for.
        const QStringList lstLines = instance.lines();
        QStringList lstCommands;
        for (qsizetype i = nSeen; i < lstLines.size(); ++i)
            if (lstLines.at(i).startsWith("cmd"))
                lstCommands << lstLines.at(i);
        nSeen = lstLines.size();
        EXPECT_EQ(lstCommands, QStringList{row.strReceived});
    }
    EXPECT_FALSE(QFileInfo::exists(catalogueFile()));
}

TEST_F(StartupTest, LoggingSwitchWritesTheLogFileInItsRecordForm)
{
    const SRun result = run({"-x"});
    ASSERT_EQ(result.nExitCode, 0);
    QFile log(dataFolder() + "/ov_filelog.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString strLog = QString::fromUtf8(log.readAll());
    // The very first record has no time in front of it; from the second on each starts on a new
    // line with a blank and the time in brackets.
    EXPECT_TRUE(strLog.startsWith("Debug: ")) << strLog.left(200).toStdString();
    // The time follows the line break directly, so the pattern also checks that the next record
    // begins right after the one with the build number.
    EXPECT_TRUE(strLog.contains(QRegularExpression(
        "Debug: [^\n]*Running build number 35709[^\n]*\n \\[\\d{1,2}:\\d{1,2}:\\d{1,2}\\.\\d{1,3}\\]Debug: ")))
        << strLog.toStdString();
    EXPECT_TRUE(strLog.contains(QRegularExpression(
        "\n \\[[0-9:.]+\\]Debug: \\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+\\+ \\d+\n")));
    EXPECT_TRUE(strLog.contains("TIME_CALC \"^^^^^^^^^ Exit process\""));
}

TEST_F(StartupTest, FatalMessageAbortsWithOrWithoutLoggingAndIsWrittenOnlyWithIt)
{
    for (const bool bLogging : {false, true})
    {
        SCOPED_TRACE(bLogging ? "logging" : "no logging");
        // Removed before each pass, so a file found afterwards was written by this run.
        QFile::remove(dataFolder() + "/ov_filelog.log");
        const SRun result = run(bLogging ? QStringList{"-x"} : QStringList{}, {{"TZ_STARTUP_LOOP", "fatal"}});
        EXPECT_EQ(result.eStatus, QProcess::CrashExit);
        // After a crash QProcess gives the number of the signal as the exit code, here that of
        // abort().
        EXPECT_EQ(result.nExitCode, SIGABRT);
        EXPECT_FALSE(result.hasLine("exit 0"));
        QFile log(dataFolder() + "/ov_filelog.log");
        // The file must exist exactly when logging was on, so opening it has to fail in the first
        // pass.
        ASSERT_EQ(log.open(QIODevice::ReadOnly), bLogging);
        if (bLogging)
        {
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Fatal: the start-up test's fatal message\n"));
        }
    }
}

TEST_F(StartupTest, CrashLeavesANoteAndStillKillsTheProcess)
{
    for (const bool bLogging : {false, true})
    {
        SCOPED_TRACE(bLogging ? "logging" : "no logging");
        // Starts each pass without notes, since exactly one is expected afterwards.
        QDir(dataFolder()).removeRecursively();
        const SRun result = run(bLogging ? QStringList{"-x"} : QStringList{}, {{"TZ_STARTUP_LOOP", "crash"}});
        EXPECT_EQ(result.eStatus, QProcess::CrashExit);
        // The process must still die of the signal itself: writing the note may not turn the crash
        // into a normal end.
        EXPECT_EQ(result.nExitCode, SIGSEGV);
        const QStringList lstNotes = QDir(dataFolder()).entryList({"*.txt"}, QDir::Files);
        ASSERT_EQ(lstNotes.size(), 1) << result.text().toStdString();
        // The file name without its ending is the id that the log names, which is how a log and
        // its note are matched.
        const QString strId = QFileInfo(lstNotes.first()).completeBaseName();
        QFile note(dataFolder() + "/" + lstNotes.first());
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        const QString strNote = QString::fromUtf8(note.readAll());
        EXPECT_TRUE(strNote.contains("signal 11 (SIGSEGV)")) << strNote.toStdString();
        EXPECT_TRUE(strNote.contains("backtrace:"));
        QFile log(dataFolder() + "/ov_filelog.log");
        const bool bOpened = log.open(QIODevice::ReadOnly);
        EXPECT_EQ(bOpened, bLogging);
        if (bOpened)
        {
            // The pattern ends at the end of the file: after the line with the id only the time of
            // a next record may follow, so nothing was logged after the crash.
            EXPECT_TRUE(
                QString::fromUtf8(log.readAll())
                    .contains(QRegularExpression("Debug: Crash dump guid is " + QRegularExpression::escape(strId) +
                                                 "\n \\[\\d+:\\d+:\\d+\\.\\d+\\]$")));
        }
    }
}

TEST_F(StartupTest, OpenCvErrorIsLoggedAndTheFilterGoesOn)
{
    const SRun result = run({"-x"}, {{"TZ_STARTUP_LOOP", "opencv"}});
    // The error reaches the log and is caught, and the run then ends normally.
    EXPECT_EQ(result.nExitCode, 0);
    EXPECT_TRUE(result.hasLine("opencv caught"));
    QFile log(dataFolder() + "/ov_filelog.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(log.readAll())
            .contains("Debug: OpenCV Error: the test's bad argument in function testFunction (test_file.cpp:42)\n"));
}

TEST_F(StartupTest, DeviceArrivalRunsTheDeviceCommandLaterWithoutHoldingTheGuiThread)
{
    const SRun result = run({}, {{"TZ_STARTUP_LOOP", "device"}});
    EXPECT_EQ(result.nExitCode, 0);
    // "gui alive" comes before the command's line, so the arrival does not run the command on the
    // spot but leaves the event loop free in between.
    EXPECT_TRUE(inOrder(result.lstLines, {"gui alive", "cmd10 1 3 usb:cam-1", "exit 0"}))
        << result.text().toStdString();
}

TEST_F(StartupTest, UninstallClosesTheMonitorThenRemovesTheCatalogueFilesInOrder)
{
    struct SRow
    {
        const char* szName;
        bool bMonitor;
        bool bMonitorCloses;
        QStringList lstPresent;
    } rows[] = {
        {"monitor running, every file there", true, true, {"ov.dat", "dstorage.dat", "thumbs.dat"}},
        {"no monitor, the blob store missing", false, false, {"ov.dat", "thumbs.dat"}},
        // The wait ends after 10 s and the uninstall goes on.
        {"monitor that never closes", true, false, {"ov.dat", "dstorage.dat", "thumbs.dat"}},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        const QString strFolder = dataFolder() + "/OV";
        ASSERT_TRUE(QDir().mkpath(strFolder));
        for (const QString& strName : row.lstPresent)
        {
            QFile file(strFolder + "/" + strName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The monitor's window: it goes away a moment after it was asked to, as a program that cleans up.
        platform::CMessageWindow monitor;
        QList<QByteArray> lstReceived;
        if (row.bMonitor)
        {
            // Placed in the folder that the child gets as TMPDIR, under the name the program
            // itself looks for.
            ASSERT_TRUE(monitor.create(m_sockets.path() + "/" + g_monitorWindowName()));
            QObject::connect(&monitor, &platform::CMessageWindow::signal_message,
                             [&](const QByteArray& baMessage)
                             {
                                 lstReceived.append(baMessage);
                                 // The window stays for another 300 ms after the message, so an
                                 // uninstall that did not wait would go on while it is still
                                 // there.
                                 if (row.bMonitorCloses)
                                     QTimer::singleShot(300, &monitor, [&monitor] { monitor.destroy(); });
                             });
        }
        const SRun result = run({"-unassociate"});
        EXPECT_EQ(result.nExitCode, 0);
        // Exactly one message, however long the wait lasts; without a monitor there is nobody to
        // receive any.
        EXPECT_EQ(lstReceived, row.bMonitor ? QList<QByteArray>{"WM_DESTROY"} : QList<QByteArray>{});
        EXPECT_EQ(result.hasStep("monitor asked to close"), row.bMonitor);
        EXPECT_EQ(result.hasStep("monitor still there"), row.bMonitor && !row.bMonitorCloses);
        // Only the steps this row must show, in their order: first the monitor, then the update
        // library, and the files last.
        QStringList lstWanted;
        if (row.bMonitor)
            lstWanted << "step monitor asked to close";
        if (row.bMonitor && !row.bMonitorCloses)
            lstWanted << "step monitor still there";
        lstWanted << "step unassociated"
                  << "update DLLOnApplicationUninstall kolvant"
                  << "step update library told";
        for (const char* szName : {"ov.dat", "dstorage.dat", "thumbs.dat"})
            if (row.lstPresent.contains(szName))
                lstWanted << QStringLiteral("step deleted ") + szName;
        EXPECT_TRUE(inOrder(result.lstLines, lstWanted));
        // inOrder() lets extra lines pass, so a file reported as deleted although it was not there
        // has to be ruled out separately.
        EXPECT_FALSE(result.hasStep("deleted dstorage.dat") && !row.lstPresent.contains("dstorage.dat"));
        // An uninstall ends before the application object is made, so none of the normal start may
        // show.
        EXPECT_FALSE(result.hasStep("application"));
        EXPECT_TRUE(QDir(strFolder).entryList(QDir::Files).isEmpty())
            << QDir(strFolder).entryList().join(",").toStdString();
    }
}

TEST(StartupArguments, PathAndInstanceMessageFollowTheArgumentCount)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString strFile = folder.path() + "/a.jpg";
    {
        // The file may stay empty: the path is only checked for existence and the picture is not
        // read.
        QFile file(strFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct SRow
    {
        QStringList lstArgs;
        QString strPath;
        QString strMessage;
    } rows[] = {
        {{"tarimzel"}, "", "Do I exist?"},
        {{"tarimzel", strFile}, strFile, "<" + strFile},
        {{"tarimzel", folder.path() + "/./a.jpg"}, strFile, "<" + strFile},
        {{"tarimzel", folder.path() + "/b.jpg"}, "", "<"},
        {{"tarimzel", "-a"}, "", "<"},
        {{"tarimzel", "-a", folder.path()}, "", "Do I exist?"},
        {{"tarimzel", strFile, strFile}, "", "Do I exist?"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.lstArgs.join(' ').toStdString());
        const QString strPath = g_pathArgument(row.lstArgs);
        EXPECT_EQ(strPath, row.strPath);
        EXPECT_EQ(g_instanceMessage(row.lstArgs, strPath), row.strMessage);
    }
}
} // namespace

// The end of the desktop session: SIGTERM, SIGHUP and SIGINT end the program as closing its last window
// does, whatever is open at that moment.
class SessionEndTest : public StartupTest
{
protected:
    QString logFile() const { return dataFolder() + QStringLiteral("/ov_filelog.log"); }
    // Lies beside the catalogue while the program runs and goes with an orderly end, so finding it
    // afterwards means the run was cut off.
    QString runMarker() const { return dataFolder() + QStringLiteral("/OV/tarimzel.open"); }

    // A signal sent when the line is printed; nTimes signals at once.
    static FOnLine signalAt(const QString& strLine, int nSignal, int nTimes = 1)
    {
        // Captures by value, because the function is called long after signalAt() has returned.
        return [strLine, nSignal, nTimes](QProcess& process, const QString& strSeen)
        {
            // The whole line must match, and the signals go out each time it is printed.
            if (strSeen == strLine)
                for (int i = 0; i < nTimes; ++i)
                    ::kill(pid_t(process.processId()), nSignal);
        };
    }

    // What every session end has in common, whatever was open: a normal exit with code 0, and the
    // steps from the signal to the release of the device events in this order.
    static void expectOrderlyEnd(const SRun& result)
    {
        EXPECT_EQ(result.eStatus, QProcess::NormalExit) << result.text().toStdString();
        EXPECT_EQ(result.nExitCode, 0);
        EXPECT_TRUE(inOrder(result.steps(), {"session end", "+++++++++++++++++++ ", "sysCleanup",
                                             "^^^^^^^^^ Exit process", "stop scan worker", "stop rotate worker",
                                             "stop watcher", "destroy CSettings", "device events released"}));
        // inOrder() would accept a second shutdown behind the first, so the line is also counted.
        EXPECT_EQ(result.lstLines.filter(QStringLiteral("step +++++++++++++++++++")).size(), 1);
        EXPECT_TRUE(result.hasLine("exit 0"));
    }
};

TEST_F(SessionEndTest, EachSignalEndsInOrderAndTheNextStartFindsTheSessionsSettings)
{
    struct SRow
    {
        int nSignal;
        const char* szName;
    };
    // A screen large enough for the browser's place to come back as it was left.
    QFile screens(path("screens.json"));
    ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
    screens.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closed here so that the text is on disk before the child reads it.
    screens.close();
    const QString strPlatform = QStringLiteral("offscreen:configfile=") + screens.fileName();
    const QString strPlace = QStringLiteral("137,91,1011,707");
    for (const SRow& row : {SRow{SIGTERM, "SIGTERM"}, SRow{SIGHUP, "SIGHUP"}, SRow{SIGINT, "SIGINT"}})
    {
        SCOPED_TRACE(row.szName);
        // Each signal on a profile of its own.
        ASSERT_TRUE(QDir(path("data")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(path("data")));

        // Runs only from the moment the signal is sent. If "loop running" is not printed it stays
        // invalid, and the test stops there instead of judging a run that got no signal.
        QElapsedTimer sent;
        const SRun first = run({QStringLiteral("-x")},
                               {{"TZ_STARTUP_LOOP", "exec"},
                                {"TZ_STARTUP_WELCOME", "tick"},
                                {"TZ_STARTUP_PLACE", strPlace},
                                {"QT_QPA_PLATFORM", strPlatform}},
                               {},
                               [&](QProcess& process, const QString& strLine)
                               {
                                   if (strLine == QLatin1String("loop running"))
                                   {
                                       sent.start();
                                       ::kill(pid_t(process.processId()), row.nSignal);
                                   }
                               });
        ASSERT_TRUE(sent.isValid()) << first.text().toStdString();
        // The run is over by now, so this is the time from the signal to the end of the process,
        // with some waiting included.
        EXPECT_LT(sent.elapsed(), 10000);
        expectOrderlyEnd(first);
        EXPECT_TRUE(first.hasLine("dialog ticked CWelcomeWindow 1")) << first.text().toStdString();
        EXPECT_TRUE(first.hasLine("browser at " + strPlace)) << first.text().toStdString();
        // The run marker went, so the next opening takes no deep check.
        EXPECT_FALSE(QFileInfo::exists(runMarker()));
        // The log ends as after the last window's close.
        QFile log(logFile());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString strLog = QString::fromUtf8(log.readAll());
        const qsizetype nPluses = strLog.indexOf(QLatin1String("+++++++++++++++++++"));
        // Needed for the comparison after it: a missing line would give -1, and any position is
        // greater than that.
        EXPECT_GE(nPluses, 0);
        EXPECT_GT(strLog.indexOf(QLatin1String("^^^^^^^^^ Exit process")), nPluses);

        // Neither the place nor the tick is passed this time, so both can come only from what the
        // first run saved while it was being ended.
        const SRun second = run({QStringLiteral("-x")}, {{"TZ_STARTUP_LOOP", "exec"}, {"QT_QPA_PLATFORM", strPlatform}}, {},
                                signalAt(QStringLiteral("loop running"), row.nSignal));
        expectOrderlyEnd(second);
        EXPECT_FALSE(second.hasStep("command 9")) << second.text().toStdString();
        EXPECT_TRUE(second.lstLines.filter(QStringLiteral("dialog")).isEmpty());
        EXPECT_TRUE(second.hasLine("browser at " + strPlace)) << second.text().toStdString();
        QFile secondLog(logFile());
        ASSERT_TRUE(secondLog.open(QIODevice::ReadOnly));
        // An opening that found the catalogue in doubt would have written this text to the log.
        EXPECT_FALSE(secondLog.readAll().contains("failed its check"));
    }
}

TEST_F(SessionEndTest, KillingTheProcessInsteadLeavesTheRunMarker)
{
    // What the signals are measured against: a process that dies at once leaves its marker.
    const SRun result = run({}, {{"TZ_STARTUP_LOOP", "exec"}}, {}, signalAt(QStringLiteral("loop running"), SIGKILL));
    // SIGKILL cannot be caught, so none of the shutdown steps runs and QProcess reports a crash.
    EXPECT_EQ(result.eStatus, QProcess::CrashExit);
    EXPECT_TRUE(QFileInfo::exists(runMarker()));
}

TEST_F(SessionEndTest, OpenWindowsAndBoxesAreClosedWithoutTheirAction)
{
    // The welcome window, before the loop: it goes, and the loop does not start.
    const SRun welcome = run({}, {{"TZ_STARTUP_LOOP", "exec"}, {"TZ_STARTUP_WELCOME", "open"}}, {},
                             signalAt(QStringLiteral("dialog open CWelcomeWindow"), SIGTERM));
    expectOrderlyEnd(welcome);
    // Closed with 0, the result of a rejected dialog, so the window went without its action.
    EXPECT_TRUE(welcome.hasLine("dialog closed 0")) << welcome.text().toStdString();
    EXPECT_FALSE(welcome.hasLine("loop running"));

    // A question box in the loop: closed unanswered, neither yes nor no.
    const SRun box = run({}, {{"TZ_STARTUP_LOOP", "exec"}, {"TZ_STARTUP_BOX", "1"}}, {},
                         signalAt(QStringLiteral("box open"), SIGHUP));
    expectOrderlyEnd(box);
    const QStringList lstAnswer = box.lstLines.filter(QStringLiteral("box answered "));
    // Exactly one answer must have been printed: the box has to return before the shutdown, and
    // the two checks below then rule out both buttons.
    ASSERT_EQ(lstAnswer.size(), 1) << box.text().toStdString();
    EXPECT_NE(lstAnswer.first(), QStringLiteral("box answered %1").arg(int(QMessageBox::Yes)));
    EXPECT_NE(lstAnswer.first(), QStringLiteral("box answered %1").arg(int(QMessageBox::No)));
}

TEST_F(SessionEndTest, RepeatedSignalsAndSignalsBeforeTheLoopEndOnce)
{
    // Three signals at once: one shutdown.
    expectOrderlyEnd(run({}, {{"TZ_STARTUP_LOOP", "exec"}}, {}, signalAt(QStringLiteral("loop running"), SIGTERM, 3)));

    // During the splash: the start goes on to the loop and ends there, without running it.
    const SRun splash = run({}, {{"TZ_STARTUP_LOOP", "exec"}, {"TZ_STARTUP_PAUSE", "splash"}}, {},
                            signalAt(QStringLiteral("step splash"), SIGINT));
    expectOrderlyEnd(splash);
    // The step is announced although the signal is already in, while "loop running" would come
    // only from inside the loop.
    EXPECT_TRUE(splash.hasStep("event loop"));
    EXPECT_FALSE(splash.hasLine("loop running"));
    EXPECT_FALSE(QFileInfo::exists(runMarker()));
}

TEST_F(SessionEndTest, PictureBeingSavedIsLeftWholeWithNoScratchFile)
{
    // The signal goes out while the second save is under way, so a half-written file or a leftover
    // beside it would show here.
    const QString strPicture = path("pictures/big.jpg");
    const SRun result =
        run({}, {{"TZ_STARTUP_LOOP", "save"}, {"TZ_STARTUP_SAVE", strPicture}}, {},
            signalAt(QStringLiteral("saving 2"), SIGTERM));
    expectOrderlyEnd(result);
    // Every save that began finished.
    EXPECT_EQ(result.lstLines.filter(QStringLiteral("saving ")).size(),
              result.lstLines.filter(QStringLiteral("saved ")).size());
    EXPECT_TRUE(result.hasLine("saved 2 0")) << result.text().toStdString();
    // A file that cannot be read gives an empty image, whose size is not 3000 by 2000.
    QImage picture(strPicture);
    EXPECT_EQ(picture.size(), QSize(3000, 2000));
    // Hidden files are listed too, as a scratch file may have a name that begins with a dot; only
    // the picture itself may be left.
    EXPECT_EQ(QDir(path("pictures")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.jpg")});
}
