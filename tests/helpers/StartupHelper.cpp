// The main program's start-up as the start-up tests see it: the arguments are the program's own, and the
// run's steps, boxes, modal windows and update-library calls are printed on standard output, one per line
// ("step <name>", "dialog <class>", "update <call> <arguments>", "window <frame number> <class>", the
// windows also right after the splash was made). The event loop is replaced by what TZ_STARTUP_LOOP asks for:
//   (unset)   a few passes of the loop, then the visible windows are printed and the loop ends;
//   crash     a null pointer is written through (the crash handler reports it and the process dies);
//   fatal     a fatal toolkit message;
//   opencv    an OpenCV error, caught as the filters catch it;
//   device    an imaging device "usb:cam-1" connects; the device command is printed when it comes;
//   noSplash  the start-up setting "subprop_show_splash" is switched off (saved at the end, as any change).
//   exec      the real event loop: "loop running" once it runs, the browser placed at TZ_STARTUP_PLACE
//             ("x,y,w,h", not maximized) when given, its place printed as "browser at x,y,w,h"; it ends as the program does
//             (a signal, the last window closed);
//             With TZ_STARTUP_BOX a question box opens in the loop ("box open"; "box answered <button>").
//   save      as exec, and the GUI thread saves a large picture to TZ_STARTUP_SAVE over and over, each save
//             announced as "saving <n>" before it starts.
// TZ_STARTUP_WELCOME=open shows the modal windows of the command bus for real ("dialog open <class>" once
// shown), =tick ticks their check box and accepts them, instead of printing and answering them at once.
// Boxes of the command bus are printed as "messagebox <title>: <text>" and answered OK.
// TZ_STARTUP_PAUSE=splash holds the start-up for a second once the splash was made.
// TZ_STARTUP_ID sets the single-instance id; TZ_STARTUP_CHOOSE, when set, is the folder the "-i" dialog
// answers (empty: cancelled), printed as "choose <caption>|<start folder>" with the folder dialog's choice
// button as translated then ("dialog button <text>"); TZ_STARTUP_GRAB names a PNG
// file for a picture of the screen's windows after the first passes.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <opencv2/core.hpp>

#include <cstdio>
#include <memory>

#include "CApplication.h"
#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Image/CFIBitmap.h"
#include "Import/ImportArguments.h"
#include "MainFrame/FrameCommands.h"
#include "MainFrame/Startup.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "platform/ImagingDeviceEvents.h"
#include "platform/UpdateLibrary.h"

namespace
{
void say(const QString& strLine)
{
    std::printf("%s\n", strLine.toUtf8().constData());
    std::fflush(stdout);
}

void passes(int nCount)
{
    for (int i = 0; i < nCount; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void printWindows()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible())
            say(QStringLiteral("window %1 %2")
                    .arg(pWidget->property(QLM::FRAMEID_PROPERTY).toInt())
                    .arg(QString::fromLatin1(pWidget->metaObject()->className())));
}

void grabScreen(const QString& strFile)
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    QImage image(pScreen->geometry().size(), QImage::Format_ARGB32);
    image.fill(QColor(40, 60, 90));
    QPainter painter(&image);
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible())
            painter.drawPixmap(pWidget->frameGeometry().topLeft(), pWidget->grab());
    painter.end();
    image.save(strFile);
}

// A write to address 0, as a real fault would make one. The pointer is read back at run time, so the
// optimiser cannot drop or replace the write; the undefined-behaviour sanitizer, which would catch the null
// pointer first and end the process itself, is kept out, so the program's own crash handler is reached.
__attribute__((noinline, no_sanitize("undefined"))) void writeNowhere()
{
    volatile int* volatile pNowhere = nullptr;
    *pNowhere = 1;
}

QString placeText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QWidget* browserWindow()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && pWidget->property(QLM::FRAMEID_PROPERTY).toInt() == int(QLM::FRAME_BROWSER))
            return pWidget;
    return nullptr;
}

// The real loop, with the browser placed where the test asks and a picture saved over and over in "save".
int execLoop(CApplication& app, bool bSave)
{
    QTimer::singleShot(0,
                       []
                       {
                           QWidget* pBrowser = browserWindow();
                           const QStringList lstPlace =
                               qEnvironmentVariable("TZ_STARTUP_PLACE").split(QLatin1Char(','));
                           if (pBrowser && lstPlace.size() == 4)
                           {
                               pBrowser->setWindowState(Qt::WindowNoState);
                               pBrowser->setGeometry(lstPlace[0].toInt(), lstPlace[1].toInt(), lstPlace[2].toInt(),
                                                     lstPlace[3].toInt());
                           }
                           passes(2);
                           if (pBrowser)
                               say(QStringLiteral("browser at ") + placeText(pBrowser->geometry()));
                           say(QStringLiteral("loop running"));
                           if (qEnvironmentVariableIsSet("TZ_STARTUP_BOX"))
                           {
                               QTimer::singleShot(0, [] { say(QStringLiteral("box open")); });
                               const int nAnswer = QMessageBox::question(nullptr, QStringLiteral("Вопрос"),
                                                                         QStringLiteral("Сохранить изменения?"));
                               say(QStringLiteral("box answered %1").arg(nAnswer));
                           }
                       });
    QTimer saver;
    int nSaves = 0;
    std::unique_ptr<CFIBitmap> pPicture;
    if (bSave)
    {
        pPicture = std::make_unique<CFIBitmap>(QSize(3000, 2000));
        // Texture, so that the encoder has work to do.
        BYTE* pBits = pPicture->bits();
        for (int y = 0; y < 2000; ++y)
            for (int x = 0; x < 3000 * 4; ++x)
                pBits[y * pPicture->pitch() + x] = BYTE((x * 7 + y * 13) ^ (x * y));
        pPicture->setFormat(FIF_JPEG);
        QObject::connect(&saver, &QTimer::timeout,
                         [&]
                         {
                             say(QStringLiteral("saving %1").arg(++nSaves));
                             const QLM::RESULTS eResult =
                                 pPicture->saveImage(qEnvironmentVariable("TZ_STARTUP_SAVE"), FIF_JPEG);
                             say(QStringLiteral("saved %1 %2").arg(nSaves).arg(int(eResult)));
                         });
        saver.start(0);
    }
    return app.exec();
}

int runLoop(CApplication& app)
{
    const QByteArray baMode = qgetenv("TZ_STARTUP_LOOP");
    if (baMode == "exec" || baMode == "save")
        return execLoop(app, baMode == "save");
    if (baMode == "crash")
    {
        writeNowhere();
        return 0;
    }
    if (baMode == "fatal")
        qFatal("the start-up test's fatal message");
    if (baMode == "opencv")
    {
        try
        {
            cv::error(cv::Error::StsBadArg, "the test's bad argument", "testFunction", "test_file.cpp", 42);
        }
        catch (const cv::Exception&)
        {
            say(QStringLiteral("opencv caught"));
        }
        return 0;
    }
    if (baMode == "device")
    {
        QEventLoop loop;
        CCmdManager::getInstance().setCommandHandler(
            QLM::CMD_DEVICE_CHANGED,
            [&loop](bool bChecked, void* pData)
            {
                const auto* pRequest = static_cast<const SImportRequest*>(pData);
                say(QStringLiteral("cmd10 %1 %2 %3")
                        .arg(bChecked ? 1 : 0)
                        .arg(pRequest ? pRequest->nKind : -1)
                        .arg(pRequest ? pRequest->lstPaths.join(QLatin1Char('|')) : QString()));
                loop.quit();
                return 0;
            });
        platform::imaging::announceConnected(QStringLiteral("usb:cam-1"));
        // A call queued after the event: it runs before the command only if the wait did not hold the thread.
        QTimer::singleShot(0, [] { say(QStringLiteral("gui alive")); });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return 0;
    }
    if (baMode == "noSplash")
        CSettings::getInstance().setValue(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_splash"), false);
    passes(20);
    printWindows();
    const QString strGrab = qEnvironmentVariable("TZ_STARTUP_GRAB");
    if (!strGrab.isEmpty())
        grabScreen(strGrab);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    platform::update::setRecorder(
        [](const QByteArray& baCall, const QVariantList& args)
        {
            QStringList lstArgs;
            for (const QVariant& value : args)
                lstArgs.append(value.toString());
            say(QStringLiteral("update ") + QString::fromLatin1(baCall) + QLatin1Char(' ') +
                lstArgs.join(QLatin1Char(' ')));
        });
    if (qEnvironmentVariableIsSet("TZ_STARTUP_CHOOSE"))
        g_setImportFolderChooser(
            [](const QString& strCaption, const QString& strStart)
            {
                say(QStringLiteral("choose ") + strCaption + QLatin1Char('|') + strStart);
                // The dialog's own button, as the toolkit would label it now.
                say(QStringLiteral("dialog button ") + QCoreApplication::translate("QFileDialog", "&Choose"));
                return qEnvironmentVariable("TZ_STARTUP_CHOOSE");
            });
    SFrameCommandHooks frameHooks;
    frameHooks.fnRunDialog = [](QDialog& dialog)
    {
        const QByteArray baWelcome = qgetenv("TZ_STARTUP_WELCOME");
        const QString strClass = QString::fromLatin1(dialog.metaObject()->className());
        if (baWelcome == "open")
        {
            QTimer::singleShot(0, &dialog, [strClass] { say(QStringLiteral("dialog open ") + strClass); });
            const int nResult = dialog.exec();
            say(QStringLiteral("dialog closed %1").arg(nResult));
            return nResult;
        }
        if (baWelcome == "tick")
        {
            for (QCheckBox* pBox : dialog.findChildren<QCheckBox*>())
                pBox->setChecked(true);
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
            const int nResult = dialog.exec();
            say(QStringLiteral("dialog ticked %1 %2").arg(strClass).arg(nResult));
            return nResult;
        }
        say(QStringLiteral("dialog ") + strClass);
        return 0;
    };
    g_setFrameCommandHooks(frameHooks);
    CCmdManager::setMessageBoxRunner(
        [](QMessageBox& box)
        {
            say(QStringLiteral("messagebox ") + box.windowTitle() + QStringLiteral(": ") + box.text());
            return int(QMessageBox::Ok);
        });

    SStartupHooks hooks;
    hooks.strInstanceId = qEnvironmentVariable("TZ_STARTUP_ID");
    hooks.fnTrace = [](const QString& strStep)
    {
        say(QStringLiteral("step ") + strStep);
        // The splash closes itself a second after it was made once the start is done, which on a busy
        // machine can come before the loop's first passes: its window is looked at as it is made.
        if (strStep == QLatin1String("splash"))
        {
            printWindows();
            // Time for a test to send a signal while the start-up is still on its way to the loop.
            if (qgetenv("TZ_STARTUP_PAUSE") == "splash")
                QThread::msleep(1000);
        }
    };
    hooks.fnErrorBox = [](const QString&, const QString&) {};
    hooks.fnRunLoop = &runLoop;
    const int nResult = g_runTarimzel(argc, argv, hooks);
    say(QStringLiteral("exit %1").arg(nResult));
    return nResult;
}
