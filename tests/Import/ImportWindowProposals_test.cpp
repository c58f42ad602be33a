// What the import window proposes and starts: the date range, the album name made unique and the folder
// name from the template as tables; the target folder following the album name until one is picked; the
// folder name as the album name; the updater's reports with a typed name and date kept; an existing album
// and the way back; the load button; the import record through the progress window's factory; real imports
// that complete, are cancelled, meet a full disk or a folder that cannot be made. With TZ_GRAB_DIR the
// window is saved as pictures.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include "CMarkersLineEdit.h"
#include "CPaneSplitter.h"
#include "CTagsLineEdit.h"
#include "Import/ImportArguments.h"
#include "ImportWindowFixture.h"
#include "platform/FileCopy.h"
#include "platform/MountTable.h"
#include "support/WidgetGrab.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"

namespace tz::test
{
namespace
{
CSettings& settings()
{
    return CSettings::getInstance();
}

// The date and hour are local time, with noon as the default.
qint64 fileTime(int nYear, int nMonth, int nDay, int nHour = 12)
{
    return g_dateTimeToFileTime(QDateTime(QDate(nYear, nMonth, nDay), QTime(nHour, 0)));
}

// Typed key by key, as a keyboard of any layout gives it.
void typeText(QWidget* pWidget, const QString& strText)
{
    for (const QChar ch : strText)
    {
        // The key code carries no meaning here: a line edit inserts the text of the event, so
        // Cyrillic letters need no key mapping.
        QTest::sendKeyEvent(QTest::Press, pWidget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, pWidget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Fills just the two fields that the proposals in these tests are built from. A time of 0 stands
// for a picture without a date.
SImportItemInfo dated(qint64 nTaken, const char* szModel = "")
{
    SImportItemInfo info;
    info.nTaken = nTaken;
    info.strModel = QString::fromUtf8(szModel);
    return info;
}

class ImportProposals : public CImportWindowTest
{
protected:
    void SetUp() override
    {
        CImportWindowTest::SetUp();
        m_strPictures = path(QStringLiteral("Pictures"));
        QDir().mkpath(m_strPictures);
        // Target folders are proposed below this setting, so pointing it into the test's own
        // directory makes them predictable and keeps real imports inside it.
        settings().setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), m_strPictures);
        // An invalid variant means that no template is stored, and the default one applies.
        settings().setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), QVariant());
        settings().setValue(CSettings::SETTING_SEEN_IMPORT, QString(), true);
    }
    void TearDown() override
    {
        // Taken out here and not in the tests, so that a failed ASSERT, which leaves the test at
        // once, cannot pass a replacement on to the next test.
        platform::setMountTableSource({});
        g_setImportFolderChooser({});
        settings().setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), QString());
        CImportWindowTest::TearDown();
    }
    // A window over a card of nCount pictures of 3-5 May 2009, listed and filled in.
    void openCard(const QString& strName, int nCount, int nKnown = 0)
    {
        // The order matters: the card must exist before the window scans it, and the list is
        // complete only after the scan. waitListed also waits for the updater, whose dates the
        // proposed name is made of.
        makeCard(strName, nCount, nKnown);
        open({path(strName)});
        ASSERT_TRUE(waitScanned());
        ASSERT_TRUE(waitListed(nCount));
        // The test's folders lie on whatever disk the machine has: copying is chosen here, as for a card.
        find<QRadioButton>("rb_Copy")->setChecked(true);
        // The check box keeps its state across windows.
        find<QCheckBox>("checkBox_use_foldername")->setChecked(false);
        QCoreApplication::processEvents();
    }
    QComboBox* album() const { return find<QComboBox>("cb_AlbumName"); }
    QString today() const { return g_dateToString(QDate::currentDate()); }
    // Clears and fills the field through key events. Setting the text by code would not raise
    // QLineEdit's textEdited signal, so it would not pass for typing.
    void typeAlbum(const QString& strText)
    {
        album()->lineEdit()->selectAll();
        QTest::keyClick(album()->lineEdit(), Qt::Key_Delete);
        typeText(album()->lineEdit(), strText);
    }
    // QComboBox sends activated for a choice made by the user and not for setCurrentIndex, so it
    // is emitted by hand. This also makes choosing the current entry again count as a choice.
    void choose(QComboBox* pCombo, int nIndex)
    {
        pCombo->setCurrentIndex(nIndex);
        emit pCombo->activated(nIndex);
        QCoreApplication::processEvents();
    }

    QString m_strPictures;
};

TEST(ImportDateRange, AsATableOfMaps)
{
    const QDate today = QDate::currentDate();
    // Dated entries alone decide. The range runs from the smallest to the largest date, whatever
    // their order; empty models are skipped, and two different ones give "Разные". In the last
    // case the undated "Камера Z" and "Камера B" drop out, leaving 4 May and "Камера A". With
    // nothing dated both ends are today and the model is empty.
    const struct
    {
        const char* szCase;
        QList<SImportItemInfo> lstItems;
        QDate first;
        QDate last;
        const char* szModel;
    } aCases[] = {
        {"none dated", {dated(0), dated(0, "Камера A")}, today, today, ""},
        {"5, 3, 4 May",
         {dated(fileTime(2009, 5, 5)), dated(fileTime(2009, 5, 3)), dated(fileTime(2009, 5, 4))},
         QDate(2009, 5, 3),
         QDate(2009, 5, 5),
         ""},
        {"one model and an empty one",
         {dated(fileTime(2009, 5, 3), "Камера A"), dated(fileTime(2009, 5, 4), ""),
          dated(fileTime(2009, 5, 5), "Камера A")},
         QDate(2009, 5, 3),
         QDate(2009, 5, 5),
         "Камера A"},
        {"two models",
         {dated(fileTime(2009, 5, 3), "Камера A"), dated(fileTime(2009, 5, 4), "Камера B")},
         QDate(2009, 5, 3),
         QDate(2009, 5, 4),
         "Разные"},
        {"the first without a model",
         {dated(fileTime(2009, 5, 3), ""), dated(fileTime(2009, 5, 4), "Камера B")},
         QDate(2009, 5, 3),
         QDate(2009, 5, 4),
         "Камера B"},
        {"undated entries ignored",
         {dated(0, "Камера Z"), dated(fileTime(2009, 5, 4, 23), "Камера A"), dated(0, "Камера B")},
         QDate(2009, 5, 4),
         QDate(2009, 5, 4),
         "Камера A"},
    };
    for (const auto& c : aCases)
    {
        // QMap is walked by key, so keys counted up from 1 keep the order of the table. The case
        // whose first entry lacks a model depends on it.
        QMap<quint64, SImportItemInfo> map;
        quint64 nKey = 0;
        for (const SImportItemInfo& info : c.lstItems)
            map.insert(++nKey, info);
        QDate first;
        QDate last;
        QString strModel;
        g_importDateRange(map, &first, &last, &strModel);
        EXPECT_EQ(first, c.first) << c.szCase;
        EXPECT_EQ(last, c.last) << c.szCase;
        EXPECT_EQ(strModel, QString::fromUtf8(c.szModel)) << c.szCase;
        // Each of the three results is optional, and a null pointer must be accepted.
        g_importDateRange(map, nullptr, nullptr, nullptr);
    }
}

TEST_F(ImportProposals, TheAlbumNameIsMadeUnique)
{
    // Put in as 4, 3 and 5 May, so the name has to come from the range and not from the first or
    // last entry.
    QMap<quint64, SImportItemInfo> map;
    map.insert(1, dated(fileTime(2001, 5, 4)));
    map.insert(2, dated(fileTime(2001, 5, 3)));
    map.insert(3, dated(fileTime(2001, 5, 5)));
    QDate first;
    // A year no other test of the process names its albums by.
    const QString strBase = QStringLiteral("3 - 5 мая 2001");
    // The numbering below starts from a free name. If the album existed already, the first
    // proposal would carry a number.
    ASSERT_EQ(db().findEvent(strBase), 0u);
    EXPECT_EQ(g_importAlbumName(map, &first), strBase);
    EXPECT_EQ(first, QDate(2001, 5, 3));
    ASSERT_NE(db().addEvent(COvideraDB::FT_EVENTS, strBase), 0u);
    // The suffix is the first free number from 2 on: with the plain name taken it is "(2)", and
    // once that is added as well it is "(3)".
    EXPECT_EQ(g_importAlbumName(map, nullptr), strBase + QStringLiteral(" (2)"));
    ASSERT_NE(db().addEvent(COvideraDB::FT_EVENTS, strBase + QStringLiteral(" (2)")), 0u);
    EXPECT_EQ(g_importAlbumName(map, nullptr), strBase + QStringLiteral(" (3)"));
}

TEST_F(ImportProposals, TheFolderNameFromTheTemplate)
{
    QMap<quint64, SImportItemInfo> map;
    map.insert(1, dated(fileTime(2009, 5, 4), "Nikon D90"));
    map.insert(2, dated(fileTime(2009, 5, 3), "Nikon D90"));
    map.insert(3, dated(fileTime(2009, 5, 5), "Nikon D90"));
    const QString strToday = today();
    const QDate now = QDate::currentDate();
    using SMarker = _SMarkerTemplate::SMarker;
    const struct
    {
        const char* szCase;
        bool bDefault;
        const char* szText;
        // The first number picks the value: 0 today, 1 album, 2 model, 3 earliest date, 4 latest
        // date. The second picks its form: for dates 0 is written out, 1 is yyyy.MM.dd and 2 is
        // yy.MM.dd; for texts 1 is upper case, 2 is lower case and others leave it unchanged. The
        // third is the index in the literal text where the value goes in. An unknown kind or date
        // form adds nothing.
        QList<SMarker> lstMarkers;
        // Indexes count in the literal text alone. For "Фото" with two markers at 4, the album
        // goes in first and the date after it, each parted by a space, giving "Фото Отпуск
        // 2009.05.03". A space already there is not doubled, none is put at the very start, and
        // none follows a value, as "( Отпуск)" shows.
        QString strExpected;
    } aCases[] = {
        {"default", true, "", {}, QStringLiteral("Отпуск- ") + strToday},
        {"today 0", false, "", {{0, 0, 0, {}}}, strToday},
        {"today 1", false, "", {{0, 1, 0, {}}}, now.toString(QStringLiteral("yyyy.MM.dd"))},
        {"today 2", false, "", {{0, 2, 0, {}}}, now.toString(QStringLiteral("yy.MM.dd"))},
        {"album 0", false, "", {{1, 0, 0, {}}}, QStringLiteral("Отпуск")},
        {"album 1", false, "", {{1, 1, 0, {}}}, QStringLiteral("ОТПУСК")},
        {"album 2", false, "", {{1, 2, 0, {}}}, QStringLiteral("отпуск")},
        {"album 5", false, "", {{1, 5, 0, {}}}, QStringLiteral("Отпуск")},
        {"model 0", false, "", {{2, 0, 0, {}}}, QStringLiteral("Nikon D90")},
        {"model 1", false, "", {{2, 1, 0, {}}}, QStringLiteral("NIKON D90")},
        {"model 2", false, "", {{2, 2, 0, {}}}, QStringLiteral("nikon d90")},
        {"earliest 0", false, "", {{3, 0, 0, {}}}, QStringLiteral("3 мая 2009")},
        {"earliest 1", false, "", {{3, 1, 0, {}}}, QStringLiteral("2009.05.03")},
        {"earliest 2", false, "", {{3, 2, 0, {}}}, QStringLiteral("09.05.03")},
        {"latest 0", false, "", {{4, 0, 0, {}}}, QStringLiteral("5 мая 2009")},
        {"latest 1", false, "", {{4, 1, 0, {}}}, QStringLiteral("2009.05.05")},
        {"latest 2", false, "", {{4, 2, 0, {}}}, QStringLiteral("09.05.05")},
        {"unknown kind", false, "a-b", {{7, 0, 1, {}}}, QStringLiteral("a-b")},
        {"date format 3", false, "a-b", {{3, 3, 1, {}}}, QStringLiteral("a-b")},
        {"a space after text", false, "Фото ", {{1, 0, 5, {}}}, QStringLiteral("Фото Отпуск")},
        {"a space put in", false, "Фото", {{1, 0, 4, {}}, {3, 1, 4, {}}}, QStringLiteral("Фото Отпуск 2009.05.03")},
        {"nothing before", false, "", {{1, 0, 0, {}}, {4, 2, 0, {}}}, QStringLiteral("Отпуск 09.05.05")},
        {"literal after", false, "()", {{1, 0, 1, {}}}, QStringLiteral("( Отпуск)")},
    };
    for (const auto& c : aCases)
    {
        if (c.bDefault)
            settings().setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), QVariant());
        else
        {
            _SMarkerTemplate t;
            t.text = QString::fromUtf8(c.szText);
            // Taken by value because the name is filled in before the marker is stored.
            for (SMarker marker : c.lstMarkers)
            {
                // The table leaves the names empty. None of the expected results contains this
                // "m", so a marker's name does not get into the folder name.
                marker.name = QStringLiteral("m");
                t.markers << marker;
            }
            settings().setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), g_markerTemplateToVariant(t));
        }
        EXPECT_EQ(g_importFolderName(map, QStringLiteral("Отпуск")), c.strExpected) << c.szCase;
    }
    settings().setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), QVariant());
}

TEST_F(ImportProposals, TheTargetFollowsTheAlbumNameUntilAFolderIsPicked)
{
    openCard(QStringLiteral("target"), 3);
    auto* pTarget = find<QLabel>("la_FolderOut");
    const QString strProposal = album()->currentText();
    // Compared by its beginning, because the catalogue is shared by the process and the name may
    // carry a number such as " (2)".
    EXPECT_TRUE(strProposal.startsWith(QStringLiteral("3 - 5 мая 2009"))) << strProposal.toStdString();
    // The default template gives the album name, then "- " and today's date, in one folder under
    // the pictures folder.
    EXPECT_EQ(pTarget->text(), m_strPictures + QLatin1Char('/') + strProposal + QStringLiteral("- ") + today());
    EXPECT_EQ(pTarget->toolTip(), pTarget->text());
    EXPECT_EQ(find<QDateEdit>("dateEdit")->date(), QDate(2009, 5, 3));

    typeAlbum(QStringLiteral("Море"));
    EXPECT_EQ(pTarget->text(), m_strPictures + QStringLiteral("/Море- ") + today());
    // One folder: a "/" in the name does not make a parent.
    typeAlbum(QStringLiteral("Лето/2009"));
    EXPECT_EQ(pTarget->text(), m_strPictures + QStringLiteral("/Лето_2009- ") + today());

    QStringList lstAsked;
    QString strAnswer;
    // The answer is captured by reference, so the test changes it between clicks. An empty one
    // means that the user cancelled the choice.
    g_setImportFolderChooser(
        [&](const QString& strCaption, const QString& strStart)
        {
            lstAsked << strCaption + QStringLiteral(" @ ") + strStart;
            return strAnswer;
        });
    find<QAbstractButton>("pb_FolderOut")->click();
    EXPECT_EQ(lstAsked, QStringList{QStringLiteral("Выберите место для импортирования @ ") + m_strPictures});
    EXPECT_EQ(pTarget->text(), m_strPictures + QStringLiteral("/Лето_2009- ") + today()) << "cancelled";
    strAnswer = path(QStringLiteral("chosen/"));
    find<QAbstractButton>("pb_FolderOut")->click();
    // The slash at the end of the chosen path is dropped.
    EXPECT_EQ(pTarget->text(), path(QStringLiteral("chosen")));
    typeAlbum(QStringLiteral("Горы"));
    // Called as after an updater's report, to show that neither a new name nor new data moves a
    // folder the user has picked.
    m_pWindow->slot_UpdateImport();
    EXPECT_EQ(pTarget->text(), path(QStringLiteral("chosen"))) << "it stays";
    find<QAbstractButton>("pb_FolderOut")->click();
    // The next choice starts from the picked folder and no longer from the pictures folder.
    EXPECT_EQ(lstAsked.last(), QStringLiteral("Выберите место для импортирования @ ") + path(QStringLiteral("chosen")));
}

TEST_F(ImportProposals, TheFolderNameAsTheAlbumName)
{
    openCard(QStringLiteral("Байкал"), 3);
    auto* pUse = find<QCheckBox>("checkBox_use_foldername");
    pUse->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(album()->currentText(), QStringLiteral("Байкал"));
    EXPECT_EQ(find<QLabel>("la_FolderOut")->text(), m_strPictures + QStringLiteral("/Байкал- ") + today());
    pUse->setChecked(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(album()->currentText().startsWith(QStringLiteral("3 - 5 мая 2009"))) << album()->currentText().toStdString();

    // A source that is a mount root of its own: the volume's name.
    const QString strCard = path(QStringLiteral("Байкал"));
    // With this table the card's folder is itself the root of a mount, so its name is taken from
    // the volume and not from the path.
    platform::SMount mount;
    mount.strRoot = strCard;
    mount.strFsType = QStringLiteral("vfat");
    mount.strSource = QStringLiteral("/dev/sdb1");
    // The mount is captured by value, so the source does not depend on this test's local variable.
    // TearDown puts the real table back.
    platform::setMountTableSource([mount] { return QList<platform::SMount>{mount}; });
    pUse->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(album()->currentText(), g_shellDisplayName(strCard));
    // Without this the comparison above would also hold if both names were empty.
    EXPECT_FALSE(album()->currentText().isEmpty());
    pUse->setChecked(false);
}

TEST_F(ImportProposals, UpdaterReportsKeepATypedNameAndATypedDate)
{
    openCard(QStringLiteral("reports"), 3);
    const QString strProposal = album()->currentText();
    auto* pDate = find<QDateEdit>("dateEdit");
    EXPECT_EQ(pDate->date(), QDate(2009, 5, 3));
    const QString strTarget = find<QLabel>("la_FolderOut")->text();

    // The focus coming to the album name selects its text once the focus change is through.
    album()->lineEdit()->deselect();
    // Sent by hand, so the check doesn't depend on the window being active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(album(), &focusIn);
    QCoreApplication::processEvents();
    EXPECT_EQ(album()->lineEdit()->selectedText(), album()->currentText());

    // A report with other dates moves name, date and target.
    QHash<quint64, SImportItemInfo> hash = provider().importList(true);
    for (auto it = hash.begin(); it != hash.end(); ++it)
        it.value().nTaken = fileTime(2010, 7, 1);
    // Changes the data behind the window; the slot called next plays the part of the updater's
    // report. As each picture now has the same day, the name is a single date and not a range.
    provider().replaceImportListForTests(hash);
    m_pWindow->slot_UpdateImport();
    EXPECT_TRUE(album()->currentText().startsWith(QStringLiteral("1 июля 2010")));
    EXPECT_EQ(pDate->date(), QDate(2010, 7, 1));
    EXPECT_NE(find<QLabel>("la_FolderOut")->text(), strTarget);

    // Typed name and date stay.
    typeAlbum(QStringLiteral("Свадьба"));
    // A date set from outside the window counts as typed: the report that follows must leave it
    // alone.
    pDate->setDate(QDate(2011, 2, 3));
    for (auto it = hash.begin(); it != hash.end(); ++it)
        it.value().nTaken = fileTime(2012, 8, 9);
    provider().replaceImportListForTests(hash);
    m_pWindow->slot_UpdateImport();
    EXPECT_EQ(album()->currentText(), QStringLiteral("Свадьба"));
    EXPECT_EQ(pDate->date(), QDate(2011, 2, 3));
    // The target goes on following the typed name, since no folder has been picked.
    EXPECT_EQ(find<QLabel>("la_FolderOut")->text(), m_strPictures + QStringLiteral("/Свадьба- ") + today());

    // "Создать новый альбом" again proposes afresh.
    choose(album(), 0);
    // Choosing the first entry drops the typed name and date, and the new proposal uses the dates
    // of the latest report.
    EXPECT_TRUE(album()->currentText().startsWith(QStringLiteral("9 августа 2012")));
    EXPECT_EQ(pDate->date(), QDate(2012, 8, 9));
    Q_UNUSED(strProposal);
}

TEST_F(ImportProposals, AnExistingAlbumAndTheWayBack)
{
    // The album gets a place and a date of its own, different from those of the card, so the
    // fields show whether they were filled from the album or from the pictures.
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Юг"));
    ASSERT_NE(nAlbum, 0u);
    ASSERT_TRUE(db().setEventPlace(nAlbum, QStringLiteral("Сочи")));
    const qint64 nDate = fileTime(2008, 9, 1, 0);
    ASSERT_TRUE(db().setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), quint64(nDate)));
    openCard(QStringLiteral("south"), 3);
    const int nIndex = album()->findText(QStringLiteral("Юг"));
    // Entry 0 is "create a new album", so an existing one has to come later. This also rules out
    // -1, the result of findText when nothing is found.
    ASSERT_GT(nIndex, 0);
    choose(album(), nIndex);
    EXPECT_TRUE(find("widget_alb_crt")->isHidden());
    EXPECT_FALSE(find("widget_alb_place")->isHidden());
    // Both lists hold the albums in the same order, so one index serves for either.
    EXPECT_EQ(find<QComboBox>("cb_AlbumName_2")->currentIndex(), nIndex);
    EXPECT_EQ(find<QLineEdit>("le_Place")->text(), QStringLiteral("Сочи"));
    EXPECT_EQ(find<QDateEdit>("dateEdit")->date(), QDate(2008, 9, 1));
    // Place and date belong to the existing album here, so they are shown but cannot be edited.
    EXPECT_FALSE(find("le_Place")->isEnabled());
    EXPECT_FALSE(find("dateEdit")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("toolButton_load")->isEnabled());

    // Back through the second list's first entry, then again through the button.
    choose(find<QComboBox>("cb_AlbumName_2"), 0);
    EXPECT_FALSE(find("widget_alb_crt")->isHidden());
    EXPECT_EQ(album()->currentIndex(), 0);
    EXPECT_TRUE(find("le_Place")->isEnabled());
    // The old album's place must not stay behind as the place of the new one.
    EXPECT_TRUE(find<QLineEdit>("le_Place")->text().isEmpty());
    EXPECT_TRUE(album()->currentText().startsWith(QStringLiteral("3 - 5 мая 2009")));
    choose(album(), nIndex);
    // The entry is already current in the second list. Choosing it again must leave the first list
    // on the same album.
    choose(find<QComboBox>("cb_AlbumName_2"), nIndex);
    EXPECT_EQ(album()->currentIndex(), nIndex);
    find<QAbstractButton>("pushButton_alb_mode_crt")->click();
    EXPECT_FALSE(find("widget_alb_crt")->isHidden());
    EXPECT_TRUE(find("widget_alb_place")->isHidden());
    EXPECT_TRUE(find("dateEdit")->isEnabled());
}

TEST_F(ImportProposals, TheLoadButton)
{
    openCard(QStringLiteral("load"), 2);
    auto* pLoad = find<QAbstractButton>("toolButton_load");
    auto* pCreate = find<QCheckBox>("ch_CreateAlbum");
    // Something must be selected in each case. Beyond that, the name has to hold more than spaces
    // if an album is to be created, and it plays no part when no album is wanted or the add panel
    // is shown.
    const struct
    {
        const char* szCase;
        bool bSelected;
        bool bCreate;
        const char* szName;
        bool bAddPanel;
        bool bEnabled;
    } aCases[] = {
        {"nothing selected", false, true, "Отпуск", false, false},
        {"selected, a name", true, true, "Отпуск", false, true},
        {"selected, a name of spaces", true, true, "   ", false, false},
        {"selected, no album, spaces", true, false, "   ", false, true},
        {"the add panel, any name", true, true, "   ", true, true},
        {"the add panel, nothing selected", false, true, "x", true, false},
    };
    for (const auto& c : aCases)
    {
        find<QAbstractButton>(c.bSelected ? "toolButton_selectall" : "toolButton_unselect")->click();
        pCreate->setChecked(c.bCreate);
        if (c.bAddPanel)
            choose(album(), 1);
        typeAlbum(QString::fromUtf8(c.szName));
        // Called directly, because setChecked sends no signal if the box already has that state
        // and the button would then keep its previous verdict.
        m_pWindow->slot_CreateAlbumChanged();
        EXPECT_EQ(pLoad->isEnabled(), c.bEnabled) << c.szCase;
        // Back to the creation panel, from which the next case has to start.
        if (c.bAddPanel)
            find<QAbstractButton>("pushButton_alb_mode_crt")->click();
    }
}

TEST_F(ImportProposals, TheImportRecord)
{
    // Added before the window opens, so that its list of albums contains it further down.
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Архив"));
    openCard(QStringLiteral("record"), 8);
    QList<_SImportProcessData> lstRecords;
    // Takes the place of building the progress window: it keeps the record and returns null, so
    // nothing is imported and the same window can be loaded several times.
    CImportProcessWindow::setRecordFactory(
        [&](bool bAutomatic, const _SImportProcessData& request, QWidget* pParent)
        {
            EXPECT_FALSE(bAutomatic);
            EXPECT_EQ(pParent, m_pWindow.data());
            lstRecords << request;
            return std::unique_ptr<CImportProcessWindow>();
        });
    // 5 of 8: the second, fourth and seventh out.
    QStringList lstOut{QStringLiteral("IMG_0002.JPG"), QStringLiteral("IMG_0004.JPG"), QStringLiteral("IMG_0007.JPG")};
    // Selected by name, as the scene gives its items in an order of its own. The record has to
    // list them in scan order all the same.
    for (CImageViewer* p : thumbs())
        p->setSelected(!lstOut.contains(p->image().getIface()->name(false)));
    // The spaces around the name are there to be trimmed: the record must hold "Отпуск".
    typeAlbum(QStringLiteral("  Отпуск "));
    find<QLineEdit>("le_Place")->setText(QStringLiteral("Море"));
    find<QDateEdit>("dateEdit")->setDate(QDate(2009, 3, 5));
    // No Enter or separator follows, so a tag still being typed has to be included in the record.
    typeText(find<QLineEdit>("le_Tags"), QStringLiteral("лето"));
    // Read after the album name is typed, because the target follows the name.
    const QString strTarget = find<QLabel>("la_FolderOut")->text();

    const struct
    {
        const char* szRadio;
        int nMode;
    } aModes[] = {{"rb_Copy", 0}, {"rb_Move", 1}, {"rb_Index", 2}};
    for (const auto& m : aModes)
    {
        find<QRadioButton>(m.szRadio)->setChecked(true);
        lstRecords.clear();
        m_pWindow->on_toolButton_load_clicked();
        ASSERT_EQ(lstRecords.size(), 1) << m.szRadio;
        const _SImportProcessData& r = lstRecords.first();
        EXPECT_TRUE(r.createAlbum);
        ASSERT_EQ(r.files.size(), 5);
        QStringList lstNames;
        for (const SImportItemInfo& info : r.files)
            lstNames << info.strName;
        EXPECT_EQ(lstNames, (QStringList{"IMG_0001.JPG", "IMG_0003.JPG", "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0008.JPG"}))
            << "scan order";
        EXPECT_EQ(r.albumName, QStringLiteral("Отпуск"));
        EXPECT_EQ(r.place, QStringLiteral("Море"));
        EXPECT_EQ(r.tags, QStringList{QStringLiteral("лето")});
        EXPECT_TRUE(r.device.id.isEmpty());
        // Mode 2 leaves the pictures where they are, so the target is the card's own folder and
        // the proposed one is not used.
        EXPECT_EQ(r.targetFolder, m.nMode == 2 ? path(QStringLiteral("record")) : strTarget);
        // Counted in units of 100 ns from 1 January 1601: 12880684800 seconds lead to 5 March
        // 2009, 00:00 UTC, the date set above without a time of day.
        EXPECT_EQ(r.date, 128806848000000000LL);
        EXPECT_EQ(r.transferMode, m.nMode);
        // Nothing ran: the window stays.
        EXPECT_FALSE(m_pWindow.isNull());
    }

    // With the add panel shown, its own check box decides.
    find<QRadioButton>("rb_Copy")->setChecked(true);
    choose(album(), album()->findText(QStringLiteral("Архив")));
    for (const bool bAdd : {true, false})
    {
        find<QCheckBox>("ch_CreateAlbum_4")->setChecked(bAdd);
        lstRecords.clear();
        m_pWindow->on_toolButton_load_clicked();
        ASSERT_EQ(lstRecords.size(), 1);
        // The box decides whether the pictures go into the album. The album's name is in the
        // record either way.
        EXPECT_EQ(lstRecords.first().createAlbum, bAdd);
        EXPECT_EQ(lstRecords.first().albumName, QStringLiteral("Архив"));
    }
}

TEST_F(ImportProposals, AnImportThatCompletesAndOneThatIsCancelled)
{
    openCard(QStringLiteral("trip"), 8);
    QObject::connect(m_pWindow.data(), SIGNAL(signal_Imported()), &CCmdManager::getInstance(), SLOT(slot_Imported()));
    QSignalSpy imported(m_pWindow.data(), SIGNAL(signal_Imported()));
    // Any three of the eight will do, since only the number of pictures left, five, is checked
    // later.
    for (int i = 0; i < 3; ++i)
        thumbs().at(i)->setSelected(false);

    // Cancelled at the third picture: the window stays with the five entries it meant to import.
    typeAlbum(QStringLiteral("Поездка"));
    CStepGate gate;
    int nCopies = 0;
    platform::setCopyChunkHook(
        [&](const QString&, qint64 nDone)
        {
            // The hook is called with 0 done at the start of a copy. Counting just those calls
            // makes 3 mean the third picture, however many chunks the earlier ones took.
            if (nDone == 0 && ++nCopies == 3)
                gate.wait();
            return 0;
        });
    // Loading does not return until the import is over, so the cancelling is queued beforehand and
    // runs in the progress window's event loop. It waits for the third copy, cancels, and then
    // opens the gate; opening first would let the worker run on.
    QTimer::singleShot(0, m_pWindow.data(),
                       [&]
                       {
                           ASSERT_TRUE(gate.waitArrivals(1));
                           ASSERT_NE(m_pWindow->processWindow(), nullptr);
                           m_pWindow->processWindow()->on_pb_Cancel_clicked();
                           gate.open();
                       });
    m_pWindow->on_toolButton_load_clicked();
    // The hook refers to the gate and the counter of this test, and the second import must run
    // without being held.
    platform::setCopyChunkHook({});
    EXPECT_EQ(imported.count(), 0);
    ASSERT_FALSE(m_pWindow.isNull());
    // The progress window can be reached only while an import runs.
    EXPECT_EQ(m_pWindow->processWindow(), nullptr);
    EXPECT_EQ(m_pWindow->importItems().size(), 5);

    // Completed: the album holds the five, the window closes.
    typeAlbum(QStringLiteral("Поездка 2"));
    // Read now, because the label goes away with the window once the import completes.
    const QString strTarget = find<QLabel>("la_FolderOut")->text();
    m_pWindow->on_toolButton_load_clicked();
    EXPECT_EQ(imported.count(), 1);
    // The window is deleted by a posted event, which is delivered here by hand; after that the
    // guarded pointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pWindow.isNull());
    EXPECT_EQ(QDir(strTarget).entryList(QDir::Files).size(), 5);
    const quint64 nAlbum = db().findEvent(QStringLiteral("Поездка 2"));
    ASSERT_NE(nAlbum, 0u);
    EXPECT_TRUE(db().folderHasImages(nAlbum));
}

TEST_F(ImportProposals, AFullDiskAndAFolderThatCannotBeMade)
{
    openCard(QStringLiteral("faults"), 3);
    QSignalSpy imported(m_pWindow.data(), SIGNAL(signal_Imported()));
    typeAlbum(QStringLiteral("Лето/2009"));
    const QString strTarget = find<QLabel>("la_FolderOut")->text();
    EXPECT_EQ(QFileInfo(strTarget).absolutePath(), m_strPictures) << "one folder under the pictures folder";

    // A full disk: the worker's message, the window stays with its list.
    platform::setCopyRedirect([](const QString&) { return QStringLiteral("/dev/full"); });
    m_pWindow->on_toolButton_load_clicked();
    platform::setCopyRedirect({});
    EXPECT_EQ(imported.count(), 0);
    ASSERT_FALSE(m_pWindow.isNull());
    // One message for the whole import, not one for each picture.
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_TRUE(m_lstBoxes.first().contains(QStringLiteral("на диске нет места"))) << m_lstBoxes.first().toStdString();
    EXPECT_EQ(thumbs().size(), 3);
    EXPECT_TRUE(QDir(strTarget).entryList(QDir::Files).isEmpty());

    // A parent where the folder cannot be made: the worker's question; Cancel keeps the window.
    m_lstBoxes.clear();
    m_nBoxAnswer = QMessageBox::Cancel;
    // Refuses whatever is asked, so the worker has to put its question; the answer set above is
    // Cancel, which ends the import.
    CImportProcessThread::setFolderCreator([](const QString&) { return false; });
    // A new name leads to a new folder, which the worker has to create.
    typeAlbum(QStringLiteral("Осень"));
    m_pWindow->on_toolButton_load_clicked();
    ASSERT_FALSE(m_lstBoxes.isEmpty());
    EXPECT_TRUE(m_lstBoxes.first().startsWith(QStringLiteral("Внимание|Не удается создать директорию")));
    EXPECT_EQ(imported.count(), 0);
    EXPECT_FALSE(m_pWindow.isNull());
}

TEST_F(ImportProposals, Grabbed)
{
    // The test saves pictures for people to look at, so without a folder to put them in there is
    // nothing to do.
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    const QString strCard = path(QStringLiteral("look/DCIM"));
    QDir().mkpath(strCard);
    for (int i = 1; i <= 12; ++i)
    {
        SCameraJpeg spec;
        spec.size = QSize(1600, 1200);
        // The day runs 3, 4, 5 and starts again: picture 1 is from 3 May, picture 3 from 5 May and
        // picture 4 from 3 May.
        spec.baDateTaken = QByteArrayLiteral("2009:05:0") + QByteArray::number(3 + (i - 1) % 3) + " 10:00:00";
        spec.baModel = "Камера A";
        ASSERT_TRUE(writeCameraJpeg(strCard + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), spec));
    }
    // As the program runs: its dates are Russian.
    CRussianLocale russian;
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Дача"));
    open({strCard});
    m_pWindow->resize(883, 675);
    ASSERT_TRUE(waitScanned());
    ASSERT_TRUE(waitListed(12));
    find<QRadioButton>("rb_Copy")->setChecked(true);
    // A path fit to be seen in the picture. The update that follows brings it into the target
    // label, and TearDown clears the setting.
    settings().setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), QStringLiteral("/home/Фото"));
    m_pWindow->slot_UpdateImport();
    find<PANESPLITTER::CFrame>("splitter")->expand(0, true, false);
    // The condition is never true, so this simply runs the event loop for a second and lets the
    // window settle before it is saved. The result is of no interest.
    waitFor([] { return false; }, 1000);
    grabWidget(m_pWindow.data(), QStringLiteral("import_window_proposals"));
    // Choosing an existing album brings up the add panel for the second picture.
    choose(album(), album()->findText(QStringLiteral("Дача")));
    waitFor([] { return false; }, 500);
    grabWidget(m_pWindow.data(), QStringLiteral("import_window_add_panel"));
}
} // namespace
} // namespace tz::test
