// The image processor: the apply in 500 x 500 tiles one per tick and its save with an undo step, progress
// over pictures and tiles, whole-picture and file filters, when the panel is shown and when not, one
// queued preview at a time, cancelling (the untouched picture back), bad input (an unreadable picture, a
// failing filter, a refused save, a missing frame, filter or picture), a closed frame, and waits of the GUI
// thread that never block a worker asking the user something.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "CCmdManager.h"
#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "Tasks/CActionProcessor.h"
#include "Undo/CUndoRedo.h"
#include "support/BlockingTask.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "tools/CMetadataFile.h"

using tz::test::CRecordingFilter;
using tz::test::CRecordingFrame;
using tz::test::SFilterSetup;
using tz::test::SFormControl;

namespace
{
constexpr quint64 c_nFolder = 400;
// The context that marks an entry as the apply. Passing it to onStart, onTick and onEnd by hand
// lets a test step through an apply without a worker.
void* const c_pApply = CImageProcessor::c_pApplyContext;
const QString g_strLoadTitle = QStringLiteral("Редактор");
const QString g_strLoadText = QStringLiteral("Невозможно загрузить изображение\nПрименение инструмента будут прервано");
const QString g_strSaving = QStringLiteral("Сохранение изменений...");

// Runs the queued calls posted to objects of this thread and nothing else: timers do not fire and
// deferred deletes stay pending. Tests use it after a wait to make sure that a second, unwanted
// signal would have arrived before they count.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// What the recording filter should leave behind: colours inverted, alpha untouched. The ARGB32
// conversion gives it the format that the comparisons with file and cache pictures use.
QImage inverted(const QImage& image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    result.invertPixels(QImage::InvertRgb);
    return result;
}

// Reads the picture from the disk, not from the cache, so it shows what was really saved. The copy
// owns its pixels and outlives the local bitmap. A file that cannot be loaded gives a null image,
// which makes a comparison with the expected picture fail.
QImage fileImage(const QString& strPath)
{
    CFIBitmap bitmap;
    if (bitmap.loadImage(strPath) != QLM::REZ_OK)
        return QImage();
    return bitmap.toQImage(true).copy();
}

// The counterpart of fileImage for a bitmap taken from the cache. An empty container or bitmap
// gives a null image instead of a crash.
QImage bitmapImage(TIfaceContainer<CFIBitmap> bitmap)
{
    return bitmap.isEmpty() || bitmap->isEmpty() ? QImage() : bitmap->toQImage(true).copy();
}

// The recording filter with a few more eyes: which thread asks hasChanges, and what each filter call
// was given (bitmaps, rectangle, the destination's camera maker and format).
class CWatchedFilter : public CRecordingFilter
{
public:
    // Notes taken while the call runs. The bitmaps are recorded only as present or not, because
    // the pointers may mean nothing once the call is over; what a test wants to know about them is
    // copied out.
    struct SCall
    {
        bool bSource = false;
        bool bDestination = false;
        QRect rect;
        QString strMake;
        FREE_IMAGE_FORMAT eSourceFormat = FIF_UNKNOWN;
        FREE_IMAGE_FORMAT eDestinationFormat = FIF_UNKNOWN;
    };

    explicit CWatchedFilter(SFilterSetup* pSetup) : CRecordingFilter(pSetup) {}

    // Calls from the GUI thread are not counted, since the test and the processor's own entry
    // points may ask there too. A released semaphore therefore means that a worker is at work.
    bool hasChanges() override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_oWorkerAsked.release();
        return CRecordingFilter::hasChanges();
    }
    // The notes are taken before the base class runs, so a call that blocks or fails there is on
    // record already. The lock covers only the append: a tile held up inside the base filter does
    // not keep filterCalls from returning.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        SCall call;
        call.bSource = pSource != nullptr;
        call.bDestination = pDestination != nullptr;
        call.rect = rect;
        if (pSource)
            call.eSourceFormat = pSource->format();
        if (pDestination)
        {
            call.eDestinationFormat = pDestination->format();
            if (const Exiv2::ExifData* pExif = pDestination->exifData())
            {
                const auto it = pExif->findKey(Exiv2::ExifKey("Exif.Image.Make"));
                if (it != pExif->end())
                    call.strMake = QString::fromStdString(it->toString());
            }
        }
        {
            QMutexLocker locker(&m_oCallsLock);
            m_lstCalls << call;
        }
        return CRecordingFilter::filter(pSource, pDestination, rect);
    }
    QList<SCall> filterCalls() const
    {
        QMutexLocker locker(&m_oCallsLock);
        return m_lstCalls;
    }
    // Waits (without events) until a worker has asked hasChanges: a tick has begun.
    bool waitWorkerTick() { return m_oWorkerAsked.tryAcquire(1, 10000); }

private:
    QSemaphore m_oWorkerAsked;
    mutable QMutex m_oCallsLock;
    QList<SCall> m_lstCalls;
};

// A frame that checks, when it is told that the result is being saved, that the file is still untouched.
class CSavingFrame : public CRecordingFrame
{
public:
    // The hook runs before the label is recorded, at the very moment the processor announces the
    // save. A check placed there sees the file as it was before any writing.
    void slot_setProgressLabel(QString strText) override
    {
        if (m_fnAtLabel)
            m_fnAtLabel();
        CRecordingFrame::slot_setProgressLabel(strText);
    }
    std::function<void()> m_fnAtLabel;
};

struct SBox
{
    QString strTitle;
    QString strText;
    // Another thread could take the picture's lock and the processor's member lock while the box was up.
    bool bLocksFree = false;
};

// Builds the objects of a test and owns them until TearDown: pictures in a fake catalogue, filters
// with their setups, frames and processors. Message boxes go to answerBox, so no test waits for a
// real user. The helpers return plain references and pointers, which stay valid because the lists
// here hold the objects.
class ImageProcessorTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        clearCache();
        catalog().addFolder(c_nFolder, QStringLiteral("Обработка"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        CCmdManager::setMessageBoxRunner([this](QMessageBox& box) { return answerBox(box); });
    }
    // The order matters. Blocked workers are let go first, or waiting for a processor could last
    // forever. Processors are cancelled and waited for before the filters they use are dropped.
    // The helper threads are joined before the undo services and the cache are cleared, as they
    // may still hold a processor, and destroying a thread that was not joined would end the
    // program.
    void TearDown() override
    {
        releaseWorkers();
        for (TIfaceContainer<CImageProcessor>& processor : m_lstProcessors)
        {
            processor->cancelFilter(true);
            processor->waitFilter();
        }
        m_lstProcessors.clear();
        m_lstFilters.clear();
        deliverQueued();
        CCmdManager::setMessageBoxRunner({});
        for (std::thread& helper : m_lstHelpers)
            helper.join();
        CUndoRedo::getInstance().destroy();
        clearCache();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Tests number their pictures from 1 again and again, so a bitmap left under the same id by an
    // earlier test would be taken for the new picture.
    static void clearCache()
    {
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }

    // Stands in for the user. Before it answers, a helper thread tries to take the lock of the
    // picture entered last and to call isCanceled on the newest processor. If it gets through
    // within five seconds, the worker that asked holds neither lock. A test that checks bLocksFree
    // must therefore have the picture being processed as the last one entered.
    int answerBox(QMessageBox& box)
    {
        SBox record{box.windowTitle(), box.text(), false};
        // From another thread, as the GUI thread's own work would: the worker waiting for this box must
        // hold neither lock.
        TIfaceContainer<CImageProcessor> processor =
            m_lstProcessors.isEmpty() ? TIfaceContainer<CImageProcessor>() : m_lstProcessors.last();
        // Shared with the helper because the wait below can time out: answerBox then returns while
        // the helper is still stuck on a lock and needs the promise later.
        auto pDone = std::make_shared<std::promise<void>>();
        std::future<void> done = pDone->get_future();
        CCriticalSection* pPictureLock = catalog().imageLock(m_nLastPicture);
        m_lstHelpers.emplace_back(
            [pDone, pPictureLock, processor]
            {
                {
                    CCriticalSectionLocker locker(pPictureLock);
                    if (!processor.isEmpty())
                        processor.getIface()->isCanceled();
                }
                pDone->set_value();
            });
        record.bLocksFree = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        m_lstBoxes << record;
        return int(m_eAnswer);
    }

    // A picture file entered into the fake catalogue; its item.
    ImageItemContainer picture(quint64 nId, const QImage& image, FREE_IMAGE_FORMAT eFormat = FIF_PNG)
    {
        const QString strName = QStringLiteral("p%1.%2").arg(nId).arg(eFormat == FIF_JPEG ? "jpg" : "png");
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, eFormat));
        return entered(nId, strName, image.size());
    }
    // Registers the size along with the name, so the catalogue knows the dimensions without
    // opening the file. That is also how a broken file can be listed as 300 x 200. It remembers
    // the id for answerBox.
    ImageItemContainer entered(quint64 nId, const QString& strName, const QSize& size)
    {
        catalog().addImage(nId, strName, m_oDir.filePath(strName), c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        m_nLastPicture = nId;
        return provider().imageItem(nId);
    }
    // A file that is no picture at all.
    ImageItemContainer unreadable(quint64 nId)
    {
        const QString strName = QStringLiteral("broken%1.png").arg(nId);
        QFile file(m_oDir.filePath(strName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        return entered(nId, strName, QSize(300, 200));
    }

    // Setups and frames live until every processor of the test has been cancelled and let go.
    SFilterSetup& newSetup()
    {
        // Each setup is allocated on its own, so a reference handed out earlier stays valid when
        // the vector grows. The same holds for the frames below.
        m_lstSetups.push_back(std::make_unique<SFilterSetup>());
        return *m_lstSetups.back();
    }
    template <class TFrame> TFrame& newFrame()
    {
        auto pFrame = std::make_unique<TFrame>();
        TFrame& frame = *pFrame;
        m_lstFrames.push_back(std::move(pFrame));
        return frame;
    }

    CWatchedFilter* filter(SFilterSetup* pSetup)
    {
        // The list keeps the filter alive until TearDown; callers get a plain pointer and must not
        // delete it. The setup is only pointed to and has to outlive the filter, which is why
        // setups are kept in the fixture.
        m_lstFilters << TIfaceContainer<CWatchedFilter>(new CWatchedFilter(pSetup), false);
        return m_lstFilters.last().getIface();
    }
    CImageProcessor* processor(const QList<ImageItemContainer>& lstImages, CAbstractImageFilter* pFilter,
                               CMainWindow* pFrame)
    {
        m_lstProcessors << TIfaceContainer<CImageProcessor>(new CImageProcessor(lstImages, pFilter, pFrame), false);
        return m_lstProcessors.last().getIface();
    }

    // Holds every worker of the task runner, so that what is queued stays queued.
    void blockWorkers()
    {
        // Puts one blocking task on each worker by its index and then waits until each has
        // started. Without that wait, a worker that had not yet picked up its blocker could run
        // work the test queues next. Calls have to be paired with releaseWorkers before anything
        // waits for a queued entry.
        CActionProcessor& runner = CActionProcessor::getInstance();
        for (int i = 0; i < runner.workerCount(); ++i)
        {
            m_lstBlockers << TIfaceContainer<tz::test::CBlockingTask>(new tz::test::CBlockingTask, false);
            runner.addTaskTo(m_lstBlockers.last().getIface(), nullptr, i);
        }
        for (TIfaceContainer<tz::test::CBlockingTask>& blocker : m_lstBlockers)
            ASSERT_TRUE(blocker->waitStarted());
    }
    void releaseWorkers()
    {
        // Clearing the list makes a second call harmless, so TearDown can call this whether or not
        // the test has released the workers itself.
        for (TIfaceContainer<tz::test::CBlockingTask>& blocker : m_lstBlockers)
            blocker->releaseConveyor();
        m_lstBlockers.clear();
    }

    bool waitDone(CRecordingFrame& frame, int nCount = 1)
    {
        // The end of an apply reaches the frame through the event loop, so the wait has to run
        // events. It accepts more ends than asked for; tests that want exactly one compare
        // doneCount afterwards.
        return QTest::qWaitFor([&] { return frame.doneCount() >= nCount; }, 20000);
    }
    // Until no entry of the processor is queued or running.
    static bool waitIdle(CImageProcessor* pProcessor)
    {
        return QTest::qWaitFor([&] { return pProcessor->entryCount() == 0; }, 20000);
    }

    std::vector<std::unique_ptr<SFilterSetup>> m_lstSetups;
    std::vector<std::unique_ptr<CRecordingFrame>> m_lstFrames;
    // Created through newFrame like any other frame, so m_lstFrames must be declared above this
    // member: members are initialised in the order of their declaration, and newFrame appends to
    // that list.
    CRecordingFrame& m_oFrame = newFrame<CRecordingFrame>();
    QList<TIfaceContainer<CWatchedFilter>> m_lstFilters;
    QList<TIfaceContainer<CImageProcessor>> m_lstProcessors;
    QList<TIfaceContainer<tz::test::CBlockingTask>> m_lstBlockers;
    QList<SBox> m_lstBoxes;
    std::vector<std::thread> m_lstHelpers;
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Ok;
    quint64 m_nLastPicture = 0;
};

// The tiles of a 1200 x 700 picture, row by row from the left. Full tiles are 500 x 500 and the
// last column and row take what remains: 1200 - 2 · 500 = 200 wide and 700 - 500 = 200 high.
const QStringList g_lstTiles = {"0,0,500,500",   "500,0,500,500",   "1000,0,200,500",
                                "0,500,500,200", "500,500,500,200", "1000,500,200,200"};

// The filter's calls without the parameter changes.
QStringList work(const CRecordingFilter* pFilter)
{
    // Parameter changes are dropped because their number depends on how often a test moves a
    // control, while the order of the remaining calls is what gets compared.
    QStringList lst;
    for (const QString& strCall : pFilter->calls())
        if (!strCall.startsWith(QLatin1String("param:")))
            lst << strCall;
    return lst;
}

QStringList filterRects(const CRecordingFilter* pFilter)
{
    // Keeps the rectangle only: mid(7) cuts off the seven characters of "filter:". A call without
    // bitmaps shows up as "null".
    QStringList lst;
    for (const QString& strCall : pFilter->calls())
        if (strCall.startsWith(QLatin1String("filter:")))
            lst << strCall.mid(7);
    return lst;
}
} // namespace

TEST_F(ImageProcessorTest, ATileableFilterGetsOneTilePerTickAndTheSeventhTickSavesWithAnUndoStep)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 700));
    ImageItemContainer item = picture(1, image);
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    SFilterSetup& setup = newSetup();
    CWatchedFilter* pFilter = filter(&setup);
    m_oFrame.m_bUndo = true;
    CImageProcessor* pProcessor = processor({item}, pFilter, &m_oFrame);

    // The ticks by hand, as a worker runs them.
    ASSERT_TRUE(pProcessor->onStart(c_pApply));
    // Each tick filters one tile and returns 1 for "more to do". The sixth returns 1 as well
    // although no tile is left, because the finish and the save are the work of a seventh tick,
    // which returns 0.
    for (int i = 0; i < g_lstTiles.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pProcessor->onTick(c_pApply), 1);
        EXPECT_EQ(filterRects(pFilter), g_lstTiles.mid(0, i + 1));
        EXPECT_EQ(pFilter->count(QStringLiteral("finish:")), 0);
    }
    EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore) << "nothing saved before the last tile is done";
    EXPECT_EQ(pProcessor->onTick(c_pApply), 0);
    pProcessor->onEnd(c_pApply);
    EXPECT_EQ(pFilter->calls().first(), QStringLiteral("prepare:1200x700"));
    EXPECT_EQ(pFilter->calls().last(), QStringLiteral("finish:1200x700"));
    EXPECT_EQ(filterRects(pFilter).size(), 6);
    EXPECT_EQ(fileImage(item->name(true)), inverted(image));
    EXPECT_TRUE(CUndoRedo::getInstance().hasHistory(item)) << "the frame records undo steps";
    EXPECT_EQ(CUndoRedo::getInstance().currentStateName(item), QStringLiteral("Негатив"));

    // The same through the task runner in a frame without undo: one queued end reaches the frame.
    ImageItemContainer other = picture(2, image);
    SFilterSetup& otherSetup = newSetup();
    CWatchedFilter* pOther = filter(&otherSetup);
    CRecordingFrame& frame = newFrame<CRecordingFrame>();
    CImageProcessor* pRun = processor({other}, pOther, &frame);
    QSignalSpy spyDone(pRun, &CImageProcessor::signal_ApplyDone);
    ASSERT_EQ(pRun->applyFilter(), QLM::REZ_OK);
    EXPECT_EQ(frame.doneCount(), 0) << "queued, not direct";
    ASSERT_TRUE(waitDone(frame));
    // Waiting and delivering once more after the first end gives a second one the chance to
    // arrive, so the counts of exactly 1 below mean something.
    pRun->waitFilter();
    deliverQueued();
    EXPECT_EQ(frame.doneCount(), 1);
    EXPECT_EQ(spyDone.count(), 1);
    EXPECT_EQ(spyDone.first().at(0).value<CMainWindow*>(), &frame);
    EXPECT_EQ(filterRects(pOther), g_lstTiles);
    EXPECT_EQ(fileImage(other->name(true)), inverted(image));
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(other));
}

TEST_F(ImageProcessorTest, ProgressCountsPicturesAndTilesAndASinglePictureIsSavedWithCancelOff)
{
    // Two pictures without tiles, each filter call reporting half way.
    SFilterSetup& setup = newSetup();
    setup.bTileable = false;
    setup.dProgressInFilter = 0.5;
    CWatchedFilter* pFilter = filter(&setup);
    CRecordingFrame& frame = newFrame<CRecordingFrame>();
    CImageProcessor* pTwo = processor({picture(1, tz::test::cameraLikeImage(QSize(300, 200))),
                                       picture(2, tz::test::cameraLikeImage(QSize(200, 300)))},
                                      pFilter, &frame);
    ASSERT_EQ(pTwo->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(waitDone(frame));
    // Each of the two pictures has a share of 0.5 and reports its start, the filter's own half and
    // its end: 0, 0.25, 0.5, then 0.5, 0.75, 1. The values are exact binary fractions, so
    // comparing doubles for equality is sound.
    EXPECT_EQ(frame.progress(), (QList<double>{0, 0.25, 0.5, 0.5, 0.75, 1}));
    EXPECT_EQ(filterRects(pFilter), (QStringList{"0,0,300,200", "0,0,200,300"}));
    // With several pictures there is no saving label, unlike in the single-picture run below.
    EXPECT_FALSE(frame.calls().join(' ').contains(QLatin1String("label:")));

    // One picture in four tiles: the tile shares, then the label and the disabled cancel before the save.
    SFilterSetup& single = newSetup();
    single.dProgressInFilter = 0.5;
    CWatchedFilter* pSingle = filter(&single);
    CSavingFrame& saving = newFrame<CSavingFrame>();
    const QImage image = tz::test::cameraLikeImage(QSize(800, 600));
    ImageItemContainer item = picture(3, image);
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    bool bUntouchedAtLabel = false;
    // Compares the file at the moment the label is set. Looking after the run would be too late,
    // since the save has changed the file by then.
    saving.m_fnAtLabel = [&] { bUntouchedAtLabel = tz::test::fileBytes(item->name(true)) == baBefore; };
    CImageProcessor* pOne = processor({item}, pSingle, &saving);
    ASSERT_EQ(pOne->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(waitDone(saving));
    // An 800 x 600 picture gives 2 · 2 tiles with a share of 0.25 each. Every tile reports its
    // start, half and end, so the third one gives 0.5, 0.625, 0.75, and there are twelve values in
    // all.
    EXPECT_EQ(saving.progress(), (QList<double>{0, 0.125, 0.25, 0.25, 0.375, 0.5, 0.5, 0.625, 0.75, 0.75, 0.875, 1}));
    const QStringList lstCalls = saving.calls();
    const qsizetype nOff = lstCalls.indexOf(QStringLiteral("cancel-off:1"));
    const qsizetype nLabel = lstCalls.indexOf(QStringLiteral("label:") + g_strSaving);
    // indexOf gives -1 for a missing entry, and -1 would pass the order check below as "earlier".
    // Both entries must be there before their order says anything.
    ASSERT_GE(nOff, 0);
    ASSERT_GE(nLabel, 0);
    EXPECT_LT(nOff, nLabel);
    EXPECT_TRUE(bUntouchedAtLabel);
    EXPECT_EQ(fileImage(item->name(true)), inverted(image));
}

TEST_F(ImageProcessorTest, WholePictureFiltersGetANewDestinationAndFileFiltersNoBitmaps)
{
    const QImage image = tz::test::cameraLikeImage(QSize(640, 480));
    ImageItemContainer item = picture(1, image, FIF_JPEG);
    // The camera maker is written into the source file only. Finding it on the destination during
    // the filter call shows that the metadata was carried over before the filter ran, not after.
    ASSERT_TRUE(tz::test::setExifValues(item->name(true), {{"Exif.Image.Make", "Kolvant Optics"}}));
    SFilterSetup& setup = newSetup();
    setup.bGeometry = true;
    CWatchedFilter* pFilter = filter(&setup);
    CImageProcessor* pProcessor = processor({item}, pFilter, &m_oFrame);
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(waitDone(m_oFrame));
    ASSERT_EQ(pFilter->filterCalls().size(), 1);
    const CWatchedFilter::SCall call = pFilter->filterCalls().first();
    EXPECT_TRUE(call.bSource && call.bDestination);
    EXPECT_EQ(call.rect, QRect(0, 0, 640, 480));
    EXPECT_EQ(call.strMake, QStringLiteral("Kolvant Optics"));
    EXPECT_EQ(call.eDestinationFormat, call.eSourceFormat);
    // One call with the full rectangle and no tiles, although 640 is wider than a tile, and no
    // prepare call. The finish sees the new bitmap, which this filter makes half as wide: 640 / 2
    // = 320.
    EXPECT_EQ(pFilter->calls(), (QStringList{"filter:0,0,640,480", "finish:320x480"}));
    EXPECT_EQ(fileImage(item->name(true)).size(), QSize(320, 480)) << "the new bitmap is saved";

    // A filter of the file itself: no bitmaps at all.
    SFilterSetup& fileSetup = newSetup();
    fileSetup.bGeometry = true;
    fileSetup.bOnFile = true;
    CWatchedFilter* pFileFilter = filter(&fileSetup);
    ImageItemContainer other = picture(2, image, FIF_JPEG);
    const QByteArray baBefore = tz::test::fileBytes(other->name(true));
    CRecordingFrame& frame = newFrame<CRecordingFrame>();
    CImageProcessor* pOnFile = processor({other}, pFileFilter, &frame);
    ASSERT_EQ(pOnFile->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(waitDone(frame));
    EXPECT_EQ(pFileFilter->calls(), (QStringList{"prepare:null", "filter:null"}));
    ASSERT_EQ(pFileFilter->filterCalls().size(), 1);
    EXPECT_FALSE(pFileFilter->filterCalls().first().bSource);
    EXPECT_FALSE(pFileFilter->filterCalls().first().bDestination);
    // An empty rectangle goes with the missing bitmaps: the processor has not loaded anything
    // whose size it could pass on.
    EXPECT_EQ(pFileFilter->filterCalls().first().rect, QRect());
    EXPECT_EQ(frame.progress(), (QList<double>{0, 1}));
    EXPECT_TRUE(frame.calls().contains(QStringLiteral("label:") + g_strSaving));
    EXPECT_EQ(tz::test::fileBytes(other->name(true)), baBefore) << "the processor writes no bitmap of its own";
}

TEST_F(ImageProcessorTest, APanelNobodyCanConfirmIsNotShownAndTheFilterAppliesAtOnce)
{
    struct SCase
    {
        const char* pWhat;
        bool bGUI;
        QList<SFormControl> lstForm;
        bool bShown;
    };
    // A panel counts as usable if it has a button with the exact name ButtonOK or ButtonCancel;
    // one of the two is enough. The name is case-sensitive, so "buttonOk" does not count, and
    // neither does a check box with the right name. A tool button does.
    const QList<SCase> lstCases = {
        {"no panel", false, {}, false},
        {"no form", true, {}, false},
        {"no confirming button", true, {{"QSlider", "amount"}, {"QPushButton", "buttonOk"}}, false},
        {"a check box named ButtonOK", true, {{"QCheckBox", "ButtonOK"}}, false},
        {"only ButtonCancel", true, {{"QSlider", "amount"}, {"QToolButton", "ButtonCancel"}}, true},
        {"ButtonOK and ButtonCancel", true, {{"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}}, true},
    };
    quint64 nId = 1;
    for (const SCase& c : lstCases)
    {
        SCOPED_TRACE(c.pWhat);
        SFilterSetup* pSetup = &newSetup();
        pSetup->bGUI = c.bGUI;
        if (!c.lstForm.isEmpty())
            pSetup->form = tz::test::g_panelForm(c.lstForm);
        CWatchedFilter* pFilter = filter(pSetup);
        CRecordingFrame* pFrame = &newFrame<CRecordingFrame>();
        CImageProcessor* pProcessor =
            processor({picture(nId++, tz::test::cameraLikeImage(QSize(60, 40)))}, pFilter, pFrame);
        QSignalSpy spy(pProcessor, &CImageProcessor::signal_PrepareDone);
        pProcessor->prepareFilter();
        deliverQueued();
        if (c.bShown)
        {
            EXPECT_EQ(spy.count(), 0);
            EXPECT_EQ(pFrame->calls(), (QStringList{"connect", QStringLiteral("show:%1").arg(int(pFilter->cmdId()))}));
            ASSERT_NE(pFrame->panel(), nullptr);
            EXPECT_FALSE(pFrame->panel()->isHidden());
        }
        else
        {
            ASSERT_EQ(spy.count(), 1);
            // False means "not cancelled": to the receiver it looks as if the user had confirmed,
            // so the apply can follow without a panel. The frame itself is left alone, not even
            // connected.
            EXPECT_FALSE(spy.first().at(0).toBool());
            EXPECT_EQ(spy.first().at(1).value<CMainWindow*>(), pFrame);
            EXPECT_TRUE(pFrame->calls().isEmpty()) << pFrame->calls().join(' ').toStdString();
            EXPECT_EQ(pFrame->panel(), nullptr);
        }
        // Ends this case's processor before the next one starts, so that nothing it left open
        // reaches into the following checks.
        pProcessor->cancelFilter(true);
    }
}

TEST_F(ImageProcessorTest, NoChangesEndsTheApplyAtOnceAndASecondApplyStartsNothing)
{
    const QImage image = tz::test::cameraLikeImage(QSize(700, 300));
    ImageItemContainer item = picture(1, image);
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    SFilterSetup& setup = newSetup();
    setup.bHasChanges = false;
    CWatchedFilter* pFilter = filter(&setup);
    CImageProcessor* pProcessor = processor({item}, pFilter, &m_oFrame);
    QSignalSpy spyDone(pProcessor, &CImageProcessor::signal_ApplyDone);
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(waitDone(m_oFrame));
    pProcessor->waitFilter();
    EXPECT_EQ(spyDone.count(), 1);
    // Not even prepare was called: the question whether there are changes comes before the filter
    // gets any work. The frame is still told about the end, or its progress window would wait for
    // it.
    EXPECT_TRUE(pFilter->calls().isEmpty());
    EXPECT_FALSE(pProcessor->hasChanges());
    EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore);

    // applyFilter twice: one apply, whose tiles are filtered once.
    SFilterSetup& twiceSetup = newSetup();
    CWatchedFilter* pTwice = filter(&twiceSetup);
    CRecordingFrame& frame = newFrame<CRecordingFrame>();
    ImageItemContainer other = picture(2, image);
    CImageProcessor* pRun = processor({other}, pTwice, &frame);
    QSignalSpy spyTwice(pRun, &CImageProcessor::signal_ApplyDone);
    // With the workers held, the first apply is certain to be still queued when the second call
    // comes. The second call returns success too but adds no entry. On a free worker the first
    // could already be over, and the test would prove nothing.
    blockWorkers();
    EXPECT_EQ(pRun->applyFilter(), QLM::REZ_OK);
    EXPECT_EQ(pRun->applyFilter(), QLM::REZ_OK);
    EXPECT_EQ(pRun->entryCount(), 1);
    releaseWorkers();
    ASSERT_TRUE(waitDone(frame));
    pRun->waitFilter();
    deliverQueued();
    EXPECT_EQ(filterRects(pTwice), (QStringList{"0,0,500,300", "500,0,200,300"}));
    EXPECT_EQ(spyTwice.count(), 1);
    EXPECT_EQ(frame.doneCount(), 1);
}

TEST_F(ImageProcessorTest, OnePreviewIsQueuedAtATimeAndRunsOnTheShownSection)
{
    const QImage image = tz::test::cameraLikeImage(QSize(900, 600));
    ImageItemContainer item = picture(1, image);
    const QImage section = image.copy(100, 50, 320, 200);
    m_oFrame.setSection(section, QRectF(100, 50, 320, 200));
    // Only the section shown in the frame is previewed, not the 900 x 600 picture, so the
    // rectangle expected further down is the one set here.
    SFilterSetup& setup = newSetup();
    setup.bGUI = true;
    setup.form =
        tz::test::g_panelForm({{"QSlider", "amount"}, {"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    CWatchedFilter* pFilter = filter(&setup);
    CImageProcessor* pProcessor = processor({item}, pFilter, &m_oFrame);
    pProcessor->prepareFilter();
    auto* pSlider = m_oFrame.panel()->findChild<QSlider*>(QStringLiteral("amount"));
    ASSERT_NE(pSlider, nullptr);

    // 51 changes while the first preview waits: one entry.
    blockWorkers();
    for (int i = 1; i <= 51; ++i)
    {
        // The queued calls are delivered after each step, so each change arrives on its own. The
        // filter gets 51 parameter changes while the processor keeps a single waiting entry; that
        // preview, once it runs, works with the latest values.
        pSlider->setValue(i);
        deliverQueued();
    }
    EXPECT_EQ(pFilter->params().size(), 51);
    EXPECT_EQ(pProcessor->entryCount(), 1);
    // The two other sources of a preview, the filter's own command and a moved viewport, join the
    // waiting entry in the same way.
    pFilter->sendCommand(QLM::RC_PARAMS_CHANGED);
    m_oFrame.changeViewport(QRectF(0, 0, 10, 10));
    EXPECT_EQ(pProcessor->entryCount(), 1);
    releaseWorkers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_oFrame.previews().size() == 1; }, 10000));
    // The preview reaches the frame before its entry is gone. Going on without this wait could let
    // the next request meet the old entry, and the counts below would depend on timing.
    ASSERT_TRUE(waitIdle(pProcessor));
    EXPECT_EQ(pFilter->count(QStringLiteral("preview:")), 1);
    // previewImage, then makePreview over a copy, then setPreviewImage of that copy over the same rectangle.
    EXPECT_EQ(work(pFilter), (QStringList{"prepare:900x600", "preview:100,50,320,200"}));
    const QPair<QImage, QRectF> preview = m_oFrame.previews().first();
    EXPECT_EQ(preview.second, QRectF(100, 50, 320, 200));
    EXPECT_EQ(preview.first.convertToFormat(QImage::Format_ARGB32), inverted(section));

    // The filter's "parameters changed" and the frame's viewport each ask for one more.
    pFilter->sendCommand(QLM::RC_PARAMS_CHANGED);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_oFrame.previews().size() == 2; }, 10000));
    ASSERT_TRUE(waitIdle(pProcessor));
    m_oFrame.changeViewport(QRectF(0, 0, 10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_oFrame.previews().size() == 3; }, 10000));
    ASSERT_TRUE(waitIdle(pProcessor));
    // A change that needs no new preview asks for none.
    setup.bChangePreview = false;
    pSlider->setValue(70);
    deliverQueued();
    EXPECT_EQ(pProcessor->entryCount(), 0);

    // None while applying: the apply replaces the waiting preview, and later ones are refused.
    setup.bChangePreview = true;
    // A preview has to be waiting when the apply comes. It is replaced, not run first, so the
    // entry count stays at 1, and the command sent afterwards adds none. The number of previews is
    // therefore still 3 at the end.
    blockWorkers();
    pSlider->setValue(80);
    deliverQueued();
    EXPECT_EQ(pProcessor->entryCount(), 1);
    m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    deliverQueued();
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    EXPECT_EQ(pProcessor->entryCount(), 1) << "the waiting preview is replaced";
    pFilter->sendCommand(QLM::RC_PARAMS_CHANGED);
    releaseWorkers();
    ASSERT_TRUE(waitDone(m_oFrame));
    ASSERT_TRUE(waitIdle(pProcessor));
    EXPECT_EQ(m_oFrame.previews().size(), 3);
    EXPECT_EQ(pFilter->count(QStringLiteral("preview:")), 3);
}

TEST_F(ImageProcessorTest, CancelDuringTheApplyStopsAfterTheTileAndGivesThePictureBack)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 700));
    ImageItemContainer item = picture(1, image);
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    SFilterSetup& setup = newSetup();
    QSemaphore inTile;
    CImageProcessor* pProcessor = nullptr;
    // The third tile waits until the cancel is known, as a slow tile would.
    setup.fnInFilter = [&](int nCall)
    {
        if (nCall != 2)
            return;
        inTile.release();
        const bool bCanceled = QTest::qWaitFor([&] { return pProcessor->isCanceled(); }, 10000);
        Q_UNUSED(bCanceled);
    };
    CWatchedFilter* pFilter = filter(&setup);
    pProcessor = processor({item}, pFilter, &m_oFrame);
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    // Cancelling before the third tile has begun would make the number of finished tiles a matter
    // of luck. The semaphore fixes it at three.
    ASSERT_TRUE(inTile.tryAcquire(1, 10000));
    pProcessor->cancelFilter(false);
    deliverQueued();

    EXPECT_EQ(filterRects(pFilter), g_lstTiles.mid(0, 3)) << "the running tile ends, no other starts";
    EXPECT_EQ(pFilter->calls().last(), QStringLiteral("finish:null"));
    EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore);
    // Three tiles of the cached picture had already been inverted. The cancel has to put the
    // untouched pixels back, or the frame would go on showing a half-filtered picture that differs
    // from the file.
    EXPECT_EQ(bitmapImage(CCache::getInstance().getImage(item)), image.convertToFormat(QImage::Format_ARGB32))
        << "the cached picture is the untouched copy";
    // Looks for an update command with an empty rectangle anywhere among the commands, since its
    // position is of no interest. Without the repaint the restored picture would not become
    // visible.
    bool bRepaint = false;
    for (const auto& command : m_oFrame.commands())
        bRepaint = bRepaint || (command.first == QLM::RC_UPDATE_RECT && command.second == QVariant(QRectF()));
    EXPECT_TRUE(bRepaint);
    EXPECT_EQ(pProcessor->filterName(), QStringLiteral("Неизвестно"));
    EXPECT_EQ(pProcessor->applyFilter(), QLM::RESULTS(1)) << "the filter is gone";
}

TEST_F(ImageProcessorTest, ThePanelsCancelHidesItClearsThePreviewAndReportsTheCancel)
{
    SFilterSetup& setup = newSetup();
    setup.bGUI = true;
    setup.form = tz::test::g_panelForm({{"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    CWatchedFilter* pFilter = filter(&setup);
    CImageProcessor* pProcessor = processor({picture(1, tz::test::cameraLikeImage(QSize(80, 60)))}, pFilter, &m_oFrame);
    QSignalSpy spy(pProcessor, &CImageProcessor::signal_PrepareDone);
    pProcessor->prepareFilter();
    ASSERT_NE(m_oFrame.panel(), nullptr);
    m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
    deliverQueued();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.first().at(0).toBool());
    EXPECT_EQ(spy.first().at(1).value<CMainWindow*>(), &m_oFrame);
    const QString strId = QString::number(int(pFilter->cmdId()));
    // The full order matters: the panel is shown after the connection is made, then hidden,
    // disconnected, and the preview cleared by a null image with an empty rectangle.
    EXPECT_EQ(m_oFrame.calls(), (QStringList{"connect", "show:" + strId, "hide:" + strId, "disconnect", "preview"}));
    EXPECT_TRUE(m_oFrame.panel()->isHidden());
    ASSERT_EQ(m_oFrame.previews().size(), 1);
    EXPECT_TRUE(m_oFrame.previews().first().first.isNull());
    EXPECT_EQ(m_oFrame.previews().first().second, QRectF());
    EXPECT_TRUE(pFilter->params().isEmpty()) << "the confirming buttons never reach changeParam";
    EXPECT_TRUE(pProcessor->isCanceled());
}

TEST_F(ImageProcessorTest, AnUnreadablePictureEndsTheRunWithOneWarningAndWritesNothing)
{
    struct SCase
    {
        const char* pWhat;
        bool bGeometry;
    };
    // The ids go on counting over both cases, so the second case cannot find a picture of the
    // first one in the cache.
    quint64 nId = 1;
    for (const SCase& c : {SCase{"pixel filter", false}, SCase{"whole-picture filter", true}})
    {
        SCOPED_TRACE(c.pWhat);
        m_lstBoxes.clear();
        SFilterSetup* pSetup = &newSetup();
        pSetup->bGeometry = c.bGeometry;
        CWatchedFilter* pFilter = filter(pSetup);
        ImageItemContainer broken = unreadable(nId++);
        ImageItemContainer good = picture(nId++, tz::test::cameraLikeImage(QSize(120, 90)));
        const QByteArray baGood = tz::test::fileBytes(good->name(true));
        CRecordingFrame* pFrame = &newFrame<CRecordingFrame>();
        // The broken picture comes first and a good one second. A failed load ends the run as a
        // whole, so the good file must keep its bytes, and the user sees one warning rather than
        // one for each picture.
        CImageProcessor* pProcessor = processor({broken, good}, pFilter, pFrame);
        QSignalSpy spyDone(pProcessor, &CImageProcessor::signal_ApplyDone);
        ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
        ASSERT_TRUE(waitDone(*pFrame));
        pProcessor->waitFilter();
        deliverQueued();
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.first().strTitle, g_strLoadTitle);
        EXPECT_EQ(m_lstBoxes.first().strText, g_strLoadText);
        EXPECT_EQ(spyDone.count(), 1);
        EXPECT_EQ(pFrame->doneCount(), 1);
        EXPECT_EQ(pFilter->count(QStringLiteral("filter:")), 0);
        EXPECT_EQ(tz::test::fileBytes(good->name(true)), baGood) << "the run ends at the broken picture";
    }
}

TEST_F(ImageProcessorTest, APictureWhoseFilterFailedIsNotSavedAndTheNextOneIs)
{
    struct SCase
    {
        const char* pWhat;
        bool bGeometry;
        int nFailingCall;
    };
    quint64 nId = 1;
    // 600 x 300 in two tiles: the second tile of the first picture fails.
    for (const SCase& c : {SCase{"pixel filter", false, 1}, SCase{"whole-picture filter", true, 0}})
    {
        SCOPED_TRACE(c.pWhat);
        SFilterSetup* pSetup = &newSetup();
        pSetup->bGeometry = c.bGeometry;
        // Calls are numbered from 0 here too. A 600 x 300 picture has the tiles 500 and 100 wide,
        // so call 1 is its second tile and the failure comes after the first one has already
        // changed the pixels.
        pSetup->nFailingCall = c.nFailingCall;
        CWatchedFilter* pFilter = filter(pSetup);
        const QImage first = tz::test::cameraLikeImage(QSize(600, 300));
        const QImage second = tz::test::cameraLikeImage(QSize(300, 200));
        ImageItemContainer failed = picture(nId++, first);
        ImageItemContainer saved = picture(nId++, second);
        const QByteArray baFailed = tz::test::fileBytes(failed->name(true));
        const QByteArray baSaved = tz::test::fileBytes(saved->name(true));
        CRecordingFrame* pFrame = &newFrame<CRecordingFrame>();
        CImageProcessor* pProcessor = processor({failed, saved}, pFilter, pFrame);
        ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
        ASSERT_TRUE(waitDone(*pFrame));
        pProcessor->waitFilter();
        EXPECT_EQ(tz::test::fileBytes(failed->name(true)), baFailed);
        EXPECT_NE(tz::test::fileBytes(saved->name(true)), baSaved);
        if (!c.bGeometry)
        {
            EXPECT_EQ(fileImage(saved->name(true)), inverted(second));
            // The first tile was filtered in the cached bitmap itself, so a failure in the second
            // needs the copy put back. A whole-picture filter writes to a new bitmap, which is why
            // only the pixel filter is checked here.
            EXPECT_EQ(bitmapImage(CCache::getInstance().getImage(failed)), first.convertToFormat(QImage::Format_ARGB32))
                << "the cached picture is the untouched copy again";
        }
        else
            EXPECT_EQ(fileImage(saved->name(true)).size(), QSize(150, 200));
        EXPECT_TRUE(m_lstBoxes.isEmpty());
    }
}

TEST_F(ImageProcessorTest, WithoutFrameFilterOrPictureThereIsNothingToApply)
{
    ImageItemContainer item = picture(1, tz::test::cameraLikeImage(QSize(40, 30)));
    SFilterSetup& setup = newSetup();
    CWatchedFilter* pFilter = filter(&setup);
    tz::test::CLoggingSwitch logging;
    // Has to exist before the processor without a frame is made, because the message checked below
    // is written by that constructor.
    tz::test::CMessageCapture capture;
    CImageProcessor* pNoFrame = processor({item}, pFilter, nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pMainFrame) == 0")));
    CImageProcessor* pNoFilter = processor({item}, nullptr, &m_oFrame);
    CImageProcessor* pNoPicture = processor({}, pFilter, &m_oFrame);
    for (CImageProcessor* p : {pNoFrame, pNoFilter, pNoPicture})
    {
        EXPECT_FALSE(p->_isValid());
        EXPECT_EQ(p->applyFilter(), QLM::RESULTS(1));
        EXPECT_EQ(p->applyFilterSync(), QLM::RESULTS(1));
    }
    EXPECT_EQ(pNoFilter->filterName(), QStringLiteral("Неизвестно"));
    EXPECT_EQ(int(pNoFilter->filterId()), 0);
    // Gives work that was queued by mistake the time to run. Without the pause the checks below
    // could pass simply because they came too early.
    QTest::qWait(50);
    EXPECT_TRUE(pFilter->calls().isEmpty());
    EXPECT_EQ(m_oFrame.doneCount(), 0);
}

TEST_F(ImageProcessorTest, AfterTheFrameClosedNothingReachesIt)
{
    const QImage image = tz::test::cameraLikeImage(QSize(300, 200));
    ImageItemContainer item = picture(1, image);
    m_oFrame.setSection(image, QRectF(0, 0, 300, 200));
    SFilterSetup& setup = newSetup();
    setup.bGUI = true;
    setup.bSetupPreview = true;
    setup.dProgressInFilter = 0.5;
    setup.form = tz::test::g_panelForm({{"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    CWatchedFilter* pFilter = filter(&setup);
    CImageProcessor* pProcessor = processor({item}, pFilter, &m_oFrame);
    blockWorkers();
    pProcessor->prepareFilter();
    EXPECT_EQ(pProcessor->entryCount(), 1) << "the preview setupGUI asked for";
    // The workers are still held here, so this call returns only because it does not wait for
    // entries that are merely queued. Those find the frame gone when they run later.
    pProcessor->slot_MainWindowClosed();
    // Taken after the close, so whatever the close itself did to the frame is included and only
    // later calls would make a difference.
    const QStringList lstBefore = m_oFrame.calls();
    releaseWorkers();
    ASSERT_TRUE(waitIdle(pProcessor));
    // Each way to reach the frame is tried once more: a moved viewport, a parameter change and an
    // apply. The first two must pass in silence, and the apply must report that it cannot start.
    m_oFrame.changeViewport(QRectF(0, 0, 5, 5));
    pFilter->sendCommand(QLM::RC_PARAMS_CHANGED);
    ASSERT_TRUE(waitIdle(pProcessor));
    EXPECT_EQ(pProcessor->applyFilter(), QLM::RESULTS(1)) << "no frame to apply in";
    deliverQueued();
    EXPECT_EQ(m_oFrame.calls(), lstBefore);
    EXPECT_TRUE(m_oFrame.previews().isEmpty());
    EXPECT_TRUE(m_oFrame.progress().isEmpty());
    EXPECT_TRUE(m_oFrame.commands().isEmpty());
    EXPECT_EQ(m_oFrame.doneCount(), 0);
    EXPECT_FALSE(m_oFrame.isActivityWanted());
}

TEST_F(ImageProcessorTest, AFrameClosedDuringAStepCancelsTheRunAndWaitsForThatStepOnly)
{
    // Two pictures of six tiles each; the frame closes while the third tile of the first one runs.
    const QImage first = tz::test::cameraLikeImage(QSize(1200, 700));
    // The mirrored picture has the same size and tiles but other pixels, so the two files cannot
    // be mistaken for each other.
    const QImage second = tz::test::cameraLikeImage(QSize(1200, 700)).mirrored(true, false);
    ImageItemContainer firstItem = picture(1, first);
    ImageItemContainer secondItem = picture(2, second);
    const QByteArray baFirst = tz::test::fileBytes(firstItem->name(true));
    const QByteArray baSecond = tz::test::fileBytes(secondItem->name(true));
    SFilterSetup& setup = newSetup();
    QSemaphore inTile;
    // Written by the worker and read by the GUI thread, hence atomic. It tells whether the tile
    // saw the cancel or merely ran into its timeout.
    std::atomic<bool> bCanceledInTile{false};
    CImageProcessor* pProcessor = nullptr;
    setup.fnInFilter = [&](int nCall)
    {
        if (nCall != 2)
            return;
        inTile.release();
        // The step is still running when the close begins; it ends once the close has cancelled the run.
        const bool bCanceled = QTest::qWaitFor([&] { return pProcessor->isCanceled(); }, 10000);
        bCanceledInTile = bCanceled;
    };
    CWatchedFilter* pFilter = filter(&setup);
    pProcessor = processor({firstItem, secondItem}, pFilter, &m_oFrame);
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    // Only now is the third tile certain to be running. The state of the frame is noted after this
    // point, so the progress of the first tiles is already in it.
    ASSERT_TRUE(inTile.tryAcquire(1, 10000));
    const QStringList lstBefore = m_oFrame.calls();
    const int nProgressBefore = int(m_oFrame.progress().size());

    // Cancel first, then wait: the tile ends only once isCanceled is true. A close that waited
    // before cancelling would sit there until the tile gave up after ten seconds, and
    // bCanceledInTile would stay false.
    pProcessor->slot_MainWindowClosed();
    EXPECT_TRUE(bCanceledInTile) << "the run was cancelled before the close waited";
    EXPECT_EQ(filterRects(pFilter), g_lstTiles.mid(0, 3)) << "the running tile ended before the close returned";
    EXPECT_TRUE(pProcessor->isCanceled());

    ASSERT_TRUE(waitIdle(pProcessor));
    deliverQueued();
    EXPECT_EQ(filterRects(pFilter), g_lstTiles.mid(0, 3)) << "no step starts after the close";
    EXPECT_EQ(m_oFrame.calls(), lstBefore) << "no worker reaches the frame afterwards";
    // Even the end of the running tile is not reported any more: the frame is cut off from
    // progress as soon as the close has begun.
    EXPECT_EQ(int(m_oFrame.progress().size()), nProgressBefore);
    EXPECT_EQ(m_oFrame.doneCount(), 0);
    EXPECT_EQ(tz::test::fileBytes(firstItem->name(true)), baFirst) << "the half-filtered picture is not saved";
    EXPECT_EQ(tz::test::fileBytes(secondItem->name(true)), baSecond) << "the step not yet run left it alone";
    EXPECT_EQ(bitmapImage(CCache::getInstance().getImage(firstItem)), first.convertToFormat(QImage::Format_ARGB32))
        << "the running picture got its untouched pixels back";
    EXPECT_EQ(pProcessor->applyFilter(), QLM::RESULTS(1)) << "no frame to apply in";
}

TEST_F(ImageProcessorTest, WaitingOnTheGuiThreadLetsAWorkerAskTheUser)
{
    // The worker shows the load warning of an apply (or of a preview) while the GUI thread waits in
    // waitFilter, cancelFilter, slot_MainWindowClosed or applyFilter; the box is answered while they wait
    // and finds no lock held.
    struct SCase
    {
        const char* pWhat;
        bool bPreview;
        std::function<void(CImageProcessor*)> fnWait;
    };
    const QList<SCase> lstCases = {
        {"waitFilter", false, [](CImageProcessor* p) { p->waitFilter(); }},
        {"cancelFilter", false, [](CImageProcessor* p) { p->cancelFilter(false); }},
        {"slot_MainWindowClosed", false, [](CImageProcessor* p) { p->slot_MainWindowClosed(); }},
        {"applyFilter during a preview", true, [](CImageProcessor* p) { EXPECT_EQ(p->applyFilter(), QLM::REZ_OK); }},
    };
    quint64 nId = 1;
    for (const SCase& c : lstCases)
    {
        SCOPED_TRACE(c.pWhat);
        m_lstBoxes.clear();
        SFilterSetup* pSetup = &newSetup();
        pSetup->bGUI = c.bPreview;
        pSetup->bSetupPreview = c.bPreview;
        pSetup->form = tz::test::g_panelForm({{"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
        CWatchedFilter* pFilter = filter(pSetup);
        CRecordingFrame* pFrame = &newFrame<CRecordingFrame>();
        CImageProcessor* pProcessor = processor({unreadable(nId++)}, pFilter, pFrame);
        if (c.bPreview)
            pProcessor->prepareFilter();
        else
            ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
        // Waits without running events, so the worker is under way but its question has not been
        // answered yet. The answer can come only while fnWait runs; a wait that did not run events
        // would hang, with the worker waiting for the GUI thread and the GUI thread for the
        // worker.
        ASSERT_TRUE(pFilter->waitWorkerTick());
        c.fnWait(pProcessor);
        // Checked before the next wait on purpose. In the preview case the apply started by fnWait
        // then loads the same broken file and may ask again, so the loop below looks at each box
        // that has come up.
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.first().strTitle, g_strLoadTitle);
        EXPECT_EQ(m_lstBoxes.first().strText, g_strLoadText);
        // The apply that followed the preview meets the same picture.
        ASSERT_TRUE(waitIdle(pProcessor));
        for (const SBox& box : m_lstBoxes)
            EXPECT_TRUE(box.bLocksFree);
    }

    // A save the user is asked about: the picture's lock is free meanwhile, and once the user gives up,
    // the file and the cached picture are as they were.
    m_lstBoxes.clear();
    // The box asks whether to stop saving, so Yes means giving up.
    m_eAnswer = QMessageBox::Yes;
    const QImage image = tz::test::cameraLikeImage(QSize(200, 150));
    ImageItemContainer item = picture(nId++, image);
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    // A directory standing where the save wants its scratch file makes the save fail, with the
    // picture file itself left readable and unlocked. It is removed at the end of the test.
    ASSERT_TRUE(QDir().mkpath(g_scratchPath(item->name(true))));
    SFilterSetup& setup = newSetup();
    CWatchedFilter* pFilter = filter(&setup);
    CRecordingFrame& frame = newFrame<CRecordingFrame>();
    CImageProcessor* pProcessor = processor({item}, pFilter, &frame);
    ASSERT_EQ(pProcessor->applyFilter(), QLM::REZ_OK);
    ASSERT_TRUE(pFilter->waitWorkerTick());
    pProcessor->waitFilter();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.first().strText, QStringLiteral("Не удается сохранить изображение.\n Прервать сохранение?"));
    EXPECT_TRUE(m_lstBoxes.first().bLocksFree);
    EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore);
    // The filter had already inverted the cached bitmap when the save failed. Giving up must
    // restore it, so that cache and file show the same picture again.
    EXPECT_EQ(bitmapImage(CCache::getInstance().getImage(item)), image.convertToFormat(QImage::Format_ARGB32));
    QDir(g_scratchPath(item->name(true))).removeRecursively();
}

TEST_F(ImageProcessorTest, AFilterCommandRunsFromTheFactoryPanelToTheSavedPicture)
{
    // The command manager's part, played here: the filter from the factory, the processor over the
    // frame's pictures, and on the panel's answer the cancel, or the progress window and the apply on a
    // later pass of the event loop.
    const QImage image = tz::test::cameraLikeImage(QSize(700, 520));
    ImageItemContainer item = picture(1, image);
    m_oFrame.setSelection({item});
    m_oFrame.setSection(image.copy(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1004)),
                                                 false);
    ASSERT_FALSE(filter.isEmpty());
    // The type is checked, not just the number: a slider delivers an int, and a value of another
    // type is refused. The int that follows is the one the filter works with.
    EXPECT_FALSE(filter->changeParam(QStringLiteral("paramSaturation"), 0.5)) << "a double is no slider value";
    EXPECT_TRUE(filter->changeParam(QStringLiteral("paramSaturation"), -100));
    CImageProcessor* pProcessor = processor(m_oFrame.selectedImages(), filter.getIface(), &m_oFrame);
    QStringList lstSteps;
    QObject::connect(pProcessor, &CImageProcessor::signal_PrepareDone, &m_oFrame,
                     [&](bool bCanceled, CMainWindow* pFrame)
                     {
                         lstSteps << (bCanceled ? QStringLiteral("cancelled") : QStringLiteral("confirmed"));
                         if (bCanceled)
                         {
                             pProcessor->cancelFilter(false);
                             pFrame->filterFinished();
                             return;
                         }
                         // The queued connection runs the lambda on the frame's thread, so
                         // lstSteps is touched by one thread only, even if the signal comes from a
                         // worker. It is connected before the apply is started, so the end cannot
                         // be missed.
                         QObject::connect(
                             pProcessor, &CImageProcessor::signal_ApplyDone, &m_oFrame,
                             [&](CMainWindow*) { lstSteps << QStringLiteral("applied"); }, Qt::QueuedConnection);
                         pFrame->slot_showProgress(true, pProcessor->filterName());
                         // A delay of 0 puts the apply into a later pass of the event loop. The
                         // handler of the panel's button, which is still on the call stack here,
                         // returns first.
                         QTimer::singleShot(0, &m_oFrame, [pProcessor] { pProcessor->applyFilter(); });
                     });
    pProcessor->prepareFilter();
    ASSERT_NE(m_oFrame.panel(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_oFrame.previews().isEmpty(); }, 20000)) << "the first preview";
    m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    ASSERT_TRUE(waitDone(m_oFrame));
    // The end reaches the frame and this test through separate queued calls, so having seen one
    // does not mean that the other has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lstSteps.size() == 2; }, 10000));
    EXPECT_EQ(lstSteps, (QStringList{"confirmed", "applied"}));
    EXPECT_TRUE(m_oFrame.calls().contains(QStringLiteral("cancel-off:1"))) << "the save cannot be cancelled";
    EXPECT_TRUE(m_oFrame.panel()->isHidden());

    // Full desaturation: every pixel of the file is grey now.
    const QImage result = fileImage(item->name(true));
    ASSERT_EQ(result.size(), image.size());
    int nGrey = 0;
    for (int y = 0; y < result.height(); y += 7)
        for (int x = 0; x < result.width(); x += 7)
        {
            const QRgb pixel = result.pixel(x, y);
            nGrey += qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? 1 : 0;
        }
    // Every seventh pixel in both directions is looked at, starting at 0, so the counts are
    // rounded up: 706 / 7 = 100 columns and 526 / 7 = 75 rows, 7500 pixels. PNG keeps pixels
    // exactly, so equal channels can be demanded without a tolerance.
    EXPECT_EQ(nGrey, ((result.width() + 6) / 7) * ((result.height() + 6) / 7));
    EXPECT_NE(result, image.convertToFormat(QImage::Format_ARGB32));
}
