/*
 * Checks what the helpers learn from the system: platform answers, the login name, cluster sizes,
 * display names of paths and the wallpaper setting. Where a value differs between machines, the
 * expectation is taken from the id program or the mounted volumes instead of a constant. The
 * wallpaper test alters the process environment through a guard object, puts its own gsettings
 * script first in PATH and compares the arguments which that script logged.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "support/TextFiles.h"

#include "tools/WinUtils.h"

namespace
{
// Sets an environment variable for the life of the object.
class CEnvironmentValue
{
public:
    // The initialisers save the old state before the body overwrites it; reading it later would
    // save the new value instead.
    CEnvironmentValue(const char* szName, const QByteArray& baValue)
        : m_szName(szName), m_bHad(qEnvironmentVariableIsSet(szName)), m_baOld(qgetenv(szName))
    {
        qputenv(szName, baValue);
    }
    ~CEnvironmentValue()
    {
        if (m_bHad)
            qputenv(m_szName, m_baOld);
        else
            qunsetenv(m_szName);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; the tests pass string literals.
    const char* m_szName;
    // Tells an unset variable from one set to an empty value, since qgetenv() gives an empty array
    // for both.
    bool m_bHad;
    QByteArray m_baOld;
};

} // namespace

TEST(SystemAnswers, FixedAnswersOfThisPlatform)
{
    EXPECT_TRUE(g_checkVistaOrLater());
    EXPECT_TRUE(g_isVistaOrLater());
    EXPECT_TRUE(g_isClearTypeEnabled());
    g_overrideClearType(0);
    EXPECT_FALSE(g_isClearTypeEnabled());
    g_overrideClearType(1);
    EXPECT_TRUE(g_isClearTypeEnabled());
    // After -1 the answer is true again, as it was before the first override.
    g_overrideClearType(-1);
    EXPECT_TRUE(g_isClearTypeEnabled());
    EXPECT_EQ(g_debugWindowHandle(), 0u);
    g_debugSend("trace");
    g_debugSend(QString("a"), QString("b"));
}

TEST(SystemAnswers, MonitorWindowCarriesTheLoginName)
{
    QProcess id;
    id.start("id", {"-un"});
    ASSERT_TRUE(id.waitForFinished(10000));
    const QString strLogin = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(strLogin.isEmpty());
    EXPECT_EQ(g_monitorWindowName(), "Tamb_Tarvik_Monitor_Window_" + strLogin);
}

TEST(SystemAnswers, ClusterSizeOfAnyPathOnTheVolume)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("a.txt");
    ASSERT_TRUE(tz::test::writeFile(strFile, "x"));
    const int nSize = g_clusterSize(dir.path());
    EXPECT_GT(nSize, 0);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 4097 & 4096
    // is not.
    EXPECT_EQ(nSize & (nSize - 1), 0) << nSize;
    EXPECT_EQ(g_clusterSize(strFile), nSize);
    EXPECT_EQ(g_clusterSize(dir.filePath("missing/deeper")), 0);
    EXPECT_EQ(g_clusterSize(QString()), 0);
}

TEST(SystemAnswers, ShellDisplayNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Фото 2009/back\\slash"));
    ASSERT_TRUE(tz::test::writeFile(dir.filePath("Фото 2009/снимок.jpg"), "x"));
    EXPECT_EQ(g_shellDisplayName(dir.filePath("Фото 2009")), QString::fromUtf8("Фото 2009"));
    EXPECT_EQ(g_shellDisplayName(dir.filePath("Фото 2009/")), QString::fromUtf8("Фото 2009"));
    EXPECT_EQ(g_shellDisplayName(dir.filePath("Фото 2009/снимок.jpg")), QString::fromUtf8("снимок.jpg"));
    // The "." component drops out, and the backslash stays because it is an ordinary character in
    // a file name here, not a separator.
    EXPECT_EQ(g_shellDisplayName(dir.filePath("Фото 2009/./back\\slash")), QString("back\\slash"));
    EXPECT_EQ(g_shellDisplayName("/"), QString("/"));
    EXPECT_EQ(g_shellDisplayName(dir.filePath("missing")), QString());
    EXPECT_EQ(g_shellDisplayName(QString()), QString());

    // A mount root shows its label when it has one, else its last component.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    {
        const QString strRoot = QDir::cleanPath(volume.rootPath());
        if (strRoot == "/" || !volume.isReady())
            continue;
        // Without a label, "/mnt/disk" has its last slash at index 4, so mid(5) gives "disk".
        const QString strExpected = volume.name().isEmpty() ? strRoot.mid(strRoot.lastIndexOf('/') + 1) : volume.name();
        EXPECT_EQ(g_shellDisplayName(strRoot), strExpected) << strRoot.toStdString();
    }
}

TEST(SystemAnswers, WallpaperOnlyWhereADesktopSettingIsKnown)
{
    QTemporaryDir dir;
    // Quotes, a space and $(x) would be altered if the path went through a shell unescaped, so
    // they show that it arrives intact.
    const QString strPicture = dir.filePath("it's a \"picture\" $(x).jpg");
    ASSERT_TRUE(tz::test::writeFile(strPicture, "x"));
    {
        // The picture exists, so the refusal comes from the desktop name; the block ends the
        // override before the next one is set.
        CEnvironmentValue desktop("XDG_CURRENT_DESKTOP", "KDE");
        EXPECT_FALSE(g_setWallpaper(strPicture, 0));
    }

    // A stand-in gsettings records its arguments, one per line, so the test sees exactly what was passed.
    const QString strBin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(strBin));
    const QString strLog = dir.filePath("calls.log");
    const QString strScript = strBin + "/gsettings";
    ASSERT_TRUE(tz::test::writeFile(strScript,
                                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$TZ_GSETTINGS_LOG\"; "
                                    "done\necho --- >> \"$TZ_GSETTINGS_LOG\"\nexit \"${TZ_GSETTINGS_RC:-0}\"\n"));
    // Without the execute permission the script could not be started as a program.
    ASSERT_TRUE(QFile::setPermissions(strScript, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Being first in PATH, the script is found before an installed gsettings.
    CEnvironmentValue path("PATH", QFile::encodeName(strBin) + ":" + qgetenv("PATH"));
    CEnvironmentValue log("TZ_GSETTINGS_LOG", QFile::encodeName(strLog));
    CEnvironmentValue desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

    // Returns one entry for each gsettings run since the last read, because it deletes the log
    // afterwards. A log that does not exist gives an empty list, which is how the test sees that
    // nothing was run.
    const auto readCalls = [&]
    {
        QFile file(strLog);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        QStringList calls = QString::fromUtf8(file.readAll()).split("---\n", Qt::SkipEmptyParts);
        file.close();
        QFile::remove(strLog);
        return calls;
    };
    // The value is a quoted GVariant string; the apostrophe of the name stays in the URI and is escaped.
    const QString strUri = "'" + QUrl::fromLocalFile(strPicture).toString(QUrl::FullyEncoded).replace("'", "\\'") + "'";
    // Makes sure the name really puts an escaped apostrophe into the expected value, or the
    // comparisons below would not cover that case.
    ASSERT_TRUE(strUri.contains("it\\'s"));

    struct SCase
    {
        int nStyle;
        const char* szOption; // null: the placement is left alone
    };
    for (const SCase& c : {SCase{0, "stretched"}, SCase{1, "centered"}, SCase{2, "wallpaper"}, SCase{7, nullptr}})
    {
        SCOPED_TRACE(c.nStyle);
        EXPECT_TRUE(g_setWallpaper(strPicture, c.nStyle));
        QStringList expected = {"set\norg.gnome.desktop.background\npicture-uri\n" + strUri + "\n",
                                "set\norg.gnome.desktop.background\npicture-uri-dark\n" + strUri + "\n"};
        if (c.szOption)
            expected << QString("set\norg.gnome.desktop.background\npicture-options\n'%1'\n").arg(c.szOption);
        // The order counts too: both URI keys first, then the placement. Style 7 gives just the
        // two URI runs.
        EXPECT_EQ(readCalls(), expected);
    }

    EXPECT_FALSE(g_setWallpaper(dir.filePath("missing.jpg"), 0));
    EXPECT_TRUE(readCalls().isEmpty());
    // The script now exits with 1, so a failed gsettings run has to come back as false.
    CEnvironmentValue failing("TZ_GSETTINGS_RC", "1");
    EXPECT_FALSE(g_setWallpaper(strPicture, 0));
}
