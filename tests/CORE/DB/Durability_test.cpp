// What survives a killed process: a tag added right before the kill, and the folders that a long folder
// synchronisation had finished. Each child runs as a disabled test of this program in a process of its
// own, reports its progress on standard output and is killed with SIGKILL.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <stack>

#include "FolderFixture.h"
#include "support/PictureFixtures.h"

using namespace tz::test;

namespace
{
const char* const c_childDataVariable = "TZ_DURABILITY_CHILD_DATA";
const char* const c_childPicturesVariable = "TZ_DURABILITY_CHILD_PICTURES";
constexpr int c_nFolders = 50;
constexpr int c_nPicturesPerFolder = 100;

void say(const QByteArray& baLine)
{
    std::fwrite(baLine.constData(), 1, size_t(baLine.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class CDurabilityTest : public CFolderTest
{
protected:
    // The child's data folder and pictures, from the parent.
    void takeChildFolders()
    {
        const QByteArray baData = qgetenv(c_childDataVariable);
        ASSERT_FALSE(baData.isEmpty());
        setDataFolder(QFile::decodeName(baData));
    }

    // Starts this program with one child test and reads its lines until fnEnough says to stop; then kills it.
    // The lines come with the parent's milliseconds of their arrival.
    template <class F>
    QList<QPair<qint64, QByteArray>> runAndKill(const char* szTest, const QString& strData, const QString& strPictures,
                                                F fnEnough, qint64* pnKilledAt)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(c_childDataVariable), strData);
        environment.insert(QString::fromLatin1(c_childPicturesVariable), strPictures);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=CDurabilityTest.") + QLatin1String(szTest)});
        QList<QPair<qint64, QByteArray>> lstLines;
        QElapsedTimer clock;
        clock.start();
        QByteArray baPending;
        if (!child.waitForStarted())
            return lstLines;
        while (child.state() != QProcess::NotRunning && clock.elapsed() < 120000)
        {
            child.waitForReadyRead(20);
            baPending += child.readAllStandardOutput();
            for (qsizetype n = baPending.indexOf('\n'); n >= 0; n = baPending.indexOf('\n'))
            {
                lstLines.append({clock.elapsed(), baPending.left(n).trimmed()});
                baPending.remove(0, n + 1);
            }
            if (fnEnough(lstLines))
                break;
        }
        *pnKilledAt = clock.elapsed();
        child.kill(); // SIGKILL: no destructor, no commit, no clean end of the log
        child.waitForFinished();
        return lstLines;
    }

    // After the kill: the catalogue opens, and all three files pass the engine's full check.
    void expectSoundFiles(COvideraDB& db)
    {
        EXPECT_EQ(value(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(rows(db, QStringLiteral("PRAGMA integrity_check"), COvideraDB::DBC_THUMBS),
                  QStringList{QStringLiteral("ok")});
        EXPECT_EQ(rows(db, QStringLiteral("PRAGMA integrity_check"), COvideraDB::DBC_STORAGE),
                  QStringList{QStringLiteral("ok")});
    }
};
} // namespace

TEST_F(CDurabilityTest, DISABLED_ChildTagsAPicture)
{
    takeChildFolders();
    COvideraDB::SOptions o = options();
    o.bMonitor = false;
    COvideraDB db(o);
    ASSERT_TRUE(db.isOpened());
    const QString strPictures = QFile::decodeName(qgetenv(c_childPicturesVariable));
    const quint64 nFolder = db.addFolderChain(strPictures);
    ASSERT_NE(nFolder, 0u);
    bool bExisted = false;
    const quint64 nImage = db.addImage(&bExisted, {nFolder}, QStringLiteral("море.jpg"),
                                       strPictures + QStringLiteral("/море.jpg"), true, false, nullptr, false);
    ASSERT_NE(nImage, 0u);
    const quint64 nTag = db.addKeyword(QStringLiteral("Отпуск"));
    ASSERT_NE(nTag, 0u);
    ASSERT_TRUE(db.addToKeyword(nTag, nImage));
    say("TAGGED " + QByteArray::number(nImage));
    QThread::sleep(60);
}

TEST_F(CDurabilityTest, ATagAddedRightBeforeAKillIsThereOnReopening)
{
    const QString strData = m_pRoot->path() + QStringLiteral("/child");
    const QString strPictures = makeDir(QStringLiteral("pictures"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(16, 12), Qt::red, Qt::green, Qt::blue, Qt::white),
                             strPictures + QStringLiteral("/море.jpg"), FIF_JPEG, 90));
    qint64 nKilledAt = 0;
    const auto lstLines = runAndKill(
        "DISABLED_ChildTagsAPicture", strData, strPictures,
        [](const QList<QPair<qint64, QByteArray>>& lst)
        { return !lst.isEmpty() && lst.last().second.startsWith("TAGGED"); },
        &nKilledAt);
    ASSERT_FALSE(lstLines.isEmpty());
    ASSERT_TRUE(lstLines.last().second.startsWith("TAGGED")) << lstLines.last().second.constData();
    const quint64 nImage = lstLines.last().second.mid(7).toULongLong();

    setDataFolder(strData);
    COvideraDB::SOptions o = options();
    o.bMonitor = false;
    COvideraDB db(o);
    ASSERT_TRUE(db.isOpened());
    std::stack<QString> stackTags;
    db.keywordNames(nImage, stackTags);
    ASSERT_EQ(stackTags.size(), 1u);
    EXPECT_EQ(stackTags.top(), QStringLiteral("Отпуск"));
    expectSoundFiles(db);
}

TEST_F(CDurabilityTest, DISABLED_ChildSynchronisesManyFolders)
{
    takeChildFolders();
    CMountTableOverride mounts({localMount(QFile::decodeName(qgetenv(c_childPicturesVariable)))});
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const QString strPictures = QFile::decodeName(qgetenv(c_childPicturesVariable));
    QList<quint64> lstFolders;
    for (int nFolder = 0; nFolder < c_nFolders; ++nFolder)
        lstFolders << db.addFolderChain(strPictures + QStringLiteral("/f%1").arg(nFolder));
    say("READY");
    // As the scan worker does: one full pass per folder, while it is pending.
    for (const quint64 nFolder : lstFolders)
    {
        db.setScanFolders({nFolder});
        ASSERT_TRUE(db.syncFolder(nFolder, 1, nullptr));
        say("DONE " + QByteArray::number(nFolder));
    }
    say("ALL");
    QThread::sleep(60);
}

TEST_F(CDurabilityTest, AKillDuringALongSynchronisationKeepsEveryFinishedFolder)
{
    const QString strData = m_pRoot->path() + QStringLiteral("/child");
    const QString strPictures = makeDir(QStringLiteral("pictures"));
    // One small picture copied 5000 times: the catalogue reads each as a picture of its own.
    const QString strSource = strPictures + QStringLiteral("/source.jpg");
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(16, 12), Qt::red, Qt::green, Qt::blue, Qt::white), strSource, FIF_JPEG, 90));
    for (int nFolder = 0; nFolder < c_nFolders; ++nFolder)
    {
        const QString strFolder = strPictures + QStringLiteral("/f%1").arg(nFolder);
        ASSERT_TRUE(QDir().mkpath(strFolder));
        for (int n = 0; n < c_nPicturesPerFolder; ++n)
            ASSERT_TRUE(QFile::copy(strSource, strFolder + QStringLiteral("/p%1.jpg").arg(n)));
    }
    ASSERT_TRUE(QFile::remove(strSource));

    // Killed in the middle of the run: once a third of the folders are done.
    qint64 nKilledAt = 0;
    const auto lstLines = runAndKill(
        "DISABLED_ChildSynchronisesManyFolders", strData, strPictures,
        [](const QList<QPair<qint64, QByteArray>>& lst)
        {
            int nDone = 0;
            for (const auto& line : lst)
                nDone += line.second.startsWith("DONE") ? 1 : 0;
            return nDone >= c_nFolders / 3 || (!lst.isEmpty() && lst.last().second == "ALL");
        },
        &nKilledAt);
    // A folder counts as finished once its pass returned in the child (the promise is at most 2 s later).
    QList<quint64> lstFinished;
    for (const auto& line : lstLines)
        if (line.second.startsWith("DONE"))
            lstFinished << line.second.mid(5).toULongLong();
    ASSERT_FALSE(lstFinished.isEmpty());

    setDataFolder(strData);
    CMountTableOverride mounts({localMount(strPictures)});
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    expectSoundFiles(db);
    for (const quint64 nFolder : lstFinished)
        EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderList WHERE IDFolder=?1 AND TYPE=1"), {nFolder}),
                  QString::number(c_nPicturesPerFolder))
            << nFolder;
    // What the kill cut short is made whole by the next passes: every picture in its folder, none lost.
    for (int nFolder = 0; nFolder < c_nFolders; ++nFolder)
    {
        const quint64 nId = db.folderID(strPictures + QStringLiteral("/f%1").arg(nFolder));
        ASSERT_NE(nId, 0u);
        db.setScanFolders({nId});
        ASSERT_TRUE(db.syncFolder(nId, 1, nullptr));
    }
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Images")),
              QString::number(c_nFolders * c_nPicturesPerFolder));
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Images WHERE ID NOT IN (SELECT IDImage FROM FolderList "
                                       "WHERE TYPE=1)")),
              QStringLiteral("0"));
}
