#include "DB/COvideraDB.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "tools/CLogger.h"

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

    // The catalogue is judged before anything is created, so that a catalogue we must not touch (busy,
    // unreadable) leaves every file as it was.
    const QFileInfo catalogFile(m_astrPaths[DBC_MAIN]);
    bool bRebuild = true;
    if (catalogFile.exists() || catalogFile.isSymLink())
    {
        if (openConnection(DBC_MAIN) != SQLITE_OK)
            return QLM::REZ_DB_FILE_FAILED;
        const CATALOG_STATE eState = catalogState();
        if (eState == CS_UNUSABLE)
            return QLM::REZ_DB_FILE_FAILED;
        bRebuild = eState == CS_REBUILD;
        // Another process that holds the old catalogue would keep writing into a file we set aside.
        if (bRebuild && !lockForRebuild())
            return QLM::REZ_DB_FILE_FAILED;
    }

    if (bRebuild)
    {
        closeAll();
        // Nothing of the user's is deleted: the old files stay beside the new ones.
        if (!setAsideFiles())
            return QLM::REZ_DB_FILE_FAILED;
    }

    const QLM::RESULTS nStores = openStores();
    if (nStores != QLM::REZ_OK)
        return nStores;

    if (bRebuild)
    {
        const QLM::RESULTS nCreated = createCatalog();
        if (nCreated != QLM::REZ_OK)
            return nCreated;
    }
    loadMetadataKeys();
    addQueryIndexes();
    beginTransaction();
    return QLM::REZ_OK;
}

QLM::RESULTS COvideraDB::openStores()
{
    if (openConnection(DBC_THUMBS) != SQLITE_OK ||
        execW(DBC_THUMBS, QStringLiteral("CREATE TABLE IF NOT EXISTS Thumbs (ID INTEGER PRIMARY KEY, Width INTEGER "
                                         "DEFAULT 0, Height INTEGER DEFAULT 0, ThumbOption INTEGER DEFAULT 0, "
                                         "Thumb BLOB)")) != SQLITE_OK)
        return QLM::REZ_DB_FILE_FAILED;
    if (openConnection(DBC_STORAGE) != SQLITE_OK ||
        execW(DBC_STORAGE, QStringLiteral("CREATE TABLE IF NOT EXISTS DataStorage (ID INTEGER PRIMARY KEY, "
                                          "ValueSize INTEGER DEFAULT 0, Value BLOB)")) != SQLITE_OK)
        return QLM::REZ_DB_FILE_FAILED;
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

void COvideraDB::closeConnection(DB_CONNECTION eConnection)
{
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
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

bool COvideraDB::waitWhileBusy(int nResult, int& nBusyCalls, int nBudget) const
{
    if (nResult != SQLITE_BUSY)
        return false;
    if (++nBusyCalls >= nBudget)
        return false;
    // The connection's lock stays held: the statement must not be overtaken by another one on it.
    QThread::msleep(static_cast<unsigned long>(m_oOptions.nBusySleepMs));
    return true;
}

int COvideraDB::runPrepared(sqlite3* pDb, const char* pszSql, int nBytes, const char** ppszTail,
                            const SQL_VALUES& values, const FRowReader& fnReader, int& nBusyCalls, int nBudget)
{
    sqlite3_stmt* pStatement = nullptr;
    int nResult;
    do
        nResult = m_oEngine.prepare_v2(pDb, pszSql, nBytes, &pStatement, ppszTail);
    while (waitWhileBusy(nResult, nBusyCalls, nBudget));
    if (nResult != SQLITE_OK || !pStatement)
        return nResult;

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

    bool bRowsDelivered = false;
    while (nResult == SQLITE_OK)
    {
        const int nStep = m_oEngine.step(pStatement);
        if (nStep == SQLITE_ROW)
        {
            bRowsDelivered = true;
            if (fnReader && fnReader(CDBRow(m_oEngine, pStatement)) != 0)
                nResult = SQLITE_ABORT;
            continue;
        }
        if (nStep == SQLITE_DONE)
            break;
        if (waitWhileBusy(nStep, nBusyCalls, nBudget))
        {
            // Before the first row the statement starts again from a clean state (its bindings stay);
            // after rows were handed out it resumes, so that no row is delivered twice.
            if (!bRowsDelivered)
                m_oEngine.reset(pStatement);
            continue;
        }
        nResult = nStep;
    }
    m_oEngine.finalize(pStatement);
    return nResult;
}

int COvideraDB::exec(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values,
                     const FRowReader& fnReader)
{
    return run(eConnection, baUtf8Sql, values, fnReader, m_oOptions.nBusyCalls);
}

int COvideraDB::run(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values,
                    const FRowReader& fnReader, int nBudget)
{
    if (eConnection < DBC_MAIN || eConnection > DBC_STORAGE)
        return SQLITE_MISUSE;
    CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
    sqlite3* pDb = m_apConnections[eConnection];
    if (!pDb)
        return SQLITE_MISUSE;
    const char* pszSql = baUtf8Sql.constData();
    const char* pszEnd = pszSql + baUtf8Sql.size();
    int nBusyCalls = 0;
    int nResult = SQLITE_OK;
    while (nResult == SQLITE_OK && !isBlank(pszSql, pszEnd))
    {
        const char* pszTail = pszEnd;
        nResult = runPrepared(pDb, pszSql, int(pszEnd - pszSql), &pszTail, values, fnReader, nBusyCalls, nBudget);
        if (pszTail <= pszSql)
            break;
        pszSql = pszTail;
    }
    if (nResult != SQLITE_OK && nResult != SQLITE_ABORT)
        LOG(1, "statement failed (%d, %s): %.200s", nResult, m_oEngine.errmsg(pDb), baUtf8Sql.constData());
    return nResult;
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

void COvideraDB::beginTransaction()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (m_nTransactionLevel == 0)
    {
        execW(DBC_MAIN, QStringLiteral("BEGIN TRANSACTION"));
        CCriticalSectionLocker thumbsLocker(&m_aoLocks[DBC_THUMBS]);
        execW(DBC_THUMBS, QStringLiteral("BEGIN TRANSACTION"));
    }
    ++m_nTransactionLevel;
}

void COvideraDB::endTransaction()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    // An end without its begin would otherwise make the next begin skip the real BEGIN.
    ASSERT(m_nTransactionLevel > 0);
    if (m_nTransactionLevel <= 0)
        return;
    if (m_nTransactionLevel-- == 1)
    {
        execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION"));
        CCriticalSectionLocker thumbsLocker(&m_aoLocks[DBC_THUMBS]);
        execW(DBC_THUMBS, QStringLiteral("COMMIT TRANSACTION"));
    }
}

void COvideraDB::beginTransactionRaw()
{
    // Callers begin the open level again after a pause; where the connections were not closed meanwhile
    // (the main program) the level is still open and must not be begun twice.
    const auto beginIfNone = [this](DB_CONNECTION eConnection)
    {
        CCriticalSectionLocker locker(&m_aoLocks[eConnection]);
        sqlite3* pDb = m_apConnections[eConnection];
        if (pDb && m_oEngine.get_autocommit(pDb))
            execW(eConnection, QStringLiteral("BEGIN TRANSACTION"));
    };
    beginIfNone(DBC_MAIN);
    beginIfNone(DBC_THUMBS);
}

void COvideraDB::commitTransactionRaw()
{
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION"));
    }
    CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
    execW(DBC_THUMBS, QStringLiteral("COMMIT TRANSACTION"));
}

int COvideraDB::transactionLevel()
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    return m_nTransactionLevel;
}

void COvideraDB::destroy()
{
    // Also when opening failed: a worker started by hand must not outlive the object.
    stopWorkers();
    m_bOpened = false;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (m_apConnections[DBC_MAIN])
            execW(DBC_MAIN, QStringLiteral("COMMIT TRANSACTION"));
        m_nTransactionLevel = 0;
        CCriticalSectionLocker thumbsLocker(&m_aoLocks[DBC_THUMBS]);
        if (m_apConnections[DBC_THUMBS])
            execW(DBC_THUMBS, QStringLiteral("COMMIT TRANSACTION"));
    }
    closeAll();
}
