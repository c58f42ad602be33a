#pragma once

// What every navigator announces when the user chooses folders: an ordered list of shared folder handles,
// known to Qt's meta-type system as "FoldersList" so that it travels in a QVariant and through queued
// connections. Two lists are equal when they hold the same folder objects in the same order.

#include <QList>
#include <QMetaType>
#include <QString>

#include "Items/CFolderItem.h"

using FoldersList = QList<FolderItemContainer>;
Q_DECLARE_METATYPE(FoldersList)

// The unique id of a folder's tree row: its catalogue id in decimal; empty for an empty handle.
QString g_folderUniqId(const FolderItemContainer& folder);
