/*
 * Keeps values in one INI file, addressed by group and key. No state lives between calls: each
 * builds its own QSettings on the same path, so lookups see what is on disk at that moment.
 * Changes end in finish, which writes them out and turns the outcome into the returned bool.
 */
#include "platform/RegistryIni.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace
{
// QSettings, not a hand-written parser: the file is ours alone, and QSettings escapes keys such as ".jpg"
// and group names with dots safely.
bool finish(QSettings& settings)
{
    // Changes sit in memory until this sync, and a failed write shows in the status only after it,
    // so the order matters.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
} // namespace

QString CRegistryIni::filePath()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           "/Tarvik/registry.ini");
}

QVariant CRegistryIni::value(const QString& strGroup, const QString& strKey)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(strGroup);
    return settings.value(strKey);
}

bool CRegistryIni::contains(const QString& strGroup, const QString& strKey)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(strGroup);
    return settings.contains(strKey);
}

QStringList CRegistryIni::keys(const QString& strGroup)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(strGroup);
    return settings.childKeys();
}

bool CRegistryIni::hasGroup(const QString& strGroup)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    // Lists top-level groups only: for a stored group a/b, the name a is found and a/b is not.
    return settings.childGroups().contains(strGroup);
}

bool CRegistryIni::setValue(const QString& strGroup, const QString& strKey, const QVariant& value)
{
    // The result is not checked here; a folder that could not be made shows as a failed write in
    // finish.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(strGroup);
    settings.setValue(strKey, value);
    settings.endGroup();
    return finish(settings);
}

bool CRegistryIni::remove(const QString& strGroup, const QString& strKey)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(strGroup);
    // An empty key would remove the whole open group.
    settings.remove(strKey);
    settings.endGroup();
    return finish(settings);
}

bool CRegistryIni::removeGroup(const QString& strGroup)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    // No group is open here, so the name addresses the group from the top and its keys go with it.
    // An empty name would clear the entire file.
    settings.remove(strGroup);
    return finish(settings);
}
