// The picture properties dialog over the real catalogue and provider of the test process: its form, one
// catalogued picture (what it shows, what Apply writes and announces), three pictures in two folders (the
// summary and the shared edits), the album table and the file's read-only state.

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

#include "Browser/Settings/CPropertiesFrame.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CExifView.h"
#include "Gui/CTagsLineEdit.h"
#include "Items/CFolderItem.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "platform/DefaultApplication.h"
#include "support/WidgetGrab.h"
#include "support/AlbumDialogDouble.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"

using namespace tz::test;

namespace
{
// Drives the picture properties dialog through its child widgets and checks the outcome in the
// catalogue, the provider and the files on disk. Every test makes its pictures with picture(),
// builds a dialog on a list of them, finds controls by object name and presses OK, Apply or
// nothing. SetUp diverts the history check and the message boxes into members of the fixture, and
// TearDown takes those hooks out again. Catalogue and provider are process-wide singletons, so
// rows and albums are looked up by id or compared with each other, not expected at fixed
// positions.
class PropertiesFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // TearDown has to cope with hooks that were not installed yet.
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_root.isValid());
        // Counting the calls lets a test tell "applied once" from "nothing applied". The lambda
        // captures this, so it must not stay registered longer than the fixture lives.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_VALIDATE_HISTORY,
                                                     [this](bool, void*)
                                                     {
                                                         ++m_nHistoryChecks;
                                                         return 0;
                                                     });
        // Answers each box with Ok straight away, so no test waits for a user, and keeps
        // "title|text" so that a test can also assert that no box came up.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // GoogleTest destroys the fixture after TearDown. Both lambdas from SetUp point into it,
        // so they are replaced by empty ones here.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_VALIDATE_HISTORY, {});
        CCmdManager::setMessageBoxRunner({});
        // The album factory set by the album test hands out one particular object; clearing it
        // keeps a later test from being given that object again.
        provider().setAlbumDialogFactory({});
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return COvideraDB::getInstance(); }
    // findChild matches both the type and the object name, at any depth. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; a missing control is
    // reported by name and null is still returned.
    template <class T> static T* part(QWidget& dialog, const char* szName)
    {
        T* pPart = dialog.findChild<T*>(QLatin1String(szName));
        EXPECT_NE(pPart, nullptr) << szName;
        return pPart;
    }

    // A catalogued JPEG of exactly nBytes (trailing bytes after the picture's end).
    ImageItemContainer picture(const QString& strFolder, const QString& strName, qint64 nBytes = 0)
    {
        const QString strDir = m_root.path() + QLatin1Char('/') + strFolder;
        // mkpath also succeeds when the folder is already there, so two pictures can share one
        // folder, as a.jpg and b.jpg do in "many1".
        EXPECT_TRUE(QDir().mkpath(strDir));
        const QString strPath = strDir + QLatin1Char('/') + strName;
        EXPECT_TRUE(writePicture(cameraLikeImage(QSize(64, 48)), strPath, FIF_JPEG));
        if (nBytes > 0)
        {
            // Padding only makes the file longer, so nBytes has to exceed the size of the encoded
            // picture; 0 leaves the file as written. JPEG readers stop at the end marker, so the
            // zeros do not disturb the picture. The QFile closes at the end of this block, before
            // the file is catalogued.
            QFile file(strPath);
            EXPECT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(int(nBytes - file.size()), '\0'));
        }
        // The folder chain goes in first because addImage needs the folder's id. An image id of 0
        // counts as failure.
        const quint64 nFolder = db().addFolderChain(strDir);
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strPath, true, false, nullptr, false);
        EXPECT_NE(nId, 0u);
        return provider().imageItem(nId);
    }
    // Creates an album with a chosen creation date, so that a test controls how albums sort. The
    // parent folder is announced last, when the name and the date are both stored.
    quint64 album(const QString& strName, qint64 nDate)
    {
        const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, strName);
        // The date is stored twice, as text and as a number, in the same way as the date taken in
        // the tests below.
        db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), quint64(nDate));
        provider().notifyFolder(COvideraDB::FT_EVENTS);
        return nId;
    }
    // Reads the memberships from the database, not from the ticks in the dialog, so a test sees
    // what was really stored.
    static std::set<quint64> albumsOf(ImageItemContainer& image)
    {
        std::set<quint64> setAlbums;
        db().imageEventSet(image->id(), setAlbums);
        return setAlbums;
    }
    // Finds the row by the album id kept in the item data, since sorting can move rows at any
    // time. Returns the first-column item, which carries the tick box, or null when the album is
    // not listed. Fetch it anew instead of keeping the pointer across an Apply.
    static QTableWidgetItem* albumRow(CPropertiesFrame& dialog, quint64 nAlbum)
    {
        auto* pTable = part<QTableWidget>(dialog, "tb_Albums");
        for (int r = 0; r < pTable->rowCount(); ++r)
            if (pTable->item(r, 0) && pTable->item(r, 0)->data(CPropertiesFrame::c_nAlbumRole).toULongLong() == nAlbum)
                return pTable->item(r, 0);
        return nullptr;
    }

    // GoogleTest makes a new fixture for each test, so every test gets its own folder, removed
    // with the fixture, and starts with a zero counter and no recorded boxes.
    QTemporaryDir m_root;
    int m_nHistoryChecks = 0;
    QStringList m_lstBoxes;
};
} // namespace

TEST_F(PropertiesFrameTest, FormHasItsTabsControlsAndTheirLook)
{
    QList<ImageItemContainer> lst{picture("form", "a.jpg")};
    // The dialog is given the address of the list, so the list is declared first and outlives it.
    // The same order is kept in all the tests.
    CPropertiesFrame dialog(&lst, nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("CPropertiesFrameClass"));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.maximumSize(), QSize(415, 516));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Свойства изображения"));
    auto* pTabs = part<QTabWidget>(dialog, "tabWidget");
    EXPECT_EQ(pTabs->minimumSize(), QSize(397, 466));
    EXPECT_EQ(pTabs->maximumSize(), QSize(397, 466));
    ASSERT_EQ(pTabs->count(), 4);
    EXPECT_EQ(QStringList({pTabs->tabText(0), pTabs->tabText(1), pTabs->tabText(2), pTabs->tabText(3)}),
              QStringList({"Основные", "Альбомы", "Подробно", "О файле"}));
    EXPECT_EQ(pTabs->currentIndex(), 0);
    EXPECT_FALSE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());

    const QList<QPair<const char*, const char*>> lstControls = {
        {"le_Name", "QLineEdit"},      {"te_Description", "QPlainTextEdit"},
        {"le_Tags", "CTagsLineEdit"},  {"la_Tag1", "CTagLabel"},
        {"la_Tag5", "CTagLabel"},      {"de", "QDateEdit"},
        {"tb_Albums", "QTableWidget"}, {"pb_Add", "QPushButton"},
        {"pb_Change", "QPushButton"},  {"pb_Remove", "QPushButton"},
        {"tw_Exif", "CExifView"},      {"la_Icon", "QLabel"},
        {"le_ImageName", "QLineEdit"}, {"la_FileType", "QLabel"},
        {"la_FileProgram", "QLabel"},  {"pb_ChangeProgram", "QPushButton"},
        {"la_FilePlace", "QLineEdit"}, {"la_FileSize", "QLabel"},
        {"la_FileSizeDisk", "QLabel"}, {"la_TimeCreate", "QLabel"},
        {"la_TimeModify", "QLabel"},   {"la_TimeAccess", "QLabel"},
        {"ch_ReadOnly", "QCheckBox"},  {"ch_Hidden", "QCheckBox"},
        {"pb_Ok", "QPushButton"},      {"pb_Cancel", "QPushButton"},
        {"pb_Apply", "QPushButton"}};
    for (const auto& control : lstControls)
    {
        // Looking the control up as a plain QWidget and comparing the class afterwards separates
        // two failures: a control that is missing and one that has the wrong class.
        QWidget* pWidget = dialog.findChild<QWidget*>(QLatin1String(control.first));
        ASSERT_NE(pWidget, nullptr) << control.first;
        // The EXIF view has no meta-object of its own.
        if (std::string_view(control.second) == "CExifView")
            EXPECT_NE(dynamic_cast<CExifView*>(pWidget), nullptr) << control.first;
        else
            EXPECT_STREQ(pWidget->metaObject()->className(), control.second) << control.first;
    }
    for (int i = 1; i <= 5; ++i)
    {
        auto* pTag = part<QLabel>(dialog, QStringLiteral("la_Tag%1").arg(i).toLatin1().constData());
        EXPECT_EQ(pTag->text(), QStringLiteral("tag%1").arg(i));
        // The test does not show the dialog, and isVisible() is false for every child of an
        // unshown window. isHidden() tells whether the label itself was hidden, which is the case
        // here as the picture has no tags.
        EXPECT_TRUE(pTag->isHidden());
    }
    EXPECT_TRUE(part<QDateEdit>(dialog, "de")->calendarPopup());
    EXPECT_TRUE(part<QLineEdit>(dialog, "la_FilePlace")->isReadOnly());
    EXPECT_TRUE(part<QPushButton>(dialog, "pb_Change")->isHidden());
    EXPECT_TRUE(part<QPushButton>(dialog, "pb_Remove")->isHidden());

    auto* pTable = part<QTableWidget>(dialog, "tb_Albums");
    EXPECT_EQ(pTable->columnCount(), 3);
    EXPECT_EQ(pTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(pTable->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(pTable->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(pTable->isSortingEnabled());
    EXPECT_TRUE(pTable->horizontalHeader()->isSortIndicatorShown());
    EXPECT_TRUE(pTable->horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(pTable->verticalHeader()->isVisible());
    EXPECT_EQ(pTable->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* pExif = part<QTreeWidget>(dialog, "tw_Exif");
    EXPECT_EQ(pExif->columnCount(), 2);
    EXPECT_EQ(pExif->headerItem()->text(0), QStringLiteral("Поле"));
    EXPECT_EQ(pExif->headerItem()->text(1), QStringLiteral("Значение"));
    EXPECT_TRUE(pExif->styleSheet().contains(QStringLiteral(":/general/lineEditBody.png")));

    const QList<QPair<const char*, const char*>> lstTexts = {{"label", "Название"},
                                                             {"label_2", "Описание"},
                                                             {"label_3", "Метки"},
                                                             {"label_5", "Дата"},
                                                             {"label_7", "Тип:"},
                                                             {"label_9", "Приложение:"},
                                                             {"label_11", "Размещение:"},
                                                             {"label_13", "Размер:"},
                                                             {"label_15", "На диске:"},
                                                             {"label_17", "Создан:"},
                                                             {"label_19", "Изменен:"},
                                                             {"label_21", "Открыт:"},
                                                             {"label_23", "Атрибуты:"},
                                                             {"pb_Add", "Создать альбом..."},
                                                             {"pb_Change", "Изменить..."},
                                                             {"pb_Remove", "Удалить"},
                                                             {"pb_ChangeProgram", "Открыть с помощью... "},
                                                             {"ch_ReadOnly", "Только чтение"},
                                                             {"ch_Hidden", "Скрытый"},
                                                             {"pb_Ok", "ОК"},
                                                             {"pb_Cancel", "Отмена"},
                                                             {"pb_Apply", "Применить"}};
    for (const auto& text : lstTexts)
    {
        QWidget* pWidget = dialog.findChild<QWidget*>(QLatin1String(text.first));
        ASSERT_NE(pWidget, nullptr) << text.first;
        // Labels, buttons and check boxes have no common base class with text(), but each has a
        // "text" property, so one loop can check them all.
        EXPECT_EQ(pWidget->property("text").toString(), QString::fromUtf8(text.second)) << text.first;
    }

    // "fixFont" on exactly the 43 controls.
    QStringList lstFixed;
    // A widget that never had the property set returns an invalid QVariant, which toBool() turns
    // into false, so only marked widgets are collected. On a wrong count the message lists their
    // names.
    for (QWidget* pWidget : dialog.findChildren<QWidget*>())
        if (pWidget->property("fixFont").toBool())
            lstFixed << pWidget->objectName();
    EXPECT_EQ(lstFixed.size(), 43) << lstFixed.join(' ').toStdString();
    EXPECT_FALSE(lstFixed.contains("la_FilePlace"));
    EXPECT_FALSE(lstFixed.contains("line"));
    for (const char* szHand : {"la_Tag1", "la_Tag5", "de", "pb_Add", "pb_Change", "pb_Remove", "pb_ChangeProgram",
                               "pb_Ok", "pb_Cancel", "pb_Apply", "ch_ReadOnly", "ch_Hidden"})
        EXPECT_EQ(part<QWidget>(dialog, szHand)->cursor().shape(), Qt::PointingHandCursor) << szHand;

    // Every date the catalogue can hold fits the date edit.
    auto* pDate = part<QDateEdit>(dialog, "de");
    // File time 0 is 1 January 1601. QDateEdit by default accepts nothing before 14 September
    // 1752, so this holds only if the form lowers the minimum date.
    pDate->setDate(g_fileTimeToDateTime(0).date());
    EXPECT_EQ(pDate->date(), QDate(1601, 1, 1));
    pDate->setDate(QDate(9999, 6, 1));
    EXPECT_EQ(pDate->date(), QDate(9999, 6, 1));
}

TEST_F(PropertiesFrameTest, OnePictureShowsItsValuesAndFileFacts)
{
    // A size of seven digits makes the digit grouping in the size labels matter.
    ImageItemContainer image = picture("one", "море.jpg", 1234567);
    image->setMetadata(QLM::MF_DESCRIPTION, QStringLiteral("Закат"));
    provider().setKeywords(image, {QStringLiteral("лето"), QStringLiteral("море")}, false);
    // The keyword writer changes the file in the background. Without this wait the size and
    // modification time could change between the dialog reading them and the checks below reading
    // them again.
    ASSERT_TRUE(provider().keywordWriter().waitIdle(20000));
    const QDateTime taken(QDate(2021, 7, 14), QTime(18, 30, 5));
    image->setMetadata(QLM::MF_DATE_TAKEN, QString::number(g_dateTimeToFileTime(taken)), g_dateTimeToFileTime(taken));
    QList<ImageItemContainer> lst{image};
    CPropertiesFrame dialog(&lst, nullptr);
    EXPECT_EQ(part<QLineEdit>(dialog, "le_Name")->text(), QStringLiteral("море.jpg"));
    EXPECT_EQ(part<QLineEdit>(dialog, "le_ImageName")->text(), QStringLiteral("море.jpg"));
    // The tags are sorted before comparing because their order is not under test here.
    QStringList lstTags = part<CTagsLineEdit>(dialog, "le_Tags")->tags();
    lstTags.sort();
    EXPECT_EQ(lstTags, QStringList({"лето", "море"}));
    EXPECT_EQ(part<QPlainTextEdit>(dialog, "te_Description")->toPlainText(), QStringLiteral("Закат"));
    EXPECT_EQ(part<QDateEdit>(dialog, "de")->date(), QDate(2021, 7, 14));
    const QString strPath = image->name(true);
    EXPECT_EQ(part<QLineEdit>(dialog, "la_FilePlace")->text(), QFileInfo(strPath).absolutePath());
    // The tags written into the file changed its size.
    const qint64 nSize = QFileInfo(strPath).size();
    // The label holds the short size followed by the exact byte count in brackets, and both parts
    // must come from the same number.
    EXPECT_EQ(part<QLabel>(dialog, "la_FileSize")->text(),
              g_sizeToString(nSize) + QStringLiteral(" (") + g_groupDigits(nSize) + QStringLiteral(" байт)"));
    EXPECT_TRUE(part<QLabel>(dialog, "la_FileSize")->text().endsWith(QStringLiteral(" байт)")));
    const qint64 nCluster = g_clusterSize(strPath);
    // Space on disk is the size rounded up to whole clusters. With 4096-byte clusters, 1234567
    // bytes fill 301 clusters and part of another, giving 302 * 4096 = 1236992. An exact multiple
    // stays as it is, and so does the size when no cluster size is known; testing nCluster first
    // also avoids a division by zero.
    const qint64 nDisk = nCluster > 0 && nSize % nCluster ? (nSize / nCluster + 1) * nCluster : nSize;
    EXPECT_EQ(part<QLabel>(dialog, "la_FileSizeDisk")->text(),
              g_sizeToString(nDisk) + QStringLiteral(" (") + g_groupDigits(nDisk) + QStringLiteral(" байт)"));
    EXPECT_EQ(part<QLabel>(dialog, "la_TimeModify")->text(), g_dateTimeToString(QFileInfo(strPath).lastModified()));
    EXPECT_FALSE(part<QLabel>(dialog, "la_TimeCreate")->text().isEmpty());
    // The type's description and the program's name depend on the system and its language, so the
    // expected texts are asked from the same sources instead of being spelled out.
    EXPECT_EQ(part<QLabel>(dialog, "la_FileType")->text(), QMimeDatabase().mimeTypeForName("image/jpeg").comment());
    EXPECT_FALSE(part<QCheckBox>(dialog, "ch_ReadOnly")->isChecked());
    EXPECT_EQ(part<QLabel>(dialog, "la_FileProgram")->text(),
              platform::defaultApplicationName(QStringLiteral("image/jpeg")));
    EXPECT_GT(part<QTreeWidget>(dialog, "tw_Exif")->topLevelItemCount(), 0);
    // Each page as the user sees it (saved only when TZ_GRAB_DIR names a folder).
    auto* pTabs = part<QTabWidget>(dialog, "tabWidget");
    for (int i = 0; i < pTabs->count(); ++i)
    {
        pTabs->setCurrentIndex(i);
        grabWidget(&dialog, QStringLiteral("properties_page_%1").arg(i));
    }
    EXPECT_EQ(part<QLineEdit>(dialog, "le_Name")->maxLength(), 126);
    EXPECT_EQ(part<QLineEdit>(dialog, "le_Tags")->maxLength(), 1023);
    // 1100 characters are put in and 1023 remain; with the closing mark counted, that makes 1024.
    part<QPlainTextEdit>(dialog, "te_Description")->setPlainText(QString(1100, QLatin1Char('x')));
    // The limit counts the document's closing paragraph mark.
    EXPECT_EQ(part<QPlainTextEdit>(dialog, "te_Description")->toPlainText().size(), 1023);
}

TEST_F(PropertiesFrameTest, ApplyWritesWhatChangedAndAnnouncesIt)
{
    ImageItemContainer image = picture("apply", "a.jpg");
    const QString strFile = image->name(true);
    const quint64 nSummer = album(QStringLiteral("Лето"), 1000);
    const quint64 nWinter = album(QStringLiteral("Зима"), 2000);
    // Winter already holds the picture when the dialog opens and summer does not, so the ticks
    // below cover both an addition and a change that is taken back.
    db().addToEvent(nWinter, image->id());
    QList<ImageItemContainer> lst{image};
    {
        // OK with nothing pending touches nothing.
        CPropertiesFrame dialog(&lst, nullptr);
        part<QPushButton>(dialog, "pb_Ok")->click();
        // The history check runs only when something is applied, so a count of 0 shows that OK
        // took the path without changes.
        EXPECT_EQ(m_nHistoryChecks, 0);
    }
    CPropertiesFrame dialog(&lst, nullptr);
    auto* pName = part<QLineEdit>(dialog, "le_Name");
    pName->setText(QStringLiteral("Новое имя"));
    // Clearing the field must not turn into a rename to nothing: the last name that was not empty
    // stays pending.
    pName->setText(QString());
    EXPECT_EQ(dialog.pendingChanges().value(CPropertiesFrame::CHG_NAME).toString(), QStringLiteral("Новое имя"));
    part<QPlainTextEdit>(dialog, "te_Description")->setPlainText(QStringLiteral("Описание"));
    part<CTagsLineEdit>(dialog, "le_Tags")->setTags({QStringLiteral("новая")}, true, -1);
    EXPECT_TRUE(dialog.pendingChanges().contains(CPropertiesFrame::CHG_TAGS));
    // Summer ticked, winter unticked and ticked again.
    albumRow(dialog, nSummer)->setCheckState(Qt::Checked);
    albumRow(dialog, nWinter)->setCheckState(Qt::Unchecked);
    albumRow(dialog, nWinter)->setCheckState(Qt::Checked);
    ASSERT_TRUE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());
    part<QPushButton>(dialog, "pb_Apply")->click();
    EXPECT_FALSE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());
    // Name, description, tags and albums were all changed, yet one Apply asks for a single history
    // check.
    EXPECT_EQ(m_nHistoryChecks, 1);
    EXPECT_EQ(image->name(false), QStringLiteral("Новое имя"));
    // name(false) is the name in the catalogue and name(true) the path on disk. A rename here
    // changes the first and leaves the file where it was.
    EXPECT_EQ(image->name(true), strFile);
    EXPECT_TRUE(QFileInfo::exists(strFile));
    EXPECT_EQ(image->metadata(QLM::MF_DESCRIPTION), QStringLiteral("Описание"));
    EXPECT_EQ(image->tags(), QStringList{QStringLiteral("новая")});
    EXPECT_EQ(albumsOf(image), (std::set<quint64>{nSummer, nWinter}));
    EXPECT_EQ(albumRow(dialog, nSummer)->checkState(), Qt::Checked);

    // The old name typed again applies nothing.
    pName->setText(QStringLiteral("Новое имя"));
    part<QPushButton>(dialog, "pb_Apply")->click();
    EXPECT_EQ(image->name(false), QStringLiteral("Новое имя"));
}

// The date edit knows only days, while the catalogue keeps a full time stamp. The dialog therefore
// has to join the chosen day with the stored time of day, and must not write at all when the day
// ends up unchanged.
TEST_F(PropertiesFrameTest, ADayChosenKeepsTheTimeTakenAndTheSameDayWritesNothing)
{
    ImageItemContainer image = picture("date", "d.jpg");
    const QDateTime taken(QDate(2020, 3, 8), QTime(14, 15, 16));
    const qint64 nTaken = g_dateTimeToFileTime(taken);
    image->setMetadata(QLM::MF_DATE_TAKEN, QString::number(nTaken), nTaken);
    QList<ImageItemContainer> lst{image};
    {
        CPropertiesFrame dialog(&lst, nullptr);
        auto* pDate = part<QDateEdit>(dialog, "de");
        // Moving to the 9th and back to the 8th goes through a real change, but the final day
        // equals the stored one. The comparison after OK uses the raw number, so even a small loss
        // of precision would show.
        pDate->setDate(QDate(2020, 3, 9));
        pDate->setDate(QDate(2020, 3, 8));
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    EXPECT_EQ(image->metadata(QLM::MF_DATE_TAKEN).toLongLong(), nTaken);
    {
        CPropertiesFrame dialog(&lst, nullptr);
        part<QDateEdit>(dialog, "de")->setDate(QDate(2019, 12, 31));
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    // 8 March 2020 14:15:16 with the day set to 31 December 2019 becomes 31 December 2019
    // 14:15:16.
    EXPECT_EQ(g_fileTimeToDateTime(image->metadata(QLM::MF_DATE_TAKEN).toLongLong()),
              QDateTime(QDate(2019, 12, 31), QTime(14, 15, 16)));
}

TEST_F(PropertiesFrameTest, SeveralPicturesShowASummaryAndShareTheirEdits)
{
    ImageItemContainer a = picture("many1", "a.jpg");
    ImageItemContainer b = picture("many1", "b.jpg");
    ImageItemContainer c = picture("many2", "c.jpg");
    // All three share one tag and the first has another of its own. The summary must show only the
    // shared one, and the edit must leave the other alone.
    provider().setKeywords(a, {QStringLiteral("общая"), QStringLiteral("своя")}, false);
    provider().setKeywords(b, {QStringLiteral("общая")}, false);
    provider().setKeywords(c, {QStringLiteral("общая")}, false);
    a->setMetadata(QLM::MF_DESCRIPTION, QStringLiteral("раз"));
    b->setMetadata(QLM::MF_DESCRIPTION, QStringLiteral("два"));
    // The tags are written into the files on the task runner; their sizes settle first.
    ASSERT_TRUE(provider().keywordWriter().waitIdle(20000));
    // Done only after the writer is idle, since a file made read-only earlier could refuse the
    // tags still being written into it.
    QFile::setPermissions(b->name(true), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    QList<ImageItemContainer> lst{a, b, c};
    {
        CPropertiesFrame dialog(&lst, nullptr);
        EXPECT_EQ(part<QLineEdit>(dialog, "le_Name")->text(), QStringLiteral("Выбрано 3 изображения"));
        EXPECT_FALSE(part<QLineEdit>(dialog, "le_Name")->isEnabled());
        EXPECT_FALSE(part<QLineEdit>(dialog, "le_ImageName")->isEnabled());
        EXPECT_EQ(part<CTagsLineEdit>(dialog, "le_Tags")->tags(), QStringList{QStringLiteral("общая")});
        // The descriptions are "раз", "два" and none at all, so there is no common value and the
        // field stays empty.
        EXPECT_TRUE(part<QPlainTextEdit>(dialog, "te_Description")->toPlainText().isEmpty());
        EXPECT_FALSE(part<QDateEdit>(dialog, "de")->isEnabled());
        EXPECT_FALSE(part<QPushButton>(dialog, "pb_ChangeProgram")->isEnabled());
        EXPECT_EQ(part<QLineEdit>(dialog, "la_FilePlace")->text(), QStringLiteral("разные значения"));
        EXPECT_EQ(part<QLabel>(dialog, "la_TimeAccess")->text(), QStringLiteral("разные значения"));
        // The total is the sum of the sizes held in the catalogue, whereas the single-picture test
        // compares with the size of the file on disk.
        const qint64 nTotal = a->metadata(QLM::MF_FILE_SIZE).toLongLong() +
                              b->metadata(QLM::MF_FILE_SIZE).toLongLong() + c->metadata(QLM::MF_FILE_SIZE).toLongLong();
        EXPECT_EQ(part<QLabel>(dialog, "la_FileSize")->text(),
                  g_sizeToString(nTotal) + QStringLiteral(" (") + g_groupDigits(nTotal) + QStringLiteral(" байт)"));
        // Only the second is read-only: the box starts unticked; ticking it makes all three read-only.
        EXPECT_FALSE(part<QCheckBox>(dialog, "ch_ReadOnly")->isChecked());
        part<QCheckBox>(dialog, "ch_ReadOnly")->click();
        part<CTagsLineEdit>(dialog, "le_Tags")->setTags({QStringLiteral("новая")}, true, -1);
        part<QPlainTextEdit>(dialog, "te_Description")->setPlainText(QStringLiteral("одно на всех"));
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    for (ImageItemContainer* pImage : {&a, &b, &c})
    {
        EXPECT_FALSE(QFileInfo((*pImage)->name(true)).permissions() & QFileDevice::WriteOwner);
        EXPECT_EQ((*pImage)->metadata(QLM::MF_DESCRIPTION), QStringLiteral("одно на всех"));
    }
    // The tag only the first carried stays; the shared one gave way to the edited list.
    EXPECT_EQ(a->tags(), QStringList({"своя", "новая"}));
    EXPECT_EQ(b->tags(), QStringList{QStringLiteral("новая")});
    {
        CPropertiesFrame dialog(&lst, nullptr);
        // Now all three files are read-only, so the box starts ticked and one click clears the
        // attribute on each of them.
        EXPECT_TRUE(part<QCheckBox>(dialog, "ch_ReadOnly")->isChecked());
        part<QCheckBox>(dialog, "ch_ReadOnly")->click();
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    for (ImageItemContainer* pImage : {&a, &b, &c})
        EXPECT_TRUE(QFileInfo((*pImage)->name(true)).permissions() & QFileDevice::WriteOwner);
    // Neither pass over the three files, setting the attribute or clearing it, may bring up a
    // message box.
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

TEST_F(PropertiesFrameTest, AlbumsSortByTheirDateAndANewOneComesUnticked)
{
    ImageItemContainer image = picture("albums", "a.jpg");
    // The names sort against the dates: by name "А новый" would come before "Я старый", so the old
    // album can stand first only if the column sorts by date.
    const quint64 nOld = album(QStringLiteral("Я старый"), 100);
    const quint64 nNew = album(QStringLiteral("А новый"), 900000000000000000LL);
    QList<ImageItemContainer> lst{image};
    CPropertiesFrame dialog(&lst, nullptr);
    auto* pTable = part<QTableWidget>(dialog, "tb_Albums");
    pTable->sortItems(1, Qt::AscendingOrder);
    int nOldRow = -1;
    int nNewRow = -1;
    for (int r = 0; r < pTable->rowCount(); ++r)
    {
        // Each of the three cells in a row must carry the album id, so that the album can be found
        // from any column.
        const quint64 nId = pTable->item(r, 1)->data(CPropertiesFrame::c_nAlbumRole).toULongLong();
        EXPECT_EQ(pTable->item(r, 0)->data(CPropertiesFrame::c_nAlbumRole).toULongLong(), nId);
        EXPECT_EQ(pTable->item(r, 2)->data(CPropertiesFrame::c_nAlbumRole).toULongLong(), nId);
        if (nId == nOld)
            nOldRow = r;
        if (nId == nNew)
            nNewRow = r;
    }
    // -1 means the album was not found. Both rows must exist before their order means anything.
    ASSERT_GE(nOldRow, 0);
    ASSERT_GE(nNewRow, 0);
    EXPECT_LT(nOldRow, nNewRow);

    auto* pDouble = new CAlbumDialogDouble;
    pDouble->strName = QStringLiteral("Созданный");
    // The unique_ptr takes ownership of the double, so this factory may be called only once; a
    // second call would give the same object two owners. The name is set beforehand because the
    // dialog takes it when the button is pressed.
    provider().setAlbumDialogFactory([pDouble](const QList<quint64>&, QWidget*)
                                     { return std::unique_ptr<IImportSettingsWindow>(pDouble); });
    const int nRows = pTable->rowCount();
    part<QPushButton>(dialog, "pb_Add")->click();
    ASSERT_EQ(pTable->rowCount(), nRows + 1);
    bool bFound = false;
    // The table is sorted, so the new album may land in any row and is searched for by name.
    for (int r = 0; r < pTable->rowCount(); ++r)
        if (pTable->item(r, 0)->text() == QStringLiteral("Созданный"))
        {
            bFound = true;
            EXPECT_EQ(pTable->item(r, 0)->checkState(), Qt::Unchecked);
        }
    EXPECT_TRUE(bFound);
    // Creating an album does not put the picture into it, so nothing is pending and Apply stays
    // disabled.
    EXPECT_FALSE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());
}

TEST_F(PropertiesFrameTest, APictureWhoseFileWentShowsItsCatalogueValues)
{
    ImageItemContainer image = picture("gone", "g.jpg");
    // The file goes after cataloguing and before the dialog opens, so the catalogue still has an
    // entry with no file behind it.
    ASSERT_TRUE(QFile::remove(image->name(true)));
    QList<ImageItemContainer> lst{image};
    CPropertiesFrame dialog(&lst, nullptr);
    EXPECT_EQ(part<QLineEdit>(dialog, "le_Name")->text(), QStringLiteral("g.jpg"));
    // The facts read from the file stay blank instead of showing a zero size or a made-up date,
    // and the attribute boxes are disabled because there is no file to change.
    EXPECT_TRUE(part<QLabel>(dialog, "la_FileSize")->text().isEmpty());
    EXPECT_TRUE(part<QLabel>(dialog, "la_TimeModify")->text().isEmpty());
    EXPECT_FALSE(part<QCheckBox>(dialog, "ch_ReadOnly")->isEnabled());
    EXPECT_FALSE(part<QCheckBox>(dialog, "ch_Hidden")->isEnabled());
}
