// Tags written into picture files after the catalogue changed them: the catalogue change shows at once and
// the files follow on the task runner, one by one, each with the tags the catalogue holds at its turn; a
// progress window from twenty files on, with the share written; a cancel that stops after the file being
// written and gives the catalogue back what every unwritten file holds.

#include <QProgressDialog>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "../DB/CatalogFixture.h"
#include "EditingFixture.h"
#include "Provider/CKeywordWriter.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/MetadataFixtures.h"

using namespace tz::test;

namespace
{
// A progress window that records what it was told; the dialog owns it.
class CRecordedWindow : public QProgressDialog, public IProgressWindow
{
public:
    QDialog* dialog() override { return this; }
    void start() override { ++s_nStarts; }
    void stop() override { ++s_nStops; }
    // Keeps just the last share; 1.0 means all files are done, and -1 after a reset means nothing
    // was reported.
    void updateValue(double dValue) override { s_dLast = dValue; }
    void setValue(int) override {}
    void setLabelText(const QString&) override {}
    void disableProgressCancel(bool) override {}
    // The window is deleted through the event loop some time after the last file, so tests wait
    // for this count instead of checking it at once.
    ~CRecordedWindow() override { ++s_nDeleted; }

    // The counters are static because they are read after the window itself is gone.
    static inline int s_nStarts = 0;
    static inline int s_nStops = 0;
    static inline int s_nDeleted = 0;
    static inline double s_dLast = -1;
    // Not cleared when the window is deleted, so it may be used only while the window is known to
    // be up.
    static inline CRecordedWindow* s_pLast = nullptr;
    static void reset()
    {
        s_nStarts = s_nStops = s_nDeleted = 0;
        s_dLast = -1;
        s_pLast = nullptr;
    }
};

// Holds every worker of the task runner, so that what is queued stays queued, until released.
QList<TIfaceContainer<CBlockingTask>> blockedWorkers()
{
    QList<TIfaceContainer<CBlockingTask>> lstBlockers;
    CActionProcessor& runner = CActionProcessor::getInstance();
    for (int i = 0; i < runner.workerCount(); ++i)
    {
        lstBlockers << TIfaceContainer<CBlockingTask>(new CBlockingTask, false);
        // The index puts exactly one blocker on each worker; without it two could land on the same
        // worker and leave another free.
        runner.addTaskTo(lstBlockers.last().getIface(), nullptr, i);
    }
    // Adding a task does not mean that it runs yet. Only when each blocker has started is it
    // certain that later tasks stay queued.
    for (TIfaceContainer<CBlockingTask>& blocker : lstBlockers)
        EXPECT_TRUE(blocker->waitStarted());
    return lstBlockers;
}

// Safe to call twice: the list is emptied, so the call in TearDown() after a test has released its
// workers does nothing.
void release(QList<TIfaceContainer<CBlockingTask>>& lstBlockers)
{
    for (TIfaceContainer<CBlockingTask>& blocker : lstBlockers)
        blocker->releaseConveyor();
    lstBlockers.clear();
}

class KeywordWriterTest : public CEditingTest
{
protected:
    void SetUp() override
    {
        CEditingTest::SetUp();
        // The counters are static and would otherwise carry over from the test before.
        CRecordedWindow::reset();
        // The writer gets its windows from this function, so each window it opens is a recorded
        // one and the newest can be reached through s_pLast.
        CKeywordWriter::setWindowMaker(
            []
            {
                CRecordedWindow::s_pLast = new CRecordedWindow;
                return static_cast<IProgressWindow*>(CRecordedWindow::s_pLast);
            });
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test early with the workers still blocked. They are shared by
        // the whole program, so they are freed before anything else is cleaned up.
        releaseWorkers();
        CKeywordWriter::setWindowMaker({});
        CEditingTest::TearDown();
        // A deferred delete waits for the event loop. Sending it here lets a leftover window go
        // now, so that it is not counted in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void blockWorkers() { m_lstBlockers = blockedWorkers(); }
    void releaseWorkers() { release(m_lstBlockers); }

    // Ids come back in the order of the file names, so lstIds[i] belongs to the file prefix + i +
    // ".jpg"; the checks rely on this.
    QList<quint64> pictures(const QString& strPrefix, int nCount)
    {
        QList<quint64> lstIds;
        for (int i = 0; i < nCount; ++i)
            lstIds << picture(QString(), QStringLiteral("%1%2.jpg").arg(strPrefix).arg(i));
        return lstIds;
    }
    // Builds the text a drop carries: ids 7 and 9 give "copy,0,7,9".
    static QString dragText(const QList<quint64>& lstIds)
    {
        QString strText = QStringLiteral("copy,0");
        for (const quint64 nId : lstIds)
            strText += QLatin1Char(',') + QString::number(nId);
        return strText;
    }

    QList<TIfaceContainer<CBlockingTask>> m_lstBlockers;
};
} // namespace

TEST_F(KeywordWriterTest, ADropOnATagShowsAtOnceAndTheFilesFollowWithAProgressWindow)
{
    const QList<quint64> lstIds = pictures(QStringLiteral("kwdrop"), CKeywordWriter::c_nWindowedFiles + 5);
    const quint64 nTag = db().addKeyword(QStringLiteral("kw_sea"));
    // With the workers held, the state between the catalogue's change and the first file write
    // lasts long enough to be checked.
    blockWorkers();
    provider().dropImages(tagItem(nTag), dragText(lstIds));

    // The catalogue holds the tag, no file has been touched yet, and the window is up.
    for (int i = 0; i < lstIds.size(); ++i)
    {
        EXPECT_EQ(provider().imageKeywords(lstIds[i]), QStringList{QStringLiteral("kw_sea")}) << i;
        EXPECT_TRUE(iptcKeywords(path(QStringLiteral("kwdrop%1.jpg").arg(i))).isEmpty()) << i;
    }
    // Every file is still waiting, which shows that the window opens when the files are queued and
    // not when the first is written.
    EXPECT_EQ(provider().keywordWriter().pending(), lstIds.size());
    EXPECT_EQ(CRecordedWindow::s_nStarts, 1);

    releaseWorkers();
    ASSERT_TRUE(keywordsWritten());
    for (int i = 0; i < lstIds.size(); ++i)
        EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwdrop%1.jpg").arg(i))), QList<QByteArray>{"kw_sea"}) << i;
    ASSERT_TRUE(QTest::qWaitFor([] { return CRecordedWindow::s_nDeleted == 1; }, 10000));
    EXPECT_EQ(CRecordedWindow::s_dLast, 1.0);
    EXPECT_EQ(CRecordedWindow::s_nStops, 1);

    // A few files: no window.
    const QList<quint64> lstFew = pictures(QStringLiteral("kwfew"), 3);
    provider().dropImages(tagItem(nTag), dragText(lstFew));
    ASSERT_TRUE(keywordsWritten());
    // Still the one start from the large drop, so three files opened no window.
    EXPECT_EQ(CRecordedWindow::s_nStarts, 1);
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwfew2.jpg"))), QList<QByteArray>{"kw_sea"});
}

TEST_F(KeywordWriterTest, TheWindowsCancelLeavesEveryFileAsItWasAndTheCatalogueSaysSo)
{
    // Exactly the smallest number of files that brings up a window, and with it a way to cancel.
    const QList<quint64> lstIds = pictures(QStringLiteral("kwcancel"), CKeywordWriter::c_nWindowedFiles);
    const quint64 nKept = db().keywordID(QStringLiteral("kw_kept"), true);
    for (const quint64 nId : lstIds)
    {
        db().addToKeyword(nKept, nId);
        // Puts the old tag into the file as well, because the cancel brings the catalogue back to
        // what the file holds.
        db().writeKeywords(nId);
    }
    // Taken after the old tag was written, so it is the state the cancel has to preserve.
    const QByteArray baBefore = fileBytes(path(QStringLiteral("kwcancel0.jpg")));
    const quint64 nTag = db().addKeyword(QStringLiteral("kw_new"));
    blockWorkers();
    provider().dropImages(tagItem(nTag), dragText(lstIds));
    ASSERT_NE(CRecordedWindow::s_pLast, nullptr);
    // Stands in for a press on the window's Cancel button. The workers are still held, so no file
    // has been started and all of them count as unwritten.
    emit CRecordedWindow::s_pLast->canceled();
    releaseWorkers();
    ASSERT_TRUE(keywordsWritten());

    // Equal bytes show more than equal tags: the file was not rewritten at all.
    EXPECT_EQ(fileBytes(path(QStringLiteral("kwcancel0.jpg"))), baBefore);
    for (int i = 0; i < lstIds.size(); ++i)
    {
        EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwcancel%1.jpg").arg(i))), QList<QByteArray>{"kw_kept"}) << i;
        EXPECT_EQ(provider().imageKeywords(lstIds[i]), QStringList{QStringLiteral("kw_kept")}) << i;
    }
    EXPECT_EQ(db().findKeyword(QStringLiteral("kw_new")), 0u) << "the tag no picture holds any more is gone";
    ASSERT_TRUE(QTest::qWaitFor([] { return CRecordedWindow::s_nDeleted == 1; }, 10000));
}

TEST_F(KeywordWriterTest, TagChangesWhileAnotherProgramHoldsTheCatalogueWaitAndLandInOrderWithTheirFiles)
{
    const QList<quint64> lstIds = pictures(QStringLiteral("kwheld"), 2);
    const quint64 nHill = db().addKeyword(QStringLiteral("kw_hill"));
    // The views' items are made before the other program takes the file.
    const FolderItemContainer hill = tagItem(nHill);
    const ImageItemContainer second = provider().imageItem(lstIds[1]);
    CToldTexts told(db());
    CHeldCatalogue held;
    ASSERT_TRUE(held.isHeld());
    CRawConnection& other = held.connection();

    // Three changes of the user's: each call returns while the other program holds the file.
    provider().addKeywords(lstIds, {QStringLiteral("kw_busy")});
    provider().dropImages(hill, dragText({lstIds[0]}));
    provider().setKeywords(second, {QStringLiteral("kw_hill")}, false);
    EXPECT_EQ(db().queuedWrites(), 3);
    const QString strLinks = QStringLiteral("SELECT count(*) FROM FolderList WHERE TYPE=4 AND IDImage IN (%1, %2)")
                                 .arg(lstIds[0])
                                 .arg(lstIds[1]);
    // Counted through the connection that holds the catalogue: none of the three changes has
    // reached it yet.
    EXPECT_EQ(other.value(strLinks), QStringLiteral("0"));
    EXPECT_EQ(provider().keywordWriter().pending(), 0) << "no file is written before its change is made";

    ASSERT_TRUE(held.release(true));
    // The order of the waits matters: files are queued only when the changes are made, so waiting
    // for the files first could find nothing to wait for.
    ASSERT_TRUE(db().waitForQueue(60000));
    ASSERT_TRUE(keywordsWritten());
    // In the order they were made: the last one took the busy tag away from the second picture again.
    QStringList lstFirst = provider().imageKeywords(lstIds[0]);
    // Sorted because the order in which a picture's tags come back is not part of the check.
    lstFirst.sort();
    // The first picture got kw_busy from the first change and kw_hill from the drop, and the third
    // change did not concern it.
    EXPECT_EQ(lstFirst, (QStringList{QStringLiteral("kw_busy"), QStringLiteral("kw_hill")}));
    EXPECT_EQ(provider().imageKeywords(lstIds[1]), QStringList{QStringLiteral("kw_hill")});
    QList<QByteArray> lstFirstFile = iptcKeywords(path(QStringLiteral("kwheld0.jpg")));
    std::sort(lstFirstFile.begin(), lstFirstFile.end());
    EXPECT_EQ(lstFirstFile, (QList<QByteArray>{"kw_busy", "kw_hill"}));
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwheld1.jpg"))), QList<QByteArray>{"kw_hill"});
    // Three changes had to wait, but the user is told only once.
    EXPECT_EQ(told.texts(), QStringList{QStringLiteral("Каталог занят другой программой. Повторите позже.")});
}

TEST_F(KeywordWriterTest, ALargeDropMadeFromTheQueueRewritesItsFilesWithTheProgressWindow)
{
    const QList<quint64> lstIds = pictures(QStringLiteral("kwqueued"), CKeywordWriter::c_nWindowedFiles);
    const quint64 nTag = db().addKeyword(QStringLiteral("kw_queued"));
    const FolderItemContainer tag = tagItem(nTag);
    // Swallows the report that the catalogue is busy, which this test does not check.
    db().setProblemReporter([](const QString&) {});
    QString strCatalog;
    ASSERT_EQ(COvideraDB::catalogPath(strCatalog), 0);
    CRawConnection other(strCatalog);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so the drop
    // below cannot get at the catalogue until the COMMIT.
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());
    // Held before the lock is given up, so that the files queued by the drop are still all pending
    // when they are counted.
    blockWorkers();
    provider().dropImages(tag, dragText(lstIds));
    EXPECT_EQ(db().queuedWrites(), 1);
    EXPECT_EQ(CRecordedWindow::s_nStarts, 0) << "no file waits before its change is made";

    // The catalogue's writer thread makes the drop and queues its files; the window comes up on the GUI
    // thread.
    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    ASSERT_TRUE(db().waitForQueue(60000));
    // The wait processes events, which the GUI thread needs to do before a window asked for by
    // another thread can appear.
    ASSERT_TRUE(QTest::qWaitFor([] { return CRecordedWindow::s_nStarts == 1; }, 10000));
    EXPECT_EQ(provider().keywordWriter().pending(), lstIds.size());
    releaseWorkers();
    ASSERT_TRUE(keywordsWritten());
    for (int i = 0; i < lstIds.size(); ++i)
        EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwqueued%1.jpg").arg(i))), QList<QByteArray>{"kw_queued"}) << i;
    ASSERT_TRUE(QTest::qWaitFor([] { return CRecordedWindow::s_nDeleted == 1; }, 10000));
    EXPECT_EQ(CRecordedWindow::s_dLast, 1.0);
    EXPECT_EQ(CRecordedWindow::s_nStarts, 1);
    db().setProblemReporter({});
}

TEST_F(KeywordWriterTest, ATagRenamedWhileAnotherProgramHoldsTheCatalogueWaitsAndItsFilesFollow)
{
    const QList<quint64> lstIds = pictures(QStringLiteral("kwrename"), 2);
    const quint64 nTag = db().keywordID(QStringLiteral("kw_before"), true);
    for (const quint64 nId : lstIds)
    {
        db().addToKeyword(nTag, nId);
        // The files start out with the old name in them, so finding kw_after later proves that
        // they were rewritten.
        db().writeKeywords(nId);
    }
    const FolderItemContainer tag = tagItem(nTag);
    db().setProblemReporter([](const QString&) {});
    QString strCatalog;
    ASSERT_EQ(COvideraDB::catalogPath(strCatalog), 0);
    CRawConnection other(strCatalog);
    ASSERT_EQ(other.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")), QStringList());

    // The rename returns while the other program holds the file; nothing of it is lost.
    EXPECT_TRUE(provider().renameFolder(tag, QStringLiteral("kw_after")));
    EXPECT_EQ(db().queuedWrites(), 1);
    EXPECT_EQ(provider().keywordWriter().pending(), 0) << "no file is written before the rename is made";

    ASSERT_EQ(other.rows(QStringLiteral("COMMIT")), QStringList());
    ASSERT_TRUE(db().waitForQueue(60000));
    ASSERT_TRUE(keywordsWritten());
    // The new name has the old id: the tag was renamed in place, so its links to the pictures
    // still hold.
    EXPECT_EQ(db().findKeyword(QStringLiteral("kw_after")), nTag);
    for (int i = 0; i < lstIds.size(); ++i)
    {
        EXPECT_EQ(provider().imageKeywords(lstIds[i]), QStringList{QStringLiteral("kw_after")}) << i;
        EXPECT_EQ(iptcKeywords(path(QStringLiteral("kwrename%1.jpg").arg(i))), QList<QByteArray>{"kw_after"}) << i;
    }
    db().setProblemReporter({});
}

TEST(KeywordWriter, ACancelStopsAfterTheFileBeingWrittenAndEachPictureIsWrittenOnce)
{
    // inThird tells that the write of picture 3 has begun and mayEnd keeps it there, so the cancel
    // falls in the middle of a write and not between two.
    QSemaphore inThird;
    QSemaphore mayEnd;
    QList<quint64> lstWritten;
    QList<quint64> lstLeft;
    QMutex lock;
    // The first function is called for each picture to write, the second for each one a cancel
    // leaves unwritten. Both only note the id, under the lock, since they can run on a worker.
    TIfaceContainer<CKeywordWriter> writer(
        new CKeywordWriter(
            [&](quint64 nId)
            {
                {
                    // The inner block gives the lock back before the wait on mayEnd; held through
                    // it, the lock would stall the other function if it were called meanwhile.
                    QMutexLocker locker(&lock);
                    lstWritten << nId;
                }
                if (nId == 3)
                {
                    inThird.release();
                    mayEnd.acquire();
                }
            },
            [&](quint64 nId)
            {
                QMutexLocker locker(&lock);
                lstLeft << nId;
            }),
        false);
    // A maker may return null: the writer then runs without a window.
    CKeywordWriter::setWindowMaker([]() -> IProgressWindow* { return nullptr; });
    // The second 2 is dropped as a repeat, which leaves 1, 2, 3, 4, 5, 6.
    writer->enqueue({1, 2, 3, 4, 5, 2, 6});
    // Picture 4 cannot have been written yet, because the run stops inside 3, so it keeps its
    // place and only 7 is added at the end.
    writer->enqueue({4, 7});
    ASSERT_TRUE(inThird.tryAcquire(1, 10000));
    writer->cancel();
    mayEnd.release();
    ASSERT_TRUE(writer->waitIdle(10000));
    // Picture 3 was being written when the cancel came and is finished; a file is not left half
    // written.
    EXPECT_EQ(lstWritten, (QList<quint64>{1, 2, 3}));
    // What was left is handed over in queue order, each picture once, 4 included although it was
    // asked for twice.
    EXPECT_EQ(lstLeft, (QList<quint64>{4, 5, 6, 7}));
    EXPECT_EQ(writer->pending(), 0);

    // The next change starts a new run.
    writer->enqueue({8});
    ASSERT_TRUE(writer->waitIdle(10000));
    EXPECT_EQ(lstWritten.last(), 8u);
    // What is queued when the program ends is written there and then.
    // Every worker busy: nothing of the writer runs until the flush.
    QList<TIfaceContainer<CBlockingTask>> lstBlockers = blockedWorkers();
    writer->enqueue({9, 10});
    // The workers are still blocked, so 9 and 10 can be written only by the flush itself, before
    // it returns.
    writer->flush();
    EXPECT_EQ(lstWritten.mid(lstWritten.size() - 2), (QList<quint64>{9, 10}));
    release(lstBlockers);
    // After the release the writer may still have a turn on the runner; it must end idle without
    // writing 9 and 10 again or hanging.
    ASSERT_TRUE(writer->waitIdle(10000));
    CKeywordWriter::setWindowMaker({});
}
