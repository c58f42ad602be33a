#include "ImageCorrection/SAF/BilateralSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TZ_SMOOTHER_AVX2 1
#endif

#include "tools/CLogger.h"

namespace
{
// A weighted mean as a stored 16-bit value, truncated; a value a degenerate sigma made undefined keeps
// the centre's.
template <typename T> T storedValue(double fValue, int nCentre)
{
    if (std::isnan(fValue))
        return T(nCentre);
    const double fBounded =
        std::clamp(fValue, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max()));
    return T(fBounded);
}

// The centre counts with the largest weight among its neighbours.
inline double finalMean(double S, double T, double m, int c)
{
    return m + S > 1e-12 ? (m * c + T) / (m + S) : 0;
}

template <typename T> void fillMasked(const cv::Mat& work, cv::Mat& dst, const cv::Mat& mask, int nRadius)
{
    const int nWidth = work.cols;
    const int nHeight = work.rows;
    for (int i = 0; i < nHeight; ++i)
    {
        const uint8_t* pMask = mask.ptr<uint8_t>(i);
        T* pOut = dst.ptr<T>(i);
        const int nTop = std::max(i - nRadius, 0);
        const int nBottom = std::min(i + nRadius, nHeight - 1);
        for (int j = 0; j < nWidth; ++j)
        {
            if (!pMask[j])
                continue;
            const int nLeft = std::max(j - nRadius, 0);
            const int nRight = std::min(j + nRadius, nWidth - 1);
            int64_t nSum = 0;
            int nCount = 0;
            for (int y = nTop; y <= nBottom; ++y)
            {
                const T* pWork = work.ptr<T>(y);
                for (int x = nLeft; x <= nRight; ++x)
                {
                    if (pWork[x] != 0)
                    {
                        nSum += pWork[x];
                        ++nCount;
                    }
                }
            }
            pOut[j] = nCount ? T(nSum / nCount) : T(0);
        }
    }
}

#ifdef TZ_SMOOTHER_AVX2
bool hasAvx2()
{
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
    return s_bAvx2;
}

// The weighted means of eight neighbouring pixels whose windows lie wholly inside the picture across, each
// in its own lane: every lane adds its neighbours in the order of the plain loop (row by row, left to right,
// the centre left out), with the same double operations, so the results are the same to the last bit.
// No fused multiply-add is enabled here: it would round differently.
__attribute__((target("avx2"))) void weightedMeans8(const double* pWeights, const cv::Mat& work, int nColumn, int nRow,
                                                    int nTop, int nBottom, int nRadius, double* pResults)
{
    const __m128i lo = _mm_set1_epi32(-255), hi = _mm_set1_epi32(255);
    // The masked form with a defined background: the plain gather starts from an undefined register.
    const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const int16_t* pCentre = work.ptr<int16_t>(nRow) + nColumn;
    const __m128i c0 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCentre)));
    const __m128i c1 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCentre + 4)));
    __m256d S0 = _mm256_setzero_pd(), T0 = _mm256_setzero_pd(), M0 = _mm256_setzero_pd();
    __m256d S1 = _mm256_setzero_pd(), T1 = _mm256_setzero_pd(), M1 = _mm256_setzero_pd();
    for (int y = nTop; y <= nBottom; ++y)
    {
        const int16_t* pRow = work.ptr<int16_t>(y) + nColumn;
        for (int x = -nRadius; x <= nRadius; ++x)
        {
            if (y == nRow && x == 0)
                continue;
            const __m128i v0 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + x)));
            const __m128i v1 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + x + 4)));
            const __m128i d0 = _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(v0, c0), lo), hi);
            const __m128i d1 = _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(v1, c1), lo), hi);
            const __m256d w0 = _mm256_mask_i32gather_pd(none, pWeights, d0, all, 8);
            const __m256d w1 = _mm256_mask_i32gather_pd(none, pWeights, d1, all, 8);
            S0 = _mm256_add_pd(S0, w0);
            S1 = _mm256_add_pd(S1, w1);
            T0 = _mm256_add_pd(T0, _mm256_mul_pd(w0, _mm256_cvtepi32_pd(v0)));
            T1 = _mm256_add_pd(T1, _mm256_mul_pd(w1, _mm256_cvtepi32_pd(v1)));
            // std::max(m, w) keeps m unless w is larger; the lanes never hold NaN weights.
            M0 = _mm256_max_pd(w0, M0);
            M1 = _mm256_max_pd(w1, M1);
        }
    }
    alignas(32) double aS[8], aT[8], aM[8];
    _mm256_store_pd(aS, S0);
    _mm256_store_pd(aS + 4, S1);
    _mm256_store_pd(aT, T0);
    _mm256_store_pd(aT + 4, T1);
    _mm256_store_pd(aM, M0);
    _mm256_store_pd(aM + 4, M1);
    for (int k = 0; k < 8; ++k)
        pResults[k] = finalMean(aS[k], aT[k], aM[k], pCentre[k]);
}
#endif
} // namespace

CBilateralSmoother::CBilateralSmoother()
{
    buildWeights(1);
}

void CBilateralSmoother::buildWeights(double fSigma)
{
    for (int d = 0; d <= 255; ++d)
    {
        // exp(-0) is 1 for every sigma; writing it keeps a zero sigma from making the centre weight 0/0.
        const double w = d == 0 ? 1.0 : std::exp(-d / (2 * fSigma));
        m_afWeights[255 + d] = w;
        m_afWeights[255 - d] = w;
    }
    m_fSigma = fSigma;
    ++m_nTableBuilds;
}

int CBilateralSmoother::pixel(const cv::Mat& image, int x, int y)
{
    if (image.depth() == CV_16U)
        return image.ptr<uint16_t>(y)[x * image.channels()];
    return image.ptr<int16_t>(y)[x * image.channels()];
}

double CBilateralSmoother::weightedMean(const cv::Mat& work, int nColumn, int nRow, const SWindow& window) const
{
    const int c = work.ptr<int16_t>(nRow)[nColumn];
    const double* pWeights = m_afWeights + 255;
    double S = 0, T = 0, m = 0;
    const auto add = [&](const int16_t* pRow, int nFrom, int nTo)
    {
        for (int x = nFrom; x <= nTo; ++x)
        {
            const int v = pRow[x];
            const double w = pWeights[std::clamp(v - c, -255, 255)];
            S += w;
            T += w * v;
            m = std::max(m, w);
        }
    };
    // Row by row in reading order; the centre is skipped by splitting its row around it.
    for (int y = window.nTop; y <= window.nBottom; ++y)
    {
        const int16_t* pRow = work.ptr<int16_t>(y);
        if (y != nRow || nColumn < window.nLeft || nColumn > window.nRight)
            add(pRow, window.nLeft, window.nRight);
        else
        {
            add(pRow, window.nLeft, nColumn - 1);
            add(pRow, nColumn + 1, window.nRight);
        }
    }
    return finalMean(S, T, m, c);
}

void CBilateralSmoother::smoothRow(const cv::Mat& work, cv::Mat& dst, int i, int nRadius) const
{
    const int f = nRadius + 1;
    const int nWidth = dst.cols;
    const int nHeight = dst.rows;
    int16_t* pOut = dst.ptr<int16_t>(i);
    SWindow window;
    window.nTop = std::max(i + 1, f);
    window.nBottom = std::min(i + 2 * nRadius + 1, nHeight + nRadius);
    const auto one = [&](int j)
    {
        if (pOut[j] == 0)
            return;
        // The square around the pixel clipped to the picture: the replicated border is never read.
        window.nLeft = std::max(j + 1, f);
        window.nRight = std::min(j + 2 * nRadius + 1, nWidth + nRadius);
        const int nCentre = work.ptr<int16_t>(f + i)[f + j];
        pOut[j] = storedValue<int16_t>(weightedMean(work, f + j, f + i, window), nCentre);
    };
    int j = 0;
#ifdef TZ_SMOOTHER_AVX2
    // Pixels whose window is not cut at the sides, eight at a time.
    if (hasAvx2())
    {
        const double* pWeights = m_afWeights + 255;
        for (; j < std::min(nRadius, nWidth); ++j)
            one(j);
        double aResults[8];
        for (; j + 8 <= nWidth - nRadius; j += 8)
        {
            weightedMeans8(pWeights, work, f + j, f + i, window.nTop, window.nBottom, nRadius, aResults);
            const int16_t* pCentre = work.ptr<int16_t>(f + i) + f + j;
            for (int k = 0; k < 8; ++k)
                if (pOut[j + k] != 0)
                    pOut[j + k] = storedValue<int16_t>(aResults[k], pCentre[k]);
        }
    }
#endif
    for (; j < nWidth; ++j)
        one(j);
}

void CBilateralSmoother::apply(const cv::Mat& src, cv::Mat dst, int nRadius, double fSigma, double, const cv::Mat*)
{
    if (src.empty() || dst.empty() || src.size() != dst.size() || src.type() != CV_16SC1 || dst.type() != CV_16SC1)
        return;
    // With no neighbours the weighted mean is undefined: a radius of 0 or less leaves the plane as it is.
    if (nRadius <= 0)
        return;
    try
    {
        const int f = nRadius + 1;
        cv::Mat work;
        cv::copyMakeBorder(src, work, f, f, f, f, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        if (fSigma != m_fSigma)
            buildWeights(fSigma);
        // Rows are independent (each reads the copy and writes its own row): on OpenCV's threads, which a
        // caller that runs its own workers limits.
        cv::parallel_for_(cv::Range(0, src.rows),
                          [&](const cv::Range& rows)
                          {
                              for (int i = rows.start; i < rows.end; ++i)
                                  smoothRow(work, dst, i, nRadius);
                          });
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CBilateralSmoother::apply: %s", e.what());
    }
}

void CBilateralSmoother::applyGuided(const cv::Mat& src, cv::Mat dst, const cv::Mat& mask, int nRadius)
{
    if (src.empty() || dst.empty() || mask.empty() || src.size() != dst.size() || src.size() != mask.size())
        return;
    if (src.channels() != 1 || src.type() != dst.type() || (src.depth() != CV_16S && src.depth() != CV_16U) ||
        mask.type() != CV_8UC1 || nRadius < 0)
        return;
    try
    {
        cv::Mat work = cv::Mat::zeros(src.size(), src.type());
        src.copyTo(work, mask);
        if (src.depth() == CV_16S)
            fillMasked<int16_t>(work, dst, mask, nRadius);
        else
            fillMasked<uint16_t>(work, dst, mask, nRadius);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CBilateralSmoother::applyGuided: %s", e.what());
    }
}
