#pragma once

// The renderer of the accelerated slide show: a previous and a next picture drawn in that order onto a
// cleared frame, each with its own offset, scale and opacity, the next one possibly through the pixel
// shader that takes its opacity from a mask. Each renderer owns the device it makes, and its pictures draw
// on that one; the accelerated effects hand the renderer on from one transition to the next. GUI thread only.

#include <QByteArray>

#include <memory>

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
    // A picture prepared from the same pixels is taken over as it is, placed at pos.
    bool addPicture(const quint32* pPixels, const SD3D9SizeF& size, const SD3D9CoordXY& pos);
    // Makes a picture ahead of its addPicture and has the device upload it now, so that the frame that
    // first shows it neither copies nor uploads pixels. pKeep holds the pixels until then: the same address
    // is the same picture. The one prepared before goes; false when nothing could be made.
    bool preparePicture(const quint32* pPixels, const SD3D9SizeF& size, std::shared_ptr<const void> pKeep);
    // The pixels of the prepared picture, null when there is none.
    const quint32* preparedPixels() const { return m_pPrepared ? m_pPreparedPixels : nullptr; }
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
    bool _isPrepared(const quint32* pPixels, const SD3D9SizeF& size) const;
    void _dropPrepared();

    platform::ISlideShowDevice* m_pDevice = nullptr;
    CD3D9Picture* m_pPrevPicture = nullptr;
    CD3D9Picture* m_pNextPicture = nullptr;
    CD3D9Picture* m_pPrepared = nullptr;
    const quint32* m_pPreparedPixels = nullptr;
    SD3D9SizeF m_preparedSize;
    std::shared_ptr<const void> m_pPreparedKeep;
    SD3D9SizeF m_screenSize;
    quint32 m_clearColor = 0xff336699u;
    platform::ISlideShowPixelShader* m_pPixShader = nullptr;
};
} // namespace SLIDESHOW
