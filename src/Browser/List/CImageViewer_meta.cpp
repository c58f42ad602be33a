// The meta lines under a list thumbnail (browser, import and export): the picture's name, its favourite
// mark, its date, its description and its tag chips, which lines by the mode and the user's settings. The
// elements have no parent item and are in no scene: the thumbnail places them, paints them itself during
// its own paint and hears their edits; the hover panel's copies are the ones that take events.

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QPainter>

#include "CCmdManager.h"
#include "CImagePushButton.h"
#include "CStaticLabel.h"
#include "CThumbDescr.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CTumbTagsViewer.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Window settings hold several values, so szKey picks one of them; a setting that stands alone is
// read with a null key.
bool flag(CSettings::SETTING_ID id, const char* szKey = nullptr)
{
    return CSettings::getInstance().value(id, szKey ? QLatin1String(szKey) : QString()).toBool();
}

int metric(CSettings::SETTING_ID id)
{
    return CSettings::getInstance().value(id, QString()).toInt();
}

// The height of one line, ascent plus descent without the leading between lines, so a two-line
// field counts it twice.
int fontHeight(CSettings::SETTING_ID id)
{
    return QFontMetrics(CSettings::getInstance().value(id, QString()).value<QFont>()).height();
}

// The lines with their own height: the name, the two description lines and the two tag lines. The
// favourite mark and the date lie over the bottom of the picture.
double metaHeight(bool bName, bool bDescription, bool bTags)
{
    // For instance, with a gap of 4, a pad of 2, setting 67 at 5 and font heights of 16 (name), 15
    // (description) and 14 (tags), the name takes 22, the description 4 + 30 + 2 = 36 and the tags
    // 4 + 28 = 32, in all 95.
    const int nGap = metric(CSettings::SETTING_METRIC_74);
    const int nPad = metric(CSettings::SETTING_METRIC_83);
    double h = 0;
    if (bName)
        h += fontHeight(CSettings::SETTING_FONT_103) + nGap + nPad;
    if (bDescription)
        h += nGap + 2 * fontHeight(CSettings::SETTING_FONT_96) + nPad;
    if (bTags)
        h += nGap + 2 * fontHeight(CSettings::SETTING_FONT_97);
    // Added even when no line is shown, so the result is then setting 67 and not 0.
    h += metric(CSettings::SETTING_METRIC_67);
    // clang-format off
    ASSERT(h >=0);
    // clang-format on
    return h;
}

// A stored number (the favourite mark, the date taken): 0 when empty.
qint64 storedNumber(const QString& strText)
{
    // Text that is not a number gives 0 as well, because toLongLong answers 0 on failure.
    return strText.isEmpty() ? 0 : strText.toLongLong();
}

void moveTo(QGraphicsItem* pItem, const QPointF& pt)
{
    if (pItem->pos() != pt)
        pItem->setPos(pt);
}
} // namespace

double CImageViewer::calcMetaHeight(bool bAll)
{
    return metaHeight(bAll || flag(CSettings::SETTING_THUMB_SHOW_NAMES),
                      bAll || flag(CSettings::SETTING_THUMB_SHOW_DESCR),
                      bAll || flag(CSettings::SETTING_THUMB_SHOW_TAGS));
}

double CImageViewer::calcMetaHeightImport(bool bAll)
{
    // An import thumbnail has neither description nor tags, so even bAll counts just the name line
    // here.
    return metaHeight(bAll || flag(CSettings::SETTING_WND_IMPORT, "import_show_names"), false, false);
}

double CImageViewer::calcMetaHeightIntegration(bool bAll)
{
    return metaHeight(bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_names"),
                      bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_descr"),
                      bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_tags"));
}

// The one place that decides which lines exist: initMeta, _layoutMeta and metaPaintOrder all ask
// it, so they agree. It reads the settings at each call, so a setting can already be on while its
// element is still missing until the next initMeta.
bool CImageViewer::isMetaLineShown(META_LINE eLine) const
{
    switch (m_eMode)
    {
    case QLM::THUMB_BROWSER:
        switch (eLine)
        {
        case ML_NAME:
            return flag(CSettings::SETTING_THUMB_SHOW_NAMES);
        case ML_MARK:
            return flag(CSettings::SETTING_THUMB_SHOW_61);
        case ML_DATE:
            return flag(CSettings::SETTING_THUMB_SHOW_62);
        case ML_DESCRIPTION:
            return flag(CSettings::SETTING_THUMB_SHOW_DESCR);
        case ML_TAGS:
            return flag(CSettings::SETTING_THUMB_SHOW_TAGS);
        }
        // Reached only with a value outside the enumeration, as each line has its case above.
        return false;
    case QLM::THUMB_IMPORT:
        if (eLine == ML_NAME)
            return flag(CSettings::SETTING_WND_IMPORT, "import_show_names");
        if (eLine == ML_DATE)
            return flag(CSettings::SETTING_WND_IMPORT, "import_show_dates");
        return false;
    case QLM::THUMB_EXPORT:
        switch (eLine)
        {
        case ML_NAME:
            return flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_names");
        case ML_MARK:
            return false;
        case ML_DATE:
            return flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_dates");
        case ML_DESCRIPTION:
            return flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_descr");
        case ML_TAGS:
            return flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_tags");
        }
        return false;
    default:
        return false;
    }
}

// Makes an element the first time its line is shown and keeps it when the line is later switched
// off; _layoutMeta then hides it. Must run before _layoutMeta, which places only elements that
// exist.
int CImageViewer::initMeta()
{
    if (!isListThumbnail())
        return 0;
    CSettings& settings = CSettings::getInstance();
    const double w = cellRect().width();
    // Only a new picture reloads the texts: a new cell size keeps what the fields hold.
    const bool bRefresh = !m_bResizedOnly;
    // Without a picture the fields are still made and sized, but their texts stay as they are.
    CImageItem* pPicture = m_oItem.isEmpty() ? nullptr : m_oItem.getIface();

    if (isMetaLineShown(ML_NAME))
    {
        const bool bNew = !m_pImageName;
        if (bNew)
        {
            // The address of m_dElementScale is passed, not its value, so a change of the opacity
            // needs no call to the element. The member belongs to this item, so an element that
            // reads through the address must not outlive it.
            m_pImageName = new CThumbDescr(nullptr, int(w), &m_dElementScale, QColor(51, 51, 51),
                                           CSettings::SETTING_FONT_97, 1, CSettings::SETTING_TEXT_ADD_NAME);
            m_pImageName->setMaxLength(metric(CSettings::SETTING_MAXLEN_124));
            VERIFY(g_connect(m_pImageName, SIGNAL(signal_StringChanged()), this, SLOT(slot_NameChanged())));
        }
        // A new element is filled even after a mere resize, since it holds no text yet. The name
        // is cut to the same limit that the field was given as its maximum length.
        if ((bNew || bRefresh) && pPicture)
            m_pImageName->setText(pPicture->name(false).left(metric(CSettings::SETTING_MAXLEN_124)));
        // Set at each layout because a kept element still has the width of the former cell. The
        // extra pixel makes up for the x of -1 in _layoutMeta: in a cell 160 wide the field is 161
        // wide and reaches from -1 to 160.
        m_pImageName->setWidth(int(w + 1));
    }
    if (isMetaLineShown(ML_MARK))
    {
        const bool bNew = !m_pRating;
        if (bNew)
        {
            // The mark line is shown in browser mode only, so the mode given here is the item's
            // own.
            m_pRating = new CImagePushButton(nullptr, nullptr, QLM::THUMB_BROWSER);
            VERIFY(g_connect(m_pRating, SIGNAL(signal_SateChanged(int)), this, SLOT(slot_RatingChanged(int))));
        }
        if ((bNew || bRefresh) && pPicture)
            m_pRating->setState(int(storedNumber(pPicture->metadata(QLM::MF_RATING))));
    }
    // The room left free for the mark beside the date, also in modes without a mark. The date's
    // width from it is provisional: _layoutMeta sets it again from the mark element itself.
    const int nMarkRoom = settings.pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED_1).width() +
                          metric(CSettings::SETTING_METRIC_74);
    if (isMetaLineShown(ML_DATE))
    {
        const bool bNew = !m_pDate;
        if (bNew)
            m_pDate = new CStaticLabel(nullptr, CSettings::SETTING_FONT_96, int(w - nMarkRoom), &m_dElementScale);
        if ((bNew || bRefresh) && pPicture)
            m_pDate->setDate(pPicture->dateTime(2).date());
        m_pDate->setWidth(int(w - nMarkRoom));
    }
    if (isMetaLineShown(ML_DESCRIPTION))
    {
        const bool bNew = !m_pImageDescr;
        if (bNew)
        {
            m_pImageDescr = new CThumbDescr(nullptr, int(w), &m_dElementScale, QColor(51, 51, 51),
                                            CSettings::SETTING_FONT_96, 2, CSettings::SETTING_TEXT_ADD_DESCRIPTION);
            m_pImageDescr->setMaxLength(metric(CSettings::SETTING_MAXLEN_123));
            VERIFY(g_connect(m_pImageDescr, SIGNAL(signal_StringChanged()), this, SLOT(slot_DescrChanged())));
            m_pImageDescr->show();
        }
        if ((bNew || bRefresh) && pPicture)
            m_pImageDescr->setText(pPicture->metadata(QLM::MF_DESCRIPTION).left(metric(CSettings::SETTING_MAXLEN_123)));
        m_pImageDescr->setWidth(int(w + 1));
    }
    if (isMetaLineShown(ML_TAGS))
    {
        const bool bNew = !m_pImageTags;
        if (bNew)
        {
            // The view is looked up once, when the chips are made. It stays null when the item is
            // in no scene, the scene has no view, or its first view is of another class.
            LIST::CListGraphicsView* pView = nullptr;
            if (scene() && !scene()->views().isEmpty())
                pView = qobject_cast<LIST::CListGraphicsView*>(scene()->views().first());
            m_pImageTags =
                new CTumbTagsViewer(nullptr, int(w), &m_dElementScale, false, m_eMode == QLM::THUMB_BROWSER, pView);
            VERIFY(g_connect(m_pImageTags, SIGNAL(signal_TagsChanged()), this, SLOT(slot_TagsChanged())));
        }
        if ((bNew || bRefresh) && !m_oItem.isEmpty())
            m_pImageTags->setTags(CContentProvider::getInstance().imageKeywords(m_oItem));
        m_pImageTags->setWidth(int(w + 1));
    }
    return 0;
}

// Places two groups: the mark and the date go upwards from the bottom of the picture area, so
// m_dImageAreaHeight must be set before; the name, description and tags are stacked from nTop
// down. A hidden line does not advance nLineTop, so the lines below it move up.
void CImageViewer::_layoutMeta(int nTop)
{
    const double A = m_dImageAreaHeight;
    const int nGap = metric(CSettings::SETTING_METRIC_74);
    const int cw = int(cellRect().width());
    int nLineTop = nTop;

    if (m_pRating)
    {
        if (isMetaLineShown(ML_MARK))
        {
            // With a picture area 120 high and a mark 16 high the top is 120 - 16 + 1 = 105, so
            // the mark reaches one pixel below the area.
            moveTo(m_pRating, QPointF(1, int(A - m_pRating->boundingRect().height() + 1)));
            m_pRating->show();
        }
        else
            m_pRating->hide();
    }
    if (m_pDate)
    {
        if (isMetaLineShown(ML_DATE))
        {
            // Right of the mark whenever the mark exists, shown or not.
            const int x = int(4 + (m_pRating ? m_pRating->boundingRect().width() : 0));
            // With a mark 18 wide in a cell of 160, x is 22: the date starts at 18 and is 138
            // wide, ending 4 short of the right edge. Without a mark element x is 4, so it starts
            // at 0 and is 156 wide.
            moveTo(m_pDate, QPointF(x - 4, int(A - m_pDate->boundingRect().height())));
            m_pDate->setWidth(cw - x);
            m_pDate->show();
        }
        else
            m_pDate->hide();
    }
    if (m_pImageName)
    {
        if (isMetaLineShown(ML_NAME))
        {
            moveTo(m_pImageName, QPointF(-1, nLineTop));
            nLineTop = int(m_pImageName->boundingRect().height() + nLineTop);
            m_pImageName->show();
        }
        else
            m_pImageName->hide();
    }
    if (m_pImageDescr)
    {
        if (isMetaLineShown(ML_DESCRIPTION))
        {
            moveTo(m_pImageDescr, QPointF(-1, nLineTop));
            m_pImageDescr->show();
            // Unlike the name, the description adds the gap below itself: at 144 with a height of
            // 34 and a gap of 4, the tags start at 182.
            nLineTop = int(m_pImageDescr->boundingRect().height() + nGap + nLineTop);
        }
        else
            m_pImageDescr->hide();
    }
    if (m_pImageTags)
    {
        if (isMetaLineShown(ML_TAGS))
        {
            moveTo(m_pImageTags, QPointF(-1, nLineTop));
            m_pImageTags->show();
        }
        else
            m_pImageTags->hide();
    }
}

// Goes by the settings and not by the elements' visibility. Later elements are painted over
// earlier ones where they overlap.
QList<QGraphicsItem*> CImageViewer::metaPaintOrder() const
{
    QList<QGraphicsItem*> lst;
    const auto add = [&](QGraphicsItem* pItem, bool bShown)
    {
        // The element is missing when its line was switched on after the last layout; it is then
        // skipped.
        if (pItem && bShown)
            lst << pItem;
    };
    switch (m_eMode)
    {
    case QLM::THUMB_BROWSER:
        add(m_pImageName, isMetaLineShown(ML_NAME));
        // The pointer is tested here too, because state() is evaluated before add can do its own
        // null check. A mark in state 0 is laid out but not painted.
        add(m_pRating, isMetaLineShown(ML_MARK) && m_pRating && m_pRating->state() != 0);
        add(m_pDate, isMetaLineShown(ML_DATE));
        add(m_pImageDescr, isMetaLineShown(ML_DESCRIPTION));
        add(m_pImageTags, isMetaLineShown(ML_TAGS));
        break;
    case QLM::THUMB_IMPORT:
        add(m_pImageName, isMetaLineShown(ML_NAME));
        // An import picture without a date taken keeps its date line laid out, unpainted.
        add(m_pDate, isMetaLineShown(ML_DATE) && !m_oItem.isEmpty() &&
                         storedNumber(m_oItem.getIface()->metadata(QLM::MF_DATE_TAKEN)) != 0);
        break;
    case QLM::THUMB_EXPORT:
        add(m_pImageName, isMetaLineShown(ML_NAME));
        add(m_pDate, isMetaLineShown(ML_DATE));
        // The tags come before the description here, though they lie below it: the positions come
        // from _layoutMeta, and this order affects only which one covers the other.
        add(m_pImageTags, isMetaLineShown(ML_TAGS));
        add(m_pImageDescr, isMetaLineShown(ML_DESCRIPTION));
        break;
    default:
        break;
    }
    return lst;
}

// Each element paints in its own coordinates, so the painter is moved to its position and back.
// Only the translation is undone: an element that leaves the pen, font or transform changed passes
// that on to the next one.
void CImageViewer::_paintMeta(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    for (QGraphicsItem* pItem : metaPaintOrder())
    {
        const QPointF pt = pItem->pos();
        pPainter->translate(pt);
        pItem->paint(pPainter, pOption, pWidget);
        pPainter->translate(-pt);
    }
}

// ---- Edits coming back from the meta lines ----

void CImageViewer::slot_NameChanged()
{
    if (!m_pImageName || m_oItem.isEmpty())
        return;
    // The rename comes before the command, so the list is refreshed after it. There is no
    // comparison with the current name: each signal renames and refreshes.
    m_oItem->rename(m_pImageName->text());
    CCmdManager::getInstance().runCommand(QLM::CMD_REFRESH_LIST, true, nullptr, false);
}

void CImageViewer::slot_DescrChanged()
{
    if (!m_pImageDescr || m_oItem.isEmpty())
        return;
    const QString strText = m_pImageDescr->text();
    // Written only when the text differs from the stored one, so an edit that ends where it began
    // leaves the catalogue alone.
    if (strText != m_oItem->metadata(QLM::MF_DESCRIPTION))
        m_oItem->setMetadata(QLM::MF_DESCRIPTION, strText);
}

// Compares with the stored mark first, so a signal that merely repeats it, such as 1 over a stored
// 1, runs no command. An empty stored mark counts as 0.
void CImageViewer::slot_RatingChanged(int nState)
{
    if (m_oItem.isEmpty())
        return;
    const int nCurrent = int(storedNumber(m_oItem->metadata(QLM::MF_RATING)));
    if (nState == nCurrent)
        return;
    QList<TIfaceContainer<CImageItem>> lstPictures = {m_oItem};
    // The command gets the wanted state as on or off, not the number. The list is local, so the
    // command must be done with the pointer when this slot returns.
    CCmdManager::getInstance().runCommand(QLM::CMD_TOGGLE_FAVOURITE, nState != 0, &lstPictures, false);
}

void CImageViewer::slot_TagsChanged()
{
    if (!m_pImageTags || m_oItem.isEmpty())
        return;
    CContentProvider::getInstance().setKeywords(m_oItem, m_pImageTags->tags(), false);
    // The chips are in no scene and cannot schedule a repaint themselves, so the thumbnail that
    // paints them has to.
    update();
}
