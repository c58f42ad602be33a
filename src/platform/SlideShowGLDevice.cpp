/*
 * Records the draws of a slide show frame and replays them through OpenGL when the surface paints.
 * The device keeps textures and vertices in CPU memory, so its calls work before a context exists;
 * present() turns the recording into the current frame and asks the surface for a repaint, and
 * paintGL() comes back into paintFrame(), which compiles and uploads what is drawn. GL objects
 * belong to the surface's context: they are made while it is current, queued for deletion when it
 * may not be, and dropped before it goes. Device and surface point at each other, and whichever is
 * destroyed first clears the other's pointer.
 */
#include "SlideShowGLDevice.h"

#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPointer>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "SlideShowDevice.h"

namespace platform
{
namespace
{
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif

// The vertex layout the renderer writes (position, diffuse ARGB word, two texture coordinate sets).
constexpr int c_nVertexSize = 32;
// One quad is two triangles of three vertices, so 6 * 32 = 192 bytes. drawTriangleList() copies
// exactly this much and paintFrame() uploads exactly this much.
constexpr int c_nVertexBytes = 6 * c_nVertexSize;

std::function<SGLContextInfo()>& probeOverride()
{
    static std::function<SGLContextInfo()> fn;
    return fn;
}

// Textures, programs and vertex buffers alive in GL, summed over all devices. A name waiting in a
// pending list still counts until _deletePending() runs. It is a plain int, so it relies on the
// GUI thread rule.
int g_nGLObjects = 0;

// Makes a throwaway context on an offscreen surface, so the machine can be asked before any slide
// show window exists. On a failure the info goes back before bContext is set, which
// g_isUsableSlideShowContext() rejects.
SGLContextInfo probeContext()
{
    SGLContextInfo info;
    QOpenGLContext context;
    if (!context.create())
        return info;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since a context can only be made
    // current on a surface with a compatible format.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return info;
    info.bContext = true;
    info.bES = context.isOpenGLES();
    info.nMajor = context.format().majorVersion();
    info.nMinor = context.format().minorVersion();
    info.bShaders = QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    QOpenGLFunctions* f = context.functions();
    info.strVersion = QString::fromLatin1(reinterpret_cast<const char*>(f->glGetString(GL_VERSION)));
    info.strRenderer = QString::fromLatin1(reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)));
    context.doneCurrent();
    return info;
}

// Shared by the fixed path and the renderer's pixel shaders. The position is taken as finished
// clip coordinates: z and w are replaced by 0 and 1, so the z the renderer writes has no effect.
const char* const c_szVertexShader = R"(
attribute highp vec4 aPosition;
attribute lowp vec4 aDiffuse;
attribute highp vec2 aTex0;
attribute highp vec2 aTex1;
varying lowp vec4 vDiffuse;
varying highp vec2 vTex0;
varying highp vec2 vTex1;
void main()
{
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    // The ARGB word arrives as its bytes in memory order: blue, green, red, alpha.
    vDiffuse = aDiffuse.bgra;
    vTex0 = aTex0;
    vTex1 = aTex1;
}
)";

// The vertex colour's alpha when all six vertices of a quad share it, else -1.
int quadAlpha(const std::array<unsigned char, c_nVertexBytes>& vertices)
{
    // The diffuse word lies at byte 12 of a vertex, its alpha in the word's highest byte.
    const unsigned char a = vertices[15];
    // With 32 bytes per vertex the alpha bytes compared lie at 15, 47, 79, 111, 143 and 175.
    for (int i = 1; i < 6; ++i)
    {
        if (vertices[size_t(i * c_nVertexSize + 15)] != a)
            return -1;
    }
    return a;
}

// Every BGRA word's alpha is 255.
bool allOpaque(const std::vector<unsigned char>& bytes)
{
    // ANDing all words keeps a bit only if every pixel has it, so one pass without branches is
    // enough. For example 0xFF102030 and 0xFE405060 leave 0xFE in the top byte, and the picture is
    // not opaque.
    quint32 nAll = 0xFFFFFFFFu;
    const size_t nWords = bytes.size() / 4;
    for (size_t i = 0; i < nWords; ++i)
    {
        quint32 nWord;
        std::memcpy(&nWord, bytes.data() + i * 4, 4);
        nAll &= nWord;
    }
    return (nAll >> 24) == 0xFFu;
}

// Texture times vertex colour, alpha likewise: the fixed path.
const char* const c_szFixedShader = R"(
uniform sampler2D Texture;
varying lowp vec4 vDiffuse;
varying highp vec2 vTex0;
void main()
{
    lowp vec4 c = texture2D(Texture, vTex0);
#ifdef TZ_SWAP_RB
    c = c.bgra;
#endif
    gl_FragColor = c * vDiffuse;
}
)";
} // namespace

bool g_isUsableSlideShowContext(const SGLContextInfo& info)
{
    if (!info.bContext || !info.bShaders)
        return false;
    if (info.bES)
        return info.nMajor >= 2;
    // Desktop OpenGL must be 2.1 or later: 2.0 is refused, 2.1 and 3.0 pass. ES counts its
    // versions separately and passes from 2.0 on.
    return info.nMajor > 2 || (info.nMajor == 2 && info.nMinor >= 1);
}

void g_setSlideShowGLProbe(std::function<SGLContextInfo()> fnProbe)
{
    probeOverride() = std::move(fnProbe);
}

bool g_canMakeSlideShowSurface()
{
    // Nothing is cached: without an installed probe each call creates and destroys a real context.
    return g_isUsableSlideShowContext(probeOverride() ? probeOverride()() : probeContext());
}

void g_prepareWindowForSlideShowSurface(QWidget* pTopLevel)
{
    if (!pTopLevel || !g_canMakeSlideShowSurface())
        return;
    // Qt makes a window for composition through OpenGL when an OpenGL child is among its widgets at its
    // creation: a hidden one, which never makes a context, stays for the window's life.
    auto* pHost = new QOpenGLWidget(pTopLevel);
    pHost->setObjectName(QStringLiteral("slideshow_surface_host"));
    pHost->hide();
}

int g_slideShowGLObjects()
{
    return g_nGLObjects;
}

// ---- The device ----

class CSlideShowGLDevice : public ISlideShowDevice
{
public:
    // CPU copy of a texture and its GL name in the surface's context (0 until uploaded).
    struct STexData
    {
        // Points back to the device while that lives; the device's destructor sets it to null so
        // that a copy outliving it does not call into it.
        CSlideShowGLDevice* pDevice = nullptr;
        int nWidth = 0;
        int nHeight = 0;
        std::vector<unsigned char> bytes;
        GLuint nId = 0;
        // Set by unlockRect() and whenever the GL name is missing; cleared only by the upload in
        // _bindTexture().
        bool bDirty = true;
        // Every pixel's alpha was 255 at the last upload.
        bool bOpaque = false;
        // Runs when the last owner lets go: the handle, a texture stage or a recorded draw. The
        // context may not be current then, so _forget() only queues the GL name.
        ~STexData()
        {
            if (pDevice)
                pDevice->_forget(this);
        }
    };
    // Source and program of one shader, shared by its handle, the current state and recorded
    // draws. bFailed keeps a source that does not build from being compiled again on every paint.
    struct SShaderData
    {
        QByteArray code;
        std::unique_ptr<QOpenGLShaderProgram> pProgram;
        bool bFailed = false;
    };
    struct STexture : ISlideShowTexture
    {
        CSlideShowGLDevice* pDevice;
        std::shared_ptr<STexData> pData;
        // Rows are packed without padding, so a texture 100 pixels wide has a pitch of 400 bytes.
        // The bytes are never resized after createTexture(), so the pointer stays good as long as
        // the data lives.
        bool lockRect(void** ppBits, int* pnPitch) override
        {
            *ppBits = pData->bytes.data();
            *pnPitch = pData->nWidth * 4;
            return true;
        }
        bool unlockRect() override
        {
            // Recorded draws share this data instead of copying it, so new pixels also show in a
            // frame that was recorded earlier but is painted later.
            pData->bDirty = true;
            return true;
        }
        void release() override
        {
            // The count is reached through pDevice, so the device must still exist when a handle
            // is released. Only the handle is deleted here; the pixels live on while a stage or a
            // draw holds them.
            --pDevice->m_nLive;
            delete this;
        }
    };
    struct SBuffer : ISlideShowVertexBuffer
    {
        CSlideShowGLDevice* pDevice;
        std::vector<unsigned char> bytes;
        bool lock(void** ppData) override
        {
            *ppData = bytes.data();
            return true;
        }
        bool unlock() override { return true; }
        void release() override
        {
            --pDevice->m_nLive;
            delete this;
        }
    };
    struct SShader : ISlideShowPixelShader
    {
        CSlideShowGLDevice* pDevice;
        std::shared_ptr<SShaderData> pData;
        void release() override
        {
            --pDevice->m_nLive;
            pDevice->_dropShader(pData);
            delete this;
        }
    };
    // A snapshot of the state at the time of the draw call. Textures and shader are held by shared
    // pointer, so the renderer may release its handles before the frame is painted.
    struct SDraw
    {
        ESlideShowPath ePath;
        std::shared_ptr<STexData> pTex0;
        std::shared_ptr<STexData> pTex1;
        std::shared_ptr<SShaderData> pShader;
        std::array<unsigned char, c_nVertexBytes> vertices;
    };

    ~CSlideShowGLDevice() override
    {
        // The draws go first, while the device is whole: textures they were the last to hold queue
        // their GL names, which _releaseGL() below then deletes. The copies that remain are cut
        // loose, because stages and handles may destroy them later.
        m_frame.clear();
        m_recording.clear();
        for (STexData* pData : m_setTextures)
            pData->pDevice = nullptr;
        if (m_pSurface && m_pSurface->context())
        {
            m_pSurface->makeCurrent();
            _releaseGL(true);
            m_pSurface->doneCurrent();
        }
        if (m_pSurface)
            m_pSurface->m_pDevice = nullptr;
    }

    bool getDeviceCaps() override
    {
        // Works before createDevice(), because the probe uses a context of its own and not the
        // surface's.
        const SGLContextInfo info = probeOverride() ? probeOverride()() : probeContext();
        if (!g_isUsableSlideShowContext(info))
            return false;
        qInfo().noquote() << "Slide show OpenGL:" << info.strVersion << "renderer:" << info.strRenderer
                          << (info.bES ? "(ES)" : "");
        return true;
    }

    bool createDevice(QWidget* pWidget, unsigned nWidth, unsigned nHeight) override
    {
        auto* pSurface = qobject_cast<CSlideShowSurface*>(pWidget);
        // A surface serves one device at a time: a second one is refused while the first is
        // attached, but the same device may call again.
        if (!pSurface || (pSurface->m_pDevice && pSurface->m_pDevice != this))
            return false;
        m_pSurface = pSurface;
        pSurface->m_pDevice = this;
        // Remembered so that the first resizeGL() with this same size is not reported as a change.
        // After 800 x 600 here, a resize to 800 x 600 is silent and one to 1024 x 768 calls the
        // handler.
        m_size = QSize(int(nWidth), int(nHeight));
        m_bDevice = true;
        // If the context already exists, initializeGL() has already run and will not announce it
        // again, so it is watched from here.
        if (pSurface->context())
            _watchContext();
        return true;
    }
    bool hasDevice() const override { return m_bDevice && m_pSurface; }
    void setResizeHandler(std::function<void(unsigned, unsigned)> fnResized) override
    {
        m_fnResized = std::move(fnResized);
    }

    ISlideShowTexture* createTexture(unsigned nWidth, unsigned nHeight) override
    {
        if (nWidth == 0 || nHeight == 0 || nWidth > 16384 || nHeight > 16384)
            return nullptr;
        auto* pTexture = new STexture();
        pTexture->pDevice = this;
        pTexture->pData = std::make_shared<STexData>();
        pTexture->pData->pDevice = this;
        pTexture->pData->nWidth = int(nWidth);
        pTexture->pData->nHeight = int(nHeight);
        // Starts as transparent black and dirty. At the largest size this is 16384 * 16384 * 4
        // bytes, or 1 GiB; the product is taken in size_t.
        pTexture->pData->bytes.assign(size_t(nWidth) * nHeight * 4, 0);
        // The set holds raw pointers and keeps nothing alive; each entry removes itself through
        // _forget() when its data is destroyed.
        m_setTextures.insert(pTexture->pData.get());
        ++m_nLive;
        return pTexture;
    }
    ISlideShowVertexBuffer* createVertexBuffer(unsigned nBytes) override
    {
        auto* pBuffer = new SBuffer();
        pBuffer->pDevice = this;
        // Plain memory with no GL object behind it. A buffer under 192 bytes can be made, but
        // drawTriangleList() ignores it.
        pBuffer->bytes.assign(nBytes, 0);
        ++m_nLive;
        return pBuffer;
    }
    ISlideShowPixelShader* createPixelShader(const QByteArray& code) override
    {
        // Compiled at the first paint that uses it: the surface may have no context yet.
        if (code.trimmed().isEmpty())
            return nullptr;
        auto* pShader = new SShader();
        pShader->pDevice = this;
        pShader->pData = std::make_shared<SShaderData>();
        pShader->pData->code = code;
        m_lstShaders.push_back(pShader->pData);
        ++m_nLive;
        return pShader;
    }

    void clear(quint32 nArgb) override
    {
        // Begins a new recording and leaves the presented frame alone, so a repaint in the middle
        // of recording still shows the last complete frame.
        m_recording.clear();
        m_nRecordingClear = nArgb;
    }
    bool beginScene() override { return m_pSurface != nullptr; }
    void endScene() override {}
    void present() override
    {
        if (!m_pSurface)
            return;
        // A transition at its end presents its last frame again on every tick: the surface shows it already,
        // and composing the window once more would only keep the renderer busy when the next one comes.
        const bool bShownAlready =
            m_bFrameShown && m_nRecordingClear == m_nFrameClear && _sameDraws(m_recording, m_frame);
        // The new recording replaces the frame even when nothing is repainted, and the recording
        // is left empty for the next one.
        m_frame = std::move(m_recording);
        m_recording.clear();
        m_nFrameClear = m_nRecordingClear;
        m_bHasFrame = true;
        if (bShownAlready)
            return;
        // Stays false until paintGL() has drawn this frame, so presenting it again before then
        // asks for a paint once more.
        m_bFrameShown = false;
        m_pSurface->requestFrame();
    }
    void setRenderStates() override {}
    void setTexture(int nStage, ISlideShowTexture* pTexture) override
    {
        // Stage 0 is the picture and every other number lands on stage 1. The stage shares the
        // data, so it stays usable after the handle is released.
        m_pStage[nStage == 0 ? 0 : 1] = pTexture ? static_cast<STexture*>(pTexture)->pData : nullptr;
    }
    void setPixelShader(ISlideShowPixelShader* pShader) override
    {
        m_pShader = pShader ? static_cast<SShader*>(pShader)->pData : nullptr;
    }
    void setStreamSource(ISlideShowVertexBuffer* pBuffer, int) override { m_pStream = static_cast<SBuffer*>(pBuffer); }
    void drawTriangleList(ESlideShowPath ePath, int nStart, int nTriangles) override
    {
        // Only one whole quad from the start of the stream is accepted: nStart 0 and two
        // triangles. Any other call records nothing.
        if (!m_pStream || nStart != 0 || nTriangles != 2 || m_pStream->bytes.size() < size_t(c_nVertexBytes))
            return;
        // The fixed path leaves out stage 1 and the shader, so state left over from an earlier
        // masked draw neither gets bound nor makes two equal frames look different in
        // _sameDraws().
        SDraw draw{ePath,
                   m_pStage[0],
                   ePath == ESlideShowPath::SHADER ? m_pStage[1] : nullptr,
                   ePath == ESlideShowPath::SHADER ? m_pShader : nullptr,
                   {}};
        // The vertices are copied at once, so the renderer can refill the same buffer for its next
        // tile before the frame is painted.
        std::memcpy(draw.vertices.data(), m_pStream->bytes.data(), c_nVertexBytes);
        m_recording.push_back(std::move(draw));
    }
    int liveObjects() const override { return m_nLive; }
    void uploadNow() override
    {
        // Without a context yet (the surface never shown) the first paint uploads them.
        if (!m_pSurface || !m_pSurface->context())
            return;
        m_pSurface->makeCurrent();
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        // Takes every dirty texture the device knows, whether or not a draw uses it yet, so a
        // picture filled in advance costs no upload in its first frame.
        for (STexData* pData : m_setTextures)
        {
            if (pData->bDirty)
                _bindTexture(f, pData);
        }
        f->glBindTexture(GL_TEXTURE_2D, 0);
        m_pSurface->doneCurrent();
    }

    // ---- For the surface, with its context current ----
    bool hasFrame() const { return m_bHasFrame; }
    // The surface's paint put the frame on the screen (a drawing for a timing run does not).
    bool frameShown() const { return m_bFrameShown; }
    void setFrameShown(bool bShown) { m_bFrameShown = bShown; }
    void contextReady() { _watchContext(); }
    void resized(int w, int h)
    {
        // The size is stored before the handler runs, so a repeated resize to the same size does
        // not call it twice. Empty sizes are ignored.
        if (m_fnResized && w > 0 && h > 0 && QSize(w, h) != m_size)
        {
            m_size = QSize(w, h);
            m_fnResized(unsigned(w), unsigned(h));
        }
    }
    void paintFrame()
    {
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        // Names queued while no context was current can be deleted now.
        _deletePending(f);
        const quint32 c = m_nFrameClear;
        // The word is split as ARGB: 0xFF336699 gives red 0.2, green 0.4 and blue 0.6. Its alpha
        // is ignored and 1 is used, so the surface stays opaque.
        f->glClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glDisable(GL_CULL_FACE);
        f->glDisable(GL_DEPTH_TEST);
        f->glEnable(GL_BLEND);
        // Only the colour blends: the destination keeps the opaque alpha of the clear.
        f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        // Without the fixed program the frame stays at the clear colour, masked draws included.
        if (!_ensureFixedProgram())
            return;
        if (!m_pVBO)
        {
            m_pVBO = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
            m_pVBO->create();
            m_pVBO->setUsagePattern(QOpenGLBuffer::StreamDraw);
            ++g_nGLObjects;
        }
        m_pVBO->bind();
        // Mirrors the GL blend state enabled above, so that the loop switches it only when a draw
        // needs the other setting.
        bool bBlending = true;
        for (const SDraw& draw : m_frame)
        {
            if (_isInvisible(draw))
                continue;
            const int nAlpha = quadAlpha(draw.vertices);
            QOpenGLShaderProgram* pProgram = m_pFixed.get();
            if (draw.ePath == ESlideShowPath::SHADER)
            {
                pProgram = draw.pShader ? _ensureProgram(*draw.pShader) : nullptr;
                // A shader that does not build draws nothing of the masked picture.
                if (!pProgram)
                    continue;
            }
            pProgram->bind();
            // Unit 1 is bound first so that unit 0 is the active one afterwards. Both come before
            // the blend decision below, because an upload inside _bindTexture() is what brings
            // bOpaque up to date.
            f->glActiveTexture(GL_TEXTURE1);
            _bindTexture(f, draw.pTex1.get());
            f->glActiveTexture(GL_TEXTURE0);
            _bindTexture(f, draw.pTex0.get());
            // An opaque picture at full opacity replaces what lies under it: blending would give the same
            // pixels at the cost of reading the frame back.
            const bool bBlend =
                !(draw.ePath == ESlideShowPath::FIXED && nAlpha == 255 && draw.pTex0 && draw.pTex0->bOpaque);
            if (bBlend != bBlending)
            {
                bBlending = bBlend;
                if (bBlend)
                    f->glEnable(GL_BLEND);
                else
                    f->glDisable(GL_BLEND);
            }
            if (draw.ePath == ESlideShowPath::SHADER)
            {
                // The sampler names are a contract with the renderer's shader source: NewPicture
                // reads unit 0 and Mask reads unit 1.
                pProgram->setUniformValue("NewPicture", 0);
                pProgram->setUniformValue("Mask", 1);
            }
            else
            {
                pProgram->setUniformValue("Texture", 0);
            }
            m_pVBO->allocate(draw.vertices.data(), c_nVertexBytes);
            // A location is -1 when the linked program does not use the attribute. The fixed
            // shader never reads vTex1, so its aTex1 may be missing; each attribute is therefore
            // checked before it is set.
            const int nPos = pProgram->attributeLocation("aPosition");
            const int nDiffuse = pProgram->attributeLocation("aDiffuse");
            const int nTex0 = pProgram->attributeLocation("aTex0");
            const int nTex1 = pProgram->attributeLocation("aTex1");
            if (nPos >= 0)
            {
                pProgram->enableAttributeArray(nPos);
                // The last arguments are byte offsets into the bound buffer: position at 0 (three
                // floats), colour at 12 (four bytes), texture coordinates at 16 and 24 (two floats
                // each), which fills the 32 bytes.
                f->glVertexAttribPointer(GLuint(nPos), 3, GL_FLOAT, GL_FALSE, c_nVertexSize, nullptr);
            }
            if (nDiffuse >= 0)
            {
                pProgram->enableAttributeArray(nDiffuse);
                // GL_TRUE scales the bytes to 0..1, so 255 arrives as 1.0 and 0 as 0.0.
                f->glVertexAttribPointer(GLuint(nDiffuse), 4, GL_UNSIGNED_BYTE, GL_TRUE, c_nVertexSize,
                                         reinterpret_cast<const void*>(12));
            }
            if (nTex0 >= 0)
            {
                pProgram->enableAttributeArray(nTex0);
                f->glVertexAttribPointer(GLuint(nTex0), 2, GL_FLOAT, GL_FALSE, c_nVertexSize,
                                         reinterpret_cast<const void*>(16));
            }
            if (nTex1 >= 0)
            {
                pProgram->enableAttributeArray(nTex1);
                f->glVertexAttribPointer(GLuint(nTex1), 2, GL_FLOAT, GL_FALSE, c_nVertexSize,
                                         reinterpret_cast<const void*>(24));
            }
            f->glDrawArrays(GL_TRIANGLES, 0, 6);
            // The next draw may use a program with other locations, and an array left enabled
            // would be read for it too.
            for (int n : {nPos, nDiffuse, nTex0, nTex1})
            {
                if (n >= 0)
                    pProgram->disableAttributeArray(n);
            }
            pProgram->release();
        }
        m_pVBO->release();
        // The last draw may have turned blending off; blending, the texture units and the active
        // unit are put back to a known state.
        f->glEnable(GL_BLEND);
        f->glActiveTexture(GL_TEXTURE1);
        f->glBindTexture(GL_TEXTURE_2D, 0);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, 0);
    }
    // A picture at opacity 0 changes no pixel of the frame: it is not drawn (a software renderer would still
    // read and blend every pixel it covers), nor are its textures uploaded for it.
    static bool _isInvisible(const SDraw& draw)
    {
        return draw.ePath == ESlideShowPath::FIXED && quadAlpha(draw.vertices) == 0;
    }
    // The same draws of the same textures, none of them rewritten or lost since it was uploaded.
    static bool _sameDraws(const std::vector<SDraw>& a, const std::vector<SDraw>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const SDraw& x = a[i];
            const SDraw& y = b[i];
            if (x.ePath != y.ePath || x.pTex0 != y.pTex0 || x.pTex1 != y.pTex1 || x.pShader != y.pShader ||
                x.vertices != y.vertices)
                return false;
            // The textures of an invisible draw are not uploaded for it and may stay dirty;
            // checking them would make a frame with a picture at opacity 0 look changed on every
            // present().
            if (_isInvisible(x))
                continue;
            for (const STexData* pData : {x.pTex0.get(), x.pTex1.get()})
            {
                // A dirty texture has new pixels, and one without a name was lost with its
                // context; either way the screen no longer matches the draws.
                if (pData && (pData->bDirty || !pData->nId))
                    return false;
            }
        }
        return true;
    }
    void surfaceGone()
    {
        // The surface's context goes with it (its objects were dropped when it was about to be destroyed).
        m_pSurface = nullptr;
        m_frame.clear();
        m_bHasFrame = false;
        m_bFrameShown = false;
    }

    void _forget(STexData* pData)
    {
        m_setTextures.erase(pData);
        // Only the name is queued: this runs from a destructor, at a moment when another context
        // or none may be current.
        if (pData->nId)
            m_lstPendingDeletes.push_back(pData->nId);
    }
    void _dropShader(const std::shared_ptr<SShaderData>& pData)
    {
        for (auto it = m_lstShaders.begin(); it != m_lstShaders.end(); ++it)
        {
            if (*it == pData)
            {
                m_lstShaders.erase(it);
                break;
            }
        }
        // The program leaves the shared data here and waits for the next _deletePending(), which
        // destroys it with the context current.
        if (pData->pProgram)
            m_lstPendingPrograms.push_back(std::move(pData->pProgram));
    }
    void _watchContext()
    {
        QOpenGLContext* pContext = m_pSurface ? m_pSurface->context() : nullptr;
        if (!pContext || pContext == m_pWatched)
            return;
        // Remembered so that a repeated call for the same context does not connect twice.
        m_pWatched = pContext;
        // The guard goes with the device, and the connection with it.
        QObject::connect(pContext, &QOpenGLContext::aboutToBeDestroyed, &m_oGuard,
                         [this, pContext]()
                         {
                             // A signal from a context that has since been replaced must not drop
                             // objects made in the new one.
                             if (m_pWatched != pContext)
                                 return;
                             // Everything made in this context goes with it; a new context uploads again.
                             if (m_pSurface)
                                 m_pSurface->makeCurrent();
                             _releaseGL(false);
                             if (m_pSurface)
                                 m_pSurface->doneCurrent();
                             m_pWatched = nullptr;
                         });
    }
    // With the context current (or none): every GL object of this device goes.
    void _releaseGL(bool bAll)
    {
        QOpenGLContext* pContext = QOpenGLContext::currentContext();
        QOpenGLFunctions* f = pContext ? pContext->functions() : nullptr;
        for (STexData* pData : m_setTextures)
        {
            if (pData->nId)
            {
                // Without a current context the names cannot be deleted; they are only forgotten
                // and taken off the count.
                if (f)
                    f->glDeleteTextures(1, &pData->nId);
                --g_nGLObjects;
                pData->nId = 0;
                // The pixels are still in CPU memory, so marking the texture dirty is enough for
                // the next context to get them again.
                pData->bDirty = true;
            }
        }
        _deletePending(f);
        for (const std::shared_ptr<SShaderData>& pData : m_lstShaders)
        {
            if (pData->pProgram)
            {
                pData->pProgram.reset();
                --g_nGLObjects;
            }
            // Another context may have another compiler, so a source that failed here gets a new
            // try.
            pData->bFailed = false;
        }
        if (m_pFixed)
        {
            m_pFixed.reset();
            --g_nGLObjects;
        }
        if (m_pVBO)
        {
            m_pVBO->destroy();
            m_pVBO.reset();
            --g_nGLObjects;
        }
        (void)bAll;
    }
    void _deletePending(QOpenGLFunctions* f)
    {
        for (GLuint nId : m_lstPendingDeletes)
        {
            if (f)
                f->glDeleteTextures(1, &nId);
            --g_nGLObjects;
        }
        m_lstPendingDeletes.clear();
        g_nGLObjects -= int(m_lstPendingPrograms.size());
        m_lstPendingPrograms.clear();
    }
    QByteArray _header() const
    {
        // ES fragment shaders have no default float precision, so one is declared, and TZ_SWAP_RB
        // switches on the swap of red and blue. Desktop shaders get the precision words defined
        // away instead.
        const bool bES = QOpenGLContext::currentContext()->isOpenGLES();
        QByteArray header;
        if (bES)
            header = "precision mediump float;\n#define TZ_SWAP_RB 1\n";
        else
            header = "#define lowp\n#define mediump\n#define highp\n";
        return header;
    }
    bool _ensureFixedProgram()
    {
        if (m_pFixed)
            return true;
        auto pProgram = std::make_unique<QOpenGLShaderProgram>();
        if (!_build(*pProgram, QByteArray(c_szFixedShader)))
            return false;
        m_pFixed = std::move(pProgram);
        ++g_nGLObjects;
        return true;
    }
    QOpenGLShaderProgram* _ensureProgram(SShaderData& data)
    {
        if (data.pProgram)
            return data.pProgram.get();
        if (data.bFailed)
            return nullptr;
        auto pProgram = std::make_unique<QOpenGLShaderProgram>();
        if (!_build(*pProgram, data.code))
        {
            data.bFailed = true;
            return nullptr;
        }
        data.pProgram = std::move(pProgram);
        ++g_nGLObjects;
        return data.pProgram.get();
    }
    bool _build(QOpenGLShaderProgram& program, const QByteArray& fragment)
    {
        const QByteArray header = _header();
        // Both stages get the same header, and the chain stops at the first step that fails, so a
        // program counts as built only after it has linked.
        return program.addShaderFromSourceCode(QOpenGLShader::Vertex, header + c_szVertexShader) &&
               program.addShaderFromSourceCode(QOpenGLShader::Fragment, header + fragment) && program.link();
    }
    void _bindTexture(QOpenGLFunctions* f, STexData* pData)
    {
        if (!pData)
        {
            f->glBindTexture(GL_TEXTURE_2D, 0);
            return;
        }
        if (!pData->nId)
        {
            f->glGenTextures(1, &pData->nId);
            ++g_nGLObjects;
            // A new name has no storage, so the pixels must go up whatever the flag said before.
            pData->bDirty = true;
        }
        f->glBindTexture(GL_TEXTURE_2D, pData->nId);
        if (pData->bDirty)
        {
            const bool bES = QOpenGLContext::currentContext()->isOpenGLES();
            // Rows of 4-byte pixels always end on a multiple of 4, so this alignment adds no
            // padding between them.
            f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // The words go up as they are; on ES, which has no BGRA upload, the shaders swap red and blue.
            f->glTexImage2D(GL_TEXTURE_2D, 0, bES ? GL_RGBA : GL_RGBA8, pData->nWidth, pData->nHeight, 0,
                            bES ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, pData->bytes.data());
            pData->bOpaque = allOpaque(pData->bytes);
            // There is only one level, and GL's default minifying filter expects mipmaps; without
            // this setting the texture would be incomplete and sample as black.
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            pData->bDirty = false;
        }
    }

private:
    QObject m_oGuard;
    QPointer<CSlideShowSurface> m_pSurface;
    // The context whose destruction is being watched; null when there is none. It is used for
    // comparison only.
    QOpenGLContext* m_pWatched = nullptr;
    QSize m_size;
    bool m_bDevice = false;
    bool m_bHasFrame = false;
    bool m_bFrameShown = false;
    int m_nLive = 0;
    std::function<void(unsigned, unsigned)> m_fnResized;
    // Every texture's data that is still alive, so that _releaseGL() and uploadNow() reach
    // textures no draw refers to.
    std::set<STexData*> m_setTextures;
    std::vector<std::shared_ptr<SShaderData>> m_lstShaders;
    std::vector<GLuint> m_lstPendingDeletes;
    std::vector<std::unique_ptr<QOpenGLShaderProgram>> m_lstPendingPrograms;
    std::unique_ptr<QOpenGLShaderProgram> m_pFixed;
    std::unique_ptr<QOpenGLBuffer> m_pVBO;
    std::shared_ptr<STexData> m_pStage[2];
    std::shared_ptr<SShaderData> m_pShader;
    SBuffer* m_pStream = nullptr;
    // The draws since the last clear() or present(); m_frame holds the presented ones, which any
    // later repaint of the surface replays.
    std::vector<SDraw> m_recording;
    std::vector<SDraw> m_frame;
    quint32 m_nRecordingClear = 0;
    quint32 m_nFrameClear = 0;
};

ISlideShowDevice* g_createSlideShowGLDevice()
{
    return new CSlideShowGLDevice();
}

// ---- The surface ----

CSlideShowSurface::CSlideShowSurface(QWidget* pParent) : QOpenGLWidget(pParent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(1);
    setFormat(format);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);
    // Single shot: one waiting frame needs one update(), and requestFrame() starts the timer again
    // when the next has to wait.
    m_oFrameTimer.setSingleShot(true);
    connect(&m_oFrameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

CSlideShowSurface::~CSlideShowSurface()
{
    // The context is destroyed by the base: its objects go first, while it can still be made current.
    if (m_pDevice)
    {
        // After this all GL names are 0, so the frame that surfaceGone() drops next queues nothing
        // for a context that is about to disappear.
        if (context())
        {
            makeCurrent();
            m_pDevice->_releaseGL(false);
            doneCurrent();
        }
        m_pDevice->surfaceGone();
        m_pDevice = nullptr;
    }
}

void CSlideShowSurface::setSwapInterval(int nInterval)
{
    // Qt reads the format when the widget makes its context, so this has to be called before the
    // surface is first shown.
    QSurfaceFormat f = format();
    f.setSwapInterval(nInterval);
    setFormat(f);
}

void CSlideShowSurface::setMinFrameInterval(int nMs)
{
    m_nMinFrameMs = nMs;
    // A frame waiting for the old interval waits for the new one.
    if (m_oFrameTimer.isActive())
    {
        // Stopped first, because requestFrame() returns at once while the timer is active.
        m_oFrameTimer.stop();
        requestFrame();
    }
}

void CSlideShowSurface::requestFrame()
{
    // A waiting timer covers this request too: the paint takes whatever frame is current when it
    // comes, so the frames between are skipped.
    if (m_oFrameTimer.isActive())
        return;
    // Before the first paint the interval counts as already over and the frame goes out at once.
    // Later, with an interval of 40 ms and the last paint 15 ms ago, the timer waits 25 ms; an
    // interval of 0 or less never waits.
    const qint64 nSince = m_lastFrame.isValid() ? m_lastFrame.elapsed() : m_nMinFrameMs;
    if (m_nMinFrameMs <= 0 || nSince >= m_nMinFrameMs)
        update();
    else
        m_oFrameTimer.start(int(m_nMinFrameMs - nSince));
}

bool CSlideShowSurface::drawNowAndFinish()
{
    if (!context())
        return false;
    // paintGL() marks the frame as shown, but this drawing only reaches the widget's framebuffer.
    // The old value is put back afterwards, so that present() does not skip a paint the screen
    // still needs.
    const bool bShown = m_pDevice && m_pDevice->frameShown();
    makeCurrent();
    paintGL();
    // Blocks until the GPU has executed everything, so the caller's time includes the drawing and
    // not just the queuing of commands.
    context()->functions()->glFinish();
    if (m_pDevice)
        m_pDevice->setFrameShown(bShown);
    doneCurrent();
    return true;
}

bool CSlideShowSurface::hasFrame() const
{
    return m_pDevice && m_pDevice->hasFrame();
}

void CSlideShowSurface::initializeGL()
{
    // Qt calls this again for each new context, for example after the widget moves to another
    // window, and each one has to be watched anew.
    if (m_pDevice)
        m_pDevice->contextReady();
}

void CSlideShowSurface::resizeGL(int w, int h)
{
    if (m_pDevice)
        m_pDevice->resized(w, h);
}

void CSlideShowSurface::paintGL()
{
    if (m_pDevice && m_pDevice->hasFrame())
    {
        // Measured from the start of the paint, so the drawing time counts as part of the minimum
        // interval.
        m_lastFrame.start();
        m_pDevice->paintFrame();
        // Set before the signal, so a slot that presents the same frame again already finds it
        // shown and causes no further paint.
        m_pDevice->setFrameShown(true);
        emit signal_framePainted();
        return;
    }
    paintWithoutFrame();
}

void CSlideShowSurface::paintWithoutFrame()
{
    // Used until the first present() and again once the device is gone: the widget declares itself
    // opaque, so it has to fill every pixel itself.
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
}
} // namespace platform
