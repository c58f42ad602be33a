/*
 * SetUp swaps the provider's catalogue for the tagged fake and puts a recording handler on the
 * listed commands, so that what a frame sends lands in m_lstSent. A test makes pictures with
 * photos(), opens them with viewer(), and then drives the frame through shortcut() and child().
 * The provider, the command manager and the pointer source are shared beyond one test, so TearDown
 * deletes the frame first and only then empties the handlers and the source and puts the
 * remembered setting back.
 */
#pragma once

// The viewer window's tests: a catalogue whose pictures carry tags and albums, a recording command bus, a
// fake pointer, and a viewer frame over a list of real picture files.

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QKeySequence>
#include <QPointer>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Items/CMetaFolder.h"
#include "Viewer/Frame/CFrame.h"
#include "ViewerFixture.h"
#include "platform/PointerState.h"
#include "Viewer/Frame/CColorSurface.h"

namespace tz::test
{
// The fake catalogue with tags and albums of its own.
class CTaggedCatalog : public CFakeProviderCatalog
{
public:
    QMap<quint64, QStringList> m_mapTags;
    QList<quint64> m_lstAlbums;
    QList<std::pair<quint64, quint64>> m_lstAdded; // album, picture

    // Tag ids are 9000 plus the name's place in the stored list: names {a, b} come back as (9001,
    // b), (9000, a). A picture without an entry gives an empty list.
    QList<QPair<quint64, QString>> imageKeywords(quint64 nImageId) override
    {
        QList<QPair<quint64, QString>> lstTags;
        const QStringList lstNames = m_mapTags.value(nImageId);
        // The provider lists them later names first.
        for (qsizetype i = lstNames.size() - 1; i >= 0; --i)
            lstTags << qMakePair(quint64(9000 + i), lstNames.at(i));
        return lstTags;
    }
    QList<quint64> allEvents() override { return m_lstAlbums; }
    // Only records the call, and the folder's contents stay as they were; the third argument is
    // dropped.
    void addToFolder(quint64 nFolderId, quint64 nImageId, int) override
    {
        m_lstAdded << std::make_pair(nFolderId, nImageId);
    }
};

// One command the frame sent: its number, flag and the pictures' ids (or the request's).
struct SSent
{
    int nCmd;
    bool bChecked;
    QList<quint64> lstIds;
    int nKind = -1; // an upload's kind
    // The order of the ids counts, and so does nKind, which stays -1 for everything but command
    // 12.
    bool operator==(const SSent& o) const
    {
        return nCmd == o.nCmd && bChecked == o.bChecked && lstIds == o.lstIds && nKind == o.nKind;
    }
};

// Must stay in the namespace of SSent, where GoogleTest finds it by argument-dependent lookup when
// it prints a failed comparison, such as "34 1 [2 ] -1".
inline std::ostream& operator<<(std::ostream& os, const SSent& s)
{
    os << s.nCmd << " " << s.bChecked << " [";
    for (quint64 n : s.lstIds)
        os << n << " ";
    return os << "] " << s.nKind;
}

class CViewerFrameTest : public CViewerTest
{
protected:
    void SetUp() override
    {
        CViewerTest::SetUp();
        // Read before the next line overwrites it, since TearDown writes it back. With the setting
        // true, a new frame does not take the first viewer's full screen.
        m_oldFirstViewer = settings().value(CSettings::SETTING_SEEN_VIEWER, QString());
        settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), true);
        auto pCatalog = std::make_unique<CTaggedCatalog>();
        // The raw pointer is taken before the move below hands the catalogue over; it must not be
        // deleted here.
        m_pTagged = pCatalog.get();
        CContentProvider::getInstance().destroy();
        CContentProvider::getInstance().setCatalog(std::move(pCatalog));
        m_oSetup.pCatalog = m_pTagged;
        plainFit();
        setViewerSetting(QStringLiteral("subprop_fit_full"), true);
        record();
    }
    void TearDown() override
    {
        delete m_pFrame.data();
        // The tests run without a main event loop, so objects given to deleteLater() go only when
        // their events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The handlers capture this fixture, so one left behind would point to a destroyed object
        // in the next test.
        for (const int nCmd : c_anRecorded)
            CCmdManager::getInstance().setCommandHandler(QLM::CMD_IDS(nCmd), {});
        // A test's source may capture its own local variables by reference, and these are gone by
        // now.
        g_setPointerStateSource({});
        settings().setValue(CSettings::SETTING_SEEN_VIEWER, QString(),
                            m_oldFirstViewer.isValid() ? m_oldFirstViewer : true);
        CViewerTest::TearDown();
    }

    // Shared by record() and TearDown. A number added here must carry a list of pictures as its
    // data, or get its own branch in record().
    static constexpr int c_anRecorded[] = {2, 6, 7, 11, 12, 20, 21, 22, 23, 24, 25, 26, 27, 31, 32, 34, 35, 36};

    // An empty container becomes 0 instead of being left out, so the count and the places stay
    // true.
    static QList<quint64> ids(const QList<ImageItemContainer>& lstImages)
    {
        QList<quint64> lstIds;
        for (const ImageItemContainer& image : lstImages)
            lstIds << (image.isEmpty() ? 0 : image->id());
        return lstIds;
    }
    void record()
    {
        for (const int nCmd : c_anRecorded)
            CCmdManager::getInstance().setCommandHandler(
                QLM::CMD_IDS(nCmd),
                [this, nCmd](bool bChecked, void* pData)
                {
                    SSent sent{nCmd, bChecked, {}};
                    // The data comes as a bare void pointer whose real type follows from the
                    // command number alone; a wrong cast would be undefined behaviour.
                    if (nCmd == 2 || nCmd == 6 || nCmd == 7)
                        sent.lstIds = ids(static_cast<VIEWER::OPEN_DATA*>(pData)->lstImages);
                    else if (nCmd == 12)
                    {
                        const auto* p = static_cast<SServicesRequest*>(pData);
                        sent.lstIds = ids(p->lstImages);
                        sent.nKind = p->nKind;
                    }
                    else
                        sent.lstIds = ids(*static_cast<QList<ImageItemContainer>*>(pData));
                    m_lstSent << sent;
                    return 0;
                });
    }

    // Pictures 1..n as small real files.
    QList<ImageItemContainer> photos(int n)
    {
        QList<ImageItemContainer> lstImages;
        for (int i = 1; i <= n; ++i)
            lstImages << photo(quint64(i), QSize(64, 48));
        return lstImages;
    }
    MetaFolderContainer albums(const QStringList& lstNames)
    {
        SMetaFolderData data;
        // Each call starts again from 500, so a second call in one test would reuse the same ids.
        quint64 nId = 500;
        for (const QString& strName : lstNames)
        {
            catalog().addFolder(nId, strName, QString(), {COvideraDB::FT_EVENTS});
            data.lstFolders << CContentProvider::getInstance().folderItem(
                nId++, CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS));
        }
        return MetaFolderContainer(new CMetaFolder(data), false);
    }
    // nCurrent counts from zero. With an empty list nothing is loaded and the frame stays without
    // a picture. An earlier frame is not deleted here, so a test that opens several must do that
    // itself.
    VIEWER::CFrame* viewer(const QList<ImageItemContainer>& lstImages, int nCurrent = 0, MetaFolderContainer meta = {})
    {
        m_pFrame = new VIEWER::CFrame;
        m_pFrame->resize(1000, 700);
        VIEWER::OPEN_DATA data;
        data.lstImages = lstImages;
        data.nCurrent = nCurrent;
        data.flMetaBack = meta;
        if (!lstImages.isEmpty())
        {
            EXPECT_TRUE(m_pFrame->loadImages(&data));
        }
        return m_pFrame;
    }
    QAction* shortcut(const QString& strKey) const
    {
        for (QAction* pAction : m_pFrame->actions())
            if (pAction->shortcuts().contains(QKeySequence(strKey)))
                return pAction;
        return nullptr;
    }
    // A widget of the viewer's form by its object name.
    template <class T> T* child(const char* szName) const
    {
        QWidget* pw = m_pFrame ? m_pFrame->findChild<QWidget*>(QLatin1String(szName)) : nullptr;
        // A missing widget fails the test but still returns null, because the ASSERT macros cannot
        // be used in a function that returns a value.
        EXPECT_NE(pw, nullptr) << szName;
        // This cast is unchecked, so the name must belong to a colour surface; for other types a
        // widget of the wrong class gives null.
        if constexpr (std::is_same_v<T, CColorSurface>)
        {
            return static_cast<CColorSurface*>(pw);
        }
        else
        {
            return qobject_cast<T*>(pw);
        }
    }
    int current() const
    {
        // Gives 0 when nothing is current, which no picture from photos() can have, as their ids
        // start at 1.
        const ImageItemContainer image = m_pFrame->currentImage();
        return image.isEmpty() ? 0 : int(image->id());
    }

    CTaggedCatalog* m_pTagged = nullptr;
    // Turns null by itself once the frame is deleted, which is how the tests tell that a viewer
    // has closed.
    QPointer<VIEWER::CFrame> m_pFrame;
    QList<SSent> m_lstSent;
    QVariant m_oldFirstViewer;
};
} // namespace tz::test
