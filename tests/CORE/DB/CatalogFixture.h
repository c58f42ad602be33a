#pragma once

// Shared by the catalogue tests: a fresh data folder per test, and a plain second connection that reads
// the files as another program would (autocommit, so it never holds a lock between its statements).

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "DB/COvideraDB.h"
#include "platform/CSharedLibrary.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace tz::test
{
// Every column of every row as text, joined by "|"; NULL reads "NULL".
inline FRowReader allRows(QStringList& lstRows)
{
    return [&lstRows](const CDBRow& row)
    {
        QStringList lstColumns;
        for (int i = 0; i < row.columnCount(); ++i)
            lstColumns << (row.isNull(i) ? QStringLiteral("NULL") : row.toText(i));
        lstRows << lstColumns.join(QLatin1Char('|'));
        return 0;
    };
}

class CRawConnection
{
public:
    explicit CRawConnection(const QString& strPath)
    {
        if (m_oLibrary.load(QString::fromLatin1(COvideraDB::DEFAULT_ENGINE)) && m_oEngine.resolve(m_oLibrary))
            m_oEngine.open(QFile::encodeName(strPath).constData(), &m_pDb);
    }
    ~CRawConnection()
    {
        if (m_pDb)
            m_oEngine.close(m_pDb);
    }

    // The rows of one statement; a failure reads "ERROR <code>".
    QStringList rows(const QString& strSql)
    {
        QStringList lstRows;
        sqlite3_stmt* pStatement = nullptr;
        const QByteArray baSql = strSql.toUtf8();
        int nResult = m_oEngine.prepare_v2(m_pDb, baSql.constData(), -1, &pStatement, nullptr);
        const FRowReader fnReader = allRows(lstRows);
        while (nResult == SQLITE_OK && (nResult = m_oEngine.step(pStatement)) == SQLITE_ROW)
        {
            fnReader(CDBRow(m_oEngine, pStatement));
            nResult = SQLITE_OK;
        }
        if (pStatement)
            m_oEngine.finalize(pStatement);
        if (nResult != SQLITE_DONE)
            lstRows << QStringLiteral("ERROR %1").arg(nResult);
        return lstRows;
    }
    QString value(const QString& strSql)
    {
        const QStringList lstRows = rows(strSql);
        return lstRows.isEmpty() ? QString() : lstRows.last();
    }

private:
    CSharedLibrary m_oLibrary;
    SSqliteEngine m_oEngine;
    sqlite3* m_pDb = nullptr;
};

// What the catalogue tells the user while it lives, from any thread; the reporter goes with it.
class CToldTexts
{
public:
    explicit CToldTexts(COvideraDB& db) : m_db(db)
    {
        m_db.setProblemReporter(
            [this](const QString& strText)
            {
                std::lock_guard<std::mutex> locker(m_oLock);
                m_lstTexts << strText;
            });
    }
    ~CToldTexts() { m_db.setProblemReporter({}); }
    CToldTexts(const CToldTexts&) = delete;
    CToldTexts& operator=(const CToldTexts&) = delete;

    QStringList texts() const
    {
        std::lock_guard<std::mutex> locker(m_oLock);
        return m_lstTexts;
    }

private:
    COvideraDB& m_db;
    mutable std::mutex m_oLock;
    QStringList m_lstTexts;
};

// The catalogue's own file held by a second connection as another program holds it: a write transaction
// begun at once (the test fails when it cannot be), ended by release() or at the end of the scope.
class CHeldCatalogue
{
public:
    CHeldCatalogue() : m_oConnection(path())
    {
        m_bHeld = m_oConnection.rows(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")).isEmpty();
    }
    ~CHeldCatalogue() { release(false); }
    CHeldCatalogue(const CHeldCatalogue&) = delete;
    CHeldCatalogue& operator=(const CHeldCatalogue&) = delete;

    bool isHeld() const { return m_bHeld; }
    CRawConnection& connection() { return m_oConnection; }
    // Ends the transaction, committing or rolling back what the connection wrote in it.
    bool release(bool bCommit)
    {
        if (!m_bHeld)
            return true;
        m_bHeld = false;
        return m_oConnection.rows(bCommit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")).isEmpty();
    }

private:
    static QString path()
    {
        QString strCatalog;
        COvideraDB::catalogPath(strCatalog);
        return strCatalog;
    }

    CRawConnection m_oConnection;
    bool m_bHeld = false;
};

// Each test gets its own empty data folder (XDG_DATA_HOME), so that every catalogue starts from nothing.
class CCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoot = std::make_unique<QTemporaryDir>(processRoot() + QStringLiteral("/catalog-XXXXXX"));
        ASSERT_TRUE(m_pRoot->isValid());
        m_baSavedData = qgetenv("XDG_DATA_HOME");
        setDataFolder(m_pRoot->path() + QStringLiteral("/data"));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_baSavedData); }

    void setDataFolder(const QString& strFolder)
    {
        QDir().mkpath(strFolder);
        qputenv("XDG_DATA_HOME", QFile::encodeName(strFolder));
    }
    QString folder() const { return m_pRoot->path() + QStringLiteral("/data/Tarvik/OV"); }
    QString file(const char* szName) const { return folder() + QLatin1Char('/') + QLatin1String(szName); }
    QStringList folderEntries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Tests use monitor objects unless they are about the named lock.
    static COvideraDB::SOptions options()
    {
        COvideraDB::SOptions o;
        o.bMonitor = true;
        return o;
    }

    static QStringList rows(COvideraDB& db, const QString& strSql,
                            COvideraDB::DB_CONNECTION eConnection = COvideraDB::DBC_MAIN, const SQL_VALUES& values = {})
    {
        QStringList lstRows;
        const int nResult = db.execW(eConnection, strSql, values, allRows(lstRows));
        if (nResult != SQLITE_OK)
            lstRows << QStringLiteral("ERROR %1").arg(nResult);
        return lstRows;
    }
    static QString value(COvideraDB& db, const QString& strSql, const SQL_VALUES& values = {})
    {
        const QStringList lstRows = rows(db, strSql, COvideraDB::DBC_MAIN, values);
        return lstRows.isEmpty() ? QString() : lstRows.last();
    }

    std::unique_ptr<QTemporaryDir> m_pRoot;
    QByteArray m_baSavedData;
};
} // namespace tz::test
