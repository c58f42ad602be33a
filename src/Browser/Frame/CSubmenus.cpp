/*
 * Fills the sort and filter menus from one settings section and turns a click back into a stored
 * value. Both classes run the same cycle: aboutToShow rebuilds the entries from the settings, a
 * click reaches _slot_actionTriggered, and the value written there shows as a tick at the next
 * rebuild. An entry carries its meaning as a dynamic property, so the click handlers depend on
 * neither its text nor its position.
 */
#include "Frame/CSubmenus.h"

#include <QAction>
#include <QVariantList>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const c_szSortType = "all_sort_type";
const char* const c_szFilterType = "all_filter_type";
const char* const c_szOnlyFavourites = "all_filter_only_favor";
const char* const c_szSortProperty = "sortType";
const char* const c_szDirectionProperty = "sortDirectAsc";
const char* const c_szFilterProperty = "filterType";
// Lies just past the size filters 0 to 3, so one property can tell all the entries apart. It is
// never stored: the click handler turns it into the c_szOnlyFavourites flag.
constexpr int c_nFavouritesEntry = 4;

CSettings& settings()
{
    return CSettings::getInstance();
}

// The key under which a sort type keeps its last direction.
QString directionKey(int nSortType)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(c_szSortType)).arg(nSortType);
}

// No QActionGroup ties the entries together, so a click toggles just the clicked one; the other
// ticks are put right when the menu is refilled.
QAction* addEntry(QMenu* pMenu, const QString& strText, const char* szProperty, const QVariant& value, bool bTicked)
{
    QAction* pAction = pMenu->addAction(strText);
    pAction->setCheckable(true);
    pAction->setChecked(bTicked);
    pAction->setProperty(szProperty, value);
    return pAction;
}
} // namespace

// ---- CSortSubmenu ----

CSortSubmenu::CSortSubmenu(CSettings::SETTING_ID eSettingId, QWidget* pParent)
    : QMenu(pParent), m_eSettingId(eSettingId)
{
    VERIFY(g_connect(this, SIGNAL(aboutToShow()), this, SLOT(_slot_fillMenu())));
    VERIFY(g_connect(this, SIGNAL(aboutToHide()), this, SLOT(_slot_clearMenu()), Qt::QueuedConnection));
    VERIFY(g_connect(this, SIGNAL(triggered(QAction*)), this, SLOT(_slot_actionTriggered(QAction*))));
    _slot_fillMenu();
}

void CSortSubmenu::_slot_fillMenu()
{
    clear();
    const QVariantList lstSort = settings().value(m_eSettingId, QLatin1String(c_szSortType)).toList();
    if (lstSort.size() != 2)
    {
        ASSERT(lstSort.size() == 2);
        return;
    }
    // An unknown type shows as the nearest one; the setting keeps it until the user chooses.
    const int nType = qBound(0, lstSort.at(0).toInt(), 2);
    const bool bAscending = lstSort.at(1).toInt() != 0;
    // The stored number is not the menu position: name is 1 though it comes first, events 0, file
    // size 2.
    addEntry(this, tr("По имени"), c_szSortProperty, 1, nType == 1);
    addEntry(this, tr("По событиям"), c_szSortProperty, 0, nType == 0);
    addEntry(this, tr("По размеру файла"), c_szSortProperty, 2, nType == 2);
    addSeparator();
    addEntry(this, tr("Прямой порядок"), c_szDirectionProperty, true, bAscending);
    addEntry(this, tr("Обратный порядок"), c_szDirectionProperty, false, !bAscending);
}

// QMenu can hide before it emits triggered, so the clicked action must still exist after this
// slot.
void CSortSubmenu::_slot_clearMenu()
{
    // The entries stay until the next opening rebuilds them.
}

void CSortSubmenu::_slot_actionTriggered(QAction* pAction)
{
    QVariantList lstSort = settings().value(m_eSettingId, QLatin1String(c_szSortType)).toList();
    if (lstSort.size() != 2 || !pAction)
    {
        ASSERT(lstSort.size() == 2 && pAction);
        return;
    }
    // A property that was never set reads as an invalid QVariant; this is how type entries and
    // direction entries are told apart.
    const QVariant sortType = pAction->property(c_szSortProperty);
    const QVariant direction = pAction->property(c_szDirectionProperty);
    if (sortType.isValid())
    {
        const int nType = sortType.toInt();
        lstSort[0] = nType;
        // Each type comes back with the direction last chosen for it.
        const bool bDescending = settings().value(m_eSettingId, directionKey(nType)).toBool();
        // The remembered flag is the inverse of the list's second value. Once descending was
        // chosen for type 2, "all_sort_type_2" holds 1, so returning to file size stores [2, 0]; a
        // zero or invalid value gives ascending.
        lstSort[1] = bDescending ? 0 : 1;
    }
    else if (direction.isValid())
    {
        const bool bAscending = direction.toBool();
        lstSort[1] = bAscending;
        settings().setValue(m_eSettingId, directionKey(lstSort.at(0).toInt()), bAscending ? 0 : 1);
    }
    else
    {
        ASSERT(sortType.isValid() || direction.isValid());
        return;
    }
    settings().setValue(m_eSettingId, QLatin1String(c_szSortType), lstSort);
}

// ---- CFilterSubmenu ----

CFilterSubmenu::CFilterSubmenu(CSettings::SETTING_ID eSettingId, bool bFavourites, QWidget* pParent)
    : QMenu(pParent), m_bFavourites(bFavourites), m_eSettingId(eSettingId)
{
    VERIFY(g_connect(this, SIGNAL(aboutToShow()), this, SLOT(_slot_fillMenu())));
    VERIFY(g_connect(this, SIGNAL(aboutToHide()), this, SLOT(_slot_clearMenu()), Qt::QueuedConnection));
    VERIFY(g_connect(this, SIGNAL(triggered(QAction*)), this, SLOT(_slot_actionTriggered(QAction*))));
    _slot_fillMenu();
}

void CFilterSubmenu::_slot_fillMenu()
{
    clear();
    const int nFilter = settings().value(m_eSettingId, QLatin1String(c_szFilterType)).toInt();
    addEntry(this, tr("Все фото"), c_szFilterProperty, 0, nFilter == 0);
    addEntry(this, tr("Только маленькие фото"), c_szFilterProperty, 1, nFilter == 1);
    addEntry(this, tr("Только средние фото"), c_szFilterProperty, 2, nFilter == 2);
    addEntry(this, tr("Только большие фото"), c_szFilterProperty, 3, nFilter == 3);
    addSeparator();
    if (!m_bFavourites)
        return;
    addEntry(this, tr("Только любимые фото"), c_szFilterProperty, c_nFavouritesEntry,
             settings().value(m_eSettingId, QLatin1String(c_szOnlyFavourites)).toBool());
}

void CFilterSubmenu::_slot_clearMenu()
{
    // The entries stay until the next opening rebuilds them.
}

void CFilterSubmenu::_slot_actionTriggered(QAction* pAction)
{
    const QVariant filter = pAction ? pAction->property(c_szFilterProperty) : QVariant();
    // The type is tested before the number because a missing property would also convert to 0, the
    // valid filter for all pictures.
    if (filter.metaType().id() != QMetaType::Int)
    {
        ASSERT(filter.metaType().id() == QMetaType::Int);
        return;
    }
    const int nValue = filter.toInt();
    if (nValue < 0 || nValue > c_nFavouritesEntry)
    {
        ASSERT(nValue >= 0 && nValue <= c_nFavouritesEntry);
        return;
    }
    if (nValue == c_nFavouritesEntry)
    {
        // Qt toggles a checkable action before it emits triggered, so isChecked() is already the
        // new state.
        settings().setValue(m_eSettingId, QLatin1String(c_szOnlyFavourites), pAction->isChecked());
        return;
    }
    // Clicking the entry already ticked only unticks it in the open menu.
    if (pAction->isChecked())
        settings().setValue(m_eSettingId, QLatin1String(c_szFilterType), nValue);
}
