#include "DB/COvideraDB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <climits>
#include <iterator>

#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
CCriticalSection g_optionsLock;
COvideraDB::SOptions g_processOptions;

// Builds <data>/Tarvik/OV/<file>, making the folders on the way.
int buildCatalogPath(const char* szFileName, QString& strPath)
{
    const QString strData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (strData.isEmpty() || !QDir().mkpath(strData))
        return 1;
    const QString strTarvik = strData + QStringLiteral("/Tarvik");
    const QString strOv = strTarvik + QStringLiteral("/OV");
    const QString strFull = strOv + QLatin1Char('/') + QLatin1String(szFileName);
    if (strFull.size() > COvideraDB::MAX_PATH_LENGTH)
        return 1;
    if (!QDir().mkpath(strTarvik) || !QDir().mkpath(strOv))
        return 1;
    strPath = strFull;
    return 0;
}

bool isBlank(const char* pBegin, const char* pEnd)
{
    for (const char* p = pBegin; p < pEnd; ++p)
        if (!(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';'))
            return false;
    return true;
}
} // namespace

QString g_sqlQuote(const QString& strText)
{
    if (strText.isNull())
        return QString();
    QString strResult = strText;
    return strResult.replace(QLatin1Char('\''), QStringLiteral("''"));
}

void COvideraDB::setProcessOptions(const SOptions& options)
{
    CCriticalSectionLocker locker(&g_optionsLock);
    g_processOptions = options;
}

COvideraDB::SOptions COvideraDB::processOptions()
{
    CCriticalSectionLocker locker(&g_optionsLock);
    return g_processOptions;
}

COvideraDB::COvideraDB() : COvideraDB(processOptions()) {}

COvideraDB::COvideraDB(const SOptions& options) : m_oOptions(options)
{
    if (m_oOptions.nBusyCalls < 1)
        m_oOptions.nBusyCalls = 1;
    if (!m_oOptions.bMonitor)
    {
        m_hMutex = g_lockNamedMutex(QStringLiteral("Tarvik.Ovidera.Mutex"));
        ASSERT(m_hMutex);
    }
    takeShellFolders();
    m_bOpened = true;
    m_nOpenResult = initDB();
    if (m_nOpenResult != QLM::REZ_OK)
    {
        LOG(1, "catalogue not opened: %d", m_nOpenResult);
        m_bOpened = false;
        closeAll();
        return;
    }
    // The monitor program applies no exclusion of its own: its scanner reads row 4 at every scan.
    if (!m_oOptions.bMonitor)
        loadExcludedSet();
    startWorkers();
}

COvideraDB::~COvideraDB()
{
    destroy();
    closeAll();
    m_oEngine.clear();
    m_oLibrary.unload();
    g_unlockNamedMutex(m_hMutex);
    m_hMutex = nullptr;
}

int COvideraDB::catalogPath(QString& strPath)
{
    return buildCatalogPath("ov.dat", strPath);
}

int COvideraDB::thumbsPath(QString& strPath)
{
    return buildCatalogPath("thumbs.dat", strPath);
}

int COvideraDB::storagePath(QString& strPath)
{
    return buildCatalogPath("dstorage.dat", strPath);
}

QLM::RESULTS COvideraDB::initDB()
{
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        m_nTransactionLevel = 0;
    }
    m_nComputerFolderId = 0;

    const QString& strLibrary = m_oOptions.strEngineLibrary;
    if (strLibrary.isEmpty() || strLibrary.size() > MAX_PATH_LENGTH)
        return QLM::REZ_DB_NO_PATH;
    if (!m_oLibrary.load(strLibrary))
    {
        LOG(1, "cannot load the engine: %s", qPrintable(m_oLibrary.errorString()));
        return QLM::REZ_DB_NO_LIBRARY;
    }
    if (!m_oEngine.resolve(m_oLibrary))
    {
        m_oLibrary.unload();
        return QLM::REZ_DB_NO_ENTRY;
    }

    if (catalogPath(m_astrPaths[DBC_MAIN]) != 0 || thumbsPath(m_astrPaths[DBC_THUMBS]) != 0 ||
        storagePath(m_astrPaths[DBC_STORAGE]) != 0)
        return QLM::REZ_DB_FILE_FAILED;

    // Each file is judged on its own: a damaged one is set aside and made anew, the others stay as they are.
    // After a run that did not end cleanly every page is checked; otherwise the header, and the engine's
    // answers while the program runs (checkDamage).
    m_lstOpenNotices.clear();
    m_strOpenProblem.clear();
    const bool bCheckDeep = takeRunMarker();
    m_bJudging = true;
    // The catalogue first: one that must be left alone (busy, unreadable, of a later program) leaves every
    // file as it was.
    bool bMadeAnew = false;
    QLM::RESULTS nResult = openCatalog(bCheckDeep, bMadeAnew);
    // Kept for the whole run: a later reopen of the same file did not make it.
    if (bMadeAnew)
        m_bNewDatabase = true;
    if (nResult == QLM::REZ_OK)
        nResult = openStore(DBC_THUMBS, bCheckDeep);
    if (nResult == QLM::REZ_OK)
        nResult = openStore(DBC_STORAGE, bCheckDeep);
    m_bJudging = false;
    if (nResult != QLM::REZ_OK)
        return nResult;
    if (bMadeAnew)
    {
        // Stored thumbnails are filed by picture id: a new catalogue hands the old ids to other pictures.
        CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
        execW(DBC_THUMBS, QStringLiteral("DELETE FROM Thumbs"));
    }
    loadMetadataKeys();
    addQueryIndexes();
    // Left until the catalogue ends cleanly (destroy).
    m_strRunMarker = runMarkerPath(m_oOptions.bMonitor);
    QFile marker(m_strRunMarker);
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    m_bRunMarkerTaken = true;
    return QLM::REZ_OK;
}

QString COvideraDB::runMarkerPath(bool bMonitor)
{
    QString strCatalog;
    if (catalogPath(strCatalog) != 0)
        return QString();
    return QFileInfo(strCatalog).absolutePath() +
           (bMonitor ? QStringLiteral("/imzelwatch.open") : QStringLiteral("/tarimzel.open"));
}

bool COvideraDB::takeRunMarker()
{
    const QString strMarker = runMarkerPath(m_oOptions.bMonitor);
    return !strMarker.isEmpty() && QFileInfo::exists(strMarker);
}

COvideraDB::FILE_STATE COvideraDB::judgeFile(DB_CONNECTION eConnection, bool bCheckDeep)
{
    const auto stateOf = [](int nResult)
    {
        const int nPrimary = nResult & 0xff;
        return nPrimary == SQLITE_NOTADB || nPrimary == SQLITE_CORRUPT ? FS_DAMAGED : FS_UNUSABLE;
    };
    const int nOpened = openConnection(eConnection);
    if (nOpened != SQLITE_OK)
        return stateOf(nOpened);
    qint64 nTables = 0;
    const int nResult =
        execW(eConnection, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, DBREAD::value(nTables));
    if (nResult != SQLITE_OK)
        return stateOf(nResult);
    if ((bCheckDeep || m_abDamageSeen[eConnection]) && !quickCheck(eConnection))
        return m_abDamageFound[eConnection] ? FS_DAMAGED : FS_UNUSABLE;
    return FS_HEALTHY;
}

bool COvideraDB::quickCheck(DB_CONNECTION eConnection)
{
    QStringList lstAnswer;
    const int nResult = execW(eConnection, QStringLiteral("PRAGMA quick_check"), {},
                              [&lstAnswer](const CDBRow& row)
                              {
                                  lstAnswer << row.toText(0);
                                  return lstAnswer.size() < 5 ? 0 : 1;
                              });
    const int nPrimary = nResult & 0xff;
    const bool bSound = nResult == SQLITE_OK && lstAnswer == QStringList{QStringLiteral("ok")};
    // Busy or out of memory says nothing about the file.
    m_abDamageFound[eConnection] = !bSound && (nResult == SQLITE_OK || nResult == SQLITE_ABORT ||
                                               nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB);
    if (!bSound)
        qCritical("catalogue file %s failed its check (%d): %s", qPrintable(m_astrPaths[eConnection]), nResult,
                  qPrintable(lstAnswer.join(QStringLiteral("; "))));
    return bSound;
}

QString COvideraDB::setAsideFile(DB_CONNECTION eConnection)
{
    closeConnection(eConnection);
    const QString& strPath = m_astrPaths[eConnection];
    const QString strStamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString strBackup = strPath + QStringLiteral(".bak-") + strStamp;
    for (int n = 2; QFileInfo::exists(strBackup) || QFileInfo(strBackup).isSymLink(); ++n)
        strBackup = strPath + QStringLiteral(".bak-") + strStamp + QLatin1Char('-') + QString::number(n);
    // Never deleted: the user may want it back, or someone may mend it.
    if (!QFile::rename(strPath, strBackup))
    {
        qCritical("cannot set the catalogue file %s aside", qPrintable(strPath));
        return QString();
    }
    // The log and the shared index belong to the old file; left in place they would be played into the new one.
    for (const char* szCompanion : {"-wal", "-shm", "-journal"})
    {
        const QString strCompanion = strPath + QLatin1String(szCompanion);
        if (QFileInfo::exists(strCompanion) && !QFile::rename(strCompanion, strBackup + QLatin1String(szCompanion)))
            QFile::remove(strCompanion);
    }
    qCritical("catalogue file %s set aside as %s", qPrintable(strPath), qPrintable(strBackup));
    m_abDamageSeen[eConnection] = false;
    m_abDamageFound[eConnection] = false;
    return strBackup;
}

QLM::RESULTS COvideraDB::openStore(DB_CONNECTION eConnection, bool bCheckDeep)
{
    const FILE_STATE eState = judgeFile(eConnection, bCheckDeep);
    if (eState == FS_UNUSABLE)
    {
        m_strOpenProblem = QStringLiteral("Не удаётся открыть файл каталога «%1»: он недоступен или занят. Файлы "
                                          "каталога оставлены без изменений.")
                               .arg(QDir::toNativeSeparators(m_astrPaths[eConnection]));
        return QLM::REZ_DB_FILE_FAILED;
    }
    if (eState == FS_DAMAGED)
    {
        const QString strBackup = setAsideFile(eConnection);
        if (strBackup.isEmpty())
        {
            m_strOpenProblem = QStringLiteral("Файл каталога «%1» повреждён, и его не удаётся отложить.")
                                   .arg(QDir::toNativeSeparators(m_astrPaths[eConnection]));
            return QLM::REZ_DB_FILE_FAILED;
        }
        // Thumbnails are made again from the pictures: nothing for the user to hear of.
        if (eConnection == DBC_STORAGE)
            m_lstOpenNotices << QStringLiteral("Файл настроек каталога «%1» был повреждён и отложен как «%2». "
                                               "Настройки, папки поиска и исключённые папки начаты заново.")
                                    .arg(QDir::toNativeSeparators(m_astrPaths[eConnection]),
                                         QDir::toNativeSeparators(strBackup));
        if (openConnection(eConnection) != SQLITE_OK)
            return QLM::REZ_DB_FILE_FAILED;
    }
    const QString strCreate =
        eConnection == DBC_THUMBS
            ? QStringLiteral("CREATE TABLE IF NOT EXISTS Thumbs (ID INTEGER PRIMARY KEY, Width INTEGER DEFAULT 0, "
                             "Height INTEGER DEFAULT 0, ThumbOption INTEGER DEFAULT 0, Thumb BLOB)")
            : QStringLiteral("CREATE TABLE IF NOT EXISTS DataStorage (ID INTEGER PRIMARY KEY, ValueSize INTEGER "
                             "DEFAULT 0, Value BLOB)");
    if (execW(eConnection, strCreate) != SQLITE_OK)
        return QLM::REZ_DB_FILE_FAILED;
    return QLM::REZ_OK;
}

QLM::RESULTS COvideraDB::openCatalog(bool bCheckDeep, bool& bMadeAnew)
{
    const QString& strPath = m_astrPaths[DBC_MAIN];
    const QString strShown = QDir::toNativeSeparators(strPath);
    const QFileInfo catalogFile(strPath);
    const bool bExisted = catalogFile.exists() || catalogFile.isSymLink();
    CATALOG_STATE eState = CS_EMPTY;
    if (bExisted)
    {
        const FILE_STATE eFile = judgeFile(DBC_MAIN, bCheckDeep);
        if (eFile == FS_UNUSABLE)
        {
            m_strOpenProblem = QStringLiteral("Не удаётся открыть каталог «%1»: файл недоступен или занят другой "
                                              "программой. Файлы каталога оставлены без изменений.")
                                   .arg(strShown);
            return QLM::REZ_DB_FILE_FAILED;
        }
        eState = eFile == FS_DAMAGED ? CS_REBUILD : catalogState();
        if (eState == CS_UNUSABLE)
        {
            m_strOpenProblem = QStringLiteral("Не удаётся прочитать каталог «%1»: файл занят другой программой. "
                                              "Файлы каталога оставлены без изменений.")
                                   .arg(strShown);
            return QLM::REZ_DB_FILE_FAILED;
        }
        // Another program that holds the file would keep writing into what we set aside.
        if (eState == CS_REBUILD && eFile == FS_HEALTHY && !lockForRebuild())
        {
            m_strOpenProblem = QStringLiteral("Файл «%1» не является каталогом, и его держит другая программа. Файлы "
                                              "оставлены без изменений.")
                                   .arg(strShown);
            return QLM::REZ_DB_FILE_FAILED;
        }
        if (eState == CS_REBUILD)
        {
            const QString strBackup = setAsideFile(DBC_MAIN);
            if (strBackup.isEmpty())
            {
                m_strOpenProblem = QStringLiteral("Каталог «%1» повреждён, и его не удаётся отложить.").arg(strShown);
                return QLM::REZ_DB_FILE_FAILED;
            }
            m_lstOpenNotices << QStringLiteral("Каталог «%1» был повреждён и отложен как «%2». Создан новый каталог: "
                                               "папки с фотографиями будут прочитаны заново, а альбомы, метки и "
                                               "оценки остались в отложенном файле.")
                                    .arg(strShown, QDir::toNativeSeparators(strBackup));
            eState = CS_EMPTY;
        }
    }
    if (eState == CS_EMPTY)
    {
        const QLM::RESULTS nCreated = createCatalog();
        if (nCreated != QLM::REZ_OK)
        {
            m_strOpenProblem = QStringLiteral("Не удаётся создать каталог «%1».").arg(strShown);
            return nCreated;
        }
        bMadeAnew = true;
    }

    const int nVersion = schemaVersion();
    if (nVersion > currentSchemaVersion())
    {
        m_strOpenProblem =
            QStringLiteral("Каталог «%1» записан более новой версией программы (версия схемы %2, эта программа знает "
                           "версии до %3). Файл оставлен без изменений: установите новую версию программы.")
                .arg(strShown)
                .arg(nVersion)
                .arg(currentSchemaVersion());
        return COvideraDB::REZ_DB_NEWER_SCHEMA;
    }
    const QLM::RESULTS nUpgraded = upgradeSchema(nVersion);
    if (nUpgraded != QLM::REZ_OK)
        return nUpgraded;
    if (!repairSmallTables())
    {
        m_strOpenProblem = QStringLiteral("Не удаётся записать в каталог «%1».").arg(strShown);
        return QLM::REZ_DB_SCHEMA_FAILED;
    }
    return QLM::REZ_OK;
}

int COvideraDB::openConnection(DB_CONNECTION eConnection)
{
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
    if (m_apConnections[eConnection])
        return SQLITE_OK;
    if (!m_oEngine.open)
        return SQLITE_MISUSE;
    sqlite3* pDb = nullptr;
    int nResult = m_oEngine.open(QFile::encodeName(m_astrPaths[eConnection]).constData(), &pDb);
    if (nResult == SQLITE_OK && eConnection == DBC_MAIN)
        nResult = registerFunctions(pDb);
    if (nResult == SQLITE_OK)
        nResult = setJournal(pDb);
    if (nResult != SQLITE_OK)
    {
        LOG(1, "cannot open %s: %d", qPrintable(m_astrPaths[eConnection]), nResult);
        if (pDb)
            m_oEngine.close(pDb);
        return nResult;
    }
    m_apConnections[eConnection] = pDb;
    return SQLITE_OK;
}

int COvideraDB::setJournal(sqlite3* pDb)
{
    // Write-ahead logging: readers never wait for a writer, and a commit is one append to the log that a
    // killed process cannot undo. With it, NORMAL syncs only when the log is copied back into the file, so
    // a commit costs no flush to the disk; what a power cut may take is the last commits, never the file.
    // Both programs open the files so; the mode is stored in the file and holds for every connection.
    QString strMode;
    int nResult = SQLITE_OK;
    const auto runPragma = [&](const char* szSql, const FRowReader& fnReader)
    {
        sqlite3_stmt* pStatement = nullptr;
        nResult = m_oEngine.prepare_v2(pDb, szSql, -1, &pStatement, nullptr);
        while (nResult == SQLITE_OK)
        {
            const int nStep = m_oEngine.step(pStatement);
            if (nStep == SQLITE_ROW)
            {
                if (fnReader)
                    fnReader(CDBRow(m_oEngine, pStatement));
                continue;
            }
            if (nStep != SQLITE_DONE)
                nResult = nStep;
            break;
        }
        if (pStatement)
            m_oEngine.finalize(pStatement);
    };
    // Another program may be turning the file over to the log just now.
    m_oEngine.busy_timeout(pDb, busyBudgetMs());
    if (m_oOptions.bLegacyJournal)
    {
        runPragma("PRAGMA journal_mode=DELETE", DBREAD::value(strMode));
        if (nResult == SQLITE_OK)
            runPragma("PRAGMA synchronous=FULL", {});
        m_oEngine.busy_timeout(pDb, 0);
        return nResult;
    }
    runPragma("PRAGMA journal_mode=WAL", DBREAD::value(strMode));
    if (nResult == SQLITE_OK && strMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        LOG(1, "the catalogue runs without its log: %s", qPrintable(strMode));
    if (nResult == SQLITE_OK)
        runPragma("PRAGMA synchronous=NORMAL", {});
    m_oEngine.busy_timeout(pDb, 0);
    return nResult;
}

void COvideraDB::closeConnection(DB_CONNECTION eConnection)
{
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
    // The engine refuses to close a connection whose statements are not finalised.
    dropKeptStatements(eConnection);
    if (m_apConnections[eConnection])
        VERIFY(m_oEngine.close(m_apConnections[eConnection]) == SQLITE_OK);
    m_apConnections[eConnection] = nullptr;
}

void COvideraDB::closeAll()
{
    closeConnection(DBC_MAIN);
    closeConnection(DBC_THUMBS);
    closeConnection(DBC_STORAGE);
}

namespace
{
// Milliseconds of a monotonic clock, for the busy budget.
qint64 monotonicMs()
{
    static QElapsedTimer s_clock = []
    {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return s_clock.elapsed();
}

// The pause between two attempts of a statement that met another program's lock: short at first, as the
// other program's writes are short, then at most 100 ms.
int busyPauseMs(int nAttempt)
{
    static const int s_anPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
    return nAttempt < int(std::size(s_anPauses)) ? s_anPauses[nAttempt] : 100;
}

// Engine results that mean the file itself refused the write (as opposed to a statement the engine
// rejected, such as a constraint): what a user must hear of.
bool isStorageFailure(int nResult)
{
    switch (nResult & 0xff)
    {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}
} // namespace

int COvideraDB::busyBudgetMs() const
{
    return int(qMin<qint64>(qint64(m_oOptions.nBusyCalls) * m_oOptions.nBusySleepMs, INT_MAX));
}

COvideraDB::SKeptStatement* COvideraDB::keptStatement(DB_CONNECTION eConnection, const char* pszSql, int nBytes,
                                                      const char** ppszTail, sqlite3_stmt** ppStatement, int* pnResult)
{
    *ppStatement = nullptr;
    *pnResult = SQLITE_OK;
    std::map<QByteArray, SKeptStatement>& mapKept = m_aKeptStatements[eConnection];
    // Looked up without copying the text.
    const auto it = mapKept.find(QByteArray::fromRawData(pszSql, nBytes));
    if (it != mapKept.end() && !it->second.bInUse)
    {
        *ppStatement = it->second.pStatement;
        *ppszTail = pszSql + nBytes;
        return &it->second;
    }
    ++m_nStatementsCompiled;
    *pnResult = m_oEngine.prepare_v2(m_apConnections[eConnection], pszSql, nBytes, ppStatement, ppszTail);
    if (*pnResult != SQLITE_OK || !*ppStatement || it != mapKept.end() || !isBlank(*ppszTail, pszSql + nBytes))
        return nullptr;
    if (int(mapKept.size()) >= STATEMENT_CACHE_SIZE)
    {
        // The one used longest ago goes (never one in use: its caller is still stepping it).
        auto itOldest = mapKept.end();
        for (auto itKept = mapKept.begin(); itKept != mapKept.end(); ++itKept)
            if (!itKept->second.bInUse &&
                (itOldest == mapKept.end() || itKept->second.nLastUse < itOldest->second.nLastUse))
                itOldest = itKept;
        if (itOldest == mapKept.end())
            return nullptr;
        m_oEngine.finalize(itOldest->second.pStatement);
        mapKept.erase(itOldest);
    }
    SKeptStatement& kept = mapKept[QByteArray(pszSql, nBytes)];
    kept.pStatement = *ppStatement;
    return &kept;
}

void COvideraDB::dropKeptStatements(DB_CONNECTION eConnection)
{
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
    for (auto& [baSql, kept] : m_aKeptStatements[eConnection])
    {
        Q_UNUSED(baSql);
        ASSERT(!kept.bInUse);
        m_oEngine.finalize(kept.pStatement);
    }
    m_aKeptStatements[eConnection].clear();
}

COvideraDB::SStatementCounts COvideraDB::statementCounts() const
{
    return {m_nStatementsRun.load(), m_nStatementsCompiled.load(), m_nStatementsOnGui.load()};
}

int COvideraDB::runPrepared(DB_CONNECTION eConnection, const char* pszSql, int nBytes, const char** ppszTail,
                            bool bWholeText, const SQL_VALUES& values, const FRowReader& fnReader, SStatementRun& state)
{
    sqlite3_stmt* pStatement = nullptr;
    int nResult = SQLITE_OK;
    SKeptStatement* pKept = nullptr;
    if (bWholeText)
        pKept = keptStatement(eConnection, pszSql, nBytes, ppszTail, &pStatement, &nResult);
    else
    {
        ++m_nStatementsCompiled;
        nResult = m_oEngine.prepare_v2(m_apConnections[eConnection], pszSql, nBytes, &pStatement, ppszTail);
    }
    if (nResult != SQLITE_OK || !pStatement)
        return nResult;
    ++m_nStatementsRun;
    if (onGuiThread())
        ++m_nStatementsOnGui;
    if (pKept)
    {
        pKept->bInUse = true;
        pKept->nLastUse = ++m_anStatementClock[eConnection];
    }
    if (!m_oEngine.stmt_readonly(pStatement))
        state.bWrites = true;

    if (!values.isEmpty() && !isBlank(*ppszTail, pszSql + nBytes))
        nResult = SQLITE_MISUSE;
    for (int i = 0; nResult == SQLITE_OK && i < values.size(); ++i)
    {
        const CSqlValue& value = values[i];
        const QByteArray& baBytes = value.bytes();
        switch (value.kind())
        {
        case CSqlValue::SV_NULL:
            nResult = m_oEngine.bind_null(pStatement, i + 1);
            break;
        case CSqlValue::SV_INT:
            nResult = m_oEngine.bind_int(pStatement, i + 1, static_cast<int>(value.number()));
            break;
        case CSqlValue::SV_INT64:
            nResult = m_oEngine.bind_int64(pStatement, i + 1, value.number());
            break;
        case CSqlValue::SV_TEXT:
            nResult =
                m_oEngine.bind_text(pStatement, i + 1, baBytes.constData(), int(baBytes.size()), SQLITE_TRANSIENT);
            break;
        case CSqlValue::SV_BLOB:
            // A null pointer would bind NULL; an empty blob stays an empty blob.
            nResult = m_oEngine.bind_blob(pStatement, i + 1, baBytes.isNull() ? "" : baBytes.constData(),
                                          int(baBytes.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    // A write refused because the transaction it belongs to already failed: nothing may be half applied.
    if (nResult == SQLITE_OK && state.bWrites && state.bRefuseWrites)
        nResult = SQLITE_ABORT;

    while (nResult == SQLITE_OK)
    {
        const int nStep = m_oEngine.step(pStatement);
        if (nStep == SQLITE_ROW)
        {
            state.bRowsDelivered = true;
            if (fnReader && fnReader(CDBRow(m_oEngine, pStatement)) != 0)
            {
                state.bReaderStopped = true;
                nResult = SQLITE_ABORT;
            }
            continue;
        }
        if (nStep == SQLITE_DONE)
            break;
        nResult = nStep;
    }
    if (pKept)
    {
        // Reset at once: a statement left stepped would hold its read snapshot (and the log's checkpoint)
        // until its next use. Its values go too, the blobs among them.
        m_oEngine.reset(pStatement);
        m_oEngine.clear_bindings(pStatement);
        pKept->bInUse = false;
    }
    else
        m_oEngine.finalize(pStatement);
    return nResult;
}

int COvideraDB::exec(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values,
                     const FRowReader& fnReader)
{
    return run(eConnection, baUtf8Sql, values, fnReader, busyBudgetMs());
}

bool COvideraDB::lockForGui(CCriticalSection& rLock, qint64 nGuiDeadline)
{
    // A worker's long work of its own is waited for, as ever; a worker that itself waits for another
    // program would keep the GUI thread as long as that program writes.
    for (;;)
    {
        if (rLock.tryLockFor(10))
            return true;
        if (monotonicMs() >= nGuiDeadline && m_nWaitingForOthers.load() > 0)
            return false;
    }
}

int COvideraDB::textWrites(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql)
{
    // Under the connection's lock (run holds it). Compiled only: nothing steps.
    sqlite3* pDb = m_apConnections[eConnection];
    if (!pDb)
        return -1;
    const char* pszEnd = baUtf8Sql.constData() + baUtf8Sql.size();
    const char* pszSql = baUtf8Sql.constData();
    while (!isBlank(pszSql, pszEnd))
    {
        sqlite3_stmt* pStatement = nullptr;
        const char* pszTail = pszEnd;
        const int nResult = m_oEngine.prepare_v2(pDb, pszSql, int(pszEnd - pszSql), &pStatement, &pszTail);
        if (nResult != SQLITE_OK)
            return -1;
        const bool bWrites = pStatement && !m_oEngine.stmt_readonly(pStatement);
        if (pStatement)
            m_oEngine.finalize(pStatement);
        if (bWrites)
            return 1;
        if (pszTail <= pszSql)
            break;
        pszSql = pszTail;
    }
    return 0;
}

int COvideraDB::run(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values,
                    const FRowReader& fnReader, int nBudgetMs, bool bQuietBusy, bool bWholeBudget, bool bNoQueue)
{
    if (eConnection < DBC_MAIN || eConnection > DBC_STORAGE)
        return SQLITE_MISUSE;
    CCriticalSection& rLock = m_aoLocks[eConnection];
    const qint64 nStart = monotonicMs();
    const qint64 nDeadline = nStart + qMax(nBudgetMs, 0);
    // The GUI thread does not wait minutes for another program: a read tells the user instead, a write
    // that stands alone is left to the writer thread.
    const bool bGui = onGuiThread() && !bWholeBudget;
    const qint64 nGuiDeadline = bGui ? qMin(nDeadline, nStart + qMax(m_oOptions.nGuiBusyMs, 0)) : nDeadline;
    // Nor for a worker of ours that holds the connection while it waits for another program.
    if (!bGui)
        rLock.lock();
    else if (!lockForGui(rLock, nGuiDeadline))
    {
        // Not compiled, so not known to be a read: a statement whose rows nobody reads is kept.
        if (!fnReader && !bNoQueue && !guiInLevel() && nGuiDeadline < nDeadline)
        {
            LOG(1, "the catalogue is held: a statement of the GUI thread waits in the queue");
            enqueueWrite({eConnection, baUtf8Sql, values, {}, {}});
            reportBusy();
            return SQLITE_OK;
        }
        LOG(1, "the catalogue is held: not run on the GUI thread: %.200s", baUtf8Sql.constData());
        if (!fnReader && guiInLevel())
            m_bGuiWritesRefused = true;
        reportBusy();
        return SQLITE_BUSY;
    }
    const bool bMayQueue = bGui && !bNoQueue && !fnReader && !guiInLevel() && rLock.heldByCurrentThread() == 1;
    if (bGui && m_nQueuedWrites.load() > 0 && !guiInLevel())
    {
        // Earlier writes of the GUI thread wait for the other program: a write joins them, so that the
        // order holds, and a read waits for them, so that it sees them.
        // A statement without a reader shows nothing but its effect: one the engine cannot compile now is
        // taken for a write.
        if (bMayQueue && textWrites(eConnection, baUtf8Sql) != 0)
        {
            rLock.unlock();
            enqueueWrite({eConnection, baUtf8Sql, values, {}, {}});
            return SQLITE_OK;
        }
        // Waiting while holding a lock the writer may need would only stall both: then it answers at once.
        bool bWritten = false;
        if (rLock.heldByCurrentThread() == 1 && !m_bQueueWaitGaveUp.load())
        {
            rLock.unlock();
            bWritten = waitForQueue(int(qMax<qint64>(nGuiDeadline - monotonicMs(), 0)));
            rLock.lock();
            if (!bWritten)
                m_bQueueWaitGaveUp = true;
        }
        if (!bWritten)
        {
            rLock.unlock();
            LOG(1, "the GUI thread's changes wait for the catalogue; not run: %.200s", baUtf8Sql.constData());
            reportBusy();
            return SQLITE_BUSY;
        }
    }
    const char* pszBegin = baUtf8Sql.constData();
    const char* pszEnd = pszBegin + baUtf8Sql.size();
    const char* pszSql = pszBegin;
    SStatementRun state;
    // A pair of the GUI thread's own that gave up for another program writes nothing more.
    state.bRefuseWrites =
        eConnection != DBC_STORAGE && (transactionDoomed() || (m_bGuiWritesRefused.load() && onGuiThread()));
    int nResult = SQLITE_OK;
    int nAttempt = 0;
    bool bGaveUp = false;
    sqlite3* pDb = nullptr;
    while (nResult == SQLITE_OK && !isBlank(pszSql, pszEnd))
    {
        pDb = m_apConnections[eConnection];
        if (!pDb)
        {
            nResult = SQLITE_MISUSE;
            break;
        }
        // The wait for another program's lock happens here, not in the engine, so that it can give up when
        // the owner asks (abandonBusyWaits). Where nobody above this call holds the connection's lock, it
        // is let go between the attempts, so that the other threads keep reading meanwhile; where a
        // caller's sequence holds it, it stays held.
        const bool bMayLetGo = rLock.heldByCurrentThread() == 1;
        m_oEngine.busy_timeout(pDb, 0);
        const char* pszTail = pszEnd;
        const SStatementRun before = state;
        nResult = runPrepared(eConnection, pszSql, int(pszEnd - pszSql), &pszTail, pszSql == pszBegin, values, fnReader,
                              state);
        if (nResult == SQLITE_BUSY && m_bAbandonWaits)
            bGaveUp = true;
        else if (nResult == SQLITE_BUSY && !state.bRowsDelivered)
        {
            const qint64 nNow = monotonicMs();
            // (A budget no longer than the GUI thread's own would fail the writer thread as well.)
            if (bMayQueue && nNow >= nGuiDeadline && nGuiDeadline < nDeadline &&
                (state.bWrites || textWrites(eConnection, QByteArray::fromRawData(pszSql, int(pszEnd - pszSql))) != 0))
            {
                // Nothing of this statement was written: it and the rest of the text go to the writer
                // thread, which makes them before any later write of the GUI thread.
                rLock.unlock();
                LOG(1, "the catalogue is busy: a write of the GUI thread waits in the queue");
                enqueueWrite({eConnection, QByteArray(pszSql, int(pszEnd - pszSql)), values, {}, {}});
                reportBusy();
                return SQLITE_OK;
            }
            // The GUI thread waits its own bound whatever the statement: a caller that needs the answer
            // (the lock held above, rows read, a write inside its own level) hears busy then.
            if (nNow < nGuiDeadline)
            {
                if (nAttempt == 0)
                    LOG(1, "the catalogue is busy: waiting for another program (%s)",
                        qPrintable(QFileInfo(m_astrPaths[eConnection]).fileName()));
                // Not one row was handed out: the statement can start again from the beginning.
                state = before;
                if (bMayLetGo)
                    rLock.unlock();
                else
                    ++m_nWaitingForOthers; // a GUI call waiting for this lock need not wait for the other program
                QThread::msleep(static_cast<unsigned long>(
                    qBound(qint64(1), qMin<qint64>(busyPauseMs(nAttempt++), nDeadline - nNow), qint64(100))));
                if (bMayLetGo)
                    rLock.lock();
                else
                    --m_nWaitingForOthers;
                nResult = SQLITE_OK;
                continue;
            }
        }
        if (pszTail <= pszSql)
            break;
        pszSql = pszTail;
    }
    if (bGui)
    {
        if (nResult == SQLITE_BUSY && !bGaveUp && nGuiDeadline < nDeadline)
        {
            // Given up at the GUI thread's bound: nothing of this statement was written. That is no refused
            // write (nothing is rolled back, not even another thread's transaction), and a pair of the
            // GUI thread's own that it belongs to goes on without writing anything more.
            bQuietBusy = true;
            // (A statement whose rows nobody reads is taken for a write: one the engine could not even
            // compile for the lock is not known to be a read.)
            if ((state.bWrites || !fnReader) && guiInLevel())
                m_bGuiWritesRefused = true;
            LOG(1, "the catalogue is busy: given up on the GUI thread: %.200s", baUtf8Sql.constData());
        }
        if (nResult == SQLITE_BUSY)
            reportBusy();
        else if (nResult == SQLITE_OK && m_nQueuedWrites.load() == 0)
            m_bBusyReported = false;
    }
    if (bGaveUp)
    {
        // Nothing of it was done and nothing else is undone: its caller does it again after the pause.
        LOG(1, "the catalogue is busy: gave up waiting, a pause was asked: %.200s", baUtf8Sql.constData());
    }
    else if (nResult != SQLITE_OK && !state.bReaderStopped && !(bQuietBusy && nResult == SQLITE_BUSY))
        statementFailed(eConnection, nResult, pDb ? QString::fromUtf8(m_oEngine.errmsg(pDb)) : QString(), baUtf8Sql,
                        state.bWrites);
    else if (nResult == SQLITE_OK && state.bWrites && eConnection == DBC_MAIN)
        afterWrite();
    rLock.unlock();
    return nResult;
}

void COvideraDB::statementFailed(DB_CONNECTION eConnection, int nResult, const QString& strEngineMessage,
                                 const QByteArray& baSql, bool bWrites)
{
    LOG(1, "statement failed (%d, %s): %.200s", nResult, qPrintable(strEngineMessage), baSql.constData());
    if ((nResult & 0xff) == SQLITE_CORRUPT || (nResult & 0xff) == SQLITE_NOTADB)
        checkDamage(eConnection);
    if (!bWrites || nResult == SQLITE_ABORT || !isStorageFailure(nResult))
        return;
    // A write the file refused is always logged, whatever the log switch, with what the engine said.
    qCritical("catalogue write failed in %s (%d): %s", qPrintable(m_astrPaths[eConnection]), nResult,
              qPrintable(strEngineMessage));
    if (eConnection != DBC_STORAGE)
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (m_nTransactionLevel > 0 && !m_bTransactionFailed)
        {
            // The whole open transaction goes back, so that no later commit makes half of it durable.
            m_bTransactionFailed = true;
            rollbackOpenTransactions();
        }
    }
    reportWriteFailure(eConnection, strEngineMessage);
}

void COvideraDB::checkDamage(DB_CONNECTION eConnection)
{
    // Once per file and run; while opening, the files are judged by the opening itself.
    if (m_abDamageSeen[eConnection].exchange(true) || m_bJudging)
        return;
    if (quickCheck(eConnection) || !m_abDamageFound[eConnection])
        return;
    // The file stays in use for this run (the program cannot swap a catalogue under its views); the run
    // marker stays behind, so the next start checks it again and sets it aside.
    if (eConnection == DBC_THUMBS || m_bDamageReported.exchange(true))
        return;
    const QString strMessage =
        QStringLiteral("Файл каталога «%1» повреждён. При следующем запуске программы он будет отложен рядом с "
                       "собой, а вместо него создан новый; изменения, сделанные сейчас, могут не сохраниться.")
            .arg(QDir::toNativeSeparators(m_astrPaths[eConnection]));
    FProblemReporter fnReporter;
    {
        std::lock_guard<std::mutex> locker(m_oReporterLock);
        fnReporter = m_fnReporter;
    }
    if (fnReporter)
        fnReporter(strMessage);
}

QString COvideraDB::openProblem() const
{
    if (!m_strOpenProblem.isEmpty())
        return m_strOpenProblem;
    switch (m_nOpenResult)
    {
    case QLM::REZ_OK:
        return QString();
    case QLM::REZ_DB_NO_PATH:
    case QLM::REZ_DB_NO_LIBRARY:
    case QLM::REZ_DB_NO_ENTRY:
        return QStringLiteral("Не удаётся загрузить библиотеку SQLite «%1». Каталог не открыт, его файлы не тронуты.")
            .arg(m_oOptions.strEngineLibrary);
    case QLM::REZ_DB_FILE_FAILED:
        return QStringLiteral(
            "Не удаётся открыть файлы каталога: папка данных недоступна или путь к ней слишком длинный.");
    default:
        return QStringLiteral("Не удаётся создать каталог.");
    }
}

void COvideraDB::reportWriteFailure(DB_CONNECTION eConnection, const QString& strEngineMessage)
{
    // Once per run: a failing disk would otherwise bury the user under boxes.
    if (m_bWriteFailureReported.exchange(true))
        return;
    const QString strMessage =
        QStringLiteral("Не удалось сохранить изменения в файле каталога «%1»: %2. Последнее изменение не сохранено; "
                       "проверьте, есть ли место на диске и доступен ли файл для записи.")
            .arg(QDir::toNativeSeparators(m_astrPaths[eConnection]), strEngineMessage);
    FProblemReporter fnReporter;
    {
        std::lock_guard<std::mutex> locker(m_oReporterLock);
        fnReporter = m_fnReporter;
    }
    if (fnReporter)
        fnReporter(strMessage);
}

bool COvideraDB::onGuiThread()
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp && QThread::currentThread() == pApp->thread();
}

void COvideraDB::reportBusy()
{
    // Once for a spell of busy answers: the views that asked show what they have meanwhile.
    if (m_bBusyReported.exchange(true))
        return;
    LOG(1, "the catalogue is busy: the GUI thread did not wait for it");
    FProblemReporter fnReporter;
    {
        std::lock_guard<std::mutex> locker(m_oReporterLock);
        fnReporter = m_fnReporter;
    }
    if (fnReporter)
        fnReporter(QStringLiteral("Каталог занят другой программой. Повторите позже."));
}

void COvideraDB::setProblemReporter(FProblemReporter fnReporter)
{
    std::lock_guard<std::mutex> locker(m_oReporterLock);
    m_fnReporter = std::move(fnReporter);
}

int COvideraDB::execW(DB_CONNECTION eConnection, const QString& strSql, const SQL_VALUES& values,
                      const FRowReader& fnReader)
{
    const QByteArray baSql = strSql.toUtf8();
    if (baSql.isEmpty())
        return SQLITE_ERROR;
    return exec(eConnection, baSql, values, fnReader);
}

qint64 COvideraDB::insertW(DB_CONNECTION eConnection, const QString& strSql, const SQL_VALUES& values)
{
    if (eConnection < DBC_MAIN || eConnection > DBC_STORAGE)
        return 0;
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
    if (execW(eConnection, strSql, values) != SQLITE_OK)
        return 0;
    sqlite3* pDb = m_apConnections[eConnection];
    if (!pDb || m_oEngine.changes(pDb) < 1)
        return 0;
    return m_oEngine.last_insert_rowid(pDb);
}

// ---- Transactions ----
//
// The counted levels are shared by every thread of the process, as the connections are. A level is open
// only while some caller is inside a begin/end pair: the outermost end commits. Two rules keep a user's
// change from waiting in another thread's long transaction: a thread whose own pairs are all closed, or
// that writes outside any pair of its own, commits what the open transaction holds before its call returns;
// and no transaction stays open longer than c_nTransactionAgeMs.

namespace
{
constexpr quint32 c_nTransactionAgeMs = 2000;
} // namespace

bool COvideraDB::transactionDoomed()
{
    // No lock: run() asks it while holding the lock of its connection, and the thumbnail store's lock is
    // never followed by the main lock. On the main connection the caller holds the main lock already.
    return m_nTransactionLevel.load() > 0 && m_bTransactionFailed.load();
}

bool COvideraDB::isTransactionOpen(DB_CONNECTION eConnection)
{
    sqlite3* pDb = m_apConnections[eConnection];
    return pDb && !m_oEngine.get_autocommit(pDb);
}

int COvideraDB::beginOpenTransactions(int nBudgetMs, bool bQuietBusy)
{
    // BEGIN IMMEDIATE takes the write lock at once: a reader that became a writer while another program
    // writes would get a busy answer that no waiting can cure.
    const int nBudget = nBudgetMs < 0 ? busyBudgetMs() : nBudgetMs;
    int nFirstFailure = SQLITE_OK;
    for (const DB_CONNECTION eConnection : {DBC_MAIN, DBC_THUMBS})
    {
        CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
        if (!m_apConnections[eConnection] || isTransactionOpen(eConnection))
            continue;
        const int nResult = run(eConnection, "BEGIN IMMEDIATE TRANSACTION", {}, {}, nBudget, bQuietBusy, true);
        if (nResult != SQLITE_OK && nFirstFailure == SQLITE_OK)
            nFirstFailure = nResult;
    }
    m_nTransactionBegun = g_tickCount();
    if (nFirstFailure == SQLITE_OK)
        m_bBeginAgainDue = false;
    return nFirstFailure;
}

bool COvideraDB::commitOpenTransactions()
{
    bool bOk = true;
    for (const DB_CONNECTION eConnection : {DBC_MAIN, DBC_THUMBS})
    {
        CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
        if (isTransactionOpen(eConnection))
            bOk = execW(eConnection, QStringLiteral("COMMIT TRANSACTION")) == SQLITE_OK && bOk;
    }
    if (!bOk)
    {
        // A commit that failed leaves its transaction open: it goes back whole.
        m_bTransactionFailed = m_nTransactionLevel > 0;
        rollbackOpenTransactions();
    }
    return bOk;
}

void COvideraDB::rollbackOpenTransactions()
{
    for (const DB_CONNECTION eConnection : {DBC_MAIN, DBC_THUMBS})
    {
        CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
        if (isTransactionOpen(eConnection))
        {
            sqlite3* pDb = m_apConnections[eConnection];
            char* pszError = nullptr;
            m_oEngine.exec(pDb, "ROLLBACK TRANSACTION", nullptr, nullptr, &pszError);
            if (pszError)
                m_oEngine.free(pszError);
        }
    }
}

int& COvideraDB::threadLevel()
{
    return m_mapThreadLevels[std::this_thread::get_id()];
}

bool COvideraDB::beginTransaction()
{
    if (onGuiThread())
        return beginGuiTransaction();
    return beginLevel(busyBudgetMs(), false) == 1;
}

bool COvideraDB::beginGuiTransaction()
{
    // Inside a refused pair every begin is refused too: the pair writes nothing.
    if (m_nGuiRefusedLevels.load() > 0)
    {
        ++m_nGuiRefusedLevels;
        ++m_nGuiLevels;
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    const qint64 nBound = qMin(m_oOptions.nGuiBusyMs, busyBudgetMs());
    // The GUI thread's earlier changes that wait in the queue come first (the writer needs the main lock,
    // so with a caller above holding it they cannot come first: then the pair is refused).
    bool bQueueEmpty = guiInLevel() || m_nQueuedWrites.load() == 0;
    if (!bQueueEmpty && m_aoLocks[DBC_MAIN].heldByCurrentThread() == 0)
        bQueueEmpty = waitForQueue(int(nBound));
    const int nBegun = bQueueEmpty ? beginLevel(qMax<qint64>(nBound - waited.elapsed(), 0), true) : -1;
    if (nBegun >= 0)
        return nBegun == 1;
    LOG(1, "the catalogue is busy: a transaction of the GUI thread is refused");
    ++m_nGuiRefusedLevels;
    ++m_nGuiLevels;
    m_bGuiWritesRefused = true;
    reportBusy();
    return false;
}

int COvideraDB::beginLevel(qint64 nBudgetMs, bool bGiveUpWhenBusy)
{
    CCriticalSection& rMain = m_aoLocks[DBC_MAIN];
    const qint64 nDeadline = monotonicMs() + qMax<qint64>(nBudgetMs, 0);
    bool bGaveUp = false;
    // On the GUI thread within the budget also where a worker of ours holds the connection while it waits
    // for another program.
    if (!bGiveUpWhenBusy || !onGuiThread())
        rMain.lock();
    else if (!lockForGui(rMain, nDeadline))
        return -1;
    if (bGiveUpWhenBusy && m_nTransactionLevel > 0 && m_bBeginAgainDue &&
        beginOpenTransactions(int(qMax<qint64>(nDeadline - monotonicMs(), 0)), true) == SQLITE_BUSY)
    {
        // The level it would join has no transaction and another program holds the file: made now, the
        // change would be written statement by statement, each waiting on its own.
        rollbackOpenTransactions();
        rMain.unlock();
        return -1;
    }
    for (int nAttempt = 0; m_nTransactionLevel == 0; ++nAttempt)
    {
        // Only the level's first begin starts a transaction; it waits for another program's write with
        // the lock let go, unless a caller above holds it.
        m_bTransactionFailed = false;
        sqlite3* pDb = m_apConnections[DBC_MAIN];
        if (!pDb)
            break;
        const bool bMayLetGo = rMain.heldByCurrentThread() == 1;
        // A busy attempt is no failure yet: only the last one is reported, and only by a caller that does not
        // keep its change for later.
        int nResult = run(DBC_MAIN, "BEGIN IMMEDIATE TRANSACTION", {}, {},
                          bMayLetGo ? 0 : int(qMax<qint64>(nDeadline - monotonicMs(), 0)), true, true);
        if (nResult == SQLITE_BUSY && m_bAbandonWaits)
        {
            // Given up for a pause: the level is counted and not failed, so that nothing refuses the
            // writes of its other callers; its own caller hears false and does its work again later.
            bGaveUp = true;
            break;
        }
        if (nResult == SQLITE_BUSY && bMayLetGo && monotonicMs() < nDeadline)
        {
            if (nAttempt == 0)
                LOG(1, "the catalogue is busy: waiting for another program to begin a transaction");
            rMain.unlock();
            QThread::msleep(static_cast<unsigned long>(qBound(1, busyPauseMs(nAttempt), 100)));
            rMain.lock();
            continue;
        }
        if (nResult == SQLITE_OK)
        {
            nResult = beginOpenTransactions(int(qMax<qint64>(nDeadline - monotonicMs(), 0)), true);
            if (nResult != SQLITE_OK)
                rollbackOpenTransactions();
        }
        if (nResult == SQLITE_BUSY && bGiveUpWhenBusy)
        {
            // Nothing was begun or written: the caller keeps the whole change for later.
            rMain.unlock();
            return -1;
        }
        // The level is counted all the same, so that its end pairs; its writes are refused.
        if (nResult != SQLITE_OK)
        {
            if (nResult == SQLITE_BUSY)
                statementFailed(DBC_MAIN, nResult, QStringLiteral("database is locked"),
                                QByteArrayLiteral("BEGIN IMMEDIATE TRANSACTION"), true);
            m_bTransactionFailed = true;
        }
        break;
    }
    ++m_nTransactionLevel;
    ++threadLevel();
    if (onGuiThread())
        ++m_nGuiLevels;
    const bool bOk = !m_bTransactionFailed && !bGaveUp;
    rMain.unlock();
    return bOk ? 1 : 0;
}

bool COvideraDB::endTransaction()
{
    if (!onGuiThread())
        return endLevel();
    if (m_nGuiRefusedLevels.load() > 0)
    {
        // A refused pair counts in no level: nothing to commit.
        --m_nGuiRefusedLevels;
        if (--m_nGuiLevels == 0)
            m_bGuiWritesRefused = false;
        return false;
    }
    const bool bRefused = m_bGuiWritesRefused.load();
    const bool bEnded = endLevel();
    if (m_nGuiLevels.load() == 0)
        m_bGuiWritesRefused = false;
    // Some of the pair's writes were not made.
    return bEnded && !bRefused;
}

bool COvideraDB::endLevel()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    // An end without its begin would otherwise make the next begin skip the real BEGIN.
    ASSERT(m_nTransactionLevel > 0);
    if (m_nTransactionLevel <= 0)
        return false;
    int& nThreadLevel = threadLevel();
    if (nThreadLevel > 0)
        --nThreadLevel;
    if (onGuiThread() && m_nGuiLevels.load() > 0)
        --m_nGuiLevels;
    if (nThreadLevel == 0)
        m_mapThreadLevels.erase(std::this_thread::get_id());
    const bool bFailed = m_bTransactionFailed;
    if (--m_nTransactionLevel == 0)
    {
        m_bTransactionFailed = false;
        m_bBeginAgainDue = false;
        if (bFailed)
        {
            rollbackOpenTransactions();
            return false;
        }
        return commitOpenTransactions();
    }
    if (bFailed)
        return false;
    // This thread's own work is complete while another thread's transaction goes on: make it durable now.
    if (m_mapThreadLevels.count(std::this_thread::get_id()) == 0)
        return flushLocked();
    return true;
}

void COvideraDB::afterWrite()
{
    // Under the main lock (run holds it). A write of a thread outside any pair of its own, inside another
    // thread's transaction, is committed before it returns; and a long transaction is cut every 2 s.
    if (m_nTransactionLevel <= 0 || m_bTransactionFailed || m_bFlushing)
        return;
    const bool bOwnPair = m_mapThreadLevels.count(std::this_thread::get_id()) != 0;
    if (!bOwnPair || m_bBeginAgainDue || quint32(g_tickCount() - m_nTransactionBegun) >= c_nTransactionAgeMs)
        flushLocked();
}

bool COvideraDB::flushLocked()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (m_bFlushing)
        return true;
    m_bFlushing = true;
    bool bOk = commitOpenTransactions();
    if (bOk && m_nTransactionLevel > 0)
    {
        if (m_oOptions.fnAfterCut)
            m_oOptions.fnAfterCut();
        // What was written is committed. The GUI thread does not wait minutes for another program to begin
        // the next transaction: the level goes on without one (each write commits as it is made) until a
        // thread that may wait begins it again.
        const bool bGui = onGuiThread();
        const int nResult = beginOpenTransactions(bGui ? qMin(m_oOptions.nGuiBusyMs, busyBudgetMs()) : -1, bGui);
        if (nResult == SQLITE_BUSY && bGui)
        {
            LOG(1, "the catalogue is busy: the GUI thread left the long transaction to begin again later");
            rollbackOpenTransactions();
            m_bBeginAgainDue = true;
        }
        else
            bOk = nResult == SQLITE_OK;
    }
    m_bFlushing = false;
    return bOk;
}

bool COvideraDB::flushTransaction()
{
    return flushLocked();
}

bool COvideraDB::flushIfDue()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (m_nTransactionLevel <= 0 || m_bTransactionFailed ||
        quint32(g_tickCount() - m_nTransactionBegun) < c_nTransactionAgeMs)
        return true;
    return flushLocked();
}

bool COvideraDB::beginTransactionRaw()
{
    // After a pause whose connections were closed, a level that a caller still holds needs its
    // transaction again; without an open level nothing is begun, so that no transaction outlives its
    // caller's pair.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (m_nTransactionLevel > 0 && !m_bTransactionFailed)
        return beginOpenTransactions() == SQLITE_OK;
    return true;
}

void COvideraDB::abandonBusyWaits(bool bAbandon)
{
    m_bAbandonWaits = bAbandon;
}

bool COvideraDB::commitTransactionRaw()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    return commitOpenTransactions();
}

int COvideraDB::transactionLevel()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    return m_nTransactionLevel;
}

void COvideraDB::destroy()
{
    // Closed for new work from here on; what the GUI thread left in the write queue is made first, while
    // the connections are still open.
    m_bOpened = false;
    stopQueueWorker();
    // Also when opening failed: a worker started by hand must not outlive the object.
    stopWorkers();
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        // A level left open by a caller that never ended it: what it wrote is kept.
        if (!m_bTransactionFailed)
            commitOpenTransactions();
        else
            rollbackOpenTransactions();
        m_nTransactionLevel = 0;
        m_bTransactionFailed = false;
        m_mapThreadLevels.clear();
        m_nGuiLevels = 0;
        m_nGuiRefusedLevels = 0;
        m_bGuiWritesRefused = false;
        m_bBeginAgainDue = false;
    }
    closeAll();
    // A clean end; a file found damaged keeps the marker, so that the next start checks and sets it aside.
    const bool bDamaged = m_abDamageFound[DBC_MAIN] || m_abDamageFound[DBC_THUMBS] || m_abDamageFound[DBC_STORAGE];
    if (m_bRunMarkerTaken && !bDamaged)
        QFile::remove(m_strRunMarker);
    m_bRunMarkerTaken = false;
}
