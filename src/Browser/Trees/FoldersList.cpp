/*
 * Gives folders their tree row key; an empty handle trips an assertion first.
 */
#include "Trees/FoldersList.h"

#include "tools/CLogger.h"

QString g_folderUniqId(const FolderItemContainer& folder)
{
    if (folder.isEmpty())
    {
        ASSERT(!folder.isEmpty());
        return QString();
    }
    return QString::number(folder.getIface()->id());
}
