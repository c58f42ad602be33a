// The cost of a picture: a camera-like 24-megapixel JPEG decoded at full size, at 1920 px and at 200 px, split into
// its steps; and saved back, split into encode, metadata and the rename over the original. Each figure comes
// with the peak resident memory of the run. The 1920 px load is set against TurboJPEG's own scaled decode of
// the same file at the scale the load picks (its floor), by turns in the same run, and the ratio printed.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Image/CFIBitmap.h"
#include "Image/JpegScaledDecode.h"
#include "Image/ThumbnailMaker.h"
#include "platform/ProcessMemory.h"
#include "support/CameraPictures.h"
#include "support/Figures.h"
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

// TurboJPEG alone, the floor of a load at a size hint: the file read into memory and decoded at the scale
// the load picks for the hint, to 32 bits, with the same fast transform and upsampling, into a new picture
// buffer of its own each time. False when it fails.
bool turboJpegScaled(tjhandle hDecoder, const QString& strPath, int nSide)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray baJpeg = file.readAll();
    const auto* pBytes = reinterpret_cast<const unsigned char*>(baJpeg.constData());
    int nWidth = 0, nHeight = 0, nSubsampling = 0, nColourSpace = 0;
    if (tjDecompressHeader3(hDecoder, pBytes, (unsigned long)baJpeg.size(), &nWidth, &nHeight, &nSubsampling,
                            &nColourSpace) != 0)
        return false;
    const QSize scaled = g_jpegScaledSize(QSize(nWidth, nHeight), nSide);
    unsigned char* pPixels = tjAlloc(scaled.width() * scaled.height() * 4);
    const bool bDecoded = pPixels && tjDecompress2(hDecoder, pBytes, (unsigned long)baJpeg.size(), pPixels,
                                                   scaled.width(), scaled.width() * 4, scaled.height(), TJPF_BGRA,
                                                   TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
    benchmark::DoNotOptimize(pPixels);
    tjFree(pPixels);
    return bDecoded;
}

struct SRun
{
    std::vector<double> vecMs;
    std::vector<double> vecFreshPages;
};

// Times one call into run, with the fresh pages (minor page faults) it cost.
template <typename TCall> void timeOne(SRun& run, TCall call)
{
    const quint64 nFaults = platform::minorPageFaults();
    QElapsedTimer timer;
    timer.start();
    call();
    run.vecMs.push_back(elapsedMs(timer));
    run.vecFreshPages.push_back(double(platform::minorPageFaults() - nFaults));
}

void printRuns(const char* szHow, const SRun& ours, const SRun& anchor, const char* szGoal)
{
    const double dOurs = tz::bench::median(ours.vecMs);
    const double dAnchor = tz::bench::median(anchor.vecMs);
    std::printf("24 MP picture at 1920 px, %s (medians of %zu): CFIBitmap::loadImage %.1f ms (%.0f fresh pages), "
                "TurboJPEG's own scaled decode %.1f ms (%.0f fresh pages); loadImage / TurboJPEG = %.2f%s\n",
                szHow, ours.vecMs.size(), dOurs, tz::bench::median(ours.vecFreshPages), dAnchor,
                tz::bench::median(anchor.vecFreshPages), dAnchor > 0 ? dOurs / dAnchor : 0.0, szGoal);
    std::fflush(stdout);
}

// The 1920 px load against its floor. Each on its own first, five times in a row: how the load and the
// decode leave the heap decides whether the next one starts on memory the process keeps or on fresh pages
// from the kernel, which cost a fault each. Then by turns in one loop, where both find the memory the
// other left, so that the ratio compares the decode and the reduction and both see the same load of the
// machine; that ratio is the goal's.
void BM_Load1920AgainstTurboJpeg(benchmark::State& state)
{
    const QString strPath = CBenchPicture::instance().path();
    constexpr int nSide = 1920;
    tjhandle hDecoder = tjInitDecompress();
    bool bFailed = false;
    const auto load = [&]
    {
        TIfaceContainer<CFIBitmap> hBitmap(new CFIBitmap, false);
        bFailed = hBitmap->loadImage(strPath, QSize(nSide, nSide)) != QLM::REZ_OK || bFailed;
        benchmark::DoNotOptimize(hBitmap->bits());
    };
    const auto decode = [&] { bFailed = !turboJpegScaled(hDecoder, strPath, nSide) || bFailed; };

    SRun oursAlone, anchorAlone;
    for (int i = 0; i < 5; ++i)
        timeOne(oursAlone, load);
    for (int i = 0; i < 5; ++i)
        timeOne(anchorAlone, decode);
    SRun ours, anchor;
    for (auto _ : state)
    {
        timeOne(ours, load);
        timeOne(anchor, decode);
    }
    tjDestroy(hDecoder);
    if (bFailed)
        state.SkipWithError("load or decode failed");
    printRuns("each on its own", oursAlone, anchorAlone, "");
    printRuns("by turns", ours, anchor, " (goal: at most 1.10)");
    const double dAnchor = tz::bench::median(anchor.vecMs);
    state.counters["ours_ms"] = tz::bench::median(ours.vecMs);
    state.counters["turbojpeg_ms"] = dAnchor;
    state.counters["ratio"] = dAnchor > 0 ? tz::bench::median(ours.vecMs) / dAnchor : 0;
}

// The same steps as loadImage, timed one by one. At a size hint: the file read into memory, FreeImage's
// header-only read (the size check and FreeImage's metadata), the scaled decode with its reduction, and the
// Exif and IPTC read; at full size: FreeImage's decode, the conversion to 32 bits and the row flip.
void BM_LoadPhases(benchmark::State& state)
{
    const QString strPath = CBenchPicture::instance().path();
    const QByteArray encoded = QFile::encodeName(strPath);
    const int nSide = int(state.range(0));
    double dRead = 0, dHeader = 0, dDecode = 0, dMetadata = 0, dConvert = 0, dFlip = 0;
    platform::resetPeakResident();
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        if (nSide > 0)
        {
            QFile file(strPath);
            file.open(QIODevice::ReadOnly);
            QByteArray baJpeg = file.readAll();
            dRead += elapsedMs(timer);

            timer.restart();
            FIMEMORY* pMemory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(baJpeg.data()), DWORD(baJpeg.size()));
            FIBITMAP* pHeader = FreeImage_LoadFromMemory(FIF_JPEG, pMemory, FIF_LOAD_NOPIXELS);
            dHeader += elapsedMs(timer);

            timer.restart();
            FIBITMAP* pDecoded = g_decodeJpegReduced(baJpeg, nSide).pBitmap;
            if (!pDecoded)
                state.SkipWithError("decode failed");
            FreeImage_CloneMetadata(pDecoded, pHeader);
            dDecode += elapsedMs(timer);
            FreeImage_Unload(pHeader);
            FreeImage_CloseMemory(pMemory);

            timer.restart();
            try
            {
                Exiv2::Image::AutoPtr pImage = Exiv2::ImageFactory::open(
                    reinterpret_cast<const Exiv2::byte*>(baJpeg.constData()), long(baJpeg.size()));
                pImage->readMetadata();
                benchmark::DoNotOptimize(pImage->exifData().count());
            }
            catch (const std::exception& e)
            {
                state.SkipWithError(e.what());
            }
            dMetadata += elapsedMs(timer);
            FreeImage_Unload(pDecoded);
            continue;
        }
        FIBITMAP* pDecoded = FreeImage_Load(FIF_JPEG, encoded.constData(), 0);
        dDecode += elapsedMs(timer);

        timer.restart();
        FIBITMAP* p32 = pDecoded;
        if (FreeImage_GetBPP(pDecoded) != 32)
        {
            p32 = FreeImage_ConvertTo32Bits(pDecoded);
            FreeImage_Unload(pDecoded);
        }
        dConvert += elapsedMs(timer);

        CFIBitmap bitmap(p32);
        timer.restart();
        bitmap.flipVertical();
        dFlip += elapsedMs(timer);
    }
    const double n = double(state.iterations());
    if (nSide > 0)
    {
        state.counters["read_ms"] = dRead / n;
        state.counters["header_ms"] = dHeader / n;
        state.counters["decode_reduce_ms"] = dDecode / n;
        state.counters["metadata_ms"] = dMetadata / n;
    }
    else
    {
        state.counters["decode_ms"] = dDecode / n;
        state.counters["convert_ms"] = dConvert / n;
        state.counters["flip_ms"] = dFlip / n;
    }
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
BENCHMARK(BM_Load1920AgainstTurboJpeg)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK(BM_LoadPhases)->Arg(0)->Arg(1920)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SaveImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePhases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The programs keep freed picture memory from their first line; so does this benchmark, which measures
// their loads.
int main(int argc, char** argv)
{
    platform::keepFreedPictureMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
