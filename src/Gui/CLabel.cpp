/*
 * Paints label texts, faded frames and glows largely from pictures rendered beforehand. The elide
 * container renders its label on a cache miss, then swallows the label's own paints through the
 * event filter and draws the snapshot instead. The shadow container reads its dynamic properties
 * at the first paint, then tints and blurs a rendering of each listed child. Both keep their
 * pictures in Qt's application-wide pixmap cache under keys holding the widget's address and text,
 * so a changed text gets a new picture. The faded frame holds its one snapshot itself and varies
 * only the opacity.
 */
#include "CLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QTextDocument>

#include <opencv2/imgproc.hpp>

#include "CAnimationTimer.h"
#include "CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace GUITOOLS
{
CEventFilter::CEventFilter(QObject* pParent) : QObject(pParent) {}

bool CEventFilter::eventFilter(QObject*, QEvent* pEvent)
{
    // True ends the delivery, so the watched widget does not get the event. A listed type still
    // passes while the filter is disabled, which is how the elide container lets its label paint
    // into a snapshot.
    return m_bEnabled && m_setTypes.contains(int(pEvent->type()));
}
} // namespace GUITOOLS

// ---- CElideWidget ----

CElideWidget::CElideWidget(QWidget* pParent) : QWidget(pParent) {}

// Besides finding the label, the first successful call sets up the paint filter and reads the
// elide height. _grab relies on both, so paintEvent calls this first. The plain pointer is kept,
// so the label has to live as long as the container paints.
QLabel* CElideWidget::label()
{
    if (m_pwLabel)
        return m_pwLabel;
    // The search covers all levels below, so a second label nested deeper makes it fail too.
    // Nothing is kept then, and the next call searches again.
    const QList<QLabel*> listLabels = findChildren<QLabel*>();
    if (listLabels.size() != 1)
    {
        ASSERT(0);
        return nullptr;
    }
    m_pwLabel = listLabels.first();
    m_pFilter = new GUITOOLS::CEventFilter(this);
    m_pwLabel->installEventFilter(m_pFilter);
    m_pFilter->addType(QEvent::Paint);
    // Disabled until the first snapshot exists; before that nothing stands in for the label's own
    // painting.
    m_pFilter->setEnabled(false);
    const QVariant valHeight = property("elideHeight");
    if (valHeight.isValid())
        m_nElideHeight = valHeight.toInt();
    ASSERT(m_pwLabel);
    return m_pwLabel;
}

void CElideWidget::paintEvent(QPaintEvent*)
{
    QLabel* pLabel = label();
    if (!pLabel)
    {
        ASSERT(0);
        return;
    }
    // For an unwrapped text the hint is the width it needs: at a hint of 180 a label 150 wide is
    // too long, one 180 wide is not.
    bool bTooLong = pLabel->width() < pLabel->sizeHint().width();
    if (pLabel->wordWrap())
    {
        QTextDocument document(pLabel->text());
        document.setPageSize(pLabel->size());
        bTooLong = document.pageCount() > 10;
    }
    QPainter painter(this);
    painter.drawPixmap(pLabel->mapTo(this, QPoint(0, 0)), _grab(bTooLong));
}

QPixmap CElideWidget::_grab(bool bElide)
{
    QLabel* pLabel = m_pwLabel;
    if (!pLabel)
    {
        ASSERT(0);
        return QPixmap();
    }
    const QString strAlter = pLabel->property("__alter_txt").toString();
    // The length of the extra text keeps apart pairs that join to the same string: "ab" with "c"
    // gives 1, "a" with "bc" gives 2. The width belongs in the key because the fade is placed from
    // the right edge.
    const QString strKey = QStringLiteral("%1%2%3")
                               .arg(quintptr(pLabel), 0, 16)
                               .arg(pLabel->width(), 0, 16)
                               .arg(strAlter.length(), 0, 16) +
                           pLabel->text() + strAlter;
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;

    pixmap = QPixmap(pLabel->size());
    pixmap.fill(Qt::transparent);
    // render() sends the label a paint event; with the filter still enabled from an earlier
    // snapshot it would be swallowed and the picture would stay empty.
    m_pFilter->setEnabled(false);
    pLabel->render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
    // From now on the label's own paints are swallowed: this widget paints it.
    m_pFilter->setEnabled(true);

    if (bElide)
    {
        const int w = pLabel->width();
        const int h = pLabel->height();
        const int f = m_nElideHeight > 0 ? 30 : 0;
        // The gradient runs from white to black over the fade width and stays black beyond it. At
        // a width of 200 it spans 180 to 200; with an elide height it ends 30 pixels earlier, from
        // 150 to 170, and the rest of the strip is fully cut.
        QLinearGradient gradient(w - m_nFadeWidth - f, 0, w - f, 0);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, Qt::black);
        // This format stores alpha unmultiplied in 32-bit pixels, so the scan lines can be read as
        // QRgb.
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // The alpha as grey, the fade painted over it, then multiplied back into the alpha.
        QImage mask(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
        {
            const auto* pSource = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            auto* pMask = reinterpret_cast<QRgb*>(mask.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                pMask[x] = qRgb(qAlpha(pSource[x]), qAlpha(pSource[x]), qAlpha(pSource[x]));
        }
        {
            QPainter painter(&mask);
            // With a height of 45 and an elide height of 15, only rows 30 to 44 get the fade; the
            // rows above keep their text up to the right edge.
            const QRect rcFade =
                m_nElideHeight > 0 ? QRect(0, h - m_nElideHeight, w, m_nElideHeight) : QRect(0, 0, w, h);
            painter.fillRect(rcFade, gradient);
        }
        // setAlphaChannel multiplies with the alpha already there: white in the fade leaves a
        // pixel as it is, black clears it, and a grey of 128 turns an alpha of 200 into about 100.
        image.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
        pixmap = QPixmap::fromImage(image);
    }
    // The cache may drop the picture at any time; the next paint then misses and renders it again.
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// ---- CMultiRowElidedLabel ----

void CMultiRowElidedLabel::paintEvent(QPaintEvent* pEvent)
{
    QLabel::paintEvent(pEvent);
    const QString strAlter = property("__alter_txt").toString();
    if (strAlter.isEmpty())
        return;
    // A copy of the font, so that bold applies to the extra text alone. The gap before that text
    // is counted in characters, not measured: a text of 5 letters gives 12 spaces.
    QFont font = this->font();
    if (property("__alter_bold").toBool())
        font.setBold(true);
    // The extra text starts after the label's own on the first row.
    const QString strText = QString(2 * text().length() + 2, QLatin1Char(' ')) + strAlter;
    QPainter painter(this);
    painter.drawPixmap(0, 0,
                       g_getMultiRowTextPixmap(rect(), strText, font, palette().color(QPalette::Active, QPalette::Text),
                                               false, 0, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap));
}

// ---- CFadedLabel ----

CFadedLabel::CFadedLabel(QWidget* pParent) : QFrame(pParent)
{
    m_timer = new CTimerContainer(this);
    m_timer->setDuration(300, true);
    m_timer->setDuration(300, false);
    VERIFY(g_connect(m_timer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_doAnimation(qreal))));
}

double CFadedLabel::opacity() const
{
    // Maps the timer's 0 to 1 onto 0.6 to 1, so halfway gives 0.8. The clamp keeps a value outside
    // that range from leaving it.
    return 0.6 + 0.4 * qBound(0.0, m_timer->value(), 1.0);
}

void CFadedLabel::slot_runFade(bool bForward)
{
    m_timer->run(bForward, false);
}

void CFadedLabel::_slot_doAnimation(qreal)
{
    update();
}

void CFadedLabel::showEvent(QShowEvent* pEvent)
{
    QFrame::showEvent(pEvent);
    // The snapshot is taken once, so later changes to size or children do not reach it. A frame of
    // empty size leaves the pixmap null, and the next show tries again.
    if (!isVisible() || !m_pixmap.isNull())
        return;
    m_pixmap = QPixmap(size());
    m_pixmap.fill(Qt::transparent);
    // render() comes back into paintEvent. The flag makes it draw the plain frame there; otherwise
    // it would draw m_pixmap onto itself while that is being painted.
    m_bGrabbing = true;
    render(&m_pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    m_bGrabbing = false;
}

void CFadedLabel::paintEvent(QPaintEvent* pEvent)
{
    if (m_bGrabbing)
    {
        QFrame::paintEvent(pEvent);
        return;
    }
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawPixmap(0, 0, m_pixmap);
}

// ---- CLoginLabel ----

void CLoginLabel::paintEvent(QPaintEvent* pEvent)
{
    QLabel::paintEvent(pEvent);
}

// ---- CShadowWidget ----

CShadowWidget::CShadowWidget(QWidget* pParent) : QWidget(pParent) {}

// Runs once, from the first paint, and leaves the glow size at 0 or above so that it is not
// repeated. Only direct children present by then are listed, and their plain pointers are kept, so
// they must outlive the painting.
void CShadowWidget::_readProperties()
{
    m_nGlowSize = property("glowSize").toInt();
    if (m_nGlowSize < 0 || m_nGlowSize > 99)
    {
        ASSERT(0);
        m_nGlowSize = 0;
    }
    m_glowColor = property("glowColor").value<QColor>();
    m_bGlowCutSrc = property("glowCutSrc").toBool();
    for (QObject* pObject : children())
    {
        auto* pw = qobject_cast<QWidget*>(pObject);
        if (!pw)
            continue;
        CHILD child;
        const QStringList listPadding = pw->property("glowPadding").toString().split(',', Qt::SkipEmptyParts);
        // The rectangle only carries four insets: left, top, right and bottom, with the last two
        // stored as width and height.
        if (listPadding.size() == 4)
            child.rcPadding.setRect(listPadding[0].toInt(), listPadding[1].toInt(), listPadding[2].toInt(),
                                    listPadding[3].toInt());
        child.pw = pw;
        if (auto* pElide = qobject_cast<CElideWidget*>(pw))
        {
            child.nType = 2;
            // Here the widget rendered and the widget holding the text differ: the container is
            // rendered, its inner label supplies the text for the cache key.
            child.pwText = pElide->label();
            if (!child.pwText)
            {
                ASSERT(0);
                continue;
            }
        }
        else if (qobject_cast<QLabel*>(pw))
        {
            child.nType = 1;
            child.pwText = pw;
        }
        else if (qobject_cast<QComboBox*>(pw))
        {
            child.nType = 3;
            child.pwText = pw;
        }
        else
            continue;
        m_lstChilds << child;
    }
    if (m_lstChilds.isEmpty())
    {
        ASSERT(0);
        m_nGlowSize = 0;
    }
    const QVariant valMargin = property("glowMargin");
    if (valMargin.isValid())
    {
        const QStringList listMargin = valMargin.toString().split(',', Qt::SkipEmptyParts);
        if (listMargin.size() == 4)
            m_rcGlowMargin.setRect(listMargin[0].toInt(), listMargin[1].toInt(), listMargin[2].toInt(),
                                   listMargin[3].toInt());
        else
            ASSERT(0);
    }
}

void CShadowWidget::paintEvent(QPaintEvent*)
{
    // A negative size means the properties have not been read yet; 0 means there is no glow to
    // draw.
    if (m_nGlowSize < 0)
        _readProperties();
    if (m_nGlowSize <= 0)
        return;
    QPainter painter(this);
    // Each glow picture is larger than its child by the glow size on every side. With a glow of 10
    // and a child at (30, 25), the picture goes to (20, 15) and its text lands exactly behind the
    // child's.
    painter.translate(-m_nGlowSize, -m_nGlowSize);
    for (CHILD& child : m_lstChilds)
    {
        if (!child.pw)
        {
            ASSERT(0);
            continue;
        }
        const QPixmap glow = _getCachedShadow(child);
        if (!glow.isNull())
            painter.drawPixmap(mapFromGlobal(child.pw->mapToGlobal(QPoint(0, 0))), glow);
    }
}

QPixmap CShadowWidget::_getCachedShadow(CHILD& child)
{
    if (!child.pw || !child.pwText || child.nType < 1 || child.nType > 3)
    {
        ASSERT(0);
        return QPixmap();
    }
    QString strText;
    if (auto* pLabel = qobject_cast<QLabel*>(child.pwText))
        strText = pLabel->text();
    else if (auto* pCombo = qobject_cast<QComboBox*>(child.pwText))
        strText = pCombo->currentText();
    // Glow size and colour are left out of the key because they are read only once for this
    // widget.
    QString strKey = QString::number(quintptr(child.pw)) + QLatin1Char('_') + strText;
    if (child.nType != 3)
        strKey += QStringLiteral("_%1x%2").arg(child.pw->width()).arg(child.pw->height());
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;

    const int g = m_nGlowSize;
    // Room for the blur to spread: a child of 100 x 20 with a glow of 10 gives a picture of 120 x
    // 40.
    const QSize size = child.pw->size() + QSize(2 * g, 2 * g);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPixmap rendered(size);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        painter.translate(g, g);
        QRegion region;
        if (!child.rcPadding.isNull())
        {
            // Insets "4,2,6,3" on a child of 100 x 30 leave 90 x 25 at (4, 2). That corner is also
            // the render target, so the part drawn stays at its place in the child.
            const QRect rc = QRect(QPoint(0, 0), child.pw->size())
                                 .adjusted(child.rcPadding.left(), child.rcPadding.top(), -child.rcPadding.width(),
                                           -child.rcPadding.height());
            region = QRegion(rc);
            child.pw->render(&painter, rc.topLeft(), region, QWidget::DrawChildren);
        }
        else
            child.pw->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QPainter imagePainter(&image);
        imagePainter.drawPixmap(0, 0, rendered);
    }
    // Kept before the blur, because cutting the source out later needs to know where the child
    // itself painted.
    const QImage source = image.copy();
    // Every pixel gets the glow colour, even the fully transparent ones, and keeps its alpha. The
    // blur then changes only the alpha and mixes no black into the edges.
    for (int y = 0; y < image.height(); ++y)
    {
        auto* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            pLine[x] = qRgba(m_glowColor.red(), m_glowColor.green(), m_glowColor.blue(), qAlpha(pLine[x]));
    }
    // The loop below reads the result from the image, so the matrix has to share its pixels. The
    // kernel side must be odd: a glow of 10 gives 21, reaching 10 pixels each way, just the added
    // border. An OpenCV exception is logged and the image is used as it stands.
    try
    {
        cv::Mat mat = CFIBitmap::qImageToMat(&image);
        if (!mat.empty())
            cv::GaussianBlur(mat, mat, cv::Size(2 * g + 1, 2 * g + 1), 0, 0, cv::BORDER_REPLICATE);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "glow failed: %s", e.what());
    }
    const double dGlowAlpha = m_glowColor.alphaF();
    for (int y = 0; y < image.height(); ++y)
    {
        auto* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* pSource = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            if (m_bGlowCutSrc && qAlpha(pSource[x]) != 0)
                pLine[x] = 0;
            // Scales the blurred alpha by the glow colour's own: 200 at a colour alpha of 0.5
            // becomes 100. A pixel cut above stays at 0.
            pLine[x] = (pLine[x] & 0x00ffffffu) | (quint32(qRound(qAlpha(pLine[x]) * dGlowAlpha)) << 24);
        }
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}
