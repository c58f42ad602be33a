/*
 * Passes both names in the file system's encoding to renameat2 and, on a refusal, reads errno to
 * tell a taken target from other failures; empty names fail beforehand.
 */
#include "platform/FileRename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace platform
{
RENAME_RESULT renameNoReplace(const QString& strFrom, const QString& strTo)
{
    if (strFrom.isEmpty() || strTo.isEmpty())
        return RR_FAILED;
    const QByteArray baFrom = QFile::encodeName(strFrom);
    const QByteArray baTo = QFile::encodeName(strTo);
    if (::renameat2(AT_FDCWD, baFrom.constData(), AT_FDCWD, baTo.constData(), RENAME_NOREPLACE) == 0)
        return RR_OK;
    return errno == EEXIST ? RR_TARGET_EXISTS : RR_FAILED;
}
} // namespace platform
