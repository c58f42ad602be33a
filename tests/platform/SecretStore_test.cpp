#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/SecretStore.h"
#include "support/TestEnvironment.h"

namespace
{
// Whether any file of the test's profile holds the text.
bool profileContains(const QByteArray& baText)
{
    QDirIterator it(tz::test::processRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(baText))
            return true;
    }
    return false;
}
} // namespace

TEST(SecretStore, WithoutASecretServiceNothingIsRememberedAnywhere)
{
    // No session bus at all: the store must fail, never fall back to a file of its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    CDesktopSecretStore store;
    const QString strSecret = QStringLiteral("very-secret-4711");
    EXPECT_FALSE(store.writeSecret(QStringLiteral("tv_setting_password"), strSecret));
    QString strRead = QStringLiteral("untouched");
    EXPECT_FALSE(store.readSecret(QStringLiteral("tv_setting_password"), strRead));
    EXPECT_EQ(strRead, QStringLiteral("untouched"));
    EXPECT_FALSE(profileContains(strSecret.toUtf8()));
}
