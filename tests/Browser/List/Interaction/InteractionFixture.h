/*
 * Swaps the catalogue and a set of command handlers for recorders, so that a test can drive the
 * list view and read what came out. The usual path is makeView(), answer(), a load and
 * waitListed(); thumbnails are then addressed by display index and turned into viewport points for
 * the event helpers. Results gather in m_lstCommands, in the view's lstMenus and in the
 * catalogue's lstCalls. The answer has to be set before the load that uses it, and the view has to
 * exist before helpers that send events to it.
 */
#pragma once

// The list view as the frames embed it, over the fake catalogue: a view of a fixed size that lists what
// the catalogue answers, driven with real mouse, key and context-menu events. Commands run by the view are
// recorded with the ids of the pictures they got; context menus are described and closed instead of
// being shown modally; the catalogue records what albums and folder removals ask of it.

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>

#include <atomic>
#include <functional>
#include <memory>

#include "../ListFixture.h"
#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "List/CListGraphicsView.h"

namespace tz::test
{
// Albums and folder removals, as the view's entries reach the catalogue.
class CRecordingCatalog : public CFakeProviderCatalog
{
public:
    QList<quint64> lstAlbums;
    QStringList lstCalls;
    QList<quint64> allEvents() override { return lstAlbums; }
    // The call is recorded and goes no further, so the fake's folder contents stay as they were.
    // Adding picture 100 to folder 601 with type 1 leaves "add:601:100:1".
    void addToFolder(quint64 nFolderId, quint64 nImageId, int nType) override
    {
        lstCalls << QStringLiteral("add:%1:%2:%3").arg(nFolderId).arg(nImageId).arg(nType);
    }
    // Reports success without removing anything, so the view follows its path for a completed
    // removal while the folder stays in the fake.
    bool removeFolder(quint64 nFolderId) override
    {
        lstCalls << QStringLiteral("removeFolder:%1").arg(nFolderId);
        return true;
    }
    // The size of a search's result before the filters, when set: the count query is the one without a
    // filter map.
    int nSearchTotal = -1;
    // Every picture query answers nothing because the catalogue is busy.
    std::atomic<bool> bQueryBusy{false};
    // The flag changes this answer alone; images() does not look at it, so a test of the busy
    // state also has to set an empty answer.
    bool lastQueryBusy() override { return bQueryBusy; }
    unsigned int images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut, QLM::SORTING_TYPE eSort,
                        std::map<int, QString>* pSearchMap, std::map<int, QString>* pFilterMap,
                        bool bAscending) override
    {
        // A null filter map marks the query whose result is made up here; with a filter map the
        // call falls through to the fake and its set answer. 0 is a valid total and gives an empty
        // result, while -1 switches the branch off. A search listed without a filter map lands
        // here too, so tests that list one leave the total at -1.
        if (nSearchTotal >= 0 && pSearchMap && !pFilterMap)
        {
            // A total of 4 pushes ids 90000 to 90003. They are not registered as pictures here and
            // serve for counting.
            for (int i = 0; i < nSearchTotal; ++i)
                stackOut.push(quint64(90000 + i));
            return unsigned(stackOut.size());
        }
        return CFakeProviderCatalog::images(stackFolders, stackOut, eSort, pSearchMap, pFilterMap, bAscending);
    }
};

// The view with its menus described (entry texts, shortcuts, checks; submenus inline) instead of shown.
class CTestListView : public LIST::CListGraphicsView
{
public:
    // The texts are copies and outlive the menu; the action pointers are valid only as long as the
    // actions themselves.
    struct SShownMenu
    {
        QList<QAction*> lstActions;
        QStringList lstTexts;
        QPoint ptGlobal;
    };
    QList<SShownMenu> lstMenus;
    // Chooses the entry to trigger while the menu would be open; none by default.
    std::function<QAction*(QMenu*)> fnChoose;

protected:
    // Stands in for the modal call, which would block the test until someone closed the menu.
    // Returning null means that nothing was chosen.
    QAction* _execMenu(QMenu* pMenu, const QPoint& ptGlobal) override
    {
        SShownMenu shown;
        shown.ptGlobal = ptGlobal;
        shown.lstActions = pMenu->actions();
        for (QAction* pAction : pMenu->actions())
            shown.lstTexts << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        // The menu is recorded before the chooser runs, so fnChoose already finds it in lstMenus
        // and sees a count of 1 for the first menu.
        lstMenus << shown;
        QAction* pChosen = fnChoose ? fnChoose(pMenu) : nullptr;
        // QMenu::exec() also triggers the chosen action before returning it, so handlers connected
        // to the action run here too. A disabled action ignores trigger().
        if (pChosen)
            pChosen->trigger();
        return pChosen;
    }
};

class CInteractionTest : public CListTest
{
protected:
    // One run of a command. The ids stay empty for commands whose data is not read by the handler
    // in SetUp().
    struct SCommand
    {
        int nCmd;
        bool bChecked;
        QList<quint64> lstIds;
    };

    void SetUp() override
    {
        CListTest::SetUp();
        // The recording catalogue in place of the plain fake.
        CContentProvider& provider = CContentProvider::getInstance();
        provider.destroy();
        auto pCatalog = std::make_unique<CRecordingCatalog>();
        // The raw pointers are taken before the move, which leaves the unique_ptr null. The
        // provider owns the catalogue from then on.
        m_pCatalog = pCatalog.get();
        m_oSetup.pCatalog = pCatalog.get();
        provider.setCatalog(std::move(pCatalog));
        for (QLM::CMD_IDS eCmd : c_lstRecorded)
            CCmdManager::getInstance().setCommandHandler(eCmd,
                                                         [this, eCmd](bool bChecked, void* pData)
                                                         {
                                                             // What pData points to depends on the command, so
                                                             // each cast must match what the sender of that
                                                             // command passes. The ids are copied out during the
                                                             // call and the pointer is not kept.
                                                             SCommand cmd{int(eCmd), bChecked, {}};
                                                             if (eCmd == QLM::CMD_SELECT_FOLDER)
                                                             {
                                                                 auto* pRequest = static_cast<SSelectFolderData*>(pData);
                                                                 cmd.lstIds << pRequest->folder->id();
                                                             }
                                                             else if (eCmd == QLM::CMD_RENAME_FOLDER)
                                                                 cmd.lstIds << (*static_cast<FolderItemContainer*>(pData))->id();
                                                             else if (eCmd == QLM::CMD_EDIT_ALBUM)
                                                                 cmd.lstIds << *static_cast<quint64*>(pData);
                                                             else if (isPictureCommand(eCmd))
                                                             {
                                                                 for (const ImageItemContainer& p :
                                                                      *static_cast<QList<ImageItemContainer>*>(pData))
                                                                     cmd.lstIds << p->id();
                                                             }
                                                             m_lstCommands << cmd;
                                                             return 0;
                                                         });
    }
    void TearDown() override
    {
        // The handlers capture this fixture while the command manager is a singleton that outlives
        // it, so they are taken out before the fixture goes.
        for (QLM::CMD_IDS eCmd : c_lstRecorded)
            CCmdManager::getInstance().setCommandHandler(eCmd, {});
        CCmdManager::setMessageBoxRunner({});
        // The view goes before the base class tears down what it works on.
        m_pListView.reset();
        CListTest::TearDown();
    }

    static bool isPictureCommand(QLM::CMD_IDS eCmd)
    {
        // The test is a range over the enum, so it leans on the order of CMD_IDS. A recorded
        // command placed between the two ends is read as carrying a list of pictures unless it is
        // excluded here.
        return eCmd >= QLM::CMD_TOGGLE_FAVOURITE && eCmd <= QLM::CMD_APPLY_KOLVANT && eCmd != QLM::CMD_EDIT_ALBUM &&
               eCmd != QLM::CMD_RENAME_FOLDER && eCmd != QLM::CMD_ENABLE_ACTIONS && eCmd != QLM::CMD_UPDATE_IMPORT;
    }

    // The catalogue answers every list with these pictures, in this order.
    void answer(const QList<quint64>& lstIds)
    {
        // The query hands its result over in a std::stack, where the last push comes off first.
        // For 100, 101 the fake gets 101, 100, and 100 is taken first.
        QList<quint64> lstPushed(lstIds.crbegin(), lstIds.crend());
        catalog().setQueryAnswer(lstPushed);
    }
    // Registers the pictures and returns their ids without listing them: range(100, 2) makes
    // p100.jpg and p101.jpg. The result is meant for answer() or one of the list helpers.
    QList<quint64> range(quint64 nFirst, int nCount)
    {
        QList<quint64> lst;
        for (int i = 0; i < nCount; ++i)
        {
            picture(nFirst + i, QStringLiteral("p%1.jpg").arg(nFirst + i));
            lst << nFirst + i;
        }
        return lst;
    }

    // A shown view of the frame and mode; nothing loaded yet.
    CTestListView* makeView(QLM::FRAMEID eFrame = QLM::FRAME_BROWSER, QLM::THUMBNAIL_MODE eMode = QLM::THUMB_BROWSER,
                            int nWidth = 800, int nHeight = 600)
    {
        // A second call replaces the view, and pointers to the earlier view, its scene or its
        // thumbnails are dead from then on.
        m_pListView = std::make_unique<CTestListView>();
        m_pListView->setThumbsMode(eFrame, eMode);
        m_pListView->setFixedSize(nWidth, nHeight);
        m_pListView->show();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pListView.get()));
        return m_pListView.get();
    }
    // Waits for the scene to list nCount pictures and to lay out their meta lines.
    void waitListed(int nCount)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&]
            {
                LIST::CListScene* pScene = m_pListView->listScene();
                // Completion alone would not show that the thumbnails are in the scene yet, so
                // their number has to match as well.
                return pScene && pScene->metaFolder()->isComplete() && thumbnails().count() == nCount;
            },
            10000));
        m_pListView->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // A search listing these pictures.
    void listSearch(const QList<quint64>& lstIds)
    {
        answer(lstIds);
        m_pListView->loadSearchingRequest({{QLM::SF_TEXT, QStringLiteral("photo")}});
        waitListed(int(lstIds.count()));
    }
    FolderItemContainer folder(int nType, quint64 nId)
    {
        CContentProvider& provider = CContentProvider::getInstance();
        // An id equal to the type asks for the root itself, so folder(6, 6) gives the root of type
        // 6. Otherwise the folder is added under that root first: folder(1, 501) becomes
        // "folder501" at /photos/f501.
        if (nId == quint64(nType))
            return provider.rootFolders(nType);
        catalog().addFolder(nId, QStringLiteral("folder%1").arg(nId), QStringLiteral("/photos/f%1").arg(nId),
                            {quint64(nType)});
        return provider.folderItem(nId, provider.rootFolders(nType));
    }

    // The thumbnails in display order.
    QList<CImageViewer*> thumbnails() const
    {
        // The list is collected anew on each call, since a rebuild replaces the scene and its
        // items. Without a view or a scene it is empty. The cast relies on the groups holding
        // nothing but CImageViewer items.
        QList<CImageViewer*> lst;
        LIST::CListScene* pScene = m_pListView ? m_pListView->listScene() : nullptr;
        if (!pScene)
            return lst;
        for (LIST::CItem_Category* pGroup : pScene->categories())
            for (LIST::CItem* pItem : *pGroup->childs())
                lst << static_cast<CImageViewer*>(pItem);
        return lst;
    }
    // The index must lie within the listed pictures, so wait for the listing first.
    CImageViewer* thumb(int i) const { return thumbnails().at(i); }
    quint64 id(int i) const { return thumb(i)->imageId(); }
    // A folder list listing these pictures.
    void listFolders(const QList<FolderItemContainer>& lstFolders, const QList<quint64>& lstIds)
    {
        answer(lstIds);
        m_pListView->loadFolders(lstFolders, true);
        waitListed(int(lstIds.count()));
    }
    QList<int> selected() const
    {
        QList<int> lst;
        const QList<CImageViewer*> lstThumbs = thumbnails();
        for (int i = 0; i < lstThumbs.count(); ++i)
            if (lstThumbs[i]->isSelected())
                lst << i;
        return lst;
    }
    void select(const QList<int>& lstIndexes)
    {
        // Clearing first makes the given indexes the whole selection instead of an addition to it.
        m_pListView->listScene()->clearSelection();
        for (int i : lstIndexes)
            thumb(i)->setSelected(true);
    }
    // Columns of the first row.
    int columns() const
    {
        const QList<CImageViewer*> lst = thumbnails();
        int n = 0;
        // Counts from the first thumbnail until one has another y position. An empty list gives 0.
        while (n < lst.count() && qFuzzyCompare(lst[n]->pos().y(), lst[0]->pos().y()))
            ++n;
        return n;
    }

    // Viewport points: the centre of a thumbnail's picture area, and one on its meta lines.
    QPoint picturePoint(CImageViewer* pThumb) const
    {
        // The point goes from item to scene to viewport coordinates, which is what the event
        // helpers take.
        return m_pListView->mapFromScene(pThumb->mapToScene(QRectF(pThumb->imageAreaRect()).center()));
    }
    QPoint metaPoint(CImageViewer* pThumb) const
    {
        const QRect rc = pThumb->imageAreaRect();
        // QRect::bottom() is the last row inside the rectangle, so a picture area from 0 with a
        // height of 100 gives y = 105.
        return m_pListView->mapFromScene(pThumb->mapToScene(QPointF(rc.center().x(), rc.bottom() + 6)));
    }

    void mouse(QEvent::Type eType, const QPoint& pt, Qt::MouseButton eButton, Qt::MouseButtons eButtons,
               Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        QWidget* pViewport = m_pListView->viewport();
        // eButton is the button that caused the event and eButtons those held after it: a press
        // has the button in both, a move has it in the second and a release in the first.
        QMouseEvent event(eType, QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), eButton, eButtons, eModifiers);
        QCoreApplication::sendEvent(pViewport, &event);
    }
    void press(const QPoint& pt, Qt::KeyboardModifiers eModifiers = Qt::NoModifier,
               Qt::MouseButton eButton = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, pt, eButton, eButton, eModifiers);
    }
    void drag(const QPoint& pt, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, pt, Qt::NoButton, Qt::LeftButton, eModifiers);
    }
    void release(const QPoint& pt, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton, eModifiers);
    }
    void click(const QPoint& pt, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        press(pt, eModifiers);
        release(pt, eModifiers);
    }
    void key(int nKey, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, nKey, eModifiers);
        // Keys go to the view itself, while mouse and menu events go to its viewport. No key
        // release follows.
        QCoreApplication::sendEvent(m_pListView.get(), &event);
    }
    void contextMenu(const QPoint& pt, QContextMenuEvent::Reason eReason = QContextMenuEvent::Mouse)
    {
        QWidget* pViewport = m_pListView->viewport();
        QContextMenuEvent event(eReason, pt, pViewport->mapToGlobal(pt));
        QCoreApplication::sendEvent(pViewport, &event);
    }

    // SetUp() and TearDown() both walk this list, so a command added here is recorded and cleared
    // together. Commands not listed keep the handler they have and do not reach m_lstCommands.
    static inline const QList<QLM::CMD_IDS> c_lstRecorded = {
        QLM::CMD_SWITCH_TO_FRAME_VIEWER, QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_TOGGLE_FAVOURITE,
        QLM::CMD_ADD_TAGS,              QLM::CMD_UNDO_ALL,              QLM::CMD_OPEN_DEFAULT,
        QLM::CMD_OPEN_WITH,             QLM::CMD_SHOW_IN_EXPLORER,      QLM::CMD_SHOW_PROPERTIES,
        QLM::CMD_CREATE_ALBUM,          QLM::CMD_EDIT_ALBUM,            QLM::CMD_SET_WALLPAPER,
        QLM::CMD_DELETE_IMAGES,         QLM::CMD_RENAME_FOLDER,         QLM::CMD_ROTATE_90,
        QLM::CMD_ROTATE_270,            QLM::CMD_APPLY_KOLVANT,         QLM::CMD_SELECT_FOLDER};

    // Not owned: the provider holds the catalogue.
    CRecordingCatalog* m_pCatalog = nullptr;
    std::unique_ptr<CTestListView> m_pListView;
    QList<SCommand> m_lstCommands;
};
} // namespace tz::test
