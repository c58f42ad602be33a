#pragma once

// A catalogue search request: search-field key (QLM::SEARCH_FIELDS, 0 to 9) to the text searched for in
// that field. The menu bar's search line makes it, the browser shows its result and keeps it in a history
// step, the thumbnail list hands it to the catalogue. Known to Qt's meta-type system as "tSearchData", so
// that queued connections and QVariant checks by that name work.

#include <QHash>
#include <QMetaType>
#include <QString>

using tSearchData = QHash<int, QString>;

// Registers the name "tSearchData" once; idempotent, GUI thread.
void g_registerSearchDataType();
