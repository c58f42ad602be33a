// The program's settings dialog over the real catalogue and settings store of the test process: its form
// (pages, controls, entries, markers, the proxy row), what it shows with nothing stored, which sections an
// Apply writes, the file associations and the autostart entry, the folder lists with their questions, the
// albums of a kept sign-in, closing with unapplied changes, the two resets and the update check.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stack>

#include "Browser/Settings/CSettingsFrame.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CMarkersLineEdit.h"
#include "Settings/CSettings.h"
#include "platform/UpdateLibrary.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/WidgetGrab.h"
#include "tools/FileAssociations.h"

using namespace tz::test;

namespace
{
// What the message box runner keeps of a box. The box itself is gone once the call returns, so the
// values are copied out, with the default button as its enum value and not as a pointer.
struct SBox
{
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton eDefault;
};

// The settings store and the catalogue are singletons that outlive a test, so SetUp brings them
// back to a known state. Message boxes and the folder chooser are replaced by callbacks: the test
// sets m_eAnswer and m_strChosen before a click and reads m_lstBoxes and m_lstCaptions after it.
class SettingsFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs on
        // half-prepared services.
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_root.isValid());
        // Every test starts from nothing stored.
        settings().dropAllSettings();
        // These values are kept in the catalogue's storage and are zeroed one by one. Zero stands
        // for an unticked box or, for the two combo boxes, the first entry.
        for (const qint64 nRow : {COvideraDB::DS_UPDATE_PERIOD, COvideraDB::DS_RUN_MONITOR, COvideraDB::DS_RUN_SCANNER,
                                  COvideraDB::DS_DEVICE_ACTION, COvideraDB::DS_SMALL_IMAGES})
            db().writeStorageInt(nRow, 0);
        // Both folder lists go back to their defaults, or a folder added by one test would turn up
        // in the rows another test counts and compares.
        std::stack<QString> stkScan;
        COvideraDB::defaultSearchFolders(stkScan);
        db().setSearchFolders(stkScan);
        std::stack<QString> stkExcluded;
        COvideraDB::defaultExcludedFolders(stkExcluded);
        db().setExcludedFolders(stkExcluded);
        // A leftover file association would tick a box, and a leftover sign-in would fill the
        // album list, in tests that expect neither.
        g_unassociateAll();
        settings().clearImzelSession();
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes.append(
                    {box.windowTitle(), box.text(), box.standardButtons(), box.standardButton(box.defaultButton())});
                // The answer is read when the box comes up, not when the runner is set, so a test
                // can change m_eAnswer between two clicks.
                return int(m_eAnswer);
            });
        CSettingsFrame::setFolderChooser(
            [this](QWidget*, const QString& strCaption, const QString& strStart)
            {
                // Caption and starting folder are joined by a bar, so one comparison covers both.
                m_lstCaptions.append(strCaption + QLatin1Char('|') + strStart);
                return m_strChosen;
            });
    }
    void TearDown() override
    {
        // Both callbacks hold the this pointer of the finished test. They are taken out here
        // because the classes that keep them live on after the fixture object is destroyed.
        CCmdManager::setMessageBoxRunner({});
        CSettingsFrame::setFolderChooser({});
        // A recorder may refer to local variables of the test that set it, and those are already
        // gone at this point.
        platform::update::setRecorder({});
        g_unassociateAll();
        settings().clearImzelSession();
    }

    static CSettings& settings() { return CSettings::getInstance(); }
    static COvideraDB& db() { return COvideraDB::getInstance(); }
    // Finds a child by object name and class together, so a control of the wrong class counts as
    // missing. It is static, like settings() and db(), so that lambdas without a capture can call
    // it.
    template <class T> static T* part(QWidget& dialog, const char* szName)
    {
        T* pPart = dialog.findChild<T*>(QLatin1String(szName));
        EXPECT_NE(pPart, nullptr) << szName;
        return pPart;
    }
    // Returns a copy as a stack. Callers may pop it empty without changing the stored list.
    static std::stack<QString> scanFolders()
    {
        std::stack<QString> stk;
        db().searchFolders(stk);
        return stk;
    }
    // The folder lies under m_root and goes away with it at the end of the test. mkpath also
    // succeeds for a folder that exists, so asking twice for one name gives the same path.
    QString makeFolder(const QString& strName) const
    {
        const QString strPath = m_root.path() + QLatin1Char('/') + strName;
        EXPECT_TRUE(QDir().mkpath(strPath));
        return strPath;
    }
    // A folder of n catalogued pictures.
    QString catalogueFolder(const QString& strName, int nPictures) const
    {
        const QString strPath = makeFolder(strName);
        // The folder chain is added first because addImage takes the folder's id. An id of 0 is
        // treated as a failure for folders and pictures alike.
        const quint64 nFolder = db().addFolderChain(strPath);
        EXPECT_NE(nFolder, 0u);
        // The files are p0.jpg, p1.jpg and so on. With nPictures at 0 the loop is skipped, and the
        // call just makes sure of the folder and gives back its path.
        for (int i = 0; i < nPictures; ++i)
        {
            const QString strFile = strPath + QStringLiteral("/p%1.jpg").arg(i);
            EXPECT_TRUE(writePicture(cameraLikeImage(QSize(32, 24)), strFile, FIF_JPEG));
            bool bExisted = false;
            EXPECT_NE(db().addImage(&bExisted, {nFolder}, QFileInfo(strFile).fileName(), strFile, false, true, nullptr,
                                    false),
                      0u);
        }
        return strPath;
    }

    // Lives as long as the fixture object, so a test that calls SetUp() again keeps the same root.
    // The recorded boxes and captions are not cleared by SetUp either; a test that counts afresh
    // clears the list itself.
    QTemporaryDir m_root;
    QList<SBox> m_lstBoxes;
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Ok;
    QStringList m_lstCaptions;
    QString m_strChosen;
};

// Entries in the order shown, so comparing the list checks the order as well as the texts.
QStringList entries(QComboBox* pCombo)
{
    QStringList lst;
    for (int i = 0; i < pCombo->count(); ++i)
        lst << pCombo->itemText(i);
    return lst;
}

QStringList rows(QListWidget* pList)
{
    QStringList lst;
    for (int i = 0; i < pList->count(); ++i)
        lst << pList->item(i)->text();
    return lst;
}

// Plays a drag from a marker label onto an edit. The payload is UTF-8 text made of the marker's
// name, a comma and the number of its kind.
void dropMarker(CMarkersLineEdit* pEdit, const QByteArray& baPayload)
{
    QMimeData data;
    data.setData(QStringLiteral("text/kolvant-marker"), baPayload);
    // The enter event has to go first: QApplication passes a drop on to the widget that accepted
    // the drag before it. Both events are sent synchronously, so the mime data on the stack
    // outlives them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pEdit, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pEdit, &drop);
}
} // namespace

TEST_F(SettingsFrameTest, FormHasItsPagesControlsEntriesAndLimits)
{
    // The second argument decides the opening page: with true the dialog starts on page 0, with
    // false on page 3, the scanning page.
    CSettingsFrame dialog(nullptr, true);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("CSettingsFrameClass"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.minimumSize(), QSize(490, 479));
    EXPECT_EQ(dialog.maximumSize(), QSize(490, 479));
    auto* pTabs = part<QTabWidget>(dialog, "tabWidget");
    // A wrong count stops the test here, since the loop below reads tab texts and titles by index.
    ASSERT_EQ(pTabs->count(), 5);
    const QStringList lstTitles = {"Общие", "Импорт", "Загрузка", "Сканирование", "Типы файлов"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pTabs->tabText(i), lstTitles[i]);
    EXPECT_EQ(pTabs->currentIndex(), 0);
    EXPECT_TRUE(part<QPushButton>(dialog, "pb_Ok")->isDefault());
    EXPECT_EQ(part<QPushButton>(dialog, "pb_Ok")->text(), QStringLiteral("ОК"));
    EXPECT_EQ(part<QPushButton>(dialog, "pb_Cancel")->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(part<QPushButton>(dialog, "pb_Apply")->text(), QStringLiteral("Применить"));

    // Every control the dialog reads or writes, with its class.
    const QList<QPair<const char*, const char*>> lstControls = {{"cb_TvUpdate", "QComboBox"},
                                                                {"ch_Proxy", "QCheckBox"},
                                                                {"le_Proxy", "QLineEdit"},
                                                                {"sp_Proxy", "QSpinBox"},
                                                                {"ch_Splash", "QCheckBox"},
                                                                {"le_ImportPath", "QLineEdit"},
                                                                {"le_MarkersEdit", "CMarkersLineEdit"},
                                                                {"cb_ImportMode", "QComboBox"},
                                                                {"cb_ImzelAlbums", "QComboBox"},
                                                                {"cb_ImzelMode", "QComboBox"},
                                                                {"le_PeltoRu", "CMarkersLineEdit"},
                                                                {"cb_PeltoMode", "QComboBox"},
                                                                {"list_DirScan", "QListWidget"},
                                                                {"list_DirNotScan", "QListWidget"},
                                                                {"ch_RunMonitor", "QCheckBox"},
                                                                {"ch_RunScanner", "QCheckBox"},
                                                                {"ch_SearchSmallImages", "QCheckBox"},
                                                                {"ch_jpg", "QCheckBox"},
                                                                {"ch_png", "QCheckBox"},
                                                                {"ch_bmp", "QCheckBox"},
                                                                {"ch_gif", "QCheckBox"},
                                                                {"ch_ico", "QCheckBox"},
                                                                {"ch_tif", "QCheckBox"},
                                                                {"ch_tga", "QCheckBox"},
                                                                {"ch_pcx", "QCheckBox"},
                                                                {"pb_TvUpdate", "QPushButton"},
                                                                {"pb_Browse", "QPushButton"},
                                                                {"pb_AddDir", "QPushButton"},
                                                                {"pb_RemoveDir", "QPushButton"},
                                                                {"pb_AddNotDir", "QPushButton"},
                                                                {"pb_RemoveNotDir", "QPushButton"},
                                                                {"pb_ChooseAll", "QPushButton"},
                                                                {"pb_UnChooseAll", "QPushButton"},
                                                                {"pushButton_drop_all_settings", "QPushButton"},
                                                                {"pushButton_drop_hint_settings", "QPushButton"}};
    for (const auto& control : lstControls)
    {
        // The lookup is by plain QWidget and the class is compared afterwards, so a control of the
        // wrong class is reported with its real class name. The comparison is exact: a QLineEdit
        // where a CMarkersLineEdit belongs fails.
        QWidget* pWidget = dialog.findChild<QWidget*>(QLatin1String(control.first));
        ASSERT_NE(pWidget, nullptr) << control.first;
        EXPECT_STREQ(pWidget->metaObject()->className(), control.second) << control.first;
        EXPECT_TRUE(pWidget->property("fixFont").toBool()) << control.first;
    }

    const QStringList lstModes = {"Спрашивать перед загрузкой", "Загружать автоматически", "Расширенная загрузка"};
    EXPECT_EQ(entries(part<QComboBox>(dialog, "cb_TvUpdate")), QStringList({"раз в день", "раз в неделю", "никогда"}));
    EXPECT_EQ(
        entries(part<QComboBox>(dialog, "cb_ImportMode")),
        QStringList({"Показать все фото на устройстве", "Выбрать в нем папку с фотографиями", "Ничего не делать"}));
    EXPECT_EQ(entries(part<QComboBox>(dialog, "cb_ImzelMode")), lstModes);
    EXPECT_EQ(entries(part<QComboBox>(dialog, "cb_PeltoMode")), lstModes);
    // Without a kept sign-in the album box holds one line asking the user to sign in, and it is
    // disabled so that the line cannot be taken for a choice.
    EXPECT_EQ(entries(part<QComboBox>(dialog, "cb_ImzelAlbums")),
              QStringList{"Для того, чтобы изменить альбом для загрузки, пожалуйста, авторизуйтесь."});
    EXPECT_FALSE(part<QComboBox>(dialog, "cb_ImzelAlbums")->isEnabled());

    auto* pPort = part<QSpinBox>(dialog, "sp_Proxy");
    EXPECT_EQ(pPort->minimum(), 0);
    EXPECT_EQ(pPort->maximum(), 65535);
    auto* pProxyRow = part<QWidget>(dialog, "horizontalWidget_3");
    // The row is a container widget, so enabling or disabling it carries over to the controls
    // inside. Ticking ch_Proxy must switch it at once, without Apply.
    EXPECT_FALSE(pProxyRow->isEnabled());
    part<QCheckBox>(dialog, "ch_Proxy")->setChecked(true);
    EXPECT_TRUE(pProxyRow->isEnabled());
    EXPECT_EQ(part<QLineEdit>(dialog, "le_ImportPath")->maxLength(), 300);
    EXPECT_EQ(part<QLineEdit>(dialog, "le_MarkersEdit")->maxLength(), 150);
    EXPECT_EQ(part<QLineEdit>(dialog, "le_PeltoRu")->maxLength(), 150);
    for (const char* szHand : {"cb_TvUpdate", "pb_TvUpdate", "ch_Proxy", "sp_Proxy", "pb_Browse", "marker_1", "ch_pcx",
                               "pb_ChooseAll", "pb_Ok", "pb_Cancel", "pb_Apply"})
        EXPECT_EQ(part<QWidget>(dialog, szHand)->cursor().shape(), Qt::PointingHandCursor) << szHand;

    // The marker labels and their kinds.
    const QList<QPair<const char*, const char*>> lstMarkers = {
        {"marker_1", "0"}, {"marker_4", "0"}, {"marker_2", "1"}, {"marker_5", "1"},  {"marker_3", "2"},
        {"marker_7", "3"}, {"marker_9", "3"}, {"marker_8", "4"}, {"marker_10", "4"}, {"marker_6", "5"}};
    // The ten labels cover the kinds 0 to 5; kinds 0, 1, 3 and 4 have two labels each. The kind is
    // the same number that follows the comma in a dropped payload.
    for (const auto& marker : lstMarkers)
    {
        auto* pLabel = part<CMarkerLabel>(dialog, marker.first);
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->property("markerType").toString(), QLatin1String(marker.second)) << marker.first;
    }

    // The thirteen button slots are bound by name.
    const QMetaObject* pMeta = dialog.metaObject();
    // Qt binds slots named on_object_signal by matching the object's name, so renaming a control
    // or its slot cuts the connection without a compile error. Counting from methodOffset() leaves
    // out inherited methods, and the list follows the order of declaration, so moving a slot in
    // the class changes it too.
    QStringList lstSlots;
    for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); ++i)
        if (pMeta->method(i).methodType() == QMetaMethod::Slot)
            lstSlots << QString::fromLatin1(pMeta->method(i).name());
    EXPECT_EQ(lstSlots, QStringList({"done", "on_pb_Apply_clicked", "on_pb_Ok_clicked", "on_pb_Cancel_clicked",
                                     "on_pb_Browse_clicked", "on_pb_TvUpdate_clicked", "on_pb_AddDir_clicked",
                                     "on_pb_RemoveDir_clicked", "on_pb_AddNotDir_clicked", "on_pb_RemoveNotDir_clicked",
                                     "on_pb_ChooseAll_clicked", "on_pb_UnChooseAll_clicked",
                                     "on_pushButton_drop_all_settings_clicked",
                                     "on_pushButton_drop_hint_settings_clicked", "slot_ApplyOn"}));
}

TEST_F(SettingsFrameTest, MarkerChipsAreBlueAndStrangeDropsInsertNothing)
{
    CSettingsFrame dialog(nullptr, true);
    dialog.show();
    QApplication::processEvents();
    auto* pChip = part<CMarkerLabel>(dialog, "marker_3");
    // The chip sits on page 1, so that page is made current and the events are run before the
    // grab, giving it its final size and style.
    part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
    QApplication::processEvents();
    const QImage chip = pChip->grab().toImage();
    // One pixel in the middle column, two rows below the top edge, stands for the chip's fill.
    EXPECT_EQ(QColor(chip.pixel(chip.width() / 2, 2)), QColor(153, 204, 255));
    // The rules after the open comment do nothing: the buttons keep the style's own look.
    EXPECT_NE(QColor(part<QPushButton>(dialog, "pb_Ok")->grab().toImage().pixel(1, 1)), QColor(Qt::gray));

    auto* pEdit = part<CMarkersLineEdit>(dialog, "le_MarkersEdit");
    // Counted against the starting number, because the edit may already hold the markers of its
    // default template.
    const qsizetype nBefore = pEdit->markerObjects().size();
    // Two payloads that name no marker: the first has an unknown name and the number 9, outside
    // the kinds 0 to 5; the second has no comma to split at.
    dropMarker(pEdit, QStringLiteral("Непонятно,9").toUtf8());
    dropMarker(pEdit, QByteArray("no comma"));
    EXPECT_EQ(pEdit->markerObjects().size(), nBefore);
    dropMarker(pEdit, QStringLiteral("Модель фотоаппарата,2").toUtf8());
    ASSERT_EQ(pEdit->markerObjects().size(), nBefore + 1);
    bool bFound = false;
    // The name is looked for inside the marker's own name, so extra characters around it do not
    // fail the test. The kind must match exactly.
    for (const CMarker* pMarker : pEdit->markerObjects())
        bFound =
            bFound || (pMarker->type() == 2 && pMarker->markerName().contains(QStringLiteral("Модель фотоаппарата")));
    EXPECT_TRUE(bFound);
    part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(2);
    QApplication::processEvents();
    // The upload edit is a separate control on page 2, and it must accept the kind 5 marker.
    dropMarker(part<CMarkersLineEdit>(dialog, "le_PeltoRu"), QStringLiteral("Количество фото,5").toUtf8());
    bool bCount = false;
    for (const CMarker* pMarker : part<CMarkersLineEdit>(dialog, "le_PeltoRu")->markerObjects())
        bCount = bCount || pMarker->type() == 5;
    EXPECT_TRUE(bCount);
}

TEST_F(SettingsFrameTest, NothingStoredShowsTheDefaultsAndTheScanningPageWhenAsked)
{
    CSettingsFrame dialog(nullptr, false);
    EXPECT_EQ(part<QTabWidget>(dialog, "tabWidget")->currentIndex(), 3);
    EXPECT_EQ(part<QComboBox>(dialog, "cb_TvUpdate")->currentText(), QStringLiteral("раз в день"));
    EXPECT_FALSE(part<QCheckBox>(dialog, "ch_Proxy")->isChecked());
    EXPECT_EQ(part<QSpinBox>(dialog, "sp_Proxy")->value(), 0);
    // The splash screen is the one box here that is ticked with nothing stored, so a missing value
    // has to read as true for it and as false for the others.
    EXPECT_TRUE(part<QCheckBox>(dialog, "ch_Splash")->isChecked());
    EXPECT_EQ(part<QLineEdit>(dialog, "le_ImportPath")->text(),
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    EXPECT_TRUE(part<QLineEdit>(dialog, "le_ImportPath")->isReadOnly());
    EXPECT_EQ(part<QComboBox>(dialog, "cb_ImportMode")->currentIndex(), 0);
    EXPECT_EQ(part<QComboBox>(dialog, "cb_ImzelMode")->currentIndex(), 0);
    EXPECT_EQ(part<QComboBox>(dialog, "cb_PeltoMode")->currentIndex(), 0);
    for (const char* szBox : {"ch_RunMonitor", "ch_RunScanner", "ch_SearchSmallImages", "ch_jpg", "ch_png", "ch_tif"})
        EXPECT_FALSE(part<QCheckBox>(dialog, szBox)->isChecked()) << szBox;
    // Filling the controls changes them and can fire the same signals as a user's edit. Apply must
    // still be disabled once the dialog is built.
    EXPECT_FALSE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());
    // The stored order shows reversed.
    std::stack<QString> stkDefault = scanFolders();
    QStringList lstExpected;
    // Taken from the top down: a stack filled with a, b, c gives the expected rows c, b, a.
    for (; !stkDefault.empty(); stkDefault.pop())
        lstExpected << stkDefault.top();
    EXPECT_EQ(rows(part<QListWidget>(dialog, "list_DirScan")), lstExpected);
    // A variant that holds no template, here a plain bool, gives the default one, so the test need
    // not spell the default out.
    EXPECT_EQ(part<CMarkersLineEdit>(dialog, "le_MarkersEdit")->markerTemplate(),
              g_markerTemplateFromVariant(QVariant(true)));
}

TEST_F(SettingsFrameTest, BadStoredValuesShowTheFirstEntryAndTheDefaultTemplate)
{
    // Both combo boxes have the entries 0 to 2, so 9 lies above the range and -4 below it. The
    // values are stored before the dialog is built because it reads them while it is being
    // constructed.
    db().writeStorageInt(COvideraDB::DS_DEVICE_ACTION, 9);
    db().writeStorageInt(COvideraDB::DS_UPDATE_PERIOD, -4);
    // One template setting gets a list that is no proper template, the other a number instead of a
    // list. Both edits have to fall back to the same default.
    settings().setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), QStringList{"x", "broken"});
    settings().setValue(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString(), 42);
    CSettingsFrame dialog(nullptr, true);
    EXPECT_EQ(part<QComboBox>(dialog, "cb_ImportMode")->currentIndex(), 0);
    EXPECT_EQ(part<QComboBox>(dialog, "cb_TvUpdate")->currentIndex(), 0);
    EXPECT_EQ(part<CMarkersLineEdit>(dialog, "le_MarkersEdit")->markerTemplate(),
              g_markerTemplateFromVariant(QVariant(true)));
    EXPECT_EQ(part<CMarkersLineEdit>(dialog, "le_PeltoRu")->markerTemplate(),
              g_markerTemplateFromVariant(QVariant(true)));
}

TEST_F(SettingsFrameTest, ApplyWritesOnlyTheChangedSectionsThenClearsThem)
{
    // One row per control: how a user would change it, and a check that turns true once its
    // section is stored. The new value must differ from the default, or the check would already
    // hold before Apply.
    struct SRow
    {
        const char* szName;
        std::function<void(CSettingsFrame&)> fnChange;
        std::function<bool()> fnWritten;
    };
    const QList<SRow> lstRows = {
        {"ch_Splash", [](CSettingsFrame& d) { part<QCheckBox>(d, "ch_Splash")->setChecked(false); },
         [] { return !settings().value(CSettings::SETTING_STARTUP, "subprop_show_splash").toBool(); }},
        {"sp_Proxy", [](CSettingsFrame& d) { part<QSpinBox>(d, "sp_Proxy")->setValue(8080); },
         []
         {
             // The proxy values are stored together: changing the port also leaves the use flag
             // readable as false, since its box was not ticked. The port can be set here although
             // its row is disabled, because that blocks user input and not setValue.
             return settings().value(CSettings::SETTING_ACCOUNT, "tv_setting_proxy_port").toInt() == 8080 &&
                    !settings().value(CSettings::SETTING_ACCOUNT, "tv_setting_proxy_use").toBool();
         }},
        {"le_Proxy", [](CSettingsFrame& d) { part<QLineEdit>(d, "le_Proxy")->setText("proxy.local"); },
         [] {
             return settings().value(CSettings::SETTING_ACCOUNT, "tv_setting_proxy_server").toString() == "proxy.local";
         }},
        {"cb_ImportMode", [](CSettingsFrame& d) { part<QComboBox>(d, "cb_ImportMode")->setCurrentIndex(2); },
         []
         {
             // The import mode is kept in two places, the settings store and the catalogue's
             // storage. Apply has to write both, or they would disagree.
             return settings().value(CSettings::SETTING_DEVICE_ACTION, QString()).toInt() == 2 &&
                    db().readStorageInt(COvideraDB::DS_DEVICE_ACTION) == 2;
         }},
        {"cb_ImzelMode", [](CSettingsFrame& d) { part<QComboBox>(d, "cb_ImzelMode")->setCurrentIndex(1); },
         [] { return settings().value(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString()).toInt() == 1; }},
        {"cb_PeltoMode", [](CSettingsFrame& d) { part<QComboBox>(d, "cb_PeltoMode")->setCurrentIndex(2); },
         [] { return settings().value(CSettings::SETTING_PELTO_UPLOAD_MODE, QString()).toInt() == 2; }},
        {"cb_TvUpdate", [](CSettingsFrame& d) { part<QComboBox>(d, "cb_TvUpdate")->setCurrentIndex(1); },
         [] { return db().readStorageInt(COvideraDB::DS_UPDATE_PERIOD) == 1; }},
        {"ch_RunScanner", [](CSettingsFrame& d) { part<QCheckBox>(d, "ch_RunScanner")->setChecked(true); },
         [] { return db().readStorageInt(COvideraDB::DS_RUN_SCANNER) == 1; }},
        {"ch_SearchSmallImages",
         [](CSettingsFrame& d) { part<QCheckBox>(d, "ch_SearchSmallImages")->setChecked(true); },
         [] { return db().readStorageInt(COvideraDB::DS_SMALL_IMAGES) == 1; }},
        {"le_PeltoRu",
         [](CSettingsFrame& d) {
             part<CMarkersLineEdit>(d, "le_PeltoRu")->setMarkerTemplate({QStringLiteral("архив"), {}});
         },
         // Nothing was stored before: the edit's template is.
         []
         {
             // The template is stored as a string list with its text first, so value(0) is enough
             // to recognise it.
             return settings().value(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString()).toStringList().value(0) ==
                    QStringLiteral("архив");
         }},
    };
    for (const SRow& row : lstRows)
    {
        SCOPED_TRACE(row.szName);
        // Runs the preparation again so that a row starts with nothing stored. Without it the
        // values written by earlier rows would still be there, and the checks for untouched
        // sections would compare against them.
        SetUp();
        // What each untouched section holds, to see it is not written.
        const QVariant splash = settings().value(CSettings::SETTING_STARTUP, "subprop_show_splash");
        CSettingsFrame dialog(nullptr, true);
        row.fnChange(dialog);
        auto* pApply = part<QPushButton>(dialog, "pb_Apply");
        // A disabled button ignores click(), so going on without this would only produce
        // misleading failures below.
        ASSERT_TRUE(pApply->isEnabled());
        // The change still lives in the dialog alone; nothing may be stored before Apply is
        // pressed.
        EXPECT_FALSE(row.fnWritten());
        pApply->click();
        EXPECT_TRUE(row.fnWritten());
        EXPECT_FALSE(pApply->isEnabled());
        // For the rows that do not touch the splash box, its value must equal the one read before
        // the dialog was built. The device action is checked the same way against the 0 written by
        // SetUp.
        if (QLatin1String(row.szName) != QLatin1String("ch_Splash"))
            EXPECT_EQ(settings().value(CSettings::SETTING_STARTUP, "subprop_show_splash"), splash);
        if (QLatin1String(row.szName) != QLatin1String("cb_ImportMode"))
            EXPECT_EQ(db().readStorageInt(COvideraDB::DS_DEVICE_ACTION), 0);
        // No row touches ch_RunMonitor, so no Apply in this loop may create the autostart entry.
        EXPECT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                                       "/autostart/Tarvik Ovidera Monitoring.desktop"));
    }
}

TEST_F(SettingsFrameTest, MonitorAutostartAndTheImportFolderComeThroughTheirOwnPaths)
{
    // Desktop sessions start the programs described by .desktop files in the autostart folder
    // under the user's configuration folder, so the presence of this file is what turns the
    // monitor on at sign-in.
    const QString strEntry = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                             "/autostart/Tarvik Ovidera Monitoring.desktop";
    {
        CSettingsFrame dialog(nullptr, true);
        part<QCheckBox>(dialog, "ch_RunMonitor")->setChecked(true);
        // The chooser callback returns this path, so it has to be set before the Browse button is
        // clicked.
        m_strChosen = makeFolder(QStringLiteral("Снимки"));
        part<QPushButton>(dialog, "pb_Browse")->click();
        ASSERT_EQ(m_lstCaptions.size(), 1);
        EXPECT_TRUE(m_lstCaptions[0].startsWith(QStringLiteral("Выберите директорию для хранения фотографий|")));
        // OK stores the changes as well as closing; Apply is not pressed in this block.
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    EXPECT_EQ(db().readStorageInt(COvideraDB::DS_RUN_MONITOR), 1);
    ASSERT_TRUE(QFileInfo::exists(strEntry));
    QFile entry(strEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("imzelwatch"));
    EXPECT_EQ(settings().value(CSettings::SETTING_PICTURES_FOLDER, QString()).toString(), m_strChosen);
    {
        CSettingsFrame dialog(nullptr, true);
        // A second dialog is built from what was stored, which shows that the value is read back
        // and not just written.
        EXPECT_TRUE(part<QCheckBox>(dialog, "ch_RunMonitor")->isChecked());
        part<QCheckBox>(dialog, "ch_RunMonitor")->setChecked(false);
        part<QPushButton>(dialog, "pb_Apply")->click();
    }
    EXPECT_EQ(db().readStorageInt(COvideraDB::DS_RUN_MONITOR), 0);
    // Unticking has to delete the file itself. Changing the stored number alone would leave the
    // monitor starting with the session.
    EXPECT_FALSE(QFileInfo::exists(strEntry));
}

TEST_F(SettingsFrameTest, OnlyJpegTickedTakesBothJpegExtensionsAndGivesTheOthersBack)
{
    // .png is taken beforehand, so one box starts ticked and the test can see an extension being
    // given back.
    g_associate(QCoreApplication::applicationFilePath(), ".png", "png", QString(), 0);
    {
        CSettingsFrame dialog(nullptr, true);
        EXPECT_TRUE(part<QCheckBox>(dialog, "ch_png")->isChecked());
        // Everything is unticked first and .jpg ticked after it; the other way round the button
        // would clear that tick again.
        part<QPushButton>(dialog, "pb_UnChooseAll")->click();
        part<QCheckBox>(dialog, "ch_jpg")->setChecked(true);
        part<QPushButton>(dialog, "pb_Apply")->click();
    }
    // One box can stand for two extensions: ch_jpg covers .jpg and .jpeg. The list below has both
    // .tif and .tiff for the same reason.
    EXPECT_TRUE(g_isAssociated(".jpg"));
    EXPECT_TRUE(g_isAssociated(".jpeg"));
    for (const char* szExt : {".png", ".bmp", ".gif", ".ico", ".tif", ".tiff", ".tga", ".pcx"})
        EXPECT_FALSE(g_isAssociated(QLatin1String(szExt))) << szExt;
    CSettingsFrame again(nullptr, true);
    EXPECT_TRUE(part<QCheckBox>(again, "ch_jpg")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(again, "ch_tif")->isChecked());
}

TEST_F(SettingsFrameTest, FolderListsAddOnceAskBeforeExcludingAndRefuseLongPaths)
{
    CSettingsFrame dialog(nullptr, false);
    auto* pScan = part<QListWidget>(dialog, "list_DirScan");
    const int nRows = pScan->count();
    // The two slashes at the end check that the path is cleaned before it is listed: ".../фото//"
    // must appear as ".../фото". The second click then has to recognise the cleaned path as
    // already present.
    m_strChosen = makeFolder(QStringLiteral("фото")) + QStringLiteral("//");
    part<QPushButton>(dialog, "pb_AddDir")->click();
    ASSERT_EQ(pScan->count(), nRows + 1);
    EXPECT_EQ(pScan->item(nRows)->text(), QDir::cleanPath(m_strChosen));
    EXPECT_EQ(m_lstCaptions.last(), QStringLiteral("Выберите директорию, которую нужно сканировать|/"));
    part<QPushButton>(dialog, "pb_AddDir")->click();
    EXPECT_EQ(pScan->count(), nRows + 1);
    // Another case is another folder here.
    m_strChosen = makeFolder(QStringLiteral("ФОТО"));
    part<QPushButton>(dialog, "pb_AddDir")->click();
    EXPECT_EQ(pScan->count(), nRows + 2);
    EXPECT_TRUE(m_lstBoxes.isEmpty());

    // A slash and 270 letters make a path of 271 characters. The folder is not created, so the
    // refusal comes from the length of the text the chooser returned.
    m_strChosen = QStringLiteral("/") + QString(270, QLatin1Char('d'));
    part<QPushButton>(dialog, "pb_AddDir")->click();
    EXPECT_EQ(pScan->count(), nRows + 2);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Настройки"));
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Путь к директории слишком длинный"));
    m_lstBoxes.clear();

    auto* pExcluded = part<QListWidget>(dialog, "list_DirNotScan");
    struct SRow
    {
        int nPictures;
        const char* szForm;
    };
    // Russian has three plural forms, one per row: 21 ends in 1 and takes the singular, 12 is a
    // teen and takes the many form although it ends in 2, and 3 takes the form for two to four.
    for (const SRow& row : {SRow{21, " изображение будет исключено"}, SRow{12, " изображений будет исключено"},
                            SRow{3, " изображения будут исключены"}})
    {
        SCOPED_TRACE(row.nPictures);
        m_lstBoxes.clear();
        // Each row has a folder of its own, so the number in the question is that row's pictures
        // alone. The 3 row comes last on purpose for what follows: m_strChosen still points to ex3
        // after the loop.
        m_strChosen = catalogueFolder(QStringLiteral("ex%1").arg(row.nPictures), row.nPictures);
        const int nBefore = pExcluded->count();
        m_eAnswer = QMessageBox::No;
        part<QPushButton>(dialog, "pb_AddNotDir")->click();
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Настройки"));
        EXPECT_EQ(m_lstBoxes[0].strText,
                  QStringLiteral("После применения %1").arg(row.nPictures) + QString::fromUtf8(row.szForm) +
                      QStringLiteral(" из календаря и меток. Вы уверены, что хотите продолжить?"));
        EXPECT_EQ(m_lstBoxes[0].eDefault, QMessageBox::Yes);
        // Answering No must leave the list as it was, though the question had already been asked
        // and the pictures counted.
        EXPECT_EQ(pExcluded->count(), nBefore);
    }
    EXPECT_EQ(m_lstCaptions.last(), QStringLiteral("Выберите директорию, которая будет запрещена для сканирования|/"));
    m_eAnswer = QMessageBox::Yes;
    m_lstBoxes.clear();
    // The ex3 folder again, this time answered with Yes. One box shows that the earlier No was not
    // remembered.
    part<QPushButton>(dialog, "pb_AddNotDir")->click();
    EXPECT_EQ(m_lstBoxes.size(), 1);
    m_lstBoxes.clear();
    // A folder without catalogued pictures takes nothing out of the calendar or the tags, so there
    // is nothing to ask.
    m_strChosen = makeFolder(QStringLiteral("empty"));
    part<QPushButton>(dialog, "pb_AddNotDir")->click();
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    // Taken before Apply, so the second dialog can be compared with what the user last saw.
    const QStringList lstShown = rows(pExcluded);
    // Remove works on the current row, so row 0 is selected first. Its text is copied before the
    // click because the list item is gone afterwards.
    pScan->setCurrentRow(0);
    const QString strRemoved = pScan->item(0)->text();
    part<QPushButton>(dialog, "pb_RemoveDir")->click();
    part<QPushButton>(dialog, "pb_Apply")->click();

    // The excluded folder's pictures left the catalogue's views; the rows come back in the order shown.
    EXPECT_EQ(db().imageCountInPath(QDir::cleanPath(catalogueFolder(QStringLiteral("ex3"), 0))), 0);
    CSettingsFrame again(nullptr, false);
    // The list is stored as a stack and shown from the top down, so saving and loading have to
    // reverse it consistently for the rows to keep their order.
    EXPECT_EQ(rows(part<QListWidget>(again, "list_DirNotScan")), lstShown);
    EXPECT_FALSE(rows(part<QListWidget>(again, "list_DirScan")).contains(strRemoved));
}

TEST_F(SettingsFrameTest, KeptSignInFillsTheAlbumsAndOkWritesTheChoiceAgain)
{
    // The session is stored before the dialog is built, since the album box is filled during
    // construction. The chosen id 22 belongs to the second album, so that name must be the current
    // one.
    SImzelSession session;
    session.strLogin = QStringLiteral("anna");
    session.lstCookies = {QStringLiteral("sid=1")};
    session.lstAlbums = {{"Лето", 11}, {"Осень", 22}, {"Зима", 33}};
    settings().storeImzelSession(session);
    settings().setImzelAlbumId(22);
    {
        CSettingsFrame dialog(nullptr, true);
        auto* pAlbums = part<QComboBox>(dialog, "cb_ImzelAlbums");
        EXPECT_TRUE(pAlbums->isEnabled());
        EXPECT_EQ(entries(pAlbums), QStringList({"Лето", "Осень", "Зима"}));
        EXPECT_EQ(pAlbums->currentText(), QStringLiteral("Осень"));
        // Filling the box and selecting the stored album must not count as a change by the user.
        EXPECT_FALSE(part<QPushButton>(dialog, "pb_Apply")->isEnabled());
        // With its signals blocked the box changes without the dialog hearing of it, so no change
        // is marked. OK has to store the album anyway: index 2 gives the id 33.
        pAlbums->blockSignals(true);
        pAlbums->setCurrentIndex(2);
        pAlbums->blockSignals(false);
        part<QPushButton>(dialog, "pb_Ok")->click();
    }
    EXPECT_EQ(settings().imzelAlbumId(QString()), 33);
    // No album has the id 999, so the box falls back to its first entry.
    settings().setImzelAlbumId(999);
    CSettingsFrame unknown(nullptr, true);
    EXPECT_EQ(part<QComboBox>(unknown, "cb_ImzelAlbums")->currentText(), QStringLiteral("Лето"));
}

TEST_F(SettingsFrameTest, ClosingWithChangesAsksAndCancelDropsThem)
{
    {
        CSettingsFrame dialog(nullptr, true);
        // With nothing changed, closing asks no question.
        dialog.done(0);
        EXPECT_TRUE(m_lstBoxes.isEmpty());
    }
    {
        CSettingsFrame dialog(nullptr, true);
        dialog.show();
        part<QComboBox>(dialog, "cb_TvUpdate")->setCurrentIndex(2);
        // Cancel in the question means going on with the dialog: it stays visible and keeps the
        // change, so the next done() asks again.
        m_eAnswer = QMessageBox::Cancel;
        dialog.done(0);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Настройки"));
        EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Настройки были изменены. Сохранить изменения?"));
        EXPECT_EQ(m_lstBoxes[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(m_lstBoxes[0].eDefault, QMessageBox::Yes);
        EXPECT_TRUE(dialog.isVisible());
        m_eAnswer = QMessageBox::No;
        dialog.done(0);
        EXPECT_FALSE(dialog.isVisible());
        // No closes the dialog and drops the change. The stored period is still the 0 written by
        // SetUp, not the 2 chosen in the box.
        EXPECT_EQ(db().readStorageInt(COvideraDB::DS_UPDATE_PERIOD), 0);
    }
    {
        CSettingsFrame dialog(nullptr, true);
        dialog.show();
        part<QComboBox>(dialog, "cb_TvUpdate")->setCurrentIndex(2);
        // Yes stores the change before closing, with no click on Apply. The next block relies on
        // the 2 left here.
        m_eAnswer = QMessageBox::Yes;
        dialog.done(0);
        EXPECT_EQ(db().readStorageInt(COvideraDB::DS_UPDATE_PERIOD), 2);
    }
    m_lstBoxes.clear();
    {
        CSettingsFrame dialog(nullptr, true);
        part<QComboBox>(dialog, "cb_TvUpdate")->setCurrentIndex(1);
        // The Cancel button drops changes without the question that done() brings up. The period
        // stays at 2 although entry 1 was chosen.
        part<QPushButton>(dialog, "pb_Cancel")->click();
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        EXPECT_EQ(db().readStorageInt(COvideraDB::DS_UPDATE_PERIOD), 2);
    }
}

TEST_F(SettingsFrameTest, ResetsAndTheUpdateCheckTellTheirTexts)
{
    CSettingsFrame dialog(nullptr, true);
    // Changed before the reset and left unapplied, so the test can follow what happens to a
    // pending section.
    part<QComboBox>(dialog, "cb_ImzelMode")->setCurrentIndex(2);
    // Written past the dialog to give the reset something to clear. It must survive the No below
    // and go to 0 after the Yes.
    db().writeStorageInt(COvideraDB::DS_RUN_SCANNER, 1);
    m_eAnswer = QMessageBox::No;
    part<QPushButton>(dialog, "pushButton_drop_all_settings")->click();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Сброс настроек"));
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Вы действительно хотите сбросить все настройки к начальным?"));
    EXPECT_EQ(db().readStorageInt(COvideraDB::DS_RUN_SCANNER), 1);
    m_eAnswer = QMessageBox::Yes;
    part<QPushButton>(dialog, "pushButton_drop_all_settings")->click();
    // Three boxes in all: the question answered with No, the same question answered with Yes, and
    // the notice that the settings were reset, at index 2.
    ASSERT_EQ(m_lstBoxes.size(), 3);
    EXPECT_EQ(m_lstBoxes[2].strTitle, QStringLiteral("Настройки сброшены"));
    EXPECT_EQ(m_lstBoxes[2].strText,
              QStringLiteral("Все настройки были сброшены. Необходимо перезапустить программу."));
    EXPECT_EQ(db().readStorageInt(COvideraDB::DS_RUN_SCANNER), 0);
    // The section changed before the reset is still written by OK.
    part<QPushButton>(dialog, "pb_Ok")->click();
    EXPECT_EQ(settings().value(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString()).toInt(), 2);

    m_lstBoxes.clear();
    // A false is stored so that the reset has something to undo; below, the same key must read as
    // true.
    settings().setValue(CSettings::SETTING_HINTS, QStringLiteral("hint_pelto2"), false);
    CSettingsFrame hints(nullptr, true);
    part<QPushButton>(hints, "pushButton_drop_hint_settings")->click();
    // Unlike the full reset, this one asks nothing first: the single box is the notice itself.
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Все настройки для скрытых подсказок были сброшены."));
    EXPECT_TRUE(settings().value(CSettings::SETTING_HINTS, QStringLiteral("hint_pelto2")).toBool());

    m_lstBoxes.clear();
    QList<QVariantList> lstCalls;
    platform::update::setRecorder(
        [&](const QByteArray& baCall, const QVariantList& args)
        {
            // The recorder hears the update library's calls by name, so others are left out and
            // the count below is for this call alone. It appends to a local list by reference and
            // is removed in TearDown.
            if (baCall == "DLLIsUpgradeAvailable")
                lstCalls << args;
        });
    part<QPushButton>(hints, "pb_TvUpdate")->click();
    ASSERT_EQ(lstCalls.size(), 1);
    EXPECT_EQ(lstCalls[0].value(0).toByteArray(), QByteArray("Kolvant"));
    EXPECT_EQ(lstCalls[0].value(1).toInt(), 60000);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Обновления"));
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("У вас установлена самая свежая версия программы Тарвик.Имзел."));
}

TEST_F(SettingsFrameTest, EachPageLooksAsDrawn)
{
    const QString strFolder = qEnvironmentVariable("TZ_GRAB_DIR");
    // Runs only when the variable names a folder. It asserts nothing and just saves pictures for
    // someone to look at.
    if (strFolder.isEmpty())
        GTEST_SKIP() << "set TZ_GRAB_DIR to look at the pages";
    CSettingsFrame dialog(nullptr, true);
    dialog.show();
    for (int i = 0; i < 5; ++i)
    {
        // Events are processed after the switch so that the page is laid out and painted before
        // the grab. The files are settings_page0.png to settings_page4.png; the folder must
        // already exist, because save() does not create it.
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(i);
        QApplication::processEvents();
        dialog.grab().save(strFolder + QStringLiteral("/settings_page%1.png").arg(i));
    }
}
