#pragma once

// The pixel engine behind the tonal and colour correction: given a picture and a set of correction values
// it prepares lookup tables once (a global tone curve, the automatic-levels table and the shadow weights of
// the local correction) and applies them to any region. calcAutoParams measures a picture, tries the
// default correction on it and derives the values of the automatic fix. Owned by a correction engine and
// driven from the worker that prepares or applies its filter; not thread-safe by itself.
//
// Pictures are 8-bit cv::Mat headers of 3 or 4 channels (0 blue, 1 green, 2 red); a fourth byte is never
// written. Results are plain ints: 0 success, -1 missing picture or table, -3 regions of different sizes.

#include <cstdint>
#include <memory>
#include <vector>

#include <QSize>

#include <opencv2/core.hpp>

#include "ImageCorrection/SAF/ImageStatistics.h"
#include "ImageCorrection/SAF/ToneMask.h"

// The correction values handed to prepare and returned by calcAutoParams.
struct CImageProcessingParams
{
    // The defaults of CAdjustImage::defaultParams.
    CImageProcessingParams() = default;
    struct Unset
    {
    };
    // The "unset" record: the twelve first values -1, no saturation, both flags off.
    explicit CImageProcessingParams(Unset);

    double m_fBrightness = 0;   // added after the tone curve, [-1, 1]
    double m_fContrast = 0;     // of the tone curve, [-0.5, 0.5]
    double m_fGamma = 1;        // exponent of the tone curve; calcAutoParams puts a signed amount here
    double m_fReserved = 0;     // read by nothing
    double m_fCastStrength = 0; // of the levels table, with automatic levels only
    double m_fLevelsStretch = 0.5;
    double m_fShadows = 0.5;     // shadow gain of the tone mask; prepare scales it
    double m_fHighLights = 0.25; // highlight gain of the tone mask
    double m_fDeepShadows = 0.5; // shapes the shadow weights
    double m_fCyanRed = 0;       // balance shift of channel 2
    double m_fMagentaGreen = 0;  // balance shift of channel 1
    double m_fYellowBlue = 0;    // balance shift of channel 0
    double m_fSaturation = 0;    // produced by calcAutoParams only
    bool m_bAutoLevels = true;
    bool m_bLocalCorrection = true;
    double m_fAutoStretch = 0.5;
    double m_fDarkLift = 0.2;
};

class CAdjustImage
{
public:
    CAdjustImage();
    ~CAdjustImage();
    CAdjustImage(const CAdjustImage&) = delete;
    CAdjustImage& operator=(const CAdjustImage&) = delete;

    static CImageProcessingParams defaultParams();

    // Builds the tables for the picture from p; -1 for an empty picture or no record, else 0. Multiplies
    // p->m_fShadows by the shadow factor when automatic levels meet a statistics object and a tone mask.
    int prepare(const cv::Mat& image, CImageProcessingParams* p);
    // The region of src (clipped to each picture) into the same region of dst: a copy when nothing was
    // prepared, else the tables, with the local correction when shadow weights exist.
    int apply(const cv::Mat& src, cv::Mat dst, const cv::Rect& region);
    // The composed table over all of src into all of dst.
    int applyLut(const cv::Mat& src, cv::Mat dst);
    // The composed table and the local correction over the region of src into that of dst; the region's
    // position places it on the tone mask of the prepared picture.
    int applyBSC(const cv::Mat& src, cv::Mat dst, const cv::Rect& region);

    // The automatic fix's values for the picture (both flags true), or null for an empty picture or with
    // both switches false. Leaves the statistics of its trial and the chosen cutting level behind.
    std::unique_ptr<CImageProcessingParams> calcAutoParams(const cv::Mat& image, bool bFirst, bool bSecond);

    // Whether the trial of calcAutoParams runs on a reduced copy (above 10,000,000 pixels), and its size.
    static bool trialIsReduced(int nWidth, int nHeight, QSize* pSize);

    // Keeps the picture's header and size; false for an empty one.
    bool setImage(const cv::Mat& image);

    const uint8_t* toneLut() const { return m_toneLut.empty() ? nullptr : m_toneLut.data(); }
    const uint8_t* levelsLut() const { return m_levelsLut.empty() ? nullptr : m_levelsLut.data(); }
    const uint8_t* composedLut() const { return m_composedLut.empty() ? nullptr : m_composedLut.data(); }
    const int* shadowWeights() const { return m_shadowWeights.empty() ? nullptr : m_shadowWeights.data(); }
    const CImageStatistics* statistics() const { return m_pStatistics.get(); }
    CToneMask* toneMask() const { return m_pToneMask.get(); }
    double shadowFactor() const { return m_fShadowFactor; }
    double cuttingLevel() const { return m_fCuttingLevel; }
    const double* autoCastTable() const { return m_afAutoCast; }
    QSize preparedSize() const { return QSize(m_nWidth, m_nHeight); }

    // The global tone curve of contrast c, exponent e and brightness b.
    static std::vector<uint8_t> buildToneLut(double c, double e, double b);
    // The weights of the local correction by table output level; at most 13107 (a change of 0.8·q).
    static std::vector<int> buildShadowWeights(double fBlack, double fWhite, double fDeep);

private:
    int prepareUnguarded(const cv::Mat& image, CImageProcessingParams* p);
    std::unique_ptr<CImageProcessingParams> calcAutoParamsUnguarded(const cv::Mat& image);
    void releaseTables();

    std::vector<uint8_t> m_toneLut;
    std::vector<uint8_t> m_levelsLut;
    std::vector<uint8_t> m_composedLut;
    std::vector<int> m_shadowWeights;
    std::unique_ptr<CImageStatistics> m_pStatistics;
    std::unique_ptr<CToneMask> m_pToneMask;
    // In the index order of the levels table: channel 2, 1, 0 above grey, then at or below.
    const double m_afAutoCast[6] = {0.2, 0.1, 0.3, 0.3, 0.3, 0.15};
    const double m_afZeroCast[6] = {0, 0, 0, 0, 0, 0};
    double m_fShadowFactor = 1;
    double m_fCuttingLevel = 0.001;
    int m_nWidth = 0;
    int m_nHeight = 0;
    cv::Mat m_oImage; // a header, not an owner
};
