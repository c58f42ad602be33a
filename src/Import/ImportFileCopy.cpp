#include "ImportFileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "platform/FileCopy.h"
#include "platform/FileRename.h"
#include "platform/FileSync.h"
#include "tools/CMetadataFile.h"

namespace
{
QString tr(const char* szText)
{
    return QCoreApplication::translate("CImportProcessThread", szText);
}

bool exists(const QString& strPath)
{
    // A dangling link is a name taken too.
    return QFileInfo(strPath).exists() || QFileInfo(strPath).isSymLink();
}
} // namespace

QString g_importCopyName(const QString& strBase, const QString& strSuffix, int n)
{
    const QString strName = strBase + QLatin1Char('.') + strSuffix;
    if (n <= 0)
        return strName;
    if (n == 1)
        return tr("Копия ") + strName;
    return tr("Копия (%1) ").arg(n) + strName;
}

SImportCopy g_importCopyFile(const QString& strSource, const QString& strFolder, const QString& strBase,
                             const QString& strSuffix, int nFirst, bool bSyncFolder)
{
    SImportCopy result;
    const auto pathOf = [&](int n) { return strFolder + QLatin1Char('/') + g_importCopyName(strBase, strSuffix, n); };
    int n = nFirst;
    while (exists(pathOf(n)))
        ++n;
    const QString strScratch = g_scratchPath(pathOf(n));
    const platform::SCopyResult copy = platform::copyFileBytes(strSource, strScratch);
    if (copy.nError != 0)
    {
        result.nError = copy.nError;
        result.bDiskFailure = copy.bWriteSide && platform::isDiskWriteError(copy.nError);
        return result;
    }
    for (;; ++n)
    {
        const QString strFinal = pathOf(n);
        const platform::RENAME_RESULT eRename = platform::renameNoReplace(strScratch, strFinal);
        if (eRename == platform::RR_TARGET_EXISTS)
            continue;
        if (eRename != platform::RR_OK)
        {
            result.nError = EIO;
            QFile::remove(strScratch);
            return result;
        }
        // The new name must survive a crash before anyone removes the source.
        if (bSyncFolder)
            g_syncFileToDisk(strFolder);
        result.bOk = true;
        result.strPath = strFinal;
        return result;
    }
}

QString g_importWriteErrorText(int nError)
{
    switch (nError)
    {
    case ENOSPC:
        return tr("на диске нет места");
    case EDQUOT:
        return tr("превышена дисковая квота");
    case EROFS:
        return tr("диск защищён от записи");
    case EIO:
        return tr("ошибка ввода-вывода");
    default:
        return QString::fromLocal8Bit(strerror(nError));
    }
}

QString g_importStoppedText(const QString& strName, int nError, int nDone, int nCount)
{
    return tr("Импорт остановлен: не удалось записать «%1» (%2). Импортировано %3 из %4.")
        .arg(strName, g_importWriteErrorText(nError))
        .arg(nDone)
        .arg(nCount);
}
