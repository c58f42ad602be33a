#pragma once

// One picture of the accelerated slide show, cut into tiles of at most 1024 x 1024 pixels, each a
// textured quad with its own texture, its mask texture and six vertices. The whole picture spans -1..1 on
// both axes (y upwards) before its aspect shrinks it into the window: letterboxed when it is larger than
// the window, at its own pixel size when smaller. All arithmetic is in float. GUI thread only.

#include <vector>

#include <QPoint>

#include "platform/SlideShowDevice.h"

// The vertex format: position, diffuse colour, two sets of texture coordinates (32 bytes).
struct SCustomVertex
{
    static constexpr unsigned FVF = 0x242;
    float x, y, z;
    quint32 diffuse;
    float tu0, tv0;
    float tu1, tv1;
};
static_assert(sizeof(SCustomVertex) == 32);

// How a picture is drawn in one frame: an offset added to every tile centre (normalised units), a scale and
// an opacity.
struct SD3D9PictureState
{
    float x = 0;
    float y = 0;
    float scale = 0;
    unsigned char alpha = 0;
    bool operator==(const SD3D9PictureState& o) const
    {
        return x == o.x && y == o.y && scale == o.scale && alpha == o.alpha;
    }
};

// A rectangle to copy out of a 32-bit image whose rows follow each other width pixels apart.
struct SD3D9Fragment
{
    const quint32* pImage = nullptr;
    float imageWidth = 0;
    float imageHeight = 0;
    float width = 0;
    float height = 0;
    int x = 0;
    int y = 0;
};

struct SD3D9CoordXY
{
    float x = 0;
    float y = 0;
};

struct SD3D9Aspect
{
    float x = 0;
    float y = 0;
};

struct SD3D9SizeF
{
    float width = 0;
    float height = 0;
};

// A tile draws on the device of the renderer whose picture made it.
class CD3D9Tile
{
public:
    explicit CD3D9Tile(platform::ISlideShowDevice* pDevice) : m_pDevice(pDevice) {}
    ~CD3D9Tile();
    CD3D9Tile(const CD3D9Tile&) = delete;
    CD3D9Tile& operator=(const CD3D9Tile&) = delete;

    bool initialize(const SD3D9Fragment& fragment, const SD3D9CoordXY& center, const SD3D9Aspect& aspect);
    // A new aspect makes the next draw write the vertices again, whatever its state.
    void setAspect(const SD3D9Aspect& aspect);
    void move(const SD3D9CoordXY& offset);
    bool setMask(const SD3D9Fragment& fragment);
    bool render(const SD3D9PictureState& state);
    bool renderWithShader(const SD3D9PictureState& state, platform::ISlideShowPixelShader* pShader);

    QPoint origin() const { return QPoint(m_ptOrigin[0], m_ptOrigin[1]); }
    SD3D9SizeF size() const { return m_size; }
    SD3D9CoordXY center() const { return m_ptCenter; }
    SD3D9Aspect aspect() const { return m_aspect; }
    SD3D9SizeF relSize() const { return m_relSize; }
    bool hasMask() const { return m_pMaskTex != nullptr; }
    // The six vertices for a state, as _updateVB writes them.
    void vertices(const SD3D9PictureState& state, SCustomVertex* pOut) const;

private:
    bool _copyTexRect(const SD3D9Fragment& fragment, platform::ISlideShowTexture*& rpTexture);
    bool _updateVB(const SD3D9PictureState& state);

    platform::ISlideShowDevice* m_pDevice = nullptr;
    platform::ISlideShowTexture* m_pTex = nullptr;
    platform::ISlideShowTexture* m_pMaskTex = nullptr;
    platform::ISlideShowVertexBuffer* m_pVB = nullptr;
    SD3D9SizeF m_size;
    SD3D9CoordXY m_ptCenter;
    SD3D9Aspect m_aspect;
    SD3D9SizeF m_relSize;
    SD3D9PictureState m_lastState;
    bool m_bStale = false;
    int m_ptOrigin[2] = {0, 0};
};

// A picture's tiles are made on the device it is given (its renderer's, null while there is none).
class CD3D9Picture
{
public:
    explicit CD3D9Picture(platform::ISlideShowDevice* pDevice) : m_pDevice(pDevice) {}
    ~CD3D9Picture();
    CD3D9Picture(const CD3D9Picture&) = delete;
    CD3D9Picture& operator=(const CD3D9Picture&) = delete;

    bool load(const SD3D9SizeF& screenSize, const quint32* pPixels, const SD3D9SizeF& size, const SD3D9CoordXY& pos);
    void setScreenSize(const SD3D9SizeF& screenSize);
    // Places the tiles at another position, as a load there would have.
    void moveTo(const SD3D9CoordXY& pos);
    // Null pixels: a white mask of at most 1024 x 1024.
    void setMask(const quint32* pPixels, const SD3D9SizeF& size);
    bool render(const SD3D9PictureState& state);
    bool renderWithShader(const SD3D9PictureState& state, platform::ISlideShowPixelShader* pShader);
    void clear();
    // The device of tiles made from now on (the renderer's, once it has made it).
    void setDevice(platform::ISlideShowDevice* pDevice) { m_pDevice = pDevice; }

    const std::vector<CD3D9Tile*>& tiles() const { return m_tiles; }
    SD3D9Aspect aspect() const { return m_aspect; }
    SD3D9SizeF size() const { return m_size; }

private:
    void _calcAspect();
    bool _createTiles(const quint32* pPixels);

    platform::ISlideShowDevice* m_pDevice = nullptr;
    std::vector<CD3D9Tile*> m_tiles;
    SD3D9SizeF m_screenSize;
    SD3D9SizeF m_size;
    SD3D9CoordXY m_ptPos;
    SD3D9Aspect m_aspect;
};
