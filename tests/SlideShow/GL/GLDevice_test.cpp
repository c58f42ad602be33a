// The slide-show renderer on the OpenGL device, read back from the surface: blending, fitting, orientation,
// tiles, the mask, a resize, the objects it leaves and the surfaces it outlives. Runs on a virtual X server
// with Mesa's software renderer; a machine without a context fails here.

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "D3D9/CD3D9SlideShow.h"
#include "platform/SlideShowGLDevice.h"
#include "resources/Resources.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using platform::CSlideShowSurface;
using SLIDESHOW::CD3D9SlideShow;

namespace
{
std::vector<quint32> solidWords(int w, int h, quint32 nArgb)
{
    return std::vector<quint32>(size_t(w) * size_t(h), nArgb);
}

// The words of a QImage (ARGB32 in memory is the same BGRA word order as the bitmaps').
std::vector<quint32> wordsOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<quint32> v(size_t(argb.width()) * size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(v.data() + size_t(y) * size_t(argb.width()), argb.constScanLine(y), size_t(argb.width()) * 4);
    return v;
}

bool near(const QColor& a, const QColor& b, int nTolerance)
{
    return std::abs(a.red() - b.red()) <= nTolerance && std::abs(a.green() - b.green()) <= nTolerance &&
           std::abs(a.blue() - b.blue()) <= nTolerance;
}

class GLDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { g_initResources(); }
    void TearDown() override
    {
        m_pRenderer.reset();
        m_pSurface.reset();
        EXPECT_EQ(platform::g_slideShowGLObjects(), 0);
    }

    // A shown surface of that size and a renderer initialised on it, with the shader of the resources.
    void open(int w, int h, bool bShow = true)
    {
        m_pSurface = std::make_unique<CSlideShowSurface>();
        m_pSurface->setFixedSize(w, h);
        if (bShow)
        {
            m_pSurface->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pSurface.get()));
        }
        m_pRenderer = std::make_unique<CD3D9SlideShow>();
        m_pRenderer->setClearColor(0);
        ASSERT_TRUE(m_pRenderer->initialize(m_pSurface.get(), unsigned(w), unsigned(h)));
        QFile shader(QStringLiteral(":/slideshow/ps.shader"));
        ASSERT_TRUE(shader.open(QIODevice::ReadOnly));
        ASSERT_TRUE(m_pRenderer->setPixelShader(shader.readAll()));
    }
    void add(const std::vector<quint32>& v, int w, int h)
    {
        ASSERT_TRUE(m_pRenderer->addPicture(v.data(), {float(w), float(h)}, {0, 0}));
    }
    QImage frame(unsigned char a, unsigned char b)
    {
        EXPECT_TRUE(m_pRenderer->render({0, 0, 1.0f, a}, {0, 0, 1.0f, b}));
        return m_pSurface->grabFramebuffer();
    }

    // A shown 320 x 240 surface holding a red picture and, as the next one, a green one; m_nPainted counts
    // the surface's paints of a frame from here on.
    void openRedAndGreenCountingPaints()
    {
        open(320, 240);
        add(solidWords(320, 240, 0xFFFF0000u), 320, 240);
        add(solidWords(320, 240, 0xFF00FF00u), 320, 240);
        QObject::connect(m_pSurface.get(), &CSlideShowSurface::signal_framePainted, [this] { ++m_nPainted; });
    }
    // The surface's last frame shows the green picture at full strength.
    void expectGreenShown()
    {
        const QImage shot = m_pSurface->grabFramebuffer();
        EXPECT_TRUE(near(shot.pixelColor(160, 120), Qt::green, 2)) << shot.pixelColor(160, 120).name().toStdString();
    }

    std::unique_ptr<CSlideShowSurface> m_pSurface;
    std::unique_ptr<CD3D9SlideShow> m_pRenderer;
    int m_nPainted = 0;
};

TEST_F(GLDeviceTest, InitializesOnTheSurfaceWithTheShaderAndLogsTheContext)
{
    CMessageCapture capture;
    open(1920, 1080);
    EXPECT_TRUE(capture.contains(QStringLiteral("Slide show OpenGL:"))) << capture.lines().join('\n').toStdString();
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Slide show OpenGL:")).size(), 1);
    EXPECT_NE(m_pRenderer->pixelShader(), nullptr);
}

TEST_F(GLDeviceTest, BlendsTheNextPictureOverThePreviousOne)
{
    open(1920, 1080);
    const std::vector<quint32> red = solidWords(1920, 1080, 0xFFFF0000u);
    const std::vector<quint32> blue = solidWords(1920, 1080, 0xFF0000FFu);
    add(red, 1920, 1080);
    add(blue, 1920, 1080);
    for (double p : {0.0, 0.25, 0.5, 1.0})
    {
        const int a = int(255 * (1 - p));
        const int b = int(255 * p);
        const QImage shot = frame((unsigned char)a, (unsigned char)b);
        ASSERT_EQ(shot.size(), QSize(1920, 1080));
        const double fa = a / 255.0;
        const double fb = b / 255.0;
        const QColor expected(int(std::lround(255 * fa * (1 - fb))), 0, int(std::lround(255 * fb)));
        for (const QPoint& pt : {QPoint(10, 10), QPoint(960, 540), QPoint(1900, 1070)})
            EXPECT_TRUE(near(shot.pixelColor(pt), expected, 2))
                << "p=" << p << " at " << pt.x() << "," << pt.y() << ": " << shot.pixelColor(pt).name().toStdString()
                << " expected " << expected.name().toStdString();
        EXPECT_EQ(shot.pixelColor(960, 540).alpha(), 255);
    }
}

TEST_F(GLDeviceTest, FitsLargePicturesLetterboxedAndSmallOnesAtTheirSize)
{
    open(1280, 1024);
    const std::vector<quint32> wide = solidWords(2000, 1000, 0xFFFFFFFFu);
    add(wide, 2000, 1000);
    add(wide, 2000, 1000);
    QImage shot = frame(255, 255);
    EXPECT_TRUE(near(shot.pixelColor(640, 190), Qt::black, 2));
    EXPECT_TRUE(near(shot.pixelColor(640, 194), Qt::white, 2));
    EXPECT_TRUE(near(shot.pixelColor(640, 829), Qt::white, 2));
    EXPECT_TRUE(near(shot.pixelColor(640, 833), Qt::black, 2));
    EXPECT_TRUE(near(shot.pixelColor(1, 512), Qt::white, 2));

    const std::vector<quint32> small = solidWords(640, 480, 0xFFFFFFFFu);
    add(small, 640, 480);
    add(small, 640, 480);
    shot = frame(255, 255);
    EXPECT_TRUE(near(shot.pixelColor(322, 274), Qt::white, 2));
    EXPECT_TRUE(near(shot.pixelColor(957, 749), Qt::white, 2));
    EXPECT_TRUE(near(shot.pixelColor(318, 512), Qt::black, 2));
    EXPECT_TRUE(near(shot.pixelColor(962, 512), Qt::black, 2));
    EXPECT_TRUE(near(shot.pixelColor(640, 270), Qt::black, 2));
    EXPECT_TRUE(near(shot.pixelColor(640, 754), Qt::black, 2));
}

TEST_F(GLDeviceTest, WordsGoUpAsTheyAreTopRowFirst)
{
    open(400, 300);
    // Red, with a green 40 x 30 corner at the top left.
    std::vector<quint32> v = solidWords(400, 300, 0xFFFF0000u);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            v[size_t(y) * 400 + size_t(x)] = 0xFF00FF00u;
    add(v, 400, 300);
    add(v, 400, 300);
    const QImage shot = frame(0, 255);
    EXPECT_TRUE(near(shot.pixelColor(10, 10), Qt::green, 2)) << shot.pixelColor(10, 10).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(390, 290), Qt::red, 2)) << shot.pixelColor(390, 290).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(10, 290), Qt::red, 2));
}

TEST_F(GLDeviceTest, OnlyOpaquePicturesAtFullOpacityReplaceWhatLiesUnderThem)
{
    open(400, 300);
    const std::vector<quint32> red = solidWords(400, 300, 0xFFFF0000u);
    // Blue, its left half transparent and its top right quarter half transparent.
    std::vector<quint32> blue = solidWords(400, 300, 0xFF0000FFu);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
        {
            if (x < 200)
                blue[size_t(y) * 400 + size_t(x)] = 0x000000FFu;
            else if (y < 150)
                blue[size_t(y) * 400 + size_t(x)] = 0x800000FFu;
        }
    const std::vector<quint32> green = solidWords(400, 300, 0xFF00FF00u);
    struct SCase
    {
        const std::vector<quint32>* pNext;
        unsigned char a, b;
        QPoint pt;
        QColor expected;
    };
    const SCase cases[] = {
        // Full opacity over a picture with transparent pixels: the previous one shows through them.
        {&blue, 255, 255, {100, 200}, Qt::red},
        {&blue, 255, 255, {300, 50}, QColor(127, 0, 128)},
        {&blue, 255, 255, {300, 200}, Qt::blue},
        // An opaque one at full opacity covers it.
        {&green, 255, 255, {100, 200}, Qt::green},
        // At opacity 0 the next picture leaves the previous one as it is.
        {&green, 255, 0, {100, 200}, Qt::red},
        {&green, 0, 255, {100, 200}, Qt::green},
        {&green, 0, 0, {100, 200}, Qt::black},
    };
    for (const SCase& c : cases)
    {
        add(red, 400, 300);
        add(*c.pNext, 400, 300);
        const QImage shot = frame(c.a, c.b);
        EXPECT_TRUE(near(shot.pixelColor(c.pt), c.expected, 2))
            << int(c.a) << "/" << int(c.b) << " at " << c.pt.x() << "," << c.pt.y() << ": "
            << shot.pixelColor(c.pt).name().toStdString() << " expected " << c.expected.name().toStdString();
        // The surface stays opaque whether the pictures blend or not.
        EXPECT_EQ(shot.pixelColor(c.pt).alpha(), 255);
    }
}

TEST_F(GLDeviceTest, TilesMeetWithoutASeam)
{
    open(2500, 1300);
    std::vector<quint32> v(size_t(2500) * 1300);
    for (int y = 0; y < 1300; ++y)
        for (int x = 0; x < 2500; ++x)
            v[size_t(y) * 2500 + size_t(x)] = 0xFF000000u | (quint32(x * 255 / 2499) << 16) | quint32(y * 255 / 1299);
    add(v, 2500, 1300);
    add(v, 2500, 1300);
    const QImage shot = frame(0, 255);
    ASSERT_EQ(shot.size(), QSize(2500, 1300));
    for (int x : {1023, 2047})
        for (int y : {100, 1023, 1200})
            EXPECT_TRUE(near(shot.pixelColor(x, y), shot.pixelColor(x + 1, y), 2)) << x << "," << y;
    for (int y : {1023})
        EXPECT_TRUE(near(shot.pixelColor(500, y), shot.pixelColor(500, y + 1), 2));
}

TEST_F(GLDeviceTest, TheMaskShowsTheNextPictureWhereItIsWhite)
{
    open(800, 600);
    add(solidWords(800, 600, 0xFFFF0000u), 800, 600);
    add(solidWords(800, 600, 0xFF0000FFu), 800, 600);
    std::vector<quint32> mask = solidWords(800, 600, 0xFF000000u);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x)
            mask[size_t(y) * 800 + size_t(x)] = 0xFFFFFFFFu;
    m_pRenderer->setMask(mask.data(), {800, 600});
    ASSERT_TRUE(m_pRenderer->renderMask(128));
    const QImage shot = m_pSurface->grabFramebuffer();
    EXPECT_TRUE(near(shot.pixelColor(100, 300), Qt::blue, 2)) << shot.pixelColor(100, 300).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(700, 300), QColor(128, 0, 0), 2))
        << shot.pixelColor(700, 300).name().toStdString();

    // Without the shader: the next picture at full opacity.
    m_pRenderer.reset();
    m_pRenderer = std::make_unique<CD3D9SlideShow>();
    m_pRenderer->setClearColor(0);
    ASSERT_TRUE(m_pRenderer->initialize(m_pSurface.get(), 800, 600));
    add(solidWords(800, 600, 0xFFFF0000u), 800, 600);
    add(solidWords(800, 600, 0xFF0000FFu), 800, 600);
    m_pRenderer->setMask(mask.data(), {800, 600});
    ASSERT_TRUE(m_pRenderer->renderMask(128));
    const QImage plain = m_pSurface->grabFramebuffer();
    EXPECT_TRUE(near(plain.pixelColor(700, 300), Qt::blue, 2)) << plain.pixelColor(700, 300).name().toStdString();
}

TEST_F(GLDeviceTest, AFrameAfterAResizeFillsTheSurfaceUnstretched)
{
    open(1280, 720);
    const std::vector<quint32> v = solidWords(1920, 1080, 0xFFFFFFFFu);
    add(v, 1920, 1080);
    add(v, 1920, 1080);
    frame(255, 255);
    m_pSurface->setFixedSize(1920, 1080);
    QCoreApplication::processEvents();
    const QImage shot = frame(255, 255);
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    EXPECT_FLOAT_EQ(m_pRenderer->screenSize().width, 1920.0f);
    for (const QPoint& pt : {QPoint(2, 2), QPoint(1917, 1077), QPoint(960, 540)})
        EXPECT_TRUE(near(shot.pixelColor(pt), Qt::white, 2)) << pt.x() << "," << pt.y();
    // A small picture keeps its own size in the grown surface.
    const std::vector<quint32> s = solidWords(960, 540, 0xFFFFFFFFu);
    add(s, 960, 540);
    add(s, 960, 540);
    const QImage small = frame(255, 255);
    EXPECT_TRUE(near(small.pixelColor(470, 260), Qt::black, 2));
    EXPECT_TRUE(near(small.pixelColor(490, 280), Qt::white, 2));
    EXPECT_TRUE(near(small.pixelColor(1430, 800), Qt::white, 2));
    EXPECT_TRUE(near(small.pixelColor(1450, 820), Qt::black, 2));
}

TEST_F(GLDeviceTest, NoContextMeansNoDeviceAndNothingAllocated)
{
    platform::g_setSlideShowGLProbe([] { return platform::SGLContextInfo{}; });
    auto pSurface = std::make_unique<CSlideShowSurface>();
    {
        CD3D9SlideShow renderer;
        EXPECT_FALSE(renderer.initialize(pSurface.get(), 800, 600));
        const std::vector<quint32> v = solidWords(8, 8, 0xFFFFFFFFu);
        EXPECT_FALSE(renderer.render({0, 0, 1, 255}, {0, 0, 1, 255}));
        EXPECT_FALSE(renderer.device() && renderer.device()->hasDevice());
    }
    platform::g_setSlideShowGLProbe({});
    EXPECT_EQ(platform::g_slideShowGLObjects(), 0);
}

TEST_F(GLDeviceTest, ObjectsGoWithTheRendererAlsoAfterTheSurface)
{
    open(640, 480);
    add(solidWords(640, 480, 0xFFFF0000u), 640, 480);
    add(solidWords(640, 480, 0xFF00FF00u), 640, 480);
    m_pRenderer->setMask(nullptr, {0, 0});
    ASSERT_TRUE(m_pRenderer->renderMask(10));
    m_pSurface->grabFramebuffer();
    EXPECT_GT(platform::g_slideShowGLObjects(), 0);
    ASSERT_NE(m_pRenderer->device(), nullptr);
    EXPECT_GT(m_pRenderer->device()->liveObjects(), 0);
    m_pRenderer.reset();
    EXPECT_EQ(platform::g_slideShowGLObjects(), 0);

    // The surface first: its context takes the objects with it; the renderer then frees the rest.
    open(640, 480);
    add(solidWords(640, 480, 0xFFFF0000u), 640, 480);
    add(solidWords(640, 480, 0xFF00FF00u), 640, 480);
    frame(0, 255);
    EXPECT_GT(platform::g_slideShowGLObjects(), 0);
    m_pSurface.reset();
    EXPECT_EQ(platform::g_slideShowGLObjects(), 0);
    // A frame for a surface that is gone answers false.
    EXPECT_FALSE(m_pRenderer->render({0, 0, 1, 255}, {0, 0, 1, 255}));
    m_pRenderer.reset();
}

TEST_F(GLDeviceTest, AHiddenSurfaceUploadsAtItsFirstPaint)
{
    open(320, 240, false);
    EXPECT_EQ(m_pSurface->context(), nullptr);
    add(solidWords(320, 240, 0xFFFF0000u), 320, 240);
    add(solidWords(320, 240, 0xFF00FF00u), 320, 240);
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    EXPECT_EQ(platform::g_slideShowGLObjects(), 0);
    m_pSurface->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pSurface.get()));
    const QImage shot = m_pSurface->grabFramebuffer();
    EXPECT_TRUE(near(shot.pixelColor(160, 120), Qt::green, 2)) << shot.pixelColor(160, 120).name().toStdString();
}

TEST_F(GLDeviceTest, HalfWayBlendOfTwoPhotographs)
{
    open(1920, 1080);
    const QImage a = cameraLikeImage(QSize(1920, 1080));
    const QImage b = cameraLikeImage(QSize(1080, 1080)).mirrored(true, false);
    add(wordsOf(a), a.width(), a.height());
    add(wordsOf(b), b.width(), b.height());
    const QImage shot = frame(127, 127);
    if (!grabFolder().isEmpty())
        shot.save(grabFolder() + QStringLiteral("/slideshow_gl_halfway.png"));
    // Outside the square next picture only the previous one shows, at half strength.
    const QColor outside = shot.pixelColor(100, 540);
    const QColor previous = a.pixelColor(100, 540);
    EXPECT_TRUE(near(outside,
                     QColor(previous.red() * 127 / 255, previous.green() * 127 / 255, previous.blue() * 127 / 255), 3));
}

TEST_F(GLDeviceTest, PresentedFramesKeepToTheSurfacesLeastInterval)
{
    ASSERT_NO_FATAL_FAILURE(openRedAndGreenCountingPaints());
    // Without a least interval every presented frame is painted.
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 1; }, 5000));
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 255}, {0, 0, 1, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 2; }, 5000));
    // With one far longer than the test, frames presented after a paint wait: none is painted meanwhile.
    m_pSurface->setMinFrameInterval(600000);
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    QTest::qWait(200);
    EXPECT_EQ(m_nPainted, 2);
    // Back to none: the frame that waited is painted, the last one presented.
    m_pSurface->setMinFrameInterval(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 3; }, 5000));
    expectGreenShown();
}

TEST_F(GLDeviceTest, APreparedPictureGoesUpAtOnceAndDrawsAsALoadedOne)
{
    open(1920, 1080);
    const QImage a = cameraLikeImage(QSize(1920, 1080));
    const QImage b = cameraLikeImage(QSize(1620, 1080)).mirrored(true, false);
    const std::vector<quint32> wordsA = wordsOf(a);
    const std::vector<quint32> wordsB = wordsOf(b);
    add(wordsA, a.width(), a.height());
    add(wordsB, b.width(), b.height());
    const QImage loaded = frame(127, 127);
    // The same picture again, prepared while the other one shows: its four tiles go up before any frame.
    const std::vector<quint32> preparedB = wordsOf(b);
    const int nObjects = platform::g_slideShowGLObjects();
    ASSERT_TRUE(m_pRenderer->preparePicture(preparedB.data(), {float(b.width()), float(b.height())}, nullptr));
    EXPECT_EQ(platform::g_slideShowGLObjects(), nObjects + 4);
    add(wordsA, a.width(), a.height());
    add(preparedB, b.width(), b.height());
    EXPECT_EQ(m_pRenderer->preparedPixels(), nullptr);
    const QImage prepared = frame(127, 127);
    EXPECT_EQ(prepared, loaded);
}

TEST_F(GLDeviceTest, AFrameTheSurfaceShowsAlreadyIsNotComposedAgain)
{
    ASSERT_NO_FATAL_FAILURE(openRedAndGreenCountingPaints());
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 1; }, 5000));
    // A transition at its end presents the same frame on every tick.
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 0}, {0, 0, 1, 255}));
    QTest::qWait(200);
    EXPECT_EQ(m_nPainted, 1);
    // Another opacity, and another picture at the same opacities, are new frames.
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 255}, {0, 0, 1, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 2; }, 5000));
    add(solidWords(320, 240, 0xFF0000FFu), 320, 240);
    ASSERT_TRUE(m_pRenderer->render({0, 0, 1, 255}, {0, 0, 1, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nPainted == 3; }, 5000));
    // The previous picture is now the green one.
    expectGreenShown();
}
} // namespace
