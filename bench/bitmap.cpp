// The cost of a picture: a camera-like 24-megapixel JPEG decoded at full size, at 1920 px and at 200 px, split into
// decode, conversion to 32 bits, row flip and reduction; and saved back, split into encode, metadata and
// the rename over the original. Each figure comes with the peak resident memory of the run.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "Image/CFIBitmap.h"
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

void BM_LoadImage(benchmark::State& state)
{
    const QString strPath = CBenchPicture::instance().path();
    const int nSide = int(state.range(0));
    platform::resetPeakResident();
    for (auto _ : state)
    {
        TIfaceContainer<CFIBitmap> hBitmap(new CFIBitmap, false);
        if (hBitmap->loadImage(strPath, QSize(nSide, nSide)) != QLM::REZ_OK)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(hBitmap->bits());
    }
    setPeakCounter(state);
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
        FIBITMAP* pDecoded = FreeImage_Load(FIF_JPEG, encoded.constData(), nSide > 0 ? nSide << 16 : 0);
        dDecode += elapsedMs(timer);

        timer.restart();
        FIBITMAP* p32 = FreeImage_ConvertTo32Bits(pDecoded);
        FreeImage_Unload(pDecoded);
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
BENCHMARK(BM_LoadPhases)->Arg(0)->Arg(1920)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePhases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
