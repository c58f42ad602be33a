// The sketch filter: the reduced size, the blur's aperture, what the dodge makes white and dark, the panel's
// first values and parameters, when the sketch is rebuilt, tiles against one whole call, several pictures in
// one run, and a look at the panel and the result.

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

#include "CImageProcessor.h"
#include "Creative/CCartoonFilter.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// SketchFrameTest::command near the end writes the same number out again, so the two have to
// change together.
const QLM::CMD_IDS c_eSketch = QLM::CMD_IDS(1013);

// The base supplies what the tests use without declaring it here, such as m_pFilter, m_pPanel and
// m_bSetup. This class adds only the command the filter is made for.
class SketchTest : public tz::test::CPanelTest<CCartoonFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eSketch; }
};

// Largest red, green or blue difference, alpha left out. The loops run over the size of a and read
// b at the same coordinates, so b must be at least as large. When the margin leaves no pixel the
// answer is 0, so a caller has to make sure first that its pictures were loaded.
int maxDistance(const QImage& a, const QImage& b, int nMargin = 0)
{
    int nMax = 0;
    for (int y = nMargin; y < a.height() - nMargin; ++y)
        for (int x = nMargin; x < a.width() - nMargin; ++x)
        {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The running maximum sits in the same list as the three differences, so one call
            // keeps it up to date: (10, 20, 30) against (12, 20, 25) gives 2, 0 and 5 and raises
            // nMax to at least 5.
            nMax = std::max(
                {nMax, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return nMax;
}
} // namespace

// Checks the static size and blur rules on tables first, then one real prepare on a large picture,
// where the same numbers must turn up in the sketch, the scales and the log.
TEST_F(SketchTest, SizesAndKernels)
{
    struct SSize
    {
        QSize picture;
        QSize sketch;
    };
    // The longer side is brought down to 1600 and the other follows by the same factor; smaller
    // pictures are not enlarged. 3001 x 7 has the factor 0.533, and 7 x 0.533 = 3.73 rounds to 4.
    // For 1 x 5000 the short side would come to 0.32 and is held at 1, since a side of 0 would
    // leave no picture.
    for (const SSize& c : {SSize{{4000, 3000}, {1600, 1200}}, SSize{{800, 600}, {800, 600}},
                           SSize{{1, 5000}, {1, 1600}}, SSize{{3001, 7}, {1600, 4}}})
        EXPECT_EQ(CCartoonFilter::sketchSize(c.picture), c.sketch) << c.picture.width() << "x" << c.picture.height();
    struct SKernel
    {
        int nStrength;
        double fSigma;
        int k;
    };
    // Sigma grows by 0.025 per step from 0.5, so 25 gives 0.5 + 0.625 = 1.125. The apertures in
    // the table fit sigma x 8 + 1, rounded and then made odd: 1.125 gives 10, hence 11, and 2.975
    // gives 24.8, hence 25. A Gaussian aperture must be odd to have a middle pixel.
    for (const SKernel& c : {SKernel{0, 0.5, 5}, SKernel{2, 0.55, 5}, SKernel{25, 1.125, 11}, SKernel{50, 1.75, 15},
                             SKernel{99, 2.975, 25}, SKernel{100, 3.0, 25}})
    {
        EXPECT_DOUBLE_EQ(CCartoonFilter::sigmaOf(c.nStrength), c.fSigma) << c.nStrength;
        EXPECT_EQ(CCartoonFilter::kernelOf(c.nStrength), c.k) << c.nStrength;
    }
    // A 4000 x 3000 picture: scales 0.4, and the aperture in the log.
    QImage big(4000, 3000, QImage::Format_ARGB32);
    big.fill(qRgb(90, 90, 90));
    TIfaceContainer<CFIBitmap> bitmap = bitmapOf(big);
    // Logging and capture have to be in place before prepare, because the line looked up at the
    // end is written during that call.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    ASSERT_EQ(m_pFilter->prepare(bitmap.getIface()), 0);
    EXPECT_EQ(m_pFilter->sketch().size(), QSize(1600, 1200));
    // The scales lead from the picture to the sketch: 1600 / 4000 and 1200 / 3000. Both axes are
    // checked since each side is rounded to whole pixels separately.
    EXPECT_DOUBLE_EQ(m_pFilter->scaleX(), 0.4);
    EXPECT_DOUBLE_EQ(m_pFilter->scaleY(), 0.4);
    // No parameter was set, so the strength is the first value, 50, and the table above gives 15
    // for it.
    EXPECT_FALSE(capture.lines().filter(QStringLiteral("CCartoonFilter::filter radius 15")).isEmpty())
        << capture.lines().join('\n').toStdString();
}

// Three views of one rule: the dodge turns a pair white once its sum reaches 255. A grey and its
// own inverse just reach it, which makes flats white; near an edge the blur mixes in other pixels,
// and on the dark side the sum falls short.
TEST_F(SketchTest, FlatsGoWhiteAndEdgesGiveStrokes)
{
    for (const int nGrey : {0, 37, 128, 255})
    {
        // The four flats share one size and item index, so a filter kept from the last grey could
        // answer with the sketch of that one.
        makeFilter();
        QImage flat(60, 40, QImage::Format_ARGB32);
        flat.fill(qRgb(nGrey, nGrey, nGrey));
        TIfaceContainer<CFIBitmap> source = bitmapOf(flat);
        // The target starts as a copy of the grey, so a call that wrote nothing would fail the
        // white checks for all greys but 255.
        TIfaceContainer<CFIBitmap> target = bitmapOf(flat);
        m_pFilter->prepare(source.getIface());
        ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 60, 40)), QLM::REZ_OK);
        const QImage result = target->toQImage(false);
        EXPECT_EQ(result.pixel(30, 20), qRgba(255, 255, 255, 255)) << nGrey;
        // At the corner the blur needs pixels from beyond the border. Filling them with anything
        // but the flat's own value could pull the corner away from white.
        EXPECT_EQ(result.pixel(0, 0), qRgba(255, 255, 255, 255)) << nGrey;
    }
    // A dark square on light grey: strokes along its edges, white far from them and deep inside.
    makeFilter();
    QImage square(200, 200, QImage::Format_ARGB32);
    square.fill(qRgb(200, 200, 200));
    for (int y = 60; y < 140; ++y)
        for (int x = 60; x < 140; ++x)
            square.setPixel(x, y, qRgb(60, 60, 60));
    TIfaceContainer<CFIBitmap> source = bitmapOf(square);
    TIfaceContainer<CFIBitmap> target = bitmapOf(square);
    m_pFilter->prepare(source.getIface());
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 200, 200)), QLM::REZ_OK);
    const QImage result = target->toQImage(false);
    // Both points lie about 40 pixels from the nearest edge of the square, which covers 60 to 139.
    // The aperture of 15 reaches 7 pixels to each side, so the blur sees one flat colour at either
    // point.
    EXPECT_EQ(qRed(result.pixel(20, 20)), 255);
    EXPECT_EQ(qRed(result.pixel(100, 100)), 255);
    // Column 61 is the second dark one. The light pixels two columns away enter its blur and push
    // the pair's sum below 255. On the light side the dark pixels raise the sum instead, so the
    // stroke lies on the dark side only.
    EXPECT_LT(qRed(result.pixel(61, 100)), 200) << "a stroke on the dark side of the edge";
    // ASSERT rather than EXPECT, so that a wrong alpha stops at the first pixel instead of
    // reporting up to 40000 of them.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(qAlpha(result.pixel(x, y)), 255);

    // The dodge on known pairs.
    for (const auto& [nBase, nBlend] :
         {std::pair{100, 155}, std::pair{100, 200}, std::pair{100, 100}, std::pair{10, 40}, std::pair{200, 20},
          std::pair{0, 254}, std::pair{0, 255}, std::pair{254, 0}})
    {
        // Testing the sum first also keeps the divisor from being 0: a blend of 255 reaches 255
        // with whatever base. Otherwise the quotient counts: 10 and 40 give 2550 / 215 = 11.9, and
        // 200 and 20 give 51000 / 235 = 217.
        const double fExpected = nBase + nBlend >= 255 ? 255 : nBase * 255.0 / (255 - nBlend);
        // One level of tolerance, so that the whole-number result may be rounded or cut off.
        EXPECT_NEAR(CCartoonFilter::dodge(nBase, nBlend), fExpected, 1.0) << nBase << " " << nBlend;
    }
}

// The panel part checks which sliders the filter asks for and what it writes into them; the rest
// drives changeParam directly and checks that it returns true only when the value in use has
// changed.
TEST_F(SketchTest, PanelValuesAndParameters)
{
    QStringList lstAsked;
    ASSERT_NE(openPanel({sized(1, QSize(400, 300))},
                        [&]
                        {
                            // The connection has to exist before the filter's set-up emits its
                            // requests, so it is made in the callback that openPanel takes. The
                            // panel is the context object: the connection ends with it.
                            QObject::connect(m_pFilter.getIface(), &CCartoonFilter::signal_WantSetupControll,
                                             m_pPanel.get(),
                                             [&](const QString& strName)
                                             {
                                                 lstAsked << strName;
                                                 // Answers the request as the signal's receiver must:
                                                 // the control of that name is looked up in the panel
                                                 // and handed back for the filter to fill in.
                                                 m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName));
                                             });
                        }),
              nullptr);
    EXPECT_TRUE(m_bSetup);
    // Compared as a whole list, so a missing request, a repeated one or another order fails.
    EXPECT_EQ(lstAsked, QStringList({QStringLiteral("sl_Transparent"), QStringLiteral("paramBrightness")}));
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 50);
    EXPECT_EQ(control<QSlider>("paramBrightness")->value(), 0);
    // The slider already stands at 0 here while the filter still holds 80, so filling in the
    // slider must not write its value back into the filter.
    EXPECT_EQ(m_pFilter->contrast(), 80) << "until the contrast slider is first moved";

    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 50));
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 70));
    EXPECT_EQ(m_pFilter->strength(), 70);
    // Beyond the end, 170 is cut to 100. That still differs from 70, so it counts as a change.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 170));
    EXPECT_EQ(m_pFilter->strength(), 100);
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramBrightness"), 40));
    EXPECT_DOUBLE_EQ(m_pFilter->engineContrast(), 0.4);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramBrightness"), 40));
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramBrightness"), 150));
    EXPECT_DOUBLE_EQ(m_pFilter->engineContrast(), 1.0);
    // 150 and 120 both end at 1.0, so the comparison has to be made on the bounded value;
    // comparing the raw numbers would report a change and cost a needless rebuild.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramBrightness"), 120)) << "still bounded to 1";
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramBrightness"), -150));
    EXPECT_DOUBLE_EQ(m_pFilter->engineContrast(), -1.0);
    // contrast() keeps the number as it was passed, -150, while engineContrast() is its hundredth
    // held between -1 and 1.
    EXPECT_EQ(m_pFilter->contrast(), -150);
    // Names other than the two sliders' are refused, the spin boxes' among them.
    for (const char* szName : {"sp_Transparent", "sp_Transparent_2", "paramOther"})
        EXPECT_FALSE(m_pFilter->changeParam(QString::fromLatin1(szName), 12)) << szName;
}

// Builds are counted by the line prepare logs for each one. The steps change one part of the key
// at a time: strength, contrast, item index and size.
TEST_F(SketchTest, TheSketchIsRebuiltOnlyWhenItsKeyChanges)
{
    const QImage image = tz::test::cameraLikeImage(QSize(300, 200));
    TIfaceContainer<CFIBitmap> bitmap = bitmapOf(image);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Counts the lines since the capture began, so the expected numbers only grow through the test
    // and an extra build shows in all later checks too.
    const auto builds = [&]
    { return capture.lines().filter(QStringLiteral("CCartoonFilter::prepare time = ")).size(); };
    m_pFilter->setItemIndex(0);
    m_pFilter->prepare(bitmap.getIface());
    // Nothing changed since the call before, so this one must reuse the sketch and log no build.
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_EQ(builds(), 1);
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 10);
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_EQ(builds(), 2);
    m_pFilter->changeParam(QStringLiteral("paramBrightness"), 30);
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_EQ(builds(), 3);
    // Decided: another picture of the run, or another size, builds its own.
    m_pFilter->setItemIndex(1);
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_EQ(builds(), 4);
    // The sides are swapped, 200 x 300 for 300 x 200, and the item index stays. A key that
    // compared only the number of pixels would miss it.
    TIfaceContainer<CFIBitmap> other = bitmapOf(tz::test::cameraLikeImage(QSize(200, 300)));
    m_pFilter->prepare(other.getIface());
    EXPECT_EQ(builds(), 5);
    EXPECT_EQ(m_pFilter->sketch().size(), QSize(200, 300));
}

// One filter goes through all steps and may reuse what it kept. At each step a fresh one gets the
// same parameters and prepares once, so it has nothing to reuse; the two sketches must be equal to
// the pixel.
TEST_F(SketchTest, ARebuildFromTheKeptGreyEqualsAFreshFiltersSketch)
{
    // A strength or contrast change starts from the small grey kept for the picture; another picture of
    // the same size must not.
    const TIfaceContainer<CFIBitmap> strokes = bitmapOf(tz::test::cameraLikeImage(QSize(301, 203)));
    // As large as the other picture on purpose: size alone cannot tell the two apart, so a grey
    // kept from the wrong one would be noticed.
    QImage grey(301, 203, QImage::Format_ARGB32);
    grey.fill(qRgb(90, 90, 90));
    const TIfaceContainer<CFIBitmap> flat = bitmapOf(grey);
    struct SStep
    {
        const char* szParam;
        int nValue;
        int nItem;
        bool bFlat;
    };
    // Steps 1 to 3 stay on one picture and change one value each. Step 4 moves to the flat picture
    // and step 5 back to the strokes under a new index, each with a parameter change in the same
    // step; step 6 changes strength once more on the kept picture.
    const SStep aSteps[] = {{"sl_Transparent", 50, 0, false},   {"sl_Transparent", 80, 0, false},
                            {"paramBrightness", 30, 0, false},  {"sl_Transparent", 20, 1, true},
                            {"paramBrightness", -40, 2, false}, {"sl_Transparent", 65, 2, false}};
    // Holds pointers into aSteps, which outlives the list.
    QList<const SStep*> lstSoFar;
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(::testing::Message() << step.szParam << " " << step.nValue << " item " << step.nItem);
        lstSoFar << &step;
        m_pFilter->changeParam(QString::fromLatin1(step.szParam), step.nValue);
        m_pFilter->setItemIndex(step.nItem);
        CFIBitmap* pPicture = (step.bFlat ? flat : strokes).getIface();
        m_pFilter->prepare(pPicture);
        CCartoonFilter fresh(c_eSketch, nullptr);
        // All changes so far are replayed, not just the last one, because earlier values stay in
        // force: at step 4 the strength is 20 and the contrast still 30.
        for (const SStep* pDone : lstSoFar)
            fresh.changeParam(QString::fromLatin1(pDone->szParam), pDone->nValue);
        fresh.setItemIndex(step.nItem);
        fresh.prepare(pPicture);
        // Checked first because two null images compare equal, and the next line would then pass
        // without a sketch.
        ASSERT_FALSE(m_pFilter->sketch().isNull());
        EXPECT_EQ(m_pFilter->sketch(), fresh.sketch());
        if (step.bFlat)
            EXPECT_EQ(m_pFilter->sketch().pixel(150, 100), qRgba(255, 255, 255, 255));
    }
}

// The processor applies the filter to files in tiles; a second filter with the same first values
// does the first picture in one call. The files are read back afterwards, so the comparison covers
// the whole way to the saved picture.
TEST_F(SketchTest, TilesMatchOneWholeCallAndEachPictureGetsItsOwnSketch)
{
    // Wide and high enough to be cut into several tiles, yet below 1600, so the sketch keeps the
    // picture's full size.
    const QImage first = tz::test::cameraLikeImage(QSize(1300, 900));
    QImage second(900, 600, QImage::Format_ARGB32);
    second.fill(qRgb(120, 120, 120));
    ImageItemContainer a = picture(11, first);
    ImageItemContainer b = picture(12, second);
    tz::test::CRecordingFrame frame;
    frame.m_bUndo = true;
    {
        // The inner scope releases the processor before the files are opened below.
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({a, b}, m_pFilter.getIface(), &frame), false);
        ASSERT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
    }
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    ASSERT_EQ(tiled->loadImage(a->name(true)), QLM::REZ_OK);
    TIfaceContainer<CCartoonFilter> whole(new CCartoonFilter(c_eSketch, nullptr), false);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(first);
    TIfaceContainer<CFIBitmap> expected(source->clone(), false);
    whole->setItemIndex(0);
    whole->prepare(source.getIface());
    // The rectangle is the whole picture, so no tile border can occur in the expected result.
    ASSERT_EQ(whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1300, 900)), QLM::REZ_OK);
    EXPECT_LE(maxDistance(tiled->toQImage(false), expected->toQImage(false)), 1);
    // The flat second picture got its own sketch: all white, not the first picture's strokes.
    TIfaceContainer<CFIBitmap> flat(new CFIBitmap, false);
    ASSERT_EQ(flat->loadImage(b->name(true)), QLM::REZ_OK);
    const QImage flatResult = flat->toQImage(false);
    // One point in the middle and one near a corner. Strokes left over from the first picture's
    // sketch could show as anything darker than white.
    EXPECT_EQ(flatResult.pixel(450, 300), qRgba(255, 255, 255, 255));
    EXPECT_EQ(flatResult.pixel(10, 590), qRgba(255, 255, 255, 255));
    if (!tz::test::grabFolder().isEmpty())
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/sketch_after.png"));
    whole = nullptr;
}

// Goes through the return codes: 1 without a sketch, 9 for a rectangle outside the picture, REZ_OK
// otherwise. In the first two cases nothing may be drawn.
TEST_F(SketchTest, WithoutASketchNothingIsWrittenAndTinyPicturesWork)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 30));
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target = bitmapOf(image);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 16, 16)), 1);
    EXPECT_TRUE(samePixels(target.getIface(), source.getIface()));
    QImage previewSource = image, preview = image;
    m_pFilter->makePreview(&previewSource, &preview, QRectF(0, 0, 16, 16));
    EXPECT_EQ(preview, image);
    // 17 columns on a picture of 16. There is still no sketch at this point, so the answer 9 also
    // shows that the rectangle is checked before the sketch.
    EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 17, 16)), 9);

    // The smallest picture there is: the aperture of 15 reaches far over all its borders, and with
    // a single colour the result must be white like other flats.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(qRgb(5, 6, 7));
    TIfaceContainer<CFIBitmap> one = bitmapOf(dot);
    TIfaceContainer<CFIBitmap> oneTarget = bitmapOf(dot);
    m_pFilter->prepare(one.getIface());
    EXPECT_EQ(m_pFilter->filter(one.getIface(), oneTarget.getIface(), QRect(0, 0, 1, 1)), QLM::REZ_OK);
    EXPECT_EQ(oneTarget->toQImage(false).pixel(0, 0), qRgba(255, 255, 255, 255));
}

// Puts the prepared preview of a camera-like picture beside the panel for a look; apart from the
// panel opening, it checks nothing itself.
TEST_F(SketchTest, Screenshot)
{
    QStringList lstAsked;
    ASSERT_NE(openPanel({sized(3, QSize(900, 600))},
                        [&]
                        {
                            QObject::connect(m_pFilter.getIface(), &CCartoonFilter::signal_WantSetupControll,
                                             m_pPanel.get(),
                                             [&](const QString& strName)
                                             { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                        }),
              nullptr);
    const QImage image = tz::test::cameraLikeImage(QSize(900, 600));
    TIfaceContainer<CFIBitmap> bitmap = bitmapOf(image);
    // makePreview draws nothing without a sketch, as the test above shows, so prepare has to come
    // first.
    m_pFilter->prepare(bitmap.getIface());
    QImage source = image, preview = image;
    m_pFilter->makePreview(&source, &preview, QRectF(0, 0, 900, 600));
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(preview));
    grabBeside(&shown, QStringLiteral("sketch_panel"));
}

namespace
{
// Unlike SketchTest this one runs with a processor and a test frame, so previews are made on a
// worker and reach the view as in use.
class SketchFrameTest : public tz::test::TProcessorPanelTest<CCartoonFilter>
{
protected:
    QLM::CMD_IDS command() const override { return QLM::CMD_IDS(1013); }
};
} // namespace

// The panel beside the test frame over a camera-like photo, a strength change laying its preview on the
// view: a grey pencil sketch, white flats and dark strokes. Grabbed under xvfb-run with TZ_GRAB_DIR.
TEST_F(SketchFrameTest, APreviewOnTheTestFrameBesideThePanel)
{
    ASSERT_NE(openProcessorPanel(tz::test::cameraLikeImage(QSize(1200, 800)), QSize(900, 600)), nullptr);
    auto* pStrength = control<QSlider>("sl_Transparent");
    ASSERT_NE(pStrength, nullptr);
    // Watched on the view (the GUI thread's side): the frame's record of previews is written by the worker.
    const qint64 nBefore = m_pFrame->view()->previewImage().cacheKey();
    // 60 differs from the first value, 50. QSlider reports only real changes, so setting 50 would
    // start no preview and the wait below would run out.
    pStrength->setValue(60);
    // The key changes when the view gets another image. qWaitFor keeps handling events meanwhile,
    // which the preview needs to get from the worker to the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->view()->previewImage().cacheKey() != nBefore; }, 20000));
    settle();
    EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
    // Read only after settle(), since the worker writes this list.
    const QImage preview = m_pFrame->previews().last().first;
    const QRgb middle = preview.pixel(preview.width() / 2, preview.height() / 2);
    EXPECT_EQ(qRed(middle), qGreen(middle)) << "grey";
    EXPECT_EQ(qGreen(middle), qBlue(middle)) << "grey";
    m_pFrame->panelColumn()->adjustSize();
    settle();
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/sketch_frame.png"));
}
