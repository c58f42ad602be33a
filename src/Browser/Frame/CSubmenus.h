#pragma once

// The sort and filter menus of a thumbnail list. Neither acts on a view: each is bound to one settings
// section (the browser's, the import window's or an export frame's), shows the section's values as ticks
// whenever it opens and writes the user's choice back; whoever shows pictures follows those settings.
// GUI thread only.

#include <QMenu>

#include "Settings/CSettings.h"

class QAction;

// "all_sort_type" is [sort type, ascending]; each sort type remembers the direction last chosen for it
// under "all_sort_type_<type>" (1 descending, 0 ascending).
class CSortSubmenu : public QMenu
{
    Q_OBJECT

public:
    CSortSubmenu(CSettings::SETTING_ID eSettingId, QWidget* pParent);

private slots:
    void _slot_fillMenu();
    void _slot_clearMenu();
    void _slot_actionTriggered(QAction* pAction);

private:
    CSettings::SETTING_ID m_eSettingId;
};

// "all_filter_type" (0 all, 1 small, 2 medium, 3 large pictures) and, with the favourites entry,
// "all_filter_only_favor"; the two filters are independent.
class CFilterSubmenu : public QMenu
{
    Q_OBJECT

public:
    CFilterSubmenu(CSettings::SETTING_ID eSettingId, bool bFavourites, QWidget* pParent);

private slots:
    void _slot_fillMenu();
    void _slot_clearMenu();
    void _slot_actionTriggered(QAction* pAction);

private:
    bool m_bFavourites;
    CSettings::SETTING_ID m_eSettingId;
};
