#pragma once

// The slide-show device over OpenGL (see SlideShowDevice.h) and the surface it draws into. The device keeps
// every texture and vertex buffer on the CPU side and uploads them itself, in the surface's context, when
// the surface paints; the renderer's frame, from clear to present, is recorded and drawn by paintGL, so no
// GL call happens outside the surface's own context. The surface may be hidden (it has no context yet) when
// the device is made. Blending touches only the colour channels: the surface stays opaque. GUI thread.

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QString>
#include <QTimer>

#include <functional>

namespace platform
{
class ISlideShowDevice;
class CSlideShowGLDevice;

// What a context offers, as the device checks it.
struct SGLContextInfo
{
    bool bContext = false; // a context could be made at all
    bool bES = false;
    int nMajor = 0;
    int nMinor = 0;
    bool bShaders = false;
    QString strVersion;
    QString strRenderer;
};

// Desktop OpenGL 2.1 or later, or OpenGL ES 2.0 or later, with shader programs.
bool g_isUsableSlideShowContext(const SGLContextInfo& info);
// Replaces the probe of this machine's context while set (a test stands for a machine without one).
void g_setSlideShowGLProbe(std::function<SGLContextInfo()> fnProbe);
// This machine (or the probe put in place) gives a context the slide show can draw with: only then is an
// OpenGL surface worth making (a window system without OpenGL cannot even host one).
bool g_canMakeSlideShowSurface();
// Makes the top-level window able to host a surface from its creation on, before it is first shown: a window
// that gains its first OpenGL child while shown is made anew by Qt, and a window manager takes the new one
// for a plain window (a full-screen state is lost). Nothing without a usable context.
void g_prepareWindowForSlideShowSurface(QWidget* pTopLevel);
// GL textures, buffers and programs of the slide show alive in any context.
int g_slideShowGLObjects();

// A new device over OpenGL; it draws into a CSlideShowSurface given to createDevice.
ISlideShowDevice* g_createSlideShowGLDevice();

class CSlideShowSurface : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit CSlideShowSurface(QWidget* pParent = nullptr);
    ~CSlideShowSurface() override;

    // Whether a device's presented frame is there for the next paint.
    bool hasFrame() const;
    // Draws what the next paint would draw into the surface's framebuffer now and waits for the GL to finish
    // (timing runs); false without a context.
    bool drawNowAndFinish();
    // Frames wait for the display's retrace (1, the default) or not (0); before the first show only.
    void setSwapInterval(int nInterval);
    // Presented frames are shown at most once per nMs (0, the default: at once). Composing the window takes
    // a software renderer a good part of a clock tick at full screen: a transition that presents faster than
    // the clock (the mask on its own timer besides it) must not make the window compose more often, or the
    // clock's ticks come late.
    void setMinFrameInterval(int nMs);
    int minFrameInterval() const { return m_nMinFrameMs; }
    // A device's frame is ready: paints now, or once the least interval since the last frame has gone.
    void requestFrame();

signals:
    // A frame of the device was drawn by paintGL.
    void signal_framePainted();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    // What a paint shows without a device frame (with the context current): black here.
    virtual void paintWithoutFrame();

private:
    friend class CSlideShowGLDevice;
    CSlideShowGLDevice* m_pDevice = nullptr;
    int m_nMinFrameMs = 0;
    QElapsedTimer m_lastFrame;
    QTimer m_oFrameTimer;
};
} // namespace platform
