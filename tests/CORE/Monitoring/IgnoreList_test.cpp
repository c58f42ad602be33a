/*
 * Checks which paths the monitoring ignores: a path must exist to be entered, other spellings of
 * it match, and one release is enough.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Monitoring/CMonitoring.h"

TEST(IgnoreList, OnlyExistingFilesAreIgnoredUntilReleased)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("снимок\\1.jpg");
    {
        QFile file(strFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CMonitoring& monitoring = CMonitoring::getInstance();
    monitoring.ignorePath(dir.filePath("missing.jpg"));
    EXPECT_FALSE(monitoring.isPathIgnored(dir.filePath("missing.jpg")));

    monitoring.ignorePath(strFile);
    EXPECT_TRUE(monitoring.isPathIgnored(strFile));
    EXPECT_TRUE(monitoring.isPathIgnored(dir.path() + "/./снимок\\1.jpg"));
    // The backslash belongs to the file's name and is not a separator, so the path with a slash is
    // another one.
    EXPECT_FALSE(monitoring.isPathIgnored(dir.filePath("снимок/1.jpg")));
    // Ignoring twice does not add up: the single release below ends it.
    monitoring.ignorePath(strFile);
    monitoring.unignorePath(strFile);
    EXPECT_FALSE(monitoring.isPathIgnored(strFile));
    monitoring.unignorePath(strFile);
    EXPECT_FALSE(monitoring.isPathIgnored(strFile));
}
