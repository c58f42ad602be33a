// The rename dialog over the process's catalogue: its form, the characters a disk folder's name refuses as
// they are typed, the name as it is given, and what a rename of a disk folder, a tag or another folder does.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "Browser/Settings/CRenameWindow.h"
#include "CORE/Provider/EditingFixture.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Tests drive one dialog at a time, held in m_pDialog. open() has to come before field(), button()
// and renameTo(), which look inside that dialog. The recorded message boxes, the catalogue and the
// disk folders come from the base fixture.
class RenameWindowTest : public CEditingTest
{
protected:
    void TearDown() override
    {
        // The dialog goes before the base teardown, so no widget is left standing over a catalogue
        // that is being taken down. The tool tip belongs to the application, not to the dialog,
        // and would stay up into the next test if it were not hidden here.
        m_pDialog.reset();
        QToolTip::hideText();
        CEditingTest::TearDown();
    }
    CRenameWindow* open(const FolderItemContainer& folder)
    {
        // The new dialog is built before the assignment destroys the previous one, so a pointer
        // from an earlier open() is dead after this line. show() is used instead of exec(), which
        // would block the test in a nested event loop.
        m_pDialog = std::make_unique<CRenameWindow>(folder, nullptr);
        m_pDialog->show();
        return m_pDialog.get();
    }
    QLineEdit* field() const { return m_pDialog->findChild<QLineEdit*>(QStringLiteral("le_NewName")); }
    QPushButton* button(const char* szName) const { return m_pDialog->findChild<QPushButton*>(QLatin1String(szName)); }
    // Gives the name and presses "Переименовать": the dialog's result, -1 while it stays open.
    int renameTo(const QString& strName)
    {
        // setText replaces the whole name and emits textChanged but not textEdited, so the
        // dialog's checks run here only if they hang on the former.
        field()->setText(strName);
        QTest::mouseClick(button("pb_Rename"), Qt::LeftButton);
        // A dialog still visible means the name was refused. Otherwise the result is the dialog's
        // own code: the tests expect 2 after Rename, which is not QDialog::Accepted (1), and 0
        // after cancelling.
        return m_pDialog->isVisible() ? -1 : m_pDialog->result();
    }

    std::unique_ptr<CRenameWindow> m_pDialog;
};

// Recorded boxes are compared as one string, the title and the text joined by a vertical bar.
const QString c_strClash =
    QStringLiteral("Переименование|Директория с таким именем уже существует, пожалуйста, задайте другое имя");
const QString c_strTagClash =
    QStringLiteral("Переименование|Метка с таким именем уже существует, пожалуйста, задайте другое имя");

TEST_F(RenameWindowTest, TheFormHoldsTheNameAndItsButtons)
{
    CRenameWindow* pDialog = open(folderItem(folder(QStringLiteral("Отпуск"))));
    EXPECT_EQ(pDialog->objectName(), QStringLiteral("CRenameWindowClass"));
    EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Переименование"));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(pDialog->minimumSize(), QSize(400, 100));
    EXPECT_EQ(pDialog->maximumSize(), QSize(400, 100));
    EXPECT_FALSE(pDialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(pDialog->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Введите новое имя"));
    EXPECT_EQ(field()->text(), QStringLiteral("Отпуск"));
    EXPECT_EQ(button("pb_Rename")->text(), QStringLiteral("Переименовать"));
    EXPECT_EQ(button("pb_Cancel")->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(button("pb_Rename")->isDefault());
    EXPECT_TRUE(button("pb_Rename")->isEnabled());
    for (const char* szName : {"pb_Rename", "pb_Cancel"})
    {
        // An autoDefault button becomes the default one when it gets the focus. With that off for
        // both, Enter stays with pb_Rename even after tabbing to Cancel.
        EXPECT_FALSE(button(szName)->autoDefault()) << szName;
        EXPECT_GE(button(szName)->minimumWidth(), 105) << szName;
        EXPECT_TRUE(button(szName)->property("fixFont").toBool()) << szName;
    }
    grabWidget(pDialog, QStringLiteral("rename_window"));
}

TEST_F(RenameWindowTest, ADiskFolderRefusesTheNineCharactersATagTakesThem)
{
    const quint64 nTag = db().addKeyword(QStringLiteral("rw_tag"));
    const QString strHint = QStringLiteral("Имя не должно содержать следующих знаков:\n \\ / : * ? \" < > |");
    EXPECT_EQ(CRenameWindow::forbiddenCharactersHint(), strHint);
    const FolderItemContainer disk = folderItem(folder(QStringLiteral("Знаки")));
    // Nine rounds, one per character. Each opens a disk folder, where the character is refused,
    // and then a tag, where the same character goes in.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
    {
        open(disk);
        field()->setCursorPosition(2);
        field()->insert(QString(c));
        EXPECT_EQ(field()->text(), QStringLiteral("Знаки")) << QString(c).toStdString();
        // The insert moves the cursor from 2 to 3. The refused text goes back to its five letters,
        // but the cursor is expected at 3, not at the end, 5, where a plain setText would leave
        // it.
        EXPECT_EQ(field()->cursorPosition(), 3) << QString(c).toStdString();
        EXPECT_TRUE(QToolTip::isVisible()) << QString(c).toStdString();
        EXPECT_EQ(QToolTip::text(), strHint);
        // An accepted change hides the tip and becomes the text a refused one goes back to.
        field()->insert(QStringLiteral("x"));
        // The tip fades out on a timer of its own.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        field()->insert(QString(c));
        // The x went in at position 3, after the first three letters. Going back to the name the
        // dialog was opened with would lose it and fail here.
        EXPECT_EQ(field()->text(), QStringLiteral("Знаxки"));

        open(tagItem(nTag));
        field()->insert(QString(c));
        EXPECT_TRUE(field()->text().contains(c)) << QString(c).toStdString();
        // Pending events are handled once first, so a tip that is about to show or hide has done
        // so before the check.
        QTest::qWait(0);
        EXPECT_FALSE(QToolTip::isVisible());
    }
}

TEST_F(RenameWindowTest, BlanksDisableTheButtonAndCommasBecomeSpaces)
{
    const quint64 nFolder = folder(QStringLiteral("blanks/Старая"));
    open(folderItem(nFolder));
    field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(button("pb_Rename")->isEnabled());
    field()->setText(QStringLiteral(" b "));
    // Blanks around a letter do not count against the name, and the button comes back after having
    // been disabled.
    EXPECT_TRUE(button("pb_Rename")->isEnabled());
    // The outer blanks are cut and the comma turns into a space: "  a,b  " becomes "a b", both on
    // disk and in the row with the same id.
    EXPECT_EQ(renameTo(QStringLiteral("  a,b  ")), 2);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("blanks/a b"))).isDir());
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("blanks/a b")));

    const quint64 nTag = db().addKeyword(QStringLiteral("rw_comma"));
    open(tagItem(nTag));
    field()->setText(QStringLiteral("\t "));
    EXPECT_FALSE(button("pb_Rename")->isEnabled());
    EXPECT_EQ(renameTo(QStringLiteral("  rw_a,b  ")), 2);
    // A tag's name is read with the same DBI_FOLDER kind as a folder's.
    EXPECT_EQ(db().name(nTag, COvideraDB::DBI_FOLDER), QStringLiteral("rw_a b"));
}

TEST_F(RenameWindowTest, ADiskFolderIsMovedUnlessItsNameIsItsOwnOrTaken)
{
    const quint64 nFolder = folder(QStringLiteral("disk/Отпуск"));
    const quint64 nImage = picture(QStringLiteral("disk/Отпуск"), QStringLiteral("p.jpg"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("disk/Папка"))));
    QFile file(path(QStringLiteral("disk/Файл")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The link points to a name that does not exist, so a plain existence check, which follows
    // links, would call "Ссылка" free. The dialog has to notice the link itself.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("disk/нигде")), path(QStringLiteral("disk/Ссылка"))));
    const FolderItemContainer item = folderItem(nFolder);

    // Its own name: nothing renamed.
    open(item);
    // The folder's own name exists on disk too, so it must be recognised before the clash check,
    // or an unchanged name would bring up the box.
    EXPECT_EQ(renameTo(QStringLiteral("Отпуск")), 2);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("disk/Отпуск"))).isDir());

    // A folder, a file, a dangling link and the two dot names are taken: the box, the dialog stays open.
    open(item);
    // The five names go through the same open dialog, which shows that a refusal leaves it usable.
    // Clearing the list each round lets the comparison prove exactly one box per name.
    for (const QString& strTaken : {QStringLiteral("Папка"), QStringLiteral("Файл"), QStringLiteral("Ссылка"),
                                    QStringLiteral("."), QStringLiteral("..")})
    {
        m_lstBoxes.clear();
        EXPECT_EQ(renameTo(strTaken), -1) << qPrintable(strTaken);
        EXPECT_EQ(m_lstBoxes, QStringList{c_strClash}) << qPrintable(strTaken);
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("disk/Ссылка"))).isSymLink());
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("disk/Отпуск")));

    // A free name moves the folder; its pictures keep their rows.
    m_lstBoxes.clear();
    EXPECT_EQ(renameTo(QStringLiteral("Лето")), 2);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("disk/Лето"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("disk/Отпуск"))));
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("disk/Лето")));
    // The picture's row was not touched by hand: its full path follows the folder's new name under
    // the same image id.
    EXPECT_EQ(db().fullPath(nImage, COvideraDB::DBI_IMAGE), path(QStringLiteral("disk/Лето/p.jpg")));
}

TEST_F(RenameWindowTest, AFailedMoveIsReportedByTheRenameAndLeavesTheCatalogue)
{
    const quint64 nFolder = folder(QStringLiteral("gone/Папка"));
    const FolderItemContainer item = folderItem(nFolder);
    // The item is taken while the folder is there, then the folder is removed from disk. The new
    // name is free, so the clash check passes and the move itself is what fails.
    ASSERT_TRUE(QDir(path(QStringLiteral("gone/Папка"))).removeRecursively());
    open(item);
    // The dialog closes with 2 even though nothing was moved. The failure shows only in the box
    // and in the unchanged path of the row.
    EXPECT_EQ(renameTo(QStringLiteral("Другая")), 2);
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral(
                              "Сообщение|Не удалось переименовать директорию, возможно стоит защита от записи")});
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("gone/Папка")));
}

TEST_F(RenameWindowTest, ATagIsRenamedUnlessAnotherTagHasTheName)
{
    const quint64 nTag = db().addKeyword(QStringLiteral("rw_old"));
    db().addKeyword(QStringLiteral("rw_other"));
    const FolderItemContainer item = tagItem(nTag);
    open(item);
    EXPECT_EQ(renameTo(QStringLiteral("rw_other")), -1);
    EXPECT_EQ(m_lstBoxes, QStringList{c_strTagClash});
    m_lstBoxes.clear();
    // The same dialog goes on after the refusal. The tag's own name is found in the catalogue as
    // well, but it must not count as a clash.
    EXPECT_EQ(renameTo(QStringLiteral("rw_old")), 2);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_EQ(db().name(nTag, COvideraDB::DBI_FOLDER), QStringLiteral("rw_old"));
    open(item);
    EXPECT_EQ(renameTo(QStringLiteral("rw_new")), 2);
    EXPECT_EQ(db().name(nTag, COvideraDB::DBI_FOLDER), QStringLiteral("rw_new"));
    // The new name leads to the old id, so the tag was renamed in place and not replaced by a new
    // one.
    EXPECT_EQ(db().findKeyword(QStringLiteral("rw_new")), nTag);
}

TEST_F(RenameWindowTest, AnAlbumKeepsItsNameAndCancellingGivesZero)
{
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("rw_album"));
    open(albumItem(nAlbum));
    // For an album the dialog closes with the same 2 as after a rename, yet the name in the
    // catalogue stays as it was.
    EXPECT_EQ(renameTo(QStringLiteral("rw_album_new")), 2);
    EXPECT_EQ(db().name(nAlbum, COvideraDB::DBI_FOLDER), QStringLiteral("rw_album"));

    const FolderItemContainer disk = folderItem(folder(QStringLiteral("cancel/Папка")));
    // Three ways out: the Cancel button, closing the window and Escape in the name field. They
    // must end alike.
    const std::function<void(CRenameWindow*)> aWays[] = {
        [this](CRenameWindow*) { QTest::mouseClick(button("pb_Cancel"), Qt::LeftButton); },
        [](CRenameWindow* p) { p->close(); }, [this](CRenameWindow*) { QTest::keyClick(field(), Qt::Key_Escape); }};
    for (const auto& fnWay : aWays)
    {
        CRenameWindow* pDialog = open(disk);
        // A fresh QDialog already has the result 0. Setting -1 first makes the later check prove
        // that the closing itself wrote the 0.
        pDialog->setResult(-1);
        field()->setText(QStringLiteral("Другая"));
        fnWay(pDialog);
        EXPECT_FALSE(pDialog->isVisible());
        EXPECT_EQ(pDialog->result(), 0);
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("cancel/Папка"))).isDir());
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}
} // namespace
