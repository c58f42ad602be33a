/*
 * Lays a thumbnail's tags out as chips in at most two rows, paints them with a fading highlight,
 * and lets the user edit them or open the ones that did not fit. setTags() and setWidth() both
 * lead to placeButtons(), which fills the rectangles that painting, hovering and clicking share.
 * Their order is fixed: chips, then "+N" if there is one, then the edit or add button. Hovering
 * picks the current position, a timer moves its opacity, and a release on it opens a tag, the
 * popup or the text entry. An accepted edit returns through setTags() and is announced by
 * signal_TagsChanged().
 */
#include "CTumbTagsViewer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmapCache>
#include <QTextCursor>
#include <QWindow>

#include "Browser/CGraphicsTextItem.h"
#include "CCmdManager.h"
#include "Gui/CAnimationTimer.h"
#include "Gui/CGUIControls.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListView.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nGap = 2;
constexpr int c_nRowGap = 1;
constexpr int c_nRowStart = 4;
// Four inner margins of 2 pixels around a chip's text.
constexpr int c_nChipPadding = 8;
constexpr double c_dStep = 0.1;
// Ten steps of 0.1 fall short of 1 by a rounding error: an end is reached within this distance.
constexpr double c_dEndTolerance = 0.0001;

// This label and the two below are stored in m_listTags behind the real tags, or alone when there
// are none, so code that wants tags must go through tags() or stop at chipCount().
QString addLabel()
{
    return QStringLiteral("Добавить метки ");
}
QString editLabel()
{
    return QStringLiteral("изменить");
}
QString moreLabel()
{
    return QStringLiteral("еще");
}

QColor settingColour(CSettings::SETTING_ID id)
{
    return CSettings::getInstance().value(id, QString()).value<QColor>();
}

QPixmap stockPixmap(CSettings::IMAGE_ID id)
{
    return CSettings::getInstance().pixmap(id);
}

QString colourKey(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Only the size counts: equal chips at different places, or on different panels, share one
// picture.
QString sizeKey(const QRect& rect)
{
    return QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height());
}
// Looks the pixmap up in the process-wide cache, counting the hit or the miss.
bool findCached(const QString& strKey, QPixmap* pPixmap, CTumbTagsViewer::SPixmapCounts& counts)
{
    if (QPixmapCache::find(strKey, pPixmap))
    {
        ++counts.nHits;
        return true;
    }
    ++counts.nMisses;
    return false;
}
} // namespace

// The value behind pdOpacity is not copied: paint() reads through the pointer each time, so it
// must live as long as the panel does; null means fully opaque. pView may be null too, in which
// case isTagShown() looks for the view in the scene.
CTumbTagsViewer::CTumbTagsViewer(QGraphicsItem* pParent, int nWidth, double* pdOpacity, bool bPanelColors,
                                 bool bClickable, LIST::CListGraphicsView* pView)
    : QObject(nullptr), QGraphicsItem(pParent), m_pdOpacity(pdOpacity), m_bPanelColors(bPanelColors),
      m_bClickable(bClickable), m_pView(pView)
{
    CSettings& settings = CSettings::getInstance();
    m_font = settings.value(CSettings::SETTING_FONT_97, QString()).value<QFont>();
    setAcceptHoverEvents(true);
    // Made before setWidth() is called, since setWidth() passes the width on to the entry without
    // a null check.
    m_pEdit = new CCompleterTextEdit(this);
    m_pEdit->setMaxLength(settings.value(CSettings::SETTING_MAXLEN_125, QString()).toInt());
    m_pEdit->setFont(m_font);
    setWidth(nWidth);
    m_pEdit->hide();
    // Queued: the entry is still inside its focus-out when it reports.
    VERIFY(
        g_connect(m_pEdit, SIGNAL(editingFinished(bool)), this, SLOT(slot_StringChanged(bool)), Qt::QueuedConnection));
    // A movable item has its presses accepted, so that the release reaches us; mouseMoveEvent keeps it put.
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, false);
    // Without it no position change is announced, and a moved panel would leave its popup behind.
    setFlag(ItemSendsGeometryChanges, true);
}

CTumbTagsViewer::~CTumbTagsViewer()
{
    CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
    delete m_pEdit;
    m_pEdit = nullptr;
    // _openPopup() made the list a window without a parent, so no other widget deletes it and the
    // panel has to.
    if (m_pListView)
    {
        // Hidden now, so that the frame's keys come back at once; deleted later, since the popup may be
        // delivering the event that brought us here.
        g_hidePopup(m_pListView);
        if (auto* pFrame = qobject_cast<QFrame*>(m_pListView->parentWidget()))
            pFrame->deleteLater();
        m_pListView->deleteLater();
        m_pListView = nullptr;
    }
}

// Keeps the first of equal tags, then adds the labels. Tags a, b, a become a, b, edit label, more
// label, while an empty list becomes the add label alone, so the list holds either one entry or at
// least three.
void CTumbTagsViewer::setTags(const QStringList& lstTags)
{
    m_listTags.clear();
    for (const QString& strTag : lstTags)
        if (!m_listTags.contains(strTag))
            m_listTags << strTag;
    if (m_listTags.isEmpty())
        m_listTags << addLabel();
    else
        m_listTags << editLabel() << moreLabel();

    // These three run parallel to m_listTags and must be refilled before placeButtons(), which
    // writes m_listFaded by tag index.
    m_listOpacity.clear();
    m_listSteps.clear();
    m_listFaded.clear();
    for (const QString& strLabel : std::as_const(m_listTags))
    {
        m_listOpacity << (isTagShown(strLabel) ? 1.0 : 0.0);
        m_listSteps << 0.0;
        m_listFaded << false;
    }
    placeButtons();
    update();
}

// The count tells the two layouts apart: a single entry is the add label and yields an empty list,
// while a and b with two labels behind them lose both labels and yield a, b.
QStringList CTumbTagsViewer::tags() const
{
    QStringList lst = m_listTags;
    if (!lst.isEmpty())
        lst.removeLast();
    if (m_listTags.size() > 1)
        lst.removeLast();
    return lst;
}

void CTumbTagsViewer::setWidth(int nWidth)
{
    const int w = qMax(nWidth, 0);
    m_rect = QRectF(0, 0, w, m_rect.height());
    m_pEdit->setTextWidth(w);
    const QRectF rcView = viewRect();
    if (!rcView.isEmpty())
        m_pEdit->setViewRect(rcView);
    placeButtons();
    update();
}

bool CTumbTagsViewer::isBusy() const
{
    return m_nEditMode == 1 || (m_pListView && m_pListView->isVisible());
}

// The panel's place in viewport coordinates. It exists only when the scene has exactly one view;
// otherwise the empty rectangle tells callers to skip whatever depends on the view.
QRectF CTumbTagsViewer::viewRect() const
{
    QGraphicsScene* pScene = scene();
    if (!pScene || pScene->views().size() != 1)
        return QRectF();
    const QGraphicsView* pView = pScene->views().first();
    return QRectF(QRect(pView->mapFromScene(scenePos()), boundingRect().size().toSize()));
}

// Finds the view on first need and keeps it. Without a list view no tag counts as shown, and the
// next call looks again.
bool CTumbTagsViewer::isTagShown(const QString& strTag)
{
    if (!m_pView && scene() && !scene()->views().isEmpty())
        m_pView = qobject_cast<LIST::CListGraphicsView*>(scene()->views().first());
    if (!m_pView)
        return false;
    return m_pView->loadedTagNames().contains(strTag);
}

// Chips and popup rows both end here, so a panel that is not clickable ignores either.
void CTumbTagsViewer::showTag(const QString& strTag)
{
    if (!m_bClickable)
        return;
    // The command takes the copy over.
    CCmdManager::getInstance().runCommand(QLM::CMD_SELECT_KEYWORD, true, new QString(strTag), true);
    // The list is rebuilt for the tag: the panel must not react to anything on its way out.
    if (auto* pMeta = dynamic_cast<CImageThumbMetaViewer*>(parentItem()))
        pMeta->stopAll();
}

// A rectangle that is not a chip is either the last button or the "+N" before it. Seven rectangles
// with "+N" mean five chips, six without it mean five as well, and the add button alone gives 0.
int CTumbTagsViewer::chipCount() const
{
    return qMax(0, int(m_listRects.size()) - (m_nMoreIndex != 0 ? 2 : 1));
}

// Places the tags in order until two rows are full, and records text and rectangle under the same
// index. Because tags are neither skipped nor reordered, a chip's position is also its index in
// m_listTags. Without tags or width it returns at once and leaves the layout alone, which is how
// the constructor's setWidth() passes before the first setTags().
void CTumbTagsViewer::placeButtons()
{
    const int W = int(m_rect.width());
    if (m_listTags.isEmpty() || W <= 0)
        return;
    QFont underlined = m_font;
    underlined.setUnderline(true);
    const QFontMetrics metrics(underlined);
    const QPixmap editIcon = stockPixmap(CSettings::IMG_THUMB_ADDTAG1);
    const QPixmap addIcon = stockPixmap(CSettings::IMG_THUMB_ADDTAG0);

    m_listRects.clear();
    m_listTexts.clear();
    const int n = m_listTags.size();
    const int nDotsW = metrics.boundingRect(QStringLiteral("w...")).width();
    const int nEditW = n > 2 ? editIcon.width() : 0;
    // 0 stands for no "+N"; chipCount() and the tooltips rely on that.
    m_nMoreIndex = 0;
    int x = c_nRowStart;
    int top = 0;
    int row = 0;
    const int nRowH = metrics.height() + 2;
    // The more label is placed only as the "+N" it is rewritten to.
    const int nCount = n > 1 ? n - 1 : n;

    auto place = [&](const QString& strText, const QRect& r)
    {
        m_listTexts << strText;
        m_listRects << QRect(x, top, r.width(), r.height() + 2);
        x += r.width() + c_nGap;
    };

    for (int i = 0; i < nCount && row < 2;)
    {
        const bool bEditLabel = i == nCount - 1 && n > 1;
        QRect r;
        if (bEditLabel)
            r = QRect(QPoint(0, 0), editIcon.size());
        else
        {
            r = metrics.boundingRect(m_listTags.at(i));
            r.setWidth(r.width() + c_nChipPadding);
        }
        int nAvail = W - x;
        if (n == 1)
            nAvail -= addIcon.width();

        int nMoreW = 0;
        // Six tags make n = 8; with four of them placed, i is 4 and the label becomes "+2". No
        // room is kept for it when i has reached the edit label or when there is just one tag.
        if (row > 0 && nEditW != 0)
        {
            // The second row keeps room for the edit icon and for "+N", N being the tags not placed yet.
            m_listTags[n - 1] = QLatin1Char('+') + QString::number(n - 2 - i);
            nMoreW = metrics.boundingRect(m_listTags.at(n - 1)).width();
            if (i > n - 3 || n == 3)
                nMoreW = 0;
            // From 50 pixels left, an icon of 16 and a "+N" of 14 take 32 with the gap, and the
            // second gap takes 2 more: 16 remain for the chip.
            nAvail -= nEditW + nMoreW + c_nGap;
            if (nMoreW != 0)
                nAvail -= c_nGap;
        }

        // The first time, the same tag is tried again at the start of the second row, since i has
        // not moved. The second time, the layout closes with "+N" and the edit icon, or with the
        // icon alone, in the room kept for them.
        if (nAvail < nDotsW)
        {
            ++row;
            if (row < 2)
            {
                x = c_nRowStart;
                top += nRowH + c_nRowGap;
                continue;
            }
            if (nMoreW != 0)
            {
                // Taken before the append, so it is the index of "+N" itself and equals the number
                // of chips before it.
                m_nMoreIndex = m_listRects.size();
                const QRect rcMore = metrics.boundingRect(m_listTags.at(n - 1));
                m_listTexts << m_listTags.at(n - 1);
                m_listRects << QRect(x, top, rcMore.width(), rcMore.height());
                x += rcMore.width() + c_nGap;
                // As tall as the edit icon wherever it stands: the "+N" text's height would cut its tip off.
                m_listTexts << editLabel();
                m_listRects << QRect(x, top, editIcon.width(), editIcon.height() + 2);
                x += editIcon.width() + c_nGap;
            }
            else
                place(editLabel(), QRect(QPoint(0, 0), editIcon.size()));
            break;
        }

        QString strText;
        if (nAvail >= r.width())
        {
            strText = m_listTags.at(i);
            m_listFaded[i] = false;
        }
        else
        {
            // The elided string serves only as a measure: its width sizes the chip, and its length
            // tells how many characters to keep.
            const QString str = metrics.elidedText(m_listTags.at(i), Qt::ElideRight, nAvail - 4);
            ASSERT(!str.isEmpty());
            r = metrics.boundingRect(str);
            r.setWidth(r.width() + c_nChipPadding);
            m_listFaded[i] = true;
            // The characters themselves run into a fade instead of an ellipsis.
            strText = m_listTags.at(i).left(str.length());
        }
        if (n == 1)
        {
            r.setWidth(r.width() + addIcon.width());
            r.setHeight(qMax(r.height(), addIcon.height()));
        }
        place(strText, r);
        ++i;
    }

    if (!m_listRects.isEmpty())
        top += m_listRects.last().height();
    // The scene must hear of the change while boundingRect() still returns the old size.
    prepareGeometryChange();
    m_rect = QRectF(0, 0, m_rect.width(), top);
    _refreshShownOpacities();
}

// placeButtons() ends here because a new layout can hide a chip or move the buttons to other
// positions. The steps are left alone, so a fade under way goes on from the value set here.
void CTumbTagsViewer::_refreshShownOpacities()
{
    // Chips of the tags that the list shows stay highlighted; every other highlight starts over.
    const int k = chipCount();
    for (int j = 0; j < m_listOpacity.size(); ++j)
        m_listOpacity[j] = (j < k && isTagShown(m_listTags.at(j))) ? 1.0 : 0.0;
}

bool CTumbTagsViewer::_isPosition(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_listRects.size() && nIndex < m_listSteps.size() && nIndex < m_listOpacity.size();
}

// While editing, the rectangle grows to the entry's height, so changing m_nEditMode changes the
// geometry and calls for prepareGeometryChange().
QRectF CTumbTagsViewer::boundingRect() const
{
    QRectF rc = m_rect;
    if (m_nEditMode == 1)
        rc.setHeight(qMax(rc.height(), m_pEdit->boundingRect().height()));
    return rc;
}

// A button is drawn twice, first in its plain colours at the panel's opacity, then in its
// highlight colours at the highlight's share of it. The last button is the exception: its pixmap
// already contains the hover state. In edit mode no button is drawn, as the entry stands in their
// place.
void CTumbTagsViewer::paint(QPainter* pPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double o = m_pdOpacity ? *m_pdOpacity : 1.0;
    if (o < 0.01)
        return;
    pPainter->save();
    if (m_nEditMode == 0)
    {
        const int k = chipCount();
        const int nLast = m_listRects.size() - 1;
        const QColor baseText =
            settingColour(m_bPanelColors ? CSettings::SETTING_COLOR_75 : CSettings::SETTING_COLOR_77);
        const QColor baseBack =
            settingColour(m_bPanelColors ? CSettings::SETTING_COLOR_76 : CSettings::SETTING_COLOR_78);
        for (int i = 0; i < m_listRects.size(); ++i)
        {
            const QRect& rc = m_listRects.at(i);
            const double dOpacity = i < m_listOpacity.size() ? m_listOpacity.at(i) : 0.0;
            // Set again for each button, because the highlight of the one before may have changed
            // it.
            pPainter->setOpacity(o);
            QPixmap base;
            QPixmap over;
            if (i < k)
            {
                const bool bFaded = i < m_listFaded.size() && m_listFaded.at(i);
                base = makeChipPixmap(m_listTexts.at(i), bFaded, m_font, rc, baseText, baseBack);
                over = makeChipPixmap(m_listTexts.at(i), bFaded, m_font, rc, settingColour(CSettings::SETTING_COLOR_79),
                                      settingColour(CSettings::SETTING_COLOR_80));
            }
            else if (i == nLast)
            {
                // With no tag the one button is the add button, labelled.
                const bool bAdd = m_listTags.size() == 1;
                const QPixmap pixmap =
                    bAdd ? makeEditPixmap(m_listTexts.at(i), m_listTags.at(0), m_font, rc, QColor(153, 153, 153),
                                          QColor(204, 0, 0), stockPixmap(CSettings::IMG_THUMB_ADDTAG0), dOpacity)
                         : makeEditPixmap(QString(), QString(), m_font, rc, QColor(51, 51, 51), QColor(204, 0, 0),
                                          stockPixmap(CSettings::IMG_THUMB_ADDTAG1), dOpacity);
                pPainter->drawPixmap(rc.topLeft(), pixmap);
                continue;
            }
            else
            {
                const QFont moreFont =
                    CSettings::getInstance().value(CSettings::SETTING_FONT_96, QString()).value<QFont>();
                base = makeTextPixmap(m_listTexts.at(i), moreFont, rc, QColor(153, 153, 153));
                over = makeTextPixmap(m_listTexts.at(i), moreFont, rc, QColor(204, 0, 0));
            }
            pPainter->drawPixmap(rc.topLeft(), base);
            // A highlight half faded in on a panel at 0.8 is laid over at 0.5 * 0.8 = 0.4.
            const double h = qMin(1.0, dOpacity * o);
            if (h > 0.001)
            {
                pPainter->setOpacity(h);
                pPainter->drawPixmap(rc.topLeft(), over);
            }
        }
    }
    pPainter->restore();
}

CTumbTagsViewer::SPixmapCounts CTumbTagsViewer::s_oPixmapCounts;

QPixmap CTumbTagsViewer::makeChipPixmap(const QString& strText, bool bFaded, const QFont& font, const QRect& rect,
                                        const QColor& textColor, const QColor& background)
{
    // Pixel-sized fonts have no point size: the font's own key tells them apart.
    const QString strKey = QStringList{QStringLiteral("tagchip"),
                                       colourKey(textColor),
                                       colourKey(background),
                                       sizeKey(rect),
                                       font.key(),
                                       QString::number(bFaded ? 1 : 0),
                                       strText}
                               .join(QLatin1Char('_'));
    QPixmap pixmap;
    if (findCached(strKey, &pixmap, s_oPixmapCounts))
        return pixmap;
    const int w = rect.width();
    const int h = rect.height();
    // At least 1 by 1, because a null pixmap cannot be painted on.
    pixmap = QPixmap(qMax(w, 1), qMax(h, 1));
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the cache and the
        // caller.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setBrush(background);
        painter.setPen(background);
        painter.drawRoundedRect(QRect(0, 0, w, h), 5, 5);
        QPixmap text =
            g_getTextPixmap(w, strText, font, Qt::ElideRight, textColor, Qt::transparent, 3, Qt::AlignCenter);
        if (!text.isNull())
        {
            const int x = (w - text.width()) / 2;
            if (bFaded)
                text = g_applyAlphaMask(text, g_makeFadeMask(text.rect(), QRect(), 0.8));
            painter.drawPixmap(x, 0, text);
        }
    }
    // Widened to 64 bits before multiplying, at four bytes per pixel: a chip of 60 by 18 adds
    // 4320.
    s_oPixmapCounts.nBytesMade += qint64(pixmap.width()) * pixmap.height() * 4;
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// dHover enters the key with six significant digits, so 0.1 added three times, which is slightly
// more than 0.3 in binary, is still filed as 0.3. A fade in and a fade out therefore share their
// pictures instead of painting new ones for each rounding error.
QPixmap CTumbTagsViewer::makeEditPixmap(const QString& strLabel, const QString& strText, const QFont& font,
                                        const QRect& rect, const QColor& color1, const QColor& color2,
                                        const QPixmap& icon, double dHover)
{
    // Each hover step is a picture of its own.
    const QString strKey = QStringList{QStringLiteral("tagedit"),
                                       strLabel,
                                       strText,
                                       font.key(),
                                       sizeKey(rect),
                                       colourKey(color1),
                                       colourKey(color2),
                                       QString::number(icon.cacheKey()),
                                       QString::number(dHover, 'g', 6)}
                               .join(QLatin1Char('_'));
    QPixmap pixmap;
    if (findCached(strKey, &pixmap, s_oPixmapCounts))
        return pixmap;
    const int w = rect.width();
    const int h = rect.height();
    pixmap = QPixmap(qMax(w, 1), qMax(h, 1));
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRect rcText(0, 0, w - icon.width(), h);
        if (!strLabel.isEmpty() && !strText.isEmpty())
        {
            const QPixmap t1 = g_getTextPixmap(rcText.width(), strText, font, Qt::ElideRight, color1, Qt::transparent,
                                               3, Qt::AlignCenter);
            const QPixmap t2 = g_getTextPixmap(rcText.width(), strText, font, Qt::ElideRight, color2, Qt::transparent,
                                               3, Qt::AlignCenter);
            const int v = (rcText.height() - t1.height()) / 2;
            painter.drawPixmap(0, v, t1);
            painter.setOpacity(dHover);
            painter.drawPixmap(0, v, t2);
            painter.setOpacity(1);
        }
        // The icon is half visible at rest and solid at full highlight: a dHover of 0.4 gives 0.7.
        painter.setOpacity(dHover / 2 + 0.5);
        painter.drawPixmap(w - icon.width(), 0, icon);
    }
    s_oPixmapCounts.nBytesMade += qint64(pixmap.width()) * pixmap.height() * 4;
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

QPixmap CTumbTagsViewer::makeTextPixmap(const QString& strText, const QFont& font, const QRect& rect,
                                        const QColor& color)
{
    const QString strKey =
        QStringList{QStringLiteral("tagtext"), colourKey(color), sizeKey(rect), font.key(), strText}.join(
            QLatin1Char('_'));
    QPixmap pixmap;
    if (findCached(strKey, &pixmap, s_oPixmapCounts))
        return pixmap;
    pixmap = QPixmap(qMax(rect.width(), 1), qMax(rect.height(), 1));
    pixmap.fill(Qt::transparent);
    if (!strText.isEmpty())
    {
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPixmap text =
            g_getTextPixmap(rect.width(), strText, font, Qt::ElideRight, color, Qt::transparent, 3, Qt::AlignCenter);
        if (!text.isNull())
            painter.drawPixmap(0, 0, text);
    }
    s_oPixmapCounts.nBytesMade += qint64(pixmap.width()) * pixmap.height() * 4;
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// Starts the old position fading out and the new one fading in; -1 only fades out. The order
// matters when both are the same: the rising step overwrites the falling one, so repeated moves
// over one button keep its highlight.
void CTumbTagsViewer::setCurrentTag(int nIndex)
{
    if (m_nEditMode != 0)
        return;
    if (_isPosition(m_nCurrentTag))
        m_listSteps[m_nCurrentTag] = -c_dStep;
    m_nCurrentTag = nIndex;
    if (_isPosition(nIndex))
        m_listSteps[nIndex] = c_dStep;
    // One connection however often the highlight moves: a second one would run the fades twice as fast.
    CAnimationTimer::follow(this, SLOT(slot_Animation()), true, m_bTickConnected);
}

// Moves each running fade by one step and ends it at 0 or 1. The timer is released on the first
// tick that finds nothing to move, one tick after the last fade ended, and setCurrentTag() takes
// it up again.
void CTumbTagsViewer::slot_Animation()
{
    ASSERT(m_listOpacity.size() == m_listSteps.size());
    bool bDone = true;
    const int nCount = qMin(m_listOpacity.size(), m_listSteps.size());
    for (int j = 0; j < nCount; ++j)
    {
        double& dStep = m_listSteps[j];
        if (qAbs(dStep) <= 0.001)
            continue;
        double& dOpacity = m_listOpacity[j];
        dOpacity += dStep;
        bDone = false;
        if (dStep < 0 && dOpacity <= c_dEndTolerance)
        {
            dOpacity = 0;
            dStep = 0;
        }
        else if (dStep > 0 && dOpacity >= 1 - c_dEndTolerance)
        {
            dOpacity = 1;
            dStep = 0;
        }
    }
    if (bDone)
        CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
    update();
}

void CTumbTagsViewer::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    setCurrentTag(-1);
    QGraphicsItem::hoverEnterEvent(pEvent);
}

void CTumbTagsViewer::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    if (m_nEditMode == 0)
        setCurrentTag(-1);
    update();
    QGraphicsItem::hoverLeaveEvent(pEvent);
}

void CTumbTagsViewer::hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    if (m_nEditMode != 0)
        return;
    const QPoint pt = pEvent->pos().toPoint();
    int i = -1;
    for (int j = 0; j < m_listRects.size(); ++j)
        if (m_listRects.at(j).contains(pt))
        {
            i = j;
            break;
        }
    if (i < 0)
    {
        setToolTip(QString());
        setCursor(Qt::ArrowCursor);
        // The gaps between buttons count as outside too, so crossing one on the way to the next
        // chip already starts the fade-out.
        setCurrentTag(-1);
        return;
    }
    const int k = chipCount();
    const bool bTag = i < k;
    const bool bShown = bTag && isTagShown(m_listTags.at(i));
    // A tag is a link only on a clickable panel and while the list does not show it already.
    if (!bTag || (m_bClickable && !bShown))
    {
        setCurrentTag(i);
        setCursor(Qt::PointingHandCursor);
    }
    if (bTag)
        setToolTip(g_breakLongWords(bShown ? tr("Показаны изображения содержащие метку: ") + m_listTags.at(i)
                                           : tr("Показать изображения с меткой: ") + m_listTags.at(i)));
    else if (i == k)
        setToolTip(m_nMoreIndex != 0 ? tr("еще") : tr("изменить"));
    else
        setToolTip(tr("изменить"));
}

void CTumbTagsViewer::mouseMoveEvent(QGraphicsSceneMouseEvent*)
{
    // Movable only to receive releases: the panel never moves.
}

void CTumbTagsViewer::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // The highlight stays where it was over a chip that cannot light up (a shown tag, a panel that is not
    // clickable): only a release over the highlighted button itself acts on it.
    if (m_nEditMode == 0 && _isPosition(m_nCurrentTag) && pEvent->button() == Qt::LeftButton &&
        m_listRects.at(m_nCurrentTag).contains(pEvent->pos().toPoint()))
    {
        // The last button is tested first: with the add button alone, k and nLast are both 0.
        // After that, position k can only be "+N", and the scene is checked because _openPopup()
        // uses it at once.
        const int k = chipCount();
        const int nLast = m_listRects.size() - 1;
        if (m_nCurrentTag == nLast)
            _openEditor();
        else if (m_nCurrentTag < k)
        {
            const QString strTag = m_listTags.at(m_nCurrentTag);
            if (!isTagShown(strTag))
                showTag(strTag);
        }
        else if (m_nCurrentTag == k && scene())
            _openPopup();
    }
    QGraphicsItem::mouseReleaseEvent(pEvent);
}

void CTumbTagsViewer::_openEditor()
{
    m_nEditMode = 1;
    QString strText;
    // The text ends in a comma and a space, so a further tag can be typed straight away: a and b
    // become "a, b, ".
    for (const QString& strTag : tags())
        strText += strTag + QStringLiteral(", ");
    m_pEdit->setTextWidth(m_rect.width());
    m_pEdit->setMaximumHeight(2 * QFontMetrics(m_pEdit->font()).lineSpacing() + 8);
    m_pEdit->setPlainText(strText);

    const QRectF rcView = viewRect();
    // A rectangle that is not empty also proves that the scene and its single view exist, which
    // the lines inside depend on.
    if (!rcView.isEmpty())
    {
        auto* pCompleter = new QCompleter(CContentProvider::getInstance().keywordNames());
        if (scene() && !pCompleter->widget())
            pCompleter->setWidget(scene()->views().first());
        if (pCompleter->popup())
            pCompleter->popup()->setFont(m_font);
        m_pEdit->setCompleter(pCompleter);
        m_pEdit->setViewRect(rcView);
        scene()->setFocus(Qt::OtherFocusReason);
    }

    // Shown before it takes the focus, since a hidden item does not get the keyboard at once.
    m_pEdit->show();
    m_pEdit->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = m_pEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_pEdit->setTextCursor(cursor);

    // The entry can be taller than the panel, so panel and parent are raised above their siblings;
    // slot_StringChanged() sets both back to 1.
    m_pEdit->setZValue(102);
    if (parentItem())
        parentItem()->setZValue(101);
    setZValue(101);
    prepareGeometryChange();
    update();
}

// Runs for both outcomes of an edit, but only an accepted one touches the tags. The entry's text
// is turned into tags here alone, and setTags() drops the repeated ones.
void CTumbTagsViewer::slot_StringChanged(bool bAccepted)
{
    if (bAccepted)
    {
        const QStringList lstTags = g_splitKeywords(m_pEdit->toPlainText());
        LOG(3, "CTumbTagsViewer::slot_StringChanged New Tags %s", qPrintable(lstTags.join(QLatin1Char(','))));
        setTags(lstTags);
    }
    else
        LOG(3, "CTumbTagsViewer::slot_StringChanged tags unchanged ");
    m_pEdit->hide();
    // The bounding rectangle follows the entry's height while editing.
    prepareGeometryChange();
    m_nEditMode = 0;
    m_nCurrentTag = -1;
    // Sent after the edit mode has ended, so a listener finds the new tags in place and the entry
    // already closed.
    if (bAccepted)
        emit signal_TagsChanged();
    update();
    if (parentItem())
        parentItem()->setZValue(1);
    setZValue(1);
}

void CTumbTagsViewer::focusOutEvent(QFocusEvent* pEvent)
{
    // Closes the entry without reading its text; tags are taken over only in slot_StringChanged().
    if (m_nEditMode == 1)
    {
        m_pEdit->clearFocus();
        m_pEdit->hide();
        prepareGeometryChange();
        m_nEditMode = 0;
        update();
    }
    QGraphicsItem::focusOutEvent(pEvent);
}

QVariant CTumbTagsViewer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The popup is a window of its own and would not follow the panel. ItemVisibleChange arrives
    // for showing as well as for hiding, and g_hidePopup() passes over a list that is already
    // hidden.
    if (m_pListView && (change == ItemVisibleChange || (change == ItemPositionChange && scene())))
        g_hidePopup(m_pListView);
    return QGraphicsItem::itemChange(change, value);
}

void CTumbTagsViewer::_openPopup()
{
    const QList<QGraphicsView*> listViews = scene()->views();
    if (listViews.size() != 1)
    {
        ASSERT(listViews.size() == 1);
        return;
    }
    QGraphicsView* pView = listViews.first();

    QStringList lstHidden;
    // The first m_nMoreIndex tags have chips and the rest go into the list: with six tags and four
    // chips, rows 0 and 1 hold the tags with indexes 4 and 5.
    const int nTags = tags().size();
    for (int j = m_nMoreIndex; j < nTags; ++j)
        lstHidden << m_listTags.at(j);
    auto* pModel = new CStringListModel(lstHidden);

    if (!m_pListView)
    {
        m_pListView = new CListView(pView);
        // This leaves the list without a parent, so g_hidePopup() hides the list itself instead of
        // the view it was created under.
        m_pListView->setParent(nullptr, Qt::Popup);
        VERIFY(g_connect(m_pListView, SIGNAL(activated(QModelIndex)), this, SLOT(slot_PopupActivated(QModelIndex))));
    }
    m_pListView->setFont(m_font);
    m_pListView->setTextElideMode(Qt::ElideRight);
    // Each opening brings its own model; the popup keeps one, the one it shows.
    QAbstractItemModel* pOldModel = m_pListView->model();
    // setModel() makes a new selection model and does not delete the old one, so the old one is
    // remembered here and deleted after the switch.
    QItemSelectionModel* pOldSelection = m_pListView->selectionModel();
    pModel->setParent(m_pListView);
    m_pListView->setModel(pModel);
    delete pOldSelection;
    // The parent tells whose model it is: only one that an earlier opening gave to the list is
    // deleted, and only after the list has let go of it.
    if (pOldModel && pOldModel->parent() == m_pListView)
        delete pOldModel;
    m_pListView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Under the "+N" row, fitted on the screen in global coordinates: fitting in the view's coordinates
    // against the screen's would misplace the popup of any view away from the screen's top left. The row
    // ends at the lowest of "+N" and the edit icon beside it; "+N" alone is shorter than the chips.
    const QRectF rcView = viewRect();
    // With "+N" reaching from 20 to 34 and the icon from 20 to 37, the popup's anchor starts 37
    // below the panel's top.
    int nRowBottom = m_listRects.at(m_nMoreIndex).bottom();
    if (m_nMoreIndex + 1 < m_listRects.size())
        nRowBottom = qMax(nRowBottom, m_listRects.at(m_nMoreIndex + 1).bottom());
    const QRectF rcBound = boundingRect();
    QRect a(int(rcView.left()), int(rcView.top()) + nRowBottom, int(rcBound.width()), int(rcBound.height()));
    // viewRect() answers in viewport coordinates, so the viewport does the mapping and not the
    // view, whose frame would shift the result.
    a.moveTopLeft(pView->viewport()->mapToGlobal(a.topLeft()));
    a = g_fitPopupRect(pView, m_pListView, a);

    m_pListView->setMinimumWidth(a.width());
    // Wayland places a popup against the surface it belongs to.
    m_pListView->winId();
    // The winId() call above forces the native window into being; before a first show there may be
    // no handle to work with. The transient parent has to be set before show(), when the popup is
    // placed.
    if (QWindow* pPopupWindow = m_pListView->windowHandle())
        pPopupWindow->setTransientParent(pView->window()->windowHandle());
    m_pListView->show();
    m_pListView->setGeometry(a);
    m_pListView->setFocus(Qt::OtherFocusReason);
}

// Undoes the offset of _openPopup(): with four chips, row 1 is the tag with index 5. The range
// check covers a tag list that became shorter while the popup was open.
void CTumbTagsViewer::slot_PopupActivated(const QModelIndex& index)
{
    auto* pView = qobject_cast<QListView*>(sender());
    if (!pView)
        ASSERT(pView);
    // An invalid index has row -1, which would name the last tag still placed.
    if (!index.isValid())
        return;
    const QStringList lstTags = tags();
    const int j = index.row() + m_nMoreIndex;
    if (j < 0 || j >= lstTags.size())
        return;
    LOG(3, "activated %s", qPrintable(lstTags.at(j)));
    showTag(lstTags.at(j));
}
