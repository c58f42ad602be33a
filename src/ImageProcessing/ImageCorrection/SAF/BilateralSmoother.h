#pragma once

// The edge-preserving smoother of the noise reducer, on single-channel 16-bit planes: each pixel becomes an
// average over a square window in which every neighbour weighs by how close its value is to the centre's
// (no spatial weight), so flat areas smooth while edges keep their contrast. A second operation fills the
// pixels a mask selects with the plain mean of the masked values around them. Both work in place when
// source and destination are one plane. An object of the filter that runs it, used on one worker at a time;
// apply spreads the rows of one plane over OpenCV's threads.

#include <opencv2/core.hpp>

class CBilateralSmoother
{
public:
    CBilateralSmoother();
    CBilateralSmoother(const CBilateralSmoother&) = delete;
    CBilateralSmoother& operator=(const CBilateralSmoother&) = delete;

    // src and dst: CV_16SC1 of one size. Pixels of dst holding 0 stay untouched. Does nothing for an empty
    // or other plane, planes of different sizes, or a radius of 0 or less. The last two arguments are not
    // used.
    void apply(const cv::Mat& src, cv::Mat dst, int nRadius, double fSigma, double fUnused = 0,
               const cv::Mat* pUnused = nullptr);
    // src and dst: one-channel 16-bit planes of one depth, mask CV_8UC1, all of one size. Every pixel whose
    // mask byte is set becomes the mean of the non-zero masked source values in its window (0 without any).
    void applyGuided(const cv::Mat& src, cv::Mat dst, const cv::Mat& mask, int nRadius);

    // The 16-bit value at column x, row y (signed for CV_16S).
    static int pixel(const cv::Mat& image, int x, int y);

    // The range weight of a value difference d in -255..255 and the sigma the table was built for.
    double weight(int d) const { return m_afWeights[255 + d]; }
    double tableSigma() const { return m_fSigma; }
    // How often the weight table was built (once at construction).
    int tableBuilds() const { return m_nTableBuilds; }

private:
    // The rows and columns of the bordered copy that one pixel's window covers, both ends included.
    struct SWindow
    {
        int nTop = 0;
        int nBottom = 0;
        int nLeft = 0;
        int nRight = 0;
    };

    void buildWeights(double fSigma);
    double weightedMean(const cv::Mat& work, int nColumn, int nRow, const SWindow& window) const;
    // One row of dst from the bordered copy; rows may run on several threads at once.
    void smoothRow(const cv::Mat& work, cv::Mat& dst, int i, int nRadius) const;
    // Addressed from entry 255, so that differences -255..255 are valid and w[-d] = w[d].
    double m_afWeights[511] = {};
    double m_fSigma = 1;
    int m_nTableBuilds = 0;
};
