/*
 * Scales a picture to a size entered as percent, physical length or pixels. The entered values
 * live in m_fWidth and m_fHeight in the current unit. An editor change goes through sideChanged to
 * applyUnits, which turns both values into pixels, applies the proportions and the area limit, and
 * converts them back with fromPixels. filter() then takes its size from the stored values through
 * pixelSize. Since the program also writes to the editors, the m_bIgnore flags keep those writes
 * from being taken for user input.
 */
#include "ImageCorrection/CResizeImage.h"

#include <QDebug>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
int atLeastOne(int n)
{
    return n == 0 ? 1 : n;
}

double hundredths(double f)
{
    // Rounds to two decimals, as 12.346 to 12.35.
    return qRound(100 * f) / 100.0;
}

bool isInt(const QVariant& value)
{
    // The stored type must match exactly; convertible values, such as a number held as text, are
    // refused.
    return value.metaType().id() == QMetaType::Int;
}

bool isDouble(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Double;
}
} // namespace

CResizeImage::CResizeImage(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CResizeImage::~CResizeImage() = default;

QString CResizeImage::name()
{
    return QStringLiteral("Размер");
}

QIODevice* CResizeImage::uiFile()
{
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/resize.ui"));
    }
    return m_pUiFile.get();
}

int CResizeImage::toPixels(double fValue, int nSourcePixels) const
{
    switch (m_nUnits)
    {
    case UNITS_PERCENT:
        // For a source side of 800, 50 percent gives 400 pixels. A physical 4.5 at resolution 300
        // gives 1350.
        return qRound(nSourcePixels * fValue / 100);
    case UNITS_PHYSICAL:
        return qRound(fValue * m_fResolution);
    case UNITS_PIXELS:
        return qRound(fValue);
    default:
        return 0;
    }
}

void CResizeImage::fromPixels(int nWidth, int nHeight)
{
    switch (m_nUnits)
    {
    case UNITS_PHYSICAL:
        // Pixels per unit as the resolution says, with no centimetre-to-inch factor.
        if (m_fResolution > 0.00001)
        {
            m_fWidth = hundredths(nWidth / m_fResolution);
            m_fHeight = hundredths(nHeight / m_fResolution);
        }
        break;
    case UNITS_PIXELS:
        m_fWidth = nWidth;
        m_fHeight = nHeight;
        break;
    case UNITS_PERCENT:
        // The inverse of toPixels. Without a source size there is nothing to take a percentage of,
        // so the stored values stay.
        if (m_nSourceWidth != 0 && m_nSourceHeight != 0)
        {
            m_fWidth = hundredths(double(nWidth) / m_nSourceWidth * 100);
            m_fHeight = hundredths(double(nHeight) / m_nSourceHeight * 100);
            // Cutting to whole pixels can make the two percentages differ slightly; with
            // proportions kept both take their mean.
            if (m_nKeepProportions != Qt::Unchecked && m_fWidth != m_fHeight)
                m_fWidth = m_fHeight = (m_fWidth + m_fHeight) / 2;
        }
        break;
    default:
        break;
    }
}

void CResizeImage::applyUnits(int nUnits)
{
    // Pixels are computed with the old unit, before m_nUnits changes, so a switch keeps the size:
    // 50 percent of 800 x 600 becomes 400 x 300 pixels.
    int w = atLeastOne(toPixels(m_fWidth, m_nSourceWidth));
    int h = atLeastOne(toPixels(m_fHeight, m_nSourceHeight));
    m_nUnits = nUnits;
    if (m_nKeepProportions != Qt::Unchecked)
    {
        // The side edited last leads and the other follows: with aspect 1.5, a width of 300 gives
        // a height of 200.
        if (m_nDriving == 0)
        {
            w = std::clamp(w, 1, c_nMaxSide);
            h = atLeastOne(int(w / m_fAspect));
        }
        else
        {
            h = std::clamp(h, 1, c_nMaxSide);
            w = atLeastOne(int(h * m_fAspect));
        }
    }
    // Both sides are divided by the root of the excess, which keeps their ratio: four times the
    // permitted area halves each side. The products are doubles because an int could overflow.
    if (double(w) * double(h) > c_fMaxArea)
    {
        // Single precision, as the sizes have always been cut.
        const float s = std::sqrt(float(double(w) * double(h) / c_fMaxArea));
        w = atLeastOne(int(float(w) / s));
        h = atLeastOne(int(float(h) / s));
    }
    m_nPixelWidth = w;
    m_nPixelHeight = h;
    fromPixels(w, h);
    // OK is offered only when the result differs from the source size.
    setOKEnabled(w != m_nSourceWidth || h != m_nSourceHeight);
}

QSize CResizeImage::pixelSize() const
{
    // Clamping each side makes an unknown unit or a zero value end at 1 pixel, never an empty
    // picture.
    return QSize(std::clamp(toPixels(m_fWidth, m_nSourceWidth), 1, c_nMaxSide),
                 std::clamp(toPixels(m_fHeight, m_nSourceHeight), 1, c_nMaxSide));
}

void CResizeImage::updateWidthEditor()
{
    if (!m_pWidthEditor)
        return;
    // setValue calls slot_widthChanged before it returns; the flag makes sideChanged ignore that
    // call.
    m_bIgnoreWidth = true;
    m_pWidthEditor->setValue(m_fWidth);
    // Cleared here rather than by the change it stands for: a value the editor already shows sends none.
    m_bIgnoreWidth = false;
}

void CResizeImage::updateHeightEditor()
{
    if (!m_pHeghtEditor)
        return;
    m_bIgnoreHeight = true;
    m_pHeghtEditor->setValue(m_fHeight);
    m_bIgnoreHeight = false;
}

void CResizeImage::setEditorRanges()
{
    struct SRange
    {
        double fMinimum, fMaximum, fStep;
        int nDecimals;
    };
    const SRange range = m_nUnits == UNITS_PHYSICAL ? SRange{0.01, 100, 0.01, 2}
                         : m_nUnits == UNITS_PIXELS ? SRange{1, double(c_nMaxSide), 1, 0}
                                                    : SRange{1, 1600, 1, 0};
    // A new range or number of decimals can alter the shown value and report it, so both sides are
    // muted for the whole loop.
    m_bIgnoreHeight = true;
    m_bIgnoreWidth = true;
    for (QDoubleSpinBox* pEditor : {m_pHeghtEditor.data(), m_pWidthEditor.data()})
    {
        if (!pEditor)
            continue;
        pEditor->setMinimum(range.fMinimum);
        pEditor->setMaximum(range.fMaximum);
        pEditor->setSingleStep(range.fStep);
        pEditor->setDecimals(range.nDecimals);
    }
    m_bIgnoreHeight = false;
    m_bIgnoreWidth = false;
}

void CResizeImage::setupSizeEditor(QObject* pEditor, double fValue)
{
    // Used when a panel is attached; these bounds are separate from those in setEditorRanges,
    // which apply after a change of unit.
    if (m_nUnits == UNITS_PHYSICAL)
        CGUIControls::setupDoubleSpinBox(pEditor, 0.000625, 100, fValue, 2);
    else if (m_nUnits == UNITS_PIXELS)
        CGUIControls::setupDoubleSpinBox(pEditor, 1, c_nMaxSide, fValue, 0);
    else
        CGUIControls::setupDoubleSpinBox(pEditor, 0, 1600, fValue, 0);
}

double CResizeImage::epsilon() const
{
    // The smallest difference treated as an edit. For physical units it lies just under the 0.01
    // step, so one step still counts despite floating point error.
    return m_nUnits == UNITS_PHYSICAL ? 0.009 : 1;
}

void CResizeImage::slot_widthChanged(double fValue)
{
    qDebug() << "CResizeImage::slot_widthChanged " << m_bIgnoreWidth << " " << fValue;
    sideChanged(0, fValue);
}

void CResizeImage::slot_heightChanged(double fValue)
{
    qDebug() << "CResizeImage::slot_heightChanged " << m_bIgnoreHeight << " " << fValue;
    sideChanged(1, fValue);
}

void CResizeImage::sideChanged(int nSide, double fValue)
{
    // The program's own update of the editor, which may send several changes (range, decimals, value).
    if (nSide == 0 ? m_bIgnoreWidth : m_bIgnoreHeight)
        return;
    double& fStored = nSide == 0 ? m_fWidth : m_fHeight;
    if (std::fabs(fValue - fStored) < epsilon())
        return;
    fStored = fValue;
    // Set before applyUnits, which reads it to decide which side leads.
    m_nDriving = nSide;
    applyUnits(m_nUnits);
    if (m_nKeepProportions == Qt::Unchecked)
        return;
    if (nSide == 0)
    {
        updateHeightEditor();
        // The edited field is rewritten only if its value moved noticeably, so rounding does not
        // disturb typing. For a 150 x 100 source, 33 percent gives 50 x 33 pixels and is stored as
        // about 33.17; the editor keeps 33.
        if (std::fabs(fValue - m_fWidth) >= epsilon())
            updateWidthEditor();
    }
    else
    {
        updateWidthEditor();
        if (std::fabs(fValue - m_fHeight) >= epsilon())
            updateHeightEditor();
    }
}

bool CResizeImage::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String("paramDPI") && isDouble(value))
    {
        if (std::fabs(value.toDouble() - m_fResolution) > 0.00001)
        {
            m_fResolution = value.toDouble();
            // In physical units the length stays and the pixels change: 4 units give 1200 pixels
            // at 300 and 600 at 150.
            applyUnits(m_nUnits);
            updateWidthEditor();
            updateHeightEditor();
        }
    }
    else if (strName == QLatin1String("paramUnits") && isInt(value))
    {
        const int nUnits = value.toInt();
        if (nUnits >= UNITS_PERCENT && nUnits <= UNITS_PIXELS && nUnits != m_nUnits)
        {
            // The order matters: applyUnits sets the new unit, setEditorRanges reads it, and only
            // then can the editors accept the converted values.
            applyUnits(nUnits);
            setEditorRanges();
            updateWidthEditor();
            updateHeightEditor();
            emit signal_WantSetupControll(QStringLiteral("paramDPI"));
        }
    }
    else if (strName == QLatin1String("paramSaveProp") && isInt(value))
    {
        const bool bWasOn = m_nKeepProportions != Qt::Unchecked;
        m_nKeepProportions = value.toInt();
        // Only switching from off to on fixes a ratio, and it is that of the size now entered, not
        // of the source.
        if (!bWasOn && m_nKeepProportions != Qt::Unchecked)
        {
            const int nHeight = toPixels(m_fHeight, m_nSourceHeight);
            if (nHeight != 0)
                m_fAspect = double(toPixels(m_fWidth, m_nSourceWidth)) / nHeight;
            // applyUnits divides by the aspect, so it must not be zero; the negated test catches
            // NaN as well.
            if (!(m_fAspect > 0.0001))
                m_fAspect = 0.001;
            if (m_nUnits == UNITS_PERCENT)
            {
                // Brings both percentages to one value: a 100 x 100 source at 50 and 100 percent
                // ends with 75 for both.
                applyUnits(UNITS_PERCENT);
                updateWidthEditor();
                updateHeightEditor();
            }
        }
    }
    else
        qDebug() << strName << " == " << value;
    return false;
}

void CResizeImage::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String("paramSaveProp"))
        CGUIControls::setupCheckBox(pControl, Qt::CheckState(m_nKeepProportions));
    else if (strName == QLatin1String("paramUnits") || strName == QLatin1String("paramUnits2"))
        CGUIControls::setupComboBox(pControl, m_nUnits);
    else if (strName == QLatin1String("paramDPI"))
    {
        // The resolution affects the size only in physical units, so the field is disabled in the
        // others.
        if (QDoubleSpinBox* pSpin = CGUIControls::setupDoubleSpinBox(pControl, 1, 10000, m_fResolution, 0))
            pSpin->setEnabled(m_nUnits == UNITS_PHYSICAL);
    }
}

bool CResizeImage::setupGUI()
{
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        return false;
    TIfaceContainer<CImageItem> first = lstImages.first();
    m_nSourceHeight = first->height();
    m_nSourceWidth = first->width();
    // A picture the catalogue holds no size of counts as 150 x 100.
    if (m_nSourceHeight <= 0)
        m_nSourceHeight = 100;
    if (m_nSourceWidth <= 0)
        m_nSourceWidth = 150;
    // Taken after the fallback sizes, which rule out a division by zero, and before applyUnits,
    // which uses it.
    m_fAspect = double(m_nSourceWidth) / m_nSourceHeight;
    applyUnits(m_nUnits);
    for (const char* pName : {"paramUnits", "paramUnits2", "paramProp", "paramDPI"})
        emit signal_WantSetupControll(QString::fromLatin1(pName));
    return false;
}

void CResizeImage::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    // Detaching the panel cuts the connections and clears the pointers, so later editor updates
    // return early.
    if (!pPanel)
    {
        if (m_pWidthEditor)
            VERIFY(QObject::disconnect(m_pWidthEditor, nullptr, this, nullptr));
        if (m_pHeghtEditor)
            VERIFY(QObject::disconnect(m_pHeghtEditor, nullptr, this, nullptr));
        if (m_pWidget)
            QObject::disconnect(m_pWidget, nullptr, this, nullptr);
        m_pWidthEditor = nullptr;
        m_pHeghtEditor = nullptr;
        m_pWidget = nullptr;
        return;
    }
    m_pWidget = pPanel;
    m_pWidthEditor = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("paramWidth"));
    if (m_pWidthEditor)
    {
        m_pWidthEditor->setDecimals(0);
        m_bIgnoreWidth = true;
        // Filled in before the signal is connected below, and muted as well, so the initial value
        // does not count as an edit.
        setupSizeEditor(m_pWidthEditor, m_fWidth);
        m_bIgnoreWidth = false;
        VERIFY(connect(m_pWidthEditor, &QDoubleSpinBox::valueChanged, this, &CResizeImage::slot_widthChanged));
    }
    m_pHeghtEditor = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("paramHeight"));
    if (m_pHeghtEditor)
    {
        m_pHeghtEditor->setDecimals(0);
        m_bIgnoreHeight = true;
        setupSizeEditor(m_pHeghtEditor, m_fHeight);
        m_bIgnoreHeight = false;
        VERIFY(connect(m_pHeghtEditor, &QDoubleSpinBox::valueChanged, this, &CResizeImage::slot_heightChanged));
    }
    setOKEnabled(false);
}

QLM::RESULTS CResizeImage::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect)
{
    if (!pSource || !pDestination)
    {
        ASSERT(pSource && pDestination);
        return c_eBadArgument;
    }
    // The rectangle argument is ignored: scaling covers the whole picture.
    const QSize size = pixelSize();
    pDestination->resizeFrom(*pSource, size);
    // Up to 10^8 pixels: a result that could not be allocated leaves the picture as it was.
    if (pDestination->size() != size)
        return c_eNoMemory;
    return QLM::REZ_OK;
}
