// The cost of a picture: a camera-like 24-megapixel JPEG decoded at full size, at 1920 px and at 200 px, split into
// decode, conversion to 32 bits, row flip and reduction; and saved back, split into encode, metadata and
// the rename over the original. Each figure comes with the peak resident memory of the run. The 1920 px load
// is set against TurboJPEG's own scaled decode of the same file at the same scale (its floor), and the
// ratio printed.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <cstdio>

#include "Image/CFIBitmap.h"
#include "Image/JpegScaledDecode.h"
#include "Image/ThumbnailMaker.h"
#include "platform/ProcessMemory.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"
#include "tools/CMetadataFile.h"
#include "tools/TIfaceContainer.h"

namespace
{
constexpr int g_nWidth = 6000;
constexpr int g_nHeight = 4000;

// The 24 MP picture with Exif, made once per run.
class CBenchPicture
{
public:
    static CBenchPicture& instance()
    {
        static CBenchPicture s_picture;
        return s_picture;
    }
    QString path() const { return m_strPath; }
    QString outputPath() const { return m_oDir.filePath("out.jpg"); }

private:
    CBenchPicture() : m_strPath(m_oDir.filePath("24mp.jpg"))
    {
        tz::bench::SCameraPicture picture;
        picture.size = QSize(g_nWidth, g_nHeight);
        tz::bench::writeCameraPicture(m_strPath, picture);
        tz::test::addIptcKeyword(m_strPath, "bench");
    }
    QTemporaryDir m_oDir;
    QString m_strPath;
};

double elapsedMs(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void setPeakCounter(benchmark::State& state)
{
    state.counters["peak_rss_MiB"] = double(platform::peakResidentBytes()) / (1024.0 * 1024.0);
}

// Milliseconds of the bitmap's 1920 px load, for the ratio to TurboJPEG's own decode.
double g_dLoad1920Ms = 0;

void BM_LoadImage(benchmark::State& state)
{
    const QString strPath = CBenchPicture::instance().path();
    const int nSide = int(state.range(0));
    platform::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
    {
        TIfaceContainer<CFIBitmap> hBitmap(new CFIBitmap, false);
        if (hBitmap->loadImage(strPath, QSize(nSide, nSide)) != QLM::REZ_OK)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(hBitmap->bits());
    }
    const double dMs = elapsedMs(timer) / double(state.iterations());
    if (nSide == 1920)
    {
        g_dLoad1920Ms = dMs;
        std::printf("CFIBitmap::loadImage of the 24 MP picture at 1920 px: %.1f ms\n", dMs);
        std::fflush(stdout);
    }
    setPeakCounter(state);
}

// TurboJPEG alone: the file read into memory and decoded at the scale the 1920 px load uses, to 32 bits,
// with the same fast transform and upsampling, into a new picture buffer of its own each time.
void BM_TurboJpegScaled(benchmark::State& state)
{
    const QString strPath = CBenchPicture::instance().path();
    const int nSide = int(state.range(0));
    tjhandle hDecoder = tjInitDecompress();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
    {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the picture");
        const QByteArray baJpeg = file.readAll();
        const auto* pBytes = reinterpret_cast<const unsigned char*>(baJpeg.constData());
        int nWidth = 0, nHeight = 0, nSubsampling = 0, nColourSpace = 0;
        tjDecompressHeader3(hDecoder, pBytes, (unsigned long)baJpeg.size(), &nWidth, &nHeight, &nSubsampling,
                            &nColourSpace);
        const QSize scaled = g_jpegScaledSize(QSize(nWidth, nHeight), nSide);
        unsigned char* pPixels = tjAlloc(scaled.width() * scaled.height() * 4);
        if (!pPixels ||
            tjDecompress2(hDecoder, pBytes, (unsigned long)baJpeg.size(), pPixels, scaled.width(), scaled.width() * 4,
                          scaled.height(), TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pPixels);
        tjFree(pPixels);
    }
    const double dMs = elapsedMs(timer) / double(state.iterations());
    tjDestroy(hDecoder);
    std::printf("TurboJPEG's own scaled decode of the same file for %d px: %.1f ms", nSide, dMs);
    if (nSide == 1920 && g_dLoad1920Ms > 0)
        std::printf("; loadImage / TurboJPEG = %.2f", g_dLoad1920Ms / dMs);
    std::printf("\n");
    std::fflush(stdout);
}

// The same steps as loadImage, timed one by one.
void BM_LoadPhases(benchmark::State& state)
{
    const QByteArray encoded = QFile::encodeName(CBenchPicture::instance().path());
    const int nSide = int(state.range(0));
    double dDecode = 0, dConvert = 0, dFlip = 0, dReduce = 0;
    platform::resetPeakResident();
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        // At a size hint the bitmap decodes with TurboJPEG straight to 32 bits; at full size with FreeImage.
        FIBITMAP* pDecoded = nullptr;
        if (nSide > 0)
        {
            QFile file(QFile::decodeName(encoded));
            file.open(QIODevice::ReadOnly);
            pDecoded = g_decodeJpegScaled(file.readAll(), nSide).pBitmap;
        }
        else
            pDecoded = FreeImage_Load(FIF_JPEG, encoded.constData(), 0);
        dDecode += elapsedMs(timer);

        timer.restart();
        FIBITMAP* p32 = pDecoded;
        if (FreeImage_GetBPP(pDecoded) != 32)
        {
            p32 = FreeImage_ConvertTo32Bits(pDecoded);
            FreeImage_Unload(pDecoded);
        }
        dConvert += elapsedMs(timer);

        timer.restart();
        if (nSide > 0 && int(qMax(FreeImage_GetWidth(p32), FreeImage_GetHeight(p32))) > nSide)
        {
            FIBITMAP* pReduced = g_makeThumbnail(p32, nSide);
            FreeImage_Unload(p32);
            p32 = pReduced;
        }
        dReduce += elapsedMs(timer);

        CFIBitmap bitmap(p32);
        timer.restart();
        bitmap.flipVertical();
        dFlip += elapsedMs(timer);
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = dDecode / n;
    state.counters["convert_ms"] = dConvert / n;
    state.counters["reduce_ms"] = dReduce / n;
    state.counters["flip_ms"] = dFlip / n;
    setPeakCounter(state);
}

void BM_SaveImage(benchmark::State& state)
{
    CFIBitmap bitmap;
    bitmap.loadImage(CBenchPicture::instance().path(), QSize());
    const QString strOut = CBenchPicture::instance().outputPath();
    platform::resetPeakResident();
    for (auto _ : state)
    {
        if (bitmap.saveImage(strOut, FIF_JPEG) != QLM::REZ_OK)
            state.SkipWithError("save failed");
    }
    setPeakCounter(state);
}

// The same steps as saveImage, timed one by one.
void BM_SavePhases(benchmark::State& state)
{
    CFIBitmap bitmap;
    bitmap.loadImage(CBenchPicture::instance().path(), QSize());
    const QString strOut = CBenchPicture::instance().outputPath();
    const QString strScratch = g_scratchPath(strOut);
    double dEncode = 0, dMetadata = 0, dRename = 0;
    platform::resetPeakResident();
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        FIBITMAP* p24 = FreeImage_ConvertTo24Bits(bitmap.fiBitmap());
        bitmap.flipVertical(p24);
        g_createScratchFile(strScratch);
        FreeImage_Save(FIF_JPEG, p24, QFile::encodeName(strScratch).constData(), 97);
        dEncode += elapsedMs(timer);

        timer.restart();
        try
        {
            Exiv2::Image::AutoPtr pImage = g_openMetadataScratch(strScratch);
            pImage->readMetadata();
            pImage->setExifData(*bitmap.exifData());
            pImage->setIptcData(*bitmap.iptcData());
            BYTE* pThumb = nullptr;
            unsigned long nThumb = 0;
            if (CFIBitmap::makeMemoryJpeg(p24, &pThumb, nThumb, 160))
                Exiv2::ExifThumb(pImage->exifData()).setJpegThumbnail(pThumb, long(nThumb));
            delete[] pThumb;
            pImage->writeMetadata();
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
        }
        dMetadata += elapsedMs(timer);
        FreeImage_Unload(p24);

        timer.restart();
        g_replaceFile(strScratch, strOut);
        dRename += elapsedMs(timer);
    }
    const double n = double(state.iterations());
    state.counters["encode_ms"] = dEncode / n;
    state.counters["metadata_ms"] = dMetadata / n;
    state.counters["rename_ms"] = dRename / n;
    setPeakCounter(state);
}
} // namespace

BENCHMARK(BM_LoadImage)->Arg(0)->Arg(1920)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TurboJpegScaled)->Arg(1920)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadPhases)->Arg(0)->Arg(1920)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePhases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
