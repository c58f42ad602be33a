/*
 * Sets a picture into the window of a frame chosen from a fixed table, for the preview, the
 * full-size result and the list icons. The panel side keeps the chosen row and colour variant and
 * publishes them as one copy; makePreview and filter take that copy and hand it to compose, which
 * loads the frame picture, gets the geometry from placement, draws the picture and then lays the
 * frame over it. The icons follow the same steps on a small thumbnail. A table index is at once
 * the list row, the frame number and part of the resource name, so the order of the table has to
 * match all three.
 */
#include "Creative/CFrameMaker.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTransform>

#include <algorithm>

#include "Items/CImageItem.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
struct SFrame
{
    // The name is looked up through tr() when the list is filled, so the table holds only the key.
    const char* szName;
    // The variant shown in the list icon; 0 picks the picture without a suffix in its name.
    int iIconVariant;
    // In pixels of the unturned frame picture. An empty one at (0, 0) belongs to the row without a
    // frame.
    QRect rcWindow;
    bool bRotatable;
    // Button colours in variant order: entry i belongs to button pb_(i+1) and to the picture with
    // suffix _(i+1). Empty means a single picture without a suffix. A list longer than c_nButtons
    // would have colours that no button can choose.
    QVector<const char*> vecColors;
};

const SFrame c_aFrames[CFrameMaker::c_nFrames] = {
    {"Без рамки", 1, QRect(), false, {}},
    {"Пленка", 0, QRect(90, 80, 628, 430), true, {}},
    {"Менеджер", 0, QRect(74, 74, 652, 450), true, {}},
    {"Пчела", 1, QRect(42, 35, 717, 530), true,
     {"rgb(255, 210, 1)", "rgb(245, 89, 23)", "rgb(163, 2, 38)", "rgb(244, 104, 16)"}},
    {"Йорик", 1, QRect(40, 33, 760, 565), true,
     {"rgb(255, 235, 72)", "rgb(255, 255, 255)", "rgb(205, 122, 244)", "rgb(27, 27, 27)"}},
    {"Амур", 1, QRect(41, 34, 759, 565), true,
     {"rgb(254, 191, 166)", "rgb(165, 76, 203)", "rgb(143, 6, 40)", "rgb(201, 248, 79)"}},
    {"Ромашки", 1, QRect(41, 32, 758, 563), true,
     {"rgb(39, 169, 215)", "rgb(152, 201, 52)", "rgb(249, 201, 64)", "rgb(255, 203, 194)"}},
    {"КВН", 1, QRect(95, 84, 707, 515), true,
     {"rgb(37, 165, 211)", "rgb(122, 6, 18)", "rgb(36, 209, 89)", "rgb(251, 216, 82)"}},
    {"Звездопад", 1, QRect(40, 33, 720, 533), true,
     {"rgb(251, 145, 51)", "rgb(111, 46, 110)", "rgb(163, 0, 29)", "rgb(255, 211, 158)"}},
    {"16 лет", 1, QRect(33, 33, 732, 534), true,
     {"rgb(254, 172, 169)", "rgb(230, 168, 251)", "rgb(189, 29, 56)", "rgb(142, 46, 183)"}},
    {"Герой", 1, QRect(34, 32, 728, 534), true,
     {"rgb(10, 158, 59)", "rgb(14, 115, 165)", "rgb(52, 53, 56)", "rgb(90, 136, 21)", "rgb(188, 39, 57)"}},
    {"Альбом", 0, QRect(154, 144, 490, 322), true, {}},
    {"Альбом-2", 0, QRect(0, 0, 800, 600), true, {}},
    {"Полосы", 1, QRect(21, 21, 760, 558), true,
     {"rgb(0, 0, 0)", "rgb(76, 76, 76)", "rgb(204, 204, 204)", "rgb(245, 223, 171)", "rgb(185, 245, 171)",
      "rgb(171, 211, 245)", "rgb(235, 171, 245)", "rgb(245, 171, 171)", "rgb(171, 245, 222)", "rgb(255, 255, 255)"}},
};

// The frame picture as a 32-bit image; null (logged) when it does not load.
QImage loadFrame(int iFrame, int iVariant)
{
    const QString strPath = CFrameMaker::framePath(iFrame, iVariant);
    QImage frame(strPath);
    if (frame.isNull())
    {
        LOG(1, "CFrameMaker: the frame picture %s does not load; the picture stays unframed", qPrintable(strPath));
        return QImage();
    }
    return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture drawn into its place through the window's clip, with the frame turned when the rule says.
void drawPicture(QPainter* pPainter, const QImage& picture, QImage* pFrame, const CFrameMaker::SPlacement& place)
{
    // The frame is turned even when the placement is invalid, because the caller still draws it
    // over the whole picture afterwards.
    if (place.bTurn)
        *pFrame = pFrame->transformed(QTransform().rotate(90), Qt::FastTransformation);
    if (!place.bValid)
        return;
    // The clip must not outlive this call: the caller next draws the frame over the full area, and
    // a clip left behind would cut the frame down to its own window.
    pPainter->save();
    pPainter->setClipRect(place.rcClip, Qt::IntersectClip);
    pPainter->drawImage(place.rcPicture, picture);
    pPainter->restore();
}
} // namespace

CFrameMaker::CFrameMaker(QLM::CMD_IDS id, QObject* pParent) : CTexturizeFilter(id, pParent)
{
    m_index = 0;
    m_variant = 0;
    // setQWidget and the row handler index this list by button number, so it has its full size
    // before a panel exists.
    m_arrColorButtons.resize(c_nButtons);
    // Gives makePreview and filter a valid choice even when no panel is ever attached.
    publish();
}

CFrameMaker::~CFrameMaker() = default;

QString CFrameMaker::name()
{
    return QObject::tr("Рамки");
}

QIODevice* CFrameMaker::uiFile()
{
    return formFile("frames.ui");
}

bool CFrameMaker::hasChanges()
{
    // Reads the published choice and not m_index, so the answer agrees with what the workers will
    // compose.
    return m_oChoice.copy().iFrame != 0;
}

QString CFrameMaker::framePath(int iFrame, int iVariant)
{
    // Frame 3 with variant 2 gives ":/frames/3_2.png"; frame 1 with variant 0 gives
    // ":/frames/1.png".
    return QStringLiteral(":/frames/") + QString::number(iFrame) +
           (iVariant != 0 ? QStringLiteral("_") + QString::number(iVariant) : QString()) + QStringLiteral(".png");
}

int CFrameMaker::variantCount(int iFrame)
{
    if (iFrame < 1 || iFrame >= c_nFrames)
        return 0;
    // A frame without colours still has its one picture, hence at least 1; row 3 gives 4 and row
    // 13 gives 10. Only a result above 1 makes the colour buttons appear.
    return std::max(1, int(c_aFrames[iFrame].vecColors.size()));
}

QString CFrameMaker::variantColor(int iFrame, int iVariant)
{
    // The index counts from 0 here, while published variants and file suffixes count from 1:
    // variantColor(3, 0) is the colour of 3_1.png.
    if (iFrame < 0 || iFrame >= c_nFrames || iVariant < 0 || iVariant >= c_aFrames[iFrame].vecColors.size())
        return QString();
    return QString::fromLatin1(c_aFrames[iFrame].vecColors.at(iVariant));
}

QRect CFrameMaker::frameWindow(int iFrame)
{
    return iFrame >= 0 && iFrame < c_nFrames ? c_aFrames[iFrame].rcWindow : QRect();
}

QImage CFrameMaker::framed() const
{
    return m_oComposition.copy().framed;
}

void CFrameMaker::publish()
{
    // All three fields change in one update, so a worker's copy cannot pair a new frame with the
    // previous frame's variant. It has to be called after each change of m_index or m_variant, or
    // the workers go on with the old choice.
    m_oChoice.update(
        [&](SChoice& c)
        {
            c.iFrame = m_index;
            c.iVariant = m_variant;
            c.color = m_color;
        });
}

CFrameMaker::SPlacement CFrameMaker::placement(const QSize& picture, const QSize& frame, const QRect& window,
                                               bool bRotatable, bool bIcon)
{
    SPlacement place;
    const qint64 W = picture.width(), H = picture.height();
    // Rejects sizes that would lead to a division by zero below; the result then has neither a
    // turn nor a valid rectangle.
    if (frame.isEmpty() || W < 1 || H < 1)
        return place;
    QRect rcWindow = window;
    QSize szFrame = frame;
    const bool bWide = frame.width() > frame.height();
    const bool bTall = frame.height() > frame.width();
    // A portrait picture turns a wide frame only if the frame allows it, and for icons only if the
    // window does not start at the left edge. A landscape picture turns a tall frame regardless of
    // that permission. A square picture or a square frame causes no turn.
    place.bTurn = (bRotatable && W < H && bWide && (!bIcon || window.left() != 0)) || (W > H && bTall);
    // With an 800 x 600 frame and the window (90, 80, 628, 430), the window's bottom is 509, so
    // the turned window is (600 - 509, 90, 430, 628) = (91, 90, 430, 628) in a 600 x 800 frame.
    if (place.bTurn)
    {
        // The turned window takes the frame's height before turning; its bottom is top + height - 1.
        rcWindow = QRect(frame.height() - window.bottom(), window.left(), window.height(), window.width());
        szFrame = frame.transposed();
    }
    place.rcWindow = rcWindow;
    // Integers, multiplied before dividing.
    const int a = int(W * rcWindow.left() / szFrame.width());
    // The frame is later stretched over the whole picture without keeping its proportions, so x
    // and y each use their own ratio, and the window moves along with the frame. The division
    // drops the fraction.
    const int b = int(H * rcWindow.top() / szFrame.height());
    const int c = int(W * rcWindow.width() / szFrame.width());
    const int d = int(H * rcWindow.height() / szFrame.height());
    place.rcClip = QRect(a, b, c, d);
    // A window below one pixel would make the scale divide by zero. bTurn is already set at this
    // point, so the frame itself is still turned and drawn.
    if (c < 1 || d < 1)
        return place;
    // The smaller ratio leaves the picture at least as large as the window both ways, so no gap
    // shows. A 1600 x 1200 picture with the window (90, 80, 628, 430) of an 800 x 600 frame gives
    // the clip (180, 160, 1256, 860); the ratios are about 1.274 and 1.395, so the picture is
    // drawn at 1256 x 942.
    place.dScale = std::min(double(W) / c, double(H) / d);
    const double dWidth = W / place.dScale;
    const double dHeight = H / place.dScale;
    // The surplus is split evenly on both sides. In the same example 942 - 860 = 82, so the top
    // moves up by 41 to 119 while the left stays at 180; the clip then hides those 41 pixels above
    // and below.
    place.rcPicture = QRectF(a - (dWidth - c) / 2, b - (dHeight - d) / 2, dWidth, dHeight);
    place.bValid = true;
    return place;
}

bool CFrameMaker::compose(QPainter* pPainter, const QImage& picture, const SChoice& choice)
{
    QImage frame = loadFrame(choice.iFrame, choice.iVariant);
    // Leaves before anything is drawn, so the device keeps what it had.
    if (frame.isNull())
        return false;
    // For a window starting at (0, 0) the picture is not drawn here: it has to be on the device
    // already, as in filter, or lie under the composition, as in makePreview.
    const QRect window = frameWindow(choice.iFrame);
    // "Альбом-2": the window is the whole frame, laid over the unshrunk picture.
    if (window.left() != 0 || window.top() != 0)
        drawPicture(pPainter, picture, &frame,
                    placement(picture.size(), frame.size(), window, c_aFrames[choice.iFrame].bRotatable, false));
    // Drawn last so that the frame covers the picture's edges around the window. The stretch to
    // the picture's size is what the ratios in placement rely on.
    pPainter->drawImage(QRect(QPoint(0, 0), picture.size()), frame, frame.rect());
    return true;
}

void CFrameMaker::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    if (!pSource || !pDestination || pSource->isNull())
        return;
    const SChoice choice = m_oChoice.copy();
    // Without a frame the destination is left as it came.
    if (choice.iFrame == 0)
        return;
    // Works on a private copy and stores it back whole, so the lock is not held while composing.
    // Two calls at once may both compose; the later store stays.
    SComposition cache = m_oComposition.copy();
    // Reused only for the same frame, variant and colour over the same part of the picture: after a zoom or
    // a scroll the input is another part.
    const bool bSame = !cache.framed.isNull() && cache.iLastIndex == choice.iFrame &&
                       cache.iLastVariant == choice.iVariant && cache.lastColor == choice.color &&
                       cache.szLast == pSource->size() && cache.rcLast == rect;
    if (!bSame)
    {
        QImage framed(pSource->size(), QImage::Format_ARGB32_Premultiplied);
        // What compose leaves uncovered must stay transparent, since the image is painted over the
        // destination below.
        framed.fill(Qt::transparent);
        bool bComposed = false;
        {
            // The inner block ends the painter before the image is shared with the cache.
            QPainter painter(&framed);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            bComposed = compose(&painter, *pSource, choice);
        }
        // A failed load is not cached, so the next call tries again.
        if (!bComposed)
            return;
        ++m_nCompositions;
        cache.framed = framed;
        cache.iLastIndex = choice.iFrame;
        cache.iLastVariant = choice.iVariant;
        cache.lastColor = choice.color;
        cache.szLast = pSource->size();
        cache.rcLast = rect;
        m_oComposition.update([&](SComposition& c) { c = cache; });
    }
    // A destination of another size is replaced by the source; one of the same size keeps its
    // pixels, and they show through the transparent parts of the frame.
    if (pDestination->size() != pSource->size())
        *pDestination = pSource->convertToFormat(QImage::Format_ARGB32);
    QPainter painter(pDestination);
    painter.drawImage(QPoint(0, 0), cache.framed);
}

QLM::RESULTS CFrameMaker::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (!pSource || !pDestination)
        return 1;
    // The plain copy comes first, so each early return below leaves a complete result. rect bounds
    // this copy only; compose draws over the whole picture.
    copyImage(pSource, rect, pDestination, rect);
    const SChoice choice = m_oChoice.copy();
    if (choice.iFrame == 0 || transparency() == 100)
        return QLM::REZ_OK;
    const QImage source = pSource->toQImage(true);
    QImage target = pDestination->toQImage(true);
    if (source.isNull() || target.isNull())
        return QLM::REZ_OK;
    // Drawn straight into the result: over the plain copy the composition gives the pixels of a full-size
    // framed picture laid over it, without a second full-size picture in memory.
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The answer is not needed: if the frame does not load, the plain copy remains.
        compose(&painter, source, choice);
    }
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

QPixmap CFrameMaker::makeFrameIcon(int iFrame, int iVariant)
{
    // The first call caches the thumbnail, and the other rows and later panels reuse it.
    if (m_thumb.isNull())
    {
        TIfaceContainer<CImageItem> first = images().value(0);
        TIfaceContainer<CFIBitmap> bitmap;
        if (!first.isEmpty())
            bitmap = first->image(QSize(c_nIconSize, c_nIconSize), true, false);
        const QImage image = bitmap.isEmpty() ? QImage() : bitmap->toQImage(false);
        if (image.isNull())
        {
            ASSERT(0);
            return QPixmap();
        }
        m_thumb = image.scaled(QSize(c_nIconSize, c_nIconSize), Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    QPixmap icon(c_nIconSize, c_nIconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Centres the thumbnail: a 1600 x 1200 picture becomes 100 x 75, so dx is 0 and dy is 25 / 2 =
    // 12.
    const int dx = (c_nIconSize - m_thumb.width()) / 2;
    const int dy = (c_nIconSize - m_thumb.height()) / 2;
    painter.drawImage(QPoint(dx, dy), m_thumb);
    if (iFrame == 0)
        return icon;
    QImage frame = loadFrame(iFrame, iVariant);
    if (frame.isNull())
        return icon;
    painter.save();
    // placement counts from the thumbnail's corner, so the origin moves there. It is restored
    // before the frame is drawn, because that call adds dx and dy itself.
    painter.translate(dx, dy);
    const QRect window = frameWindow(iFrame);
    if (window.left() != 0 || window.top() != 0)
        drawPicture(&painter, m_thumb, &frame,
                    placement(m_thumb.size(), frame.size(), window, c_aFrames[iFrame].bRotatable, true));
    painter.restore();
    // Comes after drawPicture, which may have turned the frame; scaling it earlier would stretch
    // it for the wrong orientation.
    painter.drawImage(QPoint(dx, dy), frame.scaled(m_thumb.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return icon;
}

void CFrameMaker::fillLists()
{
    // Runs again for each attached panel, so the old rows are dropped first. Both lists stay
    // parallel, with the position equal to the frame number.
    m_names.clear();
    m_pictures.clear();
    for (int i = 0; i < c_nFrames; ++i)
    {
        m_names << tr(c_aFrames[i].szName);
        m_pictures << makeFrameIcon(i, i == 0 ? 1 : c_aFrames[i].iIconVariant);
    }
}

void CFrameMaker::setQWidget(QWidget* pPanel)
{
    if (!pPanel)
    {
        CTexturizeFilter::setQWidget(nullptr);
        m_pLabel = nullptr;
        for (QPointer<QPushButton>& pButton : m_arrColorButtons)
            pButton = nullptr;
        return;
    }
    // Goes past the version in CTexturizeFilter, so the panel pointer is set by hand in the next
    // step.
    CQAbstractImageFilter::setQWidget(pPanel);
    m_pWidget = pPanel;
    // Has to precede the first slot_frameChanged, which ignores rows beyond the icons made here.
    fillLists();
    for (int i = 0; i < c_nButtons; ++i)
    {
        m_arrColorButtons[i] = pPanel->findChild<QPushButton*>(QStringLiteral("pb_%1").arg(i + 1));
        ASSERT(m_arrColorButtons[i]);
    }
    m_pLabel = pPanel->findChild<QLabel*>(QStringLiteral("label_4"));
    ASSERT(m_pLabel);
    for (const char* szName : {"sl_Transparent", "sp_Transparent", "label_6"})
        if (auto* pWidget = pPanel->findChild<QWidget*>(QString::fromLatin1(szName)))
            pWidget->hide();
    m_pList = pPanel->findChild<QListWidget*>(QStringLiteral("listWidget"));
    if (m_pList)
    {
        for (int i = 0; i < m_pictures.count(); ++i)
        {
            const QPixmap icon = m_pictures.at(i).isNull()
                                     ? QPixmap()
                                     : m_pictures.at(i).scaled(QSize(c_nIconSize, c_nIconSize), Qt::IgnoreAspectRatio,
                                                               Qt::FastTransformation);
            m_pList->addItem(new QListWidgetItem(QIcon(icon), m_names.value(i)));
            // The signal is connected only after the loop, so the first row's handler is called
            // directly. The buttons and the label must have been found by then, as it shows or
            // hides them.
            if (i == 0)
            {
                m_pList->setCurrentRow(0);
                slot_frameChanged(0);
            }
        }
        VERIFY(g_connect(m_pList, SIGNAL(currentRowChanged( int )), this, SLOT(slot_frameChanged(int))));
    }
    updateColorButtons(QStringLiteral("pb_1"));
    // The start is the row without a frame, so there is nothing to apply; this also covers a panel
    // that has no list.
    setOKEnabled(false);
}

void CFrameMaker::slot_frameChanged(int iRow)
{
    // Drops row -1, which the list reports when no row is current.
    if (iRow < 0 || iRow > m_pictures.count() - 1)
        return;
    m_index = iRow;
    // Stays 0 for a frame with a single picture and becomes 1 below when colours are offered: row
    // 1 leads to 1.png, row 3 to 3_1.png.
    m_variant = 0;
    setOKEnabled(iRow != 0);
    const int nVariants = variantCount(iRow);
    if (!m_pLabel)
        ASSERT(m_pLabel);
    else
        m_pLabel->setVisible(nVariants > 1);
    for (int i = 0; i < c_nButtons; ++i)
    {
        QPushButton* pButton = m_arrColorButtons.value(i);
        if (!pButton)
            continue;
        const bool bShown = i < nVariants && nVariants > 1;
        pButton->setVisible(bShown);
        if (!bShown)
            continue;
        m_variant = 1;
        pButton->setStyleSheet(QStringLiteral(".QPushButton { background-color: ") + variantColor(iRow, i) +
                               QStringLiteral("; background-image:url(':/general/colorButtonShader.png'); border: "
                                              "none; border-image:none; }"));
    }
    if (m_pWidget)
        m_pWidget->update();
    // Must come before the signal, as its receiver may ask for a preview at once and that reads
    // the published choice.
    publish();
    emit signal_RemoteCommand(iRow == 0 ? QLM::RC_CLEAR_PREVIEW : QLM::RC_PARAMS_CHANGED, QVariant());
}

bool CFrameMaker::changeParam(QString strName, QVariant value)
{
    for (int i = 1; i <= c_nButtons; ++i)
        if (strName == QStringLiteral("pb_%1").arg(i))
        {
            // The button number is the variant and the file suffix, both counted from 1.
            m_variant = i;
            publish();
            return true;
        }
    // Still accepted although setQWidget hides the control; at 100 filter returns the plain copy.
    // Unknown names also answer true.
    if (strName == QLatin1String("sl_Transparent"))
        setTransparency(value.toInt());
    return true;
}
