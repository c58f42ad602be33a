#include "CCmdManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include "platform/HelpViewer.h"
#include "tools/CLogger.h"

namespace
{
QMutex g_oRunnerMutex;
CCmdManager::FMessageBoxRunner g_fnRunner;
} // namespace

CDelayedCmdEvent::CDelayedCmdEvent(QLM::CMD_IDS eCmd, bool bChecked, void* pData)
    : QEvent(eventType()), m_eCmd(eCmd), m_bChecked(bChecked), m_pData(pData)
{
}

QEvent::Type CDelayedCmdEvent::eventType()
{
    static const QEvent::Type s_type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
    return s_type;
}

CCmdManager::CCmdManager(QObject* pParent) : QObject(pParent)
{
    // A worker may be the first to ask for the manager (the undo history posting its warning); posted
    // commands must still run on the GUI thread.
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp && !pParent && thread() != pApp->thread())
        moveToThread(pApp->thread());
}

int CCmdManager::runCommand(QLM::CMD_IDS eCmd, bool bChecked, void* pData, bool bAsync)
{
    LOG(3, "cmd:%d bChecked:%d bAsync:%d", int(eCmd), int(bChecked), int(bAsync));
    if (bAsync)
    {
        QCoreApplication::postEvent(this, new CDelayedCmdEvent(eCmd, bChecked, pData));
        return 0;
    }
    switch (eCmd)
    {
    case QLM::CMD_SHOW_INFORMATION:
    {
        // The texts stay the caller's: this command is only ever run synchronously.
        const auto* pTexts = static_cast<const QStringList*>(pData);
        if (pTexts)
            showInformation(nullptr, pTexts->value(0), pTexts->value(1));
        break;
    }
    case QLM::CMD_SHOW_WARNING:
        _showWarning(static_cast<QStringList*>(pData));
        break;
    case QLM::CMD_UPDATE_IMPORT:
        emit signal_UpdateImport();
        break;
    default:
    {
        const FCommandHandler fnHandler = m_hashHandlers.value(int(eCmd));
        if (fnHandler)
            return fnHandler(bChecked, pData);
        break;
    }
    }
    return 0;
}

void CCmdManager::customEvent(QEvent* pEvent)
{
    if (pEvent->type() != CDelayedCmdEvent::eventType())
        return;
    auto* pCmd = dynamic_cast<CDelayedCmdEvent*>(pEvent);
    ASSERT(pCmd);
    if (pCmd)
        runCommand(pCmd->m_eCmd, pCmd->m_bChecked, pCmd->m_pData, false);
}

void CCmdManager::showInformation(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, strTitle, strText, QMessageBox::Ok, pParent);
    box.setDefaultButton(QMessageBox::Ok);
    runBox(box);
}

void CCmdManager::setCommandHandler(QLM::CMD_IDS eCmd, FCommandHandler fnHandler)
{
    const bool bBuiltIn =
        eCmd == QLM::CMD_SHOW_INFORMATION || eCmd == QLM::CMD_SHOW_WARNING || eCmd == QLM::CMD_UPDATE_IMPORT;
    if (bBuiltIn)
    {
        ASSERT(!bBuiltIn);
        return;
    }
    if (fnHandler)
        m_hashHandlers.insert(int(eCmd), std::move(fnHandler));
    else
        m_hashHandlers.remove(int(eCmd));
}

void CCmdManager::_showWarning(QStringList* pList)
{
    if (!pList)
        return;
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    if (pList->size() > 0)
        box.setWindowTitle(pList->at(0));
    if (pList->size() > 1)
        box.setText(pList->at(1));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    runBox(box);
    delete pList;
}

QMessageBox::StandardButton CCmdManager::showThreadSaveWarning(const QString& strTitle, const QString& strText,
                                                               QMessageBox::StandardButtons buttons,
                                                               QMessageBox::StandardButton defaultButton)
{
    int nResult = defaultButton;
    auto show = [&] { slot_showWarning(nullptr, strTitle, strText, int(buttons), int(defaultButton), &nResult); };
    // Each call carries its own answer slot through its own queued call, so concurrent workers never see
    // one another's boxes; the GUI thread itself must not wait for itself.
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
    return QMessageBox::StandardButton(nResult);
}

void CCmdManager::slot_showWarning(QWidget* pParent, QString strTitle, QString strText, int nButtons,
                                   int nDefaultButton, int* pResult)
{
    QMessageBox box(QMessageBox::Warning, strTitle, strText, QMessageBox::StandardButtons(nButtons), pParent);
    box.setDefaultButton(QMessageBox::StandardButton(nDefaultButton));
    const int nPressed = runBox(box);
    if (pResult)
        *pResult = nPressed;
}

void CCmdManager::setMessageBoxRunner(FMessageBoxRunner runner)
{
    QMutexLocker locker(&g_oRunnerMutex);
    g_fnRunner = std::move(runner);
}

int CCmdManager::runBox(QMessageBox& box)
{
    FMessageBoxRunner runner;
    {
        QMutexLocker locker(&g_oRunnerMutex);
        runner = g_fnRunner;
    }
    if (runner)
        return runner(box);
    box.exec();
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton CCmdManager::askQuestion(QWidget* pParent, const QString& strTitle, const QString& strText,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, strTitle, strText, buttons, pParent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(runBox(box));
}

QMessageBox::StandardButton CCmdManager::askDeleteConfirmation(QWidget* pParent, int nFolderKind, int nImageCount,
                                                               int nFolderCount, QString* pName)
{
    const QString strName = pName ? *pName : QString();
    // Long folder names are cut, so that the box keeps a sensible width.
    const QString strShort = strName.size() <= 20 ? strName : strName.left(17) + QStringLiteral("...");
    const QString strQuoted = QLatin1Char('"') + strShort + QLatin1Char('"');
    const bool bOneImage = nImageCount == 1;
    const bool bOneFolder = nFolderCount == 1;
    QString strTitle = QStringLiteral("Удаление");
    QString strText;
    QString strAction;
    switch (nFolderKind)
    {
    case 2: // albums and events
        strText =
            QStringLiteral("Вы действительно хотите удалить %1 из %2?")
                .arg(bOneImage ? QStringLiteral("выбранное изображение") : QStringLiteral("выбранные изображения"),
                     bOneFolder ? QStringLiteral("альбома ") + strQuoted : QStringLiteral("альбомов"));
        strAction = bOneFolder ? QStringLiteral("Удалить из альбома") : QStringLiteral("Удалить из альбомов");
        break;
    case 4: // tags
        strText =
            QStringLiteral("Вы действительно хотите удалить %1 с %2?")
                .arg(bOneFolder ? QStringLiteral("метку ") + strQuoted : QStringLiteral("метки"),
                     bOneImage ? QStringLiteral("выбранного изображения") : QStringLiteral("выбранных изображений"));
        strAction = bOneFolder ? QStringLiteral("Снять метку") : QStringLiteral("Снять метки");
        break;
    default:
        strTitle = QStringLiteral("Удаление с диска");
        strText = QStringLiteral("Вы действительно хотите удалить %1 с компьютера?")
                      .arg(bOneImage ? QStringLiteral("выбранный файл") : QStringLiteral("выбранные файлы"));
        strAction = QStringLiteral("Удалить");
        break;
    }
    QMessageBox box(QMessageBox::Question, strTitle, strText, QMessageBox::Cancel, pParent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QPushButton* pAction = box.addButton(strAction, QMessageBox::AcceptRole);
    // The action button has no standard value of its own: what was clicked decides, not the box's answer.
    runBox(box);
    return box.clickedButton() == pAction ? QMessageBox::Yes : QMessageBox::Cancel;
}

void CCmdManager::slot_runHelp()
{
    QObject* pSender = sender();
    const QString strTopic = pSender ? pSender->property("help").toString() : QString();
    if (!pSender || strTopic.isEmpty())
    {
        ASSERT(0);
        return;
    }
    // "<file>::/<page>": the file lies beside the program.
    const int nSplit = strTopic.indexOf(QStringLiteral("::"));
    const QString strFile = nSplit >= 0 ? strTopic.left(nSplit) : strTopic;
    QString strPage = nSplit >= 0 ? strTopic.mid(nSplit + 2) : QString();
    while (strPage.startsWith(QLatin1Char('/')))
        strPage.remove(0, 1);
    const QString strPath = QDir(QCoreApplication::applicationDirPath()).filePath(strFile);
    if (!QFileInfo(strPath).isFile())
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Справка"),
                        QStringLiteral("Файл справки не найден: %1").arg(QDir::toNativeSeparators(strPath)),
                        QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        runBox(box);
        return;
    }
    if (!CHelpViewer::open(strPath, strPage))
        LOG(1, "help viewer refused %s", qPrintable(strPath));
}
