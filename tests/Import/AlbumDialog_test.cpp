// The album properties dialog: its proposals from shooting dates, unique names, its refusals and its form.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "CTagsLineEdit.h"
#include "DB/COvideraDB.h"
#include "Import/CImportSettingsWindow.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
class CAlbumDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected names below are Russian, and the proposals take their month names from the
        // default locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The provider is a singleton too, so whatever an earlier test left in it is dropped
        // before a new catalogue is set.
        CContentProvider::getInstance().destroy();
        CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(m_oDir.isValid());
        m_nFolder = db().addFolderChain(QDir::cleanPath(m_oDir.path()));
        // A real message box would block the test in its own event loop. This runner notes
        // "title|text" instead and answers OK at once.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it must be removed before the fixture is destroyed.
        CCmdManager::setMessageBoxRunner({});
        QLocale::setDefault(QLocale::system());
        CContentProvider::getInstance().destroy();
    }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }
    // A catalogued picture taken on the day (an invalid date: none).
    quint64 picture(const QDate& taken)
    {
        // The counter gives every picture of a test its own file: p1.jpg, p2.jpg and so on.
        const QString strFile = m_oDir.filePath(QStringLiteral("p%1.jpg").arg(++m_nPictures));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns an id.
        EXPECT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {m_nFolder}, QFileInfo(strFile).fileName(), strFile, false, false,
                                          nullptr, false);
        // 14:30 is deliberately not midnight: an album's date must come out as midnight, so a time
        // of day carried over would show.
        const qint64 nTaken = taken.isValid() ? g_dateTimeToFileTime(QDateTime(taken, QTime(14, 30))) : 0;
        // The date is stored both as text and as a number; a picture without a date gets an empty
        // text and 0.
        db().setMetadata(nId, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, nTaken ? QByteArray::number(nTaken) : QByteArray(),
                         quint64(nTaken));
        return nId;
    }
    // Finds a child by its object name. A missing one is reported under that name and returned as
    // null.
    template <class T> static T* child(QWidget& w, const char* szName)
    {
        T* p = w.findChild<T*>(QLatin1String(szName));
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }

    // The X's are replaced with random characters, and the folder is removed together with the
    // fixture.
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/album-XXXXXX")};
    quint64 m_nFolder = 0;
    int m_nPictures = 0;
    // The message boxes a test raised, in the order they came.
    QStringList m_lstBoxes;
};

TEST_F(CAlbumDialogTest, ProposalsFromShootingDates)
{
    struct SCase
    {
        QList<QDate> lstDates;
        const char* szName;
        QDate first;
    };
    // What both ends of a range share is written once: the same month gives "5 - 7 марта 2009",
    // the same year drops the first year, and different years are both written out. The first row
    // lists the 7th before the 5th, so the order of the pictures must not matter.
    const QList<SCase> lstCases = {
        {{QDate(2009, 3, 7), QDate(2009, 3, 5)}, "5 - 7 марта 2009", QDate(2009, 3, 5)},
        {{QDate(2009, 2, 28), QDate(2009, 3, 3)}, "28 февраля - 3 марта 2009", QDate(2009, 2, 28)},
        {{QDate(2008, 12, 30), QDate(2009, 1, 2)}, "30 декабря 2008 - 2 января 2009", QDate(2008, 12, 30)},
        {{QDate(2009, 3, 5)}, "5 марта 2009", QDate(2009, 3, 5)},
        {{QDate(2009, 5, 1), QDate(2009, 8, 9)}, "1 мая - 9 августа 2009", QDate(2009, 5, 1)},
    };
    for (const SCase& c : lstCases)
    {
        QList<quint64> lstIds;
        for (const QDate& d : c.lstDates)
            lstIds << picture(d);
        // Filled by the call with the earliest date, which becomes the album's date.
        QDate first;
        EXPECT_EQ(CImportSettingsWindow::proposedName(lstIds, &first), QString::fromUtf8(c.szName));
        EXPECT_EQ(first, c.first);
    }
    // One of three without a date: today.
    const QList<quint64> lstIds{picture(QDate(2009, 3, 5)), picture(QDate()), picture(QDate(2009, 3, 7))};
    QDate first;
    const QDate today = QDate::currentDate();
    // The two dated pictures alone would give "5 - 7 марта 2009"; the one without a date rules the
    // range out.
    EXPECT_EQ(CImportSettingsWindow::proposedName(lstIds, &first),
              QStringLiteral("%1 %2 %3").arg(today.day()).arg(CImportSettingsWindow::monthGenitive(today.month())).arg(today.year()));
    EXPECT_EQ(first, today);

    // The order of day, month and year stays, only the month's name changes. TearDown puts the
    // system's locale back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CImportSettingsWindow::proposedName({picture(QDate(2009, 3, 5))}), QStringLiteral("5 March 2009"));
}

TEST_F(CAlbumDialogTest, ProposalIsMadeUniqueAndSelected)
{
    // The plain name and its "(2)" are both taken, so the next free proposal is "(3)".
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("15 марта 2011"));
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("15 марта 2011 (2)"));
    // The list type is spelled out because the dialog can also be built from an album's id, as in
    // the tests of an existing album.
    CImportSettingsWindow dialog(QList<quint64>{picture(QDate(2011, 3, 15))}, nullptr);
    auto* pName = child<QLineEdit>(dialog, "le_AlbumName");
    EXPECT_EQ(pName->text(), QStringLiteral("15 марта 2011 (3)"));
    // The whole proposal is selected, so the first key typed replaces it.
    EXPECT_EQ(pName->selectedText(), pName->text());
    EXPECT_EQ(child<CDateEdit>(dialog, "de")->date(), QDate(2011, 3, 15));
    // The picture was taken at 14:30, but the album's date is midnight of that day.
    EXPECT_EQ(dialog.date(), g_dateTimeToFileTime(QDateTime(QDate(2011, 3, 15), QTime(0, 0))));
    EXPECT_EQ(child<QPushButton>(dialog, "pb_Load")->text(), QStringLiteral("Создать"));
    // The dialog is not shown, so isVisible() would be false for any child. isHidden() tells
    // whether a child was hidden on purpose.
    EXPECT_FALSE(child<CTagsLineEdit>(dialog, "le_Tags")->isHidden());
    EXPECT_FALSE(child<QWidget>(dialog, "widget_2")->isHidden());
    // These values are not checked; they fill the fields for the picture grabbed below.
    child<CTagsLineEdit>(dialog, "le_Tags")->setText(QStringLiteral("море"));
    child<QLineEdit>(dialog, "le_PlaceName")->setText(QStringLiteral("Крым"));
    grabWidget(&dialog, QStringLiteral("album_dialog"));
}

TEST_F(CAlbumDialogTest, EmptyAlbumShowsNoTagsAndShrinks)
{
    CImportSettingsWindow dialog(QList<quint64>{}, nullptr);
    // Shown so that the layout settles before the size is measured.
    dialog.show();
    const QDate today = QDate::currentDate();
    const QString strToday =
        QStringLiteral("%1 %2 %3").arg(today.day()).arg(CImportSettingsWindow::monthGenitive(today.month())).arg(today.year());
    // Compared by its beginning, because a number follows when the catalogue already has an album
    // of today's name.
    EXPECT_TRUE(child<QLineEdit>(dialog, "le_AlbumName")->text().startsWith(strToday));
    EXPECT_EQ(child<QPushButton>(dialog, "pb_Load")->text(), QStringLiteral("Создать"));
    EXPECT_TRUE(child<CTagsLineEdit>(dialog, "le_Tags")->isHidden());
    EXPECT_TRUE(child<QLabel>(dialog, "label_5")->isHidden());
    EXPECT_TRUE(child<QWidget>(dialog, "widget_2")->isHidden());
    // 337 - 77 is 260: hiding the fields for tags must have made the dialog lower than that.
    EXPECT_LT(dialog.height(), 337 - 77);
    // The layout's fixed size: the name field and the margins, within the form's 485.
    EXPECT_LE(dialog.width(), 485);
    // 449 + 16 + 18 is 483, so together with the limit above the width may lie between 483 and
    // 485.
    EXPECT_GE(dialog.width(), 449 + 16 + 18);
    grabWidget(&dialog, QStringLiteral("album_dialog_empty"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Свойства альбома"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(CAlbumDialogTest, ExistingAlbumShowsItsValuesAndKeepsItsOwnName)
{
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Поездка-edit"));
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Другой-edit"));
    db().setEventPlace(nAlbum, QStringLiteral("Казань"));
    const qint64 nDate = g_dateTimeToFileTime(QDateTime(QDate(2009, 3, 5), QTime(0, 0)));
    // The album's date is kept as a file time, once as text and once as a number; the dialog must
    // read it back as 5 March 2009.
    db().setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), quint64(nDate));
    {
        CImportSettingsWindow dialog(nAlbum, nullptr);
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        EXPECT_EQ(child<QPushButton>(dialog, "pb_Load")->text(), QStringLiteral("ОК"));
        EXPECT_EQ(dialog.albumName(), QStringLiteral("Поездка-edit"));
        EXPECT_EQ(dialog.place(), QStringLiteral("Казань"));
        EXPECT_EQ(child<CDateEdit>(dialog, "de")->date(), QDate(2009, 3, 5));
        // Accepted untouched: no duplicate test.
        QTimer::singleShot(0, &dialog, [&] { child<QPushButton>(dialog, "pb_Load")->click(); });
        // exec() blocks, so the click is set up before it with a zero timer and runs once the
        // dialog's own loop has started. 2 is the result of pb_Load.
        EXPECT_EQ(dialog.exec(), 2);
    }
    {
        CImportSettingsWindow dialog(nAlbum, nullptr);
        auto* pName = child<QLineEdit>(dialog, "le_AlbumName");
        // Another album's name is refused, the album's own accepted.
        pName->setFocus();
        pName->selectAll();
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               // setText() does not emit textEdited, which Qt keeps for the user's
                               // typing, so the signal is raised by hand.
                               emit pName->textEdited(QString());
                               pName->setText(QStringLiteral("  Другой-edit "));
                               child<QPushButton>(dialog, "pb_Load")->click();
                               // The first press was refused: the dialog stays open, and the field
                               // now shows the name without its outer spaces.
                               EXPECT_EQ(pName->text(), QStringLiteral("Другой-edit"));
                               // This name is in the catalogue as well, but it belongs to the
                               // album being edited.
                               pName->setText(QStringLiteral("Поездка-edit"));
                               child<QPushButton>(dialog, "pb_Load")->click();
                           });
        EXPECT_EQ(dialog.exec(), 2);
        // Exactly one box: the other album's name was refused, and the album's own raised nothing.
        EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Информация|Альбом с таким названием уже существует, "
                                                         "пожалуйста, задайте другое имя")});
    }
}

TEST_F(CAlbumDialogTest, BlankNameIsRefusedAndSpacesAreTrimmed)
{
    CImportSettingsWindow dialog(QList<quint64>{}, nullptr);
    auto* pName = child<QLineEdit>(dialog, "le_AlbumName");
    QTimer::singleShot(0, &dialog,
                       [&]
                       {
                           pName->setText(QStringLiteral("   "));
                           // Three spaces count as an empty name, so this press brings the message
                           // and leaves the dialog open for the second try.
                           child<QPushButton>(dialog, "pb_Load")->click();
                           pName->setText(QStringLiteral("  Лето у моря  "));
                           child<QPushButton>(dialog, "pb_Load")->click();
                       });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_EQ(dialog.albumName(), QStringLiteral("Лето у моря"));
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Информация|Название альбома не содержит ни одного символа, "
                                                     "пожалуйста, задайте другое имя")});
    CImportSettingsWindow cancelled(QList<quint64>{}, nullptr);
    QTimer::singleShot(0, &cancelled, [&] { child<QPushButton>(cancelled, "pb_Cancel")->click(); });
    // pb_Cancel ends with 3 and a plain reject() with 0, so a caller can tell the two apart;
    // pb_Load gives 2.
    EXPECT_EQ(cancelled.exec(), 3);
    CImportSettingsWindow closed(QList<quint64>{}, nullptr);
    QTimer::singleShot(0, &closed, [&] { closed.reject(); });
    EXPECT_EQ(closed.exec(), 0);
}

TEST_F(CAlbumDialogTest, FileTimeToDateKeepsTheWallClock)
{
    // File times count from 1 January 1601, so 0 is that day and not an invalid date.
    EXPECT_EQ(g_fileTime2Date(quint64(0)), QDate(1601, 1, 1));
    // Half an hour before midnight, where a shift between local time and UTC would show: three
    // hours more would already give 6 March.
    EXPECT_EQ(g_fileTime2Date(quint64(g_dateTimeToFileTime(QDateTime(QDate(2009, 3, 5), QTime(23, 30))))),
              QDate(2009, 3, 5));
}

TEST_F(CAlbumDialogTest, ProviderOpensTheDialogForANewAlbum)
{
    // Hands the dialogs to the provider, which opens one by itself inside createAlbum().
    g_installAlbumDialogs();
    const QList<quint64> lstIds{picture(QDate(2012, 7, 1))};
    // The dialog does not exist yet, so there is no pointer to it. When the timer fires inside the
    // dialog's loop, it is looked for among the top-level windows.
    QTimer::singleShot(0, [] {
        for (QWidget* p : QApplication::topLevelWidgets())
            if (auto* pDialog = qobject_cast<CImportSettingsWindow*>(p))
                pDialog->findChild<QPushButton*>(QStringLiteral("pb_Load"))->click();
    });
    // Blocks until the dialog is closed and returns the new album's id; 0 would mean that none was
    // made.
    const qint64 nAlbum = CContentProvider::getInstance().createAlbum(lstIds, nullptr);
    ASSERT_NE(nAlbum, 0);
    // "1 июля 2012", or with a number when the catalogue of this process has one already.
    EXPECT_TRUE(db().name(quint64(nAlbum), COvideraDB::DBI_FOLDER).startsWith(QStringLiteral("1 июля 2012")));
    EXPECT_EQ(db().eventDate(quint64(nAlbum)), g_dateTimeToFileTime(QDateTime(QDate(2012, 7, 1), QTime(0, 0))));
    // Empty factories take the dialogs out of the provider again, so no later call can open one
    // and wait for an answer.
    CContentProvider::getInstance().setAlbumDialogFactory({});
    CContentProvider::getInstance().setAlbumEditDialogFactory({});
}
} // namespace
} // namespace tz::test
