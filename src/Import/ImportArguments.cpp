/*
 * Turns the argument list into an import request in three steps: find the deciding switch, take
 * the argument right after it as the value, and check that value the way its switch demands. The
 * request is written only after the last check that can fail, so a false answer never leaves it
 * half filled.
 */
#include "ImportArguments.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace
{
FImportFolderChooser& chooser()
{
    static FImportFolderChooser s_fnChooser;
    return s_fnChooser;
}


// A drive given on the command line: a folder that exists, as a clean absolute path; empty otherwise.
QString driveFolder(const QString& strValue)
{
    if (strValue.isEmpty())
        return QString();
    const QFileInfo info(strValue);
    if (!info.isDir())
        return QString();
    // A relative value is resolved against the working directory, and dots are folded:
    // "/mnt/a/../b/" gives "/mnt/b".
    return QDir::cleanPath(info.absoluteFilePath());
}
} // namespace

QString g_importFolderCaption()
{
    return QStringLiteral("Выберите папку для импорта фотографий");
}

void g_setImportFolderChooser(FImportFolderChooser fnChooser)
{
    chooser() = std::move(fnChooser);
}

QString g_chooseImportFolder(QWidget* pParent, const QString& strCaption, const QString& strStartFolder)
{
    if (chooser())
        return chooser()(strCaption, strStartFolder);
    return QFileDialog::getExistingDirectory(pParent, strCaption, strStartFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

bool parseImportArguments(const QStringList& lstArgs, SImportRequest* pRequest)
{
    if (!pRequest)
        return false;
    QString strSwitch;
    // The order of this list decides, not the order of the arguments: "-w 7 -a /mnt/card" is taken
    // as "-a".
    for (const char* szSwitch : {"-a", "-i", "-w"})
        if (lstArgs.contains(QLatin1String(szSwitch)))
        {
            strSwitch = QLatin1String(szSwitch);
            break;
        }
    if (strSwitch.isEmpty())
        return false;
    // The first occurrence of the switch counts. As the last of three arguments it has index 2, so
    // its value would be at 3, past the end.
    const qsizetype nValue = lstArgs.indexOf(strSwitch) + 1;
    if (nValue >= lstArgs.size())
        return false;
    const QString strValue = lstArgs.at(nValue);

    if (strSwitch == QLatin1String("-w"))
    {
        if (strValue.isEmpty())
            return false;
        pRequest->nKind = 2;
        pRequest->lstPaths.append(strValue);
        return true;
    }
    const QString strDrive = driveFolder(strValue);
    if (strDrive.isEmpty())
        return false;
    if (strSwitch == QLatin1String("-a"))
    {
        pRequest->nKind = 0;
        pRequest->lstPaths.append(strDrive);
        return true;
    }
    const QString strChosen = g_chooseImportFolder(nullptr, g_importFolderCaption(), strDrive);
    // Cancelling is a valid outcome, not a parse error: the answer is true and no path is added.
    if (strChosen.isEmpty())
    {
        pRequest->nKind = 5;
        return true;
    }
    pRequest->nKind = 0;
    pRequest->lstPaths.append(QDir::cleanPath(strChosen));
    return true;
}
