/*
 * An in-memory slide-show device for tests. The create calls keep their objects in the device's
 * vectors and return raw pointers; the set calls remember the current textures, buffer and shader,
 * which drawTriangleList copies into a draw record. Objects point back to their device, to log
 * locks and to lower its live count when first released. The factory installs a global hook that
 * hands out such devices and learns of the last one's deletion through a shared flag.
 */
#include "RecordingSlideShowDevice.h"

#include <QWidget>

#include <cstring>

using namespace platform;

namespace tz::test
{
bool CRecordingSlideShowDevice::STexture::lockRect(void** ppBits, int* pnPitch)
{
    // Logged before the failure check, so a failed lock appears in operations too.
    pDevice->operations << QStringLiteral("lockTexture");
    if (bFailLock)
        return false;
    *ppBits = bytes.data();
    *pnPitch = nPitch;
    return true;
}

bool CRecordingSlideShowDevice::STexture::unlockRect()
{
    return !bFailUnlock;
}

void CRecordingSlideShowDevice::STexture::release()
{
    // Only the first release lowers the count. The object stays in textures, so its pixels remain
    // readable.
    if (!bReleased)
        --pDevice->m_nLive;
    bReleased = true;
}

quint32 CRecordingSlideShowDevice::STexture::pixel(int x, int y) const
{
    quint32 n = 0;
    // Rows are nPitch apart, padding included: with a pitch of 264, pixel (2, 1) starts at byte
    // 264 + 8 = 272. The caller keeps x and y inside the texture.
    std::memcpy(&n, bytes.data() + size_t(y) * size_t(nPitch) + size_t(x) * 4, 4);
    return n;
}

bool CRecordingSlideShowDevice::SBuffer::lock(void** ppData)
{
    ++nLocks;
    pDevice->operations << QStringLiteral("lockBuffer");
    if (bFailLock)
        return false;
    *ppData = bytes.data();
    return true;
}

bool CRecordingSlideShowDevice::SBuffer::unlock()
{
    return !bFailUnlock;
}

void CRecordingSlideShowDevice::SBuffer::release()
{
    if (!bReleased)
        --pDevice->m_nLive;
    bReleased = true;
}

void CRecordingSlideShowDevice::SShader::release()
{
    if (!bReleased)
        --pDevice->m_nLive;
    bReleased = true;
}

CRecordingSlideShowDevice::CRecordingSlideShowDevice() = default;

// Writes through shared pointers, so a test that copied them beforehand can still read both values
// afterwards.
CRecordingSlideShowDevice::~CRecordingSlideShowDevice()
{
    *pDeleted = true;
    *pLiveAtDelete = m_nLive;
}

bool CRecordingSlideShowDevice::getDeviceCaps()
{
    return !bFailCaps;
}

bool CRecordingSlideShowDevice::createDevice(QWidget* pSurfaceWidget, unsigned nWidth, unsigned nHeight)
{
    if (bFailDevice)
        return false;
    pSurface = pSurfaceWidget;
    surfaceSize = QSize(int(nWidth), int(nHeight));
    m_bDevice = true;
    return true;
}

ISlideShowTexture* CRecordingSlideShowDevice::createTexture(unsigned nWidth, unsigned nHeight)
{
    const int nIndex = int(textures.size()) + 1;
    if (nIndex == nFailTexture)
    {
        // The null keeps the numbering going. Without it, nFailTexture = 2 would fail every later
        // call as well, because the next index would be 2 again.
        textures.push_back(nullptr);
        return nullptr;
    }
    auto pTexture = std::make_unique<STexture>();
    pTexture->pDevice = this;
    pTexture->nWidth = nWidth;
    pTexture->nHeight = nHeight;
    // For example, a width of 64 with 8 bytes of padding gives 64 * 4 + 8 = 264.
    pTexture->nPitch = int(nWidth) * 4 + nPitchPadding;
    // Padding bytes carry a pattern, so that a copy that writes them shows.
    pTexture->bytes.assign(size_t(pTexture->nPitch) * nHeight, 0xAB);
    pTexture->bFailLock = nIndex == nFailTextureLock;
    pTexture->bFailUnlock = nIndex == nFailTextureUnlock;
    ++m_nLive;
    // The vector owns the texture through a pointer, so the address returned below survives later
    // growth of the vector.
    textures.push_back(std::move(pTexture));
    return textures.back().get();
}

ISlideShowVertexBuffer* CRecordingSlideShowDevice::createVertexBuffer(unsigned nBytes)
{
    // Buffers are numbered from 1 apart from textures, so a fail setting of 0 matches none.
    const int nIndex = int(buffers.size()) + 1;
    if (nIndex == nFailBuffer)
    {
        buffers.push_back(nullptr);
        return nullptr;
    }
    auto pBuffer = std::make_unique<SBuffer>();
    pBuffer->pDevice = this;
    pBuffer->bytes.assign(nBytes, 0);
    pBuffer->bFailLock = nIndex == nFailBufferLock;
    pBuffer->bFailUnlock = nIndex == nFailBufferUnlock;
    ++m_nLive;
    buffers.push_back(std::move(pBuffer));
    return buffers.back().get();
}

ISlideShowPixelShader* CRecordingSlideShowDevice::createPixelShader(const QByteArray& code)
{
    if (bFailShader)
        return nullptr;
    auto pShader = std::make_unique<SShader>();
    pShader->pDevice = this;
    pShader->code = code;
    ++m_nLive;
    shaders.push_back(std::move(pShader));
    return shaders.back().get();
}

void CRecordingSlideShowDevice::clear(quint32 nArgb)
{
    clears << nArgb;
    operations << QStringLiteral("clear");
}

bool CRecordingSlideShowDevice::beginScene()
{
    operations << QStringLiteral("begin");
    return !bFailBegin;
}

void CRecordingSlideShowDevice::endScene()
{
    operations << QStringLiteral("end");
}

void CRecordingSlideShowDevice::present()
{
    operations << QStringLiteral("present");
}

void CRecordingSlideShowDevice::setRenderStates()
{
    operations << QStringLiteral("states");
}

void CRecordingSlideShowDevice::setTexture(int nStage, ISlideShowTexture* pTexture)
{
    m_pStage[nStage == 0 ? 0 : 1] = static_cast<STexture*>(pTexture);
}

void CRecordingSlideShowDevice::setPixelShader(ISlideShowPixelShader* pPixelShader)
{
    m_pShader = static_cast<SShader*>(pPixelShader);
}

void CRecordingSlideShowDevice::setStreamSource(ISlideShowVertexBuffer* pBuffer, int nStreamStride)
{
    m_pStream = static_cast<SBuffer*>(pBuffer);
    nStride = nStreamStride;
}

void CRecordingSlideShowDevice::drawTriangleList(ESlideShowPath ePath, int, int)
{
    operations << (ePath == ESlideShowPath::SHADER ? QStringLiteral("drawShader") : QStringLiteral("draw"));
    // The pointers are kept, not the contents: a buffer refilled after this draw shows its newer
    // bytes here.
    draws << SDraw{ePath, m_pStage[0], m_pStage[1], m_pStream, ePath == ESlideShowPath::SHADER ? m_pShader : nullptr};
}

CRecordingDeviceFactory::CRecordingDeviceFactory()
{
    g_setSlideShowDeviceFactory(
        [this]() -> ISlideShowDevice*
        {
            if (bNone)
                return nullptr;
            auto* pDevice = new CRecordingSlideShowDevice();
            // Runs before m_pLast changes, so last() called from fnPrepare still refers to the
            // previous device.
            if (fnPrepare)
                fnPrepare(*pDevice);
            m_pLast = pDevice;
            m_pLastDeleted = pDevice->pDeleted;
            ++m_nMade;
            return pDevice;
        });
}

CRecordingDeviceFactory::~CRecordingDeviceFactory()
{
    g_setSlideShowDeviceFactory({});
}

CRecordingSlideShowDevice* CRecordingDeviceFactory::last() const
{
    // The flag is tested first because m_pLast dangles once the device is deleted.
    return m_pLastDeleted && !*m_pLastDeleted ? m_pLast : nullptr;
}
} // namespace tz::test
