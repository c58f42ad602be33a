// Renaming without replacing: a taken target, even an empty directory, is refused and nothing moves.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/FileRename.h"

TEST(FileRename, MovesOnlyOntoAFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFrom = dir.filePath(QStringLiteral("Папка"));
    ASSERT_TRUE(QDir().mkpath(strFrom));
    // The empty directory is the important case: a plain rename on POSIX systems replaces an empty
    // directory with another one without an error.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Пустая"))));
    QFile file(dir.filePath(QStringLiteral("файл")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Each refusal has its own result, so a caller can tell a taken name from a real failure, and
    // the source must still be there afterwards.
    for (const QString& strTaken : {QStringLiteral("Пустая"), QStringLiteral("файл")})
    {
        EXPECT_EQ(platform::renameNoReplace(strFrom, dir.filePath(strTaken)), platform::RR_TARGET_EXISTS);
        EXPECT_TRUE(QFileInfo(strFrom).isDir());
    }
    // A missing source or an empty target is an ordinary failure, not a taken name.
    EXPECT_EQ(platform::renameNoReplace(dir.filePath(QStringLiteral("нет")), dir.filePath(QStringLiteral("x"))),
              platform::RR_FAILED);
    EXPECT_EQ(platform::renameNoReplace(strFrom, QString()), platform::RR_FAILED);
    // The same source moves once the name is free, so the refusals above were due to the targets
    // alone.
    EXPECT_EQ(platform::renameNoReplace(strFrom, dir.filePath(QStringLiteral("Новая"))), platform::RR_OK);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Новая"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(strFrom));
}
