// The denoiser: the band decomposition and its exact rebuild, the analysis region at every scale, the
// profile and its defaults, rectangle denoising (noise lowered, blend 0 and 1, alpha kept), tiles against one
// whole call, progress and stop, and bad input.

#include <QImage>

#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

#include "ImageCorrection/Denoiser.h"
#include "support/FilterFixtures.h"

namespace
{
// A grey picture (BGRA) with Gaussian noise of the deviation, alpha 77 everywhere.
cv::Mat noisyGrey(int nWidth, int nHeight, double fSigma, int nGrey = 128, unsigned nSeed = 5)
{
    cv::Mat picture(nHeight, nWidth, CV_8UC4);
    // The seed is fixed, so the same arguments give the same picture on each run and thresholds on
    // its noise stay repeatable.
    std::mt19937 random(nSeed);
    std::normal_distribution<double> noise(0, fSigma);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
        {
            cv::Vec4b& p = picture.at<cv::Vec4b>(y, x);
            // Each colour byte draws its own noise, so the colour channels are noisy as well as
            // the brightness. The sum is rounded and clamped to 0..255: grey 8 with a noise of -12
            // becomes 0.
            for (int c = 0; c < 3; ++c)
                p[c] = cv::saturate_cast<uchar>(nGrey + noise(random));
            p[3] = 77;
        }
    return picture;
}

// A scene with edges and textures over mid-grey, with noise.
cv::Mat noisyScene(int nWidth, int nHeight, double fSigma)
{
    cv::Mat picture = noisyGrey(nWidth, nHeight, fSigma, 120);
    // The shapes are drawn over the first noise and hide it. Their own noise comes from the second
    // pass below, which covers the whole picture.
    cv::rectangle(picture, cv::Rect(nWidth / 5, nHeight / 6, nWidth / 3, nHeight / 3), cv::Scalar(40, 90, 200, 77),
                  cv::FILLED);
    cv::circle(picture, cv::Point(nWidth * 2 / 3, nHeight / 2), nHeight / 5, cv::Scalar(210, 190, 60, 77), cv::FILLED);
    cv::Mat noise(nHeight, nWidth, CV_8UC4);
    // The fourth deviation is 0, so adding this noise leaves alpha at 77. cv::randn draws from
    // OpenCV's shared generator, so two calls give different scenes; compare results with the same
    // picture object, not with a second scene.
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar(fSigma, fSigma, fSigma, 0));
    cv::add(picture, noise, picture);
    return picture;
}

// Averages the standard deviations of the three colour channels inside the rectangle. It measures
// noise only where the picture has no edges, since an edge would raise the deviation too.
double flatDeviation(const cv::Mat& picture, const cv::Rect& rect)
{
    cv::Mat bgr;
    cv::cvtColor(picture(rect), bgr, cv::COLOR_BGRA2BGR);
    cv::Scalar mean, deviation;
    cv::meanStdDev(bgr, mean, deviation);
    return (deviation[0] + deviation[1] + deviation[2]) / 3;
}

// The largest difference of the colour bytes of a result from the picture's YCrCb round trip.
double roundTripDistance(const cv::Mat& picture, const cv::Mat& result)
{
    // The 8-bit conversion to YCrCb and back rounds, so even an untouched picture can come back
    // slightly changed. Comparing with a picture that took the same trip removes that error: 0
    // means that nothing but the conversion happened. Alpha is dropped on both sides and needs its
    // own check.
    cv::Mat roundTrip;
    cv::cvtColor(picture, roundTrip, cv::COLOR_BGRA2BGR);
    cv::cvtColor(roundTrip, roundTrip, cv::COLOR_BGR2YCrCb);
    cv::cvtColor(roundTrip, roundTrip, cv::COLOR_YCrCb2BGR);
    cv::Mat resultBgr;
    cv::cvtColor(result, resultBgr, cv::COLOR_BGRA2BGR);
    return cv::norm(roundTrip, resultBgr, cv::NORM_INF);
}

// The profile of a picture as the noise filter makes it.
SNoiseProfile* profileOf(const cv::Mat& picture)
{
    std::vector<int> xs, ys, sides;
    int nCount = 0;
    // A refused picture ends here as a null profile. The region search takes the BGRA picture,
    // while the estimator below takes YCrCb, which makes channel 0 the luma.
    if (findAnalysisRegion(picture, &xs, &ys, &sides, &nCount) != 0)
        return nullptr;
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGRA2BGR);
    cv::cvtColor(ycrcb, ycrcb, cv::COLOR_BGR2YCrCb);
    SNoiseProfile* pProfile = nullptr;
    CNoiseEstimator estimator;
    // The caller owns the returned profile and has to free it; the tests hand it to SProfile.
    return estimator.estimate(ycrcb, xs, ys, sides, nCount, &pProfile) == 0 ? pProfile : nullptr;
}

// Holds a profile for the length of a test and frees it in the destructor, so it is also released
// when a failed ASSERT leaves the test early.
struct SProfile
{
    SNoiseProfile* p = nullptr;
    explicit SProfile(SNoiseProfile* pProfile) : p(pProfile) {}
    ~SProfile() { freeProfile(&p); }
};

// Runs the region search with stdout captured and returns the printed text without outer white
// space; the outputs are optional. GoogleTest allows one stdout capture at a time, so don't call
// this while another one is open.
QString analysisLine(const cv::Mat& picture, std::vector<int>* pXs = nullptr, std::vector<int>* pSides = nullptr,
                     int* pResult = nullptr)
{
    std::vector<int> xs, ys, sides;
    int nCount = 0;
    testing::internal::CaptureStdout();
    const int nResult = findAnalysisRegion(picture, &xs, &ys, &sides, &nCount);
    const QString strOut = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The lists are copied whatever the result code, so a refused picture overwrites what an
    // earlier call left in the caller's vectors.
    if (pXs)
        *pXs = xs;
    if (pSides)
        *pSides = sides;
    if (pResult)
        *pResult = nResult;
    return strOut.trimmed();
}

// A filter that records progress and asks to stop at a given report.
class CProgressFilter : public tz::test::CRecordingFilter
{
public:
    explicit CProgressFilter(tz::test::SFilterSetup* pSetup) : CRecordingFilter(pSetup) {}
    bool reportProgress(double dProgress) override
    {
        m_lstProgress << dProgress;
        // The report is stored before the test, so m_nStopAt is a zero-based index: with 0, the
        // first report makes the size 1, and 1 > 0 asks to stop. Later reports would ask again. A
        // negative value never stops.
        return m_nStopAt >= 0 && int(m_lstProgress.size()) > m_nStopAt;
    }
    QList<double> m_lstProgress;
    int m_nStopAt = -1;
};
} // namespace

// Splits each channel into blurred residual and detail layers and demands the channel back without
// the loss of a single level, whatever the aperture or kernel. The error codes follow on a
// separate object.
TEST(Denoiser, DecompositionRebuildsTheChannelExactly)
{
    cv::Mat picture = noisyScene(97, 61, 20);
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    for (int c = 0; c < 3; ++c)
    {
        CBandDecomposition bands;
        ASSERT_EQ(bands.decompose(bgr, 1, c), 0);
        // The aperture changes after the first level and before the two added ones, so the exact
        // rebuild has to survive a change in the middle.
        bands.setAperture(10);
        EXPECT_EQ(bands.aperture(), 11) << "made odd";
        ASSERT_EQ(bands.addLevels(2), 0);
        EXPECT_EQ(bands.count(), 3);
        // Residual + layers + 128 is the channel.
        cv::Mat rebuilt = cv::Mat::zeros(bgr.size(), CV_8UC3);
        // Only channel c of the target is compared, so each pass extracts that one plane from both
        // pictures.
        ASSERT_EQ(bands.reconstruct(rebuilt, c), 0);
        cv::Mat a, b;
        cv::extractChannel(bgr, a, c);
        cv::extractChannel(rebuilt, b, c);
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << c;
        // The residual alone is the blurred channel.
        cv::Mat low = cv::Mat::zeros(bgr.size(), CV_8UC3);
        ASSERT_EQ(bands.writeResidual(low, c), 0);
        cv::Mat lowPlane;
        cv::extractChannel(low, lowPlane, c);
        // Strong noise and hard edges must be missing from the residual. A residual close to the
        // channel would mean that the layers hold next to nothing, and the exact rebuild would
        // prove little.
        EXPECT_GT(cv::norm(a, lowPlane, cv::NORM_INF), 10);
    }
    // The other kernels rebuild exactly too.
    for (const int nType : {CBandDecomposition::KERNEL_3X3, CBandDecomposition::KERNEL_5X5,
                            CBandDecomposition::KERNEL_COLUMN})
    {
        // A new object for each kernel, with the kernel chosen before decompose, so that no layers
        // from another kernel take part.
        CBandDecomposition bands;
        bands.setKernelType(nType);
        ASSERT_EQ(bands.decompose(bgr, 2, 1), 0);
        cv::Mat rebuilt = bgr.clone();
        // Cleared so that the copied pixels can't pass for a rebuilt channel.
        rebuilt.setTo(0);
        ASSERT_EQ(bands.reconstruct(rebuilt, 1), 0);
        cv::Mat a, b;
        cv::extractChannel(bgr, a, 1);
        cv::extractChannel(rebuilt, b, 1);
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << nType;
    }

    // The error codes.
    CBandDecomposition bands;
    // The order matters here: both refused calls leave the object without layers, which the next
    // checks for -2 and -1 depend on.
    EXPECT_EQ(bands.decompose(cv::Mat(), 1), -1);
    EXPECT_EQ(bands.decompose(bgr, 0), -2);
    EXPECT_EQ(bands.addLevels(1), -2) << "nothing decomposed";
    cv::Mat target = bgr.clone();
    EXPECT_EQ(bands.reconstruct(target), -1);
    // From here the object holds a valid decomposition, so the remaining codes come from the
    // arguments: no levels, an empty target, and a 10 x 10 target for a 97 x 61 channel.
    ASSERT_EQ(bands.decompose(bgr, 1), 0);
    EXPECT_EQ(bands.addLevels(0), -1);
    cv::Mat empty;
    EXPECT_EQ(bands.reconstruct(empty), -2);
    cv::Mat smaller(10, 10, CV_8UC3);
    EXPECT_EQ(bands.reconstruct(smaller), -3);
    EXPECT_EQ(bands.writeResidual(smaller), -3);
}

// Checks the size limits, then reads the scale back from the printed line: block side and largest
// square shrink with the picture, while the returned square is in full-size pixels.
TEST(Denoiser, AnalysisRegionAtEveryScale)
{
    int nResult = 0;
    std::vector<int> xs, sides;
    // 149 is one pixel too short on either side; the 150 x 150 picture further down is the
    // smallest square one accepted. A missing picture has its own code, -1.
    analysisLine(noisyGrey(149, 400, 5), &xs, &sides, &nResult);
    EXPECT_EQ(nResult, -11);
    EXPECT_TRUE(xs.empty());
    analysisLine(noisyGrey(400, 149, 5), nullptr, nullptr, &nResult);
    EXPECT_EQ(nResult, -11);
    analysisLine(cv::Mat(), nullptr, nullptr, &nResult);
    EXPECT_EQ(nResult, -1);
    for (const cv::Size size : {cv::Size(1, 500), cv::Size(500, 1)})
    {
        analysisLine(noisyGrey(size.width, size.height, 5), nullptr, nullptr, &nResult);
        EXPECT_EQ(nResult, -11);
        // The refusal also has to reach the caller of profileOf as a null profile.
        EXPECT_EQ(profileOf(noisyGrey(size.width, size.height, 5)), nullptr);
    }

    // At most 700 pixels: the picture itself, blocks of 40, squares up to 150.
    const QString strSmall = analysisLine(noisyGrey(150, 150, 5), &xs, &sides, &nResult);
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(strSmall.startsWith(QStringLiteral("rad = 40; frad = "))) << strSmall.toStdString();
    EXPECT_TRUE(strSmall.endsWith(QStringLiteral("; max_rad = 150"))) << strSmall.toStdString();
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_LE(xs[0] + sides[0], 150);

    // A 1400-pixel long side is analysed at half size and the square doubled back.
    const QString strHalf = analysisLine(noisyGrey(1400, 600, 5), &xs, &sides, &nResult);
    EXPECT_EQ(nResult, 0);
    // 700 / 1400 gives the scale 0.5, so blocks of 40 become 20 and the limit of 150 becomes 75.
    EXPECT_TRUE(strHalf.startsWith(QStringLiteral("rad = 20; frad = "))) << strHalf.toStdString();
    EXPECT_TRUE(strHalf.endsWith(QStringLiteral("; max_rad = 75")));
    // Cuts out the number between "frad = " and the next semicolon. The longer key is needed
    // because "rad = " occurs in all three names. A printed 60 would have to come back as a side
    // of 120.
    const int nFound = strHalf.section(QStringLiteral("frad = "), 1).section(QLatin1Char(';'), 0, 0).toInt();
    EXPECT_EQ(sides[0], nFound * 2);

    // From 18,667 pixels on the scale is 0.05 with blocks of 2.
    const QString strTiny = analysisLine(noisyGrey(18667, 150, 5), &xs, &sides, &nResult);
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(strTiny.startsWith(QStringLiteral("rad = 2; frad = "))) << strTiny.toStdString();
    // 150 * 0.05 is 7.5, which appears as 8 in the line.
    EXPECT_TRUE(strTiny.endsWith(QStringLiteral("; max_rad = 8")));
    EXPECT_GE(xs[0], 0);
    // After scaling back up, the square must still end inside the full width.
    EXPECT_LE(xs[0] + sides[0], 18667);
}

// Covers the two extremes of the search: a picture where no block qualifies, and one without any
// texture at the smallest accepted size.
TEST(Denoiser, WithoutAFlatterMidGreyBlockTheSquareStartsAtTheOrigin)
{
    // Dark everywhere (brightness below 20): no block passes the test, whatever its texture.
    std::vector<int> xs, sides;
    int nResult = 0;
    cv::Mat dark = noisyGrey(300, 300, 4, 8);
    analysisLine(dark, &xs, &sides, &nResult);
    ASSERT_EQ(nResult, 0);
    // Only x is checked, since analysisLine doesn't hand out the y positions.
    EXPECT_EQ(xs[0], 0);
    // A square as wide as the picture is kept inside it.
    cv::Mat flat(150, 150, CV_8UC4, cv::Scalar(100, 100, 100, 255));
    // The search is called directly here because both coordinates are needed, so the output has to
    // be captured by hand.
    std::vector<int> ys;
    int nCount = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(findAnalysisRegion(flat, &xs, &ys, &sides, &nCount), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(xs[0], 0);
    EXPECT_GE(ys[0], 0);
    EXPECT_LE(xs[0] + sides[0], 150);
    EXPECT_LE(ys[0] + sides[0], 150);
}

// A picture without noise must give a profile with no passes, only default settings, and denoising
// with such a profile must smooth nothing.
TEST(Denoiser, ProfileOfAFlatSquareAndItsDefaults)
{
    cv::Mat flat(200, 200, CV_8UC4, cv::Scalar(100, 110, 120, 255));
    testing::internal::CaptureStdout();
    SProfile profile(profileOf(flat));
    const QString strOut = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_NE(profile.p, nullptr);
    // One line for each of the three levels of the three channels, 3 * 3 = 9. The noisy picture's
    // entries start with a tab, so no tab means that no entry was printed.
    EXPECT_EQ(strOut.count(QStringLiteral("Depth = 0\n")), 9) << strOut.toStdString();
    EXPECT_FALSE(strOut.contains(QLatin1Char('\t')));
    for (int c = 0; c < 3; ++c)
        for (int nLevel = 0; nLevel < 3; ++nLevel)
        {
            const SNoiseLevel& e = profile.p[c].levels[nLevel];
            EXPECT_EQ(e.passCount, 0);
            EXPECT_TRUE(e.rmsList.empty());
            // The defaults differ by channel: luma gets blend 0.8 and sigma scale 0, the two
            // colour channels get 1.0 and 0.25.
            EXPECT_DOUBLE_EQ(e.blend, c == 0 ? 0.8 : 1.0);
            EXPECT_DOUBLE_EQ(e.sigmaScale, c == 0 ? 0 : 0.25);
            EXPECT_EQ(e.passScale, 0);
            EXPECT_FALSE(e.cleanupFlag);
            EXPECT_EQ(e.radius, 3);
        }
    // Denoising with it changes the picture only by the YCrCb round trip.
    cv::Mat scene = noisyScene(120, 90, 12);
    cv::Mat out = scene.clone();
    CNoiseEstimator estimator;
    // The profile comes from a different picture than the one denoised; the call takes them
    // independently. With a pass count of 0 at each level, the layers go back together unsmoothed.
    ASSERT_EQ(estimator.denoiseRect(scene, QRect(0, 0, 120, 90), out, QRect(0, 0, 120, 90), 32, profile.p, nullptr), 0);
    EXPECT_EQ(roundTripDistance(scene, out), 0);
}

// Checks the limits of a measured profile, then overrides its blend with both end values to see
// full smoothing and none.
TEST(Denoiser, NoisyPictureProfileAndDenoising)
{
    const cv::Mat picture = noisyGrey(400, 300, 10);
    testing::internal::CaptureStdout();
    SProfile profile(profileOf(picture));
    const QString strOut = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_NE(profile.p, nullptr);
    EXPECT_TRUE(strOut.contains(QStringLiteral("\tnl = "))) << strOut.toStdString();
    // Upper limits of the pass count by level, finest first. The area limits below grow with the
    // level instead: 6, 48 and 90.
    const int anCaps[3] = {5, 3, 1};
    for (int c = 0; c < 3; ++c)
        for (int nLevel = 0; nLevel < 3; ++nLevel)
        {
            const SNoiseLevel& e = profile.p[c].levels[nLevel];
            EXPECT_LE(e.passCount, anCaps[nLevel]);
            // The list holds one entry for each pass, so the two must stay in step.
            EXPECT_EQ(int(e.rmsList.size()), e.passCount);
            EXPECT_LE(e.posArea, 6 + 42 * nLevel);
            EXPECT_LE(e.negArea, 6 + 42 * nLevel);
        }
    EXPECT_GT(profile.p[0].levels[0].passCount, 0) << "the finest luma layer holds the noise";

    // Blend 1: the flat area's noise goes down; alpha is never written.
    const cv::Rect flat(100, 80, 200, 140);
    for (int c = 0; c < 3; ++c)
        for (SNoiseLevel& e : profile.p[c].levels)
            e.blend = 1;
    // The output starts with alpha 5 while the picture has 77, so both copied and overwritten
    // alpha would show up.
    cv::Mat out(picture.size(), CV_8UC4, cv::Scalar(0, 0, 0, 5));
    CNoiseEstimator estimator;
    ASSERT_EQ(estimator.denoiseRect(picture, QRect(0, 0, 400, 300), out, QRect(0, 0, 400, 300), 32, profile.p, nullptr),
              0);
    // The noise has to fall by more than a fifth: a deviation of 10 must end below 8.
    EXPECT_LT(flatDeviation(out, flat), flatDeviation(picture, flat) * 0.8);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    EXPECT_EQ(cv::countNonZero(planes[3] != 5), 0) << "alpha kept";

    // Blend 0: the unsmoothed layers, the picture as the round trip leaves it.
    for (int c = 0; c < 3; ++c)
        for (SNoiseLevel& e : profile.p[c].levels)
            e.blend = 0;
    cv::Mat unsmoothed = picture.clone();
    ASSERT_EQ(estimator.denoiseRect(picture, QRect(0, 0, 400, 300), unsmoothed, QRect(0, 0, 400, 300), 32, profile.p,
                                    nullptr),
              0);
    // The profile still has its passes here, so an exact match shows that blend 0 alone cancels
    // their effect.
    EXPECT_EQ(roundTripDistance(picture, unsmoothed), 0);
}

// The result for a pixel must not depend on the rectangle it was asked for in, or tiles would show
// seams.
TEST(Denoiser, TilesAndSingleRectanglesEqualTheWholeResult)
{
    const cv::Mat picture = noisyScene(1100, 700, 12);
    testing::internal::CaptureStdout();
    SProfile profile(profileOf(picture));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(profile.p, nullptr);
    CNoiseEstimator estimator;
    cv::Mat whole = picture.clone();
    const QRect all(0, 0, picture.cols, picture.rows);
    ASSERT_EQ(estimator.denoiseRect(picture, all, whole, all, 32, profile.p, nullptr), 0);
    // The call must have changed something, or the equal results below would say nothing.
    ASSERT_GT(cv::norm(whole, picture, cv::NORM_INF), 0);
    cv::Mat tiled = picture.clone();
    for (int y = 0; y < picture.rows; y += 500)
        for (int x = 0; x < picture.cols; x += 500)
        {
            // Clipping trims the last tiles: 1100 x 700 gives columns of 500, 500 and 100 and rows
            // of 500 and 200, six calls in all.
            const QRect tile = QRect(x, y, 500, 500) & all;
            // Each tile reads the untouched picture and writes to a separate one. Working in place
            // would let later tiles see denoised neighbours and differ along the seams.
            ASSERT_EQ(estimator.denoiseRect(picture, tile, tiled, tile, 32, profile.p, nullptr), 0);
        }
    EXPECT_EQ(cv::norm(whole, tiled, cv::NORM_INF), 0);
    // A rectangle alone, written at another place of a smaller picture.
    const QRect alone(437, 211, 150, 120);
    // The comparison below covers all four channels and the denoiser doesn't write alpha, so the
    // target must start with the scene's alpha of 77.
    cv::Mat part(120, 150, CV_8UC4, cv::Scalar(0, 0, 0, 77));
    ASSERT_EQ(estimator.denoiseRect(picture, alone, part, QRect(0, 0, 150, 120), 32, profile.p, nullptr), 0);
    EXPECT_EQ(cv::norm(part, whole(cv::Rect(437, 211, 150, 120)), cv::NORM_INF, cv::noArray()), 0);
}

// One filter goes through a full run, a stop, a cancel and an empty run. Its list and flags are
// reset between the runs, because the report count is what each of them checks.
TEST(Denoiser, ProgressAndStop)
{
    const cv::Mat picture = noisyGrey(300, 200, 12);
    testing::internal::CaptureStdout();
    SProfile profile(profileOf(picture));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(profile.p, nullptr);
    // Declared before the filter, which gets its address, so the setup is destroyed after the
    // filter's container.
    tz::test::SFilterSetup setup;
    TIfaceContainer<CProgressFilter> filter(new CProgressFilter(&setup), false);
    CNoiseEstimator estimator;
    const QRect all(0, 0, 300, 200);
    cv::Mat full = picture.clone();
    ASSERT_EQ(estimator.denoiseRect(picture, all, full, all, 32, profile.p, filter.getIface()), 0);
    ASSERT_FALSE(filter->m_lstProgress.isEmpty());
    // The small tolerance allows for rounding in the fractions. The loop below demands a strict
    // rise, so a repeated value fails too.
    EXPECT_LE(filter->m_lstProgress.last(), 1.0 + 1e-9);
    for (int i = 1; i < filter->m_lstProgress.size(); ++i)
        EXPECT_GT(filter->m_lstProgress[i], filter->m_lstProgress[i - 1]);

    // Stopped at the first report: the luma channel keeps its input (only the round trip), the colour
    // channels are untouched by smoothing.
    filter->m_lstProgress.clear();
    filter->m_nStopAt = 0;
    cv::Mat stopped = picture.clone();
    // A stop isn't an error: the call still returns 0 and leaves a complete picture in the output.
    ASSERT_EQ(estimator.denoiseRect(picture, all, stopped, all, 32, profile.p, filter.getIface()), 0);
    EXPECT_EQ(filter->m_lstProgress.size(), 1);
    EXPECT_EQ(roundTripDistance(picture, stopped), 0);

    // A cancelled filter stops the same way.
    filter->m_lstProgress.clear();
    // Reports no longer ask to stop, so the cancelled state is the only thing left that can end
    // the run. One report is still made before it does.
    filter->m_nStopAt = -1;
    filter->setCanceled(true);
    cv::Mat cancelled = picture.clone();
    ASSERT_EQ(estimator.denoiseRect(picture, all, cancelled, all, 32, profile.p, filter.getIface()), 0);
    EXPECT_EQ(filter->m_lstProgress.size(), 1);

    // Nothing to do: no progress at all.
    cv::Mat flat(200, 200, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    testing::internal::CaptureStdout();
    SProfile flatProfile(profileOf(flat));
    testing::internal::GetCapturedStdout();
    filter->m_lstProgress.clear();
    // With the filter still cancelled, an empty list could be put down to the cancel instead of
    // the profile without passes.
    filter->setCanceled(false);
    cv::Mat out = picture.clone();
    ASSERT_EQ(estimator.denoiseRect(picture, all, out, all, 32, flatProfile.p, filter.getIface()), 0);
    EXPECT_TRUE(filter->m_lstProgress.isEmpty());
    filter = nullptr;
}

// Wrong arguments are refused before anything is written, while rectangles that leave the picture
// are cut to it and count as success.
TEST(Denoiser, BadInputIsRefusedOrClipped)
{
    const cv::Mat picture = noisyGrey(300, 200, 10);
    testing::internal::CaptureStdout();
    SProfile profile(profileOf(picture));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(profile.p, nullptr);
    CNoiseEstimator estimator;
    cv::Mat out = picture.clone();
    // A flat 9 is far from the picture's grey of about 128, so written pixels stand out against
    // the copy kept in "before".
    out.setTo(cv::Scalar::all(9));
    const cv::Mat before = out.clone();
    EXPECT_EQ(estimator.denoiseRect(cv::Mat(), QRect(0, 0, 10, 10), out, QRect(0, 0, 10, 10), 32, profile.p, nullptr),
              -1);
    EXPECT_EQ(estimator.denoiseRect(picture, QRect(0, 0, 10, 10), out, QRect(0, 0, 10, 10), 32, nullptr, nullptr), -1);
    // The target is one pixel wider than the source rectangle. The sizes must match exactly, as
    // nothing is scaled.
    EXPECT_EQ(estimator.denoiseRect(picture, QRect(0, 0, 10, 10), out, QRect(0, 0, 11, 10), 32, profile.p, nullptr), -2);
    EXPECT_EQ(cv::norm(out, before, cv::NORM_INF), 0) << "nothing written";

    // Partly and wholly outside the picture: clipped, never an out-of-range region.
    EXPECT_EQ(estimator.denoiseRect(picture, QRect(250, 150, 100, 100), out, QRect(250, 150, 100, 100), 32, profile.p,
                                    nullptr),
              0);
    // Of the 100 x 100 rectangle at (250, 150), only 50 x 50 pixels lie inside the 300 x 200
    // picture, and those must have been written.
    EXPECT_NE(cv::norm(out(cv::Rect(250, 150, 50, 50)), before(cv::Rect(250, 150, 50, 50)), cv::NORM_INF), 0);
    // This has to run before the next call, which writes to the top left corner.
    EXPECT_EQ(cv::norm(out(cv::Rect(0, 0, 250, 150)), before(cv::Rect(0, 0, 250, 150)), cv::NORM_INF), 0);
    // Clipping at the origin leaves 20 x 20 pixels: -40 + 60 = 20 and -30 + 50 = 20.
    EXPECT_EQ(estimator.denoiseRect(picture, QRect(-40, -30, 60, 50), out, QRect(-40, -30, 60, 50), 32, profile.p,
                                    nullptr),
              0);
    // Nothing is left after clipping, and that also counts as success.
    EXPECT_EQ(estimator.denoiseRect(picture, QRect(500, 500, 20, 20), out, QRect(500, 500, 20, 20), 32, profile.p,
                                    nullptr),
              0);
    SNoiseProfile* pNone = nullptr;
    EXPECT_EQ(estimator.estimate(cv::Mat(), {0}, {0}, {10}, 1, &pNone), -1);
    // A failed estimate leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(pNone, nullptr);
}
