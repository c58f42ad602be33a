// The settings store over a real catalogue: first start, saving and reading back, the drop flag, calls
// before init, the type rule, the computed numbers, the run's temporary folder and the installation id.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CORE/DB/CatalogFixture.h"
#include "Settings/CSettings.h"
#include "platform/SecretStore.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
// One start of the program: its catalogue and its store.
struct SRun
{
    // Opens the catalogue but does not start the store; start() calls init() for that.
    explicit SRun(COvideraDB::SOptions options) : db(options), settings(&db) {}
    // Must stay above settings: the store gets its address on construction, and members are
    // destroyed in reverse order, so the catalogue outlives the store.
    COvideraDB db;
    CSettings settings;
};

// Keeps secrets in a map that the test can look into, and can play a system without a secret
// store.
class CSecretsInMemory : public ISecretStore
{
public:
    bool writeSecret(const QString& strKey, const QString& strSecret) override
    {
        if (!bAvailable)
            return false;
        map[strKey] = strSecret;
        return true;
    }
    // Leaves strSecret as it was when it fails, whether the store is unavailable or the key is
    // unknown.
    bool readSecret(const QString& strKey, QString& strSecret) override
    {
        if (!bAvailable || !map.contains(strKey))
            return false;
        strSecret = map[strKey];
        return true;
    }
    bool deleteSecret(const QString& strKey) override { return map.remove(strKey) > 0; }

    // When false, reading and writing fail while the map keeps its contents. Deleting still works.
    bool bAvailable = true;
    QMap<QString, QString> map;
};
} // namespace

// Each start() plays one run of the program over the same catalogue, so what one run saves is what
// the next one reads. Saving happens in destroy(), which a test must therefore call before it
// looks at savedBlob() or starts the next run.
class CSettingsTest : public tz::test::CCatalogTest
{
protected:
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The run lives on the heap, so the catalogue's address held by the
    // store stays valid when the pointer is handed over.
    std::unique_ptr<SRun> start(unsigned long nTick)
    {
        auto pRun = std::make_unique<SRun>(options());
        EXPECT_TRUE(pRun->db.isOpened());
        pRun->settings.init(nTick);
        return pRun;
    }
    QByteArray savedBlob(SRun& run)
    {
        int nSize = 0;
        // Asked without a buffer, the catalogue only reports the size; the second call fills a
        // buffer of that size.
        run.db.readStorage(COvideraDB::DS_SETTINGS, nullptr, &nSize);
        QByteArray ba(nSize, '\0');
        run.db.readStorage(COvideraDB::DS_SETTINGS, ba.data(), &nSize);
        return ba;
    }
    // Ticks differ per test, so that no test meets another's temporary folder.
    static unsigned long tick()
    {
        // Static, so the count goes on from test to test: the first run gets 0x1001, the next
        // 0x1002.
        static unsigned long s_nTick = 0x1000;
        return ++s_nTick;
    }
};

// Run 0 finds no saved settings and uses the defaults; run 1 gets the same values from what run 0
// saved. The search history has no part in the defaults, so in run 1 it proves that the blob was
// really read.
TEST_F(CSettingsTest, FirstStartHasEveryDefaultAndTheNextStartReadsThemBack)
{
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        auto pRun = start(tick());
        CSettings& s = pRun->settings;
        EXPECT_EQ(s.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(3000)) << nRun;
        EXPECT_EQ(s.value(CSettings::SETTING_WND_BROWSER, "all_sort_type"), QVariant(QVariantList{0, 1}));
        EXPECT_EQ(s.value(CSettings::SETTING_WND_IMPORT, "all_sort_type"), QVariant(QVariantList{1, 1}));
        EXPECT_EQ(s.value(CSettings::SETTING_WND_BROWSER, "tree_alb_sorttype"), QVariant(5));
        EXPECT_EQ(s.value(CSettings::SETTING_WND_BROWSER, "tree_tag_sorttype"), QVariant(4));
        EXPECT_EQ(s.value(CSettings::SETTING_TEXT_FILTER, "text_font"), QVariant(QStringLiteral("Arial")));
        EXPECT_EQ(s.value(CSettings::SETTING_TEXT_FILTER, "text_shadow_angle"), QVariant(315));
        EXPECT_EQ(s.value(CSettings::SETTING_TEXT_FILTER, "text_color").value<QColor>(), QColor(255, 255, 255));
        EXPECT_EQ(s.value(CSettings::SETTING_THUMB_SHOW_NAMES, ""), QVariant(true));
        EXPECT_EQ(s.value(CSettings::SETTING_STARTUP, "subprop_show_splash"), QVariant(true));
        // A key without a default reads as an invalid variant, in the second run too.
        EXPECT_FALSE(s.value(CSettings::SETTING_WND_BROWSER, "all_filter_type").isValid());
        if (nRun == 0)
            s.setValue(CSettings::SETTING_WND_BROWSER, "brow_searching_history", QStringList{"лес", "море"});
        else
            EXPECT_EQ(s.value(CSettings::SETTING_WND_BROWSER, "brow_searching_history"),
                      QVariant(QStringList{"лес", "море"}));
        s.destroy();
        const QByteArray baBlob = savedBlob(*pRun);
        // Four bytes of version, 3, then the drop flag, 0.
        EXPECT_EQ(baBlob.left(5).toHex(), QByteArray("0000000300")) << nRun;
    }
}

TEST_F(CSettingsTest, NoRowMeansDefaultsAndTheBlobNeverHoldsGroup16)
{
    auto pRun = start(tick());
    // Before the first destroy() there is no row at all, and the read says so by returning false.
    int nSize = -1;
    EXPECT_FALSE(pRun->db.readStorage(COvideraDB::DS_SETTINGS, nullptr, &nSize));
    pRun->settings.setValue(CSettings::SETTING_CLEARTYPE, "", false);
    pRun->settings.destroy();
    SETTINGS_MAP map;
    ASSERT_EQ(SETTINGSBLOB::read(savedBlob(*pRun), map), SETTINGSBLOB::RR_OK);
    EXPECT_FALSE(map.contains(CSettings::SETTING_CLEARTYPE));
    EXPECT_TRUE(map.contains(CSettings::SETTING_TEXT_FILTER));
}

// Four runs follow one key. The first saves 1000. The second reads it, drops everything and sees
// the default 3000. The third still gets 3000, because the flag in the blob makes it ignore the
// contents. It saves 1500 with the flag cleared, and the fourth reads that.
TEST_F(CSettingsTest, DroppedSettingsGiveTheDefaultsOnceThenTheBlobIsReadAgain)
{
    {
        auto pRun = start(tick());
        pRun->settings.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 1000);
        pRun->settings.setValue(CSettings::SETTING_HINTS, "hint_album2", false);
        pRun->settings.destroy();
    }
    {
        auto pRun = start(tick());
        CSettings& s = pRun->settings;
        EXPECT_EQ(s.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(1000));
        s.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 2000);
        s.dropAllSettings();
        // the drop takes effect at once in this run too, and the hint was shown again first
        EXPECT_EQ(s.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(3000));
        // A write after the drop works for the rest of this run but is lost at the next start,
        // which gives 3000 and not 2500.
        s.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 2500);
        s.destroy();
        // Byte 4 is the drop flag, right after the four bytes of the version.
        EXPECT_EQ(savedBlob(*pRun).at(4), 1);
    }
    {
        auto pRun = start(tick());
        EXPECT_EQ(pRun->settings.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(3000));
        pRun->settings.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 1500);
        pRun->settings.destroy();
        // One save without a new drop clears the flag, so the defaults are forced for a single
        // start only.
        EXPECT_EQ(savedBlob(*pRun).at(4), 0);
    }
    {
        auto pRun = start(tick());
        EXPECT_EQ(pRun->settings.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(1500));
        pRun->settings.destroy();
    }
}

// Defaults stand in for a whole blob, not for single keys: once a blob is read, a key it lacks has
// no value. A new default key therefore does not reach users who already have saved settings.
TEST_F(CSettingsTest, ASavedBlobLackingADefaultKeyLeavesItWithoutValue)
{
    {
        auto pRun = start(tick());
        SETTINGS_MAP map;
        // Differs from the default 4, so reading 7 back shows that it came from this blob.
        map[CSettings::SETTING_WND_BROWSER]["tree_tag_sorttype"] = 7;
        const QByteArray baBlob = SETTINGSBLOB::write(false, map);
        // destroy() is not called on this run, as it would save the store's own settings over the
        // blob written here.
        pRun->db.writeStorage(COvideraDB::DS_SETTINGS, baBlob.constData(), int(baBlob.size()));
    }
    auto pRun = start(tick());
    EXPECT_EQ(pRun->settings.value(CSettings::SETTING_WND_BROWSER, "tree_tag_sorttype"), QVariant(7));
    EXPECT_FALSE(pRun->settings.value(CSettings::SETTING_WND_BROWSER, "tree_alb_sorttype").isValid());
    pRun->settings.destroy();
}

TEST_F(CSettingsTest, ATruncatedOrGarbledBlobStartsWithTheDefaultsAndIsLogged)
{
    const QByteArray baGood = [this]
    {
        auto pRun = start(tick());
        // Differs from the default, so the 3000 expected below cannot come from a part of the blob
        // that was still readable.
        pRun->settings.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 1000);
        pRun->settings.destroy();
        return savedBlob(*pRun);
    }();
    QByteArray baGarbled = baGood;
    // Bytes 0 to 16 are the version (4), the drop flag (1), the number of groups (4), the first
    // group's number (4) and its number of keys (4). Byte 17 is thus the highest byte of the first
    // key's length, which becomes more than two billion.
    baGarbled[17] = char(0x7f); // the first key claims more bytes than there are
    for (const QByteArray& baBad : {baGood.left(baGood.size() / 2), baGarbled})
    {
        {
            // Closed again at the end of this block, before the run opens the same catalogue.
            COvideraDB db(options());
            db.writeStorage(COvideraDB::DS_SETTINGS, baBad.constData(), int(baBad.size()));
        }
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        auto pRun = start(tick());
        EXPECT_EQ(pRun->settings.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(3000));
        EXPECT_EQ(pRun->settings.value(CSettings::SETTING_TEXT_FILTER, "text_font"), QVariant(QString("Arial")));
        // The start goes on with the defaults, but the broken blob must leave a failed assertion
        // in the log. The captured lines are printed if it does not.
        EXPECT_TRUE(capture.contains("ASSERT(")) << capture.lines().join('\n').toStdString();
        pRun->settings.destroy();
    }
}

TEST_F(CSettingsTest, BeforeInitOnlyNumber4AnswersAndWritesAreDropped)
{
    COvideraDB db(options());
    CSettings s(&db);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    EXPECT_FALSE(s.value(CSettings::SETTING_SQLITE_PATH, "").isValid());
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
    capture.clear();
    // The path of the old settings file is the one value that can be read before init(), and
    // reading it logs nothing.
    EXPECT_TRUE(s.value(CSettings::SETTING_LEGACY_SETTINGS_PATH, "").toString().endsWith("/Tarvik/OV/settings.dat"));
    EXPECT_TRUE(capture.lines().isEmpty());

    QObject receiver;
    s.setValue(CSettings::SETTING_WND_VIEWER, "x", 1);
    s.setValueEnabled(CSettings::SETTING_WND_VIEWER, "x", false);
    s.attachNotify(CSettings::SETTING_WND_VIEWER, "x", &receiver, SLOT(deleteLater()), nullptr, false);
    // One failed assertion for each of the three refused calls above.
    EXPECT_EQ(capture.lines().filter("ASSERT(0) == 0").size(), 3);
    // A key that nobody has disabled counts as enabled, even before init().
    EXPECT_TRUE(s.isValueEnabled(CSettings::SETTING_WND_VIEWER, "x"));

    s.init(tick());
    // The early write was dropped, not kept for later, and so was the early change of the enabled
    // flag.
    EXPECT_FALSE(s.value(CSettings::SETTING_WND_VIEWER, "x").isValid());
    EXPECT_TRUE(s.isValueEnabled(CSettings::SETTING_WND_VIEWER, "x"));
    capture.clear();
    // SETTING_NONE is refused after init() as well.
    s.setValue(CSettings::SETTING_NONE, "", 1);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
    capture.clear();
    const QString strTemp = s.value(CSettings::SETTING_TEMP_FOLDER, "").toString();
    // A second init() is refused with a failed assertion and changes nothing: the run keeps the
    // temporary folder it got from the first tick.
    s.init(tick());
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
    EXPECT_EQ(s.value(CSettings::SETTING_TEMP_FOLDER, "").toString(), strTemp);
    s.destroy();
}

TEST_F(CSettingsTest, WritesKeepTypesAndEqualValuesAreSilent)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    s.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 3000);
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('\n').toStdString();

    // A value of another type is reported but still stored, as the type read back below shows. The
    // assertion is a warning to the caller, not a barrier.
    s.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", QStringLiteral("3000"));
    EXPECT_TRUE(capture.contains("ASSERT(!v.isValid() || v.type() == val.type()) == 0"));
    EXPECT_TRUE(capture.contains("CSettings::setValue(25, __autohide_timeout"));
    EXPECT_EQ(s.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout").metaType().id(), QMetaType::QString);

    // a read leaves an empty entry; an invalid write to it is no change
    capture.clear();
    // Reading an unknown key creates an entry without a value. The invalid write that follows
    // equals it, so it is treated like any other unchanged value and logs nothing.
    EXPECT_FALSE(s.value(CSettings::SETTING_WND_PRINT, "never").isValid());
    s.setValue(CSettings::SETTING_WND_PRINT, "never", QVariant());
    EXPECT_TRUE(capture.lines().isEmpty());

    // the account group is traced without its values
    s.setValue(CSettings::SETTING_ACCOUNT, "tv_setting_login", QStringLiteral("ivan"));
    // Group and key are traced as for other groups, but the login itself must not appear in the
    // log.
    EXPECT_TRUE(capture.contains("CSettings::setValue(31, tv_setting_login"));
    EXPECT_FALSE(capture.contains("ivan"));
    s.destroy();
}

TEST_F(CSettingsTest, ClearTypeIsAFlagNotAStoredValue)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    s.setValue(CSettings::SETTING_CLEARTYPE, "", true);
    EXPECT_EQ(s.value(CSettings::SETTING_CLEARTYPE, ""), QVariant(true));
    s.setValue(CSettings::SETTING_CLEARTYPE, "", false);
    // The key plays no part for this number: "whatever" reads the flag that was set with an empty
    // key.
    EXPECT_EQ(s.value(CSettings::SETTING_CLEARTYPE, "whatever"), QVariant(false));
    s.destroy();
}

TEST_F(CSettingsTest, TheRunsTemporaryFolderAndItsFileNames)
{
    // The folder is named after the tick in hexadecimal: 6700 = 1 * 4096 + 10 * 256 + 2 * 16 + 12,
    // which is 1a2c.
    auto pRun = start(6700);
    CSettings& s = pRun->settings;
    const QString strTemp = s.value(CSettings::SETTING_TEMP_FOLDER, "").toString();
    EXPECT_EQ(QFileInfo(strTemp).fileName(), "ov_1a2c");
    EXPECT_TRUE(QFileInfo(strTemp).isDir());
    const QFile::Permissions eOthers = QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
    // No read or write permission for the group or for others, on the run's folder and on its
    // parent alike.
    EXPECT_EQ(QFile::permissions(strTemp) & eOthers, 0);
    const QString strParent = QFileInfo(strTemp).absolutePath();
    EXPECT_EQ(QFile::permissions(strParent) & eOthers, 0);
    const QString strFirst = s.value(CSettings::SETTING_TEMP_FILE, "").toString();
    // Each read of this number gives a new name, a hexadecimal counter that goes up by one.
    // Reading it twice for the same file would give two different paths.
    const QString strSecond = s.value(CSettings::SETTING_TEMP_FILE, "").toString();
    EXPECT_TRUE(strFirst.startsWith(strTemp + "/"));
    bool bOk1 = false, bOk2 = false;
    const qulonglong n1 = QFileInfo(strFirst).fileName().toULongLong(&bOk1, 16);
    const qulonglong n2 = QFileInfo(strSecond).fileName().toULongLong(&bOk2, 16);
    EXPECT_TRUE(bOk1 && bOk2);
    EXPECT_EQ(n2, n1 + 1);
    QFile file(strFirst);
    // Really creates the file, so that destroy() has to remove a folder that is not empty.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // a second run with the same tick does not take over the folder of the first
    auto pOther = start(6700);
    const QString strOther = pOther->settings.value(CSettings::SETTING_TEMP_FOLDER, "").toString();
    EXPECT_NE(strOther, strTemp);
    // Ending the second run removes only its own folder; the first run's file is still there
    // afterwards.
    pOther->settings.destroy();
    EXPECT_TRUE(QFileInfo::exists(strFirst));

    s.destroy();
    EXPECT_FALSE(QFileInfo::exists(strTemp));
    // The shared parent goes too, now that no run has a folder in it.
    EXPECT_FALSE(QFileInfo::exists(strParent));
    // the counter goes on for the whole run
    EXPECT_EQ(QFileInfo(s.value(CSettings::SETTING_TEMP_FILE, "").toString()).fileName().toULongLong(nullptr, 16),
              n2 + 1);
}

// No folder of its own can be made (the system temporary folder is a file here): the run falls back to the
// system temporary folder itself, and no temporary file is ever named in "/".
TEST_F(CSettingsTest, WithoutAFolderOfItsOwnTheRunUsesTheSystemTemporaryFolder)
{
    // An ordinary file in place of the temporary folder: no folder can be created below it,
    // whatever the permissions of the user running the test.
    const QString strBlocker = m_pRoot->path() + "/not-a-folder";
    QFile blocker(strBlocker);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Kept for the end of the test, as the environment belongs to the whole process. An empty
    // result is treated as a variable that was not set.
    const QByteArray baOld = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(strBlocker));
    {
        // The run starts and ends inside this block, so TMPDIR has the same value at destroy() as
        // it had at init().
        auto pRun = start(tick());
        CSettings& s = pRun->settings;
        const QString strTemp = s.value(CSettings::SETTING_TEMP_FOLDER, "").toString();
        EXPECT_EQ(strTemp, QDir(QDir::tempPath()).absolutePath());
        // Having no folder of its own does not stop the start.
        EXPECT_TRUE(s.isInitialised());
        for (int i = 0; i < 3; ++i)
        {
            const QString strFile = s.value(CSettings::SETTING_TEMP_FILE, "").toString();
            EXPECT_TRUE(strFile.startsWith(strTemp + "/")) << strFile.toStdString();
            EXPECT_NE(QFileInfo(strFile).absolutePath(), QStringLiteral("/")) << strFile.toStdString();
        }
        s.destroy();
    }
    // The system's folder is not the run's to remove.
    EXPECT_TRUE(QFileInfo(strBlocker).isFile());
    if (baOld.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", baOld);
}

TEST_F(CSettingsTest, TheInstallationIdIsKeptInTheUiFile)
{
    const QString strFile = m_pRoot->path() + "/data/Tarvik/ui";
    QString strFirst;
    for (int i = 0; i < 2; ++i)
    {
        // The file is there once the store is constructed; init() is not needed. The second round
        // has a new store, which must read the id from the file and not make another.
        COvideraDB db(options());
        CSettings s(&db);
        QFile file(strFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray baId = file.readAll();
        EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                        .match(QString::fromLatin1(baId))
                        .hasMatch())
            << baId.constData();
        // Two braces around 36 characters: 32 lower-case hexadecimal digits and 4 hyphens, with no
        // line end after them.
        EXPECT_EQ(baId.size(), 38);
        // The store gives the id ready for use in a URL: mid(1, 36) cuts off the braces, and %7B
        // and %7D are the same braces percent-encoded.
        EXPECT_EQ(s.installationId(), "%7B" + QString::fromLatin1(baId.mid(1, 36)) + "%7D");
        if (i == 0)
            strFirst = s.installationId();
        else
            EXPECT_EQ(s.installationId(), strFirst);
    }
}

TEST_F(CSettingsTest, ComputedNumbers)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    EXPECT_EQ(s.value(CSettings::SETTING_TEXT_ADD_DESCRIPTION, "").toString(), QStringLiteral("Добавить описание"));
    EXPECT_EQ(s.value(CSettings::SETTING_TEXT_ABORT, "").toString(), QStringLiteral("Прервать"));
    // Computed texts cannot be overwritten; the write is accepted without effect.
    s.setValue(CSettings::SETTING_TEXT_ABORT, "", QStringLiteral("другое"));
    EXPECT_EQ(s.value(CSettings::SETTING_TEXT_ABORT, "").toString(), QStringLiteral("Прервать"));
    EXPECT_EQ(s.value(CSettings::SETTING_PANE_STYLE_84, "").toString(),
              ".CColorToolPane{background-color: qlineargradient(spread:pad, x1:0.505682, y1:1, x2:0.5, y2:0, "
              "stop:0 rgb(237, 237, 237), stop:1 rgb(189, 205, 255));\n}");
    EXPECT_TRUE(s.value(CSettings::SETTING_PANE_STYLE_93, "")
                    .toString()
                    .contains("stop:0 rgb(255, 139, 1), stop:1 rgb(255, 182, 55)"));
    // Numbers 94 to 105 come in pairs of one size, normal first and bold second. Index 5, for
    // example, is number 99: 11 pixels, bold.
    const int nSizes[] = {9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 15, 15};
    for (int i = 0; i < 12; ++i)
    {
        const QFont font = s.value(CSettings::SETTING_ID(94 + i), "").value<QFont>();
        EXPECT_EQ(font.family(), "Arial") << i;
        EXPECT_EQ(font.pixelSize(), nSizes[i]) << i;
        EXPECT_EQ(font.weight(), i % 2 ? QFont::Bold : QFont::Normal) << i;
    }
    EXPECT_EQ(s.value(CSettings::SETTING_MAXLEN_123, ""), QVariant(1024));
    EXPECT_EQ(s.value(CSettings::SETTING_MAXLEN_124, ""), QVariant(127));
    EXPECT_EQ(s.value(CSettings::SETTING_MAXLEN_125, ""), QVariant(1024));
    EXPECT_EQ(s.value(CSettings::SETTING_COLOR_80, "").value<QColor>(), QColor(0, 192, 255));
    EXPECT_EQ(s.value(CSettings::SETTING_SCALE_73, ""), QVariant(1.0));

    const QString strData = m_pRoot->path() + "/data/Tarvik";
    // Removed first, so that the folder found below must have been created by reading its number.
    QDir(strData + "/archive").removeRecursively();
    EXPECT_EQ(s.value(CSettings::SETTING_CATALOGUE_PATH, "").toString(), strData + "/OV/ov.dat");
    EXPECT_EQ(s.value(CSettings::SETTING_ARCHIVE_FOLDER, "").toString(), strData + "/archive");
    EXPECT_TRUE(QFileInfo(strData + "/archive").isDir());
    EXPECT_EQ(s.value(CSettings::SETTING_SQLITE_PATH, "").toString(), COvideraDB::processOptions().strEngineLibrary);
    EXPECT_EQ(s.value(CSettings::SETTING_PICTURES_FOLDER, "").toString(),
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // Unlike the computed texts, this one can be set: the system's pictures folder is only the
    // answer until then.
    s.setValue(CSettings::SETTING_PICTURES_FOLDER, "", QStringLiteral("/srv/photo"));
    EXPECT_EQ(s.value(CSettings::SETTING_PICTURES_FOLDER, "").toString(), "/srv/photo");
    s.destroy();
}

TEST_F(CSettingsTest, FontsTakeTheSmoothingOfTheirFirstRequest)
{
    g_overrideClearType(0);
    auto pRun = start(tick());
    // The first request for font 98 fixes its smoothing. After the switch to 1 it stays as it was,
    // while font 99, asked for the first time only then, gets antialiasing.
    EXPECT_NE(pRun->settings.value(CSettings::SETTING_FONT_98, "").value<QFont>().styleStrategy(),
              QFont::PreferAntialias);
    g_overrideClearType(1);
    EXPECT_NE(pRun->settings.value(CSettings::SETTING_FONT_98, "").value<QFont>().styleStrategy(),
              QFont::PreferAntialias);
    EXPECT_EQ(pRun->settings.value(CSettings::SETTING_FONT_99, "").value<QFont>().styleStrategy(),
              QFont::PreferAntialias);
    // The override is not tied to the run, so it is set to -1 before the test ends and does not
    // carry over to later tests.
    g_overrideClearType(-1);
    pRun->settings.destroy();
}

TEST_F(CSettingsTest, TheLastAlbumIsKeptPerAccount)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    // Albums are kept by login, so without a session there is nothing to keep this one under, and
    // the call leaves no value.
    s.setImzelAlbumId(5);
    EXPECT_FALSE(s.value(CSettings::SETTING_WND_IMZEL_EXPORT, "imzel_album_id").isValid());
    EXPECT_EQ(s.imzelAlbumId(""), 0);

    SImzelSession session;
    session.strLogin = "anna";
    session.lstCookies = {QByteArray("c=1")};
    s.storeImzelSession(session);
    EXPECT_TRUE(s.hasImzelSession());
    s.setImzelAlbumId(12);
    // Replaces the 12, as there is one entry per login. The number is 2^53 + 1, which a double
    // cannot hold, so a detour through floating point would change it.
    s.setImzelAlbumId(9007199254740993LL);
    session.strLogin = "boris";
    s.storeImzelSession(session);
    s.setImzelAlbumId(7);
    // Each entry is the login, a comma and the album number; changing the session adds an entry
    // and leaves the earlier one alone.
    EXPECT_EQ(s.value(CSettings::SETTING_WND_IMZEL_EXPORT, "imzel_album_id").toStringList(),
              QStringList({"anna,9007199254740993", "boris,7"}));
    EXPECT_EQ(s.imzelAlbumId("anna"), 9007199254740993LL);
    // An empty login means the account of the current session, here boris. A login without an
    // entry gives 0.
    EXPECT_EQ(s.imzelAlbumId(""), 7);
    EXPECT_EQ(s.imzelAlbumId("nobody"), 0);
    s.setFilesSynced(true);
    // Ends the session and clears the synced flag with it, but the album list stays: an empty
    // login no longer finds an account, while "boris" still gives 7.
    s.clearImzelSession();
    EXPECT_FALSE(s.hasImzelSession());
    EXPECT_FALSE(s.isFilesSynced());
    EXPECT_EQ(s.imzelAlbumId(""), 0);
    EXPECT_EQ(s.imzelAlbumId("boris"), 7);
    s.destroy();
}

TEST_F(CSettingsTest, ThePasswordLivesInTheSecretStoreOnly)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    CSecretsInMemory secrets;
    s.setSecretStore(&secrets);
    const QString strPassword = QStringLiteral("пароль-1");
    EXPECT_TRUE(s.keepAccountPassword(strPassword));
    // The setting holds something for the password, but not its plain text; accountPassword() gets
    // the password back with the help of the secret store.
    const QString strProtected = s.value(CSettings::SETTING_ACCOUNT, "tv_setting_password").toString();
    EXPECT_FALSE(strProtected.isEmpty());
    EXPECT_FALSE(strProtected.contains(strPassword));
    EXPECT_EQ(s.accountPassword(), strPassword);

    // without a secret store nothing is remembered
    secrets.bAvailable = false;
    // A failed write also clears what was remembered before, so the old password does not come
    // back in place of the refused one.
    EXPECT_FALSE(s.keepAccountPassword("other"));
    EXPECT_TRUE(s.value(CSettings::SETTING_ACCOUNT, "tv_setting_password").toString().isEmpty());
    EXPECT_TRUE(s.accountPassword().isEmpty());

    secrets.bAvailable = true;
    EXPECT_TRUE(s.keepAccountPassword(strPassword));
    // Saves the settings while a password is remembered, so the blob checked below is one that
    // could have contained it.
    s.destroy();
    const QByteArray baBlob = savedBlob(*pRun);
    EXPECT_FALSE(baBlob.contains(strPassword.toUtf8()));
    EXPECT_FALSE(
        baBlob.contains(QByteArray(reinterpret_cast<const char*>(strPassword.utf16()), strPassword.size() * 2)));
    // Keeping an empty password means forgetting: the entry is deleted from the secret store, not
    // replaced by an empty one.
    EXPECT_TRUE(s.keepAccountPassword(QString()));
    EXPECT_TRUE(secrets.map.isEmpty());
}

// One thread reads a key without pause while this one changes it. A read may see the old value or
// the new one, but it must be a bool each time, also before the first write.
TEST_F(CSettingsTest, WorkersReadWhileTheGuiThreadWrites)
{
    auto pRun = start(tick());
    CSettings& s = pRun->settings;
    std::atomic<bool> bStop{false};
    std::atomic<int> nBad{0};
    std::thread worker(
        [&]
        {
            while (!bStop)
            {
                const QVariant val = s.value(CSettings::SETTING_QUERY_FLAG_66, "");
                // Counted in an atomic and checked after the join, so the worker makes no test
                // assertions of its own.
                if (val.metaType().id() != QMetaType::Bool)
                    ++nBad;
            }
        });
    // The value alternates, so each write is a real change; equal values would be skipped and
    // would hardly disturb the reader.
    for (int i = 0; i < 2000; ++i)
        s.setValue(CSettings::SETTING_QUERY_FLAG_66, "", i % 2 == 0);
    // Stop first, then join: the other way round the join would wait for ever. The worker uses
    // locals of this test by reference, so it must end before they do.
    bStop = true;
    worker.join();
    EXPECT_EQ(nBad, 0);
    s.destroy();
}

TEST_F(CSettingsTest, AStoreThatWasNeverStartedSavesNothing)
{
    {
        auto pRun = start(tick());
        pRun->settings.setValue(CSettings::SETTING_WND_VIEWER, "__autohide_timeout", 1000);
        pRun->settings.destroy();
    }
    {
        COvideraDB db(options());
        CSettings never(&db);
        // destroy() without init() must not save. This store never read the settings, and writing
        // its empty state would replace the 1000 that the first run saved.
        never.destroy();
    }
    auto pRun = start(tick());
    EXPECT_EQ(pRun->settings.value(CSettings::SETTING_WND_VIEWER, "__autohide_timeout"), QVariant(1000));
    pRun->settings.destroy();
}
