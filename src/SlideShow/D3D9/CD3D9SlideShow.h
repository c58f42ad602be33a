#pragma once

// The renderer of the accelerated slide show: a previous and a next picture drawn in that order onto a
// cleared frame, each with its own offset, scale and opacity, the next one possibly through the pixel
// shader that takes its opacity from a mask. Each renderer owns the device it makes, and its pictures draw
// on that one; the accelerated effects hand the renderer on from one transition to the next. GUI thread only.

#include <QByteArray>

#include "CD3D9Picture.h"

class QWidget;

namespace SLIDESHOW
{
class CD3D9SlideShow
{
public:
    CD3D9SlideShow();
    ~CD3D9SlideShow();
    CD3D9SlideShow(const CD3D9SlideShow&) = delete;
    CD3D9SlideShow& operator=(const CD3D9SlideShow&) = delete;

    // Makes the device for the surface; its size is taken here, once.
    bool initialize(QWidget* pSurface, unsigned long nWidth, unsigned long nHeight);
    bool setPixelShader(const QByteArray& code);
    void setClearColor(quint32 nArgb) { m_clearColor = nArgb; }
    void setScreenSize(unsigned nWidth, unsigned nHeight);
    // Shifts the pictures: the previous one goes, the next becomes the previous one (textures and all), the
    // new one is the next. Null pixels change nothing and answer false.
    bool addPicture(const quint32* pPixels, const SD3D9SizeF& size, const SD3D9CoordXY& pos);
    void setMask(const quint32* pPixels, const SD3D9SizeF& size);
    bool render(const SD3D9PictureState& prev, const SD3D9PictureState& next,
                platform::ISlideShowPixelShader* pShader = nullptr);
    bool renderMask(unsigned char alpha);

    CD3D9Picture* prevPicture() const { return m_pPrevPicture; }
    CD3D9Picture* nextPicture() const { return m_pNextPicture; }
    platform::ISlideShowPixelShader* pixelShader() const { return m_pPixShader; }
    quint32 clearColor() const { return m_clearColor; }
    // The device made by initialize(), null before or when none could be made.
    platform::ISlideShowDevice* device() const { return m_pDevice; }
    SD3D9SizeF screenSize() const { return m_screenSize; }

private:
    platform::ISlideShowDevice* m_pDevice = nullptr;
    CD3D9Picture* m_pPrevPicture = nullptr;
    CD3D9Picture* m_pNextPicture = nullptr;
    SD3D9SizeF m_screenSize;
    quint32 m_clearColor = 0xff336699u;
    platform::ISlideShowPixelShader* m_pPixShader = nullptr;
};
} // namespace SLIDESHOW
