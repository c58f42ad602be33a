/*
 * Checks a command manager that runs commands at once or posts them to the event loop, and that
 * shows message boxes on behalf of other threads. A recorder replaces the routine that would show
 * a box, so no test waits for a user: it stores what the box contained and returns a chosen
 * answer. Posted commands take effect when a test calls processEvents, which is why the checks
 * come in pairs before and after it. The manager is a singleton, so runners and handlers set by a
 * test last until they are cleared.
 */
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CCmdManager.h"
#include "support/TestEnvironment.h"

namespace
{
// Holds copies of the box's properties, so that they can be checked after the box itself is gone.
struct SShownBox
{
    QMessageBox::Icon icon;
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// Records every box the manager would show and answers with the given button instead of waiting for a user.
class CBoxRecorder
{
public:
    // An nAnswer of -1 makes the length of the box's text the answer; other values are returned as
    // they are. The runner captures this, so the destructor has to unset it.
    explicit CBoxRecorder(int nAnswer = QMessageBox::Ok)
    {
        CCmdManager::setMessageBoxRunner(
            [this, nAnswer](QMessageBox& box)
            {
                // The default button is a widget pointer; standardButton turns it into the enum
                // value, which stays usable without the box.
                SShownBox shown{box.icon(), box.windowTitle(), box.text(), box.standardButtons(),
                                box.standardButton(box.defaultButton())};
                m_lstBoxes.append(shown);
                return nAnswer == -1 ? int(box.text().size()) : nAnswer;
            });
    }
    ~CBoxRecorder() { CCmdManager::setMessageBoxRunner({}); }

    // There is no lock, so the runner must not be called on two threads at once.
    QList<SShownBox> m_lstBoxes;
};
} // namespace

TEST(CmdManager, PostedWarningRunsOnALaterPassAndShowsTheTwoTexts)
{
    CBoxRecorder recorder;
    // Allocated on the heap because the command reads the list after runCommand has returned; the
    // test does not use the pointer again.
    auto* pTexts = new QStringList{QStringLiteral("Заголовок"), QStringLiteral("Текст")};
    // The last argument posts the command. The 0 comes back before any box is shown, so it is not
    // a user's answer.
    EXPECT_EQ(CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_WARNING, true, pTexts, true), 0);
    EXPECT_TRUE(recorder.m_lstBoxes.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.m_lstBoxes.size(), 1);
    const SShownBox& box = recorder.m_lstBoxes[0];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.strTitle, QStringLiteral("Заголовок"));
    EXPECT_EQ(box.strText, QStringLiteral("Текст"));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.defaultButton, QMessageBox::Ok);
}

TEST(CmdManager, WarningWithOneTextHasAnEmptyTextAndNullDataShowsNothing)
{
    CBoxRecorder recorder;
    // Run at once, without the event loop. The only text becomes the title, and the missing second
    // one leaves the box text empty.
    CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_WARNING, true, new QStringList{QStringLiteral("Один")}, false);
    CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_WARNING, true, nullptr, false);
    ASSERT_EQ(recorder.m_lstBoxes.size(), 1);
    EXPECT_EQ(recorder.m_lstBoxes[0].strTitle, QStringLiteral("Один"));
    EXPECT_TRUE(recorder.m_lstBoxes[0].strText.isEmpty());
}

TEST(CmdManager, CommandsWithoutAHandlerDoNothingAndAnswerZero)
{
    CBoxRecorder recorder;
    for (int nCmd : {0, 14, 1002, 1024, 2001, 5000})
        EXPECT_EQ(CCmdManager::getInstance().runCommand(QLM::CMD_IDS(nCmd), true, nullptr, false), 0) << nCmd;
    // Posting a command without a handler must be harmless too, so the events are processed before
    // the list is checked.
    EXPECT_EQ(CCmdManager::getInstance().runCommand(QLM::CMD_INVALID, true, nullptr, true), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.m_lstBoxes.isEmpty());
}

TEST(CmdManager, CommandPostedFromAWorkerRunsOnTheGuiThread)
{
    CBoxRecorder recorder;
    std::thread worker(
        []
        {
            CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_WARNING, true,
                                                  new QStringList{QStringLiteral("a"), QStringLiteral("b")}, true);
        });
    // The worker has ended before events are processed, so the box can only come from this
    // thread's event loop.
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.m_lstBoxes.size(), 1);
    EXPECT_EQ(recorder.m_lstBoxes[0].strText, QStringLiteral("b"));
}

TEST(CmdManager, ThreadSaveWarningGivesEachWorkerItsOwnBoxAndAnswer)
{
    // The answer is the length of the box's text, so each worker can tell its own answer from another's.
    CBoxRecorder recorder(-1);
    constexpr int nWorkers = 4;
    std::vector<int> answers(nWorkers, -1);
    std::atomic<int> nDone{0};
    std::vector<std::thread> workers;
    // The index is captured by value because the loop goes on while the threads run; worker 2, for
    // example, sends \"xxx\" and must get 3 back.
    for (int i = 0; i < nWorkers; ++i)
        workers.emplace_back(
            [&, i]
            {
                answers[i] = CCmdManager::getInstance().showThreadSaveWarning(
                    QStringLiteral("t"), QString(i + 1, QLatin1Char('x')), QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No);
                ++nDone;
            });
    // The workers wait for boxes that are shown while this thread processes events. Joining them
    // first would block both sides for good, hence the counter and the loop, with at most 10 ms
    // spent per pass.
    while (nDone.load() < nWorkers)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(recorder.m_lstBoxes.size(), nWorkers);
    for (int i = 0; i < nWorkers; ++i)
        EXPECT_EQ(answers[i], i + 1);
    for (const SShownBox& box : recorder.m_lstBoxes)
    {
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.defaultButton, QMessageBox::No);
    }
}

TEST(CmdManager, ThreadSaveWarningOnTheGuiThreadShowsTheBoxDirectly)
{
    CBoxRecorder recorder(QMessageBox::Yes);
    // No events are processed here: queuing the box and waiting for it on the thread that has to
    // show it would never end.
    EXPECT_EQ(CCmdManager::getInstance().showThreadSaveWarning(QStringLiteral("t"), QStringLiteral("x"),
                                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(recorder.m_lstBoxes.size(), 1);
}

TEST(CmdManager, InformationBoxAndRegisteredHandlers)
{
    CBoxRecorder recorder;
    CCmdManager& manager = CCmdManager::getInstance();
    QStringList lstTexts{QStringLiteral("Внимание"), QStringLiteral("Текст")};
    // Unlike the posted warning, this passes the address of a local list, which is fine since the
    // command runs before the call returns.
    EXPECT_EQ(manager.runCommand(QLM::CMD_SHOW_INFORMATION, true, &lstTexts, false), 0);
    ASSERT_EQ(recorder.m_lstBoxes.size(), 1);
    EXPECT_EQ(recorder.m_lstBoxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(recorder.m_lstBoxes[0].strTitle, QStringLiteral("Внимание"));
    EXPECT_EQ(recorder.m_lstBoxes[0].strText, QStringLiteral("Текст"));
    // The texts stay the caller's.
    EXPECT_EQ(lstTexts.size(), 2);

    // A number without handler does nothing; a handler gets the flag and the data and gives the answer. The
    // number is one of no command, so that no handler of the program's own is replaced.
    const QLM::CMD_IDS eFree = QLM::CMD_IDS(2500);
    int nValue = 7;
    EXPECT_EQ(manager.runCommand(eFree, true, &nValue, false), 0);
    // The answer 7 needs both arguments to arrive: a lost flag would give -1, and the value is
    // read through the data pointer.
    manager.setCommandHandler(eFree,
                              [](bool bChecked, void* pData) { return bChecked ? *static_cast<int*>(pData) : -1; });
    EXPECT_EQ(manager.runCommand(eFree, true, &nValue, false), 7);
    // An empty handler unregisters the number, which also keeps the singleton clean for later
    // tests.
    manager.setCommandHandler(eFree, {});
    EXPECT_EQ(manager.runCommand(eFree, true, &nValue, false), 0);
    // The built-in boxes cannot be taken over.
    manager.setCommandHandler(QLM::CMD_SHOW_INFORMATION, [](bool, void*) { return 5; });
    EXPECT_EQ(manager.runCommand(QLM::CMD_SHOW_INFORMATION, true, &lstTexts, false), 0);
    EXPECT_EQ(recorder.m_lstBoxes.size(), 2);
}
