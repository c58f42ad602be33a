// The panel-less creative filters as the user meets them: a command of the bus applied to the frame's
// selected picture, its undo step, and what bad input leaves behind (a file that is no picture, a backup
// that cannot be written, an OpenCV failure inside a filter).

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <deque>

#include "CCmdManager.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Creative/CAquaFilter.h"
#include "Creative/CreativeFilter.h"
#include "Image/CFIBitmap.h"
#include "MainFrame/CFilterRunFactory.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace
{
constexpr quint64 c_nFolder = 530;

// A copy of what a message box showed, since the box itself is only at hand while the runner is
// called.
struct SBox
{
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
};

// A file that cannot be loaded gives a null image, which would equal another null one, so callers
// check for it first. The common RGB32 format keeps comparisons to the pixels.
QImage decoded(const QString& strPath)
{
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
    if (bitmap->loadImage(strPath) != QLM::REZ_OK)
        return QImage();
    return bitmap->toQImage(false).convertToFormat(QImage::Format_RGB32);
}

// Runs the commands through the real bus, run factory and undo, with a recording frame in place of
// the window and answers from a queue in place of a user.
class CreativeCommandsTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        clearCache();
        catalog().addFolder(c_nFolder, QStringLiteral("Прогулка"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The bus keeps a bare pointer to the fixture's factory. The one it returns is put back in
        // TearDown(), before m_oRuns is destroyed.
        m_pOldRuns = CCmdManager::getInstance().setFilterRunFactory(&m_oRuns);
        // A real message box would wait for a click and hang the test. Each one is recorded and
        // answered from the front of m_queAnswers; with the queue empty the answer is Ok, even if
        // the box has no such button.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << SBox{box.windowTitle(), box.text(), box.standardButtons()};
                if (m_queAnswers.empty())
                    return int(QMessageBox::Ok);
                const QMessageBox::StandardButton eAnswer = m_queAnswers.front();
                m_queAnswers.pop_front();
                return int(eAnswer);
            });
        m_oFrame.m_bUndo = true;
    }
    void TearDown() override
    {
        // Queued calls still waiting are delivered while the runner, the factory and the frame are
        // in place, so none of them arrives after the fixture is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        CCmdManager::setMessageBoxRunner({});
        CCmdManager::getInstance().setFilterRunFactory(m_pOldRuns);
        CUndoRedo::getInstance().destroy();
        clearCache();
        tz::test::releaseFilterTestState();
    }
    static void clearCache()
    {
        // The cache is shared by the whole process and the tests reuse small ids, so a picture
        // left behind could be taken for another test's.
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }
    // Writes the JPEG and then describes it in the catalog with the same size and format, so the
    // item agrees with its file. EXPECT is used because ASSERT cannot return from a function that
    // gives back a value.
    ImageItemContainer jpeg(quint64 nId, const QString& strName, const QSize& size)
    {
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(size), strPath, FIF_JPEG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        catalog().setOrigFormat(nId, FIF_JPEG);
        return provider().imageItem(nId);
    }
    // Sends the command for the frame's selection and waits for the frame to hear the end of the run.
    bool run(QLM::CMD_IDS eCmd)
    {
        // Counted before the command is sent, because the run may end within runCommand() itself.
        // False means that no end was heard in 30 seconds.
        const qsizetype nBefore = finishedCount();
        CCmdManager::getInstance().runCommand(eCmd, true, &m_oFrame, false);
        return QTest::qWaitFor([&] { return finishedCount() > nBefore; }, 30000);
    }
    qsizetype finishedCount() const { return m_oFrame.calls().count(QStringLiteral("finished")); }

    tz::test::CRecordingFrame m_oFrame;
    CFilterRunFactory m_oRuns;
    IFilterRunFactory* m_pOldRuns = nullptr;
    QList<SBox> m_lstBoxes;
    std::deque<QMessageBox::StandardButton> m_queAnswers;
};

// Fails inside OpenCV the way a filter's own call can: a conversion handed a picture it cannot take.
class CFailingAquaFilter : public CAquaFilter
{
public:
    CFailingAquaFilter() : CAquaFilter(QLM::CMD_IDS(1012), nullptr) {}
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        // The guard turns the OpenCV exception into a result code, so the caller never sees a
        // throw.
        return g_guardedFilterCall(Q_FUNC_INFO, [&]() -> QLM::RESULTS {
            const cv::Mat source = pSource->toMat();
            // COLOR_BGR2YCrCb takes three or four channels; with two, cvtColor throws. The base
            // filter after it is not reached and the destination is not touched.
            cv::Mat twoChannels(source.rows, source.cols, CV_8UC2, cv::Scalar(0, 0));
            cv::Mat converted;
            cv::cvtColor(twoChannels, converted, cv::COLOR_BGR2YCrCb);
            return CAquaFilter::filter(pSource, pDestination, rect);
        });
    }
};
} // namespace

TEST_F(CreativeCommandsTest, CommandsRewriteTheSelectedPictureWithAnUndoStepThatGivesItBack)
{
    struct SCase
    {
        int nCmd;
        const char* szStep;
    };
    quint64 nId = 1;
    // Each command gets a new id and file, so one command's history and cached picture cannot help
    // the next pass.
    for (const SCase& c : {SCase{1014, "Обесцвечивание"}, SCase{1012, "Акварель"}, SCase{1015, "Сепия"},
                           SCase{1017, "фильтр"}})
    {
        SCOPED_TRACE(c.nCmd);
        ImageItemContainer item = jpeg(nId, QStringLiteral("IMG_%1.JPG").arg(nId), QSize(640, 480));
        ++nId;
        const QString strPath = item->name(true);
        const QByteArray baBefore = tz::test::fileBytes(strPath);
        const QImage before = decoded(strPath);
        ASSERT_FALSE(before.isNull());
        m_oFrame.setSelection({item});
        // The frame's record grows over all the passes; only the calls made after this point
        // belong to this command.
        const int nCallsBefore = int(m_oFrame.calls().size());
        ASSERT_TRUE(run(QLM::CMD_IDS(c.nCmd)));
        const QStringList lstCalls = m_oFrame.calls().mid(nCallsBefore);
        EXPECT_TRUE(lstCalls.filter(QStringLiteral("show:")).isEmpty()) << "no panel: " << lstCalls.join(' ').toStdString();
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        EXPECT_NE(tz::test::fileBytes(strPath), baBefore) << "the file is rewritten";
        EXPECT_EQ(CUndoRedo::getInstance().currentStateName(item), QString::fromUtf8(c.szStep));
        const QImage after = decoded(strPath);
        if (c.nCmd == 1014)
        {
            // One pixel is enough to tell grey: the two channel differences together may reach 4,
            // so 120, 121, 119 passes with 1 + 2 = 3, while a coloured pixel does not.
            const QRgb p = after.pixel(after.width() / 2, after.height() / 3);
            EXPECT_LE(std::abs(qRed(p) - qGreen(p)) + std::abs(qGreen(p) - qBlue(p)), 4) << "grey, up to JPEG noise";
        }

        ASSERT_TRUE(item->undo(false));
        // Decoded pixels are compared, not file bytes, so the check does not ask for an identical
        // file.
        EXPECT_EQ(decoded(strPath), before) << "undo gives back the original pixels";
        m_oFrame.setSelection({});
    }
}

TEST_F(CreativeCommandsTest, AFileThatHoldsNoPictureGetsTheEditorsBoxAndStaysAsItWas)
{
    const QString strPath = m_oDir.filePath(QStringLiteral("IMG_0009.JPG"));
    {
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these bytes are no picture at all");
    }
    catalog().addImage(9, QStringLiteral("IMG_0009.JPG"), strPath, c_nFolder);
    // The size is entered by hand, as nothing can be read from the file; to the catalog the item
    // looks like an ordinary picture until it is loaded.
    catalog().setSortValue(9, QLM::MF_WIDTH, 300);
    catalog().setSortValue(9, QLM::MF_HEIGHT, 200);
    ImageItemContainer item = provider().imageItem(9);
    const QByteArray baBefore = tz::test::fileBytes(strPath);
    // All four commands use the same item on purpose: a failure must leave no backup, history or
    // changed bytes for the next. The recorded boxes are cleared so that exactly one belongs to
    // each command.
    for (const int nCmd : {1014, 1012, 1015, 1017})
    {
        SCOPED_TRACE(nCmd);
        m_lstBoxes.clear();
        m_oFrame.setSelection({item});
        ASSERT_TRUE(run(QLM::CMD_IDS(nCmd)));
        m_oFrame.setSelection({});
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.first().strTitle, QStringLiteral("Редактор"));
        EXPECT_EQ(m_lstBoxes.first().strText,
                  QStringLiteral("Невозможно загрузить изображение\nПрименение инструмента будут прервано"));
        EXPECT_EQ(tz::test::fileBytes(strPath), baBefore);
        EXPECT_FALSE(QFileInfo::exists(strPath + QStringLiteral(".original")));
        EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(item));
    }
}

// The backup of the untouched file cannot be written (its name is too long for the file system while the
// picture's is not), standing in for a full disk: a read-only folder does not stop the root user the
// tests run as.
TEST_F(CreativeCommandsTest, ABackupThatCannotBeWrittenAsksAndYesLeavesThePictureAsItWas)
{
    // 243 letters and ".jpg" make 247 characters. Adding ".original" gives 256, one more than the
    // 255 bytes that common file systems allow in a name, so the picture can be written and its
    // backup cannot.
    const QString strName = QString(247 - 4, QLatin1Char('n')) + QStringLiteral(".jpg");
    ImageItemContainer item = jpeg(11, strName, QSize(320, 240));
    const QString strPath = item->name(true);
    const QByteArray baBefore = tz::test::fileBytes(strPath);
    // Loading the image fills the cache, which gives the test a shown picture to compare with
    // afterwards.
    ASSERT_FALSE(item->image(QSize(320, 240), false).isEmpty());
    TIfaceContainer<CFIBitmap> shownBefore = CCache::getInstance().getImage(quint64(11));
    ASSERT_FALSE(shownBefore.isEmpty());
    // The deep copy keeps the old pixels even if the cached bitmap is changed in place.
    const QImage pixelsBefore = shownBefore->toQImage(false).copy();
    // Retry tries the backup again, which fails again and brings the second box. Yes there agrees
    // to abort the operation.
    m_queAnswers = {QMessageBox::Retry, QMessageBox::Yes};
    m_oFrame.setSelection({item});
    ASSERT_TRUE(run(QLM::CMD_IDS(1014)));
    ASSERT_EQ(m_lstBoxes.size(), 2) << "Retry asks again";
    EXPECT_EQ(m_lstBoxes.first().strText,
              QStringLiteral("Не удается сохранить оригинал изображения.\n Прервать операцию?"));
    EXPECT_EQ(m_lstBoxes.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry);
    EXPECT_EQ(tz::test::fileBytes(strPath), baBefore);
    EXPECT_FALSE(QFileInfo::exists(strPath + QStringLiteral(".original")));
    // Fetched again, as the command could have put another bitmap in the cache instead of changing
    // the first.
    TIfaceContainer<CFIBitmap> shown = CCache::getInstance().getImage(quint64(11));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown->toQImage(false), pixelsBefore) << "the shown picture is not the grey one";
}

// Checks the failure twice: first in the filter called directly, then through the processor, which
// must not save after it.
TEST_F(CreativeCommandsTest, AnOpenCvFailureInsideAFilterIsLoggedAnsweredWithOneAndSavesNothing)
{
    ImageItemContainer item = jpeg(21, QStringLiteral("IMG_0021.JPG"), QSize(200, 150));
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    TIfaceContainer<CFailingAquaFilter> direct(new CFailingAquaFilter, false);
    {
        const TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(tz::test::cameraLikeImage(QSize(40, 30)));
        TIfaceContainer<CFIBitmap> target(source->clone(), false);
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        EXPECT_EQ(direct->filter(source.getIface(), target.getIface(), QRect(0, 0, 40, 30)), QLM::RESULTS(1));
        // The guard logs the name it was given through Q_FUNC_INFO, so the line tells which filter
        // failed.
        EXPECT_FALSE(capture.lines().filter(QStringLiteral("CFailingAquaFilter::filter")).isEmpty())
            << capture.lines().join('\n').toStdString();
        // The target began as a clone of the source, so equal pixels show that the failed call
        // wrote nothing to it.
        EXPECT_TRUE(tz::test::samePixels(source.getIface(), target.getIface()));
    }
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, direct.getIface(), &m_oFrame), false);
    // The synchronous call returns when the work is done, so the file can be checked at once,
    // without waiting for the frame.
    processor->applyFilterSync();
    EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore);
    EXPECT_FALSE(QFileInfo::exists(item->name(true) + QStringLiteral(".original")));
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(item));
    // The processor was handed the filter's interface, so it is let go first and the filter after
    // it.
    processor = nullptr;
    direct = nullptr;
}
