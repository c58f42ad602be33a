#pragma once

// Catalogue rows written straight through the statement runner, for the tests of the picture query and
// the virtual folders: pictures with their names, dates, sizes and ratings, folders and their links.

#include <QList>

#include <memory>
#include <stack>

#include "CatalogFixture.h"

namespace tz::test
{
// The stack popped empty: the order in which a caller reads it.
inline QList<quint64> popStack(std::stack<quint64>& stack)
{
    QList<quint64> lstIds;
    while (!stack.empty())
    {
        lstIds << stack.top();
        stack.pop();
    }
    return lstIds;
}

inline std::stack<quint64> stackOf(std::initializer_list<quint64> ids)
{
    std::stack<quint64> stack;
    for (quint64 n : ids)
        stack.push(n);
    return stack;
}

class CPictureRowsTest : public CCatalogTest
{
protected:
    void SetUp() override
    {
        CCatalogTest::SetUp();
        // The main program's catalogue: the monitor's reduces the picture query.
        COvideraDB::SOptions o = options();
        o.bMonitor = false;
        m_pDb = std::make_unique<COvideraDB>(o);
        ASSERT_TRUE(m_pDb->isOpened());
    }
    void TearDown() override
    {
        m_pDb.reset();
        CCatalogTest::TearDown();
    }

    COvideraDB& db() { return *m_pDb; }

    void addFolderRow(quint64 nId, const QString& strName, int nType, quint64 nParent)
    {
        ASSERT_EQ(
            db().execW(COvideraDB::DBC_MAIN,
                       QStringLiteral("INSERT INTO FolderNames (ID, Name, TYPE, FullPath) VALUES (?1, ?2, ?3, ' ')"),
                       {nId, strName, nType}),
            SQLITE_OK);
        ASSERT_EQ(db().execW(COvideraDB::DBC_MAIN,
                             QStringLiteral("INSERT INTO FolderTree (IDParent, IDChild) VALUES (?1, ?2)"),
                             {nParent, nId}),
                  SQLITE_OK);
    }
    void link(quint64 nFolder, quint64 nImage, int nType)
    {
        ASSERT_EQ(db().execW(COvideraDB::DBC_MAIN,
                             QStringLiteral("INSERT OR REPLACE INTO FolderList (IDFolder, IDImage, TYPE) "
                                            "VALUES (?1, ?2, ?3)"),
                             {nFolder, nImage, nType}),
                  SQLITE_OK);
    }
    // A picture in a file-system folder; a date or size of 0 writes no row for it.
    void addPicture(quint64 nId, const QString& strName, quint64 nFolder, quint64 nDate, quint64 nSize = 0)
    {
        ASSERT_EQ(db().execW(COvideraDB::DBC_MAIN,
                             QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) VALUES (?1, ?2, ?3)"),
                             {nId, strName, QStringLiteral("/p/%1/%2").arg(nFolder).arg(strName)}),
                  SQLITE_OK);
        if (nFolder)
            link(nFolder, nId, COvideraDB::FT_DESKTOP);
        if (nDate)
            setNumber(nId, QLM::MF_DATE_TAKEN, nDate);
        if (nSize)
            setNumber(nId, QLM::MF_FILE_SIZE, nSize);
    }
    void setNumber(quint64 nId, QLM::METADATA_FIELDS eField, quint64 nValue)
    {
        db().setMetadata(nId, COvideraDB::DBI_IMAGE, eField, QByteArray::number(nValue), nValue);
    }
    void setText(quint64 nId, QLM::METADATA_FIELDS eField, const QString& strText)
    {
        db().setMetadataW(nId, COvideraDB::DBI_IMAGE, eField, strText, 0);
    }
    void rate(quint64 nId) { setNumber(nId, QLM::MF_RATING, 1); }
    void setDimensions(quint64 nId, quint64 nWidth, quint64 nHeight)
    {
        setNumber(nId, QLM::MF_WIDTH, nWidth);
        setNumber(nId, QLM::MF_HEIGHT, nHeight);
    }

    std::unique_ptr<COvideraDB> m_pDb;
};
} // namespace tz::test
