#pragma once

// The import window over the process's catalogue and provider, with a card folder of camera-like pictures
// made at test time: the window opened as the command bus opens it (shown, then init), waits for the scan,
// the list and the updater, and the window's widgets by name.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPointer>
#include <QTest>

#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "CCmdManager.h"
#include "Import/CImportImages.h"
#include "Import/CScanDeviceWindow.h"
#include "ImportWorkerFixture.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/ImportFixtures.h"
#include "support/StepGate.h"
#include "tools/FileTime.h"

namespace tz::test
{
class CImportWindowTest : public CImportTrayTest
{
protected:
    void SetUp() override
    {
        CImportTrayTest::SetUp();
        ASSERT_TRUE(prepareSettingsServices());
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return m_nBoxAnswer;
            });
    }
    void TearDown() override
    {
        delete m_pWindow.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CCmdManager::setMessageBoxRunner({});
        CScanDeviceThread::setLister({});
        CImportProcessWindow::setRecordFactory({});
        CImportTrayTest::TearDown();
    }

    // nCount camera pictures in the folder, IMG_0001.JPG on, taken on 3, 4 and 5 May 2009 in turn; the
    // first nKnown of them catalogued (in a folder of their own, so that only their hash makes them known).
    QStringList makeCard(const QString& strRelative, int nCount, int nKnown = 0, const QByteArray& baModel = {})
    {
        QStringList lstFiles;
        // Each card's pictures differ from every other card's of the process: only those catalogued here
        // are known.
        static int s_nCards = 0;
        ++s_nCards;
        const QString strFolder = path(strRelative);
        EXPECT_TRUE(QDir().mkpath(strFolder));
        for (int i = 1; i <= nCount; ++i)
        {
            const QString strFile = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
            SCameraJpeg spec;
            spec.size = QSize(64 + i, 48 + s_nCards);
            spec.baDateTaken = QByteArrayLiteral("2009:05:0") + QByteArray::number(3 + (i - 1) % 3) + " 12:00:00";
            spec.baModel = baModel;
            EXPECT_TRUE(writeCameraJpeg(strFile, spec));
            lstFiles << strFile;
        }
        for (int i = 0; i < nKnown && i < lstFiles.size(); ++i)
        {
            const QString strCopy = path(QStringLiteral("known/") + QFileInfo(lstFiles.at(i)).fileName());
            EXPECT_TRUE(QDir().mkpath(QFileInfo(strCopy).absolutePath()));
            EXPECT_TRUE(QFile::copy(lstFiles.at(i), strCopy));
            const quint64 nFolder = db().addFolderChain(QFileInfo(strCopy).absolutePath());
            bool bExisted = false;
            EXPECT_NE(db().addImage(&bExisted, {nFolder}, QFileInfo(strCopy).fileName(), strCopy, true, false, nullptr,
                                    false),
                      0u);
        }
        return lstFiles;
    }

    // As the command bus does: the frame is shown, then init runs.
    CImportImages* open(const QStringList& lstSources)
    {
        m_pWindow = new CImportImages;
        m_pWindow->show();
        QStringList lst = lstSources;
        m_pWindow->init(lst);
        return m_pWindow;
    }
    // The walk waits in each listing until the gate opens, so that the test can end it its own way.
    static void holdTheWalkAt(CStepGate& gate)
    {
        CScanDeviceThread::setLister(
            [&gate](const QString& strFolder, QList<platform::shell::SShellItem>& rItems)
            {
                gate.wait();
                return platform::shell::enumerate(strFolder, platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS,
                                                  rItems);
            });
    }
    bool waitFor(const std::function<bool()>& fnDone, int nMs = 30000)
    {
        return QTest::qWaitFor(fnDone, nMs);
    }
    // Until the scan has reported and the window has taken its result.
    bool waitScanned() { return waitFor([this] { return !m_pWindow || !m_pWindow->scanWindow(); }); }
    // Until the list shows nCount thumbnails and the updater has filled in every entry.
    bool waitListed(int nCount)
    {
        return waitFor(
            [this, nCount]
            {
                return m_pWindow && thumbs().size() == nCount &&
                       provider().importList(false).size() == provider().importList(true).size() &&
                       m_pWindow->importItems().size() == provider().importList(true).size() &&
                       m_pWindow->updateCount() > 0;
            });
    }

    template <class T = QWidget> T* find(const char* szName) const
    {
        return m_pWindow ? m_pWindow->findChild<T*>(QLatin1String(szName)) : nullptr;
    }
    LIST::CListGraphicsView* list() const { return find<LIST::CListGraphicsView>("graphicsView_list_images"); }
    QList<CImageViewer*> thumbs() const
    {
        QList<CImageViewer*> lst;
        if (QGraphicsScene* pScene = list() ? list()->scene() : nullptr)
            for (QGraphicsItem* pItem : pScene->items())
                if (auto* p = dynamic_cast<CImageViewer*>(pItem))
                    lst << p;
        return lst;
    }
    // The names of the selected thumbnails, sorted.
    QStringList selectedNames() const
    {
        QStringList lst;
        for (CImageViewer* p : thumbs())
            if (p->isSelected())
                lst << p->image().getIface()->name(false);
        lst.sort();
        return lst;
    }
    QString text(const char* szName) const
    {
        if (auto* pLabel = find<QLabel>(szName))
            return pLabel->text();
        if (auto* pButton = find<QAbstractButton>(szName))
            return pButton->text();
        return QString();
    }

    QPointer<CImportImages> m_pWindow;
    QStringList m_lstBoxes;
    int m_nBoxAnswer = QMessageBox::Ok;
};
} // namespace tz::test
