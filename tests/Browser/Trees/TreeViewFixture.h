#pragma once

// Tree views over the process's catalogue, set up as the browser form sets its trees (extended selection,
// per-pixel scrolling, animated expansion), with a record of the command bus's requests to switch the
// frame's actions and to delete tags. Disk trees see the test's folder "vol" as a mounted volume, so that
// the way down from the desktop root never lists the shared temporary folder, and a deletion that went
// wrong could only reach the test's files.

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "CORE/Provider/EditingFixture.h"
#include "Monitoring/CMonitoring.h"
#include "Trees/CTreeAbstractView.h"
#include "platform/MountTable.h"
#include "support/WidgetGrab.h"

namespace tz::test
{
constexpr QItemSelectionModel::SelectionFlags c_eReplace = QItemSelectionModel::ClearAndSelect;
constexpr QItemSelectionModel::SelectionFlags c_eAdd = QItemSelectionModel::Select;

// The base tree with a kind of its own; the browser's trees add their looks on top of it.
class CTestTree : public TREE::CTreeAbstractView
{
public:
    CTestTree(int nType, bool bVirtualRoot, QWidget* pParent = nullptr) : CTreeAbstractView(pParent), m_nType(nType)
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setAnimated(true);
        FolderItemContainer root = CContentProvider::getInstance().rootFolders(nType);
        initialize(root, bVirtualRoot, TREE::CModel_Folder::DND_DROP);
    }
    int folderType() override { return m_nType; }
    bool keyboardFocus() const { return m_bKeyboardFocus; }

private:
    int m_nType;
};

// A parent that records the keys the tree let through.
class CKeyWitness : public QWidget
{
public:
    QList<int> m_lstKeys;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override { m_lstKeys << pEvent->key(); }
};

class CTreeViewTest : public CEditingTest
{
protected:
    void SetUp() override
    {
        CEditingTest::SetUp();
        // Listing disk rows would watch real folders: the tests only note them.
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([](quint64, const QString&) {});
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("vol"))));
        const auto mount = [](const QString& strRoot, const QString& strSource)
        {
            platform::SMount oMount;
            oMount.strRoot = strRoot;
            oMount.strFsType = QStringLiteral("ext4");
            oMount.strSource = strSource;
            return oMount;
        };
        const QList<platform::SMount> lstMounts = {mount(QStringLiteral("/"), QStringLiteral("/dev/sda1")),
                                                   mount(path(QStringLiteral("vol")), QStringLiteral("/dev/sdb1"))};
        platform::setMountTableSource([lstMounts] { return lstMounts; });
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS,
                                                     [this](bool bOn, void*)
                                                     {
                                                         m_lstActions << bOn;
                                                         return 0;
                                                     });
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_DELETE_FOLDERS,
                                                     [this](bool, void* pData)
                                                     {
                                                         for (const FolderItemContainer& f :
                                                              *static_cast<QList<FolderItemContainer>*>(pData))
                                                             m_lstDeletedTags << f->id();
                                                         return 0;
                                                     });
        CCmdManager::getInstance().setCommandHandler(
            QLM::CMD_CREATE_ALBUM,
            [this](bool bChecked, void* pData)
            {
                const auto* pImages = static_cast<QList<ImageItemContainer>*>(pData);
                m_lstCommands << QStringLiteral("27 %1 %2").arg(bChecked).arg(pImages ? pImages->size() : -1);
                return 0;
            });
        CCmdManager::getInstance().setCommandHandler(
            QLM::CMD_EDIT_ALBUM,
            [this](bool bChecked, void* pData)
            {
                m_lstCommands << QStringLiteral("28 %1 %2").arg(bChecked).arg(*static_cast<quint64*>(pData));
                return 0;
            });
    }
    void TearDown() override
    {
        m_pWitness.reset();
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_DELETE_FOLDERS, {});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_CREATE_ALBUM, {});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_EDIT_ALBUM, {});
        platform::setMountTableSource({});
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
        CEditingTest::TearDown();
    }

    // A tree inside a key witness, shown at the size; fnBeforeShow runs before the event loop does.
    CTestTree* makeTree(int nType, bool bVirtualRoot, QSize size = QSize(320, 400),
                        const std::function<void(CTestTree*)>& fnBeforeShow = {})
    {
        m_pWitness.reset();
        m_pWitness = std::make_unique<CKeyWitness>();
        auto* pTree = new CTestTree(nType, bVirtualRoot, m_pWitness.get());
        if (fnBeforeShow)
            fnBeforeShow(pTree);
        m_pWitness->resize(size);
        pTree->resize(size);
        m_pWitness->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pWitness.get()));
        return pTree;
    }
    // One of the browser's trees inside a key witness, shown at the size.
    template <class TTree> TTree* makeReal(QSize size = QSize(320, 400))
    {
        m_pWitness.reset();
        m_pWitness = std::make_unique<CKeyWitness>();
        auto* pTree = new TTree(m_pWitness.get());
        m_pWitness->resize(size);
        pTree->resize(size);
        m_pWitness->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pWitness.get()));
        return pTree;
    }
    // Opens the menu of the widget that gets the event at the point, takes its title and entries ("-" for a
    // separator) and closes it; the entry named is triggered once the menu is closed. Empty when no menu
    // opened.
    static QStringList menuAt(QWidget* pTarget, const QPoint& pos, const QString& strTrigger = QString())
    {
        struct SState
        {
            QStringList lstEntries;
            bool bLooked = false;
        };
        auto pState = std::make_shared<SState>();
        QTimer::singleShot(0,
                           [pState, strTrigger]
                           {
                               pState->bLooked = true;
                               auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                               if (!pMenu)
                                   return;
                               pState->lstEntries << pMenu->title();
                               QAction* pChosen = nullptr;
                               for (QAction* pAction : pMenu->actions())
                               {
                                   pState->lstEntries
                                       << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
                                   if (!strTrigger.isEmpty() && pAction->text() == strTrigger)
                                       pChosen = pAction;
                               }
                               pMenu->close();
                               if (pChosen)
                                   pChosen->trigger();
                           });
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, pTarget->mapToGlobal(pos));
        QApplication::sendEvent(pTarget, &event);
        // Without a menu the look comes on the next pass; it must not meet the next test's menu.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pState->bLooked; }));
        return pState->lstEntries;
    }
    static QRgb pixelAt(QTreeView* pTree, int x, int y) { return pTree->viewport()->grab().toImage().pixel(x, y); }

    CTestTree* diskTree(QSize size = QSize(320, 400)) { return makeTree(COvideraDB::FT_DESKTOP, true, size); }

    static QModelIndex row(TREE::CTreeAbstractView* pTree, quint64 nId)
    {
        return pTree->model()->index(QString::number(nId));
    }
    static QModelIndex row(TREE::CTreeAbstractView* pTree, const QString& strId)
    {
        return pTree->model()->index(strId);
    }
    static bool waitRow(TREE::CTreeAbstractView* pTree, quint64 nId)
    {
        return QTest::qWaitFor([&] { return row(pTree, nId).isValid(); });
    }
    // The selection timer has fired (or never started): what it had to announce is announced.
    static bool settle(TREE::CTreeAbstractView* pTree)
    {
        return QTest::qWaitFor(
            [&]
            {
                auto* pTimer = pTree->findChild<QTimer*>(QStringLiteral("__CTreeAbstractView_selector"));
                return !pTimer || !pTimer->isActive();
            });
    }
    static QList<quint64> ids(const FoldersList& lstFolders)
    {
        QList<quint64> lstIds;
        for (const FolderItemContainer& folder : lstFolders)
            lstIds << folder->id();
        std::sort(lstIds.begin(), lstIds.end());
        return lstIds;
    }
    static QList<quint64> announced(const QSignalSpy& spy, int n)
    {
        return ids(qvariant_cast<FoldersList>(spy.at(n).at(0)));
    }
    static QList<quint64> selectedIds(TREE::CTreeAbstractView* pTree) { return ids(pTree->selectedFolders()); }
    static QPoint centre(TREE::CTreeAbstractView* pTree, const QModelIndex& index)
    {
        return pTree->visualRect(index).center();
    }
    // The row lies in the viewport; Qt's per-pixel scrolling to a row below the view may leave its last
    // pixel line under the edge.
    static bool inView(TREE::CTreeAbstractView* pTree, const QModelIndex& index)
    {
        const QRect rect = pTree->visualRect(index);
        return rect.isValid() && pTree->viewport()->rect().adjusted(0, 0, 0, 1).contains(rect);
    }

    // vol/a/b/c and vol/a/b/d, with the chain of items from the desktop root down to c.
    void makeFolders()
    {
        m_nVol = folder(QStringLiteral("vol"));
        m_nA = folder(QStringLiteral("vol/a"));
        m_nB = folder(QStringLiteral("vol/a/b"));
        m_nC = folder(QStringLiteral("vol/a/b/c"));
        m_nD = folder(QStringLiteral("vol/a/b/d"));
        m_lstChain = provider().chainToFolder(m_nC);
        // The desktop root, the computer, the volume, a, b, c.
        ASSERT_EQ(m_lstChain.size(), 6);
        ASSERT_EQ(m_lstChain.at(2)->id(), m_nVol);
        m_nComputer = m_lstChain.at(1)->id();
    }
    // A disk tree with c selected, its ancestors loaded and expanded.
    CTestTree* treeAtC(QSize size = QSize(320, 400))
    {
        CTestTree* pTree = diskTree(size);
        EXPECT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
        EXPECT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree) == QList<quint64>{m_nC}; }));
        EXPECT_TRUE(settle(pTree));
        return pTree;
    }
    // A look at the tree once its expansion animations and the scroll after them are over (only when
    // pictures are asked for).
    static void grabTree(TREE::CTreeAbstractView* pTree, const QString& strName)
    {
        if (grabFolder().isEmpty())
            return;
        QTest::qWait(1000);
        // The first grab of a tree scrolled per pixel can still hold rows of before the scroll (the screen
        // does not): the second is kept.
        pTree->grab();
        pTree->viewport()->repaint();
        grabWidget(pTree, strName);
    }
    static void closeEditor(TREE::CTreeAbstractView* pTree, const QModelIndex& index)
    {
        if (QWidget* pEditor = pTree->indexWidget(index))
            QTest::keyClick(pEditor, Qt::Key_Escape);
    }

public:
    // Public so that the tests' tables can name them.
    quint64 m_nVol = 0, m_nComputer = 0, m_nA = 0, m_nB = 0, m_nC = 0, m_nD = 0;
    QList<FolderItemContainer> m_lstChain;

protected:
    QList<bool> m_lstActions;
    QList<quint64> m_lstDeletedTags;
    QStringList m_lstCommands; // "27 <checked> <pictures>", "28 <checked> <album id>"
    std::unique_ptr<CKeyWitness> m_pWitness;
};
} // namespace tz::test
