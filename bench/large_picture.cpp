// A 200-million-pixel JPEG, as phone cameras write them (16320 x 12240, no embedded thumbnail): how much
// memory cataloguing it takes, with its thumbnail made through the scaled decode, against the anchor of
// decoding it at full size. Each figure is the peak resident memory of a process of its own that does
// only that one job (VmHWM). Goal: under 200 MB for the cataloguing.
//
// Run: build/bin/bench_large_picture   (writes about 30 MB of picture into a temporary folder)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

#include "DB/COvideraDB.h"
#include "support/BenchCatalog.h"
#include "support/TestEnvironment.h"

namespace
{
// At three bytes a pixel, 16320 x 12240 decodes to 599,270,400 bytes, about 571 MB, while a single
// row takes only 48,960 bytes.
constexpr int c_nWidth = 16320;
constexpr int c_nHeight = 12240;

// Peak resident memory of this process in kB.
long peakKilobytes()
{
    // The figure comes from Linux's /proc. If the file or the entry is missing the result is -1,
    // so a caller has to test for a value above 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   153600 kB" loses its six-character label, then the padding, and the
    // first word left, 153600, is the figure.
    for (const QByteArray& baLine : status.readAll().split('\n'))
        if (baLine.startsWith("VmHWM:"))
            return baLine.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Streams the picture row by row, so that writing it never holds it whole: smooth gradients with fine
// detail, like a camera picture.
bool writeLargeJpeg(const QString& strPath)
{
    FILE* pFile = std::fopen(QFile::encodeName(strPath).constData(), "wb");
    if (!pFile)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints the message and exits the process, so an error inside
    // libjpeg does not come back as false.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, pFile);
    cinfo.image_width = c_nWidth;
    cinfo.image_height = c_nHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows, because
    // this call would reset it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(c_nWidth) * 3);
    // jpeg_write_scanlines advances next_scanline, which is why the loop has no counter of its
    // own.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < c_nWidth; ++x)
        {
            // The unsigned products wrap and the shift keeps the top four bits, so the noise is 0
            // to 15 and the same in each run. At x = 1, y = 0 it is 9, which makes the pixel 9, 9,
            // 69.
            const unsigned nNoise = (unsigned(x) * 2654435761u ^ y * 40503u) >> 28;
            // Near the right edge the sum can pass 255 and wraps: at x = 16319 the gradient is
            // 254, and noise 15 gives 269, stored as 13. The blue bands peak at 215 and need no
            // mask.
            row[size_t(x) * 3] = JSAMPLE((x * 255 / c_nWidth + nNoise) & 0xff);
            row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / c_nHeight + nNoise) & 0xff);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + int(y)) / 64 % 2 ? 200 : 60) + nNoise);
        }
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered data may be written out only here, so a full disk can show up as a failing fclose.
    return std::fclose(pFile) == 0;
}

// ---- The jobs, each run in a process of its own ----

int catalogueJob(const QString& strPath)
{
    tz::test::CBenchCatalog catalog;
    COvideraDB& db = catalog.db();
    bool bExisted = false;
    const quint64 nId = db.addImage(&bExisted, {}, QStringLiteral("large.jpg"), strPath, true, false, nullptr, true);
    int nWidth = 0;
    int nHeight = 0;
    const bool bThumb = db.thumbnailSize(nId, &nWidth, &nHeight);
    // The peak stays last on the line: runJob passes everything after "peak " to toLong, which
    // yields 0 if more text follows.
    std::printf("id %llu thumbnail %s %dx%d peak %ld\n", static_cast<unsigned long long>(nId), bThumb ? "yes" : "no",
                nWidth, nHeight, peakKilobytes());
    return nId != 0 && bThumb ? 0 : 1;
}

int fullDecodeJob(const QString& strPath)
{
    // Flag 0 asks for no scaled decode, so the whole bitmap is in memory when the peak is read.
    FIBITMAP* pBitmap = FreeImage_Load(FIF_JPEG, QFile::encodeName(strPath).constData(), 0);
    std::printf("decoded %s peak %ld\n", pBitmap ? "yes" : "no", peakKilobytes());
    if (pBitmap)
        FreeImage_Unload(pBitmap);
    return pBitmap ? 0 : 1;
}

int baseJob()
{
    tz::test::CBenchCatalog catalog;
    std::printf("peak %ld\n", peakKilobytes());
    return 0;
}

struct SRun
{
    bool bOk = false;
    double dPeakMb = 0;
    qint64 nMs = 0;
    QByteArray baOutput;
};

// Starts this same executable with a job switch, because VmHWM never falls during a process's
// life: a second job in the same process would inherit the first one's peak. The time includes the
// start and exit of the process.
SRun runJob(const QString& strJob, const QString& strPath)
{
    SRun run;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {strJob, strPath});
    process.waitForFinished(-1);
    run.nMs = timer.elapsed();
    run.baOutput = process.readAllStandardOutput().trimmed();
    // Skips the five characters of "peak " and turns kB into MB: 153600 gives 150.0. Without the
    // word the result is -1.
    const int nPeak = run.baOutput.indexOf("peak ");
    run.dPeakMb = nPeak < 0 ? -1 : run.baOutput.mid(nPeak + 5).toLong() / 1024.0;
    run.bOk = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    const QStringList lstArgs = app.arguments();
    // Three arguments are the program, the switch and the path. A child returns from one of these
    // branches and so never starts children itself.
    if (lstArgs.size() == 3 && lstArgs[1] == QLatin1String("--catalogue"))
        return catalogueJob(lstArgs[2]);
    if (lstArgs.size() == 3 && lstArgs[1] == QLatin1String("--full-decode"))
        return fullDecodeJob(lstArgs[2]);
    if (lstArgs.size() == 3 && lstArgs[1] == QLatin1String("--base"))
        return baseJob();

    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/large-XXXXXX"));
    const QString strPath = dir.filePath(QStringLiteral("large.jpg"));
    QElapsedTimer timer;
    timer.start();
    if (!writeLargeJpeg(strPath))
    {
        std::printf("cannot write the picture\n");
        return 1;
    }
    std::printf("picture: %d x %d (%.1f million pixels), %.1f MB, written in %lld ms\n", c_nWidth, c_nHeight,
                c_nWidth * double(c_nHeight) / 1e6, QFile(strPath).size() / 1048576.0,
                static_cast<long long>(timer.elapsed()));

    // The base job ignores the path, but main recognises a job only with three arguments.
    const SRun base = runJob(QStringLiteral("--base"), strPath);
    const SRun ours = runJob(QStringLiteral("--catalogue"), strPath);
    const SRun anchor = runJob(QStringLiteral("--full-decode"), strPath);
    std::printf("process with an empty catalogue:          peak %7.1f MB\n", base.dPeakMb);
    std::printf("cataloguing with the thumbnail (ours):    peak %7.1f MB, %6lld ms  [%s] %s\n", ours.dPeakMb,
                static_cast<long long>(ours.nMs), ours.bOk ? "ok" : "FAILED", ours.baOutput.constData());
    std::printf("decoding at full size (anchor):           peak %7.1f MB, %6lld ms  [%s]\n", anchor.dPeakMb,
                static_cast<long long>(anchor.nMs), anchor.bOk ? "ok" : "FAILED");
    std::printf("ratio ours / anchor: %.3f; goal: under 200 MB: %s\n",
                anchor.dPeakMb > 0 ? ours.dPeakMb / anchor.dPeakMb : 0.0,
                ours.bOk && ours.dPeakMb > 0 && ours.dPeakMb < 200 ? "met" : "NOT MET");
    // The exit code follows the cataloguing job alone; a missed goal or a failed anchor is only
    // printed.
    return ours.bOk ? 0 : 1;
}
