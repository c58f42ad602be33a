// The catalogue's tables, the rows a new catalogue starts with, the version test that decides between
// opening and rebuilding, and the two functions registered on the main connection.

#include "DB/COvideraDB.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <atomic>

#include "tools/CLogger.h"

namespace
{
const char* const COLLATION_NAME = "UTF8NOCASE";

// Tables a usable catalogue holds; one missing makes it a catalogue to rebuild.
const char* const CATALOG_TABLES[] = {"DBVersion",      "LastUpdateTime", "NotDeleteImages", "RotateImages",
                                      "FolderNames",    "FolderTree",     "Images",          "FolderList",
                                      "FolderMetadata", "Metadata",       "MetadataNames"};

struct SCreationStep
{
    QString strSql;
    SQL_VALUES values;
};

// A text of the engine: given with its byte length, read up to its first zero byte.
QString engineText(const void* pText, int nBytes)
{
    const char* p = static_cast<const char*>(pText);
    const int nLength = int(qstrnlen(p, size_t(qMax(nBytes, 0))));
    return QString::fromUtf8(p, nLength);
}

// The collation of names and values. The indexes on collated columns store its order, so it must never
// change: a catalogue built with another order would find nothing through them.
int utf8NoCase(void*, int nBytesA, const void* pA, int nBytesB, const void* pB)
{
    if (!pA && !pB)
        return 0;
    if (!pA)
        return -1;
    if (!pB)
        return 1;
    const int nCompare = QString::compare(engineText(pA, nBytesA), engineText(pB, nBytesB), Qt::CaseInsensitive);
    return nCompare < 0 ? -1 : (nCompare > 0 ? 1 : 0);
}

// The engine calls ovsearch without a way back to our entry-point table, so the three entries it needs are
// kept here; every catalogue of the process loads the same library, so they are the same for all.
std::atomic<decltype(&::sqlite3_value_type)> g_pfnValueType{nullptr};
std::atomic<decltype(&::sqlite3_value_text)> g_pfnValueText{nullptr};
std::atomic<decltype(&::sqlite3_result_int)> g_pfnResultInt{nullptr};

// ovsearch(haystack, needle): 1 when the needle occurs in the haystack, letters of any case alike.
void ovsearch(sqlite3_context* pContext, int nArguments, sqlite3_value** ppArguments)
{
    const auto pfnValueType = g_pfnValueType.load();
    const auto pfnValueText = g_pfnValueText.load();
    const auto pfnResultInt = g_pfnResultInt.load();
    if (!pfnValueType || !pfnValueText || !pfnResultInt)
        return;
    int nFound = 0;
    if (nArguments == 2 && pfnValueType(ppArguments[0]) == SQLITE_TEXT && pfnValueType(ppArguments[1]) == SQLITE_TEXT)
    {
        const QString strHaystack = QString::fromUtf8(reinterpret_cast<const char*>(pfnValueText(ppArguments[0])));
        const QString strNeedle = QString::fromUtf8(reinterpret_cast<const char*>(pfnValueText(ppArguments[1])));
        if (!strHaystack.isEmpty() && !strNeedle.isEmpty())
            nFound = strHaystack.toLower().contains(strNeedle.toLower()) ? 1 : 0;
    }
    pfnResultInt(pContext, nFound);
}

QString desktopPath()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// The creation of a new catalogue, in order. Texts are bound; the collation name is part of the schema.
QList<SCreationStep> creationSteps()
{
    const QString strCollate = QLatin1String(COLLATION_NAME);
    QList<SCreationStep> steps;
    auto add = [&steps](const QString& strSql, const SQL_VALUES& values = {}) { steps.append({strSql, values}); };
    auto addRoot = [&add](int nId, const QString& strName, const QString& strFullPath)
    {
        add(QStringLiteral("INSERT OR REPLACE INTO FolderNames (ID, Name, TYPE, FullPath) VALUES (?1, ?2, ?3, ?4)"),
            {nId, strName, nId, strFullPath});
    };

    add(QStringLiteral("CREATE TABLE DBVersion (V varchar)"));
    add(QStringLiteral("INSERT INTO DBVersion (V) VALUES (?1)"), {COvideraDB::DB_VERSION});
    add(QStringLiteral("CREATE TABLE LastUpdateTime (UpdateTime integer)"));
    add(QStringLiteral("CREATE TABLE NotDeleteImages (ID integer primary key autoincrement)"));
    add(QStringLiteral("CREATE TABLE RotateImages (ID integer primary key autoincrement, LastUpdateTime integer)"));

    add(QStringLiteral("CREATE TABLE FolderNames (ID integer primary key autoincrement, Name varchar collate %1, "
                       "TYPE integer, FullPath varchar default '')")
            .arg(strCollate));
    addRoot(1, QStringLiteral("Рабочий стол"), desktopPath());
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_FOLDER_FULLNAME ON FolderNames (FullPath)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_FOLDER_TYPE ON FolderNames (Type)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_FOLDER_NAME ON FolderNames (Name)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_FOLDER_TYPE_NAME ON FolderNames (TYPE, Name)"));
    addRoot(2, QStringLiteral("_+Со_бы_тия+_"), QStringLiteral("2"));
    addRoot(3, QStringLiteral("Календарь"), QStringLiteral("3"));
    addRoot(4, QStringLiteral("__Клю_че_вые+ +сло_ва__"), QStringLiteral("4"));
    addRoot(5, QStringLiteral("Импорт"), QStringLiteral("5"));
    addRoot(6, QStringLiteral("Сервисы тарвика"), QStringLiteral("6"));
    addRoot(7, QStringLiteral("Файлы на пелто"), QStringLiteral("7"));
    addRoot(8, QStringLiteral("Любимые"), QStringLiteral("8"));

    add(QStringLiteral("CREATE TABLE FolderTree (IDParent integer, IDChild integer)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_IDParent ON FolderTree (IDParent)"));
    add(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IDX_TREE_GUARD ON FolderTree (IDParent, IDChild)"));

    add(QStringLiteral("CREATE TABLE Images (ID integer primary key autoincrement, OrigFormat integer, Hash varchar, "
                       "ShortName varchar collate %1, FullPath varchar)")
            .arg(strCollate));
    add(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IDX_IMAGE_FULLNAME ON Images (FullPath)"));

    add(QStringLiteral("CREATE TABLE FolderList (IDFolder integer, IDImage integer, TYPE integer, "
                       "UserSort integer default 0)"));
    add(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IDX_LIST_GUARD ON FolderList (IDFolder, IDImage)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_LIST_FOLDER ON FolderList (IDFolder)"));

    add(QStringLiteral("CREATE TABLE FolderMetadata (IDItem integer, IDMetaTag integer, SortingValue integer "
                       "default 0, SValue varchar collate %1)")
            .arg(strCollate));
    add(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IDX_FMETA_GUARD ON FolderMetadata (IDItem, IDMetaTag)"));
    add(QStringLiteral("CREATE TABLE Metadata (IDItem integer, IDMetaTag integer, SortingValue integer default 0, "
                       "SValue varchar collate %1)")
            .arg(strCollate));
    add(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IDX_META_GUARD ON Metadata (IDItem, IDMetaTag)"));
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_META_TAG ON Metadata (IDMetaTag)"));

    add(QStringLiteral("CREATE TABLE MetadataNames (IDMetaTag integer primary key, Name varchar, "
                       "ExifTag varchar default '')"));
    struct SName
    {
        const char16_t* szName;
        const char* szKey; // null: the row is written without a key
    };
    static const SName s_names[] = {
        {u"Произодитель", "Exif.Image.Make"},
        {u"Модель", "Exif.Image.Model"},
        {u"Дата", "Exif.Image.DateTime"},
        {u"Разрешение по X", "Exif.Image.XResolution"},
        {u"Разрешение по Y", "Exif.Image.YResolution"},
        {u"Вспышка", "Exif.Photo.Flash"},
        {u"Фокусное расстояние", "Exif.Photo.FocalLength"},
        {u"Фокусное расстояние (35 мм)", "Exif.Photo.FocalLengthIn35mmFilm"},
        {u"Режим экспозамера", "Exif.Photo.MeteringMode"},
        {u"Размер CCD", ""},
        {u"Ширина CCD", "Exif.Photo.FocalPlaneXResolution"},
        {u"Высота CCD", "Exif.Photo.FocalPlaneYResolution"},
        {u"Выдержка", "Exif.Photo.ExposureTime"},
        {u"Диафрагма", "Exif.Photo.FNumber"},
        {u"Чувствительность ISO", "Exif.Photo.ISOSpeedRatings"},
        {u"Экспокоррекция", "Exif.Photo.ExposureBiasValue"},
        {u"Автор", "Exif.Image.Artist"},
        {u"Описание", "Exif.Image.ImageDescription"},
        {u"Комментарий", "Exif.Photo.UserComment"},
        {u"Ориентация", "Exif.Image.Orientation"},
        {u"Уникальный ID", "Exif.Photo.ImageUniqueID"},
        {u"Размер файла", nullptr},
        {u"Ширина", "Exif.Photo.PixelXDimension"},
        {u"Высота", "Exif.Photo.PixelYDimension"},
        {u"Рейтинг", nullptr},
        {u"Дата съемки", "Exif.Photo.DateTimeOriginal"},
        {u"Дата создания", nullptr},
        {u"Дата модификации", nullptr},
    };
    for (int i = 0; i < int(std::size(s_names)); ++i)
    {
        const QString strName = QString::fromUtf16(s_names[i].szName);
        if (s_names[i].szKey)
            add(QStringLiteral("INSERT OR REPLACE INTO MetadataNames (IDMetaTag, Name, ExifTag) VALUES (?1, ?2, ?3)"),
                {i, strName, s_names[i].szKey});
        else
            add(QStringLiteral("INSERT OR REPLACE INTO MetadataNames (IDMetaTag, Name) VALUES (?1, ?2)"), {i, strName});
    }

    // The favourites root hangs under the tag root.
    add(QStringLiteral("INSERT OR REPLACE INTO FolderTree (IDParent, IDChild) VALUES (?1, ?2)"),
        {int(COvideraDB::FT_KEYWORDS), int(COvideraDB::FT_FAVORITES)});
    return steps;
}
} // namespace

int COvideraDB::registerFunctions(sqlite3* pDb)
{
    g_pfnValueType = m_oEngine.value_type;
    g_pfnValueText = m_oEngine.value_text;
    g_pfnResultInt = m_oEngine.result_int;
    // Any argument count reaches the function, which answers 0 for all but two.
    int nResult = m_oEngine.create_function(pDb, "ovsearch", -1, SQLITE_UTF8, nullptr, ovsearch, nullptr, nullptr);
    if (nResult == SQLITE_OK)
        nResult = m_oEngine.create_collation(pDb, COLLATION_NAME, SQLITE_UTF8, nullptr, utf8NoCase);
    return nResult;
}

COvideraDB::CATALOG_STATE COvideraDB::catalogState()
{
    auto stateOf = [](int nResult)
    { return nResult == SQLITE_NOTADB || nResult == SQLITE_CORRUPT ? CS_REBUILD : CS_UNUSABLE; };
    QSet<QString> setTables;
    int nResult = execW(DBC_MAIN, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), {},
                        DBREAD::insert(setTables));
    if (nResult != SQLITE_OK)
        return stateOf(nResult);
    for (const char* szTable : CATALOG_TABLES)
        if (!setTables.contains(QLatin1String(szTable)))
            return CS_REBUILD;
    QString strVersion;
    nResult = execW(DBC_MAIN, QStringLiteral("SELECT V FROM DBVersion"), {}, DBREAD::value(strVersion));
    if (nResult != SQLITE_OK)
        return stateOf(nResult);
    return strVersion == QLatin1String(DB_VERSION) ? CS_CURRENT : CS_REBUILD;
}

bool COvideraDB::lockForRebuild()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    // About a second: long enough for another program's short write, short enough not to hang start-up.
    const int nResult = run(DBC_MAIN, "BEGIN EXCLUSIVE TRANSACTION", {}, {}, 1000);
    if (nResult == SQLITE_OK)
    {
        execW(DBC_MAIN, QStringLiteral("ROLLBACK TRANSACTION"));
        return true;
    }
    // A file that is not a database cannot be in use as one.
    return nResult == SQLITE_NOTADB || nResult == SQLITE_CORRUPT;
}

bool COvideraDB::setAsideFiles()
{
    const QString strStamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QList<QPair<QString, QString>> lstMoved;
    for (const QString& strPath : m_astrPaths)
    {
        const QFileInfo info(strPath);
        if (!info.exists() && !info.isSymLink())
            continue;
        QString strBackup = strPath + QStringLiteral(".bak-") + strStamp;
        for (int n = 2; QFileInfo::exists(strBackup) || QFileInfo(strBackup).isSymLink(); ++n)
            strBackup = strPath + QStringLiteral(".bak-") + strStamp + QLatin1Char('-') + QString::number(n);
        if (!QFile::rename(strPath, strBackup))
        {
            LOG(1, "cannot set %s aside", qPrintable(strPath));
            // Put back what was moved, so that the catalogue stays whole for the next attempt.
            for (const auto& moved : lstMoved)
                QFile::rename(moved.second, moved.first);
            return false;
        }
        lstMoved.append({strPath, strBackup});
        // The engine's journal belongs to the old file; left in place it would be played into the new one.
        const QString strJournal = strPath + QStringLiteral("-journal");
        if (QFileInfo::exists(strJournal))
            QFile::rename(strJournal, strBackup + QStringLiteral("-journal"));
    }
    return true;
}

QLM::RESULTS COvideraDB::createCatalog()
{
    if (openConnection(DBC_MAIN) != SQLITE_OK)
        return QLM::REZ_DB_SCHEMA_FAILED;
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (execW(DBC_MAIN, QStringLiteral("BEGIN TRANSACTION")) != SQLITE_OK)
        return QLM::REZ_DB_SCHEMA_FAILED;
    const QList<SCreationStep> steps = creationSteps();
    for (int i = 0; i < steps.size(); ++i)
    {
        const bool bBroken = i == m_oOptions.nFailingCreationStep;
        const QString strSql = bBroken ? QStringLiteral("CREATE TABLE") : steps[i].strSql;
        if (!VERIFY(execW(DBC_MAIN, strSql, bBroken ? SQL_VALUES() : steps[i].values) == SQLITE_OK))
        {
            execW(DBC_MAIN, QStringLiteral("ROLLBACK TRANSACTION"));
            return QLM::REZ_DB_SCHEMA_FAILED;
        }
    }
    if (execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION")) != SQLITE_OK)
    {
        execW(DBC_MAIN, QStringLiteral("ROLLBACK TRANSACTION"));
        return QLM::REZ_DB_SCHEMA_FAILED;
    }
    return QLM::REZ_OK;
}

void COvideraDB::addQueryIndexes()
{
    // Made at every open, so that catalogues written before it get it too; the schema version stays, as
    // any program that reads these files keeps the index up to date without knowing of it. The monitor
    // never asks for a picture's folders and leaves the schema alone. Without the index the lists are
    // slower, not wrong, so a busy catalogue only costs speed.
    if (m_oOptions.bMonitor)
        return;
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (execW(DBC_MAIN, QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_LIST_IMAGE ON FolderList (IDImage)")) !=
        SQLITE_OK)
        LOG(1, "the picture index of the folder lists is missing");
}

void COvideraDB::loadMetadataKeys()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (!m_mapMetadataKeys.isEmpty())
        return;
    for (int nField = 0; nField <= QLM::MF_MODIFIED + 1; ++nField)
    {
        QByteArray baKey;
        execW(DBC_MAIN, QStringLiteral("SELECT ExifTag FROM MetadataNames WHERE IDMetaTag = ?1"), {nField},
              DBREAD::value(baKey));
        if (!baKey.isEmpty())
            m_mapMetadataKeys.insert(nField, baKey);
    }
}

QMap<int, QByteArray> COvideraDB::metadataKeys()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    return m_mapMetadataKeys;
}

QString COvideraDB::dbVersion()
{
    QString strVersion;
    execW(DBC_MAIN, QStringLiteral("SELECT V FROM DBVersion"), {}, DBREAD::value(strVersion));
    return strVersion.isNull() ? QStringLiteral("UNKNOWN") : strVersion;
}
