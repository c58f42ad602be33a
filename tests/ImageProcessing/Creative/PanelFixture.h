#pragma once

// The fixtures of the creative filters with a panel: catalogued pictures in a temporary folder, the filter
// made by the factory, its own form loaded as the loader builds it and handed over as the processor does,
// the remote commands it sends recorded, and the host view for looking at it.

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "CImageFilterProvider.h"
#include "CUILoader.h"
#include "Image/CFIBitmap.h"
#include "support/FakeProviderCatalog.h"
#include "CCmdManager.h"
#include "CImageProcessor.h"
#include "Creative/CreativeFilter.h"
#include "Settings/CSettings.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/UndoFixtures.h"
#include "support/ViewHost.h"
#include "support/WidgetGrab.h"

namespace tz::test
{
// Holds Shift or Ctrl while it lives, as the window system reports the keys held.
class CHeldKey
{
public:
    explicit CHeldKey(Qt::Key eKey)
        : m_eKey(eKey)
    {
        QTest::keyPress(&m_oTarget, eKey, eKey == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier);
    }
    ~CHeldKey() { QTest::keyRelease(&m_oTarget, m_eKey, Qt::NoModifier); }
    CHeldKey(const CHeldKey&) = delete;
    CHeldKey& operator=(const CHeldKey&) = delete;

private:
    Qt::Key m_eKey;
    QWidget m_oTarget;
};

// Catalogued pictures in a temporary folder, with the services a filter run needs.
class CCataloguedPicturesTest : public CProviderTest
{
protected:
    static constexpr quint64 c_nFolder = 610;

    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Творчество"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    }

    // A catalogued picture file holding image (PNG, or JPEG when the name ends so), loaded into the cache.
    ImageItemContainer picture(quint64 nId, const QImage& image, const QString& strName = QString())
    {
        const QString strFile = strName.isEmpty() ? QStringLiteral("p%1.png").arg(nId) : strName;
        const QString strPath = m_oDir.filePath(strFile);
        m_strPath = strPath;
        const bool bJpeg = strFile.endsWith(QStringLiteral(".jpg"));
        EXPECT_TRUE(writePicture(image, strPath, bJpeg ? FIF_JPEG : FIF_PNG));
        catalog().addImage(nId, strFile, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer item = provider().imageItem(nId);
        item->image(QSize(0, 0), false);
        return item;
    }

    // A catalogued item of that size without a file.
    ImageItemContainer sized(quint64 nId, const QSize& size)
    {
        const QString strName = QStringLiteral("p%1.png").arg(nId);
        catalog().addImage(nId, strName, m_oDir.filePath(strName), c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        return provider().imageItem(nId);
    }

    // The file of the last picture().
    QString m_strPath;
};

template <class TFilter>
class CPanelTest : public CCataloguedPicturesTest
{
protected:
    virtual QLM::CMD_IDS command() const = 0;

    void SetUp() override
    {
        CCataloguedPicturesTest::SetUp();
        makeFilter();
    }
    void TearDown() override
    {
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = nullptr;
        releaseFilterTestState();
    }

    void makeFilter()
    {
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = TIfaceContainer<TFilter>(
            dynamic_cast<TFilter*>(CImageFilterProvider::getInstance().createFilter(command())), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }

    // The filter's form built without a processor and handed over; fnBeforeSetup runs before setupGUI.
    QWidget* openPanel(const QList<ImageItemContainer>& lstItems, const std::function<void()>& fnBeforeSetup = {})
    {
        m_pFilter->setImages(lstItems);
        QIODevice* pForm = m_pFilter->uiFile();
        if (!pForm || !pForm->open(QIODevice::ReadOnly))
            return nullptr;
        CUILoader loader(nullptr, nullptr);
        m_pPanel.reset(loader.load(pForm));
        pForm->close();
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        m_lstCommands.clear();
        QObject::connect(m_pFilter.getIface(), &TFilter::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        if (fnBeforeSetup)
            fnBeforeSetup();
        m_bSetup = m_pFilter->setupGUI();
        return m_pPanel.get();
    }

    template <class TControl>
    TControl* control(const char* szName) const
    {
        return m_pPanel ? m_pPanel->findChild<TControl*>(QString::fromLatin1(szName)) : nullptr;
    }

    int count(int nCommand) const
    {
        int n = 0;
        for (const auto& command : m_lstCommands)
            n += command.first == nCommand;
        return n;
    }

    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QWidget* pWidget = nullptr)
    {
        sendSceneMouse(id, scene, pWidget, nullptr,
                       [this](QLM::REMOTE_EVENTS e, const QVariant& payload) { m_pFilter->slot_RemoteEvent(e, payload); });
    }

    // The filter's paint on a copy of the picture at zoom 1.
    QImage paintOver(const QImage& picture)
    {
        QImage canvas = picture.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
        painter.end();
        return canvas;
    }

    // The panel beside another widget (the view, a preview), shown and grabbed under TZ_GRAB_DIR; both are
    // given back to their owners afterwards. pCheck runs while they are shown.
    void grabBeside(QWidget* pOther, const QString& strName, const std::function<void()>& fnCheck = {})
    {
        QWidget demo;
        auto* pLayout = new QHBoxLayout(&demo);
        pLayout->setContentsMargins(0, 0, 0, 0);
        QWidget* pOtherParent = pOther->parentWidget();
        m_pPanel->setParent(&demo);
        pLayout->addWidget(m_pPanel.get());
        pOther->setParent(&demo);
        pLayout->addWidget(pOther);
        demo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo));
        QCoreApplication::processEvents();
        if (fnCheck)
            fnCheck();
        grabWidget(&demo, strName);
        pLayout->removeWidget(pOther);
        pOther->setParent(pOtherParent);
        m_pPanel->setParent(nullptr);
    }

    TIfaceContainer<TFilter> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    QList<QPair<int, QVariant>> m_lstCommands;
    bool m_bSetup = false;
};
// The filter's panel opened by the image processor on the test frame over a catalogued picture, as the
// editor opens it, with the settings store emptied before and after; the processor's message boxes are
// answered and kept.
template <class TFilter>
class TProcessorPanelTest : public CCataloguedPicturesTest
{
protected:
    virtual QLM::CMD_IDS command() const = 0;

    void SetUp() override
    {
        CSettings::getInstance().dropAllSettings();
        CCataloguedPicturesTest::SetUp();
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        reset();
        CCmdManager::setMessageBoxRunner({});
        g_setColourChooser({});
        CSettings::getInstance().dropAllSettings();
    }
    // The processor (cancelled) and the frame gone, for the next case of a test.
    void reset()
    {
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(false);
            QCoreApplication::processEvents();
            EXPECT_TRUE(CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        }
        m_pProcessor = nullptr;
        m_pFrame.reset();
        releaseFilterTestState();
    }
    TFilter* openProcessorPanel(const QImage& image, const QSize& viewport)
    {
        m_oItem = picture(m_nNextId++, image);
        m_pFrame = std::make_unique<CFilterViewFrame>();
        m_pFrame->m_bUndo = true;
        EXPECT_TRUE(m_pFrame->showPicture(m_oItem, viewport));
        TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(command()),
                                                     false);
        auto* pFilter = dynamic_cast<TFilter*>(filter.getIface());
        EXPECT_NE(pFilter, nullptr);
        m_pProcessor =
            TIfaceContainer<CImageProcessor>(new CImageProcessor({m_oItem}, filter.getIface(), m_pFrame.get()), false);
        m_pProcessor->prepareFilter();
        settle();
        return pFilter;
    }
    // Events run, the view at rest and the processor idle.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            if (m_pFrame && m_pFrame->view())
                EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pFrame->view()->isAnimating(); }, 5000));
            if (!m_pProcessor.isEmpty())
                EXPECT_TRUE(CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    template <class T>
    T* control(const char* szName)
    {
        return m_pFrame->panel() ? m_pFrame->panel()->findChild<T*>(QString::fromLatin1(szName)) : nullptr;
    }
    // OK as the command manager follows it: the progress dialog first, then the apply, waited for.
    void apply()
    {
        control<QPushButton>("ButtonOK")->click();
        QCoreApplication::processEvents();
        m_pFrame->slot_showProgress(true, QStringLiteral("Фильтр"));
        ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 30000));
        EXPECT_TRUE(CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        m_pProcessor = nullptr;
    }

    // The numbers of the remote commands the frame received, in order.
    QList<int> commandIds() const
    {
        QList<int> lst;
        for (const auto& command : m_pFrame->commands())
            lst << int(command.first);
        return lst;
    }

    std::unique_ptr<CFilterViewFrame> m_pFrame;
    TIfaceContainer<CImageProcessor> m_pProcessor;
    ImageItemContainer m_oItem;
    quint64 m_nNextId = 1;
    QStringList m_lstBoxes;
};
} // namespace tz::test
