/*
 * Tests the undo history of pictures, which keeps a copy of the picture's file for each step in
 * the temporary folder and copies one back on undo or redo. The fixture writes a small PNG whose
 * top left colour tells the versions apart; edit() rewrites it and records the step as the program
 * does, and the tests compare file bytes, decoded pixels, step names and the number of state
 * files. The history is a process-wide singleton and drops its states through deferred deletes, so
 * TearDown destroys it and pumps those events before the next test. Warnings go to a recorder
 * instead of the screen.
 */
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CCmdManager.h"
#include "CCriticalSection.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Settings/CSettings.h"
#include "Undo/CState.h"
#include "Undo/CUndoRedo.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "tools/CMetadataFile.h"

namespace
{
const QString g_strStep = QStringLiteral("Резкость");
// The expected title and text of the warning; the failed copy test compares both literally, so a
// change of wording in the program has to be repeated here.
const QString g_strWarningTitle = QStringLiteral("Ошибка сохранения истории изменений изображения.");
const QString g_strWarningText = QStringLiteral(
    "Недостаточно места для хранения файлов во временной папке, сохранение истории будет временно приостановлено.");

// Deferred deletes are asked for by type because a plain processEvents() outside a running event
// loop leaves them queued. A state's file goes only when its state is deleted, so the file counts
// settle after this call.
void pumpDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Read from the settings at each call, so the tests look in the same folder as the history does.
QString tempFolder()
{
    return CSettings::getInstance().value(CSettings::SETTING_TEMP_FOLDER, QString()).toString();
}

QStringList stateFiles()
{
    // Lists plain files only, by name. The folder may hold files from elsewhere, so callers
    // compare with a listing or a count taken before their edits instead of expecting absolute
    // numbers.
    return QDir(tempFolder()).entryList(QDir::Files, QDir::Name);
}

// Answers every box the command manager would show, and keeps what it showed.
class CBoxRecorder
{
public:
    // The runner captures this, so the recorder must outlive every box that may be shown; the
    // destructor takes the runner out again. It returns Ok without running the box, so no test
    // blocks on a modal dialog.
    CBoxRecorder()
    {
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes.append({box.windowTitle(), box.text()});
                return int(QMessageBox::Ok);
            });
    }
    ~CBoxRecorder() { CCmdManager::setMessageBoxRunner({}); }
    QList<QPair<QString, QString>> m_lstBoxes;
};

// Each test gets its own folder and picture, but the history, settings, cache and database are
// shared singletons, so whatever a test leaves in them can reach the next one.
class UndoRedoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, yet TearDown still runs, so TearDown may
        // not rely on the picture having been made.
        ASSERT_TRUE(tz::test::prepareUndoServices());
        ASSERT_TRUE(m_oDir.isValid());
        m_strPath = m_oDir.filePath(QStringLiteral("снимок.png"));
        ASSERT_TRUE(writeVersion(m_strPath, Qt::red));
        // The bytes are kept before any edit: undo has to bring back this exact file, not merely a
        // picture with the same pixels.
        m_baOriginal = tz::test::fileBytes(m_strPath);
        m_oItem = tz::test::filePicture(m_strPath);
    }
    void TearDown() override
    {
        // The order matters: destroy() drops the states, processEvents() delivers warnings still
        // queued while the recorder is alive, and the last call deletes the dropped states
        // together with their files.
        CUndoRedo::getInstance().destroy();
        QCoreApplication::processEvents();
        pumpDeferredDeletes();
    }

    // Only the top left quadrant takes the given colour, the others are the same in every version.
    // PNG is lossless, so the tests can compare that colour with a tolerance of 0.
    static bool writeVersion(const QString& strPath, const QColor& colour)
    {
        return tz::test::writePicture(tz::test::quadrantImage(QSize(40, 30), colour, Qt::green, Qt::blue, Qt::white),
                                      strPath, FIF_PNG);
    }

    // What CImageItem::setImage does around its write: a first step before the first write, one after it.
    void edit(const TIfaceContainer<CImageItem>& item, const QString& strPath, const QColor& colour,
              const QString& strName)
    {
        // The 4x4 bitmap only has to be non-empty, since push() refuses empty ones. The recorded
        // content comes from the file on disk: a later undo gives a 40x30 picture, not a 4x4 one.
        TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(QSize(4, 4)), false);
        // Without a history the untouched file must be recorded before it is overwritten, or there
        // would be nothing to go back to. The first edit therefore adds two states and each later
        // one a single state.
        if (!CUndoRedo::getInstance().hasHistory(item))
            CUndoRedo::getInstance().push(item, bitmap, strName);
        // An ASSERT here leaves only edit(), not the calling test, which then goes on without the
        // second push.
        ASSERT_TRUE(writeVersion(strPath, colour));
        CUndoRedo::getInstance().push(item, bitmap, strName);
    }
    void edit(const QColor& colour, const QString& strName = g_strStep) { edit(m_oItem, m_strPath, colour, strName); }

    static QColor topLeft(const TIfaceContainer<CFIBitmap>& bitmap)
    {
        return tz::test::pixelOf(bitmap.getIface()->bits(), bitmap.getIface()->pitch(), 0, 0);
    }

    // Alive until after TearDown, so that no warning posted by a test ever waits for a user.
    CBoxRecorder m_oBoxes;
    QTemporaryDir m_oDir;
    QString m_strPath;
    QByteArray m_baOriginal;
    TIfaceContainer<CImageItem> m_oItem;
};
} // namespace

// Follows two states, red then yellow, one step back and one forward. Both directions must rewrite
// the file byte for byte and return the decoded picture, while canUndo and canRedo swap their
// answers.
TEST_F(UndoRedoTest, FirstEditLeavesTwoStatesAndUndoRestoresTheUntouchedFile)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow);
    const QByteArray baEdited = tz::test::fileBytes(m_strPath);
    ASSERT_NE(baEdited, m_baOriginal);
    EXPECT_TRUE(undo.hasHistory(m_oItem));
    EXPECT_TRUE(undo.canUndo(m_oItem));
    EXPECT_FALSE(undo.canRedo(m_oItem));
    EXPECT_TRUE(undo.hasChanges(m_oItem));
    EXPECT_EQ(undo.currentStateName(m_oItem), g_strStep);
    EXPECT_EQ(undo.currentUndoStateName(m_oItem), g_strStep);
    EXPECT_TRUE(undo.currentRedoStateName(m_oItem).isEmpty());

    TIfaceContainer<CFIBitmap> restored = undo.undo(m_oItem);
    ASSERT_FALSE(restored.isEmpty());
    ASSERT_FALSE(restored->isEmpty());
    // This is the size of the file, not of the 4x4 bitmap given to push(), so the result was
    // decoded from the stored copy.
    EXPECT_EQ(restored->size(), QSize(40, 30));
    EXPECT_TRUE(tz::test::nearColour(topLeft(restored), Qt::red, 0));
    EXPECT_EQ(tz::test::fileBytes(m_strPath), m_baOriginal);
    EXPECT_FALSE(undo.canUndo(m_oItem));
    EXPECT_TRUE(undo.canRedo(m_oItem));
    EXPECT_EQ(undo.currentRedoStateName(m_oItem), g_strStep);
    EXPECT_EQ(undo.currentUndoStateName(m_oItem), g_strStep) << "the current state's name, even with nothing to undo";

    TIfaceContainer<CFIBitmap> again = undo.redo(m_oItem);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_TRUE(tz::test::nearColour(topLeft(again), Qt::yellow, 0));
    EXPECT_EQ(tz::test::fileBytes(m_strPath), baEdited);
    EXPECT_TRUE(undo.canUndo(m_oItem));
    EXPECT_FALSE(undo.canRedo(m_oItem));
}

// Three edits give four states: red, yellow, cyan and magenta. The undo name belongs to the
// current state and the redo name to the one after it, so after one undo they are the names of the
// second and the third edit.
TEST_F(UndoRedoTest, StepsKeepTheirOwnNamesThroughUndoAndRedo)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow, QStringLiteral("Сепия"));
    edit(Qt::cyan, QStringLiteral("Резкость"));
    edit(Qt::magenta, QStringLiteral("Кадрирование"));
    EXPECT_EQ(undo.currentUndoStateName(m_oItem), QStringLiteral("Кадрирование"));
    undo.undo(m_oItem);
    EXPECT_EQ(undo.currentUndoStateName(m_oItem), QStringLiteral("Резкость"));
    EXPECT_EQ(undo.currentRedoStateName(m_oItem), QStringLiteral("Кадрирование"));
    TIfaceContainer<CFIBitmap> bitmap = undo.undo(m_oItem);
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::yellow, 0));
    EXPECT_EQ(undo.currentRedoStateName(m_oItem), QStringLiteral("Резкость"));
    undo.undo(m_oItem);
    EXPECT_EQ(tz::test::fileBytes(m_strPath), m_baOriginal);
    EXPECT_FALSE(undo.canUndo(m_oItem));
    bitmap = undo.redo(m_oItem);
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::yellow, 0));
}

TEST_F(UndoRedoTest, NewEditAfterUndoEmptiesTheRedoListAndItsFilesGoWithDeferredDeletes)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    // States still waiting from earlier work must go first; otherwise their files would be counted
    // in the listing below and vanish in the middle of the test.
    pumpDeferredDeletes();
    const QStringList lstBefore = stateFiles();
    edit(Qt::yellow);
    edit(Qt::cyan);
    // Two files from the first edit, the untouched picture and yellow, and one from the second,
    // cyan.
    EXPECT_EQ(stateFiles().size(), lstBefore.size() + 3);
    undo.undo(m_oItem);
    ASSERT_TRUE(undo.canRedo(m_oItem));

    // The current state is yellow here, so the new step discards cyan and takes its place. Its
    // file is added at once while cyan's waits for the deferred delete: 3 + 1 = 4 files, then 3
    // again.
    edit(Qt::magenta, QStringLiteral("Сепия"));
    EXPECT_FALSE(undo.canRedo(m_oItem));
    EXPECT_TRUE(undo.currentRedoStateName(m_oItem).isEmpty());
    EXPECT_EQ(stateFiles().size(), lstBefore.size() + 4) << "the dropped state still has its file";
    pumpDeferredDeletes();
    EXPECT_EQ(stateFiles().size(), lstBefore.size() + 3);
    EXPECT_EQ(undo.currentUndoStateName(m_oItem), QStringLiteral("Сепия"));
}

// State files are named by one counter shared by all pictures, written in lower-case hexadecimal
// without leading zeros; names made per picture would collide in the common folder.
TEST_F(UndoRedoTest, StateFilesAreCounterNamesInTheTemporaryFolderUniqueAcrossPictures)
{
    const QString strOtherPath = m_oDir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(writeVersion(strOtherPath, Qt::black));
    TIfaceContainer<CImageItem> other = tz::test::filePicture(strOtherPath);

    const QSet<QString> setBefore(stateFiles().begin(), stateFiles().end());
    // The two pictures are edited in turn so that their numbers interleave: 2 files for the first,
    // 2 for the other and 1 more for the first make the 5 expected below.
    edit(Qt::yellow);
    edit(other, strOtherPath, Qt::gray, g_strStep);
    edit(Qt::cyan);
    QStringList lstNew;
    for (const QString& strFile : stateFiles())
        if (!setBefore.contains(strFile))
            lstNew << strFile;
    ASSERT_EQ(lstNew.size(), 5);
    QList<qulonglong> lstNumbers;
    const QRegularExpression reHex(QStringLiteral("^(0|[1-9a-f][0-9a-f]*)$"));
    for (const QString& strFile : lstNew)
    {
        EXPECT_TRUE(reHex.match(strFile).hasMatch()) << strFile.toStdString();
        bool bOk = false;
        lstNumbers << strFile.toULongLong(&bOk, 16);
        EXPECT_TRUE(bOk);
    }
    std::sort(lstNumbers.begin(), lstNumbers.end());
    // Sorted as numbers, the names must run on without a gap, which also rules out duplicates.
    for (int i = 1; i < lstNumbers.size(); ++i)
        EXPECT_EQ(lstNumbers[i], lstNumbers[i - 1] + 1) << "one counter for every picture";
}

TEST_F(UndoRedoTest, PictureWithoutHistoryAnswersNeutrally)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    EXPECT_FALSE(undo.canUndo(m_oItem));
    EXPECT_FALSE(undo.canRedo(m_oItem));
    EXPECT_FALSE(undo.hasHistory(m_oItem));
    EXPECT_FALSE(undo.hasChanges(m_oItem));
    EXPECT_TRUE(undo.currentStateName(m_oItem).isEmpty());
    EXPECT_TRUE(undo.currentUndoStateName(m_oItem).isEmpty());
    EXPECT_TRUE(undo.currentRedoStateName(m_oItem).isEmpty());
    EXPECT_TRUE(undo.undo(m_oItem).isEmpty());
    EXPECT_TRUE(undo.redo(m_oItem).isEmpty());
    EXPECT_TRUE(undo.currentState(m_oItem).isEmpty());
    // 1 is the answer for a picture that has no history, told apart from the 9 that an empty
    // handle gets in the next test.
    EXPECT_EQ(undo.clear(m_oItem), 1);
}

TEST_F(UndoRedoTest, EmptyHandlesAndEmptyBitmapsAreRefused)
{
    tz::test::CMessageCapture capture;
    // The logging flag is global, so its old value is put back at the end. Only EXPECT checks are
    // used in between, because an ASSERT would return early and leave it switched on.
    const bool bOld = g_bLogging;
    g_bLogging = true;
    CUndoRedo& undo = CUndoRedo::getInstance();
    const TIfaceContainer<CImageItem> none;
    EXPECT_EQ(undo.clear(none), 9);
    EXPECT_FALSE(undo.canUndo(none));
    EXPECT_FALSE(undo.hasHistory(none));
    EXPECT_TRUE(undo.undo(none).isEmpty());
    EXPECT_TRUE(undo.currentRedoStateName(none).isEmpty());
    // Both a handle without a bitmap and a bitmap without pixels are refused before a history is
    // created, so hasHistory() stays false.
    undo.push(m_oItem, TIfaceContainer<CFIBitmap>(), g_strStep);
    undo.push(m_oItem, TIfaceContainer<CFIBitmap>(new CFIBitmap, false), g_strStep);
    EXPECT_FALSE(undo.hasHistory(m_oItem));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    g_bLogging = bOld;
}

// After clear() the next edit again records the file as it then stands, here yellow, before
// writing cyan. Undo therefore stops at yellow; the original red is out of reach.
TEST_F(UndoRedoTest, ClearRemovesTheHistoryAndTheNextPushStartsAfresh)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow);
    EXPECT_EQ(undo.clear(m_oItem), QLM::REZ_OK);
    EXPECT_FALSE(undo.hasHistory(m_oItem));
    EXPECT_EQ(undo.clear(m_oItem), 1);
    edit(Qt::cyan);
    EXPECT_TRUE(undo.canUndo(m_oItem));
    TIfaceContainer<CFIBitmap> bitmap = undo.undo(m_oItem);
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::yellow, 0));
}

// Two pictures with two states each put four files into the folder; destroy() must let all four
// go, and the instance must still answer queries afterwards.
TEST_F(UndoRedoTest, DestroyDropsEveryHistoryAndItsFiles)
{
    const QString strOtherPath = m_oDir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(writeVersion(strOtherPath, Qt::black));
    TIfaceContainer<CImageItem> other = tz::test::filePicture(strOtherPath);
    pumpDeferredDeletes();
    const int nBefore = stateFiles().size();
    edit(Qt::yellow);
    edit(other, strOtherPath, Qt::gray, g_strStep);
    CUndoRedo::getInstance().destroy();
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(m_oItem));
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(other));
    pumpDeferredDeletes();
    EXPECT_EQ(stateFiles().size(), nBefore);
}

// A failed copy disables the history of the picture but does not remove it: hasHistory() stays
// true, so each later edit() makes one push, and undo returns the picture from disk without
// touching the file. Only clear() makes the history usable again.
TEST_F(UndoRedoTest, FailedCopyWarnsOnceEmptiesAndDisablesTheHistoryUntilClear)
{
    QList<QPair<QString, QString>>& boxes = m_oBoxes.m_lstBoxes;
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow);
    ASSERT_TRUE(undo.canUndo(m_oItem));

    // The temporary folder gives way to a plain file: nothing can be copied into it any more.
    const QString strFolder = tempFolder();
    const QString strAside = strFolder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(strFolder, strAside));
    {
        // The inner scope closes the blocking file before the edit, and its removal further down
        // needs it closed on some platforms.
        QFile blocker(strFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    edit(Qt::cyan);
    // The warning is posted, not shown inside push(), so the event loop has to run before the
    // boxes are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].first, g_strWarningTitle);
    EXPECT_EQ(boxes[0].second, g_strWarningText);

    EXPECT_TRUE(undo.hasHistory(m_oItem));
    EXPECT_TRUE(undo.hasChanges(m_oItem)) << "the history had steps when it was disabled";
    const QByteArray baNow = tz::test::fileBytes(m_strPath);
    TIfaceContainer<CFIBitmap> bitmap = undo.undo(m_oItem);
    ASSERT_FALSE(bitmap.isEmpty());
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::cyan, 0)) << "the picture as it is on disk";
    EXPECT_EQ(tz::test::fileBytes(m_strPath), baNow);
    EXPECT_TRUE(undo.redo(m_oItem).isEmpty());

    // The history still exists, so this edit makes a single push and a single failed copy: one box
    // more, two in all.
    edit(Qt::magenta);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2) << "one warning per failed copy";

    ASSERT_TRUE(QFile::remove(strFolder));
    ASSERT_TRUE(QDir().rename(strAside, strFolder));
    // Still disabled: the states recorded meanwhile are kept but refuse to be restored.
    edit(Qt::darkRed);
    edit(Qt::darkBlue);
    // Copies succeed again and the two last edits left two states, so a step back is on offer even
    // though the disabled history will refuse to take it.
    EXPECT_TRUE(undo.canUndo(m_oItem));
    bitmap = undo.undo(m_oItem);
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::darkBlue, 0));
    EXPECT_TRUE(undo.canUndo(m_oItem)) << "the refused undo moved nothing";

    EXPECT_EQ(undo.clear(m_oItem), QLM::REZ_OK);
    // The cleared history records dark blue, the file's content at that moment, before dark green
    // is written, so one undo leads back to dark blue.
    edit(Qt::darkGreen);
    bitmap = undo.undo(m_oItem);
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::darkBlue, 0)) << "a fresh history works again";
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2);
}

// An enabled history decodes its current step; a disabled one hands out the cached bitmap, and
// only if its size equals the size set on the picture.
TEST_F(UndoRedoTest, CurrentStateIsTheDecodedCurrentStepOrForADisabledHistoryTheCachedPicture)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow);
    TIfaceContainer<CFIBitmap> current = undo.currentState(m_oItem);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_TRUE(tz::test::nearColour(topLeft(current), Qt::yellow, 0));

    undo.disableUndo(m_oItem);
    // The cached bitmap is measured against this size: 40x30 is accepted as the very same object,
    // 20x15 is turned down.
    m_oItem->setPixelSize(40, 30, false);
    EXPECT_TRUE(undo.currentState(m_oItem).isEmpty()) << "nothing cached";
    TIfaceContainer<CFIBitmap> cached(new CFIBitmap(QSize(40, 30)), false);
    ASSERT_EQ(CCache::getInstance().pushImage(m_oItem, cached, true), QLM::REZ_OK);
    EXPECT_EQ(undo.currentState(m_oItem).getIface(), cached.getIface());
    TIfaceContainer<CFIBitmap> smaller(new CFIBitmap(QSize(20, 15)), false);
    ASSERT_EQ(CCache::getInstance().pushImage(m_oItem, smaller, true), QLM::REZ_OK);
    EXPECT_TRUE(undo.currentState(m_oItem).isEmpty()) << "a cached bitmap of another size does not count";
    // The cache outlives the test, so the entry is taken out by the picture's id and cannot be met
    // by another test.
    CCache::getInstance().remove(qint64(m_oItem.getIface()->id()));
}

TEST_F(UndoRedoTest, RestoreThatCannotCompleteLeavesThePictureAsItWas)
{
    CUndoRedo& undo = CUndoRedo::getInstance();
    pumpDeferredDeletes();
    const QSet<QString> setBefore(stateFiles().begin(), stateFiles().end());
    edit(Qt::yellow);
    const QByteArray baEdited = tz::test::fileBytes(m_strPath);
    // The copy of the untouched picture vanishes from the temporary folder.
    QString strOldest;
    // The untouched picture was recorded first and so has the lowest number. The names are
    // compared as numbers because text order differs: f (15) is below 10 (16) but sorts after it.
    for (const QString& strFile : stateFiles())
        if (!setBefore.contains(strFile) &&
            (strOldest.isEmpty() || strFile.toULongLong(nullptr, 16) < strOldest.toULongLong(nullptr, 16)))
            strOldest = strFile;
    ASSERT_FALSE(strOldest.isEmpty());
    ASSERT_TRUE(QFile::remove(QDir(tempFolder()).filePath(strOldest)));

    TIfaceContainer<CFIBitmap> bitmap = undo.undo(m_oItem);
    EXPECT_EQ(tz::test::fileBytes(m_strPath), baEdited);
    ASSERT_FALSE(bitmap.isEmpty());
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::yellow, 0));
    // Hidden files are listed too, so a scratch file with a hidden name would also be noticed.
    EXPECT_EQ(QDir(m_oDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("снимок.png")})
        << "no scratch file left beside the picture";
}

TEST_F(UndoRedoTest, ACopyThatCannotBeWrittenBackIsNotShown)
{
    edit(Qt::yellow);
    const QByteArray baEdited = tz::test::fileBytes(m_strPath);
    // The copy of the untouched picture is there, but a folder stands where the restore writes first.
    const QString strScratch = g_scratchPath(g_writeTarget(m_strPath));
    // A folder at the scratch path cannot be opened as a file, so the restore fails at its first
    // write although the stored copy is readable. This differs from the test above, where the copy
    // itself is gone.
    ASSERT_TRUE(QDir().mkpath(strScratch));
    TIfaceContainer<CFIBitmap> bitmap = CUndoRedo::getInstance().undo(m_oItem);
    EXPECT_EQ(tz::test::fileBytes(m_strPath), baEdited);
    ASSERT_FALSE(bitmap.isEmpty());
    EXPECT_TRUE(tz::test::nearColour(topLeft(bitmap), Qt::yellow, 0)) << "the picture as its file is, not the copy";
    EXPECT_TRUE(QDir(strScratch).removeRecursively());
}

TEST_F(UndoRedoTest, RestoringMarksThePictureAsRewrittenByTheProgram)
{
    edit(Qt::yellow);
    CUndoRedo::getInstance().undo(m_oItem);
    qint64 nMarks = 0;
    COvideraDB::getInstance().execW(COvideraDB::DBC_MAIN,
                                    QStringLiteral("SELECT count(*) FROM RotateImages WHERE ID=?1"),
                                    {qint64(m_oItem.getIface()->id())},
                                    [&nMarks](const CDBRow& row)
                                    {
                                        nMarks = row.toInt64(0);
                                        return 0;
                                    });
    // The rows are counted instead of merely looked for, so a missing mark and a doubled one both
    // fail.
    EXPECT_EQ(nMarks, 1);
}

TEST_F(UndoRedoTest, WorkerHoldingThePictureLockRecordsWhileTheGuiThreadStepsBack)
{
    // The image processor records with the picture's lock held; the GUI thread's undo takes that lock
    // while restoring. Neither may wait for the other inside the history's own locks.
    CUndoRedo& undo = CUndoRedo::getInstance();
    edit(Qt::yellow);
    // Set by the worker after its last push and polled by the loop below, hence atomic.
    std::atomic<bool> bDone{false};
    std::thread worker(
        [&]
        {
            TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(QSize(4, 4)), false);
            for (int i = 0; i < 20; ++i)
            {
                // The lock is taken anew for each push and released after it, which gives the
                // restoring thread a chance to get in between. A deadlock would show as a hang,
                // not as a failed check.
                CCriticalSectionLocker lock(COvideraDB::getInstance().imageLock(m_oItem.getIface()->id()));
                undo.push(m_oItem, bitmap, QStringLiteral("шаг"));
            }
            bDone = true;
        });
    int nSteps = 0;
    while (!bDone.load())
    {
        // The returned bitmap is ignored: which step is current depends on how the two threads
        // interleave.
        undo.undo(m_oItem);
        undo.currentUndoStateName(m_oItem);
        ++nSteps;
    }
    // The lambda refers to locals of this test, so it must be joined before they go. For the same
    // reason no ASSERT stands between the start and the join: returning with a joinable thread
    // would end the process.
    worker.join();
    EXPECT_GT(nSteps, 0);
    EXPECT_TRUE(undo.hasHistory(m_oItem));
}

TEST(RestoreFileCopy, ReplacesTheContentAndKeepsTheTargetOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strSource = dir.filePath(QStringLiteral("state"));
    const QString strTarget = dir.filePath(QStringLiteral("picture.jpg"));
    QFile source(strSource);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // 3 << 20 is 3145728 bytes, against the three bytes of the old target, so a copy cut short
    // would show in the comparison.
    source.write(QByteArray(3 << 20, 'n'));
    source.close();
    QFile target(strTarget);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("old");
    target.close();

    // The missing source comes first, while the target still holds its old content, to show that a
    // failure leaves it unchanged.
    EXPECT_FALSE(g_restoreFileCopy(dir.filePath(QStringLiteral("missing")), strTarget));
    EXPECT_EQ(tz::test::fileBytes(strTarget), QByteArray("old"));
    EXPECT_TRUE(g_restoreFileCopy(strSource, strTarget));
    EXPECT_EQ(tz::test::fileBytes(strTarget), QByteArray(3 << 20, 'n'));
    // Only the source and the target may remain, so neither the failed nor the successful call
    // left a scratch file, hidden or not.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
