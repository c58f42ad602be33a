#pragma once

// The tonal and colour correction engine shared by the correction filters, the colour-tone tool, the
// sketch and the sepia filters. It keeps ten correction values and two switches, turns them into the
// record of the automatic-adjustment engine (which builds the tone curve, the levels table with its
// balance shifts and the local correction from the picture's statistics) and adds a saturation pass of
// its own. It works on cv::Mat headers over 32-bit pictures (a CFIBitmap or a QImage) and never allocates
// pixels of its own.
//
// Owned by value by its filter, which serialises every call: values are set on the GUI thread, prepare
// and apply run on a task-runner worker. apply reads only what the last prepare built, so values changed
// after a prepare take effect at the next one.

#include <QRect>

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "ImageCorrection/SAF/AdjustImage.h"

class CFIBitmap;

class CImageCorrection
{
public:
    // Parameter and switch numbers.
    enum
    {
        PARAM_BRIGHTNESS = 0,
        PARAM_CONTRAST = 1,
        PARAM_SHARPNESS = 2,
        PARAM_SATURATION = 3,
        PARAM_HIGHLIGHTS = 4,
        PARAM_SHADOWS = 5,
        PARAM_DEEP_SHADOWS = 6,
        PARAM_CYAN_RED = 7,
        PARAM_MAGENTA_GREEN = 8,
        PARAM_YELLOW_BLUE = 9,
        FLAG_AUTO_LEVELS = 10,
        FLAG_LOCAL_CORRECTION = 11,
        PARAM_COUNT = 10
    };

    // bSaturationFirst: apply runs the saturation pass before the tables (the automatic mode).
    explicit CImageCorrection(bool bSaturationFirst);
    virtual ~CImageCorrection();
    CImageCorrection(const CImageCorrection&) = delete;
    CImageCorrection& operator=(const CImageCorrection&) = delete;

    // Bounds the value to the parameter's range and stores it when it differs from the stored one by more
    // than 0.001; whether it stored. False for an index outside 0-9.
    bool setParam(int nIndex, double fValue);
    // Parameter 0-9; 0 for any other index.
    double param(int nIndex) const;
    // Switch 10 stores and answers whether it changed; switch 11 stores and answers true only when it
    // changed and one of parameters 4-6 is above 0.001. False for any other index.
    bool setFlag(int nIndex, bool bValue);
    bool flag(int nIndex) const;

    double stretchStrength() const { return m_fStretchStrength; }
    // Takes the other engine's ten values, two switches and stretch strength exactly as they are (no
    // bounding, no step), so that a worker can prepare a copy of what the panel edits.
    void copyValuesFrom(const CImageCorrection& other);
    // Every parameter exactly 0 and both switches off; the stretch strength stays.
    void resetValues();

    // The adjuster's record for the current values: the defaults with brightness turned into a gamma, the
    // tones, the local correction values, the balance shifts, the switches and the stretch strength.
    CImageProcessingParams processingParams() const;
    // Brightness (-1 .. 1) to the tone curve's exponent: 1 within 0.001 of 0, 1 - x below (darker, up to
    // 2), 1 - x / 2 above (lighter, down to 0.5).
    static double brightnessToGamma(double fBrightness);

    // Builds every table from the picture (8-bit, 3 or 4 channels). Always true.
    bool prepare(const cv::Mat& image);
    // The same over the bitmap's pixels; false for a missing or empty bitmap.
    bool prepare(CFIBitmap* pBitmap);

    // The prepared correction of region (clipped to each picture) from src into the same region of dst;
    // src and dst may be one picture.
    void apply(const cv::Mat& src, cv::Mat dst, const cv::Rect& region);
    // The same over two bitmaps of one size.
    void apply(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect);
    // The saturation pass alone, from src into dst (the regions themselves, of one size; they may be one
    // picture). Writes alpha 255 into every pixel it passes. Nothing without a prepared saturation.
    void applySaturation(const cv::Mat& src, cv::Mat dst);

    // Replaces the values by the automatic fix's for the bitmap. Always true; nothing changes when the
    // picture cannot be analysed.
    bool autoAdjust(CFIBitmap* pBitmap);

    // The tone curve of the last prepare (brightness and contrast), or null when it was neutral or nothing
    // was prepared.
    const uint8_t* lookupTable() const;
    // The prepared saturation table (256 entries), null when saturation was within 0.001 of 0.
    const uint8_t* saturationTable() const { return m_pSaturationTable.get(); }

    // Mean red, green and blue (0 .. 255) of the picture the adjuster last analysed; -1 before any
    // analysis. An analysis happens in a prepare with automatic levels on or a balance shift set, and in
    // autoAdjust.
    int meanChannel0() const;
    int meanChannel1() const;
    int meanChannel2() const;

    // Kept for the callers that reset engines; there is nothing to clear.
    void clear() {}

    const CAdjustImage& adjuster() const { return m_oAdjuster; }

    // Three channel levels to three balance shifts: r = 2·(0.5 - a), q = 2·(0.5 - b), p = 2·(0.5 - c); when
    // all three are positive the smallest magnitude is taken off each, when all are negative it is added
    // to each, so the one nearest zero becomes zero and the differences stay.
    static void balanceShifts(double a, double b, double c, double* p, double* q, double* r);

private:
    double m_afParams[PARAM_COUNT] = {};
    double m_fStretchStrength = 0.5;
    bool m_bAutoLevels = false;
    bool m_bLocalCorrection = false;
    bool m_bSaturationFirst;
    // Built by prepare from parameter 3; its sign decides the branch of the saturation pass.
    std::unique_ptr<uint8_t[]> m_pSaturationTable;
    double m_fPreparedSaturation = 0;
    CAdjustImage m_oAdjuster;
};
