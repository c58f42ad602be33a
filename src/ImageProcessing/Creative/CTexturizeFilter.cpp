/*
 * Lays a repeating pattern in one colour over the picture, both as a live preview and as the final
 * result. The chosen pattern, colour and scale are baked into a stencil whose alpha follows the
 * pattern's darkness, and the stencil is published in m_oDrawn with the picture size and the
 * transparency. The preview and the final run each work from one copy of that state and share the
 * same tiling routine, so they agree. Attaching a panel loads the patterns, which has to happen
 * before a stencil can be built. Settings are read at construction and again on attaching, and
 * written after an uncancelled run.
 */
#include "Creative/CTexturizeFilter.h"

#include <QBrush>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "FilterImages.h"
#include "Gui/CGUIControls.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
struct SPattern
{
    const char* szName;
    const char* szResource;
};

// The position in this table is the list row and also the number saved as texture_index, so
// reordering entries changes which pattern a saved setting selects.
const SPattern c_aPatterns[CTexturizeFilter::c_nPatterns] = {
    {"Шотландка", ":/textures/pattern_1.png"}, {"Твид", ":/textures/pattern_2.png"},
    {"Мрамор", ":/textures/pattern_3.png"},    {"Скорлупа", ":/textures/pattern_4.png"},
    {"Сетка", ":/textures/pattern_5.png"},     {"Холст", ":/textures/pattern_6.png"},
    {"Рогожка", ":/textures/pattern_7.png"},   {"Полотно", ":/textures/pattern_8.png"},
    {"Рабица", ":/textures/pattern_9.png"},    {"Кирпичи", ":/textures/pattern_10.png"},
};

// Entry i belongs to the button named pb_(i + 1); swatchColor relies on this order and on the
// count of seven.
const QRgb c_aSwatches[7] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0), qRgb(255, 170, 0),
                             qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(106, 106, 0)};

QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_TEXTURE_FILTER, QString::fromLatin1(szKey));
}

void store(const char* szKey, const QVariant& value)
{
    CSettings::getInstance().setValue(CSettings::SETTING_TEXTURE_FILTER, QString::fromLatin1(szKey), value);
}

// A row's icon: the pattern as loaded, tiled over the icon from its corner.
QPixmap patternIcon(const QPixmap& pattern)
{
    QPixmap icon(CTexturizeFilter::c_nIconSize, CTexturizeFilter::c_nIconSize);
    // A new pixmap's contents are undefined, so it is cleared first; a pattern that failed to load
    // then gives an empty icon instead of noise.
    icon.fill(Qt::transparent);
    if (pattern.isNull())
        return icon;
    QPainter painter(&icon);
    painter.drawTiledPixmap(icon.rect(), pattern);
    return icon;
}
} // namespace

CTexturizeFilter::CTexturizeFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent)
{
    m_color = stored("texture_color").value<QColor>();
    // Not range-checked here: fillLists resets a bad index to 0, and makeTexture gives an empty
    // stencil for one.
    m_index = stored("texture_index").toInt();
    // The null test tells "never saved" from a saved false, so scaling starts switched on; toBool
    // alone would turn a missing value into false.
    const QVariant scale = stored("texture_scale");
    m_bScale = scale.isNull() ? true : scale.toBool();
}

CTexturizeFilter::~CTexturizeFilter() = default;

QString CTexturizeFilter::name()
{
    return QObject::tr("Текстуры");
}

QIODevice* CTexturizeFilter::formFile(const char* szName)
{
    // The file object is created once and stays owned by the filter, so callers must not delete
    // it, and szName counts on the first call only.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/") + QString::fromLatin1(szName));
    }
    return m_pUiFile.get();
}

QIODevice* CTexturizeFilter::uiFile()
{
    return formFile("texturize.ui");
}

int CTexturizeFilter::transparency() const
{
    return m_oDrawn.copy().iTransparency;
}

QImage CTexturizeFilter::texture() const
{
    return m_oDrawn.copy().texture;
}

QSize CTexturizeFilter::imageSize() const
{
    return m_oDrawn.copy().szImage;
}

CTexturizeFilter::SDrawn CTexturizeFilter::drawn() const
{
    return m_oDrawn.copy();
}

void CTexturizeFilter::setTransparency(int iTransparency)
{
    m_oDrawn.update([&](SDrawn& d) { d.iTransparency = iTransparency; });
}

void CTexturizeFilter::setImageSize(const QSize& size)
{
    m_oDrawn.update([&](SDrawn& d) { d.szImage = size; });
}

// Asks the view to redraw; the drawing itself happens when RE_PAINT arrives in slot_RemoteEvent.
void CTexturizeFilter::repaint()
{
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

// Factor by which the pattern grows with the picture. Both sides must exceed 800 x 600, otherwise
// it stays 1. A 4000 x 3000 picture gives 3000 / 600 = 5, a 3000 x 4000 one gives 3000 / 800 =
// 3.75, and 5000 x 600 still gives 1.
double CTexturizeFilter::enlargement(const QSize& picture, bool bScale)
{
    if (!bScale || picture.width() <= 800 || picture.height() <= 600)
        return 1.0;
    return picture.width() < picture.height() ? picture.width() / 800.0 : picture.height() / 600.0;
}

// Turns darkness into opacity: a black pattern pixel becomes the full colour (alpha 255), a white
// one vanishes (alpha 0), and pure red, with luma 76, gets alpha 179. A null pattern gives a null
// stencil, which the drawing code takes as nothing to draw.
QImage CTexturizeFilter::makeStencil(const QImage& pattern, const QColor& color, double k)
{
    if (pattern.isNull())
        return QImage();
    QImage scaled = pattern;
    // A factor of 1 skips the resampling and keeps the pattern's pixels exact. Sizes are
    // truncated: a 6-pixel side at 3.75 becomes 22.
    if (!qFuzzyCompare(k, 1.0))
        scaled = pattern.scaled(QSize(int(pattern.width() * k), int(pattern.height() * k)), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation);
    // The loop below reads each pixel as a QRgb, so the pattern must be in a 32-bit format
    // whatever it was loaded as.
    scaled = scaled.convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull())
        return QImage();
    // An 8-bit picture of the luma, as OpenCV's BGR-to-grey conversion computes it, then inverted byte by
    // byte. Grayscale8 rather than Indexed8: an indexed picture without a colour table paints unpredictably.
    QImage gray(scaled.size(), QImage::Format_Grayscale8);
    // The three weights add up to 16384, which is 2 to the 14th, so the shift divides by their sum
    // and the added 8192 rounds to nearest. White gives exactly 255, so the result fits a byte.
    for (int y = 0; y < scaled.height(); ++y)
    {
        const QRgb* pSource = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        uchar* pGray = gray.scanLine(y);
        for (int x = 0; x < scaled.width(); ++x)
            pGray[x] = uchar((4899 * qRed(pSource[x]) + 9617 * qGreen(pSource[x]) + 1868 * qBlue(pSource[x]) + 8192) >> 14);
    }
    uchar* pBytes = gray.bits();
    // Runs over the whole buffer, including any padding at the row ends; that does no harm, as the
    // later loop reads only the first width() bytes of a row.
    for (qsizetype i = 0; i < gray.sizeInBytes(); ++i)
        pBytes[i] = uchar(255 - pBytes[i]);
    // The alpha is written directly: Qt's setAlphaChannel would multiply it with the colour's own.
    const QRgb rgb = color.isValid() ? qRgb(color.red(), color.green(), color.blue()) : qRgb(0, 0, 0);
    // Not premultiplied, so the colour bytes can be stored unchanged beside any alpha.
    QImage stencil(scaled.size(), QImage::Format_ARGB32);
    // The mask removes the opaque alpha that qRgb puts in the top byte; without it, OR-ing in the
    // new alpha would leave every pixel opaque.
    for (int y = 0; y < stencil.height(); ++y)
    {
        const uchar* pGray = gray.constScanLine(y);
        QRgb* pTarget = reinterpret_cast<QRgb*>(stencil.scanLine(y));
        for (int x = 0; x < stencil.width(); ++x)
            pTarget[x] = (rgb & 0x00ffffffu) | (QRgb(pGray[x]) << 24);
    }
    return stencil;
}

void CTexturizeFilter::tile(QPainter* pPainter, const QImage& stencil, const QSize& area)
{
    // One fill with the stencil as a texture brush from (0, 0) gives the pixels of one blit per tile; a
    // 6 x 6 pattern over a 24-megapixel picture would otherwise take some 667,000 drawing calls.
    if (!pPainter || stencil.isNull() || area.width() < 1 || area.height() < 1)
        return;
    QBrush brush(stencil);
    // Fixes the first tile to the picture's corner, so the preview and the final run place the
    // pattern identically.
    pPainter->setBrushOrigin(0, 0);
    pPainter->fillRect(QRect(QPoint(0, 0), area), brush);
}

// Maps pb_3 to entry 2, yellow, for example. Any other name, pb_c included, gives an invalid
// colour, which changeParam uses to tell the fixed swatches from the other controls.
QColor CTexturizeFilter::swatchColor(const QString& strName)
{
    for (int i = 0; i < 7; ++i)
        if (strName == QStringLiteral("pb_%1").arg(i + 1))
            return QColor(c_aSwatches[i]);
    return QColor();
}

QString CTexturizeFilter::swatchStyle(const QColor& color)
{
    return QStringLiteral(".QPushButton { background-color: rgb(") + QString::number(color.red()) +
           QStringLiteral(", ") + QString::number(color.green()) + QStringLiteral(", ") +
           QString::number(color.blue()) +
           QStringLiteral(" ); background-image:url(':/general/colorButtonShader.png'); border: none; "
                          "border-image:none; }");
}

void CTexturizeFilter::fillLists()
{
    m_color = stored("texture_color").value<QColor>();
    // Filled afresh: a panel attached a second time shows the ten rows once.
    m_names.clear();
    m_pictures.clear();
    // A picture that fails to load is still appended as a null pixmap, which keeps names, pictures
    // and list rows aligned.
    for (const SPattern& pattern : c_aPatterns)
    {
        m_names << tr(pattern.szName);
        m_pictures << QPixmap(QString::fromUtf8(pattern.szResource));
    }
    // Reading the setting again replaces a choice that was made on an earlier panel but not
    // stored. A saved 12 falls back to row 0.
    m_index = stored("texture_index").toInt();
    if (m_index < 0 || m_index > c_nPatterns - 1)
        m_index = 0;
}

void CTexturizeFilter::setQWidget(QWidget* pPanel)
{
    // The patterns are compiled-in resources, so they must be registered before fillLists loads
    // them.
    g_initResources();
    CQAbstractImageFilter::setQWidget(pPanel);
    if (!pPanel)
    {
        TZ_DISCONNECT_FROM_PANEL(m_pWidget.data());
        // The list's row signal comes the other way: cut too, so a row picked on a closing panel changes
        // nothing under the final run.
        if (m_pList)
            VERIFY(g_disconnect(m_pList, 0, this, 0));
        m_pWidget = nullptr;
        m_pList = nullptr;
        return;
    }
    m_pWidget = pPanel;
    fillLists();
    m_pList = pPanel->findChild<QListWidget*>(QStringLiteral("listWidget"));
    if (m_pList)
    {
        for (int i = 0; i < m_pictures.count(); ++i)
        {
            m_pList->addItem(new QListWidgetItem(QIcon(patternIcon(m_pictures.at(i))), m_names.value(i)));
            // The slot is called directly because the row signal is connected only after the loop;
            // connected earlier, setCurrentRow could build the same stencil a second time.
            if (i == m_index)
            {
                m_pList->setCurrentRow(i);
                slot_TextureChanged(i);
            }
        }
        VERIFY(g_connect(m_pList, SIGNAL(currentRowChanged(int)), this, SLOT(slot_TextureChanged(int))));
    }
    updateColorButtons(QStringLiteral("pb_1"));
}

bool CTexturizeFilter::setupGUI()
{
    emit signal_WantSetupControll(QStringLiteral("sl_Transparent"));
    emit signal_WantSetupControll(QStringLiteral("sp_Transparent"));
    emit signal_WantSetupControll(QStringLiteral("ch_Scale"));
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    // The first image's size is only a fallback, for when no usable size has been set yet.
    const QSize size = imageSize();
    if (size.width() < 1 || size.height() < 1)
    {
        TIfaceContainer<CImageItem> first = images().value(0);
        if (first.isEmpty())
            ASSERT(0);
        else
            setImageSize(first->size());
    }
    repaint();
    return false;
}

void CTexturizeFilter::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String("sl_Transparent"))
    {
        CGUIControls::setupSlider(pControl, transparency());
        if (!texture().isNull())
            repaint();
    }
    else if (strName == QLatin1String("sp_Transparent"))
        CGUIControls::setupSpinBox(pControl, 0, 100, transparency());
    else if (strName == QLatin1String("ch_Scale"))
        CGUIControls::setupCheckBox(pControl, m_bScale ? Qt::Checked : Qt::Unchecked);
}

bool CTexturizeFilter::changeParam(QString strName, QVariant value)
{
    const QColor swatch = swatchColor(strName);
    if (swatch.isValid())
    {
        // A swatch clicked while checked reports false: no colour, and the group below checks it again.
        if (value.toBool())
            m_color = swatch;
    }
    else if (strName == QLatin1String("ch_Scale"))
        m_bScale = value.toBool();
    else if (strName == QLatin1String("pb_c"))
    {
        QWidget* pParent = m_pWidget ? m_pWidget->window() : nullptr;
        // An invalid colour coming back leaves the current colour and the button's look as they
        // were.
        const QColor chosen = g_chooseColour(m_color, pParent);
        if (chosen.isValid())
        {
            m_color = chosen;
            if (m_pWidget)
                if (auto* pCustom = m_pWidget->findChild<QWidget*>(QStringLiteral("pb_c")))
                    pCustom->setStyleSheet(swatchStyle(m_color));
        }
    }
    else if (strName == QLatin1String("sl_Transparent"))
    {
        setTransparency(value.toInt());
        // At 100 the opacity is 0 and the texture would change nothing, so OK is disabled.
        setOKEnabled(value.toInt() != 100);
    }
    // Transparency is applied as painter opacity while drawing, so moving the slider needs only a
    // repaint. Colour and scale are part of the stencil and require a rebuild.
    if (strName != QLatin1String("sl_Transparent"))
    {
        makeTexture();
        updateColorButtons(strName);
    }
    if (!texture().isNull())
        repaint();
    return false;
}

void CTexturizeFilter::updateColorButtons(const QString& strName)
{
    // Names without the pb_ prefix, such as ch_Scale, must leave the checked colour button alone.
    if (!strName.startsWith(QLatin1String("pb_")) || !m_pWidget)
        return;
    for (QObject* pChild : m_pWidget->children())
    {
        auto* pButton = qobject_cast<QPushButton*>(pChild);
        if (pButton && pButton->objectName().startsWith(QLatin1String("pb_")))
            pButton->setChecked(pButton->objectName() == strName);
    }
}

void CTexturizeFilter::slot_TextureChanged(int iRow)
{
    // The list reports row -1 when it has no current item; the last valid pattern then stays in
    // use.
    if (iRow < 0 || iRow > m_pictures.count() - 1)
        return;
    m_index = iRow;
    makeTexture();
    repaint();
}

void CTexturizeFilter::makeTexture()
{
    ++m_nBuilds;
    const QImage pattern =
        m_index >= 0 && m_index < m_pictures.count() ? m_pictures.at(m_index).toImage() : QImage();
    const double k = enlargement(imageSize(), m_bScale);
    const QImage stencil = makeStencil(pattern, m_color, k);
    // The stencil is finished before the update, which only swaps it in, so a reader's copy never
    // holds a half-built one.
    m_oDrawn.update([&](SDrawn& d) { d.texture = stencil; });
}

int CTexturizeFilter::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
        return 0;
    const QSize size = pPicture->size();
    m_oDrawn.update(
        [&](SDrawn& d)
        {
            // Only the first picture prepared sets the size. It replaces a size given through
            // setImageSize, which does not raise this flag; later calls change nothing.
            if (d.bSizeKnown)
                return;
            d.szImage = size;
            d.bSizeKnown = true;
        });
    return 0;
}

void CTexturizeFilter::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    if (id == QLM::RE_PAINT)
        onPaint(g_eventPointer<QPainter>(payload));
}

void CTexturizeFilter::onPaint(QPainter* pPainter)
{
    // A single copy keeps the texture, size and transparency consistent for the whole drawing.
    const SDrawn d = drawn();
    if (!pPainter || d.texture.isNull())
        return;
    // The view hands over a painter in picture pixels; its clip and opacity are the filter's from here on.
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    pPainter->setClipRect(QRect(QPoint(0, 0), d.szImage), Qt::ReplaceClip);
    // A transparency of 25 gives an opacity of 0.75; filter uses the same formula.
    pPainter->setOpacity((100 - d.iTransparency) / 100.0);
    tile(pPainter, d.texture, d.szImage);
}

QLM::RESULTS CTexturizeFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const SDrawn d = drawn();
    if (d.texture.isNull() || !pSource || !pDestination)
        return 1;
    // The painted image is not written back afterwards, so the result depends on it sharing the
    // pixels of pDestination.
    QImage target = pDestination->toQImage(true);
    // The source must be copied before painting, or it would overwrite the texture. rect limits
    // only this copy; the tiling covers the whole picture size.
    copyImage(pSource, rect, pDestination, rect);
    if (target.isNull())
        return 1;
    emit signal_Progress(0.0);
    {
        // The inner scope ends the painter before completion is reported and before target goes
        // away.
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity((100 - d.iTransparency) / 100.0);
        tile(&painter, d.texture, d.szImage);
    }
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

// Transparency is not among the stored values; the three keys are those the constructor and
// fillLists read back.
void CTexturizeFilter::finish(CFIBitmap* /*pResult*/)
{
    if (isCanceled())
        return;
    store("texture_color", QVariant::fromValue(m_color));
    store("texture_index", m_index);
    store("texture_scale", m_bScale);
}
