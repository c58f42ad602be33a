// The scratch file of a save: a name no user file has, and what a killed save leaves behind goes when the
// picture is next saved or its folder next catalogued, while files that only look alike stay.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

#include "Image/CFIBitmap.h"
#include "WatcherFixture.h"
#include "support/PictureFixtures.h"
#include "tools/CMetadataFile.h"

using namespace tz::test;

namespace
{
const char* const c_szChildPicture = "TZ_SCRATCH_CHILD_PICTURE";

class CScratchFilesTest : public CWatcherTest
{
protected:
    QStringList entries() const
    {
        return QDir(m_strFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The scratch file of that process in the folder, empty when there is none.
    QString scratchOf(qint64 nPid) const
    {
        for (const QString& strName : entries())
            if (g_scratchOwner(strName) == nPid)
                return m_strFolder + QLatin1Char('/') + strName;
        return QString();
    }
};
} // namespace

TEST(ScratchNames, OnlyHiddenNamesWithTheProgramAndAProcessIdAreScratchFiles)
{
    const QString strScratch = g_scratchPath(QStringLiteral("/photos/IMG_0001.JPG"));
    EXPECT_EQ(strScratch,
              QStringLiteral("/photos/.IMG_0001.JPG.tarimzel-%1.tmp").arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(g_scratchOwner(QFileInfo(strScratch).fileName()), QCoreApplication::applicationPid());
    const struct
    {
        const char* szName;
        qint64 nOwner;
    } cases[] = {
        {".IMG_0001.JPG.tarimzel-4242.tmp", 4242},
        {".a.tarimzel-1.tmp", 1},
        {".снимок.jpg.tarimzel-77.tmp", 77},
        {"IMG_0001.JPG4242", 0},                    // the old scheme: any user file could look so
        {"IMG_0001.JPG.tarimzel-4242.tmp", 0},      // not hidden
        {".IMG_0001.JPG.tarimzel-4242.tmp.jpg", 0}, // another ending
        {".IMG_0001.JPG.tarimzel-04242.tmp", 0},    // no process id has a leading zero
        {".IMG_0001.JPG.tarimzel-42x2.tmp", 0},
        {".IMG_0001.JPG.tarimzel-.tmp", 0},
        {"..tarimzel-4242.tmp", 0}, // no picture's name
        {".IMG_0001.JPG.tarimzel-12345678901.tmp", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_scratchOwner(QString::fromUtf8(c.szName)), c.nOwner) << c.szName;

    // A name near the file system's limit still gets a scratch name within it, one of its own.
    for (const QString& strLong : {QString(250, QLatin1Char('n')), QString(120, QChar(0x0444))})
    {
        const QString strName = QFileInfo(g_scratchPath(QStringLiteral("/photos/") + strLong)).fileName();
        EXPECT_LE(QFile::encodeName(strName).size(), 255) << strName.toStdString();
        EXPECT_EQ(g_scratchOwner(strName), QCoreApplication::applicationPid()) << strName.toStdString();
        EXPECT_NE(strName,
                  QFileInfo(g_scratchPath(QStringLiteral("/photos/") + strLong + QLatin1Char('x'))).fileName());
    }
}

// Run by the next test in a process of its own, which it kills half way through a save.
TEST(ScratchChild, DISABLED_SavesThePictureAgainAndAgain)
{
    const QString strPath = QFile::decodeName(qgetenv(c_szChildPicture));
    ASSERT_FALSE(strPath.isEmpty());
    CFIBitmap* pBitmap = new CFIBitmap;
    ASSERT_EQ(pBitmap->loadImage(strPath), QLM::REZ_OK);
    std::printf("LOADED\n");
    std::fflush(stdout);
    for (;;)
        pBitmap->saveImage(strPath);
}

TEST_F(CScratchFilesTest, AKilledSaveLeavesAScratchFileThatTheNextSaveOrCatalogueRemoves)
{
    const QString strPicture = file(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(writePicture(cameraLikeImage(QSize(3000, 2000)), strPicture, FIF_JPEG, 95));

    // Kill a saving child as soon as its scratch file shows; a kill that came after the rename tries again.
    QString strStale;
    qint64 nDeadPid = 0;
    for (int nAttempt = 0; nAttempt < 50 && strStale.isEmpty(); ++nAttempt)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(c_szChildPicture), strPicture);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ScratchChild.DISABLED_SavesThePictureAgainAndAgain")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray baOutput;
        ASSERT_TRUE(waitFor(
            [&]
            {
                child.waitForReadyRead(20);
                baOutput += child.readAllStandardOutput();
                return baOutput.contains("LOADED") || child.state() == QProcess::NotRunning;
            }));
        ASSERT_TRUE(baOutput.contains("LOADED")) << baOutput.constData();
        const qint64 nPid = child.processId();
        ASSERT_TRUE(waitFor([&] { return !scratchOf(nPid).isEmpty() || child.state() == QProcess::NotRunning; }));
        child.kill(); // SIGKILL: the save stops where it is
        child.waitForFinished();
        strStale = scratchOf(nPid);
        nDeadPid = nPid;
    }
    ASSERT_FALSE(strStale.isEmpty()) << "no save was ever caught half way";
    EXPECT_TRUE(QFileInfo(strStale).fileName().startsWith(QLatin1String(".IMG_0001.JPG.tarimzel-")));
    // The picture itself is whole: a save replaces it in one step or not at all.
    {
        CFIBitmap* pBitmap = new CFIBitmap;
        EXPECT_EQ(pBitmap->loadImage(strPicture), QLM::REZ_OK);
        pBitmap->release();
    }
    const QString strSpare = m_pRoot->path() + QStringLiteral("/spare");
    ASSERT_TRUE(QFile::copy(strStale, strSpare));

    // Files that only look like scratch files, and one of a process that still runs (init).
    const QString strDead = QString::number(nDeadPid);
    const QStringList lstLookAlikes = {
        QStringLiteral("IMG_0001.JPG") + strDead,
        QStringLiteral("IMG_0001.JPG.tarimzel-%1.tmp").arg(strDead),
        QStringLiteral(".IMG_0001.JPG.tarimzel-%1.tmp.jpg").arg(strDead),
        QStringLiteral(".IMG_0001.JPG.tarimzel-0%1.tmp").arg(strDead),
        QStringLiteral(".IMG_0001.JPG.tarimzel-1.tmp"),
    };
    for (const QString& strName : lstLookAlikes)
        ASSERT_TRUE(QFile::copy(strSpare, file(strName))) << strName.toStdString();
    ASSERT_TRUE(QDir().mkdir(file(QStringLiteral(".notes.tarimzel-%1.tmp").arg(strDead))));
    ASSERT_TRUE(QFile::link(strPicture, file(QStringLiteral(".IMG_0002.JPG.tarimzel-%1.tmp").arg(strDead))));
    QStringList lstKept = entries();
    lstKept.removeOne(QFileInfo(strStale).fileName());

    // The next save of the picture.
    {
        CFIBitmap* pBitmap = new CFIBitmap;
        ASSERT_EQ(pBitmap->loadImage(strPicture), QLM::REZ_OK);
        EXPECT_EQ(pBitmap->saveImage(strPicture), QLM::REZ_OK);
        pBitmap->release();
    }
    EXPECT_EQ(entries(), lstKept) << "after a save";

    // The next full pass over the folder, and the scanner's walk.
    ASSERT_TRUE(QFile::copy(strSpare, strStale));
    m_pDb->setScanFolders({m_nFolder});
    m_pDb->syncFolder(m_nFolder, 1, nullptr);
    EXPECT_EQ(entries(), lstKept) << "after a folder pass";

    ASSERT_TRUE(QFile::copy(strSpare, strStale));
    makeWatcher().scanFolder(m_strFolder);
    EXPECT_EQ(entries(), lstKept) << "after a scan";
}
