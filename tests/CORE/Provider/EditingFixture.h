#pragma once

// The provider over the process's own catalogue, with picture files made at test time in a folder of the
// test's own, and a record of what the provider asked of the command bus (boxes, folder selections,
// import requests). The catalogue lives as long as the process: every test uses names of its own.

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "platform/Trash.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace tz::test
{
struct SSelection
{
    quint64 nFolderId = 0;
    int nType = 0;
    bool bStartEditor = false;
};

class CEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_oDir.isValid());
        m_strRoot = QDir::cleanPath(m_oDir.path());
        m_nRootFolder = db().addFolderChain(m_strRoot);
        ASSERT_NE(m_nRootFolder, 0u);
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(m_eAnswer);
            });
        // A trash of the test's own: a removed folder is moved into it, never into the desktop's.
        const QString strTrash = m_strRoot + QStringLiteral("/.trash");
        ASSERT_TRUE(QDir().mkpath(strTrash));
        platform::setTrashSource(
            [this, strTrash](const QString& strPath)
            {
                if (!m_bTrash)
                    return false;
                m_lstTrashed << strPath;
                return QDir().rename(strPath, strTrash + QLatin1Char('/') + QFileInfo(strPath).fileName());
            });
        CCmdManager::getInstance().setCommandHandler(
            QLM::CMD_SELECT_FOLDER,
            [this](bool, void* pData)
            {
                const auto* p = static_cast<SSelectFolderData*>(pData);
                m_lstSelections << SSelection{p->folder->id(), p->folder->type(), p->bStartEditor};
                return 0;
            });
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SHOW_IMPORT_PROCESS,
                                                     [this](bool, void* pData)
                                                     {
                                                         const auto* p = static_cast<SImportProcessRequest*>(pData);
                                                         m_lstImports << qMakePair(p->nFolderId, p->strDragText);
                                                         return 0;
                                                     });
    }
    void TearDown() override
    {
        CCmdManager::setMessageBoxRunner({});
        platform::setTrashSource({});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_FOLDER, {});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SHOW_IMPORT_PROCESS, {});
        provider().setAlbumDialogFactory({});
        provider().destroy();
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    // A directory below the test's folder, catalogued as a file-system folder.
    quint64 folder(const QString& strRelative)
    {
        const QString strPath = m_strRoot + QLatin1Char('/') + strRelative;
        EXPECT_TRUE(QDir().mkpath(strPath));
        return db().addFolderChain(strPath);
    }
    QString path(const QString& strRelative) const { return m_strRoot + QLatin1Char('/') + strRelative; }

    // A catalogued JPEG in the catalogued folder of the relative path.
    quint64 picture(const QString& strFolder, const QString& strName)
    {
        const quint64 nFolder = strFolder.isEmpty() ? m_nRootFolder : folder(strFolder);
        const QString strFile = strFolder.isEmpty() ? path(strName) : path(strFolder + QLatin1Char('/') + strName);
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(16, 16), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strFile, false, false, nullptr, false);
        EXPECT_NE(nId, 0u);
        return nId;
    }
    void tag(quint64 nImage, const QString& strName)
    {
        const quint64 nTag = db().keywordID(strName, true);
        ASSERT_NE(nTag, 0u);
        db().addToKeyword(nTag, nImage);
    }
    // The files the keyword writer still had to rewrite are written.
    static bool keywordsWritten() { return provider().keywordWriter().waitIdle(20000); }
    bool isCatalogued(quint64 nImage) { return !db().fullPath(nImage, COvideraDB::DBI_IMAGE).isEmpty(); }
    FolderItemContainer tagItem(quint64 nTag)
    {
        return provider().folderItem(nTag, provider().rootFolders(COvideraDB::FT_KEYWORDS));
    }
    FolderItemContainer albumItem(quint64 nAlbum)
    {
        return provider().folderItem(nAlbum, provider().rootFolders(COvideraDB::FT_EVENTS));
    }
    // The folder's item as the browser reaches it: the end of its chain from the desktop root.
    FolderItemContainer folderItem(quint64 nFolder)
    {
        const QList<FolderItemContainer> lstChain = provider().chainToFolder(nFolder);
        return lstChain.isEmpty() ? FolderItemContainer() : lstChain.last();
    }

    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/editing-XXXXXX")};
    QString m_strRoot;
    quint64 m_nRootFolder = 0;
    QStringList m_lstBoxes; // "title|text"
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Ok;
    // Whether the test's trash takes what is moved to it, and what it took.
    bool m_bTrash = true;
    QStringList m_lstTrashed;
    QList<SSelection> m_lstSelections;
    QList<QPair<quint64, QString>> m_lstImports;
};
} // namespace tz::test
