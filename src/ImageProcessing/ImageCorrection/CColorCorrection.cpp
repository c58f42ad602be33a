/*
 * Shifts a picture's colour tone by temperature, tint and saturation, set by sliders, presets, a
 * white picker or an automatic balance. Panel and mouse events only change kept values or leave
 * requests; prepare, which has the pixels, carries out the requests, turns temperature and tint
 * into the engine's balance shifts and prepares the engine. filter and makePreview then apply that
 * engine, so they show new values only after prepare has run. One lock guards the values, the
 * flags and the engine. Methods holding it call others that take it again, so it has to be
 * recursive.
 */
#include "ImageCorrection/CColorCorrection.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "CGUIControls.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/SAF/ImageStatistics.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
// These must equal the object names in the panel's .ui file: controls are recognised by them here,
// and a control with another name is ignored.
const char* const g_szTemperature = "paramTemp";
const char* const g_szTint = "paramTint";
const char* const g_szSaturation = "paramSaturation";
const char* const g_szPicker = "pbPicker";
const char* const g_szReset = "pbReset";
const char* const g_szDesaturated = "pbDesaturated";
const char* const g_szSepia = "pbSepia";
const char* const g_szAutoBalance = "pbAutoBalance";

// The small picture centred on transparency, or the centred square of a larger one scaled down.
QImage baseIcon(const QImage& image)
{
    const int n = CColorCorrection::c_nIconSize;
    QImage icon(n, n, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    if (image.isNull())
        return icon;
    // The tighter of the two ratios. With n = 64, say, a 640 x 320 picture gives s = 5, a square
    // of side 320 and a left edge at 160.
    const double s = std::min(image.width() / double(n), image.height() / double(n));
    // One side shorter than the icon is enough to end here. The picture is then drawn unscaled,
    // and a longer other side is cut equally at both ends by the negative offset.
    if (s < 1)
    {
        QPainter painter(&icon);
        painter.drawImage(QPoint((n - image.width()) / 2, (n - image.height()) / 2), image);
        return icon;
    }
    // The limit to the picture's own sides keeps rounding from pushing the square outside, where
    // taking the sub-matrix would throw.
    const int nSide = std::min({int(std::lround(n * s)), image.width(), image.height()});
    const cv::Rect square((image.width() - nSide) / 2, (image.height() - nSide) / 2, nSide, nSide);
    const cv::Mat source = g_readOnlyMat(image);
    cv::Mat target = CFIBitmap::qImageToMat(&icon);
    try
    {
        // resize keeps the target's buffer when size and type already fit, so the result lands in
        // the icon's own pixels. An image that is not 32-bit has no header and is scaled by
        // QPainter instead.
        if (!source.empty())
            cv::resize(source(square), target, target.size(), 0, 0, cv::INTER_AREA);
        else
        {
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, n, n), image, QRect(square.x, square.y, nSide, nSide));
        }
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CColorCorrection: no icon: %s", e.what());
    }
    return icon;
}

// The saturation pass makes every pixel opaque; an icon keeps the transparency around a small picture.
void keepAlpha(QImage& icon, const QImage& base)
{
    // Byte 3 of each pixel is alpha, as the pixels lie blue first. Both images must have the same
    // size, which holds for copies of the base icon.
    for (int y = 0; y < icon.height(); ++y)
    {
        uchar* d = icon.scanLine(y);
        const uchar* s = base.constScanLine(y);
        for (int x = 0; x < icon.width(); ++x)
            d[4 * x + 3] = s[4 * x + 3];
    }
}

QGraphicsSceneMouseEvent* mouseEventOf(const QVariant& payload)
{
    return g_eventPointer<QGraphicsSceneMouseEvent>(payload);
}
} // namespace

CColorCorrection::CColorCorrection(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CColorCorrection::~CColorCorrection() = default;

QString CColorCorrection::name()
{
    return QStringLiteral("Цветовой тон");
}

// A missing or empty bitmap leaves the destination untouched and still reports success. The lock
// is held for the whole pass, so the values cannot change halfway through a region, and parallel
// calls run one after another.
QLM::RESULTS CColorCorrection::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
    {
        ASSERT(pSource && pDestination && !pSource->isEmpty() && !pDestination->isEmpty());
        return QLM::REZ_OK;
    }
    const cv::Mat source = pSource->toMat();
    const cv::Mat destination = pDestination->toMat();
    const cv::Rect region = g_toCvRect(rect, source.size()) & cv::Rect(0, 0, destination.cols, destination.rows);
    QMutexLocker locker(&m_oLock);
    m_oEngine.apply(source, destination, region);
    return QLM::REZ_OK;
}

void CColorCorrection::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    QMutexLocker locker(&m_oLock);
    m_oEngine.apply(images.src, images.dst, cv::Rect(0, 0, images.src.cols, images.src.rows));
}

// The order matters: icons first, since making them borrows the kept values and the engine; then a
// waiting auto balance, which sets new values; then the shifts; and the engine's own preparation
// last, as it depends on all of these.
int CColorCorrection::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return true;
    }
    QImage image = pPicture->toQImage(true);
    if (!image.isNull() && !g_isThirtyTwoBit(image))
        image = image.convertToFormat(QImage::Format_ARGB32);

    // The flag is read under a short lock of its own, so that makePresetIcons can do its slow
    // scaling without the lock.
    bool bIcons = false;
    {
        QMutexLocker locker(&m_oLock);
        bIcons = m_bMakingIcons;
    }
    if (bIcons)
    {
        makePresetIcons(image);
        QMutexLocker locker(&m_oLock);
        // Cleared only after the icons are done: while it is set, the trial values used for them
        // send no slider updates or change signals.
        m_bMakingIcons = false;
    }
    QMutexLocker locker(&m_oLock);
    // changeParam can only note the request, as it has no pixels. It is served after the flag
    // above is cleared, so that the sliders learn the new values.
    if (m_bAutoBalancePending)
    {
        autoBalance(image);
        m_bAutoBalancePending = false;
    }
    updateBalance();
    m_oEngine.prepare(pPicture);
    return true;
}

QIODevice* CColorCorrection::uiFile()
{
    // The file object is created on the first call, after the resources behind the ":/" path are
    // registered. The filter keeps ownership, so the caller must not delete it.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/color_tone.ui"));
    }
    return m_pUiFile.get();
}

bool CColorCorrection::setupGUI()
{
    QMutexLocker locker(&m_oLock);
    // The size is read once and kept by later calls; pickWhite needs it to map a click to a pixel.
    if (m_oPictureSize.width() <= 0 || m_oPictureSize.height() <= 0)
    {
        const QList<TIfaceContainer<CImageItem>> lstImages = images();
        ASSERT(!lstImages.isEmpty());
        if (!lstImages.isEmpty() && !lstImages.first().isEmpty())
            m_oPictureSize = lstImages.first().getIface()->size();
    }
    // Only a request: the next prepare draws the icons.
    m_bMakingIcons = true;
    return true;
}

void CColorCorrection::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (g_bLogging)
        qDebug().noquote() << "CColorCorrection::setGUISettings " + strName;

    // The value is brought to whole hundredths, so that the slider's echo of it asks for nothing.
    int nSlider = 0;
    // ICON_COUNT stands for "not a button" and leads to the slider branch below.
    PRESET_ICON eIcon = ICON_COUNT;
    {
        QMutexLocker locker(&m_oLock);
        if (strName == QLatin1String(g_szTemperature))
        {
            // A kept 0.4567 becomes 0.46 and the slider shows 46; changeParam turns that 46 back
            // into 0.46 and sees no change.
            m_fTemperature = qRound(m_fTemperature * 100) / 100.0;
            nSlider = qRound(m_fTemperature * 100);
        }
        else if (strName == QLatin1String(g_szTint))
        {
            m_fTint = qRound(m_fTint * 100) / 100.0;
            nSlider = qRound(m_fTint * 100);
        }
        else if (strName == QLatin1String(g_szSaturation))
        {
            // Saturation has no member of its own: the engine holds the only copy, so the rounded
            // value has to go back there.
            const double fValue = qRound(m_oEngine.param(CImageCorrection::PARAM_SATURATION) * 100) / 100.0;
            m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, fValue);
            nSlider = qRound(fValue * 100);
        }
        else if (strName == QLatin1String(g_szDesaturated))
            eIcon = ICON_DESATURATED;
        else if (strName == QLatin1String(g_szSepia))
            eIcon = ICON_SEPIA;
        else if (strName == QLatin1String(g_szAutoBalance))
            eIcon = ICON_AUTO_BALANCE;
        else
            return;
    }
    if (eIcon == ICON_COUNT)
    {
        CGUIControls::setupSlider(pControl, nSlider);
        return;
    }
    // The icon is null until prepare has made it. The button is then left alone, and
    // makePresetIcons promotes it again later.
    QImage icon = presetIcon(eIcon);
    if (!icon.isNull())
        CGUIControls::setupButton(pControl, icon);
}

// Returns whether a value changed or an auto balance was newly requested. Starting the picker
// returns false, because nothing changes until a pixel is clicked.
bool CColorCorrection::changeParam(QString strName, QVariant value)
{
    QMutexLocker locker(&m_oLock);
    bool bChanged = false;
    if (strName == QLatin1String(g_szTemperature) || strName == QLatin1String(g_szTint))
    {
        const bool bTemperature = strName == QLatin1String(g_szTemperature);
        double& fTarget = bTemperature ? m_fTemperature : m_fTint;
        const double v = value.toInt() / 100.0;
        // One slider step is 0.01, so the limit of 0.009 lets a single step through but ignores
        // rounding noise.
        if (std::fabs(fTarget - v) > 0.009)
        {
            fTarget = v;
            bChanged = true;
            setViewCursor(normalCursor());
        }
        if (g_bLogging)
            qDebug().nospace() << (bTemperature ? "temp set to " : "tint set to ") << fTarget;
    }
    else if (strName == QLatin1String(g_szPicker))
    {
        // The colour is taken later, when slot_RemoteEvent receives a mouse release while this
        // flag is set.
        m_bPicking = true;
        setViewCursor(pickerCursor());
    }
    else if (strName == QLatin1String(g_szReset))
    {
        bChanged = setPreset(0, 0, 0);
        setViewCursor(normalCursor());
    }
    else if (strName == QLatin1String(g_szDesaturated))
    {
        bChanged = setPreset(0, 0, -1);
        setViewCursor(normalCursor());
    }
    else if (strName == QLatin1String(g_szSepia))
    {
        // makePresetIcons uses the same numbers for the sepia button; change both places together,
        // or the button will show something other than what it does.
        bChanged = setPreset(1, 0, -1);
        setViewCursor(normalCursor());
    }
    else if (strName == QLatin1String(g_szAutoBalance))
    {
        // A second click before prepare has run asks for nothing more.
        if (m_bAutoBalancePending)
            return false;
        m_bAutoBalancePending = true;
        setViewCursor(normalCursor());
        bChanged = true;
    }
    else if (strName == QLatin1String(g_szSaturation) && value.metaType().id() == QMetaType::Int)
    {
        // Values of another type than int are ignored. The engine's own answer tells whether the
        // saturation moved.
        bChanged = m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, value.toInt() / 100.0);
        m_bPicking = false;
        setViewCursor(normalCursor());
    }
    return bChanged;
}

void CColorCorrection::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    m_pPanel = pPanel;
}

// Sets the three values as one step, so that a single change signal follows. Returns false without
// a signal when they are already in place.
bool CColorCorrection::setPreset(double fTemperature, double fTint, double fSaturation)
{
    QMutexLocker locker(&m_oLock);
    // Compared about 2 rather than 0, where qFuzzyCompare would ask for exact equality.
    if (qFuzzyCompare(fTemperature + 2, m_fTemperature + 2) && qFuzzyCompare(fTint + 2, m_fTint + 2) &&
        qFuzzyCompare(fSaturation + 2, m_oEngine.param(CImageCorrection::PARAM_SATURATION) + 2))
        return false;
    // Temperature and tint are only kept here and reach the engine through updateBalance in the
    // next prepare; saturation goes to the engine at once.
    m_fTemperature = fTemperature;
    m_fTint = fTint;
    m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, fSaturation);
    if (!m_bMakingIcons)
    {
        promote(g_szTemperature);
        promote(g_szTint);
        promote(g_szSaturation);
        emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
    }
    return true;
}

// Expects channels from 0 to 1 and finds the temperature and tint that make this colour neutral.
// Saturation stays as it is.
void CColorCorrection::setFromWhite(const SRgbColour& colour)
{
    QMutexLocker locker(&m_oLock);
    colourToTemperature(colour, &m_fTemperature, &m_fTint);
    if (!m_bMakingIcons)
    {
        promote(g_szTemperature);
        promote(g_szTint);
        emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
    }
}

void CColorCorrection::updateBalance()
{
    QMutexLocker locker(&m_oLock);
    applyTemperature(m_fTemperature, m_fTint);
}

void CColorCorrection::applyTemperature(double fTemperature, double fTint)
{
    double afShift[3] = {0, 0, 0};
    temperatureToBalance(fTemperature, fTint, &afShift[0], &afShift[1], &afShift[2]);
    for (int k = 0; k < 3; ++k)
    {
        // Relies on the three balance parameters having consecutive numbers in the order red,
        // green, blue.
        const int nIndex = CImageCorrection::PARAM_CYAN_RED + k;
        // The engine keeps a value that moves by a thousandth or less; a shift must still become exactly 0
        // (any other value makes the engine analyse the picture and build a levels table), so such a small
        // move goes there through a distant value.
        if (!m_oEngine.setParam(nIndex, afShift[k]) && m_oEngine.param(nIndex) != afShift[k])
        {
            // With 0.0005 kept and 0 wanted, the value goes to 0.5 and then to 0, both moves large
            // enough to be accepted. Stepping towards the other sign keeps the detour within -1 to
            // 1 for any shift in that range.
            m_oEngine.setParam(nIndex, afShift[k] > 0 ? afShift[k] - 0.5 : afShift[k] + 0.5);
            m_oEngine.setParam(nIndex, afShift[k]);
        }
    }
}

void CColorCorrection::pickWhite(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    QWidget* pView = pEvent->widget();
    QMutexLocker locker(&m_oLock);
    // The right button cancels picking without changing a value.
    if (pEvent->button() == Qt::RightButton)
    {
        m_bPicking = false;
        setViewCursor(normalCursor(), pView);
        return;
    }
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    // A single picture is used whatever the current item index is; with several, the index must be
    // valid or picking ends.
    const int nIndex = lstImages.size() == 1 ? 0 : itemIndex();
    if (nIndex < 0 || nIndex >= lstImages.size() || lstImages[nIndex].isEmpty())
    {
        m_bPicking = false;
        setViewCursor(normalCursor(), pView);
        return;
    }
    // Scene coordinates are taken as pixels of the picture at its kept size. A click outside it
    // returns with picking still on, so the user can try again.
    const QPoint position = pEvent->scenePos().toPoint();
    const QSize picture = m_oPictureSize;
    if (picture.width() <= 0 || picture.height() <= 0 || !QRect(QPoint(0, 0), picture).contains(position))
        return;

    // The cache may hold the picture at another size, or not at all: the position is scaled to the bitmap
    // that is there, and without one the pick waits for the next click.
    TIfaceContainer<CFIBitmap> bitmap = lstImages[nIndex].getIface()->image(QSize(), true);
    // Below 24 bits a pixel has no separate blue, green and red bytes to read.
    if (bitmap.isEmpty() || bitmap->isEmpty() || bitmap->bpp() < 24 || !bitmap->bits())
        return;
    const int nWidth = bitmap->width();
    const int nHeight = bitmap->height();
    if (nWidth <= 0 || nHeight <= 0)
        return;
    // For a picture 4000 wide held in a bitmap 800 wide, position 1000 gives column 1000 * 800 /
    // 4000 = 200. The 64-bit product matters: 50000 * 50000 would overflow an int.
    const int nColumn = std::clamp(int(qint64(position.x()) * nWidth / picture.width()), 0, nWidth - 1);
    const int nRow = std::clamp(int(qint64(position.y()) * nHeight / picture.height()), 0, nHeight - 1);
    const uchar* pPixel = bitmap->bits() + qint64(nRow) * bitmap->pitch() + qint64(nColumn) * (bitmap->bpp() / 8);
    // Bytes lie blue, green, red, hence the reversed indices; the division brings them to the 0 to
    // 1 that setFromWhite expects.
    const SRgbColour colour{pPixel[2] / 255.0, pPixel[1] / 255.0, pPixel[0] / 255.0};
    setFromWhite(colour);
    // Cleared before the cursor call, which reads the flag to choose the picker button's cursor.
    m_bPicking = false;
    setViewCursor(normalCursor(), pView);
}

// Sets the panel's cursor at once, but the view's only when its widget is given. Without it the
// change stays pending until a mouse move brings the widget. It touches widgets, so it belongs on
// the GUI thread.
void CColorCorrection::setViewCursor(const QCursor& cursor, QWidget* pView)
{
    QMutexLocker locker(&m_oLock);
    if (m_pPanel)
    {
        m_pPanel->setCursor(cursor);
        // The picker button keeps its pointing hand, except while picking, when it shows the same
        // cursor as the panel.
        if (QWidget* pPicker = m_pPanel->findChild<QWidget*>(QLatin1String(g_szPicker)))
            pPicker->setCursor(m_bPicking ? cursor : QCursor(Qt::PointingHandCursor));
    }
    if (!pView)
        m_bViewCursorPending = true;
    else
    {
        m_bViewCursorPending = false;
        pView->setCursor(cursor);
    }
}

void CColorCorrection::updateViewCursor(QWidget* pView)
{
    QMutexLocker locker(&m_oLock);
    setViewCursor(m_bPicking ? pickerCursor() : normalCursor(), pView);
}

void CColorCorrection::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    if (id == QLM::RE_MOUSE_RELEASE)
    {
        // Picking acts on the release, not the press, and ignores releases while no pick is under
        // way.
        if (isPicking())
            pickWhite(mouseEventOf(payload));
    }
    else if (id == QLM::RE_MOUSE_MOVE)
    {
        if (isViewCursorPending())
        {
            QGraphicsSceneMouseEvent* pEvent = mouseEventOf(payload);
            // Without an event there is no widget, so the cursor stays pending for the next move.
            updateViewCursor(pEvent ? pEvent->widget() : nullptr);
        }
    }
}

// Returns the mean red, green and blue from 0 to 255. It prepares the engine for this image as a
// side effect, so the caller must prepare it again before applying it.
SRgbColour CColorCorrection::measureMeanColour(const QImage& image)
{
    QMutexLocker locker(&m_oLock);
    const cv::Mat mat = g_readOnlyMat(image);
    // Middle grey stands in when there are no pixels to read, which leads to a nearly neutral
    // balance.
    if (mat.empty())
        return SRgbColour{128, 128, 128};
    m_oEngine.prepare(mat);
    // The engine measures only when levels or a balance shift need it; otherwise its means belong to an
    // earlier picture (or to none), and this picture is measured here.
    bool bMeasured = m_oEngine.flag(CImageCorrection::FLAG_AUTO_LEVELS);
    for (int nIndex :
         {CImageCorrection::PARAM_CYAN_RED, CImageCorrection::PARAM_MAGENTA_GREEN, CImageCorrection::PARAM_YELLOW_BLUE})
        bMeasured = bMeasured || std::fabs(m_oEngine.param(nIndex)) >= 0.0001;
    // A negative mean marks one that has not been measured. The engine's channel 0 is used as red,
    // whereas the statistics below count from blue, so the two returns read the channels in
    // opposite order.
    if (bMeasured && m_oEngine.meanChannel0() >= 0)
        return SRgbColour{double(m_oEngine.meanChannel0()), double(m_oEngine.meanChannel1()),
                          double(m_oEngine.meanChannel2())};
    const CImageStatistics statistics(mat);
    return SRgbColour{double(statistics.meanChannel2()), double(statistics.meanChannel1()),
                      double(statistics.meanChannel0())};
}

// Treats the picture's mean colour as one that should be grey. A mean of (150, 128, 100), for
// example, goes on as about (0.59, 0.50, 0.39). Saturation returns to 0, so that a picture
// desaturated before gets its colours back.
void CColorCorrection::autoBalance(const QImage& image)
{
    QMutexLocker locker(&m_oLock);
    m_oMeanColour = measureMeanColour(image);
    m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, 0);
    if (!m_bMakingIcons)
        promote(g_szSaturation);
    setFromWhite(SRgbColour{m_oMeanColour.r / 255, m_oMeanColour.g / 255, m_oMeanColour.b / 255});
}

void CColorCorrection::makePresetIcons(const QImage& image)
{
    // The scaling reads the whole picture: done before the lock, so that the panel does not wait for it.
    const QImage base = baseIcon(image);
    // The header points into the image's own pixels, so the image must stay alive and unchanged
    // until the last icon is done.
    const cv::Mat picture = g_readOnlyMat(image);

    QMutexLocker locker(&m_oLock);
    QImage desaturated = base.copy();
    QImage sepia = base.copy();
    QImage automatic = base.copy();
    // The trial values below go through the same members and engine as the real ones, so these are
    // saved first; the lock keeps other threads from seeing them in between.
    const double fTemperature = m_fTemperature;
    const double fTint = m_fTint;
    const double fSaturation = m_oEngine.param(CImageCorrection::PARAM_SATURATION);

    // Without a readable picture the three icons remain plain copies of the base.
    if (!picture.empty())
    {
        m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, -1);
        // The engine is prepared with the whole picture but applied to the small icon, so any
        // measurement it makes comes from the full picture and not from the crop.
        m_oEngine.prepare(picture);
        cv::Mat target = CFIBitmap::qImageToMat(&desaturated);
        m_oEngine.applySaturation(target, target);

        m_fTemperature = 1;
        m_fTint = 0;
        updateBalance();
        m_oEngine.prepare(picture);
        target = CFIBitmap::qImageToMat(&sepia);
        m_oEngine.apply(target, target, cv::Rect(0, 0, target.cols, target.rows));

        m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, 0);
        autoBalance(image);
        // autoBalance changes only the kept temperature and tint; without this call the icon would
        // still get the sepia shifts.
        updateBalance();
        m_oEngine.prepare(picture);
        target = CFIBitmap::qImageToMat(&automatic);
        m_oEngine.apply(target, target, cv::Rect(0, 0, target.cols, target.rows));

        for (QImage* pIcon : {&desaturated, &sepia, &automatic})
            keepAlpha(*pIcon, base);
    }

    // The engine's shifts still belong to the last icon at this point. prepare replaces them by
    // calling updateBalance afterwards.
    m_fTemperature = fTemperature;
    m_fTint = fTint;
    m_oEngine.setParam(CImageCorrection::PARAM_SATURATION, fSaturation);
    m_aIcons[ICON_DESATURATED] = desaturated;
    m_aIcons[ICON_SEPIA] = sepia;
    m_aIcons[ICON_AUTO_BALANCE] = automatic;
    // Announced only after the icons are stored, because setGUISettings fetches them through
    // presetIcon.
    promote(g_szDesaturated);
    promote(g_szSepia);
    promote(g_szAutoBalance);
}

// Callers hold the lock while this signal goes out, so a directly connected slot that calls back
// into the filter takes the lock a second time on the same thread.
void CColorCorrection::promote(const char* pControl)
{
    emit signal_WantSetupControll(QString::fromLatin1(pControl));
}

QCursor CColorCorrection::normalCursor() const
{
    return CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114);
}

QCursor CColorCorrection::pickerCursor() const
{
    return CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_122);
}

double CColorCorrection::temperature() const
{
    QMutexLocker locker(&m_oLock);
    return m_fTemperature;
}

double CColorCorrection::tint() const
{
    QMutexLocker locker(&m_oLock);
    return m_fTint;
}

double CColorCorrection::saturation() const
{
    QMutexLocker locker(&m_oLock);
    return m_oEngine.param(CImageCorrection::PARAM_SATURATION);
}

// nChannel is 0 for red, 1 for green and 2 for blue. It is not checked, and another number would
// read an unrelated parameter.
double CColorCorrection::balanceShift(int nChannel) const
{
    QMutexLocker locker(&m_oLock);
    return m_oEngine.param(CImageCorrection::PARAM_CYAN_RED + nChannel);
}

bool CColorCorrection::isPicking() const
{
    QMutexLocker locker(&m_oLock);
    return m_bPicking;
}

bool CColorCorrection::isAutoBalancePending() const
{
    QMutexLocker locker(&m_oLock);
    return m_bAutoBalancePending;
}

bool CColorCorrection::isMakingIcons() const
{
    QMutexLocker locker(&m_oLock);
    return m_bMakingIcons;
}

bool CColorCorrection::isViewCursorPending() const
{
    QMutexLocker locker(&m_oLock);
    return m_bViewCursorPending;
}

// An index outside the icons, ICON_COUNT included, gives a null image. The returned image stays
// valid when new icons are made later, as Qt images share their data by reference count.
QImage CColorCorrection::presetIcon(PRESET_ICON eIcon) const
{
    QMutexLocker locker(&m_oLock);
    return eIcon >= 0 && eIcon < ICON_COUNT ? m_aIcons[eIcon] : QImage();
}

// Channels run from 0 to 255 here, not 0 to 1. The value comes from the latest auto balance, which
// may have been the one run for the preset icon.
SRgbColour CColorCorrection::meanColour() const
{
    QMutexLocker locker(&m_oLock);
    return m_oMeanColour;
}

QSize CColorCorrection::pictureSize() const
{
    QMutexLocker locker(&m_oLock);
    return m_oPictureSize;
}
