// The import worker's run: its target folder, its album, its order of catalogue steps and its question.

#include <QSemaphore>

#include "ImportWorkerFixture.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
// Gives these tests a suite name of their own; all behaviour is inherited.
class CImportRunTest : public CImportWorkerTest
{
};

// 5 March 2009, midnight, as a FILETIME.
constexpr qint64 c_n5March2009 = 128806848000000000LL;

// One picture with album, place, date and tag goes through a whole run. The catalogue is checked
// first, then the recorded steps are taken apart from front to back.
TEST_F(CImportRunTest, RecordWithAlbumRunsItsStepsInOrderAndNamesTheAlbum)
{
    const QString strSource = jpeg(QStringLiteral("card/IMG_0001.JPG"));
    _SImportProcessData data = record({strSource}, path(QStringLiteral("Отпуск: море")));
    data.createAlbum = true;
    data.albumName = QStringLiteral("Отпуск-run-order");
    data.place = QStringLiteral("Море");
    data.date = c_n5March2009;
    data.tags = QStringList{QStringLiteral("лето-run")};
    const _SImportProcessData done = runRecord(data);

    // The colon of the requested name is expected as an underscore, and the record handed back
    // must carry the changed path.
    const QString strFolder = path(QStringLiteral("Отпуск_ море"));
    EXPECT_EQ(done.targetFolder, strFolder);
    ASSERT_TRUE(QFileInfo(strFolder).isDir());
    const quint64 nTarget = db().folderID(strFolder);
    ASSERT_NE(nTarget, 0u);
    EXPECT_NE(db().folderID(m_strRoot), 0u) << "the folder is catalogued with its chain";
    // addEvent() serves as a lookup here: for a name that already exists it returns the existing
    // id, which the album test below relies on as well.
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    EXPECT_EQ(db().eventDate(nAlbum), c_n5March2009);
    EXPECT_EQ(db().eventPlace(nAlbum), QStringLiteral("Море"));
    const quint64 nImage = db().imageID(strFolder + QStringLiteral("/IMG_0001.JPG"));
    ASSERT_NE(nImage, 0u);
    EXPECT_EQ(albumsOf(nImage), std::set<quint64>{nAlbum});

    // begin, removeWatch, the first name, the refresh set ascending, 4, 2, the album, the target, end,
    // addWatch, flush, the selection.
    QStringList lstSteps = m_record.lstSteps;
    // The picture signals are mixed in with the trace steps; they are taken out so that fixed
    // positions can be compared.
    lstSteps.removeIf([](const QString& s) { return s.startsWith(QLatin1String("shown")); });
    ASSERT_GE(lstSteps.size(), 9);
    EXPECT_EQ(lstSteps.first(), QStringLiteral("begin"));
    EXPECT_EQ(lstSteps.at(1), QStringLiteral("removeWatch %1").arg(nTarget));
    QList<quint64> lstRefresh;
    int i = 2;
    // Skips the seven characters of "notify " to read the id, so "notify 12" gives 12. The loop
    // leaves i at the first step after the refreshes, where the final comparison starts.
    for (; lstSteps.at(i).startsWith(QLatin1String("notify")); ++i)
        lstRefresh << lstSteps.at(i).mid(7).toULongLong();
    // The last four refreshes have a fixed order; those before them form the ascending set. With
    // refreshes 3, 10, 4, 2, album, target the set is 3, 10.
    const QList<quint64> lstTail = lstRefresh.mid(lstRefresh.size() - 4);
    EXPECT_EQ(lstTail, (QList<quint64>{4, 2, nAlbum, nTarget}));
    const QList<quint64> lstSet = lstRefresh.mid(0, lstRefresh.size() - 4);
    EXPECT_TRUE(std::is_sorted(lstSet.begin(), lstSet.end()));
    EXPECT_TRUE(lstSet.contains(3)) << "the calendar root of a new picture";
    // Compares the whole remainder, so an additional step after the refreshes fails the test too.
    // The album is selected under parent 2.
    EXPECT_EQ(lstSteps.mid(i), (QStringList{QStringLiteral("end"), QStringLiteral("addWatch %1").arg(nTarget),
                                            QStringLiteral("flush"),
                                            QStringLiteral("select %1 2").arg(nAlbum)}));
    EXPECT_TRUE(m_record.lstFailures.isEmpty());
}

// Without files the target folder is still made, catalogued and selected under its parent, but no
// percent or picture signal is sent.
TEST_F(CImportRunTest, EmptyRecordSendsNoProgressAndNamesTheEmptyFolder)
{
    runRecord(record({}, path(QStringLiteral("empty"))));
    const quint64 nTarget = db().folderID(path(QStringLiteral("empty")));
    ASSERT_NE(nTarget, 0u);
    EXPECT_TRUE(m_record.lstPercents.isEmpty());
    EXPECT_TRUE(m_record.lstShown.isEmpty());
    EXPECT_EQ(m_record.lstSelections, (QList<QPair<quint64, quint64>>{{nTarget, db().parentID(nTarget)}}));
}

// Each case runs an empty record, since the folder name is settled without any file, and compares
// the target the worker hands back.
TEST_F(CImportRunTest, TargetFolderNamesAreCleanedAndNeverClash)
{
    // An existing directory is reused as it is, while a plain file of that name forces a numbered
    // one. With both "file2" and "file2 (2)" taken, the next free number is 3.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("exists"))));
    writeText(QStringLiteral("file"), "x");
    writeText(QStringLiteral("file2"), "x");
    writeText(QStringLiteral("file2 (2)"), "x");
    // A parent that leaves 4 characters for the name within 260.
    QString strLong = m_strRoot;
    // Adds pieces of 100 characters until at least 155 are reached, then one last piece fills up
    // to 255. From a length of 200 that is a slash and 54 letters. Each piece stays within what a
    // file system takes for one name.
    while (strLong.size() < 255 - 100)
        strLong += QStringLiteral("/") + QString(100 - 1, QLatin1Char('d'));
    strLong += QLatin1Char('/') + QString(255 - 1 - strLong.size(), QLatin1Char('e'));
    ASSERT_EQ(strLong.size(), 255);
    ASSERT_TRUE(QDir().mkpath(strLong));
    // The full string has 255 + 1 + 250 = 506 characters; without the last 246 it has 260. That
    // parent alone uses up the limit, so no room is left for a name.
    const QString strTooLong = strLong + QLatin1Char('/') + QString(250, QLatin1Char('f'));
    ASSERT_TRUE(QDir().mkpath(strTooLong.left(strTooLong.size() - 246)));
    const QString strParentTooLong = strTooLong.left(strTooLong.size() - 246) + QStringLiteral("/x");

    struct SCase
    {
        QString strTarget;
        QString strExpected;
    };
    // For the long parent 259 - 255 leaves 4 characters. "/a:b:c" makes 261, so its colons go and
    // "abc" fits; "abcdefgh" is cut to "abcd"; "..::::" becomes ".." without its colons and then
    // "_". Under the 260-character parent the target is expected back unchanged.
    const QList<SCase> lstCases = {
        {path(QStringLiteral("exists")), path(QStringLiteral("exists"))},
        {path(QStringLiteral("file")), path(QStringLiteral("file (2)"))},
        {path(QStringLiteral("file2")), path(QStringLiteral("file2 (3)"))},
        {path(QStringLiteral("a*b?c\"d<e>f|g")), path(QStringLiteral("a_b_c_d_e_f_g"))},
        {path(QStringLiteral("..")), path(QStringLiteral("_"))},
        // Past 260 the colons are removed, then the name is cut to 259 minus the parent's length.
        {strLong + QStringLiteral("/a:b:c"), strLong + QStringLiteral("/abc")},
        {strLong + QStringLiteral("/abcdefgh"), strLong + QStringLiteral("/abcd")},
        {strLong + QStringLiteral("/..::::"), strLong + QStringLiteral("/_")},
        {strParentTooLong, strParentTooLong},
    };
    for (const SCase& c : lstCases)
    {
        CLoggingSwitch logging;
        const _SImportProcessData done = runRecord(record({}, c.strTarget));
        EXPECT_EQ(done.targetFolder, c.strExpected) << c.strTarget.toStdString();
        // For the parent without room just the returned path is checked, not whether a folder
        // exists.
        if (c.strExpected != strParentTooLong)
        {
            EXPECT_TRUE(QFileInfo(c.strExpected).isDir()) << c.strExpected.toStdString();
        }
    }
    // A name is never longer than the file system takes, also in bytes.
    const _SImportProcessData done = runRecord(record({}, path(QString(200, QChar(0x0436)))));
    // The letter takes two bytes in UTF-8, so 200 of them are 400 bytes and at most 127 fit into
    // 255. Counting characters alone would not catch this.
    EXPECT_LE(QFileInfo(done.targetFolder).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo(done.targetFolder).isDir());
}

// The same record is run three times with changes between: with the name of an existing album,
// without a name, and with a new name but no date or place.
TEST_F(CImportRunTest, AlbumIsFoundOrMadeOnlyWithAName)
{
    const QString strName = QStringLiteral("Album-reused");
    const quint64 nOld = db().addEvent(COvideraDB::FT_EVENTS, strName);
    ASSERT_NE(nOld, 0u);
    // The old place is there to be overwritten: the run must keep the album's id and replace its
    // details.
    ASSERT_TRUE(db().setEventPlace(nOld, QStringLiteral("Старое")));

    _SImportProcessData data = record({}, path(QStringLiteral("al1")));
    data.createAlbum = true;
    data.albumName = strName;
    data.place = QStringLiteral("Новое");
    data.date = c_n5March2009;
    runRecord(data);
    EXPECT_EQ(db().addEvent(COvideraDB::FT_EVENTS, strName), nOld);
    EXPECT_EQ(db().eventPlace(nOld), QStringLiteral("Новое"));
    EXPECT_EQ(db().eventDate(nOld), c_n5March2009);
    // value(0) yields a pair of zeros if nothing was selected, so the test fails here instead of
    // reading past the list.
    EXPECT_EQ(m_record.lstSelections.value(0), qMakePair(nOld, quint64(2)));

    // No name: no album, the target is shown.
    m_record = SWorkerRecord();
    // createAlbum stays true, so it is the empty name alone that prevents the album.
    data.albumName.clear();
    data.targetFolder = path(QStringLiteral("al2"));
    runRecord(data);
    EXPECT_EQ(m_record.lstSelections.value(0).first, db().folderID(path(QStringLiteral("al2"))));

    // Date 0 writes no date.
    data.albumName = QStringLiteral("Album-undated");
    data.date = 0;
    data.place.clear();
    runRecord(data);
    const quint64 nUndated = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    EXPECT_EQ(db().eventDate(nUndated), 0);
    EXPECT_TRUE(db().eventPlace(nUndated).isEmpty());
}

TEST_F(CImportRunTest, IndexOnlyShowsAnExistingTargetFolderAndAStoppedRunNothing)
{
    const QString strSource = jpeg(QStringLiteral("idx/IMG_0001.JPG"));
    // Mode 2 with the picture's own folder as target: the file is catalogued where it lies.
    _SImportProcessData data = record({strSource}, path(QStringLiteral("idx")), 2);
    runRecord(data);
    const quint64 nFolder = db().folderID(path(QStringLiteral("idx")));
    ASSERT_NE(nFolder, 0u);
    EXPECT_EQ(m_record.lstSelections, (QList<QPair<quint64, quint64>>{{nFolder, db().parentID(nFolder)}}));
    // The joined steps are searched for "Watch", which matches both removeWatch and addWatch.
    EXPECT_FALSE(m_record.lstSteps.join(QLatin1Char(' ')).contains(QLatin1String("Watch")))
        << "nothing is made or watched";

    // The target not a directory: nothing is shown.
    m_record = SWorkerRecord();
    // The path names the picture itself, so it exists but is not a directory.
    data.targetFolder = path(QStringLiteral("idx/IMG_0001.JPG"));
    runRecord(data);
    EXPECT_TRUE(m_record.lstSelections.isEmpty());

    // Stopped before it began: nothing imported, nothing shown.
    m_record = SWorkerRecord();
    CImportProcessThread worker(record({jpeg(QStringLiteral("stop/IMG_0002.JPG"))}, path(QStringLiteral("stopped"))));
    // Stopped before start(), so the request has to survive the start of the thread.
    worker.stop();
    run(worker);
    EXPECT_TRUE(m_record.lstSelections.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("stopped/IMG_0002.JPG"))));
}

TEST_F(CImportRunTest, FolderThatCannotBeMadeAsksUntilItExists)
{
    // Two refusals mean two questions; the third attempt makes the folder and the import goes on.
    int nRefusals = 2;
    CImportProcessThread::setFolderCreator(
        [&nRefusals](const QString& strPath)
        {
            if (nRefusals > 0)
            {
                --nRefusals;
                return false;
            }
            // mkdir() makes a single level, which is enough because the parent is the test's root
            // and already exists.
            return QDir().mkdir(strPath);
        });
    CImportProcessThread worker(record({jpeg(QStringLiteral("q/IMG_0001.JPG"))}, path(QStringLiteral("asked"))));
    // Connected before run(), which starts the worker. The slot runs inside the emission on the
    // worker's own thread, so the answer arrives before the worker can begin to wait and must not
    // be lost.
    QObject::connect(&worker, &CImportProcessThread::signal_showQuestion, &worker,
                     [this, &worker]
                     {
                         ++m_record.nQuestions;
                         // The window answers on its own thread; answering at once here is the same request.
                         worker.answerQuestion(true);
                     },
                     Qt::DirectConnection);
    run(worker);
    EXPECT_EQ(m_record.nQuestions, 2);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("asked/IMG_0001.JPG"))));
    EXPECT_EQ(m_record.lstSelections.size(), 1);
}

TEST_F(CImportRunTest, CancelledOrStoppedQuestionImportsNothing)
{
    // Refuses each attempt, so the worker can leave the question only by a negative answer or a
    // stop.
    CImportProcessThread::setFolderCreator([](const QString&) { return false; });
    for (const bool bStop : {false, true})
    {
        m_record = SWorkerRecord();
        const QString strTarget = path(bStop ? QStringLiteral("never-stop") : QStringLiteral("never-cancel"));
        CImportProcessThread worker(record({jpeg(QStringLiteral("c/IMG_0001.JPG"))}, strTarget));
        // Released on the worker's thread when it asks, which lets the test answer from its own
        // thread, as a window would.
        QSemaphore asked;
        QObject::connect(&worker, &CImportProcessThread::signal_showQuestion, &worker, [&asked] { asked.release(); },
                         Qt::DirectConnection);
        // Connected and started by hand, because run() would block until the end and leave no
        // chance to answer.
        connect(worker);
        CLoggingSwitch logging;
        worker.start();
        // The time limits turn a question that is not asked, or a worker that does not wake up,
        // into a failure instead of a hang.
        ASSERT_TRUE(asked.tryAcquire(1, 20000));
        // The worker waits for its answer; a window closing stops it instead of answering.
        if (bStop)
            worker.stop();
        else
            worker.answerQuestion(false);
        ASSERT_TRUE(worker.wait(20000));
        EXPECT_TRUE(m_record.lstSelections.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(strTarget));
        // Holds for both ways out: a cancelled question leaves the worker marked as stopped, just
        // like stop() itself.
        EXPECT_TRUE(worker.isStopped());
    }
}
} // namespace
} // namespace tz::test
