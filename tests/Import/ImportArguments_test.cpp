// The import switches of the command line: which one decides, what fits, and the folder dialog of "-i".

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "Import/ImportArguments.h"

namespace
{
// Runs parseImportArguments over a table of command lines and compares the result, the kind and
// paths left in the request, and the calls made to the folder dialog. Each row installs its own
// chooser through g_setImportFolderChooser, which notes the caption and start folder and returns
// the row's answer. The folders and the file that the rows name are made first in a temporary
// directory, so existing and missing paths can be told apart. The chooser is reset after the loop
// because it refers to locals of one pass.
TEST(ImportArguments, FirstSwitchInItsOrderDecidesWithAValueThatFits)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString strDrive = root.path();
    const QString strChosen = strDrive + QStringLiteral("/Фото/2024");
    ASSERT_TRUE(QDir().mkpath(strChosen));
    const QString strFile = strDrive + QStringLiteral("/a.jpg");
    {
        QFile file(strFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    struct SRow
    {
        const char* szName;
        QStringList lstArgs;
        std::optional<QString> strChoice; // the dialog's answer; unset: the dialog must not open
        bool bResult;
        int nKind;
        QStringList lstPaths;
    } rows[] = {
        {"no switch", {"tarimzel", strFile}, {}, false, 1, {}},
        {"drive", {"tarimzel", "-a", strDrive}, {}, true, 0, {strDrive}},
        {"drive with a trailing slash", {"tarimzel", "-a", strDrive + "/"}, {}, true, 0, {strDrive}},
        {"drive without value", {"tarimzel", "-a"}, {}, false, 1, {}},
        {"drive with an empty value", {"tarimzel", "-a", ""}, {}, false, 1, {}},
        {"drive that is a file", {"tarimzel", "-a", strFile}, {}, false, 1, {}},
        {"drive that does not exist", {"tarimzel", "-a", strDrive + "/none"}, {}, false, 1, {}},
        {"drive decides before a device", {"tarimzel", "-w", "cam", "-a", strDrive}, {}, true, 0, {strDrive}},
        {"a drive that does not fit cancels the device too", {"tarimzel", "-a", "-w", "cam"}, {}, false, 1, {}},
        {"device", {"tarimzel", "-w", "usb:cam-1"}, {}, true, 2, {"usb:cam-1"}},
        {"device with an empty id", {"tarimzel", "-w", ""}, {}, false, 1, {}},
        {"folder chosen", {"tarimzel", "-i", strDrive}, strChosen, true, 0, {strChosen}},
        {"folder chosen with a trailing slash", {"tarimzel", "-i", strDrive}, strChosen + "/", true, 0, {strChosen}},
        {"folder cancelled", {"tarimzel", "-i", strDrive}, QString(), true, 5, {}},
        {"folder on a file", {"tarimzel", "-i", strFile}, {}, false, 1, {}},
        {"folder decides before a device", {"tarimzel", "-w", "cam", "-i", strDrive}, QString(), true, 5, {}},
        {"switches are whole arguments", {"tarimzel", "-ax", strDrive}, {}, false, 1, {}},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        QStringList lstAsked;
        g_setImportFolderChooser(
            [&](const QString& strCaption, const QString& strStart)
            {
                lstAsked << strCaption + "|" + strStart;
                // An unset choice and a cancelled dialog both return a null string here; only the
                // comparison of lstAsked tells them apart.
                return row.strChoice.value_or(QString());
            });
        SImportRequest request;
        // Starting from 1, a rejected row must end with 1 and no paths, while an accepted one must
        // show 0, 2 or 5.
        request.nKind = 1;
        EXPECT_EQ(parseImportArguments(row.lstArgs, &request), row.bResult);
        EXPECT_EQ(request.nKind, row.nKind);
        EXPECT_EQ(request.lstPaths, row.lstPaths);
        // A set choice that holds a null string still expects one call: the cancelled row wants
        // the caption, a bar and strDrive.
        const QStringList lstWanted =
            row.strChoice ? QStringList{QStringLiteral("Выберите папку для импорта фотографий|") + strDrive}
                          : QStringList{};
        EXPECT_EQ(lstAsked, lstWanted);
    }
    g_setImportFolderChooser({});
    // Without a request to fill, even a device switch with a proper id gives false.
    EXPECT_FALSE(parseImportArguments({"tarimzel", "-w", "cam"}, nullptr));
}
} // namespace
