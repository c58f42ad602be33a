#pragma once

// What the viewer's tests share: the settings store, the provider over a fresh fake catalogue, pictures of
// that catalogue backed by real files (the catalogue's pixel size may differ from the file's, so that a
// "24 MP" picture costs a small file), settings of the viewer window's group restored after each test, and
// mouse events sent as the window system sends them.

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"

namespace tz::test
{
class CViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_oDir.isValid());
    }
    void TearDown() override
    {
        for (auto it = m_mapRestore.cbegin(); it != m_mapRestore.cend(); ++it)
            settings().setValue(CSettings::SETTING_WND_VIEWER, it.key(), it.value());
        for (quint64 nId : std::as_const(m_lstPhotos))
            CCache::getInstance().remove(qint64(nId));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CSettings& settings() { return CSettings::getInstance(); }
    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }

    // A setting of the viewer window's group for this test only.
    void setViewerSetting(const QString& strKey, const QVariant& value)
    {
        if (!m_mapRestore.contains(strKey))
            m_mapRestore.insert(strKey, settings().value(CSettings::SETTING_WND_VIEWER, strKey));
        settings().setValue(CSettings::SETTING_WND_VIEWER, strKey, value);
    }
    // All fit preferences off: the plain fit of the whole picture, never enlarged, zoomed presentation.
    void plainFit()
    {
        for (const char* psz : {"subprop_fit_full", "subprop_fit_100", "subprop_fit_width", "subprop_fit_height",
                                "subprop_zoom_small"})
            setViewerSetting(QLatin1String(psz), false);
    }

    // A picture file of fileSize whose catalogue row says catalogueSize (the file's own size when invalid);
    // decoded into the cache when bDecode.
    ImageItemContainer photo(quint64 nId, const QSize& fileSize, const QSize& catalogueSize = QSize(),
                             bool bDecode = true)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        EXPECT_TRUE(writePicture(cameraLikeImage(fileSize), strPath, FIF_JPEG, 90));
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, 1);
        const QSize size = catalogueSize.isValid() ? catalogueSize : fileSize;
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        m_lstPhotos << nId;
        if (bDecode)
        {
            EXPECT_FALSE(item->image(fileSize, false).isEmpty());
        }
        return item;
    }

    // A mouse event at a local point of the widget, its global point as the widget maps it.
    static bool sendMouse(QWidget* pWidget, QEvent::Type eType, const QPoint& pt,
                          Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(eType, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), eType == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        return QCoreApplication::sendEvent(pWidget, &event);
    }

    // The same with the global point given.
    static bool sendMouseAt(QWidget* pWidget, QEvent::Type eType, const QPoint& pt, const QPoint& ptGlobal)
    {
        const Qt::MouseButtons buttons = eType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(eType, QPointF(pt), QPointF(ptGlobal), eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        return QCoreApplication::sendEvent(pWidget, &event);
    }

    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
    QList<quint64> m_lstPhotos;
    QMap<QString, QVariant> m_mapRestore;
};
} // namespace tz::test
