#pragma once

// Trees built the way the tree view builds them (a model over one root folder, with or without a virtual
// root), a record of the model's row notifications, and a wait for a row's children.

#include <QAbstractItemModel>
#include <QStringList>
#include <QTest>

#include <memory>

#include "Trees/CItem.h"
#include "Trees/CModel.h"
#include "Trees/FoldersList.h"

namespace tz::test
{
inline std::unique_ptr<TREE::CModel_Folder> makeTreeModel(const FolderItemContainer& root, bool bVirtualRoot)
{
    auto pModel = std::make_unique<TREE::CModel_Folder>();
    TREE::CItem_Folder* pRoot = nullptr;
    if (bVirtualRoot)
    {
        pRoot = new TREE::CItem_VirtualFolder(QStringLiteral("__v_Root_%1").arg(root.getIface()->id()), nullptr,
                                              pModel.get(), false);
        new TREE::CItem_Folder(g_folderUniqId(root), root, pRoot, pModel.get(), false);
    }
    else
        pRoot = new TREE::CItem_Folder(g_folderUniqId(root), root, nullptr, pModel.get(), false);
    pModel->init(pRoot, root.getIface()->type());
    return pModel;
}

// The unique ids of a row's loaded children, in row order.
inline QStringList childIds(const TREE::CModel_Folder& model, const QModelIndex& parent = QModelIndex())
{
    QStringList lstIds;
    for (int i = 0; i < model.rowCount(parent); ++i)
        lstIds << model.data(model.index(i, 0, parent), TREE_MODEL_UNIQ_ID_ROLE).toString();
    return lstIds;
}

// Starts loading a row's children and waits until they are there.
inline bool populateAndWait(TREE::CModel_Folder& model, const QString& strUniqId)
{
    const QModelIndex index = strUniqId.isEmpty() ? QModelIndex() : model.index(strUniqId);
    if (!strUniqId.isEmpty() && !index.isValid())
        return false;
    model.populate(index);
    return QTest::qWaitFor(
        [&]
        {
            const QModelIndex current = strUniqId.isEmpty() ? QModelIndex() : model.index(strUniqId);
            return !model.isWaiting(current);
        });
}

// "remove <row>", "insert <row>", "move <from> <to>" (to counted before the move, as Qt does), "reset".
class CRowLog : public QObject
{
public:
    explicit CRowLog(QAbstractItemModel* pModel)
    {
        connect(pModel, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int nFirst, int nLast)
                { m_lstEvents << QStringLiteral("remove %1").arg(nFirst) + range(nFirst, nLast); });
        connect(pModel, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int nFirst, int nLast)
                { m_lstEvents << QStringLiteral("insert %1").arg(nFirst) + range(nFirst, nLast); });
        connect(pModel, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int nFirst, int nLast, const QModelIndex&, int nTo)
                { m_lstEvents << QStringLiteral("move %1 %2").arg(nFirst).arg(nTo) + range(nFirst, nLast); });
        connect(pModel, &QAbstractItemModel::modelReset, this, [this] { m_lstEvents << QStringLiteral("reset"); });
    }
    QStringList m_lstEvents;

private:
    static QString range(int nFirst, int nLast)
    {
        return nFirst == nLast ? QString() : QStringLiteral("-%1").arg(nLast);
    }
};
} // namespace tz::test
