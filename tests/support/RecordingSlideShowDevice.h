#pragma once

// A slide-show device that draws nothing and records what the renderer asks of it: every texture with its
// pixels as locked and filled, every vertex buffer with its locks and last contents, the frame's
// operations in order, and the live objects. Failures are injected by count (the n-th texture, buffer,
// lock), and a texture's rows may be given a padded pitch.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/SlideShowDevice.h"

namespace tz::test
{
class CRecordingSlideShowDevice : public platform::ISlideShowDevice
{
public:
    struct STexture : platform::ISlideShowTexture
    {
        CRecordingSlideShowDevice* pDevice = nullptr;
        unsigned nWidth = 0;
        unsigned nHeight = 0;
        int nPitch = 0;
        std::vector<unsigned char> bytes;
        bool bFailLock = false;
        bool bFailUnlock = false;
        bool bReleased = false;
        bool lockRect(void** ppBits, int* pnPitch) override;
        bool unlockRect() override;
        void release() override;
        // The pixel at (x, y) of the filled level.
        quint32 pixel(int x, int y) const;
    };
    struct SBuffer : platform::ISlideShowVertexBuffer
    {
        CRecordingSlideShowDevice* pDevice = nullptr;
        std::vector<unsigned char> bytes;
        int nLocks = 0;
        bool bFailLock = false;
        bool bFailUnlock = false;
        bool bReleased = false;
        bool lock(void** ppData) override;
        bool unlock() override;
        void release() override;
    };
    struct SShader : platform::ISlideShowPixelShader
    {
        CRecordingSlideShowDevice* pDevice = nullptr;
        QByteArray code;
        bool bReleased = false;
        void release() override;
    };
    // One draw: the path, the textures of stages 0 and 1, the buffer, the shader.
    struct SDraw
    {
        platform::ESlideShowPath ePath;
        STexture* pTexture0;
        STexture* pTexture1;
        SBuffer* pBuffer;
        SShader* pShader;
    };

    CRecordingSlideShowDevice();
    ~CRecordingSlideShowDevice() override;

    bool getDeviceCaps() override;
    bool createDevice(QWidget* pSurface, unsigned nWidth, unsigned nHeight) override;
    bool hasDevice() const override { return m_bDevice; }
    void setResizeHandler(std::function<void(unsigned, unsigned)> fn) override { fnResized = std::move(fn); }
    platform::ISlideShowTexture* createTexture(unsigned nWidth, unsigned nHeight) override;
    platform::ISlideShowVertexBuffer* createVertexBuffer(unsigned nBytes) override;
    platform::ISlideShowPixelShader* createPixelShader(const QByteArray& code) override;
    void clear(quint32 nArgb) override;
    bool beginScene() override;
    void endScene() override;
    void present() override;
    void setRenderStates() override;
    void setTexture(int nStage, platform::ISlideShowTexture* pTexture) override;
    void setPixelShader(platform::ISlideShowPixelShader* pShader) override;
    void setStreamSource(platform::ISlideShowVertexBuffer* pBuffer, int nStride) override;
    void drawTriangleList(platform::ESlideShowPath ePath, int nStart, int nTriangles) override;
    int liveObjects() const override { return m_nLive; }

    // ---- What a test sets ----
    bool bFailCaps = false;
    bool bFailDevice = false;
    bool bFailShader = false;
    bool bFailBegin = false;
    int nFailTexture = 0;       // the n-th texture made (1-based) fails; 0 none
    int nFailBuffer = 0;        // likewise for vertex buffers
    int nFailTextureLock = 0;   // the n-th texture's lock fails
    int nFailTextureUnlock = 0; // the n-th texture's unlock fails
    int nFailBufferLock = 0;    // the n-th buffer's lock fails
    int nFailBufferUnlock = 0;  // the n-th buffer's unlock fails
    int nPitchPadding = 0;      // bytes added to every texture row
    // Set when the device is deleted (the flag must outlive it).
    std::shared_ptr<bool> pDeleted = std::make_shared<bool>(false);
    // The objects still alive when the device was deleted.
    std::shared_ptr<int> pLiveAtDelete = std::make_shared<int>(-1);

    // ---- What it recorded ----
    // Every object made, in order (never freed before the device goes, so that tests can read them).
    std::vector<std::unique_ptr<STexture>> textures;
    std::vector<std::unique_ptr<SBuffer>> buffers;
    std::vector<std::unique_ptr<SShader>> shaders;
    QStringList operations;
    QList<SDraw> draws;
    QList<quint32> clears;
    QWidget* pSurface = nullptr;
    std::function<void(unsigned, unsigned)> fnResized;
    QSize surfaceSize;
    int nStride = 0;

private:
    bool m_bDevice = false;
    int m_nLive = 0;
    STexture* m_pStage[2] = {nullptr, nullptr};
    SBuffer* m_pStream = nullptr;
    SShader* m_pShader = nullptr;
    friend struct STexture;
    friend struct SBuffer;
    friend struct SShader;
};

// Puts a factory in place that makes recording devices while alive; the last one made is kept.
class CRecordingDeviceFactory
{
public:
    CRecordingDeviceFactory();
    ~CRecordingDeviceFactory();
    CRecordingDeviceFactory(const CRecordingDeviceFactory&) = delete;
    CRecordingDeviceFactory& operator=(const CRecordingDeviceFactory&) = delete;

    // Set up each new device before the renderer uses it.
    std::function<void(CRecordingSlideShowDevice&)> fnPrepare;
    // The last device made (null once it was deleted); how many were made.
    CRecordingSlideShowDevice* last() const;
    int made() const { return m_nMade; }
    // A factory answering null: no device on this machine.
    bool bNone = false;

private:
    CRecordingSlideShowDevice* m_pLast = nullptr;
    std::shared_ptr<bool> m_pLastDeleted;
    int m_nMade = 0;
};
} // namespace tz::test
