// A second process for the single-instance tests (a test program already holds a plain QApplication).
//   serve <id> [-x]   runs the application object; reads commands from standard input, one per line:
//                     init, cleanup, show, second, refuse, close, destroy, activation, quit; the program's
//                     frames: "frame <n>" (brought to the front by the frame manager), "closeframe <n>",
//                     "which" (prints "which <number of the activation window, 0 for none>"); answers each
//                     with "done <command>" and reports the commands it receives ("cmd5 <path>",
//                     "cmd1 empty|set").
//   send <id> <text> <timeout>   prints "sent 1" or "sent 0".
#include <QCloseEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "CApplication.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "Items/CImageItem.h"
#include "MainFrame/FrameCreators.h"
#include "tools/CLogger.h"

namespace
{
void say(const QString& strLine)
{
    std::printf("%s\n", strLine.toUtf8().constData());
    std::fflush(stdout);
}

class CFrame : public QWidget
{
public:
    bool m_bRefuse = false;

protected:
    void closeEvent(QCloseEvent* pEvent) override
    {
        if (m_bRefuse)
            pEvent->ignore();
        else
            pEvent->accept();
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "send") == 0)
    {
        int nArgc = 1;
        QtSingleApplication app(QString::fromUtf8(argv[2]), nArgc, argv);
        const bool bSent = app.sendMessage(QString::fromUtf8(argv[3]), QString::fromLatin1(argv[4]).toInt());
        say(QStringLiteral("sent %1").arg(bSent ? 1 : 0));
        return 0;
    }
    if (argc < 3 || qstrcmp(argv[1], "serve") != 0)
        return 2;
    if (argc > 3 && qstrcmp(argv[3], "-x") == 0)
        g_bLogging = true;
    int nArgc = 1;
    CApplication app(QString::fromUtf8(argv[2]), nArgc, argv);
    // The frames come and go by command; the program's own frame manager decides when it ends.
    app.setQuitOnLastWindowClosed(false);
    CCmdManager& commands = CCmdManager::getInstance();
    commands.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME,
                               [](bool, void* pData)
                               {
                                   say(QStringLiteral("cmd5 ") + *static_cast<QString*>(pData));
                                   return 0;
                               });
    commands.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_BROWSER,
                               [](bool, void* pData)
                               {
                                   const auto* pImage = static_cast<TIfaceContainer<CImageItem>*>(pData);
                                   say(QStringLiteral("cmd1 ") + (pImage && pImage->isEmpty() ? "empty" : "set"));
                                   return 0;
                               });
    // The last frame: at most one open in the frame manager (the windows of "show" are none of its).
    commands.setCommandHandler(QLM::CMD_IS_LAST_FRAME,
                               [&commands](bool, void* pData)
                               {
                                   CFrameManager* pFrames = commands.frameManager();
                                   *static_cast<bool*>(pData) = !pFrames || pFrames->count() <= 1;
                                   return 0;
                               });
    g_installFrameCreators();
    std::unique_ptr<CFrame> pFirst;
    std::unique_ptr<CFrame> pSecond;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&]
                     {
                         char szLine[256] = {};
                         // exit(), not quit(): quit() first asks every window to close, and one refuses.
                         if (!std::fgets(szLine, sizeof(szLine), stdin))
                         {
                             input.setEnabled(false);
                             QCoreApplication::exit(0);
                             return;
                         }
                         const QString strCommand = QString::fromUtf8(szLine).trimmed();
                         if (strCommand == QLatin1String("init"))
                             app.initialize(true);
                         else if (strCommand == QLatin1String("cleanup"))
                             app.sysCleanup();
                         else if (strCommand == QLatin1String("show"))
                         {
                             pFirst = std::make_unique<CFrame>();
                             pFirst->show();
                             app.setActivationWindow(pFirst.get());
                         }
                         else if (strCommand == QLatin1String("second"))
                         {
                             pSecond = std::make_unique<CFrame>();
                             pSecond->show();
                             app.setActivationWindow(pSecond.get());
                         }
                         else if (strCommand == QLatin1String("refuse"))
                             pFirst->m_bRefuse = true;
                         else if (strCommand == QLatin1String("close"))
                             pFirst->close();
                         else if (strCommand == QLatin1String("destroy"))
                         {
                             pFirst.reset();
                             pSecond.reset();
                         }
                         else if (strCommand == QLatin1String("activation"))
                             say(QStringLiteral("activation ") + (app.activationWindow() ? "set" : "none"));
                         else if (strCommand.startsWith(QLatin1String("frame ")))
                             commands.frameManager()->activate(QLM::FRAMEID(strCommand.mid(6).toInt()), true);
                         else if (strCommand.startsWith(QLatin1String("closeframe ")))
                         {
                             const auto eId = QLM::FRAMEID(strCommand.mid(11).toInt());
                             if (QWidget* pFrame = commands.frameManager()->frame<QWidget>(eId))
                                 pFrame->close();
                         }
                         else if (strCommand == QLatin1String("which"))
                         {
                             QWidget* pWindow = app.activationWindow();
                             const int nId = pWindow ? pWindow->property(QLM::FRAMEID_PROPERTY).toInt() : 0;
                             say(QStringLiteral("which %1").arg(nId));
                         }
                         else if (strCommand == QLatin1String("quit"))
                             QCoreApplication::exit(0);
                         // A pass of the loop first, so that queued work of the command has run.
                         QMetaObject::invokeMethod(
                             &app, [strCommand] { say(QStringLiteral("done ") + strCommand); }, Qt::QueuedConnection);
                     });
    say(QStringLiteral("ready"));
    const int nResult = app.exec();
    pFirst.reset();
    pSecond.reset();
    return nResult;
}
