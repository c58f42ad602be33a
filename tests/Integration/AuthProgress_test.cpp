/*
 * Checks the sign-in progress window and, in one test, the browser frame's page addresses built
 * from a stored host. Every test calls store() first, so the settings are initialised before a
 * window or an address is made. The window is driven by clicks and closes while a QSignalSpy
 * counts signal_Cancel and isCanceled() gives the resulting state. Whether the user cancels or
 * closes, the signal is expected exactly once.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Browser/Frame/CBrowserFrame.h"
#include "Gui/CProgress.h"
#include "Integration/CTarvikAuthProgress.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"
#include "tools/CLogger.h"

namespace
{
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// Waits up to ten seconds with events running, so that whatever enables the button gets its turn.
// The window must have a pb_Cancel child, as the pointer is used unchecked.
void waitForCancelEnabled(CTarvikAuthProgress& window)
{
    auto* pCancel = window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
    QTRY_VERIFY_WITH_TIMEOUT(pCancel->isEnabled(), 10000);
}
} // namespace

TEST(AuthProgress, Form)
{
    store();
    CTarvikAuthProgress window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Авторизация"));
    EXPECT_EQ(window.size(), QSize(272, 105));
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* pLabel = window.findChild<QLabel*>(QStringLiteral("label"));
    auto* pBar = window.findChild<CProgress*>(QStringLiteral("progressBar"));
    auto* pCancel = window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
    ASSERT_TRUE(pLabel && pBar && pCancel);
    EXPECT_EQ(pLabel->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), -1);
    EXPECT_EQ(pCancel->text(), QStringLiteral("Отмена"));
    EXPECT_GE(pCancel->minimumWidth(), 70);
    EXPECT_EQ(pCancel->cursor().shape(), Qt::PointingHandCursor);
    // The element type is spelled out because three different pointer classes give the compiler no
    // common type to deduce.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{pLabel, pBar, pCancel})
        EXPECT_TRUE(pWidget->property("fixFont").toBool()) << pWidget->objectName().toStdString();
    window.setWindowTitle(QStringLiteral("Авторизация"));
    window.setText(QStringLiteral("Выполняется вход..."));
    EXPECT_EQ(pLabel->text(), QStringLiteral("Выполняется вход..."));
}

TEST(AuthProgress, CancelOnlyAfterTheDelayAndOnce)
{
    store();
    CTarvikAuthProgress window;
    QSignalSpy spy(&window, &CTarvikAuthProgress::signal_Cancel);
    window.show();
    auto* pCancel = window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
    EXPECT_FALSE(pCancel->isEnabled());
    // The button is still disabled, so the click must be swallowed: no signal and no cancelled
    // state.
    QTest::mouseClick(pCancel, Qt::LeftButton);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_FALSE(window.isCanceled());
    waitForCancelEnabled(window);
    QTest::mouseClick(pCancel, Qt::LeftButton);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(window.isCanceled());
    // Cancelling leaves the window up; closing it is a separate step, and that later close must
    // not send the signal again.
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(spy.size(), 1);
}

TEST(AuthProgress, ACloseBeforeCancelCountsAsOne)
{
    store();
    // The client's own close() and a close from the caption (a close event) alike.
    for (bool bEvent : {false, true})
    {
        CTarvikAuthProgress window;
        QSignalSpy spy(&window, &CTarvikAuthProgress::signal_Cancel);
        window.show();
        if (bEvent)
        {
            // Sending the event runs only the close handler. Unlike QWidget::close() it does not
            // hide the window, hence the explicit hide().
            QCloseEvent event;
            QCoreApplication::sendEvent(&window, &event);
            window.hide();
        }
        else
            window.close();
        EXPECT_EQ(spy.size(), 1);
        EXPECT_TRUE(window.isCanceled());
        EXPECT_FALSE(window.isVisible());
        // A second close, now of a hidden window, must not report another cancel.
        window.close();
        EXPECT_EQ(spy.size(), 1);
    }
}

TEST(AuthProgress, BrowserPagesTakeAPort)
{
    store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("127.0.0.1:4433"));
    EXPECT_EQ(CBrowserFrame::productPageUrl(), QUrl(QStringLiteral("https://127.0.0.1:4433/program")));
    EXPECT_EQ(CBrowserFrame::userPageUrl(QStringLiteral("anna")), QUrl(QStringLiteral("https://127.0.0.1:4433/users/anna")));
    // A value that brings its own scheme is no bare host, so both addresses come back invalid
    // rather than half built.
    store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("http://x"));
    EXPECT_FALSE(CBrowserFrame::productPageUrl().isValid());
    EXPECT_FALSE(CBrowserFrame::userPageUrl(QStringLiteral("anna")).isValid());
    // Puts a proper host name back, since the settings object is shared and later tests would
    // otherwise read the bad value.
    store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("imzel.tarvik.ru"));
}

TEST(AuthProgress, Look)
{
    store();
    CTarvikAuthProgress window;
    window.setWindowTitle(QStringLiteral("Получение данных..."));
    window.setText(QStringLiteral("Получение персональных данных из фото..."));
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    EXPECT_TRUE(tz::test::grabWidget(&window, QStringLiteral("auth_progress")));
}
