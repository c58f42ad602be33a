// The accelerated renderer's arithmetic on a recording device: tiles and their order, fitting, vertices and
// their rewrites, mask fragments, the shift of the pictures, the frame and the failures with their log lines.

#include <QCoreApplication>
#include <QRect>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D9/CD3D9SlideShow.h"
#include "platform/SlideShowGLDevice.h"
#include "support/RecordingSlideShowDevice.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using SLIDESHOW::CD3D9SlideShow;
using Device = CRecordingSlideShowDevice;

namespace
{
// Renderers made in these tests get their device from the recording factory, so calls, buffers and
// textures can be read back without a display.
class RendererTest : public ::testing::Test
{
protected:
    // A picture whose every word tells its position: (y << 16) | x.
    static std::vector<quint32> pixels(int w, int h)
    {
        // Row and column each take 16 bits, so a word can be traced to its source: the pixel at
        // column 1024 of row 2 is 0x00020400. A tile copied from the wrong offset shows at once.
        std::vector<quint32> v(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * size_t(w) + size_t(x)] = (quint32(y) << 16) | quint32(x);
        return v;
    }
    // A renderer initialised on a recording device for a w x h window.
    std::unique_ptr<CD3D9SlideShow> renderer(unsigned w, unsigned h)
    {
        // EXPECT is used because an ASSERT returns without a value and does not compile in a
        // function that returns one.
        auto p = std::make_unique<CD3D9SlideShow>();
        EXPECT_TRUE(p->initialize(nullptr, w, h));
        return p;
    }
    // The device made last. Once a second renderer is made this means the second one's device, so
    // a test with two renderers must keep its own pointer to the first. It must not be called
    // before a device was made.
    Device& device() { return *m_factory.last(); }
    static SD3D9SizeF sizeOf(int w, int h) { return {float(w), float(h)}; }

    CRecordingDeviceFactory m_factory;
};

TEST_F(RendererTest, TilesGoColumnByColumnWithTheirCentres)
{
    // Tiles are at most 1024 on a side: 2500 splits into 1024, 1024 and 452, and 1300 into 1024
    // and 276, which gives three columns of two tiles.
    auto p = renderer(2500, 1300);
    const std::vector<quint32> v = pixels(2500, 1300);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    const auto& tiles = p->nextPicture()->tiles();
    ASSERT_EQ(tiles.size(), 6u);
    const QRect expected[] = {{0, 0, 1024, 1024},      {0, 1024, 1024, 276}, {1024, 0, 1024, 1024},
                              {1024, 1024, 1024, 276}, {2048, 0, 452, 1024}, {2048, 1024, 452, 276}};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(tiles[i]->origin(), expected[i].topLeft()) << i;
        EXPECT_FLOAT_EQ(tiles[i]->size().width, float(expected[i].width())) << i;
        EXPECT_FLOAT_EQ(tiles[i]->size().height, float(expected[i].height())) << i;
    }
    // Positions run from -1 to 1 over the whole picture, and relSize is half a tile's extent. The
    // first tile is 1024 / 2500 = 0.4096, so its centre is -1 + 0.4096 = -0.5904 and its right
    // edge -0.1808.
    EXPECT_NEAR(tiles[0]->center().x, -0.5904f, 1e-6);
    EXPECT_NEAR(tiles[0]->relSize().width, 0.4096f, 1e-6);
    EXPECT_NEAR(tiles[0]->center().x - tiles[0]->relSize().width, -1.0f, 1e-6);
    EXPECT_NEAR(tiles[0]->center().x + tiles[0]->relSize().width, -0.1808f, 1e-6);
    // The second column's left edge equals the first column's right edge, so no gap or overlap
    // appears between them.
    EXPECT_NEAR(tiles[2]->center().x - tiles[2]->relSize().width, -0.1808f, 1e-6);

    // The limit itself: 1024 still fits into one tile, while 1025 needs a second one that is a
    // single pixel wide.
    for (const auto& [w, h, n] : {std::tuple{1024, 1024, 1u}, std::tuple{1025, 1, 2u}})
    {
        const std::vector<quint32> pv = pixels(w, h);
        ASSERT_TRUE(p->addPicture(pv.data(), sizeOf(w, h), {0, 0}));
        EXPECT_EQ(p->nextPicture()->tiles().size(), n) << w << "x" << h;
    }
}

TEST_F(RendererTest, TheAspectFitsThePictureIntoTheWindow)
{
    // The aspect is the share of the window that the fitted picture covers. 2000 x 1000 is scaled
    // by 1280 / 2000 = 0.64 to 1280 x 640, so 1 and 640 / 1024 = 0.625. 640 x 480 is smaller than
    // the window and is not enlarged: 640 / 1280 = 0.5 and 480 / 1024 = 0.46875.
    auto p = renderer(1280, 1024);
    struct SCase
    {
        int w, h;
        float ax, ay;
    };
    for (const SCase& c :
         {SCase{2000, 1000, 1.0f, 0.625f}, SCase{1000, 2000, 0.4f, 1.0f}, SCase{640, 480, 0.5f, 0.46875f}})
    {
        const std::vector<quint32> v = pixels(c.w, c.h);
        ASSERT_TRUE(p->addPicture(v.data(), sizeOf(c.w, c.h), {0, 0}));
        EXPECT_FLOAT_EQ(p->nextPicture()->aspect().x, c.ax) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p->nextPicture()->aspect().y, c.ay) << c.w << "x" << c.h;
        for (CD3D9Tile* pTile : p->nextPicture()->tiles())
            EXPECT_FLOAT_EQ(pTile->aspect().y, c.ay);
    }
    // A new window size reaches every tile of both pictures.
    p->setScreenSize(640, 480);
    // After three loads the previous slot holds the 1000 x 2000 picture and the next slot the 640
    // x 480 one, which now fills the window exactly.
    for (CD3D9Picture* pPicture : {p->prevPicture(), p->nextPicture()})
        for (CD3D9Tile* pTile : pPicture->tiles())
            EXPECT_FLOAT_EQ(pTile->aspect().x, pPicture->aspect().x);
    EXPECT_FLOAT_EQ(p->nextPicture()->aspect().x, 1.0f);
    EXPECT_FLOAT_EQ(p->nextPicture()->aspect().y, 1.0f);
}

TEST_F(RendererTest, VerticesAreWrittenOncePerState)
{
    auto p = renderer(2500, 1300);
    const std::vector<quint32> v = pixels(2500, 1300);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    const SD3D9PictureState state{0, 0, 1.0f, 128};
    ASSERT_TRUE(p->render(state, state));
    // The next picture's first tile: its buffer is the seventh made (six for the previous picture).
    Device::SBuffer* pBuffer = device().buffers[6].get();
    // Loading alone writes no vertices; the first frame locks the buffer once.
    ASSERT_EQ(pBuffer->nLocks, 1);
    const auto* pV = reinterpret_cast<const SCustomVertex*>(pBuffer->bytes.data());
    // Two triangles with their shared corners repeated. The y axis points up while the texture's v
    // points down, so the top edge is y = 1 with v = 0 and the bottom edge is 1 - 2 * 1024 / 1300
    // = -0.575385.
    const float expected[6][4] = {{-1.0f, -0.575385f, 0, 1}, {-1.0f, 1.0f, 0, 0},    {-0.1808f, 1.0f, 1, 0},
                                  {-1.0f, -0.575385f, 0, 1}, {-0.1808f, 1.0f, 1, 0}, {-0.1808f, -0.575385f, 1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(pV[i].x, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(pV[i].y, expected[i][1], 1e-5) << i;
        EXPECT_FLOAT_EQ(pV[i].tu0, expected[i][2]);
        EXPECT_FLOAT_EQ(pV[i].tv0, expected[i][3]);
        EXPECT_FLOAT_EQ(pV[i].tu1, pV[i].tu0);
        EXPECT_FLOAT_EQ(pV[i].tv1, pV[i].tv0);
        EXPECT_FLOAT_EQ(pV[i].z, 1.0f);
        // The state's alpha goes into the top byte over white: 128 is 0x80.
        EXPECT_EQ(pV[i].diffuse, 0x80FFFFFFu);
    }
    // Three position floats, one colour word and two pairs of texture coordinates: 12 + 4 + 16
    // bytes. The casts of buffer bytes to SCustomVertex rely on this layout.
    EXPECT_EQ(device().nStride, 32);
    ASSERT_TRUE(p->render(state, state));
    EXPECT_EQ(pBuffer->nLocks, 1);
    // Alpha 129 in place of 128 is enough to rewrite the next picture's buffer. The previous
    // picture's state is unchanged, so its buffer stays at one lock.
    ASSERT_TRUE(p->render(state, SD3D9PictureState{0, 0, 1.0f, 129}));
    EXPECT_EQ(pBuffer->nLocks, 2);
    EXPECT_EQ(device().buffers[0]->nLocks, 1);
}

TEST_F(RendererTest, AFailedBufferLockIsNotRetriedForTheSameState)
{
    // The preparation has to be set before the renderer is made, because it is applied to the new
    // device. Failure counters start at one, so this fails the first buffer lock.
    m_factory.fnPrepare = [](Device& d) { d.nFailBufferLock = 1; };
    CLoggingSwitch logging;
    CMessageCapture capture;
    auto p = renderer(800, 600);
    const std::vector<quint32> v = pixels(64, 64);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(64, 64), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(64, 64), {0, 0}));
    const SD3D9PictureState state{0, 0, 1.0f, 255};
    EXPECT_FALSE(p->render(state, state));
    EXPECT_TRUE(capture.contains(QStringLiteral("DirectX function #m_pVB->Lock(0, 0, (void**)&pVB, 0)# failed")));
    EXPECT_EQ(device().buffers[0]->nLocks, 1);
    // The same state again: the buffer is not locked a second time and the frame draws.
    EXPECT_TRUE(p->render(state, state));
    // A tile remembers the state it last tried to write, whether or not the lock worked. The count
    // stays at one until a different state arrives.
    EXPECT_EQ(device().buffers[0]->nLocks, 1);
}

TEST_F(RendererTest, AWhiteMaskIsCutIntoFragmentsOfTheTiles)
{
    auto p = renderer(1920, 1080);
    const std::vector<quint32> v = pixels(3000, 2000);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(3000, 2000), {0, 0}));
    // Textures are recorded in the order they are made, so counting them first lets the fragments
    // be found behind the picture's own, in tile order.
    const size_t nBefore = device().textures.size();
    p->setMask(nullptr, sizeOf(0, 0));
    const auto& tiles = p->nextPicture()->tiles();
    ASSERT_EQ(device().textures.size(), nBefore + tiles.size());
    // The tile at (1024, 1024), 1024 x 976, is the fourth (columns first).
    ASSERT_EQ(tiles[3]->origin(), QPoint(1024, 1024));
    ASSERT_FLOAT_EQ(tiles[3]->size().height, 976.0f);
    Device::STexture* pMask = device().textures[nBefore + 3].get();
    // The white mask is cut as a 1024 x 1024 one stretched over the picture: 1024 * 1024 / 3000 =
    // 349.5 gives 350 columns, and 976 * 1024 / 2000 = 499.7 gives 500 rows.
    EXPECT_EQ(pMask->nWidth, 350u);
    EXPECT_EQ(pMask->nHeight, 500u);
    EXPECT_EQ(pMask->pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pMask->pixel(349, 499), 0xFFFFFFFFu);
    for (CD3D9Tile* pTile : tiles)
        EXPECT_TRUE(pTile->hasMask());

    // A mask of its own: the fragment's words are the mask's at (349, 524).
    const std::vector<quint32> mask = pixels(1024, 1024);
    p->setMask(mask.data(), sizeOf(1024, 1024));
    // Counting back from the end finds the new fragments behind the white ones. The tile starts at
    // 1024 * 1024 / 3000 = 349.5 and 1024 * 1024 / 2000 = 524.3, both cut down to whole words.
    EXPECT_EQ(device().textures[device().textures.size() - tiles.size() + 3]->pixel(0, 0), (524u << 16) | 349u);

    // The first tile that fails ends the loop.
    device().nFailTexture = int(device().textures.size()) + 2;
    const size_t nBeforeFail = device().textures.size();
    p->setMask(nullptr, sizeOf(0, 0));
    // The failing index is one-based over the device's whole life, so two more than the current
    // count means the second texture to come. The failed attempt is recorded too, which makes two
    // and not one per tile.
    EXPECT_EQ(device().textures.size(), nBeforeFail + 2);
}

TEST_F(RendererTest, AddingPicturesShiftsThemAndReleasesTheOldest)
{
    auto p = renderer(1280, 720);
    const std::vector<quint32> a = pixels(2000, 1000);
    const std::vector<quint32> b = pixels(1500, 800);
    const std::vector<quint32> c = pixels(300, 200);
    ASSERT_TRUE(p->addPicture(a.data(), sizeOf(2000, 1000), {0, 0}));
    const int nAfterA = device().liveObjects();
    // 2000 x 1000 makes two tiles, and each owns a texture and a vertex buffer.
    EXPECT_EQ(nAfterA, 2 * 2);
    ASSERT_TRUE(p->addPicture(b.data(), sizeOf(1500, 800), {0, 0}));
    CD3D9Picture* pB = p->nextPicture();
    const size_t nTexturesAfterB = device().textures.size();
    ASSERT_TRUE(p->addPicture(c.data(), sizeOf(300, 200), {0, 0}));
    EXPECT_EQ(p->prevPicture(), pB);
    // Only C's one texture was made: B keeps its own.
    EXPECT_EQ(device().textures.size(), nTexturesAfterB + 1);
    // The first texture belongs to A, which dropped out when C arrived. The last one made before C
    // belongs to B, which only moved from the next slot to the previous one.
    EXPECT_TRUE(device().textures[0]->bReleased);
    EXPECT_FALSE(device().textures[nTexturesAfterB - 1]->bReleased);
    EXPECT_EQ(device().liveObjects(), 2 * 2 + 1 * 2);
    EXPECT_FLOAT_EQ(p->nextPicture()->size().width, 300.0f);

    // Null pixels shift nothing.
    EXPECT_FALSE(p->addPicture(nullptr, sizeOf(10, 10), {0, 0}));
    // Null pixels are refused before the shift, so a failed read costs neither of the pictures on
    // show.
    EXPECT_EQ(p->prevPicture(), pB);
    EXPECT_FLOAT_EQ(p->nextPicture()->size().width, 300.0f);
}

TEST_F(RendererTest, RowsAreCopiedAtTheLockedPitch)
{
    m_factory.fnPrepare = [](Device& d) { d.nPitchPadding = 24; };
    auto p = renderer(1280, 720);
    const std::vector<quint32> v = pixels(1100, 30);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(1100, 30), {0, 0}));
    ASSERT_EQ(device().textures.size(), 2u);
    Device::STexture* pSecond = device().textures[1].get();
    ASSERT_EQ(pSecond->nWidth, 76u);
    // The second tile is the remaining 1100 - 1024 = 76 columns. Its rows are 304 bytes of pixels
    // and 24 of padding, so a copy that ignored the pitch would slant from the second row on.
    ASSERT_EQ(pSecond->nPitch, 76 * 4 + 24);
    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < 76; ++x)
            ASSERT_EQ(pSecond->pixel(x, y), (quint32(y) << 16) | quint32(1024 + x)) << x << "," << y;
        // The padding is left as the device had it.
        for (int i = 76 * 4; i < pSecond->nPitch; ++i)
            ASSERT_EQ(pSecond->bytes[size_t(y) * size_t(pSecond->nPitch) + size_t(i)], 0xAB);
    }
}

TEST_F(RendererTest, AFrameClearsDrawsBothPicturesAndPresents)
{
    auto p = std::make_unique<CD3D9SlideShow>();
    EXPECT_EQ(p->clearColor(), 0xff336699u);
    ASSERT_TRUE(p->initialize(nullptr, 800, 600));
    const std::vector<quint32> v = pixels(100, 100);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    const SD3D9PictureState state{0, 0, 1.0f, 255};
    // Cleared after the loads, so the list below holds the frame's own calls and nothing from
    // making textures and buffers.
    device().operations.clear();
    ASSERT_TRUE(p->render(state, state));
    EXPECT_EQ(device().clears, QList<quint32>{0xff336699u});
    // Vertices are written lazily, right before a tile is drawn, and the previous picture comes
    // first so that the next one blends over it.
    EXPECT_EQ(device().operations,
              (QStringList{"clear", "begin", "states", "lockBuffer", "draw", "lockBuffer", "draw", "end", "present"}));
    ASSERT_EQ(device().draws.size(), 2);
    EXPECT_EQ(device().draws[0].pTexture0, device().textures[0].get());
    EXPECT_EQ(device().draws[1].pTexture0, device().textures[1].get());
    EXPECT_EQ(device().draws[1].pTexture1, nullptr);

    // Through the shader: the next picture's texture and mask with the shader.
    ASSERT_TRUE(p->setPixelShader(QByteArray("code")));
    p->setMask(nullptr, sizeOf(0, 0));
    device().draws.clear();
    device().operations.clear();
    ASSERT_TRUE(p->renderMask(100));
    // One buffer lock fewer than in the frame before: the next picture was already written at
    // alpha 255 and keeps its vertices, while the previous one is rewritten for alpha 100.
    EXPECT_EQ(device().operations,
              (QStringList{"clear", "begin", "states", "lockBuffer", "draw", "drawShader", "end", "present"}));
    ASSERT_EQ(device().draws.size(), 2);
    EXPECT_EQ(device().draws[0].ePath, platform::ESlideShowPath::FIXED);
    EXPECT_EQ(device().draws[1].pShader, device().shaders[0].get());
    // Textures 0 and 1 are the two pictures, so the mask fragment is number 2.
    EXPECT_EQ(device().draws[1].pTexture1, device().textures[2].get());
    const auto* pPrev = reinterpret_cast<const SCustomVertex*>(device().buffers[0]->bytes.data());
    // 100 is 0x64: the number given to renderMask becomes the previous picture's alpha.
    EXPECT_EQ(pPrev[0].diffuse, 0x64FFFFFFu);

    // Without a shader the mask's frame draws the next picture by the fixed path at full opacity.
    p.reset();
    // From here device() means the device of this new renderer, whose records start empty.
    auto q = std::make_unique<CD3D9SlideShow>();
    ASSERT_TRUE(q->initialize(nullptr, 800, 600));
    ASSERT_TRUE(q->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    ASSERT_TRUE(q->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    ASSERT_TRUE(q->renderMask(10));
    ASSERT_EQ(device().draws.size(), 2);
    EXPECT_EQ(device().draws[1].ePath, platform::ESlideShowPath::FIXED);
    EXPECT_EQ(reinterpret_cast<const SCustomVertex*>(device().buffers[1]->bytes.data())[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(RendererTest, AFailedBeginSkipsTheFrameAndAFailingTileEndsIt)
{
    auto p = renderer(800, 600);
    const std::vector<quint32> v = pixels(100, 100);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(100, 100), {0, 0}));
    device().bFailBegin = true;
    device().operations.clear();
    // A begin that fails is not an error for the caller: the frame is dropped without drawing or
    // presenting, and render still returns true.
    EXPECT_TRUE(p->render({0, 0, 1.0f, 255}, {0, 0, 1.0f, 255}));
    EXPECT_EQ(device().operations, (QStringList{"clear", "begin"}));

    device().bFailBegin = false;
    // Buffer 1 belongs to the next picture's single tile, so the previous picture is drawn before
    // the failure.
    device().buffers[1]->bFailLock = true;
    device().operations.clear();
    EXPECT_FALSE(p->render({0, 0, 1.0f, 200}, {0, 0, 1.0f, 200}));
    // The scene is still closed after the failing tile, so begin and end stay paired, but the
    // incomplete frame is not presented.
    EXPECT_EQ(device().operations,
              (QStringList{"clear", "begin", "states", "lockBuffer", "draw", "lockBuffer", "end"}));
}

TEST_F(RendererTest, InitializeFailsWithoutADeviceAndLogsEachFailedCall)
{
    CLoggingSwitch logging;
    {
        CMessageCapture capture;
        m_factory.bNone = true;
        CD3D9SlideShow renderer;
        EXPECT_FALSE(renderer.initialize(nullptr, 800, 600));
        // Having no device at all is reported by the return value alone, without a log line.
        EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('\n').toStdString();
        m_factory.bNone = false;
    }

    struct SCase
    {
        // fnPrepare arms one failure on the new device and fnRun reaches it. An empty fnRun means
        // that initialize itself has to fail.
        std::function<void(Device&)> fnPrepare;
        std::function<void(CD3D9SlideShow&)> fnRun;
        const char* szText;
    };
    const std::vector<quint32> v = pixels(64, 64);
    auto load = [&v](CD3D9SlideShow& r) { r.addPicture(v.data(), sizeOf(64, 64), {0, 0}); };
    // Loads twice to fill both slots, then draws a frame, because vertex buffers are locked while
    // drawing and not while loading.
    auto draw = [&load](CD3D9SlideShow& r)
    {
        load(r);
        load(r);
        r.render({0, 0, 1.0f, 1}, {0, 0, 1.0f, 1});
    };
    // The texts are compared literally with the log, including the spelling of the call between
    // the # signs, so a change in the renderer's wording has to be repeated here.
    const SCase cases[] = {
        {[](Device& d) { d.bFailCaps = true; },
         {},
         "DirectX function #g_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)# failed"},
        {[](Device& d) { d.bFailDevice = true; },
         {},
         "DirectX function #g_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, "
         "D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &g_pDevice)# failed"},
        {[](Device& d) { d.bFailShader = true; }, [](CD3D9SlideShow& r) { EXPECT_FALSE(r.setPixelShader("x")); },
         "DirectX function #g_pDevice->CreatePixelShader((DWORD*)pPixShader, &m_pPixShader)# failed"},
        {[](Device& d) { d.nFailBuffer = 1; }, load,
         "DirectX function #g_pDevice->CreateVertexBuffer(6 * sizeof(SCustomVertex), D3DUSAGE_WRITEONLY, "
         "SCustomVertex::FVF, D3DPOOL_MANAGED, &m_pVB, 0)# failed"},
        {[](Device& d) { d.nFailTexture = 1; }, load,
         "DirectX function #g_pDevice->CreateTexture(uWidth, uHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, "
         "&pDstTex, 0)# failed"},
        {[](Device& d) { d.nFailTextureLock = 1; }, load,
         "DirectX function #pDstTex->LockRect(0, &lockedRect, 0, 0)# failed"},
        {[](Device& d) { d.nFailTextureUnlock = 1; }, load, "DirectX function #pDstTex->UnlockRect(0)# failed"},
        {[](Device& d) { d.nFailBufferLock = 1; }, draw,
         "DirectX function #m_pVB->Lock(0, 0, (void**)&pVB, 0)# failed"},
        {[](Device& d) { d.nFailBufferUnlock = 1; }, draw, "DirectX function #m_pVB->Unlock()# failed"},
    };
    for (const SCase& c : cases)
    {
        // A fresh capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        CMessageCapture capture;
        m_factory.fnPrepare = c.fnPrepare;
        CD3D9SlideShow renderer;
        const bool bInit = renderer.initialize(nullptr, 800, 600);
        if (c.fnRun)
        {
            ASSERT_TRUE(bInit);
            c.fnRun(renderer);
        }
        else
        {
            EXPECT_FALSE(bInit);
        }
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.szText))) << c.szText << "\n"
                                                                     << capture.lines().join('\n').toStdString();
    }
}

TEST_F(RendererTest, TheDestructorReleasesEverythingThenTheDevice)
{
    auto p = renderer(1280, 720);
    // Shared with the device and taken before the reset, because they are read after the device is
    // gone.
    std::shared_ptr<bool> pDeleted = device().pDeleted;
    std::shared_ptr<int> pLive = device().pLiveAtDelete;
    const std::vector<quint32> v = pixels(2500, 1300);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    ASSERT_TRUE(p->setPixelShader("code"));
    p->setMask(nullptr, sizeOf(0, 0));
    // Two pictures of six tiles with a texture and a buffer each, six mask fragments for the next
    // picture alone, and one shader: 31 objects.
    EXPECT_EQ(device().liveObjects(), 6 * 2 + 6 * 2 + 6 + 1);
    p.reset();
    EXPECT_TRUE(*pDeleted);
    // The count was stored at the moment the device was deleted, so zero proves that textures,
    // buffers and shader went before it.
    EXPECT_EQ(*pLive, 0);
}

// Two renderers alive at once (a transition's renderer made, or failing to start, while another still holds
// one): each draws on the device it made and releases that one alone.
TEST_F(RendererTest, TwoRenderersAliveAtOnceEachKeepTheirOwnDevice)
{
    const std::vector<quint32> v = pixels(640, 360);
    auto pFirst = renderer(640, 360);
    // Kept as a pointer because device() changes its meaning as soon as the second renderer is
    // made.
    Device* pFirstDevice = &device();
    ASSERT_EQ(pFirst->device(), pFirstDevice);
    std::shared_ptr<bool> pFirstDeleted = pFirstDevice->pDeleted;
    ASSERT_TRUE(pFirst->addPicture(v.data(), sizeOf(640, 360), {0, 0}));

    {
        auto pSecond = renderer(640, 360);
        ASSERT_NE(pSecond->device(), pFirst->device());
        std::shared_ptr<bool> pSecondDeleted = device().pDeleted;
        std::shared_ptr<int> pSecondLive = device().pLiveAtDelete;
        ASSERT_TRUE(pSecond->addPicture(v.data(), sizeOf(640, 360), {0, 0}));
        // One tile of 640 x 360, so one texture and one buffer.
        EXPECT_EQ(device().liveObjects(), 2);
        pSecond.reset();
        EXPECT_TRUE(*pSecondDeleted);
        EXPECT_EQ(*pSecondLive, 0);
    }
    // One that cannot get a device at all leaves the first one's alone too.
    m_factory.bNone = true;
    {
        CD3D9SlideShow none;
        EXPECT_FALSE(none.initialize(nullptr, 640, 360));
        EXPECT_EQ(none.device(), nullptr);
    }
    m_factory.bNone = false;

    // The first still draws its picture on its own device, and releases it at its end.
    EXPECT_FALSE(*pFirstDeleted);
    // Neither the second renderer's end nor the failed start has touched the first one's texture
    // and buffer.
    EXPECT_EQ(pFirstDevice->liveObjects(), 2);
    pFirstDevice->operations.clear();
    EXPECT_TRUE(pFirst->render({0, 0, 1.0f, 255}, {0, 0, 1.0f, 255}));
    // One picture was added, so the previous slot has nothing to draw, and render still succeeds.
    EXPECT_EQ(pFirstDevice->operations.count(QStringLiteral("draw")), 1);
    pFirst.reset();
    EXPECT_TRUE(*pFirstDeleted);
}

TEST_F(RendererTest, BadPicturesAndFailingTilesKeepWhatWasMade)
{
    // The third of six textures fails: tiles 1 and 2 stay and draw.
    m_factory.fnPrepare = [](Device& d) { d.nFailTexture = 3; };
    auto p = renderer(2500, 1300);
    const std::vector<quint32> v = pixels(2500, 1300);
    EXPECT_FALSE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    // A failed load still takes the next slot with the tiles finished so far; the caller learns of
    // it from the return value.
    EXPECT_EQ(p->nextPicture()->tiles().size(), 2u);
    device().operations.clear();
    EXPECT_TRUE(p->render({0, 0, 1.0f, 255}, {0, 0, 1.0f, 255}));
    EXPECT_EQ(device().operations.count(QStringLiteral("draw")), 2);

    // A 0 x 0 picture makes no tile.
    const quint32 nWord = 0;
    // The address of a real word is passed because null pixels are refused. An empty picture
    // counts as success and replaces the next one.
    EXPECT_TRUE(p->addPicture(&nWord, sizeOf(0, 0), {0, 0}));
    EXPECT_TRUE(p->nextPicture()->tiles().empty());

    // A vertex buffer that cannot be made ends the loading as a texture does.
    device().nFailBuffer = int(device().buffers.size()) + 2;
    // The armed buffer is the second to come, so the first tile is complete and the second is
    // dropped.
    EXPECT_FALSE(p->addPicture(v.data(), sizeOf(2500, 1300), {0, 0}));
    EXPECT_EQ(p->nextPicture()->tiles().size(), 1u);
}
} // namespace

namespace
{
// The OpenGL device's check of a context: desktop 2.1 or later, or ES 2.0, with shaders; no context at all,
// as on the offscreen platform without a display, is no device and the renderer does not start.
TEST(SlideShowGLContextTest, OnlyAUsableContextMakesADevice)
{
    struct SCase
    {
        platform::SGLContextInfo info;
        bool bUsable;
    };
    // The rows sit on both sides of each limit: desktop 2.0 against 2.1, ES 1.1 against 2.0, and a
    // 4.5 context that fails for its missing shaders alone.
    const SCase cases[] = {
        {{false, false, 0, 0, false, {}, {}}, false}, {{true, false, 2, 0, true, {}, {}}, false},
        {{true, false, 2, 1, true, {}, {}}, true},    {{true, false, 4, 5, false, {}, {}}, false},
        {{true, false, 3, 3, true, {}, {}}, true},    {{true, true, 2, 0, true, {}, {}}, true},
        {{true, true, 1, 1, true, {}, {}}, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(platform::g_isUsableSlideShowContext(c.info), c.bUsable)
            << c.info.bContext << c.info.bES << c.info.nMajor << "." << c.info.nMinor << c.info.bShaders;

    // The probe replaces what the real context would report, so the refusal does not depend on the
    // machine's driver. Desktop 2.0 is just below the limit.
    platform::g_setSlideShowGLProbe([] { return platform::SGLContextInfo{true, false, 2, 0, true, {}, {}}; });
    platform::CSlideShowSurface surface;
    {
        CD3D9SlideShow renderer;
        EXPECT_FALSE(renderer.initialize(&surface, 640, 480));
        // Accepts either no device object or one that holds no device.
        EXPECT_FALSE(renderer.device() && renderer.device()->hasDevice());
    }
    // Resets the probe for later tests, after the renderer's block has ended.
    platform::g_setSlideShowGLProbe({});
    EXPECT_EQ(platform::g_slideShowGLObjects(), 0);
}

// A new surface size reaches both pictures, and the next frame writes every vertex again.
TEST_F(RendererTest, TheSurfacesNewSizeReachesThePicturesAndTheirVertices)
{
    auto p = renderer(1280, 720);
    const std::vector<quint32> v = pixels(640, 360);
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(640, 360), {0, 0}));
    ASSERT_TRUE(p->addPicture(v.data(), sizeOf(640, 360), {0, 0}));
    const SD3D9PictureState state{0, 0, 1.0f, 255};
    ASSERT_TRUE(p->render(state, state));
    // The renderer hangs this callback on its device at initialisation; the test calls it in the
    // surface's place.
    ASSERT_TRUE(device().fnResized);
    device().fnResized(1920, 1080);
    EXPECT_FLOAT_EQ(p->screenSize().width, 1920.0f);
    EXPECT_FLOAT_EQ(p->nextPicture()->aspect().x, 1.0f / 3.0f);
    ASSERT_TRUE(p->render(state, state));
    // The state is the same as before, so this second lock comes from the new size alone: a resize
    // has to make the written vertices stale.
    EXPECT_EQ(device().buffers[1]->nLocks, 2);
    const auto* pV = reinterpret_cast<const SCustomVertex*>(device().buffers[1]->bytes.data());
    // The picture is not enlarged, so it covers 640 / 1920 of the width and its left edge moves
    // from -0.5 to -1/3.
    EXPECT_NEAR(pV[0].x, -1.0f / 3.0f, 1e-6);
}

TEST_F(RendererTest, APreparedPictureIsTakenOverByTheAddOfTheSamePixels)
{
    // Equal contents at different addresses: a prepared picture is recognised by its pixel
    // pointer, not by comparing pixels.
    const std::vector<quint32> a = pixels(2500, 1300);
    const std::vector<quint32> b = pixels(2500, 1300);
    // A place off the centre, because preparing takes no position: the add that takes the picture
    // over has to supply it to every tile.
    const SD3D9CoordXY pos{0.25f, -0.125f};
    const SD3D9PictureState state{0.1f, 0.05f, 1.2f, 200};
    // What a load at that place gives.
    std::vector<std::vector<SCustomVertex>> loaded;
    {
        // Loads directly at the place and keeps each tile's six vertices as the reference. The
        // block ends this renderer before the one under test is made.
        auto pLoaded = renderer(1920, 1080);
        ASSERT_TRUE(pLoaded->addPicture(b.data(), sizeOf(2500, 1300), pos));
        for (CD3D9Tile* pTile : pLoaded->nextPicture()->tiles())
        {
            loaded.emplace_back(6);
            pTile->vertices(state, loaded.back().data());
        }
    }
    auto p = renderer(1920, 1080);
    ASSERT_TRUE(p->addPicture(a.data(), sizeOf(2500, 1300), {0, 0}));
    // Stands for the owner of the pixels. Its use count shows whether the renderer holds a share,
    // which it needs while a prepared picture waits.
    auto pKeep = std::make_shared<int>(0);
    ASSERT_TRUE(p->preparePicture(b.data(), sizeOf(2500, 1300), pKeep));
    EXPECT_EQ(p->preparedPixels(), b.data());
    const size_t nMade = device().textures.size();
    // Other pixels, even equal ones at another address, are loaded: the prepared picture waits.
    const std::vector<quint32> c = pixels(2500, 1300);
    ASSERT_TRUE(p->addPicture(c.data(), sizeOf(2500, 1300), {0, 0}));
    EXPECT_EQ(device().textures.size(), nMade + 6);
    EXPECT_EQ(p->preparedPixels(), b.data());
    ASSERT_TRUE(p->addPicture(b.data(), sizeOf(2500, 1300), pos));
    // No texture was made for this add: the six prepared ones moved into the next slot, which is
    // the point of preparing.
    EXPECT_EQ(device().textures.size(), nMade + 6);
    EXPECT_EQ(p->preparedPixels(), nullptr);
    EXPECT_EQ(pKeep.use_count(), 1) << "the renderer still holds the prepared pixels";
    // Placed and drawn exactly as the loaded one.
    const auto& tiles = p->nextPicture()->tiles();
    ASSERT_EQ(tiles.size(), loaded.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        std::vector<SCustomVertex> v(6);
        tiles[i]->vertices(state, v.data());
        // Compares bytes, so even a rounding difference between placing late and loading in place
        // fails. The vertex has no padding that could differ.
        EXPECT_EQ(std::memcmp(v.data(), loaded[i].data(), 6 * sizeof(SCustomVertex)), 0) << "tile " << i;
    }
    // A second preparation lets the first one's textures go; the renderer lets the last one go with it.
    ASSERT_TRUE(p->preparePicture(c.data(), sizeOf(2500, 1300), pKeep));
    ASSERT_TRUE(p->preparePicture(a.data(), sizeOf(2500, 1300), pKeep));
    // The first texture made after the two adds belongs to the preparation of c, which the
    // preparation of a replaced.
    EXPECT_TRUE(device().textures[nMade + 6]->bReleased);
    EXPECT_FALSE(device().textures.back()->bReleased);
    // The test's own share and one for the waiting picture; a third would mean that the replaced
    // preparation kept its hold.
    EXPECT_EQ(pKeep.use_count(), 2);
    p.reset();
    EXPECT_EQ(pKeep.use_count(), 1);
}
} // namespace
