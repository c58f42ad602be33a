// The catalogue's tables, the rows a new catalogue starts with, the version test that decides between
// opening and rebuilding, and the two functions registered on the main connection.

#include "DB/COvideraDB.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>

#include "tools/CLogger.h"

namespace
{
const char* const COLLATION_NAME = "UTF8NOCASE";

// Tables a catalogue holds the user's data in; one missing makes the file no catalogue.
const char* const CATALOG_TABLES[] = {"FolderNames", "FolderTree",     "Images",       "FolderList",
                                      "Metadata",    "FolderMetadata", "MetadataNames"};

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
    add(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_TREE_CHILD ON FolderTree (IDChild)"));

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

const QList<COvideraDB::SSchemaStep>& COvideraDB::schemaSteps()
{
    // Step 2: the picture index of the folder lists, which the folders of a picture need. Step 3: the
    // duplicate keys, which the import's scan asks once per picture.
    static const QList<SSchemaStep> s_steps = {
        {2, {QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_LIST_IMAGE ON FolderList (IDImage)")}},
        {3, {QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_IMAGES_HASH ON Images (Hash)")}},
    };
    return s_steps;
}

int COvideraDB::currentSchemaVersion() const
{
    int nVersion = SCHEMA_VERSION_FIRST;
    for (const SSchemaStep& step : schemaSteps())
        nVersion = qMax(nVersion, step.nVersion);
    for (const SSchemaStep& step : m_oOptions.lstExtraSchemaSteps)
        nVersion = qMax(nVersion, step.nVersion);
    return nVersion;
}

int COvideraDB::schemaVersion()
{
    qint64 nVersion = 0;
    execW(DBC_MAIN, QStringLiteral("PRAGMA user_version"), {}, DBREAD::value(nVersion));
    // Catalogues written before the layout was numbered have the first layout.
    return nVersion < SCHEMA_VERSION_FIRST ? SCHEMA_VERSION_FIRST : int(nVersion);
}

QLM::RESULTS COvideraDB::upgradeSchema(int nFrom)
{
    QList<SSchemaStep> steps = schemaSteps();
    steps += m_oOptions.lstExtraSchemaSteps;
    std::stable_sort(steps.begin(), steps.end(),
                     [](const SSchemaStep& a, const SSchemaStep& b) { return a.nVersion < b.nVersion; });
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    for (const SSchemaStep& step : steps)
    {
        if (step.nVersion <= nFrom)
            continue;
        // One step, one transaction: a step that fails leaves the file at the version before it.
        bool bOk = execW(DBC_MAIN, QStringLiteral("BEGIN IMMEDIATE TRANSACTION")) == SQLITE_OK;
        for (int i = 0; bOk && i < step.lstStatements.size(); ++i)
            bOk = execW(DBC_MAIN, step.lstStatements[i]) == SQLITE_OK;
        bOk = bOk && execW(DBC_MAIN, QStringLiteral("PRAGMA user_version = %1").arg(step.nVersion)) == SQLITE_OK;
        bOk = bOk && execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION")) == SQLITE_OK;
        if (!bOk)
        {
            const QByteArray baEngine = m_apConnections[DBC_MAIN] ? m_oEngine.errmsg(m_apConnections[DBC_MAIN]) : "";
            rollbackOpenTransactions();
            qCritical("catalogue upgrade to schema %d failed: %s", step.nVersion, baEngine.constData());
            m_strOpenProblem = QStringLiteral("Не удаётся обновить каталог «%1» до версии схемы %2. Каталог оставлен "
                                              "в версии %3, в нём ничего не потеряно.")
                                   .arg(QDir::toNativeSeparators(m_astrPaths[DBC_MAIN]))
                                   .arg(step.nVersion)
                                   .arg(nFrom);
            return QLM::REZ_DB_SCHEMA_FAILED;
        }
        nFrom = step.nVersion;
    }
    return QLM::REZ_OK;
}

bool COvideraDB::repairSmallTables()
{
    // Tables whose loss loses nothing of the user's: a catalogue without them is made whole again.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    QSet<QString> setTables;
    if (execW(DBC_MAIN, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), {},
              DBREAD::insert(setTables)) != SQLITE_OK)
        return false;
    static const char* const s_aszSmall[][2] = {
        {"DBVersion", "CREATE TABLE DBVersion (V varchar)"},
        {"LastUpdateTime", "CREATE TABLE LastUpdateTime (UpdateTime integer)"},
        {"NotDeleteImages", "CREATE TABLE NotDeleteImages (ID integer primary key autoincrement)"},
        {"RotateImages", "CREATE TABLE RotateImages (ID integer primary key autoincrement, LastUpdateTime integer)"},
    };
    bool bOk = true;
    for (const auto& table : s_aszSmall)
        if (!setTables.contains(QLatin1String(table[0])))
            bOk = execW(DBC_MAIN, QLatin1String(table[1])) == SQLITE_OK && bOk;
    qint64 nRows = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT count(*) FROM DBVersion"), {}, DBREAD::value(nRows));
    // The program's version text, for whoever reads the file; the layout's number is user_version.
    if (nRows == 0)
        bOk = execW(DBC_MAIN, QStringLiteral("INSERT INTO DBVersion (V) VALUES (?1)"), {COvideraDB::DB_VERSION}) ==
                  SQLITE_OK &&
              bOk;
    return bOk;
}

COvideraDB::CATALOG_STATE COvideraDB::catalogState()
{
    auto stateOf = [](int nResult)
    { return (nResult & 0xff) == SQLITE_NOTADB || (nResult & 0xff) == SQLITE_CORRUPT ? CS_REBUILD : CS_UNUSABLE; };
    QSet<QString> setTables;
    const int nResult = execW(DBC_MAIN, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), {},
                              DBREAD::insert(setTables));
    if (nResult != SQLITE_OK)
        return stateOf(nResult);
    setTables.remove(QStringLiteral("sqlite_sequence"));
    if (setTables.isEmpty())
        return CS_EMPTY;
    // The tables that hold the user's folders, pictures and their values; without one of them the file is
    // not a catalogue (the small ones are made again: repairSmallTables).
    for (const char* szTable : CATALOG_TABLES)
        if (!setTables.contains(QLatin1String(szTable)))
            return CS_REBUILD;
    return CS_CURRENT;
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
    // The first layout; the upgrade steps bring it to the current one.
    if (execW(DBC_MAIN, QStringLiteral("PRAGMA user_version = %1").arg(SCHEMA_VERSION_FIRST)) != SQLITE_OK ||
        execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION")) != SQLITE_OK)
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
    // The parents of a folder, which every folder pass asks for: without it each look-up reads the whole tree.
    if (execW(DBC_MAIN, QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_TREE_CHILD ON FolderTree (IDChild)")) !=
        SQLITE_OK)
        LOG(1, "the parent index of the folder tree is missing");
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
