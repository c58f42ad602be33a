/*
 * Keeps up to three loaded pictures for one drawing device: the previous and the next one, which
 * render draws, and one loaded ahead of its turn. initialize has to succeed before a frame can be
 * drawn; addPicture then moves the pictures along by handing over pointers, and render or
 * renderMask puts out a frame. A picture loaded ahead is recognised by the address and size of its
 * pixels and becomes the next one without a second load. The device, the shader and the pictures
 * all belong to this object.
 */
#include "CD3D9SlideShow.h"

#include <utility>

#include "tools/CLogger.h"

using namespace platform;

namespace SLIDESHOW
{
CD3D9SlideShow::CD3D9SlideShow()
{
    // Both pictures exist from the start, without a device, so setScreenSize, setMask and
    // addPicture can use the pointers unchecked; initialize gives them the device later.
    m_pPrevPicture = new CD3D9Picture(nullptr);
    m_pNextPicture = new CD3D9Picture(nullptr);
}

CD3D9SlideShow::~CD3D9SlideShow()
{
    // The shader and the pictures were made on the device, so they have to go before it does.
    if (m_pPixShader)
    {
        m_pPixShader->release();
        m_pPixShader = nullptr;
    }
    delete m_pPrevPicture;
    m_pPrevPicture = nullptr;
    delete m_pNextPicture;
    m_pNextPicture = nullptr;
    _dropPrepared();
    delete m_pDevice;
    m_pDevice = nullptr;
}

bool CD3D9SlideShow::initialize(QWidget* pSurface, unsigned long nWidth, unsigned long nHeight)
{
    // A device object left by an earlier call is used again, so a call after a failed createDevice
    // tries only the failed part anew.
    if (!m_pDevice)
    {
        m_pDevice = g_createSlideShowDevice();
        if (!m_pDevice)
            return false;
        m_pPrevPicture->setDevice(m_pDevice);
        m_pNextPicture->setDevice(m_pDevice);
    }
    if (!m_pDevice->getDeviceCaps())
    {
        LOG(1, "DirectX function #%s# failed", "g_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)");
        return false;
    }
    if (!m_pDevice->hasDevice() && !m_pDevice->createDevice(pSurface, unsigned(nWidth), unsigned(nHeight)))
    {
        LOG(1, "DirectX function #%s# failed",
            "g_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "
            "&d3dpp, &g_pDevice)");
        return false;
    }
    setScreenSize(unsigned(nWidth), unsigned(nHeight));
    // The back buffer follows the surface: a frame after a resize fills it unstretched.
    m_pDevice->setResizeHandler([this](unsigned w, unsigned h) { setScreenSize(w, h); });
    return true;
}

bool CD3D9SlideShow::setPixelShader(const QByteArray& code)
{
    if (code.isNull() || !m_pDevice)
        return false;
    // The old shader goes before the new one is made. If creation fails there is none left, and
    // renderMask then draws the next picture through the plain path.
    if (m_pPixShader)
    {
        m_pPixShader->release();
        m_pPixShader = nullptr;
    }
    m_pPixShader = m_pDevice->createPixelShader(code);
    if (!m_pPixShader)
    {
        LOG(1, "DirectX function #%s# failed", "g_pDevice->CreatePixelShader((DWORD*)pPixShader, &m_pPixShader)");
        return false;
    }
    return true;
}

void CD3D9SlideShow::setScreenSize(unsigned nWidth, unsigned nHeight)
{
    m_screenSize = {float(nWidth), float(nHeight)};
    m_pPrevPicture->setScreenSize(m_screenSize);
    m_pNextPicture->setScreenSize(m_screenSize);
    if (m_pPrepared)
        m_pPrepared->setScreenSize(m_screenSize);
}

bool CD3D9SlideShow::addPicture(const quint32* pPixels, const SD3D9SizeF& size, const SD3D9CoordXY& pos)
{
    if (!pPixels)
        return false;
    // The old previous picture goes before the new one is made: two pictures' textures at most (and the
    // prepared one).
    delete m_pPrevPicture;
    m_pPrevPicture = m_pNextPicture;
    if (_isPrepared(pPixels, size))
    {
        m_pNextPicture = std::exchange(m_pPrepared, nullptr);
        m_pPreparedPixels = nullptr;
        m_pPreparedKeep.reset();
        m_pNextPicture->moveTo(pos);
        return true;
    }
    // The shift has already happened here: when the load fails, false is returned but the former
    // next picture stays the previous one.
    m_pNextPicture = new CD3D9Picture(m_pDevice);
    return m_pNextPicture->load(m_screenSize, pPixels, size, pos);
}

bool CD3D9SlideShow::preparePicture(const quint32* pPixels, const SD3D9SizeF& size, std::shared_ptr<const void> pKeep)
{
    if (!pPixels || !m_pDevice)
        return false;
    if (_isPrepared(pPixels, size))
        return true;
    _dropPrepared();
    auto* pPicture = new CD3D9Picture(m_pDevice);
    // The final position is not known yet, so the picture is loaded at 0, 0 and addPicture moves
    // it when it takes it over.
    if (!pPicture->load(m_screenSize, pPixels, size, SD3D9CoordXY{0, 0}))
    {
        delete pPicture;
        return false;
    }
    m_pPrepared = pPicture;
    m_pPreparedPixels = pPixels;
    m_preparedSize = size;
    m_pPreparedKeep = std::move(pKeep);
    m_pDevice->uploadNow();
    return true;
}

bool CD3D9SlideShow::_isPrepared(const quint32* pPixels, const SD3D9SizeF& size) const
{
    // Comparing addresses is enough only because m_pPreparedKeep holds the pixels: their memory
    // cannot be reused for another picture meanwhile.
    return m_pPrepared && pPixels == m_pPreparedPixels && size.width == m_preparedSize.width &&
           size.height == m_preparedSize.height;
}

void CD3D9SlideShow::_dropPrepared()
{
    delete m_pPrepared;
    m_pPrepared = nullptr;
    m_pPreparedPixels = nullptr;
    m_pPreparedKeep.reset();
}

void CD3D9SlideShow::setMask(const quint32* pPixels, const SD3D9SizeF& size)
{
    // The mask goes to the picture that is next at the time of the call, so it has to be set after
    // addPicture, not before.
    m_pNextPicture->setMask(pPixels, size);
}

bool CD3D9SlideShow::render(const SD3D9PictureState& prev, const SD3D9PictureState& next,
                            ISlideShowPixelShader* pShader)
{
    if (!m_pDevice || !m_pDevice->hasDevice())
        return false;
    m_pDevice->clear(m_clearColor);
    // A scene that cannot begin only skips this frame and still answers true; false is left for a
    // missing device or a picture that fails to draw.
    if (!m_pDevice->beginScene())
        return true;
    m_pDevice->setRenderStates();
    if (!m_pPrevPicture->render(prev))
    {
        // Once beginScene has succeeded, each way out ends the scene; a frame with a failed
        // picture is not presented.
        m_pDevice->endScene();
        return false;
    }
    const bool bNext = pShader ? m_pNextPicture->renderWithShader(next, pShader) : m_pNextPicture->render(next);
    if (!bNext)
    {
        m_pDevice->endScene();
        return false;
    }
    m_pDevice->endScene();
    m_pDevice->present();
    return true;
}

bool CD3D9SlideShow::renderMask(unsigned char alpha)
{
    return render(SD3D9PictureState{0, 0, 1.0f, alpha}, SD3D9PictureState{0, 0, 1.0f, 255}, m_pPixShader);
}
} // namespace SLIDESHOW
