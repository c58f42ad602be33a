#pragma once

// The registry values the program keeps for itself (file-association records, program identifiers) live
// in one INI file, $XDG_CONFIG_HOME/Tarvik/registry.ini. Every caller goes through this class so that the
// file's place and format are decided once. GUI thread; each call opens and syncs the file, so two
// processes see each other's writes.

#include <QString>
#include <QStringList>
#include <QVariant>

class CRegistryIni
{
public:
    // $XDG_CONFIG_HOME/Tarvik/registry.ini
    static QString filePath();

    static QVariant value(const QString& strGroup, const QString& strKey);
    static bool contains(const QString& strGroup, const QString& strKey);
    static QStringList keys(const QString& strGroup);
    static bool hasGroup(const QString& strGroup);

    // Each returns false when the file could not be written.
    static bool setValue(const QString& strGroup, const QString& strKey, const QVariant& value);
    static bool remove(const QString& strGroup, const QString& strKey);
    static bool removeGroup(const QString& strGroup);
};
