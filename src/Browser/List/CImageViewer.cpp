#include "List/CImageViewer.h"

#include <QFontMetrics>

#include "Settings/CSettings.h"
#include "tools/CLogger.h"

CImageViewer::CImageViewer(TIfaceContainer<CImageItem> pItem, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode,
                           CImageViewer* pOwnedItem)
    : QObject(nullptr), LIST::CItem(pParent), m_oItem(pItem), m_eMode(eMode), m_pOwnedItem(pOwnedItem)
{
    if (m_eMode == QLM::THUMB_BROWSER || m_eMode == QLM::THUMB_EXPORT)
    {
        setAcceptHoverEvents(true);
        setFlag(QGraphicsItem::ItemIsMovable, true);
    }
    if (m_eMode != QLM::THUMB_VIEWER && m_eMode != QLM::THUMB_SLIDESHOW)
        setFlag(QGraphicsItem::ItemIsSelectable, true);
    setZValue(1.0);
}

CImageViewer::~CImageViewer()
{
    delete m_pOwnedItem;
}

void CImageViewer::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    LIST::CItem::paint(pPainter, pOption, pWidget);
}

quint64 CImageViewer::imageId()
{
    return m_oItem.isEmpty() ? 0 : m_oItem.getIface()->id();
}

void CImageViewer::metaChanged(const QVariant& value, int nSettingId)
{
    m_rcImage = QRect();
    update();
}

namespace
{
bool flag(CSettings::SETTING_ID id, const char* szKey = nullptr)
{
    return CSettings::getInstance().value(id, szKey ? QLatin1String(szKey) : QString()).toBool();
}

int metric(CSettings::SETTING_ID id)
{
    return CSettings::getInstance().value(id, QString()).toInt();
}

int fontHeight(CSettings::SETTING_ID id)
{
    return QFontMetrics(CSettings::getInstance().value(id, QString()).value<QFont>()).height();
}

// The lines with their own height: the name, the two description lines and the two tag lines. The
// favourite mark and the date lie over the bottom of the picture.
double metaHeight(bool bName, bool bDescription, bool bTags)
{
    const int nGap = metric(CSettings::SETTING_METRIC_74);
    const int nPad = metric(CSettings::SETTING_METRIC_83);
    double h = 0;
    if (bName)
        h += fontHeight(CSettings::SETTING_FONT_103) + nGap + nPad;
    if (bDescription)
        h += nGap + 2 * fontHeight(CSettings::SETTING_FONT_96) + nPad;
    if (bTags)
        h += nGap + 2 * fontHeight(CSettings::SETTING_FONT_97);
    h += metric(CSettings::SETTING_METRIC_67);
    // clang-format off
    ASSERT(h >=0);
    // clang-format on
    return h;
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
    return metaHeight(bAll || flag(CSettings::SETTING_WND_IMPORT, "import_show_names"), false, false);
}

double CImageViewer::calcMetaHeightIntegration(bool bAll)
{
    return metaHeight(bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_names"),
                      bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_descr"),
                      bAll || flag(CSettings::SETTING_WND_IMZEL_EXPORT, "export_show_tags"));
}
