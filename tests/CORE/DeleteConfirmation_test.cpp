// The confirmation box of a deletion: its wording by folder kind, the shortened folder name, the one
// action button added by role, and which ways of leaving the box count as a yes.

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "support/WidgetGrab.h"

namespace
{
// The ways a simulated user can leave the box, carried out by the runner that CBoxAnswer installs.
// The first two click a button found by its role, so they don't depend on its wording; the last
// two go through the window itself and press no button directly.
enum ANSWER
{
    ACTION,
    CANCEL_BUTTON,
    ESCAPE,
    CLOSE,
};

// A copy of the box's properties taken while the runner has the box, so that a test can check them
// after the ask call has returned. Both runners fill it by position, so a new or moved field must
// be matched in each initializer.
struct SSeenBox
{
    QString strTitle;
    QString strText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList lstAcceptButtons; // texts of the buttons with the accept role
    QMessageBox::StandardButtons standard;
    Qt::WindowFlags flags;
    bool bHasParent = false;
};

// Answers every box as a user would: clicks the button of a role, presses Escape or closes the window.
class CBoxAnswer
{
public:
    // The runner captures this object, so it must stay alive and in place while boxes are asked.
    // An empty strGrab takes no picture.
    explicit CBoxAnswer(ANSWER eAnswer, const QString& strGrab = QString())
    {
        // The runner is set on the class, not on an instance, so one CBoxAnswer may live at a
        // time: the destructor of a second would remove the runner of the first.
        CCmdManager::setMessageBoxRunner(
            [this, eAnswer, strGrab](QMessageBox& box)
            {
                // Grabbed before the answer, because a click or a close would already have ended
                // the box.
                if (!strGrab.isEmpty())
                    tz::test::grabWidget(&box, strGrab);
                // The empty braces hold the place of lstAcceptButtons, which the loop below fills.
                SSeenBox seen{box.windowTitle(),
                              box.text(),
                              box.icon(),
                              {},
                              box.standardButtons(),
                              box.windowFlags(),
                              box.parentWidget() != nullptr};
                for (QAbstractButton* pButton : box.buttons())
                {
                    if (box.buttonRole(pButton) == QMessageBox::AcceptRole)
                        seen.lstAcceptButtons << pButton->text();
                }
                m_lstSeen << seen;
                switch (eAnswer)
                {
                case ACTION:
                case CANCEL_BUTTON:
                {
                    // The action button is custom and can only be told apart by its role; Cancel
                    // carries the reject role.
                    const QMessageBox::ButtonRole eRole =
                        eAnswer == ACTION ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
                    for (QAbstractButton* pButton : box.buttons())
                    {
                        if (box.buttonRole(pButton) == eRole)
                        {
                            pButton->click();
                            // Leaves only the search loop, so one button is clicked at most; the
                            // break after the loop leaves the switch.
                            break;
                        }
                    }
                    break;
                }
                case ESCAPE:
                    // QMessageBox settles its escape button when it is shown. Without this,
                    // neither Escape nor closing would have a button to report, and
                    // clickedButton() would stay null.
                    box.show();
                    QTest::keyClick(&box, Qt::Key_Escape);
                    break;
                case CLOSE:
                    box.show();
                    box.close();
                    break;
                }
                // What the landed runner would answer: a custom button has no standard value.
                return int(box.standardButton(box.clickedButton()));
            });
    }
    // An empty runner replaces the lambda before the object it points to is gone.
    ~CBoxAnswer() { CCmdManager::setMessageBoxRunner({}); }

    // One entry for each box run, so a size of 1 also proves that the user was asked exactly once.
    QList<SSeenBox> m_lstSeen;
};

// One table row: the arguments of the call, then the title, text and action button expected from
// them.
struct SWording
{
    int nKind;
    int nImages;
    int nFolders;
    QString strName;
    QString strTitle;
    QString strText;
    QString strAction;
};
} // namespace

TEST(DeleteConfirmation, WordingFollowsTheFolderKindAndTheCounts)
{
    // The two names sit on either side of the length limit. 20 characters appear whole; 21 are cut
    // to the first 17 plus three dots, which makes 20 again. The size checks keep an edited
    // literal from slipping off that boundary.
    const QString str20 = QStringLiteral("Двадцать символов!!!");
    const QString str21 = QStringLiteral("Двадцать один символ!");
    ASSERT_EQ(str20.size(), 20);
    ASSERT_EQ(str21.size(), 21);
    const QString strDisk = QStringLiteral("Удаление с диска");
    const QString strDelete = QStringLiteral("Удаление");
    // The image count picks singular or plural for the images, the folder count does so for the
    // album or label, and the name is quoted only for a single folder. So {4, 5, 3} drops the name
    // and gives plural labels, plural images and a plural button. Kinds 1, 3 and -1 use neither
    // the name nor the folder count.
    const QList<SWording> lstCases{
        {2, 1, 1, str21, strDelete,
         QStringLiteral("Вы действительно хотите удалить выбранное изображение из альбома \"Двадцать один сим...\"?"),
         QStringLiteral("Удалить из альбома")},
        {2, 3, 1, str20, strDelete,
         QStringLiteral("Вы действительно хотите удалить выбранные изображения из альбома \"Двадцать символов!!!\"?"),
         QStringLiteral("Удалить из альбома")},
        {2, 1, 2, str20, strDelete,
         QStringLiteral("Вы действительно хотите удалить выбранное изображение из альбомов?"),
         QStringLiteral("Удалить из альбомов")},
        {4, 1, 1, QStringLiteral("Море"), strDelete,
         QStringLiteral("Вы действительно хотите удалить метку \"Море\" с выбранного изображения?"),
         QStringLiteral("Снять метку")},
        {4, 5, 3, QStringLiteral("Море"), strDelete,
         QStringLiteral("Вы действительно хотите удалить метки с выбранных изображений?"),
         QStringLiteral("Снять метки")},
        {4, 2, 1, str21, strDelete,
         QStringLiteral("Вы действительно хотите удалить метку \"Двадцать один сим...\" с выбранных изображений?"),
         QStringLiteral("Снять метку")},
        {1, 1, 1, str21, strDisk, QStringLiteral("Вы действительно хотите удалить выбранный файл с компьютера?"),
         QStringLiteral("Удалить")},
        {3, 7, 2, QString(), strDisk, QStringLiteral("Вы действительно хотите удалить выбранные файлы с компьютера?"),
         QStringLiteral("Удалить")},
        // No kind known (a browser without folders): the disk wording.
        {-1, 2, 1, QString(), strDisk, QStringLiteral("Вы действительно хотите удалить выбранные файлы с компьютера?"),
         QStringLiteral("Удалить")},
    };
    QWidget parent;
    for (const SWording& c : lstCases)
    {
        // The picture name is built from the kind and both counts, so a new row should differ in
        // one of them or it will share a name with another.
        CBoxAnswer answer(CANCEL_BUTTON,
                          QStringLiteral("delete-confirmation-%1-%2-%3").arg(c.nKind).arg(c.nImages).arg(c.nFolders));
        QString strName = c.strName;
        EXPECT_EQ(CCmdManager::askDeleteConfirmation(&parent, c.nKind, c.nImages, c.nFolders, &strName),
                  QMessageBox::Cancel);
        // Stops the test here, since the next line reads the first element.
        ASSERT_EQ(answer.m_lstSeen.size(), 1) << qPrintable(c.strText);
        const SSeenBox& seen = answer.m_lstSeen[0];
        EXPECT_EQ(seen.strTitle, c.strTitle);
        EXPECT_EQ(seen.strText, c.strText);
        EXPECT_EQ(seen.lstAcceptButtons, QStringList{c.strAction}) << qPrintable(c.strText);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        // An exact match: the action button is custom and must not show up as a standard one.
        EXPECT_EQ(seen.standard, QMessageBox::StandardButtons(QMessageBox::Cancel));
        EXPECT_TRUE(seen.flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        EXPECT_TRUE(seen.bHasParent);
        EXPECT_EQ(strName, c.strName); // the caller's name is only read
    }
}

TEST(DeleteConfirmation, OnlyTheActionButtonIsAYes)
{
    // The first row expects Yes although the runner returns NoButton for a custom button, so the
    // runner's number can't simply be passed on as the answer.
    const QList<QPair<ANSWER, QMessageBox::StandardButton>> lstCases{
        {ACTION, QMessageBox::Yes},
        {CANCEL_BUTTON, QMessageBox::Cancel},
        {ESCAPE, QMessageBox::Cancel},
        {CLOSE, QMessageBox::Cancel},
    };
    for (const auto& c : lstCases)
    {
        // One kind for each wording: disk, album and label.
        for (const int nKind : {1, 2, 4})
        {
            CBoxAnswer answer(c.first);
            QString strName = QStringLiteral("Лето");
            EXPECT_EQ(CCmdManager::askDeleteConfirmation(nullptr, nKind, 2, 1, &strName), c.second)
                << int(c.first) << " kind " << nKind;
            EXPECT_EQ(answer.m_lstSeen.size(), 1);
        }
    }
    // A null name reads as an empty one.
    CBoxAnswer answer(ACTION);
    EXPECT_EQ(CCmdManager::askDeleteConfirmation(nullptr, 2, 1, 1, nullptr), QMessageBox::Yes);
    ASSERT_EQ(answer.m_lstSeen.size(), 1);
    EXPECT_EQ(answer.m_lstSeen[0].strText,
              QStringLiteral("Вы действительно хотите удалить выбранное изображение из альбома \"\"?"));
}

TEST(DeleteConfirmation, AQuestionBoxAnswersTheButtonPressed)
{
    // The default stays Yes in both passes, so the No pass shows that the pressed button decides,
    // not the default.
    for (const auto eAnswer : {QMessageBox::Yes, QMessageBox::No})
    {
        QList<SSeenBox> lstSeen;
        QMessageBox::StandardButton eDefault = QMessageBox::NoButton;
        CCmdManager::setMessageBoxRunner(
            [&](QMessageBox& box)
            {
                lstSeen << SSeenBox{box.windowTitle(),
                                    box.text(),
                                    box.icon(),
                                    {},
                                    box.standardButtons(),
                                    box.windowFlags(),
                                    box.parentWidget() != nullptr};
                eDefault = box.standardButton(box.defaultButton());
                box.button(eAnswer)->click();
                return int(box.standardButton(box.clickedButton()));
            });
        QWidget parent;
        EXPECT_EQ(CCmdManager::askQuestion(&parent, QStringLiteral("Внимание!"), QStringLiteral("Точно?"),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                  eAnswer);
        // Cleared before the assertion below, which may return early: the lambda refers to locals
        // of this pass.
        CCmdManager::setMessageBoxRunner({});
        ASSERT_EQ(lstSeen.size(), 1);
        EXPECT_EQ(lstSeen[0].strTitle, QStringLiteral("Внимание!"));
        EXPECT_EQ(lstSeen[0].strText, QStringLiteral("Точно?"));
        EXPECT_EQ(lstSeen[0].icon, QMessageBox::Question);
        EXPECT_EQ(lstSeen[0].standard, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(eDefault, QMessageBox::Yes);
        EXPECT_TRUE(lstSeen[0].bHasParent);
    }
}
