// The list's two filters (a class of pixel sizes and favourites only, entries of its meta folder's filter
// map) and the pale panel that explains an empty list, with its button that switches the filters off
// through the owning frame's settings.

#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>

#include "DB/COvideraDB.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_helpFrameClearFilters.h"

namespace LIST
{
namespace
{
// Kept as UTF-8 bytes, hence the fromUtf8 at its uses. It stands in quotes inside a sentence, like
// the captions from _getFilterSizeName.
const char* const c_szOnlyFavourites = "только любимые фото";

// The folder types the message has words for.
bool hasFolderWords(int nType)
{
    // Has to list the same types as getChooseFolderTypeName, which asserts on any other;
    // _emptyListMessage asks here first.
    switch (nType)
    {
    case COvideraDB::FT_DESKTOP:
    case COvideraDB::FT_EVENTS:
    case COvideraDB::FT_CALENDAR:
    case COvideraDB::FT_KEYWORDS:
    case COvideraDB::FT_IMPORT:
    case COvideraDB::FT_PELTO_FILES:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- Filters ----

void CListGraphicsView::setFilter(int nKind)
{
    struct SRange
    {
        int nMin;
        int nMax;
    };
    // Indexed by nKind. Row 0 only fills the place of "all sizes" and is never written to the map;
    // an upper bound of -1 means no upper limit. Kind 2 becomes "1000,3000" and kind 3 "3000,-1".
    // _getFilterSizeName recognises these upper bounds, so the two have to change together.
    static const SRange s_ranges[] = {{0, 0}, {0, 1000}, {1000, 3000}, {3000, -1}};
    if (nKind < 0 || nKind > 3)
    {
        ASSERT(nKind >= 0 && nKind <= 3);
        return;
    }
    QHash<int, QString>& mapFilter = m_pstcData->stcMetaFolderData.mapFilterData;
    // All sizes means no entry at all: _emptyListMessage takes the mere presence of the key as an
    // active filter.
    if (nKind == 0)
        mapFilter.remove(QLM::SF_DIMENSIONS);
    else
        mapFilter.insert(QLM::SF_DIMENSIONS, QStringLiteral("%1,%2").arg(s_ranges[nKind].nMin).arg(s_ranges[nKind].nMax));
    _resetScene(false);
}

void CListGraphicsView::setFilterOnlyFavour(bool bOnlyFavour)
{
    // The key's presence is what counts as the filter being on, so switching it off removes the
    // entry instead of storing another value.
    QHash<int, QString>& mapFilter = m_pstcData->stcMetaFolderData.mapFilterData;
    if (bOnlyFavour)
        mapFilter.insert(QLM::SF_RATED, QStringLiteral("yes"));
    else
        mapFilter.remove(QLM::SF_RATED);
    _resetScene(false);
}

QString CListGraphicsView::_getFilterSizeName(const QString& strValue)
{
    const QStringList lstParts = strValue.split(QLatin1Char(','));
    if (lstParts.count() != 2)
    {
        ASSERT(lstParts.count() == 2);
        return QString();
    }
    bool bOk = false;
    // The upper bound alone tells the three classes apart: "0,1000" gives 1000 and the small
    // caption, "1000,3000" the medium one, and "3000,-1" a negative number and the large one.
    const int nMax = lstParts.at(1).toInt(&bOk, 10);
    if (!bOk)
        return QString();
    if (nMax < 0)
        return QStringLiteral("только большие фото");
    if (nMax == 3000)
        return QStringLiteral("только средние фото");
    if (nMax == 1000)
        return QStringLiteral("только маленькие фото");
    return QString();
}

QString CListGraphicsView::getChooseFolderTypeName(int nType, int nCount)
{
    // The words are in the case that follows "В ", which _emptyListMessage puts before them. Only
    // a count of exactly 1 takes the singular.
    const bool bOne = nCount == 1;
    switch (nType)
    {
    case COvideraDB::FT_DESKTOP:
    case COvideraDB::FT_IMPORT:
        return bOne ? QStringLiteral("выбранной папке") : QStringLiteral("выбранных папках");
    case COvideraDB::FT_EVENTS:
        return bOne ? QStringLiteral("выбранном альбоме") : QStringLiteral("выбранных альбомах");
    case COvideraDB::FT_CALENDAR:
        return bOne ? QStringLiteral("выбранной дате") : QStringLiteral("выбранных датах");
    case COvideraDB::FT_KEYWORDS:
        return bOne ? QStringLiteral("выбранной метке") : QStringLiteral("выбранных метках");
    case COvideraDB::FT_PELTO_FILES:
        return bOne ? QStringLiteral("выбранном архиве") : QStringLiteral("выбранных архивах");
    default:
        ASSERT(0);
        return QString();
    }
}

void CListGraphicsView::slot_TurnOffAllFilters()
{
    if (!m_pstcData)
    {
        ASSERT(m_pstcData);
        return;
    }
    // Each frame keeps its filter settings in a group of its own; only the browser and the import
    // window have one here, and a list in another frame changes nothing.
    CSettings::SETTING_ID eGroup;
    switch (m_pstcData->eFrameId)
    {
    case QLM::FRAME_BROWSER:
        eGroup = CSettings::SETTING_WND_BROWSER;
        break;
    case QLM::FRAME_IMPORT:
        eGroup = CSettings::SETTING_WND_IMPORT;
        break;
    default:
        ASSERT(0);
        return;
    }
    // The frame hears these settings and switches the list's filters off itself.
    CSettings& settings = CSettings::getInstance();
    // The filter map is not touched here. The 0 is also the kind that setFilter takes for all
    // sizes.
    settings.setValue(eGroup, QStringLiteral("all_filter_only_favor"), false);
    settings.setValue(eGroup, QStringLiteral("all_filter_type"), 0);
}

// ---- The empty-list panel ----

void CListGraphicsView::_makeEmptyListPanel()
{
    m_pcfgStubClearFilters = new Ui::helpFrameClearFilters;
    // A temporary parent for setupUi. The panel is moved to the view before holder goes out of
    // scope, as holder deletes the children it still has; only widgets inside frame_main live on.
    QWidget holder;
    m_pcfgStubClearFilters->setupUi(&holder);
    m_pEmptyPanel = m_pcfgStubClearFilters->frame_main;
    m_pEmptyPanel->setParent(this);
    // An explicit hide keeps Qt from showing the panel together with the view;
    // _updateEmptyListPanel shows it once there is a message.
    m_pEmptyPanel->hide();
    VERIFY(g_connect(m_pcfgStubClearFilters->pushButton, SIGNAL(clicked()), this, SLOT(slot_TurnOffAllFilters())));
}

QWidget* CListGraphicsView::emptyListPanel() const
{
    return m_pEmptyPanel;
}

QLabel* CListGraphicsView::emptyListLabel() const
{
    return m_pcfgStubClearFilters ? m_pcfgStubClearFilters->label : nullptr;
}

QWidget* CListGraphicsView::emptyListButtons() const
{
    return m_pcfgStubClearFilters ? m_pcfgStubClearFilters->widget_filters : nullptr;
}

QString CListGraphicsView::_emptyListMessage(bool& bFiltersHide, bool& bWrap)
{
    // An empty result means no panel. The checks run from what rules a message out (listed
    // pictures, loading, an explicit list) through a busy catalogue to the picture counts, so a
    // count is read only after a complete answer.
    bFiltersHide = false;
    bWrap = false;
    CListScene* pScene = listScene();
    // Groups exist only for listed pictures; the band item does not count as content.
    if (pScene && !pScene->categories().isEmpty())
        return QString();

    TIfaceContainer<CMetaFolder> meta = pScene ? pScene->metaFolder() : TIfaceContainer<CMetaFolder>();
    if (pScene && !meta.isEmpty() && meta->data().isValid())
    {
        const SMetaFolderData& data = meta->data();
        // Nothing while the list loads, so that the panel does not flash before the first pictures; and
        // never for an explicit picture list.
        if (!meta->isComplete() || !data.lstImages.isEmpty())
            return QString();
        // An empty answer of a busy catalogue says nothing about the folders.
        if (meta->answeredBusy())
            return QStringLiteral("Каталог занят другой программой. Повторите позже.");
        // The count without filters tells an empty folder from one whose pictures are all filtered
        // out: 0 leaves the clause empty, 5 with a filter set starts it with the plural wording.
        const int n = meta->numberOfImagesWithoutFilter();
        const bool bSize = data.mapFilterData.contains(QLM::SF_DIMENSIONS);
        const bool bFavour = data.mapFilterData.contains(QLM::SF_RATED);
        QString strClause;
        if (n > 0 && (bSize || bFavour))
        {
            strClause = QStringLiteral(", однако ") + (n == 1 ? QStringLiteral("оно ") : QStringLiteral("ни одно из них ")) +
                        QStringLiteral("не соотвествует ");
            if (bSize && bFavour)
                strClause += QStringLiteral("фильтрам '") + _getFilterSizeName(data.mapFilterData.value(QLM::SF_DIMENSIONS)) +
                             QStringLiteral("' и '") + QString::fromUtf8(c_szOnlyFavourites) + QStringLiteral("'");
            else
                strClause += QStringLiteral("фильтру '") +
                             (bSize ? _getFilterSizeName(data.mapFilterData.value(QLM::SF_DIMENSIONS))
                                    : QString::fromUtf8(c_szOnlyFavourites)) +
                             QStringLiteral("'");
            // Also makes the button that switches the filters off appear.
            bFiltersHide = true;
        }
        if (data.mapSearchData.isEmpty())
        {
            // The services and favourites roots have no words: such a list shows no message at all.
            if (data.lstFolders.isEmpty() || data.lstFolders.first().isEmpty() ||
                !hasFolderWords(data.lstFolders.first()->type()))
            {
                // The clause above may already have set this, and without a message there must be
                // no button row either.
                bFiltersHide = false;
                return QString();
            }
            // Three albums without pictures give "В выбранных альбомах нет ни одного изображения";
            // the first folder's type names them all.
            QString strMessage = QStringLiteral("В ") +
                                 getChooseFolderTypeName(data.lstFolders.first()->type(), int(data.lstFolders.count()));
            if (n >= 1 && !strClause.isEmpty())
                strMessage += (n == 1 ? QStringLiteral(" есть изображение") : QStringLiteral(" есть изображения")) +
                              strClause;
            else
                strMessage += QStringLiteral(" нет ни одного изображения");
            return strMessage;
        }
        // A search names no folders, only whether something matched; the clause about the filters
        // is empty when none is set.
        if (n > 0)
            return (n == 1 ? QStringLiteral("Найдено изображение соответствующее")
                           : QStringLiteral("Найдены изображения соответствующие")) +
                   QStringLiteral(" критериям поиска") + strClause;
        return QStringLiteral("Не найдено ни одного изображения");
    }
    // Reached only without a scene that has a valid description. The archive frame then shows its
    // own text from setEmptyText.
    if (m_pstcData->eFrameId == QLM::FRAME_PELTO_FILES && !m_strEmptyText.isEmpty())
    {
        bWrap = m_bEmptyTextWrap;
        return m_strEmptyText;
    }
    return QString();
}

void CListGraphicsView::_updateEmptyListPanel()
{
    if (!m_pEmptyPanel)
        return;
    bool bFiltersHide = false;
    bool bWrap = false;
    const QString strMessage = _emptyListMessage(bFiltersHide, bWrap);
    if (strMessage.isEmpty())
    {
        if (m_pEmptyPanel->isVisible())
            m_pEmptyPanel->hide();
        return;
    }
    // Called at every paint: the label is touched only when something changed.
    QLabel* pLabel = m_pcfgStubClearFilters->label;
    // The filter message is long and wraps in any case; otherwise only the frame's own text can
    // ask for wrapping.
    const bool bWordWrap = bFiltersHide || bWrap;
    if (pLabel->wordWrap() != bWordWrap)
        pLabel->setWordWrap(bWordWrap);
    if (pLabel->text() != strMessage)
        pLabel->setText(strMessage);
    QWidget* pButtons = m_pcfgStubClearFilters->widget_filters;
    // Asked relative to the panel: while the panel is hidden, isVisible would be false for the row
    // whatever its own setting.
    if (pButtons->isVisibleTo(m_pEmptyPanel) != bFiltersHide)
        pButtons->setVisible(bFiltersHide);
    // Shown and placed only after the text and the button row are set, since the size hint depends
    // on both. From then on resizeEvent keeps it centred.
    if (!m_pEmptyPanel->isVisible())
    {
        m_pEmptyPanel->show();
        _placeEmptyListPanel();
    }
}

void CListGraphicsView::_placeEmptyListPanel()
{
    if (!m_pEmptyPanel)
        return;
    // No repaint of the panel while it is being moved.
    m_pEmptyPanel->setUpdatesEnabled(false);
    const QRect rcView = rect();
    QRect rc(QPoint(0, 0), m_pEmptyPanel->sizeHint());
    rc.moveCenter(rcView.center());
    // Cuts the panel to the view. In a view of 400 by 300 a hint of 500 by 100 is centred from x
    // -50 to 449 and then cut to 0 to 399, so the panel becomes 400 by 100. The second centring
    // settles the position for the new size.
    rc &= rcView;
    rc.moveCenter(rcView.center());
    m_pEmptyPanel->setGeometry(rc);
    m_pEmptyPanel->setUpdatesEnabled(true);
}

void CListGraphicsView::paintEvent(QPaintEvent* pEvent)
{
    QGraphicsView::paintEvent(pEvent);
    // Checked after each paint, so a change of scene, filters or text needs no more than a
    // viewport update to reach the panel.
    _updateEmptyListPanel();
}
} // namespace LIST
