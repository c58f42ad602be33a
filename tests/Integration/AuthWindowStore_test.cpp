// The sign-in dialog over the desktop's real secret store. The session bus is bound once per process, so
// each case runs this test program again as a child with a bus of its own: gnome-keyring's Secret Service
// started by dbus-run-session, no bus at all, or a secret store that takes every call and never answers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "Integration/CTarvikAuthWindow.h"
#include "Settings/CSettings.h"
#include "platform/SecretStore.h"
#include "support/PrivateBus.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
const char* const c_szChildMode = "TZ_SECRET_STORE_CHILD";
const char* const c_szPassword = "Secr3t-4711-real";

QString childMode()
{
    return qEnvironmentVariable(c_szChildMode);
}

CSettings& store()
{
    return tz::test::initialisedSettings();
}

QString account(const char* szKey)
{
    return store().value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(szKey)).toString();
}

void setAccount(const char* szKey, const QVariant& value)
{
    store().setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(szKey), value);
}

bool treeHolds(const QString& strRoot, const QByteArray& text)
{
    QDirIterator it(strRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        QFile file(it.next());
        if (file.size() < 50'000'000 && file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// Signs in through the dialog with the box ticked or not; the dialog's result.
int signIn(const QString& strLogin, const QString& strPassword, bool bRemember)
{
    CTarvikAuthWindow dialog(nullptr, QString());
    dialog.findChild<QLineEdit*>(QStringLiteral("le_Login"))->setText(strLogin);
    dialog.findChild<QLineEdit*>(QStringLiteral("le_Password"))->setText(strPassword);
    dialog.findChild<QCheckBox*>(QStringLiteral("ch_Remember"))->setChecked(bRemember);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>(QStringLiteral("pb_Login"))->click(); });
    return dialog.exec();
}

struct SChildRun
{
    int nExit = -1;
    QString strOutput;
    bool skipped() const { return strOutput.contains(QLatin1String("[  SKIPPED ]")); }
};

// Runs this program's child case strTest in mode strMode, through strProgram with its arguments in front
// (the program's own path follows them).
SChildRun runChild(const QString& strProgram, const QStringList& lstArguments, const QString& strMode,
                   const QString& strTest)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(c_szChildMode), strMode);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList lstAll = lstArguments;
    lstAll << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=AuthWindowStoreChild.") + strTest;
    process.start(strProgram, lstAll);
    SChildRun run;
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(120000))
    {
        process.kill();
        process.waitForFinished(5000);
        run.strOutput = QString::fromUtf8(process.readAll());
        return run;
    }
    run.strOutput = QString::fromUtf8(process.readAll());
    run.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

class AuthWindowStoreChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (childMode().isEmpty())
            GTEST_SKIP() << "runs only as a child of AuthWindowStore";
        store().setSecretStore(nullptr);  // the desktop's own store
        setAccount("tv_setting_login", QString());
        setAccount("tv_setting_password", QString());
        setAccount("tv_setting_remember", false);
    }
};
} // namespace

// In the child: a remembered sign-in against the store the parent arranged ("real" or "none").
TEST_F(AuthWindowStoreChild, Remembered)
{
    const bool bReal = childMode() == QLatin1String("real");
    if (bReal)
    {
        // gnome-keyring may take a moment to own its name on the new bus.
        const bool bServing = QTest::qWaitFor(
            [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
            20000);
        if (!bServing)
            GTEST_SKIP() << "gnome-keyring started but its Secret Service did not appear on the bus";
    }
    ASSERT_EQ(signIn(QStringLiteral("anna"), QString::fromLatin1(c_szPassword), true), 2);
    EXPECT_TRUE(store().value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_remember")).toBool());
    EXPECT_EQ(account("tv_setting_login"), QStringLiteral("anna"));
    EXPECT_NE(account("tv_setting_password"), QString::fromLatin1(c_szPassword));
    EXPECT_EQ(account("tv_setting_password").isEmpty(), !bReal);
    {
        CTarvikAuthWindow next(nullptr, QString());
        EXPECT_EQ(next.login(), QStringLiteral("anna"));
        EXPECT_EQ(next.password(), bReal ? QString::fromLatin1(c_szPassword) : QString());
        EXPECT_TRUE(next.findChild<QCheckBox*>(QStringLiteral("ch_Remember"))->isChecked());
    }
    QString strSecret;
    EXPECT_EQ(CDesktopSecretStore().readSecret(QStringLiteral("tv_setting_password"), strSecret), bReal);
    EXPECT_EQ(strSecret, bReal ? QString::fromLatin1(c_szPassword) : QString());
    EXPECT_FALSE(treeHolds(tz::test::processRoot(), c_szPassword));

    // Unticked, the keyring forgets it.
    ASSERT_EQ(signIn(QStringLiteral("anna"), QString::fromLatin1(c_szPassword), false), 2);
    EXPECT_TRUE(account("tv_setting_password").isEmpty());
    strSecret.clear();
    EXPECT_FALSE(CDesktopSecretStore().readSecret(QStringLiteral("tv_setting_password"), strSecret));
    CTarvikAuthWindow last(nullptr, QString());
    EXPECT_TRUE(last.password().isEmpty());
    EXPECT_TRUE(last.login().isEmpty());
}

// In the child: a store that owns its name on the bus and never answers.
TEST_F(AuthWindowStoreChild, NeverAnswers)
{
    tz::test::CPrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    auto pService = std::make_unique<tz::test::CSilentSecretService>(bus.address());
    ASSERT_TRUE(pService->isServing());
    // What a remembered sign-in leaves: the reference to the secret, so the dialog asks the store.
    setAccount("tv_setting_login", QStringLiteral("anna"));
    setAccount("tv_setting_remember", true);
    setAccount("tv_setting_password", QString::fromLatin1(QByteArray("secret-store:tv_setting_password").toBase64()));
    QElapsedTimer timer;
    timer.start();
    {
        CTarvikAuthWindow dialog(nullptr, QString());
        // Printed for the record: the wait is the store's own time-out, not the bus's (25 s).
        std::printf("dialog built after %lld ms (store time-out %d ms)\n", static_cast<long long>(timer.elapsed()),
                    CDesktopSecretStore::CALL_TIMEOUT_MS);
        EXPECT_EQ(dialog.login(), QStringLiteral("anna"));
        EXPECT_TRUE(dialog.password().isEmpty());
    }
    EXPECT_GT(pService->calls(), 0);
    EXPECT_GT(CDesktopSecretStore::unfinishedCalls(), 0);
    // When the store goes, the bus fails the pending call; the job given up on ends then, and only then.
    pService.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return CDesktopSecretStore::unfinishedCalls() == 0; }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AuthWindowStore, RememberedInGnomeKeyring)
{
    if (!childMode().isEmpty())
        GTEST_SKIP() << "parent case";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    // The keyring's files go under this process's temporary profile (XDG_DATA_HOME), unlocked with a test
    // password; the daemon ends with the session's bus.
    const QString strScript = QStringLiteral(
        "printf 'tz-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77\n"
        "exec \"$@\"");
    const SChildRun run = runChild(QStringLiteral("dbus-run-session"),
                                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), strScript,
                                    QStringLiteral("sh")},
                                   QStringLiteral("real"), QStringLiteral("Remembered"));
    if (run.nExit == 77)
        GTEST_SKIP() << "gnome-keyring-daemon could not start: " << run.strOutput.toStdString();
    if (run.nExit == 0 && run.skipped())
        GTEST_SKIP() << run.strOutput.toStdString();
    EXPECT_EQ(run.nExit, 0) << run.strOutput.toStdString();
    EXPECT_TRUE(run.strOutput.contains(QLatin1String("[       OK ] AuthWindowStoreChild.Remembered"))) << run.strOutput.toStdString();
    // Not in the clear in the keyring's files either.
    EXPECT_FALSE(treeHolds(tz::test::processRoot(), c_szPassword));
}

TEST(AuthWindowStore, WithoutAStoreTheLoginIsRememberedAndThePasswordNot)
{
    if (!childMode().isEmpty())
        GTEST_SKIP() << "parent case";
    const SChildRun run = runChild(QStringLiteral("env"), {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus")},
                                   QStringLiteral("none"), QStringLiteral("Remembered"));
    EXPECT_EQ(run.nExit, 0) << run.strOutput.toStdString();
    EXPECT_TRUE(run.strOutput.contains(QLatin1String("[       OK ] AuthWindowStoreChild.Remembered"))) << run.strOutput.toStdString();
}

TEST(AuthWindowStore, AStoreThatNeverAnswersGivesAnEmptyPasswordAfterItsTimeOut)
{
    if (!childMode().isEmpty())
        GTEST_SKIP() << "parent case";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const SChildRun run = runChild(QStringLiteral("env"), {}, QStringLiteral("hung"), QStringLiteral("NeverAnswers"));
    if (run.nExit == 0 && run.skipped())
        GTEST_SKIP() << run.strOutput.toStdString();
    EXPECT_EQ(run.nExit, 0) << run.strOutput.toStdString();
    EXPECT_TRUE(run.strOutput.contains(QLatin1String("[       OK ] AuthWindowStoreChild.NeverAnswers"))) << run.strOutput.toStdString();
}
