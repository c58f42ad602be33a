#pragma once

// The graphics device of the accelerated slide show: the one place that knows a graphics API. The renderer
// (src/SlideShow/D3D9) keeps its tiles, fitting and vertices as plain arithmetic and drives this small
// interface with the operations it was designed around: textures and vertex buffers it locks and fills,
// one pixel shader, a frame from clear to present, the states and the draw. The layer only answers; it
// knows no logger. Its implementation over OpenGL draws into a QOpenGLWidget surface; tests put a
// recording device in its place. GUI thread only.

#include <QByteArray>

#include <functional>

class QWidget;

namespace platform
{
class ISlideShowTexture
{
public:
    virtual ~ISlideShowTexture() = default;
    // The whole level: its first byte and the distance between rows in bytes.
    virtual bool lockRect(void** ppBits, int* pnPitch) = 0;
    virtual bool unlockRect() = 0;
    virtual void release() = 0;
};

class ISlideShowVertexBuffer
{
public:
    virtual ~ISlideShowVertexBuffer() = default;
    virtual bool lock(void** ppData) = 0;
    virtual bool unlock() = 0;
    virtual void release() = 0;
};

class ISlideShowPixelShader
{
public:
    virtual ~ISlideShowPixelShader() = default;
    virtual void release() = 0;
};

// One drawing pass of a tile: how its texture stages are combined.
enum class ESlideShowPath
{
    FIXED,  // texture 0 times the vertex colour, alpha likewise
    SHADER, // the pixel shader set over textures 0 and 1
};

class ISlideShowDevice
{
public:
    virtual ~ISlideShowDevice() = default;

    // The capabilities of the default adapter; false when it cannot be asked.
    virtual bool getDeviceCaps() = 0;
    // Makes the device for the surface, its back buffer w x h; false when there is none.
    virtual bool createDevice(QWidget* pSurface, unsigned nWidth, unsigned nHeight) = 0;
    virtual bool hasDevice() const = 0;
    // Called with the surface's new size whenever it changes after the device was made.
    virtual void setResizeHandler(std::function<void(unsigned, unsigned)> fnResized) = 0;

    // 32-bit BGRA textures (blue in the lowest byte), one level, kept on the CPU side and uploaded by the
    // device itself; null on failure.
    virtual ISlideShowTexture* createTexture(unsigned nWidth, unsigned nHeight) = 0;
    virtual ISlideShowVertexBuffer* createVertexBuffer(unsigned nBytes) = 0;
    virtual ISlideShowPixelShader* createPixelShader(const QByteArray& code) = 0;

    virtual void clear(quint32 nArgb) = 0;
    virtual bool beginScene() = 0;
    virtual void endScene() = 0;
    virtual void present() = 0;

    // Render states: culling off, lighting off, blending of the source alpha over one minus it.
    virtual void setRenderStates() = 0;
    virtual void setTexture(int nStage, ISlideShowTexture* pTexture) = 0;
    virtual void setPixelShader(ISlideShowPixelShader* pShader) = 0;
    virtual void setStreamSource(ISlideShowVertexBuffer* pBuffer, int nStride) = 0;
    // Triangles of the stream's vertices from nStart on, combined the path's way (linear filters, clamped).
    virtual void drawTriangleList(ESlideShowPath ePath, int nStart, int nTriangles) = 0;

    // Textures, buffers and shaders made and not yet released.
    virtual int liveObjects() const = 0;
    // Uploads the textures filled since their last upload now rather than at the frame that draws them
    // (nothing for a device that draws from its own copies).
    virtual void uploadNow() {}
};

// The device of this machine: the OpenGL one unless a test put its own factory in place (a factory that
// answers null stands for a machine without one).
ISlideShowDevice* g_createSlideShowDevice();
void g_setSlideShowDeviceFactory(std::function<ISlideShowDevice*()> fnFactory);
} // namespace platform
