// The frame and window commands over frames that record what the commands ask of them: switching to the
// browser and back, opening requests in the viewer, editor and slide show, the welcome window's answers,
// the print frame, the modal dialogs over the current frame, the browser's selections and questions, and
// the bad input each command refuses. Pictures and folders are real files in the process's catalogue.

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/Frame/CBrowserFrame.h"
#include "Browser/Settings/CPropertiesFrame.h"
#include "Browser/Settings/CRenameWindow.h"
#include "Browser/Settings/CSettingsFrame.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Editor/Frame/CFrame.h"
#include "Gui/CWelcomeWindow.h"
#include "MainFrame/FrameCommands.h"
#include "Print/CFrame.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "SlideShow/CFrame.h"
#include "Viewer/Frame/CFrame.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// Dereferences the manager unchecked, so a test may use it because SetUp has already asserted that
// the bus has one.
CFrameManager& frames()
{
    return *bus().frameManager();
}

// Passes false as the bus's last argument, so the command has finished when the call returns and
// its result, the journal and any rewritten request can be asserted at once. Tests that pass true
// there post the command instead and must run processEvents before they look.
int run(QLM::CMD_IDS eCmd, void* pData, bool bChecked = true)
{
    return bus().runCommand(eCmd, bChecked, pData, false);
}

// What the fake frames were asked, in order, by all of them.
QStringList& journal()
{
    // One list for the whole process, because the creator lambdas capture nothing and the fakes
    // hold no pointer to the fixture. It survives from test to test, so SetUp clears it, and tests
    // clear it again to drop what their own preparation wrote.
    static QStringList s_lst;
    return s_lst;
}

// Keeps the list's order, so an expectation on the text checks the order of the pictures as well
// as their presence: pictures 5 and 7 give "5,7", an empty list gives an empty string.
QString ids(const QList<ImageItemContainer>& lstImages)
{
    QStringList lst;
    for (const ImageItemContainer& image : lstImages)
        lst << QString::number(image->id());
    return lst.join(QLatin1Char(','));
}

// Stands in for the browser by overriding the calls the commands make on it. What isn't overridden
// is the real CBrowserFrame, so showing the window and becoming the current frame still go through
// the real code, and tests can check isVisible() and currentView().
class CFakeBrowser : public CBrowserFrame
{
public:
    // The offscreen platform activates every window it shows, which would hand the browser's form the
    // focus and so make it current; the commands here must be seen not to bring the browser forward.
    CFakeBrowser()
    {
        for (QWidget* pChild : findChildren<QWidget*>())
            pChild->setFocusPolicy(Qt::NoFocus);
        // Taking the focus policy away doesn't undo a focus already given: the window remembers
        // the child that is to receive it and would hand it over on activation, so that child is
        // cleared separately.
        if (QWidget* pFocus = focusWidget())
            pFocus->clearFocus();
    }
    void restorePreviousState() override { journal() << QStringLiteral("browser:restore"); }
    void selectImage(ImageItemContainer pImage) override
    {
        journal() << QStringLiteral("browser:image:%1").arg(pImage->id());
    }
    // Writes 1 or 0 for whether a meta folder came along, then the picture's id, as in
    // "browser:meta:1:5". The picture is read unchecked, so a command that passed an empty handle
    // here would break the test rather than be recorded.
    void selectImageMeta(const MetaFolderContainer& pMeta, ImageItemContainer pImage) override
    {
        journal() << QStringLiteral("browser:meta:%1:%2").arg(pMeta.isEmpty() ? 0 : 1).arg(pImage->id());
    }
    // Records the request before answering, so a refused folder is journalled just like a shown
    // one. The answer comes from s_bFolderShown, and the command for a folder name is expected to
    // turn it into its own result, 1 or 0.
    bool selectFolder(FolderItemContainer pFolder, bool bStartEditor) override
    {
        journal() << QStringLiteral("browser:folder:%1:%2").arg(pFolder->id()).arg(int(bStartEditor));
        return s_bFolderShown;
    }
    void selectKeyword(const QString& strName) override { journal() << QStringLiteral("browser:tag:") + strName; }
    void autoselectImages(const QSet<quint64>& setIds) override
    {
        // A QSet has no fixed order, so the ids are sorted before they are joined. Without this
        // the journal text could differ between runs: the set of 9 and 4 is written as "4,9"
        // whichever comes out first.
        QList<quint64> lst(setIds.begin(), setIds.end());
        std::sort(lst.begin(), lst.end());
        QStringList lstText;
        for (const quint64 n : lst)
            lstText << QString::number(n);
        journal() << QStringLiteral("browser:autoselect:") + lstText.join(QLatin1Char(','));
    }
    void forceHistoryValidate() override { journal() << QStringLiteral("browser:history"); }
    void refreshLoadedFolders() override { journal() << QStringLiteral("browser:refresh"); }
    // Leaves no journal entry, since the command hands this text back through the caller's string
    // and the test reads it there.
    QString tagFilterText() override { return QStringLiteral("море"); }
    void enableActions(bool bEnable) override { journal() << QStringLiteral("browser:actions:%1").arg(int(bEnable)); }
    void slot_runImport() override { journal() << QStringLiteral("browser:import"); }

    // Static because the browser may be created by the very command under test, so there is no
    // object yet on which a test could set the answer. SetUp puts it back to true, or a refusal
    // chosen by one test would leak into the next.
    static inline bool s_bFolderShown = true;
};

// Writes a request as frame:ids@index:meta:skip, where the last two are 1 or 0 for a meta folder
// to go back to and for skipping the window restore. Pictures 5 and 7 with index 1 and neither of
// these, asked of the viewer, read "viewer:5,7@1:0:0".
QString requestText(const char* szFrame, const VIEWER::OPEN_DATA* pRequest)
{
    return QStringLiteral("%1:%2@%3:%4:%5")
        .arg(QLatin1String(szFrame), ids(pRequest->lstImages))
        .arg(pRequest->nCurrent)
        .arg(pRequest->flMetaBack.isEmpty() ? 0 : 1)
        .arg(int(pRequest->bSkipWndRestore));
}

class CFakeViewer : public VIEWER::CFrame
{
public:
    bool loadImages(const VIEWER::OPEN_DATA* pRequest) override
    {
        journal() << requestText("viewer", pRequest);
        // Keeps a copy because the command that opens a file by name receives just a path: the
        // request made from it can be inspected only here, after the command has returned.
        m_request = *pRequest;
        return true;
    }
    void enableActions(bool bEnable) override { journal() << QStringLiteral("viewer:actions:%1").arg(int(bEnable)); }
    VIEWER::OPEN_DATA m_request;
};

class CFakeEditor : public EDITOR::CFrame
{
public:
    bool loadImages(const VIEWER::OPEN_DATA* pRequest) override
    {
        journal() << requestText("editor", pRequest);
        return true;
    }
};

class CFakeShow : public SLIDESHOW::CFrame
{
public:
    bool loadImages(const VIEWER::OPEN_DATA* pRequest) override
    {
        journal() << requestText("show", pRequest);
        return true;
    }
};

// Unlike the other fakes, this one passes the pictures on to the real print frame after recording
// them, so the test also runs the real loading with a real picture.
class CFakePrint : public PRINT::CFrame
{
public:
    bool loadImages(QList<ImageItemContainer> lstImages) override
    {
        journal() << QStringLiteral("print:") + ids(lstImages);
        return PRINT::CFrame::loadImages(lstImages);
    }
};

// A modal window the commands ran: its class, parent, title and modality.
struct SShownDialog
{
    QString strClass;
    QWidget* pParent;
    QString strTitle;
    // True when either sign of modality is set, the flag or a window modality other than NonModal,
    // so a dialog made modal to its window alone counts too.
    bool bModal;
};

// Each test starts with no frames open and its own temporary folder, while the catalogue database
// belongs to the process and is shared. Paths under that folder are unique, so pictures catalogued
// by one test aren't mistaken for those of another, even where file names repeat.
class FrameCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_NE(bus().frameManager(), nullptr);
        // The provider outlives the tests, so whatever the previous one left in it is dropped
        // before it receives a catalogue of its own.
        CContentProvider::getInstance().destroy();
        CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(m_oDir.isValid());
        m_strRoot = QDir::cleanPath(m_oDir.path());
        m_nRootFolder = db().addFolderChain(m_strRoot);
        // Zero is the id that means failure, here as in picture(), so no test goes on with a root
        // folder that could not be catalogued.
        ASSERT_NE(m_nRootFolder, 0u);

        journal().clear();
        CFakeBrowser::s_bFolderShown = true;
        // These only register how a frame is made. The frame itself appears when a command first
        // needs it, which is what lets tests assert a frame count of 0 after a refused command.
        frames().setCreator(QLM::FRAME_BROWSER, [] { return new CFakeBrowser; });
        frames().setCreator(QLM::FRAME_VIEWER, [] { return new CFakeViewer; });
        frames().setCreator(QLM::FRAME_EDITOR, [] { return new CFakeEditor; });
        frames().setCreator(QLM::FRAME_SLIDESHOW, [] { return new CFakeShow; });
        frames().setCreator(QLM::FRAME_PRINTER, [] { return new CFakePrint; });
        g_installFrameCommands();
        SFrameCommandHooks hooks;
        // Takes the place of running the dialog: no event loop starts, and the command gets
        // m_nDialogAnswer as if the user had closed the window with it. The class name, title and
        // modality are noted here because the dialog need not outlive the command.
        hooks.fnRunDialog = [this](QDialog& dialog)
        {
            m_lstDialogs << SShownDialog{QString::fromLatin1(dialog.metaObject()->className()), dialog.parentWidget(),
                                         dialog.windowTitle(),
                                         dialog.isModal() || dialog.windowModality() != Qt::NonModal};
            // Calling an empty std::function throws, so the look is taken only when a test has set
            // one.
            if (m_fnLook)
                m_fnLook(dialog);
            return m_nDialogAnswer;
        };
        hooks.fnScannerHint = [] { journal() << QStringLiteral("tray:hint"); };
        hooks.fnToggleScanner = [] { journal() << QStringLiteral("scanner:toggle"); };
        g_setFrameCommandHooks(hooks);
        // Message boxes aren't shown either: each is kept as "title|text" with its parent at the
        // same position in a second list, and is answered with Ok. The parent serves for
        // comparison with a frame.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                m_lstBoxParents << box.parentWidget();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // Goes through the whole range of frame ids, not just the five with creators, so a frame a
        // command opened by another route goes too. For an id without a frame the delete gets null
        // and does nothing. Events are then processed while the fakes' creators are still
        // registered.
        for (int nId = QLM::FRAME_FIRST; nId <= QLM::FRAME_LAST; ++nId)
            delete frames().frame<QWidget>(QLM::FRAMEID(nId));
        QCoreApplication::processEvents();
        for (const QLM::FRAMEID eId :
             {QLM::FRAME_BROWSER, QLM::FRAME_VIEWER, QLM::FRAME_EDITOR, QLM::FRAME_SLIDESHOW, QLM::FRAME_PRINTER})
            frames().setCreator(eId, {});
        // The dialog hook and the box runner hold a pointer to this fixture. Left installed, they
        // would be called by a later test after the fixture has been destroyed.
        g_setFrameCommandHooks({});
        CCmdManager::setMessageBoxRunner({});
        CContentProvider::getInstance().destroy();
    }

    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }
    static CContentProvider& provider() { return CContentProvider::getInstance(); }

    QString path(const QString& strRelative) const { return m_strRoot + QLatin1Char('/') + strRelative; }
    // Makes the directory on disk first and then its chain in the catalogue, and returns the last
    // folder's id. It is called once per picture, so it runs repeatedly for the same folder;
    // mkpath succeeds when the directory is already there.
    quint64 folder(const QString& strRelative)
    {
        EXPECT_TRUE(QDir().mkpath(path(strRelative)));
        return db().addFolderChain(path(strRelative));
    }
    // A catalogued picture file; its id.
    quint64 picture(const QString& strFolder, const QString& strName)
    {
        // The folder comes first because the file is written into it, and the file precedes its
        // catalogue entry so that the entry describes something real. The commands drop pictures
        // whose file has gone, so an entry without a file would not reach a frame.
        const quint64 nFolder = folder(strFolder);
        const QString strFile = path(strFolder + QLatin1Char('/') + strName);
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(16, 16), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strFile, false, false, nullptr, false);
        EXPECT_NE(nId, 0u);
        return nId;
    }
    ImageItemContainer item(quint64 nId) { return provider().imageItem(nId); }
    // The index goes in unchecked, so a test can hand over one that lies outside the list on
    // purpose, such as 12 for four pictures.
    VIEWER::OPEN_DATA request(const QList<quint64>& lstIds, int nIndex)
    {
        VIEWER::OPEN_DATA data;
        for (const quint64 nId : lstIds)
            data.lstImages << item(nId);
        data.nCurrent = nIndex;
        return data;
    }
    // Asking the manager for FRAME_INVALID yields the current frame, whichever it is, so it can be
    // compared with a frame looked up by its own id.
    QWidget* current() const { return frames().frame<QWidget>(QLM::FRAME_INVALID); }

    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/frame-commands-XXXXXX")};
    QString m_strRoot;
    quint64 m_nRootFolder = 0;
    QList<SShownDialog> m_lstDialogs;
    int m_nDialogAnswer = 0;
    std::function<void(QDialog&)> m_fnLook;
    QStringList m_lstBoxes;
    QList<QWidget*> m_lstBoxParents;
};
} // namespace

TEST_F(FrameCommands, TheBrowserRestoresItsLastFolderOrSelectsAPictureOrOnlyShows)
{
    const quint64 nImage = picture(QStringLiteral("one"), QStringLiteral("a.jpg"));
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr), 0);
    EXPECT_EQ(frames().currentView(), QLM::FRAME_BROWSER);
    ImageItemContainer image = item(nImage);
    run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, &image);
    // An empty handle is not the same as no data. Null makes the browser restore its last folder,
    // while the empty handle just brings it forward: three commands run, and the journal holds two
    // entries.
    ImageItemContainer empty;
    run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, &empty);
    EXPECT_EQ(journal(),
              (QStringList{QStringLiteral("browser:restore"), QStringLiteral("browser:image:%1").arg(nImage)}));
    EXPECT_TRUE(frames().frame<CBrowserFrame>(QLM::FRAME_BROWSER)->isVisible());
}

TEST_F(FrameCommands, BackFromTheViewerSelectsTheCurrentPictureInTheMetaFolderWhenItIsInTheList)
{
    const quint64 nA = picture(QStringLiteral("meta"), QStringLiteral("a.jpg"));
    const quint64 nB = picture(QStringLiteral("meta"), QStringLiteral("b.jpg"));
    VIEWER::OPEN_DATA data = request({nA, nB}, 1);
    SMetaFolderData meta;
    // The chain leads from the root down to the folder asked for, so its last element is the
    // folder itself.
    meta.lstFolders << provider().chainToFolderByPath(path(QStringLiteral("meta"))).last();
    data.flMetaBack = MetaFolderContainer(new CMetaFolder(meta), false);
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, &data), 0);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("browser:meta:1:%1").arg(nB)});
    EXPECT_EQ(frames().currentView(), QLM::FRAME_BROWSER);

    CLoggingSwitch logging;
    CMessageCapture capture;
    // These are the two indexes just outside a list of two. The command returns 0 for a good index
    // as well, so the result cannot tell a refusal: the empty journal and the logged assertion do.
    // Both are cleared each round so that the first refusal can't stand in for the second.
    for (const int nIndex : {2, -1})
    {
        data.nCurrent = nIndex;
        journal().clear();
        capture.clear();
        EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, &data), 0);
        EXPECT_TRUE(journal().isEmpty()) << nIndex;
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(bInList) == 0"))) << nIndex;
    }
}

TEST_F(FrameCommands, AFilesPathSelectsItsFolderAndAFoldersPathItsParent)
{
    const quint64 nImage = picture(QStringLiteral("by-name/inner"), QStringLiteral("p.jpg"));
    const quint64 nInner = db().folderID(path(QStringLiteral("by-name/inner")));
    const quint64 nOuter = db().folderID(path(QStringLiteral("by-name")));
    ASSERT_NE(nImage, 0u);
    struct SCase
    {
        QString strPath;
        quint64 nFolder;
        bool bShown;
        int nResult;
    };
    // The first two cases differ only in what the path names: a file leads to the folder that
    // holds it, a folder to its parent, so "by-name/inner" selects "by-name". The third repeats
    // the first with a browser that cannot show the folder: the request made is the same and only
    // the result changes to 0.
    const SCase cases[] = {
        {path(QStringLiteral("by-name/inner/p.jpg")), nInner, true, 1},
        {path(QStringLiteral("by-name/inner")), nOuter, true, 1},
        {path(QStringLiteral("by-name/inner/p.jpg")), nInner, false, 0},
    };
    for (const SCase& c : cases)
    {
        journal().clear();
        CFakeBrowser::s_bFolderShown = c.bShown;
        QString strPath = c.strPath;
        EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, &strPath), c.nResult) << c.strPath.toStdString();
        EXPECT_EQ(journal(), QStringList{QStringLiteral("browser:folder:%1:0").arg(c.nFolder)})
            << c.strPath.toStdString();
        // Holds for the refused case too: the browser comes forward even when it could not show
        // the folder.
        EXPECT_EQ(frames().currentView(), QLM::FRAME_BROWSER);
    }
}

TEST_F(FrameCommands, TheViewerOpensOnTheExistingPicturesOfARequestWithItsIndexHeldInTheList)
{
    const quint64 nA = picture(QStringLiteral("open"), QStringLiteral("a.jpg"));
    const quint64 nB = picture(QStringLiteral("open"), QStringLiteral("b.jpg"));
    const quint64 nC = picture(QStringLiteral("open"), QStringLiteral("c.jpg"));
    const quint64 nGone = picture(QStringLiteral("open"), QStringLiteral("gone.jpg"));
    // Deletes the file behind the catalogue's back. The entry is still there, so the request below
    // can carry a handle to a picture that no longer exists.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("open/gone.jpg"))));

    // Four pictures and an index past them all. The gone one is dropped first, leaving three, and
    // 12 is then held to the last position, 2. Holding it to the unfiltered list would have given
    // 3, one past the end.
    VIEWER::OPEN_DATA data = request({nA, nGone, nB, nC}, 12);
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_VIEWER, &data), 1);
    // The caller's request is rewritten: the gone picture left it, the index points at the last.
    EXPECT_EQ(ids(data.lstImages), QStringLiteral("%1,%2,%3").arg(nA).arg(nB).arg(nC));
    EXPECT_EQ(data.nCurrent, 2);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("viewer:%1,%2,%3@2:0:0").arg(nA).arg(nB).arg(nC)});
    EXPECT_EQ(frames().currentView(), QLM::FRAME_VIEWER);
    EXPECT_TRUE(db().fullPath(nGone, COvideraDB::DBI_IMAGE).isEmpty()) << "the gone picture left the catalogue";

    // The other side of the range: a negative index is raised to 0. The slide show then gets 1,
    // which lies inside the list and must arrive unchanged.
    data.nCurrent = -4;
    journal().clear();
    run(QLM::CMD_SWITCH_TO_FRAME_EDITOR, &data);
    EXPECT_EQ(data.nCurrent, 0);
    data.nCurrent = 1;
    run(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, &data);
    EXPECT_EQ(journal(), (QStringList{QStringLiteral("editor:%1,%2,%3@0:0:0").arg(nA).arg(nB).arg(nC),
                                      QStringLiteral("show:%1,%2,%3@1:0:0").arg(nA).arg(nB).arg(nC)}));
    EXPECT_EQ(frames().currentView(), QLM::FRAME_SLIDESHOW);
}

TEST_F(FrameCommands, ARequestWhosePicturesAreAllGoneOpensNothing)
{
    const quint64 nA = picture(QStringLiteral("all-gone"), QStringLiteral("a.jpg"));
    const quint64 nB = picture(QStringLiteral("all-gone"), QStringLiteral("b.jpg"));
    ASSERT_TRUE(QDir(path(QStringLiteral("all-gone"))).removeRecursively());
    for (const QLM::CMD_IDS eCmd :
         {QLM::CMD_SWITCH_TO_FRAME_VIEWER, QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW})
    {
        VIEWER::OPEN_DATA data = request({nA, nB}, 0);
        EXPECT_EQ(run(eCmd, &data), 0) << int(eCmd);
        EXPECT_TRUE(data.lstImages.isEmpty());
    }
    // The count shows that no frame was even created, so the pictures are checked before a frame
    // is asked for; otherwise the user would be left with an empty window.
    EXPECT_EQ(frames().count(), 0);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(FrameCommands, AFileNameOpensTheViewerOnItsFolderAtTheExactlyMatchingPicture)
{
    // These two names differ in case alone. A search that ignored case would stop at the same
    // picture for both, so the loop below passes only if an exact match wins over a folded one.
    // The file system has to keep the two names apart as well.
    const quint64 nLower = picture(QStringLiteral("names"), QStringLiteral("a.jpg"));
    const quint64 nUpper = picture(QStringLiteral("names"), QStringLiteral("A.jpg"));
    const quint64 nOther = picture(QStringLiteral("names"), QStringLiteral("b.jpg"));
    // A folder read in full answers a file's path with all its pictures.
    const quint64 nFolder = db().folderID(path(QStringLiteral("names")));
    db().setScanFolders({nFolder});
    ASSERT_TRUE(db().syncFolder(nFolder, 1, nullptr));
    ASSERT_TRUE(db().isFolderUpToDate(nFolder));
    for (const quint64 nWanted : {nLower, nUpper, nOther})
    {
        journal().clear();
        QString strPath = db().fullPath(nWanted, COvideraDB::DBI_IMAGE);
        EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, &strPath), 1);
        auto* pViewer = dynamic_cast<CFakeViewer*>(frames().frame<VIEWER::CFrame>(QLM::FRAME_VIEWER));
        ASSERT_NE(pViewer, nullptr);
        const VIEWER::OPEN_DATA& shown = pViewer->m_request;
        ASSERT_EQ(shown.lstImages.size(), 3);
        // Checked before the index is used, since at() with a negative index would abort the
        // program instead of failing the test.
        ASSERT_GE(shown.nCurrent, 0);
        EXPECT_EQ(shown.lstImages.at(shown.nCurrent)->id(), nWanted) << strPath.toStdString();
        EXPECT_TRUE(shown.bSkipWndRestore);
        // The request names the file's folder as the place to go back to, so leaving the viewer
        // can show that folder in the browser although it was never opened from there.
        ASSERT_FALSE(shown.flMetaBack.isEmpty());
        const SMetaFolderData meta = shown.flMetaBack->data();
        ASSERT_EQ(meta.lstFolders.size(), 1);
        EXPECT_EQ(meta.lstFolders.first()->id(), nFolder);
    }

    // A name that matches only when case is ignored still finds its picture.
    QString strFolded = path(QStringLiteral("names/B.JPG"));
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, &strFolded), 1);
    const VIEWER::OPEN_DATA& folded =
        dynamic_cast<CFakeViewer*>(frames().frame<VIEWER::CFrame>(QLM::FRAME_VIEWER))->m_request;
    ASSERT_EQ(folded.lstImages.size(), 3);
    EXPECT_EQ(folded.lstImages.at(folded.nCurrent)->id(), nOther);

    // A path that names no picture opens nothing.
    journal().clear();
    // The first path is a real file that is no picture, the second below has a picture's name but
    // no file. The viewer is still open from the earlier part, so the empty journal, not the frame
    // count, shows that it was asked nothing.
    const QString strText = path(QStringLiteral("names/notes.txt"));
    QFile file(strText);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QString strPath = strText;
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, &strPath), 0);
    QString strMissing = path(QStringLiteral("names/missing.jpg"));
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, &strMissing), 0);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(FrameCommands, TheWelcomeWindowsAnswersStartAnImportOrTheSearchOfTheDisks)
{
    struct SCase
    {
        int nAnswer;
        QStringList lstJournal;
    };
    // 2 starts the import, 3 gives the tray hint and then toggles the scanner, in that order, and
    // 0 closes the window with no effect.
    const SCase cases[] = {
        {2, {QStringLiteral("browser:import")}},
        {3, {QStringLiteral("tray:hint"), QStringLiteral("scanner:toggle")}},
        {0, {}},
    };
    for (const SCase& c : cases)
    {
        journal().clear();
        m_lstDialogs.clear();
        m_nDialogAnswer = c.nAnswer;
        EXPECT_EQ(run(QLM::CMD_SHOW_WELCOME, nullptr), 0);
        ASSERT_EQ(m_lstDialogs.size(), 1);
        EXPECT_EQ(m_lstDialogs[0].strClass, QStringLiteral("CWelcomeWindow"));
        // The test opened no frame itself, so the command must have brought up the browser before
        // it made the window that sits on it.
        EXPECT_EQ(m_lstDialogs[0].pParent, frames().frame<QWidget>(QLM::FRAME_BROWSER));
        EXPECT_TRUE(m_lstDialogs[0].bModal);
        EXPECT_EQ(journal(), c.lstJournal) << c.nAnswer;
    }
    EXPECT_EQ(frames().currentView(), QLM::FRAME_BROWSER);
}

TEST_F(FrameCommands, ThePrintFrameShowsEvenWithoutPictures)
{
    const quint64 nA = picture(QStringLiteral("print"), QStringLiteral("a.jpg"));
    CLoggingSwitch logging;
    CMessageCapture capture;
    QList<ImageItemContainer> lstEmpty;
    EXPECT_EQ(run(QLM::CMD_SHOW_PRINT, &lstEmpty), 0);
    EXPECT_EQ(frames().currentView(), QLM::FRAME_PRINTER);
    EXPECT_TRUE(frames().frame<QWidget>(QLM::FRAME_PRINTER)->isVisible());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(bPictures) == 0")));
    EXPECT_TRUE(capture.contains(QStringLiteral("command QLM::CMD_SHOW_PRINT")));
    // The frame is shown but not asked to load: the empty list stops at the command. A null list,
    // run next, is held to the same rule.
    EXPECT_TRUE(journal().isEmpty());
    run(QLM::CMD_SHOW_PRINT, nullptr);
    EXPECT_TRUE(journal().isEmpty());

    QList<ImageItemContainer> lstImages{item(nA)};
    run(QLM::CMD_SHOW_PRINT, &lstImages);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("print:%1").arg(nA)});
}

TEST_F(FrameCommands, DialogsRunModallyOverTheCurrentFrameOrTheBrowser)
{
    const quint64 nA = picture(QStringLiteral("dialogs"), QStringLiteral("a.jpg"));
    // The browser is opened first and the viewer second, so both exist and the viewer is current.
    // That is what makes the parents tell apart the dialogs placed over the current frame from
    // those placed over the browser.
    run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr);
    VIEWER::OPEN_DATA data = request({nA}, 0);
    run(QLM::CMD_SWITCH_TO_FRAME_VIEWER, &data);
    QWidget* pViewer = frames().frame<QWidget>(QLM::FRAME_VIEWER);
    QWidget* pBrowser = frames().frame<QWidget>(QLM::FRAME_BROWSER);
    ASSERT_EQ(current(), pViewer);

    m_fnLook = [](QDialog& dialog) { grabWidget(&dialog, QString::fromLatin1(dialog.metaObject()->className())); };
    run(QLM::CMD_SHOW_SETTINGS, nullptr, true);
    QList<ImageItemContainer> lstImages{item(nA)};
    run(QLM::CMD_SHOW_PROPERTIES, &lstImages);
    FolderItemContainer folder = provider().chainToFolderByPath(path(QStringLiteral("dialogs"))).last();
    run(QLM::CMD_RENAME_FOLDER, &folder);
    m_fnLook = {};
    ASSERT_EQ(m_lstDialogs.size(), 3);
    EXPECT_EQ(m_lstDialogs[0].strClass, QStringLiteral("CSettingsFrame"));
    EXPECT_EQ(m_lstDialogs[0].strTitle, QStringLiteral("Настройки"));
    EXPECT_EQ(m_lstDialogs[0].pParent, pViewer);
    EXPECT_EQ(m_lstDialogs[1].strClass, QStringLiteral("CPropertiesFrame"));
    EXPECT_EQ(m_lstDialogs[1].strTitle, QStringLiteral("Свойства изображения"));
    EXPECT_EQ(m_lstDialogs[1].pParent, pViewer);
    EXPECT_EQ(m_lstDialogs[2].strClass, QStringLiteral("CRenameWindow"));
    EXPECT_EQ(m_lstDialogs[2].strTitle, QStringLiteral("Переименование"));
    // Renaming is the exception among the three: its parent is the browser although the viewer is
    // current, and the browser does not come forward because of it.
    EXPECT_EQ(m_lstDialogs[2].pParent, pBrowser);
    for (const SShownDialog& shown : m_lstDialogs)
        EXPECT_TRUE(shown.bModal) << shown.strClass.toStdString();
    EXPECT_EQ(current(), pViewer) << "the rename dialog leaves the viewer current";

    // An empty picture list opens no properties.
    QList<ImageItemContainer> lstEmpty;
    run(QLM::CMD_SHOW_PROPERTIES, &lstEmpty);
    run(QLM::CMD_SHOW_PROPERTIES, nullptr);
    EXPECT_EQ(m_lstDialogs.size(), 3);

    // The information box is parented on the current frame too.
    QStringList lstTexts{QStringLiteral("Переименование"), QStringLiteral("Готово")};
    run(QLM::CMD_SHOW_INFORMATION, &lstTexts);
    ASSERT_EQ(m_lstBoxParents.size(), 1);
    EXPECT_EQ(m_lstBoxParents[0], pViewer);
    EXPECT_EQ(m_lstBoxes[0], QStringLiteral("Переименование|Готово"));
}

TEST_F(FrameCommands, TheBrowsersQuestionsAndSelectionsReachItWithoutMakingItCurrent)
{
    const quint64 nA = picture(QStringLiteral("select"), QStringLiteral("a.jpg"));
    const quint64 nB = picture(QStringLiteral("select"), QStringLiteral("b.jpg"));
    // No browser yet: the tag filter text stays, the history and a tag need none.
    QString strText = QStringLiteral("прежний");
    run(QLM::CMD_GET_TAG_FILTER_TEXT, &strText);
    EXPECT_EQ(strText, QStringLiteral("прежний"));
    run(QLM::CMD_VALIDATE_HISTORY, nullptr);
    EXPECT_EQ(frames().count(), 0);

    VIEWER::OPEN_DATA data = request({nA}, 0);
    run(QLM::CMD_SWITCH_TO_FRAME_VIEWER, &data);
    journal().clear();
    run(QLM::CMD_REFRESH_LIST, nullptr);
    EXPECT_EQ(frames().currentView(), QLM::FRAME_VIEWER) << "refreshed without being made current";
    run(QLM::CMD_GET_TAG_FILTER_TEXT, &strText);
    EXPECT_EQ(strText, QStringLiteral("море"));
    run(QLM::CMD_VALIDATE_HISTORY, nullptr);
    // Posted rather than run at once, so the string must live on the heap until the command takes
    // it; the command frees it. The events are processed right away so that its entry lands in the
    // journal before the folder selections.
    bus().runCommand(QLM::CMD_SELECT_KEYWORD, true, new QString(QStringLiteral("лес")), true);
    QCoreApplication::processEvents();

    // The first round asks for the folder's name editor and carries no pictures, so the browser
    // gets one call. The second carries two pictures, and the browser is told to select them after
    // it has been given the folder.
    SSelectFolderData select;
    select.folder = provider().chainToFolderByPath(path(QStringLiteral("select"))).last();
    select.bStartEditor = true;
    run(QLM::CMD_SELECT_FOLDER, &select);
    select.bStartEditor = false;
    select.setImages = {nB, nA};
    run(QLM::CMD_SELECT_FOLDER, &select);
    const quint64 nFolder = select.folder->id();
    EXPECT_EQ(journal(),
              (QStringList{QStringLiteral("browser:refresh"), QStringLiteral("browser:history"),
                           QStringLiteral("browser:tag:лес"), QStringLiteral("browser:folder:%1:1").arg(nFolder),
                           QStringLiteral("browser:folder:%1:0").arg(nFolder),
                           QStringLiteral("browser:autoselect:%1,%2").arg(qMin(nA, nB)).arg(qMax(nA, nB))}));
    EXPECT_EQ(frames().currentView(), QLM::FRAME_VIEWER);
}

TEST_F(FrameCommands, KeyboardActionsOfTheCurrentFrameAndTheLastFrameQuestion)
{
    const quint64 nA = picture(QStringLiteral("actions"), QStringLiteral("a.jpg"));
    bool bLast = false;
    run(QLM::CMD_IS_LAST_FRAME, &bLast);
    EXPECT_TRUE(bLast);
    run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr);
    run(QLM::CMD_ENABLE_ACTIONS, nullptr, false);
    run(QLM::CMD_ENABLE_ACTIONS, nullptr, true);
    // Set to the opposite of the expected answer, so the true that follows must come from the
    // command. The later check works the other way round: the variable still holds true and has to
    // be written to false.
    bLast = false;
    run(QLM::CMD_IS_LAST_FRAME, &bLast);
    EXPECT_TRUE(bLast);
    VIEWER::OPEN_DATA data = request({nA}, 0);
    run(QLM::CMD_SWITCH_TO_FRAME_VIEWER, &data);
    journal().clear();
    run(QLM::CMD_ENABLE_ACTIONS, nullptr, false);
    run(QLM::CMD_IS_LAST_FRAME, &bLast);
    EXPECT_FALSE(bLast);
    // The browser is open as well but gets nothing: only the current frame is told.
    EXPECT_EQ(journal(), QStringList{QStringLiteral("viewer:actions:0")});
}

TEST_F(FrameCommands, ATagPostedWithoutABrowserIsFreedAndMakesNone)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The string is freed by the command: the process's leak checks would see it otherwise, and a
    // second free would crash.
    bus().runCommand(QLM::CMD_SELECT_KEYWORD, true, new QString(QStringLiteral("лес")), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(frames().count(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pBrowser) == 0")));
}

TEST_F(FrameCommands, BadInputIsRefusedWithAnAssertionAndChangesNothing)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    struct SCase
    {
        QLM::CMD_IDS eCmd;
        const char* szAssert;
    };
    // Each command gets null data and must log the assertion on the value it needs. The result is
    // 0 for all of them, which several commands also return on success, so it is the message that
    // proves the refusal.
    const SCase cases[] = {
        {QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, "ASSERT(pRequest) == 0"},
        {QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, "ASSERT(pPath) == 0"},
        {QLM::CMD_SWITCH_TO_FRAME_VIEWER, "ASSERT(pRequest) == 0"},
        {QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, "ASSERT(pPath) == 0"},
        {QLM::CMD_SWITCH_TO_FRAME_EDITOR, "ASSERT(pRequest) == 0"},
        {QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, "ASSERT(pRequest) == 0"},
        {QLM::CMD_RENAME_FOLDER, "ASSERT(pFolder) == 0"},
        {QLM::CMD_IS_LAST_FRAME, "ASSERT(pbLast) == 0"},
        {QLM::CMD_SELECT_KEYWORD, "ASSERT(pName) == 0"},
        {QLM::CMD_SELECT_FOLDER, "ASSERT(bFolder) == 0"},
    };
    for (const SCase& c : cases)
    {
        capture.clear();
        EXPECT_EQ(run(c.eCmd, nullptr), 0) << int(c.eCmd);
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.szAssert))) << int(c.eCmd);
    }
    // An empty folder handle, a path outside the catalogue.
    capture.clear();
    // A request that is present but names no folder is refused by the same assertion as a null
    // one.
    SSelectFolderData select;
    EXPECT_EQ(run(QLM::CMD_SELECT_FOLDER, &select), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(bFolder) == 0")));
    QString strOutside = path(QStringLiteral("outside/x.jpg"));
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, &strOutside), 0);
    // No dialog runs over nothing.
    run(QLM::CMD_SHOW_SETTINGS, nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pParent) == 0")));
    run(QLM::CMD_ENABLE_ACTIONS, nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pFrame) == 0")));

    // One check for everything above: no refused command created a frame on its way to the
    // refusal.
    EXPECT_EQ(frames().count(), 0);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(m_lstDialogs.isEmpty());
}
