#include "ImageCorrection/SAF/BilateralSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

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

double CBilateralSmoother::weightedMean(const cv::Mat& work, int nColumn, int nRow) const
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
    for (int y = m_nTop; y <= m_nBottom; ++y)
    {
        const int16_t* pRow = work.ptr<int16_t>(y);
        if (y != nRow || nColumn < m_nLeft || nColumn > m_nRight)
            add(pRow, m_nLeft, m_nRight);
        else
        {
            add(pRow, m_nLeft, nColumn - 1);
            add(pRow, nColumn + 1, m_nRight);
        }
    }
    // The centre counts with the largest weight among its neighbours.
    return m + S > 1e-12 ? (m * c + T) / (m + S) : 0;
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
        m_nRadius = nRadius;
        const int nWidth = src.cols;
        const int nHeight = src.rows;
        for (int i = 0; i < nHeight; ++i)
        {
            int16_t* pOut = dst.ptr<int16_t>(i);
            m_nTop = std::max(i + 1, f);
            m_nBottom = std::min(i + 2 * nRadius + 1, nHeight + nRadius);
            for (int j = 0; j < nWidth; ++j)
            {
                if (pOut[j] == 0)
                    continue;
                // The square around the pixel clipped to the picture: the replicated border is never read.
                m_nLeft = std::max(j + 1, f);
                m_nRight = std::min(j + 2 * nRadius + 1, nWidth + nRadius);
                const int nCentre = work.ptr<int16_t>(f + i)[f + j];
                pOut[j] = storedValue<int16_t>(weightedMean(work, f + j, f + i), nCentre);
            }
        }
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
