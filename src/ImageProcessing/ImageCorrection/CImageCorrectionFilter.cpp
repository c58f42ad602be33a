/*
 * Runs two filters over CImageCorrection: one takes its values from a panel, the other from its
 * own analysis. In the panel filter, changeParam edits m_oEngine, prepare runs an analysis if one
 * was asked for, and takeValues copies the values into m_oPrepared, whose tables filter applies to
 * each rectangle. In preview mode the copy and the table build happen in makePreview instead. The
 * tables must therefore be prepared before filter is called.
 */
#include "ImageCorrection/CImageCorrectionFilter.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtGlobal>

#include "CGUIControls.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
const char* const g_szAutoAdjust = "paramAutoAdjust";
const char* const g_szAutoStretch = "paramAutoStetch";
const char* const g_szDensityGamma = "paramDensityGamma";
const char* const g_szReject = "ButtonReject";
const char* const g_szDeepShadowsSpin = "sp_DeepShadows";

// The sliders and the engine parameter each one edits in hundredths.
const struct
{
    const char* pName;
    int nParam;
} g_aSliders[] = {
    {"paramBrightness", CImageCorrection::PARAM_BRIGHTNESS},
    {"paramContrast", CImageCorrection::PARAM_CONTRAST},
    {"paramSharpness", CImageCorrection::PARAM_SHARPNESS},
    {"paramSaturation", CImageCorrection::PARAM_SATURATION},
    {"paramHighlights", CImageCorrection::PARAM_HIGHLIGHTS},
    {"paramShadows", CImageCorrection::PARAM_SHADOWS},
    {"paramDeepShadows", CImageCorrection::PARAM_DEEP_SHADOWS},
    {"paramCyanRed", CImageCorrection::PARAM_CYAN_RED},
    {"paramMagentaGreen", CImageCorrection::PARAM_MAGENTA_GREEN},
    {"paramYellowBlue", CImageCorrection::PARAM_YELLOW_BLUE},
};

// Matches the control name exactly. The callers test the result with nParam >= 0, so a parameter
// index must not be negative.
int sliderParam(const QString& strName)
{
    for (const auto& slider : g_aSliders)
        if (strName == QLatin1String(slider.pName))
            return slider.nParam;
    return -1;
}

// A value counts as zero as the panel shows it: x + 1 and 1 compare equal.
bool isZero(double fValue)
{
    // qFuzzyCompare scales its tolerance by the smaller operand, so against a plain 0 almost
    // nothing would match. With the shift, 1e-13 counts as zero and one slider step of 0.01 does
    // not.
    return qFuzzyCompare(fValue + 1, 1.0);
}

bool isInt(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Int;
}
} // namespace

// ---- CImageCorrectionFilter ----

CImageCorrectionFilter::CImageCorrectionFilter(QLM::CMD_IDS id, const QString& strForm, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_strForm(strForm)
{
}

CImageCorrectionFilter::~CImageCorrectionFilter()
{
    if (g_bLogging)
        qDebug() << "~CImageCorrectionFilter";
}

const QStringList& CImageCorrectionFilter::resetControls()
{
    static const QStringList s_lst = {"paramBrightness",   "paramContrast",   "paramSharpness", "paramSaturation",
                                      "paramDensityGamma", "paramHighlights", "paramShadows",   "paramDeepShadows",
                                      "paramCyanRed",      "paramMagentaGreen", "paramYellowBlue", "paramAutoStetch"};
    return s_lst;
}

QString CImageCorrectionFilter::name()
{
    return QStringLiteral("Световая коррекция");
}

bool CImageCorrectionFilter::hasChanges()
{
    QMutexLocker locker(&m_oMutex);
    // The two flags count as well, because after a reset the values are back at 0 and hasEffect
    // alone would report nothing to do.
    return hasEffect() || m_bAutoAdjust || m_bChanged;
}

bool CImageCorrectionFilter::hasEffect() const
{
    QMutexLocker locker(&m_oMutex);
    for (const int nParam : {CImageCorrection::PARAM_BRIGHTNESS, CImageCorrection::PARAM_SATURATION,
                             CImageCorrection::PARAM_HIGHLIGHTS, CImageCorrection::PARAM_SHADOWS})
        if (!isZero(m_oEngine.param(nParam)))
            return true;
    return m_oEngine.flag(CImageCorrection::FLAG_AUTO_LEVELS);
}

QLM::RESULTS CImageCorrectionFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
    {
        ASSERT(pSource && pDestination && !pSource->isEmpty() && !pDestination->isEmpty());
        return QLM::REZ_OK;
    }
    {
        QMutexLocker locker(&m_oWorkMutex);
        m_oPrepared.apply(pSource, pDestination, rect);
    }
    // Sent after the block has released m_oWorkMutex, so a directly connected slot does not run
    // with it held.
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

void CImageCorrectionFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    QMutexLocker locker(&m_oWorkMutex);
    takeValues();
    m_oPrepared.prepare(images.src);
    m_oPrepared.apply(images.src, images.dst, cv::Rect(0, 0, images.src.cols, images.src.rows));
}

// Locks m_oMutex while the caller holds m_oWorkMutex. The reverse order could deadlock, which is
// why prepare leaves its first block before it takes m_oWorkMutex.
void CImageCorrectionFilter::takeValues()
{
    QMutexLocker locker(&m_oMutex);
    m_oPrepared.copyValuesFrom(m_oEngine);
}

int CImageCorrectionFilter::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return 0;
    }
    {
        QMutexLocker locker(&m_oMutex);
        // The analysis writes into m_oEngine first, then the controls are asked to show the
        // result. Clearing both flags below makes one request give one analysis and lets
        // hasChanges depend on the values again.
        if (m_bAutoAdjust)
        {
            m_oEngine.autoAdjust(pPicture);
            promoteResetControls();
        }
        m_bAutoAdjust = false;
        m_bChanged = false;
    }
    if (isPreviewMode())
    {
        // The preview's tables are built by makePreview from the section it shows; only the OK button is
        // brought up to date.
        emit signal_WantSetupControll(QLatin1String(g_szAutoAdjust));
        return 0;
    }
    QMutexLocker locker(&m_oWorkMutex);
    takeValues();
    m_oPrepared.prepare(pPicture);
    return 0;
}

QIODevice* CImageCorrectionFilter::uiFile()
{
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(m_strForm);
    }
    return m_pUiFile.get();
}

bool CImageCorrectionFilter::setupGUI()
{
    QMutexLocker locker(&m_oMutex);
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    ASSERT(!lstImages.isEmpty());
    // Has to come before the button is set: the nested changeParam sets the button from hasEffect
    // alone, while here a pending analysis or reset must count too.
    syncShadowsSwitch();
    setOKEnabled(hasChanges());
    return false;
}

// Shows the engine's state in one control, chosen by its name. A name that is neither a slider nor
// a switch, such as paramAutoAdjust, only refreshes the buttons.
void CImageCorrectionFilter::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    QMutexLocker locker(&m_oMutex);
    const QString strName = pControl->objectName();
    const int nParam = sliderParam(strName);
    if (nParam >= 0)
    {
        // Rounded to the hundredths the slider shows first, so that its echo asks for nothing.
        const double fValue = m_oEngine.param(nParam);
        // For example, 0.237 becomes 0.24 in the engine and 24 on the slider; when the slider
        // sends 24 back, 24 / 100.0 is the same 0.24.
        m_oEngine.setParam(nParam, qRound(fValue * 100) / 100.0);
        CGUIControls::setupSlider(pControl, qRound(fValue * 100));
    }
    else if (strName == QLatin1String(g_szDensityGamma) || strName == QLatin1String(g_szAutoStretch))
    {
        const int nFlag = strName == QLatin1String(g_szDensityGamma) ? CImageCorrection::FLAG_LOCAL_CORRECTION
                                                                       : CImageCorrection::FLAG_AUTO_LEVELS;
        CGUIControls::setupCheckBox(pControl, m_oEngine.flag(nFlag) ? Qt::Checked : Qt::Unchecked);
    }
    setOKEnabled(hasEffect());
}

bool CImageCorrectionFilter::changeParam(QString strName, QVariant value)
{
    QMutexLocker locker(&m_oMutex);
    bool bResult = false;
    const int nParam = sliderParam(strName);
    if (strName == QLatin1String(g_szAutoAdjust))
    {
        m_bAutoAdjust = true;
        bResult = true;
    }
    else if (strName == QLatin1String(g_szAutoStretch) && isInt(value))
    {
        // Switching on asks for an analysis at the next prepare; switching off resets every value,
        // not just this flag. If setFlag returns false, neither happens.
        const bool bOn = value.toInt() != 0;
        if (m_oEngine.setFlag(CImageCorrection::FLAG_AUTO_LEVELS, bOn))
        {
            m_bChanged = true;
            if (bOn)
            {
                m_bAutoAdjust = true;
                bResult = true;
            }
            else
                bResult = resetAll();
        }
    }
    else if (strName == QLatin1String(g_szReject))
        bResult = resetAll();
    else if (nParam >= 0 && isInt(value))
    {
        // The deep shadows controls are usable only while shadows are above 0: 25 enables them, 0
        // or -10 disables them.
        if (nParam == CImageCorrection::PARAM_SHADOWS)
            setDeepShadowsEnabled(value.toInt() > 0);
        bResult = m_oEngine.setParam(nParam, value.toInt() / 100.0);
        // The local correction flag follows these two values: with highlights 0 and shadows 30 it
        // goes on, and when shadows return to 0 it goes off.
        if (nParam == CImageCorrection::PARAM_HIGHLIGHTS || nParam == CImageCorrection::PARAM_SHADOWS)
            syncShadowsSwitch();
    }
    else if (strName == QLatin1String(g_szDensityGamma) && isInt(value))
        bResult = m_oEngine.setFlag(CImageCorrection::FLAG_LOCAL_CORRECTION, value.toInt() != 0);
    setOKEnabled(hasEffect());
    return bResult;
}

// The caller holds m_oMutex. The values are reset before the controls are asked to refresh, so
// they read the new state, and m_bChanged keeps hasChanges true until the next prepare.
bool CImageCorrectionFilter::resetAll()
{
    m_oEngine.resetValues();
    setDeepShadowsEnabled(false);
    promoteResetControls();
    m_bChanged = true;
    return true;
}

void CImageCorrectionFilter::promoteResetControls()
{
    for (const QString& strName : resetControls())
        emit signal_WantSetupControll(strName);
}

// Goes through changeParam so that the OK button is updated as well. The value is passed as an int
// because changeParam ignores other types for this switch.
void CImageCorrectionFilter::syncShadowsSwitch()
{
    const bool bOn = !isZero(m_oEngine.param(CImageCorrection::PARAM_HIGHLIGHTS)) ||
                     !isZero(m_oEngine.param(CImageCorrection::PARAM_SHADOWS));
    changeParam(QLatin1String(g_szDensityGamma), QVariant(int(bOn ? 1 : 0)));
}

void CImageCorrectionFilter::setDeepShadowsEnabled(bool bEnabled)
{
    if (m_pDeepShadowsSpin)
        m_pDeepShadowsSpin->setEnabled(bEnabled);
    if (m_pDeepShadowsSlider)
        m_pDeepShadowsSlider->setEnabled(bEnabled);
}

void CImageCorrectionFilter::setOKEnabled(bool bEnabled)
{
    CQAbstractImageFilter::setOKEnabled(bEnabled);
    if (m_pReject)
        m_pReject->setEnabled(bEnabled);
}

void CImageCorrectionFilter::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    QMutexLocker locker(&m_oMutex);
    m_pPanel = pPanel;
    m_pDeepShadowsSpin = pPanel ? pPanel->findChild<QSpinBox*>(QLatin1String(g_szDeepShadowsSpin)) : nullptr;
    m_pDeepShadowsSlider = pPanel ? pPanel->findChild<QSlider*>(QStringLiteral("paramDeepShadows")) : nullptr;
    m_pReject = pPanel ? pPanel->findChild<QPushButton*>(QLatin1String(g_szReject)) : nullptr;
    // Rounded to slider steps first, so a shadows value of 0.004 counts as 0 and leaves the
    // controls disabled.
    if (m_pDeepShadowsSpin && m_pDeepShadowsSlider)
        setDeepShadowsEnabled(qRound(m_oEngine.param(CImageCorrection::PARAM_SHADOWS) * 100) > 0);
}

double CImageCorrectionFilter::param(int nIndex) const
{
    QMutexLocker locker(&m_oMutex);
    return m_oEngine.param(nIndex);
}

bool CImageCorrectionFilter::flag(int nIndex) const
{
    QMutexLocker locker(&m_oMutex);
    return m_oEngine.flag(nIndex);
}

bool CImageCorrectionFilter::isAutoAdjustRequested() const
{
    QMutexLocker locker(&m_oMutex);
    return m_bAutoAdjust;
}

bool CImageCorrectionFilter::isChanged() const
{
    QMutexLocker locker(&m_oMutex);
    return m_bChanged;
}

// ---- CAutoImageCorrection ----

CAutoImageCorrection::CAutoImageCorrection(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CAutoImageCorrection::~CAutoImageCorrection() = default;

QString CAutoImageCorrection::name()
{
    return QStringLiteral("Колвант");
}

// Uses the tables left by the last prepare and takes no lock, so prepare has to be finished before
// rectangles are filtered.
QLM::RESULTS CAutoImageCorrection::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
    {
        ASSERT(pSource && pDestination && !pSource->isEmpty() && !pDestination->isEmpty());
        return QLM::REZ_OK;
    }
    m_oEngine.apply(pSource, pDestination, rect);
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

int CAutoImageCorrection::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return 0;
    }
    // The analysis sets the values from which the tables are built, so it has to come first.
    m_oEngine.autoAdjust(pPicture);
    m_oEngine.prepare(pPicture);
    return 0;
}
