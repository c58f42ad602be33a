#pragma once

// Shared by the folder-tree tests: a notifier that records what the catalogue reports, a mount table made
// up by the test, and small ways to put pictures into the catalogue before the picture code exists.

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <stack>

#include "CatalogFixture.h"
#include "DB/ICatalogNotifier.h"
#include "platform/MountTable.h"

namespace tz::test
{
class CNotifyRecorder : public ICatalogNotifier
{
public:
    int notifyFolder(quint64 nFolderId) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QStringLiteral("folder %1").arg(nFolderId);
        return 0;
    }
    void resetFolder(quint64 nFolderId) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QStringLiteral("reset %1").arg(nFolderId);
    }
    void notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QStringLiteral("image %1 %2 %3").arg(nImageId).arg(int(bReload)).arg(nDateTaken);
    }
    void setKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QStringLiteral("keywords %1 %2 %3").arg(nImageId).arg(lstTags.join(',')).arg(int(bAddOnly));
    }
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstCalls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls.clear();
    }

private:
    std::mutex m_oMutex;
    QStringList m_lstCalls;
};

// Installs a mount table for the whole process while alive.
class CMountTableOverride
{
public:
    explicit CMountTableOverride(const QList<platform::SMount>& lstMounts)
    {
        platform::setMountTableSource([lstMounts] { return lstMounts; });
    }
    ~CMountTableOverride() { platform::setMountTableSource({}); }
};

inline platform::SMount localMount(const QString& strRoot, const QString& strSource = QStringLiteral("/dev/sdz1"))
{
    return {QDir::cleanPath(strRoot), QStringLiteral("ext4"), strSource, QString()};
}

inline platform::SMount networkMount(const QString& strRoot, const QString& strType = QStringLiteral("cifs"))
{
    return {QDir::cleanPath(strRoot), strType, QStringLiteral("//nas/photo"), QString()};
}

// Pops the whole stack: the values from its top down.
template <class T> QList<T> popAll(std::stack<T> stack)
{
    QList<T> lst;
    for (; !stack.empty(); stack.pop())
        lst << stack.top();
    return lst;
}

// The paths pushed in list order: the last one ends on top.
inline std::stack<QString> pathStack(const QStringList& lstPaths)
{
    std::stack<QString> stack;
    for (const QString& strPath : lstPaths)
        stack.push(strPath);
    return stack;
}

// Pushed order (bottom first).
template <class T> QList<T> pushedOrder(std::stack<T> stack)
{
    QList<T> lst = popAll(stack);
    std::reverse(lst.begin(), lst.end());
    return lst;
}

class CFolderTest : public CCatalogTest
{
protected:
    void SetUp() override
    {
        CCatalogTest::SetUp();
        m_strTree = m_pRoot->path() + QStringLiteral("/tree");
        QDir().mkpath(m_strTree);
    }

    // A directory below the test's tree, made with its parents.
    QString makeDir(const QString& strRelative)
    {
        const QString strPath = m_strTree + QLatin1Char('/') + strRelative;
        QDir().mkpath(strPath);
        return strPath;
    }

    // A picture row linked to the folder (type 1 unless given).
    static quint64 addPicture(COvideraDB& db, quint64 nFolder, const QString& strPath, int nType = 1)
    {
        quint64 nId = db.imageID(strPath);
        if (nId == 0)
            nId = quint64(db.insertW(COvideraDB::DBC_MAIN,
                                     QStringLiteral("INSERT INTO Images (ShortName, FullPath) VALUES (?1, ?2)"),
                                     {strPath.mid(strPath.lastIndexOf('/') + 1), strPath}));
        db.addToFolder(nFolder, nId, nType);
        return nId;
    }

    // "Name|TYPE|FullPath" of a folder row.
    static QString folderRow(COvideraDB& db, quint64 nId)
    {
        return rows(db, QStringLiteral("SELECT Name, TYPE, FullPath FROM FolderNames WHERE ID=%1").arg(nId)).join(';');
    }

    QString m_strTree;
};
} // namespace tz::test
