// The upload-choice question and the upload progress window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "CLabel.h"
#include "CTrayIcon.h"
#include "Integration/CTarvikImzelLauncher.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Settings/CSettings.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// Reads the colour from the palette, so nothing has to be painted. The disabled colour is kept in
// a group of its own and is asked for separately.
QColor textColour(QWidget* pWidget, QPalette::ColorGroup eGroup = QPalette::Active)
{
    return pWidget->palette().color(eGroup, QPalette::WindowText);
}

// Replaces the progress window's clock by m_nNow, so elapsed time is set by the tests and not by
// how long they run.
class UploadWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called for its effect: the settings must be initialised before a window or a test takes
        // pictures from them.
        store();
        CTarvikImzelProgress::setClock([this] { return m_nNow; });
    }
    // The clock is static and its lambda holds this fixture's address, so it has to go before the
    // fixture does.
    void TearDown() override { CTarvikImzelProgress::setClock(nullptr); }
    // In seconds. Tests add to it to let time pass.
    qint64 m_nNow = 1'700'000'000;
};
} // namespace

// Fixes the three results: 1 uploads at once, 2 opens the settings first, 0 is each way of
// declining. Enter gives 1 because the upload button is the default.
TEST_F(UploadWindows, QuestionResults)
{
    const QPixmap picture = store().pixmap(CSettings::IMAGE_ID(90));
    struct SCase
    {
        const char* szHow;
        int nResult;
    } const cases[] = {{"enter", 1}, {"pb_AutoUpload", 1}, {"pb_ManualUpload", 2}, {"pb_Cancel", 0}, {"escape", 0}, {"close", 0}};
    // The tick and the way out are independent: the box keeps its state after a cancel too, so a
    // caller has to check the result before remembering a choice.
    for (bool bTick : {false, true})
        for (const SCase& c : cases)
        {
            CTarvikImzelLauncher launcher(picture, QStringLiteral("Выбрано 3 фотографии, продолжить?"),
                                          QStringLiteral("Загрузка фотографий на Тарвик.Имзел"), nullptr);
            launcher.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(bTick);
            const QString strHow = QString::fromLatin1(c.szHow);
            // exec blocks until the dialog ends, so the action is queued beforehand and runs in
            // the dialog's event loop.
            QTimer::singleShot(0, &launcher, [&launcher, strHow] {
                if (strHow == QLatin1String("enter"))
                    QTest::keyClick(&launcher, Qt::Key_Return);
                else if (strHow == QLatin1String("escape"))
                    QTest::keyClick(&launcher, Qt::Key_Escape);
                else if (strHow == QLatin1String("close"))
                    launcher.close();
                else
                    launcher.findChild<QPushButton*>(strHow)->click();
            });
            EXPECT_EQ(launcher.exec(), c.nResult) << c.szHow;
            EXPECT_EQ(launcher.isRememberChecked(), bTick);
        }
}

TEST_F(UploadWindows, QuestionForm)
{
    const QPixmap picture = store().pixmap(CSettings::IMAGE_ID(89));
    CTarvikImzelLauncher launcher(picture, QStringLiteral("Выбрана 1 фотография, продолжить?"),
                                  QStringLiteral("Загрузка фотографий на Пелто"), nullptr);
    EXPECT_EQ(launcher.windowTitle(), QStringLiteral("Загрузка фотографий на Пелто"));
    EXPECT_EQ(launcher.minimumSize(), QSize(457, 126));
    EXPECT_EQ(launcher.maximumSize(), QSize(457, 126));
    EXPECT_FALSE(launcher.windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* pPicture = launcher.findChild<QLabel*>(QStringLiteral("label"));
    // QPixmap has no comparison of its own, so both are compared as images.
    EXPECT_EQ(pPicture->pixmap().toImage(), picture.toImage());
    EXPECT_TRUE(pPicture->text().isEmpty());
    auto* pQuestion = launcher.findChild<QLabel*>(QStringLiteral("label_2"));
    EXPECT_EQ(pQuestion->text(), QStringLiteral("Выбрана 1 фотография, продолжить?"));
    EXPECT_EQ(pQuestion->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(pQuestion->font().pixelSize(), 13);  // 10 pt, fixed to pixels by the kit
    EXPECT_EQ(textColour(pQuestion), QColor(17, 64, 167));
    // Set apart from the active colour, so that a disabled question is drawn in grey.
    EXPECT_EQ(textColour(pQuestion, QPalette::Disabled), QColor(106, 104, 100));
    struct SButton
    {
        const char* szName;
        const char* szText;
        QSize size;
    } const buttons[] = {{"pb_AutoUpload", "Загрузить", {167, 30}}, {"pb_ManualUpload", "Настройки", {106, 30}}, {"pb_Cancel", "Отмена", {73, 21}}};
    for (const SButton& b : buttons)
    {
        auto* pButton = launcher.findChild<QPushButton*>(QString::fromLatin1(b.szName));
        EXPECT_EQ(pButton->text(), QString::fromUtf8(b.szText));
        EXPECT_EQ(pButton->minimumSize(), b.size);
        EXPECT_EQ(pButton->maximumSize(), b.size);
        EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor);
        // Just one of the three may be the default, or Enter would not reliably start the upload.
        // The QByteArray makes this a comparison of text, not of pointers.
        EXPECT_EQ(pButton->isDefault(), QByteArray(b.szName) == "pb_AutoUpload");
    }
    auto* pAuto = launcher.findChild<QPushButton*>(QStringLiteral("pb_AutoUpload"));
    // Looks at direct neighbours in the chain, so no other widget may stand between the three
    // buttons.
    EXPECT_EQ(pAuto->nextInFocusChain(), launcher.findChild<QPushButton*>(QStringLiteral("pb_ManualUpload")));
    EXPECT_EQ(pAuto->nextInFocusChain()->nextInFocusChain(), launcher.findChild<QPushButton*>(QStringLiteral("pb_Cancel")));
    auto* pBox = launcher.findChild<QCheckBox*>(QStringLiteral("checkBox"));
    EXPECT_EQ(pBox->text(), QStringLiteral("Запомнить мой выбор"));
    EXPECT_TRUE(pBox->toolTip().contains(QStringLiteral("Сохраненный режим можно потом изменить в настройках программы.")));
    EXPECT_FALSE(pBox->isChecked());
}

// The estimate is elapsed * total / done - elapsed. First row: 30 * 4000 / 1000 = 120 seconds in
// all, less the 30 gone, leaves 90, shown as 1 minute 30 seconds. A leading unit that is zero is
// left out, but once hours appear the zero minutes and seconds are written too.
TEST(UploadWindowTime, RemainingTable)
{
    // The rows with 1 of n done leave n - 1 seconds and try the Russian plurals: 21 takes the
    // singular, while 11, 12 and 111 take the genitive plural. The row in billions needs 64-bit
    // arithmetic. A negative estimate, 50 * 100 / 200 - 50 = -25, is shown as 0 seconds, and with
    // nothing done the text is empty, as there is no rate to divide by.
    struct SCase
    {
        qint64 nElapsed;
        qint64 nDone;
        qint64 nTotal;
        const char* szText;
    } const cases[] = {
        {30, 1000, 4000, "Осталось: 1 минута 30 секунд"},
        {1, 1, 3726, "Осталось: 1 час 2 минуты 5 секунд"},
        {1, 1, 39601, "Осталось: 11 часов 0 минут 0 секунд"},
        {1, 1, 1261, "Осталось: 21 минута 0 секунд"},
        {1, 1, 399601, "Осталось: 111 часов 0 минут 0 секунд"},
        {1, 1, 22, "Осталось: 21 секунда"},
        {1, 1, 13, "Осталось: 12 секунд"},
        {100, 3'000'000'000LL, 6'000'000'000LL, "Осталось: 1 минута 40 секунд"},
        {3600, 1, 2'000'000, "Осталось: 3 секунды"},  // above 1,000,000 hours
        {50, 100, 100, "Осталось: 0 секунд"},
        {50, 200, 100, "Осталось: 0 секунд"},          // elapsed beyond the estimate
        {10, 0, 100, ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CTarvikImzelProgress::remainingText(c.nElapsed, c.nDone, c.nTotal), QString::fromUtf8(c.szText))
            << c.nElapsed << " " << c.nDone << " " << c.nTotal;
}

// Follows one window from construction to destruction and watches the tray beside it: the window
// switches the export state on, passes its percentage along and switches the state off when
// destroyed.
TEST_F(UploadWindows, ProgressTimeAndTray)
{
    CTrayIcon& tray = CTrayIcon::getInstance();
    // The tray is one object for the whole process, so this also fails if an earlier window left
    // the state switched on.
    EXPECT_FALSE(tray.isExporting());
    {
        CTarvikImzelProgress window(nullptr, true);
        EXPECT_TRUE(tray.isExporting());
        EXPECT_EQ(window.startTime(), uint(m_nNow));
        // Called directly in place of waiting for the timer. No progress has been reported yet, so
        // there is no rate and the line stays empty.
        window.slot_timer();
        EXPECT_TRUE(window.timeLine().isEmpty());
        m_nNow += 30;
        window.slot_Progress(25, 1000, 4000, 0);  // 0 keeps the start time
        EXPECT_EQ(window.percent(), 25);
        EXPECT_EQ(tray.exportPercent(), 25);
        // The time line is worked out on the timer tick from the last reported numbers: 30 seconds
        // for 1000 of 4000 leave 90.
        window.slot_timer();
        EXPECT_EQ(window.timeLine(), QStringLiteral("Осталось: 1 минута 30 секунд"));
        // A new start time (the client's, after a pause) replaces the window's.
        window.slot_Progress(50, 3'000'000'000LL, 6'000'000'000LL, uint(m_nNow - 100));
        // With the start moved to 100 seconds ago, half of the bytes took 100 seconds, so another
        // 100 remain: 1 minute 40 seconds.
        EXPECT_EQ(window.startTime(), uint(m_nNow - 100));
        window.slot_timer();
        EXPECT_EQ(window.timeLine(), QStringLiteral("Осталось: 1 минута 40 секунд"));
        EXPECT_EQ(tray.exportPercent(), 50);
        // A percentage above the range is cut to 100.
        window.slot_Progress(140, 1, 1, 0);
        EXPECT_EQ(window.percent(), 100);
    }
    // The window's destructor has run at the end of the block above.
    EXPECT_FALSE(tray.isExporting());
}

TEST_F(UploadWindows, ChangePhoto)
{
    CTarvikImzelProgress window(nullptr, true);
    QImage image(80, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    window.slot_ChangePhoto(QPixmap::fromImage(image), QStringLiteral("Загружается:\"IMG_0004.JPG\""),
                            QStringLiteral("Загружено 3 из 10 фото"));
    EXPECT_EQ(window.line1(), QStringLiteral("Загружается:\"IMG_0004.JPG\""));
    EXPECT_EQ(window.line2(), QStringLiteral("Загружено 3 из 10 фото"));
    EXPECT_EQ(window.preview().size(), QSize(80, 50));
    // A null picture means no new preview: the last one stays. The texts have no such rule, and an
    // empty second line does clear the old one.
    window.slot_ChangePhoto(QPixmap(), QStringLiteral("next"), QString());
    EXPECT_EQ(window.preview().size(), QSize(80, 50));
    EXPECT_EQ(window.line1(), QStringLiteral("next"));
    EXPECT_TRUE(window.line2().isEmpty());
}

// Both ways lead to the same state, and signal_Cancel is emitted once however often the window is
// cancelled. The emission after the loop runs with both windows gone, so their connections to the
// tray must have ended with them.
TEST_F(UploadWindows, CancelFromTheButtonOrTheTray)
{
    for (bool bTray : {false, true})
    {
        CTarvikImzelProgress window(nullptr, true);
        QSignalSpy spy(&window, &CTarvikImzelProgress::signal_Cancel);
        if (bTray)
            emit CTrayIcon::getInstance().signal_CancelExport();
        else
            window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->click();
        EXPECT_TRUE(window.isCanceled());
        EXPECT_EQ(spy.size(), 1);
        window.cancel();
        EXPECT_EQ(spy.size(), 1);  // once
    }
    // A deleted window no longer hears the tray.
    emit CTrayIcon::getInstance().signal_CancelExport();
}

// Closing cancels when the window is for photos and the percentage is below 100. An upload for
// which the flag is false goes on after its window is closed, and a finished one has nothing left
// to cancel.
TEST_F(UploadWindows, CloseCancelsOnlyAnUnfinishedPhotoUpload)
{
    struct SCase
    {
        bool bPhoto;
        int nPercent;
        bool bCancels;
    } const cases[] = {{true, 0, true}, {true, 99, true}, {true, 100, false}, {false, 0, false}, {false, 50, false}};
    for (const SCase& c : cases)
    {
        CTarvikImzelProgress window(nullptr, c.bPhoto);
        QSignalSpy spy(&window, &CTarvikImzelProgress::signal_Cancel);
        // Without this the window would never have been visible, and the check after close would
        // prove nothing.
        window.show();
        // The byte counts stay at 1 of 2 in each case, so it is the percentage argument that
        // decides about the cancel.
        window.slot_Progress(c.nPercent, 1, 2, 0);
        window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.isCanceled(), c.bCancels) << c.bPhoto << " " << c.nPercent;
        EXPECT_EQ(spy.size(), c.bCancels ? 1 : 0);
    }
}

// The two kinds of window are checked for the same layout and differ here just in the border of
// the preview.
TEST_F(UploadWindows, WindowForm)
{
    for (bool bPhoto : {true, false})
    {
        CTarvikImzelProgress window(nullptr, bPhoto);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Загрузка фотографий"));
        EXPECT_EQ(window.minimumSize(), QSize(430, 142));
        EXPECT_EQ(window.maximumSize(), QSize(430, 142));
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
        auto* pPreviewBox = window.findChild<QWidget*>(QStringLiteral("widget"));
        EXPECT_EQ(pPreviewBox->minimumSize(), QSize(100, 100));
        EXPECT_EQ(pPreviewBox->maximumSize(), QSize(100, 100));
        auto* pPreview = window.findChild<QLabel*>(QStringLiteral("label"));
        EXPECT_EQ(pPreview->styleSheet(),
                  bPhoto ? QStringLiteral(".QLabel{\n\nborder:1px solid #CCCCCC;\n}") : QStringLiteral("border: none;"));
        // Before the first slot_ChangePhoto the preview shows a stock picture from the settings,
        // for both kinds.
        EXPECT_EQ(pPreview->pixmap().toImage(), store().pixmap(CSettings::IMAGE_ID(89)).toImage());
        auto* pLine1 = window.findChild<QLabel*>(QStringLiteral("label_2"));
        EXPECT_EQ(pLine1->font().family(), QStringLiteral("Arial"));
        // At 96 dpi 11 points are 11 * 96 / 72 = 14.67, rounded to 15 pixels.
        EXPECT_EQ(pLine1->font().pixelSize(), 15);  // 11 pt
        EXPECT_EQ(textColour(pLine1), QColor(4, 42, 143));
        EXPECT_EQ(textColour(window.findChild<QLabel*>(QStringLiteral("label_3"))), QColor(102, 102, 102));
        // Searched by class as well as by name, so a plain QWidget with the same name would not
        // do.
        for (const char* szElide : {"widget_5", "widget_6", "widget_7"})
            EXPECT_NE(window.findChild<CElideWidget*>(QString::fromLatin1(szElide)), nullptr) << szElide;
        auto* pBar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        EXPECT_EQ(pBar->maximumHeight(), 15);
        EXPECT_EQ(pBar->minimumHeight(), 15);
        EXPECT_FALSE(pBar->isTextVisible());
        EXPECT_EQ(pBar->value(), 0);
        // The window is not shown here, so isVisible would be false for any child. isHidden tells
        // that this button was hidden explicitly.
        EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("pb_Pause"))->isHidden());
        auto* pCancel = window.findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
        EXPECT_EQ(pCancel->text(), QStringLiteral("Отмена"));
        EXPECT_TRUE(pCancel->isDefault());
        for (const char* szLabel : {"label_2", "label_3", "label_4"})
            EXPECT_TRUE(window.findChild<QLabel*>(QString::fromLatin1(szLabel))->text().isEmpty());
    }
}

TEST_F(UploadWindows, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    CTarvikImzelLauncher launcher(store().pixmap(CSettings::IMAGE_ID(90)), QStringLiteral("Выбрано 5 фотографий, продолжить?"),
                                  QStringLiteral("Загрузка фотографий на Тарвик.Имзел"), nullptr);
    EXPECT_TRUE(tz::test::grabWidget(&launcher, QStringLiteral("upload_question")));
    CTarvikImzelProgress window(nullptr, true);
    const QImage picture = tz::test::quadrantImage(QSize(400, 300), Qt::red, Qt::green, Qt::blue, Qt::yellow);
    // 400 x 300 becomes 100 x 75 with the ratio kept, which fits the 100 x 100 preview box.
    window.slot_ChangePhoto(QPixmap::fromImage(picture.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
                            QStringLiteral("Загружается:\"IMG_0004.JPG\""), QStringLiteral("Загружено 3 из 10 фото"));
    m_nNow += 40;
    window.slot_Progress(35, 3'500'000, 10'000'000, 0);
    // Fills the time line before the grab: 40 seconds for 35 percent of the bytes leave about 74.
    window.slot_timer();
    EXPECT_TRUE(tz::test::grabWidget(&window, QStringLiteral("upload_window")));
}
