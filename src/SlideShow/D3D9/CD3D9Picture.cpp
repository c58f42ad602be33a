/*
 * Cuts a 32-bit picture into quads on a slide show device and draws them with or without a mask
 * shader. Loading fixes the size and position, works out the aspect and then builds the tiles, so
 * a mask can only be set after a load. Each draw hands one state to the tiles in turn, and a tile
 * rewrites its vertices only when that state or its aspect has changed. The picture owns its
 * tiles, and each tile releases its own buffer and textures.
 */
#include "CD3D9Picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/CLogger.h"

using namespace platform;

namespace
{
constexpr int c_nMaxTile = 1024;

void logFailed(const char* szCall)
{
    LOG(1, "DirectX function #%s# failed", szCall);
}
} // namespace

// ---- CD3D9Tile ----

CD3D9Tile::~CD3D9Tile()
{
    if (m_pVB)
        m_pVB->release();
    if (m_pMaskTex)
        m_pMaskTex->release();
    if (m_pTex)
        m_pTex->release();
}

bool CD3D9Tile::initialize(const SD3D9Fragment& fragment, const SD3D9CoordXY& center, const SD3D9Aspect& aspect)
{
    if (!fragment.pImage || !m_pDevice)
        return false;
    m_size = {fragment.width, fragment.height};
    m_ptOrigin[0] = fragment.x;
    m_ptOrigin[1] = fragment.y;
    m_ptCenter = center;
    // The picture is 2 units wide, so a tile's share of it is also the tile's half width in those
    // units: 1024 of 1500 pixels gives 0.683.
    m_relSize = {fragment.width / fragment.imageWidth, fragment.height / fragment.imageHeight};
    m_aspect = aspect;
    m_pVB = m_pDevice->createVertexBuffer(6 * sizeof(SCustomVertex));
    if (!m_pVB)
    {
        logFailed("g_pDevice->CreateVertexBuffer(6 * sizeof(SCustomVertex), D3DUSAGE_WRITEONLY, SCustomVertex::FVF, "
                  "D3DPOOL_MANAGED, &m_pVB, 0)");
        return false;
    }
    return _copyTexRect(fragment, m_pTex);
}

void CD3D9Tile::setAspect(const SD3D9Aspect& aspect)
{
    // The aspect is not part of the state that _updateVB compares, so a change has to be flagged
    // separately.
    if (aspect.x != m_aspect.x || aspect.y != m_aspect.y)
        m_bStale = true;
    m_aspect = aspect;
}

void CD3D9Tile::move(const SD3D9CoordXY& offset)
{
    m_ptCenter.x += offset.x;
    m_ptCenter.y += offset.y;
}

bool CD3D9Tile::setMask(const SD3D9Fragment& fragment)
{
    if (m_pMaskTex)
    {
        m_pMaskTex->release();
        // Nulled at once, so that a failed copy does not leave the destructor a texture that was
        // already released.
        m_pMaskTex = nullptr;
    }
    return _copyTexRect(fragment, m_pMaskTex);
}

bool CD3D9Tile::_copyTexRect(const SD3D9Fragment& fragment, ISlideShowTexture*& rpTexture)
{
    if (!fragment.pImage || !m_pDevice)
        return false;
    const unsigned uWidth = static_cast<unsigned>(fragment.width);
    const unsigned uHeight = static_cast<unsigned>(fragment.height);
    ASSERT(uWidth > 0);
    ASSERT(uHeight > 0);
    ISlideShowTexture* pDstTex = m_pDevice->createTexture(uWidth, uHeight);
    if (!pDstTex)
    {
        logFailed("g_pDevice->CreateTexture(uWidth, uHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pDstTex, 0)");
        return false;
    }
    // Handed to the tile before the lock, so the destructor releases it even when a later step
    // fails.
    rpTexture = pDstTex;
    void* pBits = nullptr;
    int nPitch = 0;
    if (!pDstTex->lockRect(&pBits, &nPitch))
    {
        logFailed("pDstTex->LockRect(0, &lockedRect, 0, 0)");
        return false;
    }
    // A rounded mask fragment may reach a pixel past its image: only what lies inside is read.
    const int nImageWidth = static_cast<int>(fragment.imageWidth);
    const int nImageHeight = static_cast<int>(fragment.imageHeight);
    // With x = 600, a width of 401 and an image 1000 wide, min(401, 400) copies 400 pixels per
    // row.
    const int nCopyWidth = std::min(int(uWidth), nImageWidth - fragment.x);
    const int nCopyHeight = std::min(int(uHeight), nImageHeight - fragment.y);
    for (int i = 0; fragment.x >= 0 && fragment.y >= 0 && nCopyWidth > 0 && i < nCopyHeight; ++i)
    {
        const quint32* pSrc = fragment.pImage + qint64(fragment.y + i) * nImageWidth + fragment.x;
        // Copied row by row because the texture's pitch need not equal the row length. The source
        // offset is in pixels, the target offset in bytes.
        std::memcpy(static_cast<unsigned char*>(pBits) + qint64(i) * nPitch, pSrc, size_t(nCopyWidth) * 4);
    }
    if (!pDstTex->unlockRect())
    {
        logFailed("pDstTex->UnlockRect(0)");
        return false;
    }
    return true;
}

// The centre is scaled together with the half size, so the picture grows about the window's centre
// and its tiles stay joined. For a width of 1500 at scale and aspect 1, the first tile runs from
// -1 to 0.365 and the second from 0.365 to 1.
void CD3D9Tile::vertices(const SD3D9PictureState& state, SCustomVertex* pOut) const
{
    const float cx = m_ptCenter.x + state.x;
    const float cy = m_ptCenter.y + state.y;
    const float sx = state.scale * m_aspect.x;
    const float sy = state.scale * m_aspect.y;
    const float rx = m_relSize.width;
    const float ry = m_relSize.height;
    const float left = cx * sx - rx * sx;
    const float right = cx * sx + rx * sx;
    const float top = cy * sy + ry * sy;
    const float bottom = cy * sy - ry * sy;
    // The opacity goes into the top byte over white: alpha 128 gives 0x80FFFFFF.
    const quint32 diffuse = (quint32(state.alpha) << 24) | 0x00FFFFFFu;
    // Each row is x, y, u, v. y grows upwards but v downwards, so the bottom corners have v = 1.
    // Both texture sets get the same u and v, which lays the tile's mask exactly over its picture.
    const float corners[6][4] = {{left, bottom, 0, 1}, {left, top, 0, 0},  {right, top, 1, 0},
                                 {left, bottom, 0, 1}, {right, top, 1, 0}, {right, bottom, 1, 1}};
    for (int i = 0; i < 6; ++i)
        pOut[i] = {corners[i][0], corners[i][1], 1.0f,          diffuse,
                   corners[i][2], corners[i][3], corners[i][2], corners[i][3]};
}

bool CD3D9Tile::_updateVB(const SD3D9PictureState& state)
{
    if (state == m_lastState && !m_bStale)
        return true;
    m_bStale = false;
    // Taken before the lock: a fill that failed is not tried again for the same state.
    m_lastState = state;
    if (!m_pVB)
        return false;
    void* pVB = nullptr;
    if (!m_pVB->lock(&pVB))
    {
        logFailed("m_pVB->Lock(0, 0, (void**)&pVB, 0)");
        return false;
    }
    vertices(state, static_cast<SCustomVertex*>(pVB));
    if (!m_pVB->unlock())
    {
        logFailed("m_pVB->Unlock()");
        return false;
    }
    return true;
}

bool CD3D9Tile::render(const SD3D9PictureState& state)
{
    if (!_updateVB(state) || !m_pDevice)
        return false;
    // renderWithShader leaves its shader and mask texture set on the shared device, so both are
    // cleared before a plain draw.
    m_pDevice->setPixelShader(nullptr);
    m_pDevice->setTexture(1, nullptr);
    m_pDevice->setStreamSource(m_pVB, sizeof(SCustomVertex));
    m_pDevice->setTexture(0, m_pTex);
    m_pDevice->drawTriangleList(ESlideShowPath::FIXED, 0, 2);
    return true;
}

bool CD3D9Tile::renderWithShader(const SD3D9PictureState& state, ISlideShowPixelShader* pShader)
{
    if (!_updateVB(state) || !m_pDevice)
        return false;
    m_pDevice->setTexture(0, m_pTex);
    m_pDevice->setTexture(1, m_pMaskTex);
    m_pDevice->setPixelShader(pShader);
    m_pDevice->setStreamSource(m_pVB, sizeof(SCustomVertex));
    m_pDevice->drawTriangleList(ESlideShowPath::SHADER, 0, 2);
    return true;
}

// ---- CD3D9Picture ----

CD3D9Picture::~CD3D9Picture()
{
    clear();
}

void CD3D9Picture::clear()
{
    for (CD3D9Tile* pTile : m_tiles)
        delete pTile;
    m_tiles.clear();
}

bool CD3D9Picture::load(const SD3D9SizeF& screenSize, const quint32* pPixels, const SD3D9SizeF& size,
                        const SD3D9CoordXY& pos)
{
    m_size = size;
    m_ptPos = pos;
    // Needs m_size, which is therefore stored first, and must come before _createTiles, which
    // passes the aspect to each new tile.
    setScreenSize(screenSize);
    return _createTiles(pPixels);
}

void CD3D9Picture::moveTo(const SD3D9CoordXY& pos)
{
    // Tile centres already include the old position, so only the difference is added: from 0.5 to
    // 0.2 each moves by -0.3.
    for (CD3D9Tile* pTile : m_tiles)
        pTile->move(SD3D9CoordXY{pos.x - m_ptPos.x, pos.y - m_ptPos.y});
    m_ptPos = pos;
}

void CD3D9Picture::setScreenSize(const SD3D9SizeF& screenSize)
{
    m_screenSize = screenSize;
    _calcAspect();
}

void CD3D9Picture::_calcAspect()
{
    const float W = m_screenSize.width;
    const float H = m_screenSize.height;
    const float w = m_size.width;
    const float h = m_size.height;
    if (w > W || h > H)
    {
        // The height is stretched by the window's ratio so that both axes compare in the window's
        // normalised units. A 4000 x 3000 picture in 1920 x 1080 gives a = 5333, k = 0.2025, w2 =
        // 810 and h2 = 1080, so the aspect is 0.75 x 1, or 1440 x 1080 pixels.
        const float a = h * (W / H);
        const float k = std::min(W / w, H / a);
        const float w2 = w * k;
        const float h2 = a * k;
        const float m = std::max(w2, h2);
        m_aspect = {w2 / m, h2 / m};
    }
    else
    {
        // A 960 x 540 picture in a 1920 x 1080 window gets 0.5 x 0.5.
        m_aspect = {w / W, h / H};
    }
    for (CD3D9Tile* pTile : m_tiles)
        pTile->setAspect(m_aspect);
}

bool CD3D9Picture::_createTiles(const quint32* pPixels)
{
    if (!pPixels)
        return false;
    clear();
    const float w = m_size.width;
    const float h = m_size.height;
    int rx = static_cast<int>(w);
    int ry = static_cast<int>(h);
    // rx and ry count the pixels still to cover, column by column. A width of 1500 goes 1500, 476,
    // -548 and so gives tiles of 1024 and 476.
    while (rx > 0)
    {
        while (ry > 0)
        {
            const int tw = std::min(rx, c_nMaxTile);
            const int th = std::min(ry, c_nMaxTile);
            const int ox = static_cast<int>(w - rx);
            const int oy = static_cast<int>(h - ry);
            // The tile's middle pixel is mapped to -1..1, with y negated because rows run
            // downwards: the second tile of 1500 has 2 * (1024 + 238) / 1500 - 1 = 0.683.
            const SD3D9CoordXY center{2.0f * ((w - rx + tw / 2.0f) / w) - 1.0f,
                                      -(2.0f * ((h - ry + th / 2.0f) / h) - 1.0f)};
            const SD3D9Fragment fragment{pPixels, w, h, float(tw), float(th), ox, oy};
            auto* pTile = new CD3D9Tile(m_pDevice);
            if (!pTile->initialize(fragment, center, m_aspect))
            {
                // Only the failed tile is deleted here; those already in m_tiles stay until the
                // next clear.
                delete pTile;
                return false;
            }
            pTile->move(m_ptPos);
            m_tiles.push_back(pTile);
            ry -= c_nMaxTile;
        }
        // Each column starts again at the full height; otherwise the inner loop would not run for
        // the second one.
        ry = static_cast<int>(h);
        rx -= c_nMaxTile;
    }
    return true;
}

void CD3D9Picture::setMask(const quint32* pPixels, const SD3D9SizeF& size)
{
    std::vector<quint32> white;
    SD3D9SizeF maskSize = size;
    if (!pPixels)
    {
        const int nWidth = std::min(static_cast<int>(m_size.width), c_nMaxTile);
        const int nHeight = std::min(static_cast<int>(m_size.height), c_nMaxTile);
        if (nWidth <= 0 || nHeight <= 0)
            return;
        // The buffer is declared outside this block because pPixels points into it until the last
        // tile is done.
        white.assign(size_t(nWidth) * size_t(nHeight), 0xFFFFFFFFu);
        pPixels = white.data();
        maskSize = {float(nWidth), float(nHeight)};
    }
    // These factors turn picture pixels into mask pixels. A mask 750 wide over a picture of 1500
    // gives 0.5, so the tile at 1024 with width 476 reads 238 mask pixels from 512.
    const float kx = maskSize.width / m_size.width;
    const float ky = maskSize.height / m_size.height;
    for (CD3D9Tile* pTile : m_tiles)
    {
        const SD3D9Fragment fragment{pPixels,
                                     maskSize.width,
                                     maskSize.height,
                                     float(int(pTile->size().width * kx + 0.5f)),
                                     float(int(pTile->size().height * ky + 0.5f)),
                                     int(pTile->origin().x() * kx),
                                     int(pTile->origin().y() * ky)};
        if (!pTile->setMask(fragment))
            break;
    }
}

// The first tile that fails ends the draw, with the tiles before it already submitted.
bool CD3D9Picture::render(const SD3D9PictureState& state)
{
    for (CD3D9Tile* pTile : m_tiles)
    {
        if (!pTile->render(state))
            return false;
    }
    return true;
}

bool CD3D9Picture::renderWithShader(const SD3D9PictureState& state, ISlideShowPixelShader* pShader)
{
    for (CD3D9Tile* pTile : m_tiles)
    {
        if (!pTile->renderWithShader(state, pShader))
            return false;
    }
    return true;
}
