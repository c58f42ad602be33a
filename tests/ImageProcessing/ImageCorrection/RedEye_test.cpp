// The red-eye removal: the detector's red test, regions, eye pair, soft repair and fallback; the filter's
// set-up, the automatic and manual corrections, undo, the pixel budget and its fold, the selection drags,
// the handle animation and cursors, the apply, the panel form, bad input and a screenshot on the real view.

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CRedEyeDetector.h"
#include "ImageCorrection/CRedEyeRemover.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/ViewHost.h"
#include "support/WidgetGrab.h"

namespace
{
// Catalogue folder that SetUp registers and item() files its pictures under; both must use the
// same id.
constexpr quint64 c_nFolder = 360;
// Command id from which the provider builds the filter under test; SetUp checks that the object it
// returns really is a CRedEyeRemover.
const QLM::CMD_IDS c_eRedEye = QLM::CMD_IDS(1011);
// Far from red for the detector: 200 is below twice the green, 340, so neither the pair's repair
// nor the fallback picks a plain skin pixel as red.
const QColor c_oSkin(200, 170, 150);
// Red by both conditions: 210 is above twice 40 and above 40. The full pull-down gives 0.05 * 210
// + 0.6 * 40 + 0.3 * 45 = 48, which is below 80 and so no longer counts as red.
const QColor c_oPupil(210, 40, 45);

// A skin-coloured picture.
QImage skin(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(c_oSkin);
    return image;
}

// Red pixels at the points.
void paintPixels(QImage& image, const QList<QPoint>& points, const QColor& colour = c_oPupil)
{
    for (const QPoint& p : points)
        image.setPixelColor(p, colour);
}

// A filled block of red pixels, less the listed cut-outs.
QList<QPoint> block(const QRect& rect, const QList<QPoint>& lstOut = {})
{
    QList<QPoint> points;
    // bottom() and right() of a QRect are inclusive, so both loops run up to and including them:
    // QRect(5, 5, 3, 3) gives 9 points, 5 to 7 on both axes.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!lstOut.contains(QPoint(x, y)))
                points << QPoint(x, y);
    return points;
}

// A red disc, drawn with a pupil's shading.
void paintPupil(QImage& image, const QPointF& centre, double fRadius)
{
    QPainter painter(&image);
    // Without antialiasing the disc has a hard edge, so no half-red rim pixels appear that would
    // blur which pixels belong to the region.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c_oPupil);
    painter.drawEllipse(centre, fRadius, fRadius);
}

int red(const QImage& image, const QPoint& p)
{
    return qRed(image.pixel(p));
}

// The repair of the eye pair, written out as plainly as it reads: an oracle for the detector's running sums.
QImage repairedByRule(const QImage& before, const QPoint& min, const QPoint& max, const QSet<QPoint>& eyes)
{
    // The result goes into a copy while colours are read from the untouched picture, so a pixel
    // repaired earlier cannot influence its neighbours.
    QImage result = before.copy();
    // The red box grown by one pixel and clipped to the picture: pixels further out stay as they
    // are even if an eye pixel lies within two pixels of them.
    const QRect box = QRect(min - QPoint(1, 1), max + QPoint(1, 1)).intersected(before.rect());
    // Neighbours are counted inside the red box alone. Built from two corner points, this QRect
    // includes both of them.
    const QRect map(min, max);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
        {
            // Share of the pull-down in the new red value: 1 for an eye pixel, the local density
            // of eye pixels for the others, 0 for no change.
            double w = 0;
            if (eyes.contains(QPoint(x, y)))
                w = 1;
            else
            {
                // Counts eye pixels in the 5 x 5 window around the pixel. The centre is left out,
                // which loses nothing because this branch is reached when the centre is not an eye
                // pixel.
                int n = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if ((dx || dy) && map.contains(QPoint(x + dx, y + dy)) && eyes.contains(QPoint(x + dx, y + dy)))
                            ++n;
                // The divisor is the whole window, 25, though at most 24 neighbours can count, so
                // a pixel outside the eyes stays below full weight: 3 neighbours give 0.12, 24
                // give 0.96.
                w = n / 25.0;
            }
            if (w <= 0)
                continue;
            const QRgb p = before.pixel(x, y);
            // Blends the pulled-down red with the old red by weight and rounds by adding 0.5
            // before the cut. For a skin pixel with weight 0.12: 0.12 * 157 + 0.88 * 200 + 0.5 =
            // 195.34, stored as 195.
            const int r = int(w * (0.05 * qRed(p) + 0.6 * qGreen(p) + 0.3 * qBlue(p)) + (1 - w) * qRed(p) + 0.5);
            result.setPixel(x, y, qRgba(r, qGreen(p), qBlue(p), qAlpha(p)));
        }
    return result;
}

QImage pulledDownByRule(const QImage& before)
{
    // The second oracle, for the fallback: no regions, no soft edge and no weights, just a
    // per-pixel decision over the whole picture.
    QImage result = before.copy();
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
        {
            const QRgb p = before.pixel(x, y);
            // Looser than the detector's red test, as there is no lower limit of 40 here: (30, 10,
            // 10) is not red to the detector, yet 30 is above 20 and it is pulled down.
            if (qRed(p) > 2 * qGreen(p))
                result.setPixel(
                    x, y,
                    qRgba(int(0.05 * qRed(p) + 0.6 * qGreen(p) + 0.3 * qBlue(p)), qGreen(p), qBlue(p), qAlpha(p)));
        }
    return result;
}

// Only red bytes differ, and only inside the box.
void expectOnlyRedInside(const QImage& before, const QImage& after, const QRect& box)
{
    // Expects both pictures to have the same size. The ASSERTs below leave this helper at the
    // first difference but do not end the calling test.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
        {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            // A QRgb is laid out as alpha, red, green, blue from the top byte down, so this mask
            // drops the red byte and compares the other three.
            ASSERT_EQ(a & 0xff00ffffu, b & 0xff00ffffu) << x << "," << y;
            if (!box.contains(QPoint(x, y)))
            {
                ASSERT_EQ(a, b) << x << "," << y;
            }
        }
}

// Stands in for the processor and the view around one filter. A test usually calls openPanel,
// which registers the picture, connects the recorders, runs the filter's set-up and prepares the
// bitmap; mouse() and drag() then feed events straight into the filter, and preview() makes it
// carry out a pending correction.
class RedEyeTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the catalogue used further down is inherited from it.
        CProviderTest::SetUp();
        // A failed ASSERT here makes Google Test skip the test body but still run TearDown, which
        // is why TearDown has to cope with an empty filter.
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Глаза"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The dynamic_cast turns a filter of another class into null, which the check below then
        // reports instead of letting the tests run on a wrong object.
        m_pFilter = TIfaceContainer<CRedEyeRemover>(
            dynamic_cast<CRedEyeRemover*>(CImageFilterProvider::getInstance().createFilter(c_eRedEye)), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    void TearDown() override
    {
        // The filter gives up its panel before the panel is destroyed below, so it is not left
        // pointing at a deleted widget.
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        // The processor was handed the filter's pointer, so it goes before the filter does.
        m_pProcessor = nullptr;
        // The recording lambdas were connected with the panel as context, so destroying it also
        // ends those connections.
        m_pPanel.reset();
        m_pFilter = nullptr;
        // Comes last, when the fixture's processor, panel and filter references have been dropped.
        tz::test::releaseFilterTestState();
    }

    // A catalogue item of the picture's size; with bFile the picture is written and loaded into the cache.
    ImageItemContainer item(quint64 nId, const QImage& image, bool bFile = false)
    {
        // The id forms the file name, so two items of one test need different ids if they are not
        // to share a file.
        const QString strName = QStringLiteral("e%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        if (bFile)
        {
            // EXPECT rather than ASSERT, because Google Test's fatal assertions can be used only
            // in functions that return void.
            EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        }
        // The item is registered whether or not a file was written; without bFile the path leads
        // to nothing and the item serves for its catalogue data.
        catalog().addImage(nId, strName, strPath, c_nFolder);
        // Width and height are set in the catalogue by hand, so an item without a file still has a
        // size. The pixel budget that the tests expect, such as 400 * 300, follows from it.
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer result = provider().imageItem(nId);
        if (bFile)
            result->image(QSize(0, 0), false);
        return result;
    }

    // The panel as the processor builds it, over the picture (none with a null one), with the filter's
    // commands and control requests recorded.
    QWidget* openPanel(const QImage& image)
    {
        // With a null picture the filter gets no image list at all, which is the state the
        // bad-input test starts from.
        if (!image.isNull())
            m_pFilter->setImages({item(1, image)});
        m_pPanel = tz::test::loadPanelForm(m_pFilter.getIface());
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        // Emptied before the signals are connected, so the lists hold just what this opening of
        // the panel and the steps after it produce.
        m_lstCommands.clear();
        m_lstControls.clear();
        // Connected before setupGUI, because the set-up itself sends commands and asks for
        // controls that the tests check.
        QObject::connect(m_pFilter.getIface(), &CRedEyeRemover::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        // The processor's part: the control asked for goes back to the filter.
        QObject::connect(m_pFilter.getIface(), &CRedEyeRemover::signal_WantSetupControll, m_pPanel.get(),
                         [this](const QString& strName)
                         {
                             m_lstControls << strName;
                             // Answers within the signal, so the filter has its control by the
                             // time the emit returns. findChild gives null for a name the form
                             // does not have.
                             m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName));
                         });
        // Kept for the set-up test, since openPanel returns the panel and not this answer.
        m_bSetup = m_pFilter->setupGUI();
        if (!image.isNull())
            prepare(image);
        return m_pPanel.get();
    }

    void prepare(const QImage& image)
    {
        // Held in a member so that the bitmap outlives this call: corrections run later, from
        // makePreview, on the picture prepared here.
        m_pBitmap = tz::test::bitmapOf(image);
        EXPECT_EQ(m_pFilter->prepare(m_pBitmap.getIface()), QLM::REZ_OK);
    }

    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QWidget* pWidget = nullptr)
    {
        // The helper builds the scene event for the point and passes it to the lambda, which calls
        // the filter's slot directly; no view is involved. A widget, when given, is where the
        // hover test reads the cursor.
        tz::test::sendSceneMouse(id, scene, pWidget, nullptr,
                                 [this](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { m_pFilter->slot_RemoteEvent(e, payload); });
    }

    // Press, one move and a release; then the preview the processor runs on command 8.
    void drag(const QPointF& from, const QPointF& to, bool bPreview = true)
    {
        mouse(QLM::RE_MOUSE_PRESS, from);
        mouse(QLM::RE_MOUSE_MOVE, to);
        // The release repeats the last point, so it adds no movement of its own.
        mouse(QLM::RE_MOUSE_RELEASE, to);
        // Passing false stops between the request and the correction, so a test can look at the
        // correction rectangle before the preview uses it up.
        if (bPreview)
            preview();
    }

    void preview()
    {
        // The view image is a mere token of 8 x 8. The correction works on the prepared picture,
        // and its result shows up in the patch list, not here.
        QImage view(8, 8, QImage::Format_ARGB32);
        view.fill(Qt::black);
        QImage copy = view.copy();
        m_pFilter->makePreview(&view, &copy, QRectF(0, 0, 8, 8));
        // Both images started out equal and must still be: patches reach the screen through
        // paintImages, not through the preview image.
        EXPECT_EQ(copy, view);
    }

    // The picture with the patches painted over it, as the view shows it.
    QImage painted(const QImage& image)
    {
        // For a picture already in ARGB32 the data is shared at first; painting detaches the
        // canvas, so the caller's picture stays unchanged.
        QImage canvas = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&canvas);
        m_pFilter->paintImages(&painter);
        return canvas;
    }

    // Gives null for an unknown name, and enabled() uses the result unchecked, so the names passed
    // must exist in the form.
    QWidget* child(const char* pName) { return m_pPanel->findChild<QWidget*>(QLatin1String(pName)); }
    bool enabled(const char* pName) { return child(pName)->isEnabled(); }

    int count(int nCommand) const
    {
        int n = 0;
        // Each comparison adds 0 or 1, which counts the recorded commands with this id regardless
        // of their values.
        for (const auto& c : m_lstCommands)
            n += c.first == nCommand;
        return n;
    }

    void setManual()
    {
        // The mode hangs on "rb_Auto" alone: turning it off enters the manual mode, while
        // "rb_Manual" has no effect on the filter.
        EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("rb_Auto"), QVariant(false)));
        ASSERT_TRUE(m_pFilter->isManual());
    }

    // Declared before the panel and the bitmap, but TearDown releases processor, panel and filter
    // by hand and does not rely on member order.
    TIfaceContainer<CRedEyeRemover> m_pFilter;
    TIfaceContainer<CImageProcessor> m_pProcessor;
    TIfaceContainer<CFIBitmap> m_pBitmap;
    std::unique_ptr<QWidget> m_pPanel;
    // Command id and value in the order the filter sent them; tests clear the list to look at one
    // step and read the newest entry with last().
    QList<QPair<int, QVariant>> m_lstCommands;
    // Names of the controls the filter asked for, in order and with repeats.
    QStringList m_lstControls;
    // Starts as true, so the false expected from setupGUI cannot be mistaken for a value that was
    // never set.
    bool m_bSetup = true;
};
} // namespace

// ---- The detector ----

TEST(RedEyeDetectorTest, RedIsStrictlyAboveTwiceGreenAndAboveForty)
{
    // The cases sit on both sides of each limit: 80 against 2 * 40 is equal and not red, 81 is; 40
    // with no green fails the lower limit, 41 passes; 255 stays just below 2 * 128.
    const struct
    {
        int r, g;
        bool bRed;
    } cases[] = {{80, 40, false}, {81, 40, true}, {40, 0, false}, {41, 0, true}, {41, 20, true}, {255, 128, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CRedEyeDetector::isRed(c.r, c.g), c.bRed) << c.r << "," << c.g;
        QImage image = skin(QSize(5, 5));
        // A single pixel in the middle forms one region when it is red, so run() answers with the
        // fallback; otherwise the picture holds no red at all. This ties the static test to the
        // full run.
        image.setPixelColor(2, 2, QColor(c.r, c.g, 0));
        CRedEyeDetector detector;
        EXPECT_EQ(detector.run(&image), c.bRed ? CRedEyeDetector::c_nFallback : CRedEyeDetector::c_nNoRed)
            << c.r << "," << c.g;
    }
}

TEST(RedEyeDetectorTest, RunAnswersByWhatItFound)
{
    // One detector serves every picture here, so a run must not carry over regions from the one
    // before.
    CRedEyeDetector detector;
    EXPECT_EQ(detector.run(nullptr), CRedEyeDetector::c_nNoPicture);
    QImage null;
    EXPECT_EQ(detector.run(&null), CRedEyeDetector::c_nNoPicture);
    // A picture that exists but has an eight-bit grey format is answered like a missing one.
    QImage grey(10, 10, QImage::Format_Grayscale8);
    EXPECT_EQ(detector.run(&grey), CRedEyeDetector::c_nNoPicture);
    QImage plain = skin(QSize(20, 20));
    const QImage before = plain.copy();
    EXPECT_EQ(detector.run(&plain), CRedEyeDetector::c_nNoRed);
    // Without red the picture must come back unchanged, not merely with the right answer.
    EXPECT_EQ(plain, before);
    QImage one = skin(QSize(20, 20));
    paintPixels(one, block(QRect(5, 5, 3, 3)));
    EXPECT_EQ(detector.run(&one), CRedEyeDetector::c_nFallback);
    QImage two = skin(QSize(40, 20));
    paintPixels(two, block(QRect(5, 5, 3, 3)) + block(QRect(30, 5, 3, 3)));
    EXPECT_EQ(detector.run(&two), CRedEyeDetector::c_nEyes);
}

TEST(RedEyeDetectorTest, ExactlyTwoRegionsAreEyesWhateverTheirShapes)
{
    // A two-pixel diagonal (8-connected) and a long bar: nothing like pupils, yet the only two regions.
    QImage image = skin(QSize(60, 30));
    paintPixels(image, {QPoint(10, 10), QPoint(11, 11)});
    paintPixels(image, block(QRect(30, 20, 20, 1)));
    const QImage before = image.copy();
    CRedEyeDetector detector;
    ASSERT_EQ(detector.run(&image), CRedEyeDetector::c_nEyes);
    // Region sizes come largest first, not in the order in which a scan from the top would meet
    // them: the bar of 20 lies below the diagonal of 2.
    EXPECT_EQ(detector.regionSizes(), QList<int>({20, 2}));
    QSet<QPoint> eyes = {QPoint(10, 10), QPoint(11, 11)};
    for (const QPoint& p : block(QRect(30, 20, 20, 1)))
        eyes.insert(p);
    // The box runs from the diagonal's first pixel to the bar's last: the bar starts at x = 30 and
    // is 20 long, so it ends at 49.
    EXPECT_EQ(image, repairedByRule(before, QPoint(10, 10), QPoint(49, 20), eyes));
    // Eye pixels take the whole pull-down, rounded.
    EXPECT_EQ(red(image, QPoint(10, 10)), int(0.05 * 210 + 0.6 * 40 + 0.3 * 45 + 0.5));
    // The soft edge: a skin pixel next to the bar is pulled part of the way.
    EXPECT_LT(red(image, QPoint(30, 19)), 200);
    // The window around (30, 19) holds three bar pixels, x = 30 to 32. The weight is 3 / 25 = 0.12
    // and the red drops from 200 to 195, while the bar pixel below falls to 48.
    EXPECT_GT(red(image, QPoint(30, 19)), red(image, QPoint(30, 20)));
    expectOnlyRedInside(before, image, QRect(QPoint(9, 9), QPoint(50, 21)));
}

TEST(RedEyeDetectorTest, OneRegionAloneFallsBackToEveryReddishPixel)
{
    QImage image = skin(QSize(30, 30));
    paintPixels(image, block(QRect(10, 10, 6, 6)));
    // Reddish but too dark to be red: pulled down by the fallback all the same.
    image.setPixelColor(2, 25, QColor(30, 10, 10));
    const QImage before = image.copy();
    CRedEyeDetector detector;
    ASSERT_EQ(detector.run(&image), CRedEyeDetector::c_nFallback);
    EXPECT_EQ(image, pulledDownByRule(before));
    // Without the 0.5 of the pair's repair.
    EXPECT_EQ(red(image, QPoint(12, 12)), int(0.05 * 210 + 0.6 * 40 + 0.3 * 45));
    // This pixel tells cutting from rounding: 1.5 + 6 + 3 = 10.5 is stored as 10 here, while the
    // pair's formula with its extra 0.5 would give 11.
    EXPECT_EQ(red(image, QPoint(2, 25)), int(0.05 * 30 + 0.6 * 10 + 0.3 * 10));
}

TEST(RedEyeDetectorTest, ThreeRegionsPairTheTwoLargestOnlyWhenTheyLookAlike)
{
    // The largest region has 30 pixels. A second one of 25 is five sixths of it and makes a pair;
    // one of 19 is less than two thirds and does not.
    const struct
    {
        int nSecond;
        int nResult;
    } cases[] = {{25, CRedEyeDetector::c_nEyes}, {19, CRedEyeDetector::c_nFallback}};
    for (const auto& c : cases)
    {
        QImage image = skin(QSize(80, 30));
        // 30 pixels (5 x 6), then 25 (5 x 5) or 19 (4 x 5 less a corner), then 3 (a 2 x 2 less a corner).
        paintPixels(image, block(QRect(5, 5, 5, 6)));
        if (c.nSecond == 25)
            paintPixels(image, block(QRect(30, 5, 5, 5)));
        else
            paintPixels(image, block(QRect(30, 5, 4, 5), {QPoint(33, 9)}));
        paintPixels(image, block(QRect(60, 20, 2, 2), {QPoint(61, 21)}));
        const QImage before = image.copy();
        CRedEyeDetector detector;
        ASSERT_EQ(detector.run(&image), c.nResult) << c.nSecond;
        // The sizes are reported in the same way whether a pair was accepted or the fallback took
        // over.
        EXPECT_EQ(detector.regionSizes(), QList<int>({30, c.nSecond, 3}));
        if (c.nResult == CRedEyeDetector::c_nEyes)
        {
            QSet<QPoint> eyes;
            for (const QPoint& p : block(QRect(5, 5, 5, 6)) + block(QRect(30, 5, 5, 5)))
                eyes.insert(p);
            // The box spans the red of all three regions, not just the two eyes, hence the corner
            // (61, 21). That corner pixel itself was cut out; its neighbours at (61, 20) and (60,
            // 21) set the limits.
            EXPECT_EQ(image, repairedByRule(before, QPoint(5, 5), QPoint(61, 21), eyes));
            // The small region is not an eye; only the soft edge might reach it, and it lies too far away.
            EXPECT_EQ(red(image, QPoint(60, 20)), c_oPupil.red());
        }
        else
            EXPECT_EQ(image, pulledDownByRule(before));
    }
}

TEST(RedEyeDetectorTest, TheSoftEdgeStaysWithinOnePixelOfTheRedBox)
{
    // Two pupils touching the picture's border on one side, and the box grown by one elsewhere.
    QImage image = skin(QSize(120, 60));
    paintPupil(image, QPointF(30, 30), 10);
    paintPupil(image, QPointF(90, 30), 10);
    const QImage before = image.copy();
    CRedEyeDetector detector;
    ASSERT_EQ(detector.run(&image), CRedEyeDetector::c_nEyes);
    // The bounds are taken from the detector, as the discs' exact extent depends on how the
    // painter rasterises them.
    const QRect box(detector.redMin() - QPoint(1, 1), detector.redMax() + QPoint(1, 1));
    expectOnlyRedInside(before, image, box);
    // Both pupils are no longer red.
    CRedEyeDetector again;
    // Eye pixels end at 48 against a limit of 80, and the soft edge can only lower the red of
    // skin, so a second run must find nothing.
    EXPECT_EQ(again.run(&image), CRedEyeDetector::c_nNoRed);

    QImage edge = skin(QSize(40, 20));
    // Blocks of 16 pixels in opposite corners make the red box as large as the picture; grown by
    // one pixel it would leave the picture on all four sides and has to be clipped.
    paintPixels(edge, block(QRect(0, 0, 4, 4)) + block(QRect(36, 16, 4, 4)));
    const QImage edgeBefore = edge.copy();
    ASSERT_EQ(detector.run(&edge), CRedEyeDetector::c_nEyes);
    // With the whole picture as the box, this checks that green, blue and alpha were kept.
    expectOnlyRedInside(edgeBefore, edge, edge.rect());
}

// ---- The filter ----

TEST_F(RedEyeTest, SetupClearsTheSelectionAndAsksForTheUndoButtonsAndAFit)
{
    ASSERT_NE(openPanel(skin(QSize(400, 300))), nullptr);
    EXPECT_FALSE(m_bSetup);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Устранение красных глаз"));
    EXPECT_FALSE(m_pFilter->isTileable());
    EXPECT_FALSE(m_pFilter->changesGeometry());
    EXPECT_TRUE(m_pFilter->selection().isNull());
    // The budget for patches is counted in pixels and equals one picture, here 120,000.
    EXPECT_EQ(m_pFilter->undoBudget(), 400 * 300);
    EXPECT_EQ(m_lstControls, QStringList({QStringLiteral("pb_Cancel"), QStringLiteral("pb_Cancel_2")}));
    // The list was emptied before the set-up, so the zoom is the one command that setting up
    // sends.
    ASSERT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(m_lstCommands[0].first, int(QLM::RC_ZOOM));
    EXPECT_DOUBLE_EQ(m_lstCommands[0].second.toDouble(), 0.0);
    // The two "ButtonOK" controls are not among the names asked for, yet they must be disabled as
    // well.
    for (const char* pName : {"pb_Cancel", "pb_Cancel_2", "ButtonOK", "ButtonOK_2"})
        EXPECT_FALSE(enabled(pName)) << pName;
    EXPECT_FALSE(m_pFilter->hasChanges());
}

TEST_F(RedEyeTest, TheFormHoldsBothPagesWithTheirTextsAndHints)
{
    ASSERT_NE(openPanel(skin(QSize(100, 100))), nullptr);
    EXPECT_TRUE(m_pPanel->property("isFilterFrame").toBool());
    EXPECT_EQ(m_pPanel->findChild<QLabel*>(QStringLiteral("label_5"))->text(),
              QStringLiteral("Устранение красных глаз"));
    auto* pAuto = m_pPanel->findChild<QRadioButton*>(QStringLiteral("rb_Auto"));
    ASSERT_NE(pAuto, nullptr);
    EXPECT_TRUE(pAuto->isChecked());
    EXPECT_EQ(pAuto->toolTip(), QStringLiteral("Выбор автоматического режима работы"));
    EXPECT_EQ(m_pPanel->findChild<QRadioButton*>(QStringLiteral("rb_Manual"))->text(), QStringLiteral("Ручной"));
    auto* pPages = m_pPanel->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    ASSERT_NE(pPages, nullptr);
    EXPECT_EQ(pPages->currentIndex(), 0);
    const struct
    {
        const char* pName;
        const char* pText;
        int nPage;
    } buttons[] = {{"pb_Cancel", "Отменить последнюю правку", 0},
                   {"ButtonOK", "Применить", 0},
                   {"ButtonCancel", "Отказаться", 0},
                   {"pb_Correct", "Исправить", 1},
                   {"pb_Cancel_2", "Отменть последнюю правку", 1},
                   {"ButtonOK_2", "Применить", 1},
                   {"ButtonCancel_3", "Отказаться", 1}};
    for (const auto& b : buttons)
    {
        auto* pButton = m_pPanel->findChild<QPushButton*>(QLatin1String(b.pName));
        ASSERT_NE(pButton, nullptr) << b.pName;
        EXPECT_EQ(pButton->text(), QString::fromUtf8(b.pText)) << b.pName;
        // Checks the page by ancestry, so it holds however deeply the layouts and frames nest the
        // button.
        EXPECT_TRUE(pPages->widget(b.nPage)->isAncestorOf(pButton)) << b.pName;
        EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor) << b.pName;
    }
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK_2"))->toolTip(),
              QStringLiteral("Применить изменения к изображению"));
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("pushButton_9"))->property("settingName").toString(),
              QStringLiteral("hint_re1"));
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("pushButton_10"))->property("settingName").toString(),
              QStringLiteral("hint_re2"));
    EXPECT_TRUE(m_pPanel->findChild<QLabel*>(QStringLiteral("label_8"))->text().startsWith(QStringLiteral("Выделите")));
    EXPECT_TRUE(m_pPanel->findChild<QLabel*>(QStringLiteral("label_9"))->text().startsWith(QStringLiteral("Обведите")));
    // The manual page's buttons click the first page's ones.
    int nClicks = 0;
    auto* pOK = m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    // The set-up leaves the button disabled, and click() on a disabled button does nothing, so
    // both are enabled by hand.
    pOK->setEnabled(true);
    // The lambda refers to a local variable and has no context object, so the button must not be
    // clicked once this test body has ended.
    QObject::connect(pOK, &QPushButton::clicked, [&] { ++nClicks; });
    auto* pOK2 = m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK_2"));
    pOK2->setEnabled(true);
    // The click travels through a connection made in the form itself; the filter takes no part in
    // it.
    pOK2->click();
    EXPECT_EQ(nClicks, 1);
    // Choosing the manual mode shows its page.
    setManual();
    // The filter does not look up the page stack itself: it asks for it by name and switches the
    // page once the fixture hands it back.
    EXPECT_TRUE(m_lstControls.contains(QStringLiteral("stackedWidget")));
    EXPECT_EQ(pPages->currentIndex(), 1);
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("rb_Auto"), QVariant(true)));
    EXPECT_EQ(pPages->currentIndex(), 0);
    // Sent while the automatic mode is on, this must leave the mode as it is.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("rb_Manual"), QVariant(true)));
    EXPECT_FALSE(m_pFilter->isManual());
}

TEST_F(RedEyeTest, AutomaticDragOverTwoPupilsCorrectsThemIntoOnePatch)
{
    QImage image = skin(QSize(400, 300));
    paintPupil(image, QPointF(150, 140), 8);
    paintPupil(image, QPointF(250, 140), 8);
    ASSERT_NE(openPanel(image), nullptr);
    // Drops the zoom sent by the set-up, so the counts below cover the drag alone.
    m_lstCommands.clear();
    drag(QPointF(120, 110), QPointF(280, 170), false);
    // The release hands the rectangle over for correction and asks for a preview.
    ASSERT_GE(m_lstCommands.size(), 2);
    // The order matters: the changed parameters are announced first and the redraw, which leads to
    // the preview, comes last.
    EXPECT_EQ(m_lstCommands[m_lstCommands.size() - 2].first, int(QLM::RC_PARAMS_CHANGED));
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    // Both corners belong to the rectangle, so it is 161 x 61 pixels.
    EXPECT_EQ(m_pFilter->correctionRect(), QRect(QPoint(120, 110), QPoint(280, 170)));
    EXPECT_TRUE(m_pFilter->selection().isNull());
    EXPECT_TRUE(m_pFilter->hasChanges());
    preview();
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    const QRect c = m_pFilter->patchRects().first();
    EXPECT_EQ(c, QRect(QPoint(120, 110), QPoint(280, 170)));
    // The expected patch is the same cut run through a detector of its own: the filter must pass
    // exactly the selected part, at full size, to the detector.
    QImage expected = image.copy(c);
    CRedEyeDetector detector;
    ASSERT_EQ(detector.run(&expected), CRedEyeDetector::c_nEyes);
    EXPECT_EQ(m_pFilter->patches().first(), expected);
    // The repair leaves green alone, so the pupil's own green of 40 can be used for the test.
    EXPECT_FALSE(CRedEyeDetector::isRed(red(painted(image), QPoint(150, 140)), 40));
    // A patch weighs its full area, 161 * 61 = 9,821, however few of its pixels were changed.
    EXPECT_EQ(m_pFilter->undoWeight(), qint64(c.width()) * c.height());
    for (const char* pName : {"pb_Cancel", "pb_Cancel_2", "ButtonOK", "ButtonOK_2"})
        EXPECT_TRUE(enabled(pName)) << pName;
    // A later preview (a scroll of the view) corrects nothing again.
    preview();
    EXPECT_EQ(m_pFilter->patches().size(), 1);
}

TEST_F(RedEyeTest, AClickCorrectsOnePixelAndKeepsAPatchOnlyWhenItIsRed)
{
    QImage image = skin(QSize(100, 100));
    image.setPixelColor(40, 40, c_oPupil);
    ASSERT_NE(openPanel(image), nullptr);
    mouse(QLM::RE_MOUSE_PRESS, QPointF(60.2, 60.4));
    // Fractions are dropped: 60.2 and 60.4 both land on pixel 60, and a press alone already
    // selects that one pixel.
    EXPECT_EQ(m_pFilter->selection(), QRect(60, 60, 1, 1));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_TOPLEFT);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(60.2, 60.4));
    EXPECT_EQ(m_pFilter->correctionRect(), QRect(60, 60, 1, 1));
    preview();
    // A correction that finds no red leaves no patch, so there is nothing to undo and the button
    // stays disabled.
    EXPECT_TRUE(m_pFilter->patches().isEmpty());
    EXPECT_FALSE(enabled("pb_Cancel"));

    mouse(QLM::RE_MOUSE_PRESS, QPointF(40, 40));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(40, 40));
    preview();
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    EXPECT_EQ(m_pFilter->patchRects().first(), QRect(40, 40, 1, 1));
    // The fallback's pull-down, without rounding.
    EXPECT_EQ(qRed(m_pFilter->patches().first().pixel(0, 0)), int(0.05 * 210 + 0.6 * 40 + 0.3 * 45));
}

TEST_F(RedEyeTest, ManualModeGreysExactlyTheInscribedEllipse)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5 + 30) % 256, (x + y) % 256));
    ASSERT_NE(openPanel(image), nullptr);
    setManual();
    // Too narrow or too low: nothing.
    for (const QRect& r : {QRect(10, 10, 9, 20), QRect(10, 10, 40, 4)})
    {
        // A width of 9 and a height of 4 are both turned down, although each time the other side
        // is large enough.
        m_pFilter->setSelectionForTest(r);
        // The answer is true even for a selection that is too small; it says that a correction was
        // requested, not that a patch will come of it.
        EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pb_Correct"), QVariant(true)));
        preview();
        EXPECT_TRUE(m_pFilter->patches().isEmpty()) << r.width() << "x" << r.height();
    }
    // Inclusive corners again: 50 to 89 and 30 to 49 make 40 x 20.
    drag(QPointF(50, 30), QPointF(89, 49), false);
    const QRect c(50, 30, 40, 20);
    ASSERT_EQ(m_pFilter->selection(), c);
    // The manual release leaves the selection for "Исправить" and asks for nothing.
    EXPECT_TRUE(m_pFilter->correctionRect().isEmpty());
    EXPECT_EQ(count(QLM::RC_PARAMS_CHANGED), 0);
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pb_Correct"), QVariant(true)));
    preview();
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    EXPECT_EQ(m_pFilter->patchRects().first(), c);
    cv::Mat mask = cv::Mat::zeros(20, 40, CV_8UC1);
    // Centre and half-axes are half the width and height. The ellipse therefore reaches column 40
    // and row 20, one beyond the mask, and is clipped there; the filter's mask has to agree pixel
    // for pixel.
    cv::ellipse(mask, cv::Point(20, 10), cv::Size(20, 10), 0, 0, 360, cv::Scalar(1), cv::FILLED, cv::LINE_8, 0);
    const QImage patch = m_pFilter->patches().first();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const QRgb p = image.pixel(c.left() + x, c.top() + y);
            // Grey takes the smallest channel. In the middle, at (70, 40), the channels are 234,
            // 230 and 110, so the pixel becomes 110 in all three.
            const int m = std::min({qRed(p), qGreen(p), qBlue(p)});
            const QRgb expected = mask.at<uchar>(y, x) ? qRgba(m, m, m, qAlpha(p)) : p;
            ASSERT_EQ(patch.pixel(x, y), expected) << x << "," << y;
        }
    // The selection survives the correction in manual mode, so the user can go on from it.
    EXPECT_EQ(m_pFilter->selection(), c);
    // An empty selection corrects nothing.
    m_pFilter->setSelectionForTest(QRect());
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Correct"), QVariant(true)));
}

TEST_F(RedEyeTest, UndoTakesBackTheLastPatchAndDisablesTheButtonsWhenNoneIsLeft)
{
    QImage image = skin(QSize(200, 100));
    image.setPixelColor(20, 20, c_oPupil);
    image.setPixelColor(120, 60, c_oPupil);
    ASSERT_NE(openPanel(image), nullptr);
    // No patch: nothing removed, both "Применить" disabled.
    child("ButtonOK")->setEnabled(true);
    child("ButtonOK_2")->setEnabled(true);
    // Undoing with nothing to undo is allowed. It still refreshes the buttons, which is why they
    // were enabled by hand just before.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Cancel"), QVariant(true)));
    EXPECT_FALSE(enabled("ButtonOK"));
    EXPECT_FALSE(enabled("ButtonOK_2"));
    // Nothing was removed, so no redraw may be asked for.
    EXPECT_EQ(count(QLM::RC_UPDATE_RECT), 0);

    drag(QPointF(10, 10), QPointF(30, 30));
    drag(QPointF(110, 50), QPointF(130, 70));
    ASSERT_EQ(m_pFilter->patches().size(), 2);
    m_lstControls.clear();
    // The second page's button works on the same list as the first page's.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Cancel_2"), QVariant(true)));
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    EXPECT_EQ(m_pFilter->patchRects().first(), QRect(QPoint(10, 10), QPoint(30, 30)));
    EXPECT_EQ(m_pFilter->undoWeight(), 21 * 21);
    // While a patch remains the buttons keep their state, so the filter has no need to ask for
    // them.
    EXPECT_TRUE(m_lstControls.isEmpty());
    EXPECT_TRUE(enabled("pb_Cancel"));
    EXPECT_TRUE(enabled("ButtonOK_2"));
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Cancel"), QVariant(true)));
    EXPECT_TRUE(m_pFilter->patches().isEmpty());
    EXPECT_EQ(m_pFilter->undoWeight(), 0);
    // Taking away the last patch makes the filter ask for both undo buttons again, this time to
    // disable them.
    EXPECT_EQ(m_lstControls, QStringList({QStringLiteral("pb_Cancel"), QStringLiteral("pb_Cancel_2")}));
    for (const char* pName : {"pb_Cancel", "pb_Cancel_2", "ButtonOK", "ButtonOK_2"})
        EXPECT_FALSE(enabled(pName)) << pName;
    // Patches lie over the picture and do not alter it, so removing them brings back the original
    // exactly.
    EXPECT_EQ(painted(image), image);
}

TEST_F(RedEyeTest, PatchesBeyondOnePictureFoldIntoOneFrontPatch)
{
    // A 100 x 100 picture holds 10,000 pixels of patches; four corrections of 50 x 50 fill it, each over a
    // red pixel of its own.
    QImage image = skin(QSize(100, 100));
    // A correction without red leaves no patch, so each rectangle needs red that the earlier ones
    // have not reached: the first ends at x = 49, the next at 59 with (55, 5), then 69 with (65,
    // 5) and 79 with (75, 5). The last point is for the fifth correction.
    for (const QPoint& p : {QPoint(5, 5), QPoint(55, 5), QPoint(65, 5), QPoint(75, 5), QPoint(70, 70)})
        image.setPixelColor(p, c_oPupil);
    ASSERT_NE(openPanel(image), nullptr);
    const QList<QRect> rects = {QRect(0, 0, 50, 50), QRect(10, 0, 50, 50), QRect(20, 0, 50, 50), QRect(30, 0, 50, 50)};
    for (const QRect& r : rects)
        drag(r.topLeft(), r.bottomRight());
    ASSERT_EQ(m_pFilter->patches().size(), 4);
    // 4 * 2,500 is exactly the budget, and a full budget does not fold yet.
    EXPECT_EQ(m_pFilter->undoWeight(), 10000);
    const QImage before = painted(image);
    // The next one goes beyond the budget: the oldest fold into one patch at the front, the new one after.
    tz::test::CMessageCapture messages;
    // Adds 20 * 20 = 400 pixels, which would make 10,400.
    drag(QPointF(60, 60), QPointF(79, 79));
    EXPECT_TRUE(messages.contains(QStringLiteral("CRedEyeRemover::addToUndo deleted")));
    // The four overlapping patches become their bounding rectangle, x from 0 to 79. Since the
    // overlaps are stored once, 10,000 pixels shrink to 4,000.
    EXPECT_EQ(m_pFilter->patchRects(), QList<QRect>({QRect(0, 0, 80, 50), QRect(60, 60, 20, 20)}));
    EXPECT_EQ(m_pFilter->undoWeight(), 80 * 50 + 20 * 20);
    // The painted result is the same, with the new correction on top.
    QImage expected = before.copy();
    {
        // The new correction starts from the picture with its patches, as the user sees it. The
        // single red pixel at (70, 70) is one region, hence the fallback.
        QImage patch = before.copy(QRect(60, 60, 20, 20));
        CRedEyeDetector detector;
        ASSERT_EQ(detector.run(&patch), CRedEyeDetector::c_nFallback);
        QPainter painter(&expected);
        painter.drawImage(QPoint(60, 60), patch);
    }
    EXPECT_EQ(painted(image), expected);
    // One undo takes the new patch, the next the folded one with all four it holds.
    m_pFilter->changeParam(QStringLiteral("pb_Cancel"), QVariant(true));
    // Folding must not change what is shown: with the new patch gone, the picture is the same as
    // before the fold.
    EXPECT_EQ(painted(image), before);
    m_pFilter->changeParam(QStringLiteral("pb_Cancel"), QVariant(true));
    EXPECT_TRUE(m_pFilter->patches().isEmpty());
    EXPECT_EQ(m_pFilter->undoWeight(), 0);
    EXPECT_EQ(painted(image), image);
}

TEST_F(RedEyeTest, TheFoldedPatchIsTransparentWhereNoPatchFell)
{
    QImage image = skin(QSize(100, 100));
    ASSERT_NE(openPanel(image), nullptr);
    QImage a(30, 30, QImage::Format_ARGB32);
    a.fill(Qt::blue);
    QImage b(30, 30, QImage::Format_ARGB32);
    b.fill(Qt::green);
    // Patches are added directly, bypassing detector and selection, so that plain colours show
    // which patch ended up on top.
    m_pFilter->addToUndo(a, QRect(0, 0, 30, 30));
    m_pFilter->addToUndo(b, QRect(70, 70, 30, 30));
    QImage big(90, 90, QImage::Format_ARGB32);
    big.fill(Qt::cyan);
    // 9,900 pixels so far; 121 more pass the 10,000. The two oldest already cover the whole picture, so the
    // new patch folds in too, and with it the one between them, which would otherwise be painted over it.
    QImage c(11, 11, QImage::Format_ARGB32);
    c.fill(Qt::yellow);
    m_pFilter->addToUndo(big, QRect(5, 5, 90, 90));
    // 900 + 900 + 8,100 = 9,900 stays within the budget, so nothing has folded so far.
    EXPECT_EQ(m_pFilter->patches().size(), 3);
    const QImage before = painted(image);
    m_pFilter->addToUndo(c, QRect(45, 45, 11, 11));
    const QList<QRect> rects = m_pFilter->patchRects();
    const QList<QImage> patches = m_pFilter->patches();
    ASSERT_EQ(rects.size(), 1);
    const QRect u = rects.first();
    EXPECT_EQ(u, QRect(0, 0, 100, 100));
    // The weight counts the folded rectangle once, 100 * 100, and not the sum of the patches that
    // went into it.
    EXPECT_EQ(m_pFilter->undoWeight(), 10000);
    // Where no patch fell the front patch carries the transparent fill 19.
    bool bFill = false;
    // Looks for the first uncovered pixel, which is (30, 0): right of the first patch and above
    // the large one, which starts at y = 5. The flag ends both loops there.
    for (int y = 0; y < u.height() && !bFill; ++y)
        for (int x = 0; x < u.width() && !bFill; ++x)
        {
            const QPoint p = u.topLeft() + QPoint(x, y);
            bool bCovered = false;
            for (const QRect& r :
                 {QRect(0, 0, 30, 30), QRect(70, 70, 30, 30), QRect(5, 5, 90, 90), QRect(45, 45, 11, 11)})
                bCovered = bCovered || r.contains(p);
            if (!bCovered)
            {
                EXPECT_EQ(patches.first().pixel(x, y), CRedEyeRemover::c_nFoldFill);
                bFill = true;
            }
        }
    EXPECT_TRUE(bFill);
    QImage expected = before.copy();
    {
        QPainter painter(&expected);
        painter.drawImage(QPoint(45, 45), c);
    }
    // Comparing the whole picture also shows that the fill lets the skin through in the corners
    // which no patch covers.
    EXPECT_EQ(painted(image), expected);
    EXPECT_EQ(painted(image).pixel(50, 50), QColor(Qt::yellow).rgba());
}

TEST_F(RedEyeTest, APatchLargerThanTheBudgetIsLoggedAndStillFolds)
{
    // The budget is 40 * 40 = 1,600 pixels, less than the 2,500 of the patch added below.
    QImage image = skin(QSize(40, 40));
    ASSERT_NE(openPanel(image), nullptr);
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    m_pFilter->addToUndo(small, QRect(0, 0, 10, 10));
    QImage huge(50, 50, QImage::Format_ARGB32);
    huge.fill(Qt::green);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture messages;
    m_pFilter->addToUndo(huge, QRect(0, 0, 50, 50));
    EXPECT_TRUE(messages.contains(QStringLiteral("nNeeded >= 0")));
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    // The union of both patches. It reaches beyond the 40 x 40 picture, as the fold does not clip
    // to the picture.
    EXPECT_EQ(m_pFilter->patchRects().first(), QRect(0, 0, 50, 50));
    // Later patches are painted over earlier ones, so the green covers the blue inside the common
    // area.
    EXPECT_EQ(m_pFilter->patches().first().pixel(5, 5), QColor(Qt::green).rgba());
    // The weight stays above the budget of 1,600, because a single patch cannot be folded any
    // further.
    EXPECT_EQ(m_pFilter->undoWeight(), 2500);
}

TEST_F(RedEyeTest, CornerDragsFlipAndMovesStayInsideThePicture)
{
    ASSERT_NE(openPanel(skin(QSize(200, 100))), nullptr);
    setManual();
    drag(QPointF(50, 30), QPointF(80, 60), false);
    ASSERT_EQ(m_pFilter->selection(), QRect(QPoint(50, 30), QPoint(80, 60)));
    // The top-left corner dragged past the right edge goes on as the top-right corner.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(50, 30));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_TOPLEFT);
    // x = 95 lies beyond the right edge at 80, so left and right change places. Without the new
    // handle type the next move would shift the wrong edge.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(95, 40));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_TOPRIGHT);
    EXPECT_EQ(m_pFilter->animHandle(), CRedEyeRemover::MOVE_TOPRIGHT);
    const QRect flipped = m_pFilter->selection();
    // The old right edge stays where it was, now as the left one.
    EXPECT_EQ(flipped.left(), 80);
    EXPECT_EQ(flipped.top(), 40);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(110, 35));
    // The right and top edges now follow the mouse, while the left edge at 80 and the bottom at 60
    // stay put.
    EXPECT_EQ(m_pFilter->selection(), QRect(QPoint(80, 35), QPoint(110, 60)));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(110, 35));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_NONE);

    // A corner dragged past the picture's edge is clamped to it.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(110, 60));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_BOTTOMRIGHT);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(500, 500));
    // The last pixel of the 200 x 100 picture is (199, 99), and a selection includes its
    // bottom-right corner.
    EXPECT_EQ(m_pFilter->selection(), QRect(QPoint(80, 35), QPoint(199, 99)));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(500, 500));

    // Moving the whole rectangle past an edge keeps it inside, at its size.
    const QRect r = QRect(QPoint(81, 35), QPoint(120, 60));
    m_pFilter->setSelectionForTest(r);
    // The point is 19 pixels from the left edge, 20 from the right and 10 or more from top and
    // bottom, outside the reach of a handle, so it grabs the whole rectangle.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(100, 45));
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_ALL);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(-300, -200));
    EXPECT_EQ(m_pFilter->selection(), QRect(QPoint(0, 0), r.size()));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(900, 900));
    // The size is 40 x 26, so the furthest position is 200 - 40 = 160 and 100 - 26 = 74.
    EXPECT_EQ(m_pFilter->selection(), QRect(QPoint(200 - r.width(), 100 - r.height()), r.size()));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(900, 900));

    // A rectangle that sticks out is clipped on release.
    m_lstCommands.clear();
    m_pFilter->setSelectionForTest(QRect(150, 80, 100, 50));
    // A release without a press before it still brings the selection into the picture: the right
    // edge goes from 249 to 199 and the bottom from 129 to 99.
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(0, 0));
    EXPECT_EQ(m_pFilter->selection(), QRect(QPoint(150, 80), QPoint(199, 99)));
    EXPECT_EQ(count(QLM::RC_UPDATE_RECT), 1);
}

TEST_F(RedEyeTest, ANewRectangleTakesTheCornerOfItsFirstDirection)
{
    ASSERT_NE(openPanel(skin(QSize(200, 200))), nullptr);
    setManual();
    const struct
    {
        QPointF to;
        int nType;
        QRect result;
    } cases[] = {{QPointF(120, 130), CRedEyeRemover::MOVE_BOTTOMRIGHT, QRect(QPoint(100, 100), QPoint(120, 130))},
                 {QPointF(80, 70), CRedEyeRemover::MOVE_TOPLEFT, QRect(QPoint(80, 70), QPoint(100, 100))},
                 {QPointF(120, 70), CRedEyeRemover::MOVE_TOPRIGHT, QRect(QPoint(100, 70), QPoint(120, 100))},
                 {QPointF(80, 130), CRedEyeRemover::MOVE_BOTTOMLEFT, QRect(QPoint(80, 100), QPoint(100, 130))}};
    for (const auto& c : cases)
    {
        // Puts the old selection far from the press. The rectangle left by the previous case has a
        // corner at (100, 100), and the press would grab that handle instead of starting anew.
        m_pFilter->setSelectionForTest(QRect(10, 10, 5, 5));
        mouse(QLM::RE_MOUSE_PRESS, QPointF(100, 100));
        EXPECT_TRUE(m_pFilter->isNewSelection());
        EXPECT_EQ(m_pFilter->selection(), QRect(100, 100, 1, 1));
        // Level with the press on one axis: undecided yet.
        mouse(QLM::RE_MOUSE_MOVE, QPointF(100, c.to.y()));
        EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_NONE);
        mouse(QLM::RE_MOUSE_MOVE, c.to);
        EXPECT_EQ(m_pFilter->moveType(), c.nType);
        EXPECT_FALSE(m_pFilter->isNewSelection());
        // The pressed point stays as the opposite corner: dragging from (100, 100) up and left to
        // (80, 70) makes (100, 100) the bottom-right one.
        EXPECT_EQ(m_pFilter->selection(), c.result);
        mouse(QLM::RE_MOUSE_RELEASE, c.to);
    }
}

TEST_F(RedEyeTest, HoveredHandlesGrowInFivePhasesWithTheirCursors)
{
    ASSERT_NE(openPanel(skin(QSize(400, 300))), nullptr);
    setManual();
    QWidget widget;
    // Without a selection the cross.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(100, 100), &widget);
    EXPECT_EQ(widget.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_121).shape());
    m_pFilter->setSelectionForTest(QRect(QPoint(100, 100), QPoint(199, 149)));
    // Over the bottom-right corner (inclusive) with the view at scale 1: within 10 pixels.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(205, 155), &widget);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(m_pFilter->hoverHandle(), CRedEyeRemover::MOVE_BOTTOMRIGHT);
    EXPECT_EQ(m_pFilter->animHandle(), CRedEyeRemover::MOVE_BOTTOMRIGHT);
    EXPECT_TRUE(m_pFilter->isAnimating());
    // Leaves just the redraw requests of the timer steps below.
    m_lstCommands.clear();
    // The timer's slot is called by hand, so the phases do not depend on real time. The filter
    // lives in this thread, so each call has finished when the next begins.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    EXPECT_EQ(m_pFilter->animPhase(), 5);
    EXPECT_FALSE(m_pFilter->isAnimating());
    ASSERT_EQ(m_lstCommands.size(), 5);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_lstCommands[i].first, int(QLM::RC_UPDATE_VIEW_RECT));
        // While the handle grows, just its own area is redrawn, sized for the large picture of it.
        // The centre is (200, 150), the outer edge of the last selected pixel (199, 149).
        const QSizeF size = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_BIG).size();
        EXPECT_EQ(m_lstCommands[i].second.toRectF(),
                  QRectF(QPointF(200, 150) - QPointF(size.width() / 2, size.height() / 2), size));
    }
    EXPECT_EQ(m_lstCommands[4].first, int(QLM::RC_UPDATE_RECT));
    // Inside, away from the corners: the move cursor, and the handle shrinks back to none.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(150, 125), &widget);
    EXPECT_EQ(widget.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_119).shape());
    // The hovered handle is dropped at once, while the animated one is released after the phases
    // have run back to 0.
    EXPECT_EQ(m_pFilter->hoverHandle(), 0);
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    EXPECT_EQ(m_pFilter->animPhase(), 0);
    EXPECT_EQ(m_pFilter->animHandle(), 0);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(350, 250), &widget);
    EXPECT_EQ(widget.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_121).shape());

    // At a quarter of the size 10 view pixels are 40 picture pixels.
    QTransform t = QTransform::fromScale(0.25, 0.25);
    m_pFilter->slot_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant(t));
    mouse(QLM::RE_MOUSE_PRESS, QPointF(139, 139));
    // The point is 39 pixels from the top-left corner on both axes, within 40. It is within reach
    // of the bottom-left corner too, so the result also fixes that the top-left one takes
    // precedence.
    EXPECT_EQ(m_pFilter->moveType(), CRedEyeRemover::MOVE_TOPLEFT);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(139, 139));
}

TEST_F(RedEyeTest, ThePaintDrawsThePatchesTheSelectionAndItsHandles)
{
    QImage image = skin(QSize(200, 150));
    image.setPixelColor(50, 50, c_oPupil);
    ASSERT_NE(openPanel(image), nullptr);
    drag(QPointF(45, 45), QPointF(55, 55));
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    m_pFilter->setSelectionForTest(QRect(QPoint(100, 40), QPoint(159, 99)));
    QImage canvas = image.copy();
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_NE(red(canvas, QPoint(50, 50)), c_oPupil.red());
    // The rectangle's white edge (antialiased across the pixel boundary) and a handle at its top-left.
    const auto lighter = [&](const QImage& shown, const QPoint& p)
    { return qGreen(shown.pixel(p)) > qGreen(image.pixel(p)) + 20; };
    EXPECT_TRUE(lighter(canvas, QPoint(130, 40)));
    EXPECT_TRUE(lighter(canvas, QPoint(115, 40)));
    EXPECT_NE(canvas.pixel(100, 40), image.pixel(100, 40));
    EXPECT_EQ(canvas.pixel(130, 70), image.pixel(130, 70));
    // Manual mode draws the ellipse: lit at the top of its middle, not along the rectangle's edge.
    setManual();
    QImage ellipse = image.copy();
    {
        QPainter painter(&ellipse);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_TRUE(lighter(ellipse, QPoint(130, 40)));
    // The ellipse has a radius of 30 around (130, 70), so at x = 115 its curve runs about 4 pixels
    // below the rectangle's top edge, and nothing may be drawn on that edge.
    EXPECT_EQ(ellipse.pixel(115, 40), image.pixel(115, 40));
}

TEST_F(RedEyeTest, ApplyPaintsThePatchesIntoPicturesOfTheirSizeOnly)
{
    QImage image = skin(QSize(120, 80));
    paintPupil(image, QPointF(40, 40), 5);
    paintPupil(image, QPointF(80, 40), 5);
    ASSERT_NE(openPanel(image), nullptr);
    drag(QPointF(20, 20), QPointF(100, 60));
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    const QRect c = m_pFilter->patchRects().first();
    const QImage patch = m_pFilter->patches().first();
    // A fresh bitmap of the uncorrected picture: what the filter writes must come from the patches
    // and not from the prepared bitmap.
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    TIfaceContainer<CFIBitmap> destination(new CFIBitmap, false);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect(0, 0, 120, 80)), QLM::REZ_OK);
    const QImage result = destination->toQImage(true).copy();
    ASSERT_EQ(result.size(), image.size());
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
        {
            // The whole rectangle is taken from the patch, including its unchanged skin, and
            // everything outside it from the source.
            const QRgb expected = c.contains(QPoint(x, y)) ? patch.pixel(x - c.left(), y - c.top()) : image.pixel(x, y);
            ASSERT_EQ(result.pixel(x, y), expected) << x << "," << y;
        }
    // Another picture of another size is left alone.
    TIfaceContainer<CFIBitmap> other = tz::test::bitmapOf(skin(QSize(60, 60)));
    TIfaceContainer<CFIBitmap> otherResult(new CFIBitmap, false);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture messages;
    // Patches are tied to the positions of one picture, so a different size gives a failure and
    // leaves the destination empty.
    EXPECT_NE(m_pFilter->filter(other.getIface(), otherResult.getIface(), QRect(0, 0, 60, 60)), QLM::REZ_OK);
    EXPECT_TRUE(otherResult->isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("skipped")));
}

TEST_F(RedEyeTest, TheProcessorAppliesThePatchesToThePictureFile)
{
    QImage image = skin(QSize(120, 80));
    paintPupil(image, QPointF(40, 40), 5);
    paintPupil(image, QPointF(80, 40), 5);
    // Unlike most tests this one needs a real file, since the processor's result is read back from
    // disk.
    ImageItemContainer picture = item(2, image, true);
    tz::test::CRecordingFrame frame;
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({picture}, m_pFilter.getIface(), &frame), false);
    frame.setSection(skin(QSize(8, 8)), QRectF(0, 0, 8, 8));
    m_pProcessor->prepareFilter();
    ASSERT_NE(frame.panel(), nullptr);
    // The view's drag: the release asks the processor for the preview that corrects.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(20, 20));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(100, 60));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(100, 60));
    // The preview arrives asynchronously, hence the wait with a limit of 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFilter->patches().size() == 1; }, 10000));
    m_pProcessor->waitFilter();
    // Delivers events still queued by the finished run before the buttons are checked.
    QCoreApplication::processEvents();
    auto* pOK = frame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pOK->isEnabled(); }, 10000));
    EXPECT_TRUE(frame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK_2"))->isEnabled());
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> saved(new CFIBitmap, false);
    // Loads the file again into a new bitmap, so the check sees what was saved and not what is
    // still in memory.
    ASSERT_EQ(saved->loadImage(picture->name(true)), QLM::REZ_OK);
    const QImage result = saved->toQImage(true).convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(CRedEyeDetector::isRed(red(result, QPoint(40, 40)), qGreen(result.pixel(40, 40))));
    // The pixel lies outside the selection, and PNG is lossless, so it must match exactly.
    EXPECT_EQ(result.pixel(5, 5), image.pixel(5, 5));
}

TEST_F(RedEyeTest, BadInputIsLoggedAndChangesNothing)
{
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture messages;
        ASSERT_NE(openPanel(QImage()), nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    // Without an image there are no pixels to budget for.
    EXPECT_EQ(m_pFilter->undoBudget(), 0);
    QPointF point(50, 50);
    m_pFilter->clampToImage(point);
    // With no picture to clamp to, the point falls back to the origin.
    EXPECT_EQ(point, QPointF(0, 0));
    // There is a patch but no image, so painting must leave the canvas alone.
    m_pFilter->setPatchesForTest({skin(QSize(10, 10))}, {QRect(0, 0, 10, 10)});
    QImage canvas(100, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::darkGray);
    const QImage before = canvas.copy();
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, before);

    // Lists of different lengths paint nothing.
    m_pFilter->setPatchesForTest({skin(QSize(10, 10))}, {});
    {
        tz::test::CMessageCapture messages;
        QPainter painter(&canvas);
        m_pFilter->paintImages(&painter);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    EXPECT_EQ(canvas, before);
    // Empties the lists again, so the checks below can only see patches made by a correction.
    m_pFilter->setPatchesForTest({}, {});

    // No prepared picture, or an empty rectangle: no correction.
    m_pFilter->setSelectionForTest(QRect(0, 0, 20, 20));
    m_pFilter->changeParam(QStringLiteral("rb_Auto"), QVariant(false));
    // The request is accepted, although correct() then finds no prepared picture and does nothing.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pb_Correct"), QVariant(true)));
    m_pFilter->correct();
    EXPECT_TRUE(m_pFilter->patches().isEmpty());
    prepare(skin(QSize(50, 50)));
    m_pFilter->correct();
    EXPECT_TRUE(m_pFilter->patches().isEmpty());
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("unknown"), QVariant(1)));
    // Events without their pointers are ignored.
    m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant());
    m_pFilter->slot_RemoteEvent(QLM::RE_MOUSE_PRESS, QVariant());
    // A payload of the wrong type must be ignored just like an empty one, not read as an event.
    m_pFilter->slot_RemoteEvent(QLM::RE_MOUSE_MOVE, QVariant(QStringLiteral("x")));
    // A filter without bitmaps answers a failure.
    EXPECT_NE(m_pFilter->filter(nullptr, nullptr, QRect()), QLM::REZ_OK);
}

TEST_F(RedEyeTest, Screenshot)
{
    QImage image = tz::test::cameraLikeImage(QSize(640, 480));
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(235, 205, 185));
        painter.drawEllipse(QPointF(320, 240), 220, 170);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(240, 200), 45, 25);
        painter.drawEllipse(QPointF(400, 200), 45, 25);
    }
    paintPupil(image, QPointF(240, 200), 16);
    paintPupil(image, QPointF(400, 200), 16);
    // The view loads the picture itself, so this item needs its file.
    ImageItemContainer img = item(3, image, true);
    m_pFilter->setImages({img});
    tz::test::CViewHostFrame host;
    ASSERT_TRUE(host.showPicture(img, QSize(760, 580)));
    host.connectFilter(m_pFilter.getIface());
    EXPECT_FALSE(m_pFilter->setupGUI());
    QCoreApplication::processEvents();
    // The host frame replaces openPanel here, so the bitmap for the corrections has to be prepared
    // separately.
    prepare(image);
    // The left eye corrected automatically (one pupil alone: its red is pulled down), the right one outlined
    // for the manual correction.
    drag(QPointF(200, 170), QPointF(280, 230));
    ASSERT_EQ(m_pFilter->patches().size(), 1);
    setManual();
    m_pFilter->setSelectionForTest(QRect(QPoint(370, 180), QPoint(430, 220)));
    QCoreApplication::processEvents();
    // Repaints at once, without waiting for the event loop, so the grab below shows the new
    // selection.
    host.view()->viewport()->repaint();
    const QImage shown = host.view()->grab().toImage();
    // The grab is in the view's coordinates, where the picture may be scaled and shifted, so the
    // scene points are mapped first.
    const QPoint left = host.view()->mapFromScene(QPointF(240, 200));
    const QPoint right = host.view()->mapFromScene(QPointF(400, 200));
    EXPECT_FALSE(CRedEyeDetector::isRed(qRed(shown.pixel(left)), qGreen(shown.pixel(left))));
    // Outlining alone corrects nothing: without "pb_Correct" the right pupil must still be red
    // under its selection.
    EXPECT_TRUE(CRedEyeDetector::isRed(qRed(shown.pixel(right)), qGreen(shown.pixel(right))));
    tz::test::grabWidget(host.view(), QStringLiteral("red_eye_view"));
    ASSERT_NE(openPanel(image), nullptr);
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("red_eye_panel"));
    // The user's click on "Ручной", which the processor would pass on as "rb_Auto" turning off.
    m_pPanel->findChild<QRadioButton*>(QStringLiteral("rb_Manual"))->setChecked(true);
    // Checking the radio button changes the form alone, as no processor connects the two here, so
    // the filter is told separately.
    setManual();
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("red_eye_panel_manual"));
    // The host ends with this test body while the filter lives on until TearDown, so they are
    // parted first.
    host.disconnectFilter(m_pFilter.getIface());
}
