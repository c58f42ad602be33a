#pragma once

// Catalogue rows of picture files made at test time, for the tests of the operations that work on pictures
// already in the catalogue (thumbnails, removal, refresh): the Images row, the file's times and size as
// fields 26, 27 and 21, and optional folder links.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <initializer_list>
#include <memory>

#include "CatalogFixture.h"

#include "DB/COvideraDB.h"
#include "tools/FileTime.h"

namespace tz::test
{
inline void storeFileState(COvideraDB& db, quint64 nId, const QString& strPath)
{
    qint64 nCreation = 0;
    qint64 nLastWrite = 0;
    g_fileTimes(strPath, &nCreation, &nLastWrite);
    const quint64 nSize = quint64(QFileInfo(strPath).size());
    db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_CREATED, QString::number(nCreation), quint64(nCreation));
    db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_MODIFIED, QString::number(nLastWrite), quint64(nLastWrite));
    db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(nSize), nSize);
}

// The new picture's id; 0 when the row could not be written.
inline quint64 addPictureRow(COvideraDB& db, const QString& strPath, std::initializer_list<quint64> folders = {})
{
    const quint64 nId = quint64(
        db.insertW(COvideraDB::DBC_MAIN,
                   QStringLiteral("INSERT INTO Images (OrigFormat, Hash, ShortName, FullPath) VALUES (2, '', ?1, ?2)"),
                   {QFileInfo(strPath).fileName(), strPath}));
    if (nId == 0)
        return 0;
    if (QFileInfo::exists(strPath))
        storeFileState(db, nId, strPath);
    for (const quint64 nFolder : folders)
        db.execW(COvideraDB::DBC_MAIN,
                 QStringLiteral("INSERT INTO FolderList (IDFolder, IDImage, TYPE) VALUES (?1, ?2, 1)"), {nFolder, nId});
    return nId;
}

// Moves the file's last-write time by the seconds, as another program writing it would.
inline bool touchFile(const QString& strPath, int nSeconds)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QDateTime modified = QFileInfo(strPath).lastModified();
    return file.setFileTime(modified.addSecs(nSeconds), QFileDevice::FileModificationTime);
}

// A catalogue of its own per test, with picture files beside its data folder.
class CPictureFilesTest : public CCatalogTest
{
protected:
    void SetUp() override
    {
        CCatalogTest::SetUp();
        m_pDb = std::make_unique<COvideraDB>(options());
        ASSERT_TRUE(m_pDb->isOpened());
    }
    void TearDown() override
    {
        m_pDb.reset();
        CCatalogTest::TearDown();
    }
    QString picturePath(const QString& strName) const { return m_pRoot->path() + QLatin1Char('/') + strName; }

    std::unique_ptr<COvideraDB> m_pDb;
};
} // namespace tz::test
