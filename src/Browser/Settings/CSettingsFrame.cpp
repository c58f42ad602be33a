/*
 * Shows the program's settings in a tabbed dialog and writes back the groups the user touched. The
 * constructor fills the controls from the settings store, the catalogue's storage and the file
 * associations, and connects most change signals only afterwards. Each connected control then
 * reports to slot_ApplyOn(), which raises the flag of its group by object name; the folder buttons
 * raise their own flags. _applyChanges() reads those flags and is reached from Apply, from OK and
 * from the question asked on closing. The two reset buttons bypass the flags and act at once.
 */
#include "CSettingsFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <stack>

#include "Browser/Trees/CTreeExplorer.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CGUIControls.h"
#include "Monitoring/CMonitoring.h"
#include "Settings/CSettings.h"
#include "platform/UpdateLibrary.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileAssociations.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"
#include "ui_CSettingsFrame.h"

namespace
{
// Holds the replaceable folder chooser in a function-local static, so it is built on first use and
// shared by every instance of the dialog. It starts empty, which makes chooseFolder() use the
// standard dialog.
CSettingsFrame::FFolderChooser& folderChooser()
{
    static CSettingsFrame::FFolderChooser s_fnChooser;
    return s_fnChooser;
}

// Gives an empty string when the user cancels the standard dialog; the callers take that as no
// choice.
QString chooseFolder(QWidget* pParent, const QString& strCaption, const QString& strStart)
{
    if (folderChooser())
        return folderChooser()(pParent, strCaption, strStart);
    return QFileDialog::getExistingDirectory(pParent, strCaption, strStart,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

CSettings& settings()
{
    return CSettings::getInstance();
}

COvideraDB& catalogue()
{
    return COvideraDB::getInstance();
}

void informationBox(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, strTitle, strText, QMessageBox::Ok, pParent);
    CCmdManager::runBox(box);
}

// A stored index outside the entries (a row written by another version, a damaged value) shows the first.
void setIndex(QComboBox* pCombo, int nIndex)
{
    // With three entries, a stored 5 or -1 selects entry 0, while 2 is kept.
    pCombo->setCurrentIndex(nIndex >= 0 && nIndex < pCombo->count() ? nIndex : 0);
}

// A template is kept as the string list the marker edit writes; anything else (another type, entries that
// do not read back as they were written) gives the default template rather than a half-read one.
_SMarkerTemplate storedTemplate(CSettings::SETTING_ID eId)
{
    // The type is checked first, since toStringList() below would also turn a plain string into a
    // list of one. QVariant(true) is the value that asks for the default template.
    const QVariant value = settings().value(eId, QString());
    if (value.isNull() || value.metaType().id() != QMetaType::QStringList)
        return g_markerTemplateFromVariant(QVariant(true));
    // The template is written back to a list and compared with the stored one. An entry lost or
    // altered in reading makes the two differ, and the default is used.
    const _SMarkerTemplate oTemplate = g_markerTemplateFromVariant(value);
    if (g_markerTemplateToVariant(oTemplate).toStringList() != value.toStringList())
        return g_markerTemplateFromVariant(QVariant(true));
    return oTemplate;
}

// The lists come as stacks, top first, so the rows show the stored order reversed; Apply pushes the rows
// in turn, which gives the stored order back.
void fillList(QListWidget* pList, std::stack<QString> stkPaths)
{
    // The stack comes by value, so emptying it here leaves the caller's own untouched. With A
    // pushed first and C last, the rows read C, B, A.
    pList->clear();
    while (!stkPaths.empty())
    {
        pList->addItem(stkPaths.top());
        stkPaths.pop();
    }
}

// The counterpart of fillList(): rows C, B, A are pushed in that order, so the stack returned has
// A on top. Rows added by the user are at the end of the list and so come out first.
std::stack<QString> listRows(const QListWidget* pList)
{
    std::stack<QString> stkPaths;
    for (int i = 0; i < pList->count(); ++i)
        stkPaths.push(pList->item(i)->text());
    return stkPaths;
}

// One extension and the check box that governs it. The box is a pointer to a member of the form
// class, so the table can be constant and is bound to a dialog's own form with ->* when it is
// used. The description is UTF-8 text, and the icon number is handed on to g_associate().
struct SAssociation
{
    const char* szExt;
    QCheckBox* Ui::CSettingsFrameClass::*pBox;
    const char* szDescription;
    int nIcon;
};

// Ten extensions share eight boxes: .jpg and .jpeg use ch_jpg, .tif and .tiff use ch_tif. Reading
// and writing both walk this table, but an extension with a new box also needs that box in the
// connection list, in slot_ApplyOn() and in the two buttons that tick or clear all.
const SAssociation c_aAssociations[] = {
    {".bmp", &Ui::CSettingsFrameClass::ch_bmp, "Тарвик.Имзел bmp изображение", 2},
    {".gif", &Ui::CSettingsFrameClass::ch_gif, "Тарвик.Имзел gif изображение", 4},
    {".ico", &Ui::CSettingsFrameClass::ch_ico, "Тарвик.Имзел ico изображение", 1},
    {".jpg", &Ui::CSettingsFrameClass::ch_jpg, "Тарвик.Имзел jpg изображение", 7},
    {".jpeg", &Ui::CSettingsFrameClass::ch_jpg, "Тарвик.Имзел jpeg изображение", 7},
    {".pcx", &Ui::CSettingsFrameClass::ch_pcx, "Тарвик.Имзел pcx изображение", 6},
    {".tga", &Ui::CSettingsFrameClass::ch_tga, "Тарвик.Имзел tga изображение", 5},
    {".png", &Ui::CSettingsFrameClass::ch_png, "Тарвик.Имзел png изображение", 3},
    {".tif", &Ui::CSettingsFrameClass::ch_tif, "Тарвик.Имзел tif изображение", 8},
    {".tiff", &Ui::CSettingsFrameClass::ch_tif, "Тарвик.Имзел tiff изображение", 8},
};
} // namespace

// Replaces the folder dialog for the whole process, not for one instance. An empty chooser brings
// the standard dialog back.
void CSettingsFrame::setFolderChooser(FFolderChooser fnChooser)
{
    folderChooser() = std::move(fnChooser);
}

// The order matters: controls are filled first, then connected, so that showing stored values does
// not count as an edit. The album box is the exception and is filled last. setupUi() also connects
// the on_..._clicked slots by their names, so those have no connect call here.
CSettingsFrame::CSettingsFrame(QWidget* parent, bool bFirstPage)
    : QDialog(parent), ui(std::make_unique<Ui::CSettingsFrameClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_NONE);
    _clearFlags();

    // The folder is changed only through "Обзор...".
    ui->le_ImportPath->setReadOnly(true);
    // Both templates are read before the edits receive them; the members are replaced only when a
    // changed template is applied.
    m_folderTemplate = storedTemplate(CSettings::SETTING_IMPORT_NAME_TEMPLATE);
    m_archiveTemplate = storedTemplate(CSettings::SETTING_UPLOAD_NAME_TEMPLATE);
    // An archive's name becomes a file name: none of the nine forbidden characters.
    new TREE::CFSFolderNameValidator(ui->le_PeltoRu);
    ui->le_MarkersEdit->setMarkerTemplate(m_folderTemplate);
    ui->le_PeltoRu->setMarkerTemplate(m_archiveTemplate);

    CSettings& store = settings();
    COvideraDB& db = catalogue();
    ui->le_ImportPath->setText(store.value(CSettings::SETTING_PICTURES_FOLDER, QString()).toString());
    // Puts the caret at the start, so a path longer than the field shows its beginning.
    ui->le_ImportPath->setCursorPosition(0);
    ui->le_Proxy->setText(
        store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_server")).toString());
    ui->sp_Proxy->setValue(store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_port")).toInt());
    ui->ch_Proxy->setChecked(store.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_use")).toBool());
    ui->ch_Splash->setChecked(store.value(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_splash")).toBool());
    // These two choices are read from the catalogue's storage, whereas the upload modes below come
    // from the settings store. _applyChanges() has to write each one back to the place it is read
    // from here.
    setIndex(ui->cb_TvUpdate, db.readStorageInt(COvideraDB::DS_UPDATE_PERIOD));
    setIndex(ui->cb_ImportMode, db.readStorageInt(COvideraDB::DS_DEVICE_ACTION));
    setIndex(ui->cb_ImzelMode, store.value(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString()).toInt());
    setIndex(ui->cb_PeltoMode, store.value(CSettings::SETTING_PELTO_UPLOAD_MODE, QString()).toInt());
    ui->ch_RunMonitor->setChecked(db.readStorageInt(COvideraDB::DS_RUN_MONITOR) != 0);
    ui->ch_RunScanner->setChecked(db.readStorageInt(COvideraDB::DS_RUN_SCANNER) != 0);
    ui->ch_SearchSmallImages->setChecked(db.readStorageInt(COvideraDB::DS_SMALL_IMAGES) != 0);
    for (const SAssociation& association : c_aAssociations)
        // The shared boxes (.jpg/.jpeg, .tif/.tiff) are ticked only when both are ours.
        if (association.szExt != QLatin1String(".jpeg") && association.szExt != QLatin1String(".tiff"))
            (ui.get()->*association.pBox)->setChecked(g_isAssociated(QLatin1String(association.szExt)));
    // Overrides what the loop set for the two shared boxes from .jpg and .tif alone. If .jpg is
    // ours and .jpeg is not, the loop ticks ch_jpg and this line clears it.
    ui->ch_jpg->setChecked(g_isAssociated(QStringLiteral(".jpg")) && g_isAssociated(QStringLiteral(".jpeg")));
    ui->ch_tif->setChecked(g_isAssociated(QStringLiteral(".tif")) && g_isAssociated(QStringLiteral(".tiff")));

    QFont listFont(QStringLiteral("Arial"), 8);
    if (g_isClearTypeEnabled())
        listFont.setStyleStrategy(QFont::PreferAntialias);
    ui->list_DirScan->setFont(listFont);
    ui->list_DirNotScan->setFont(listFont);
    _loadFolderLists();

    // From here on a change by the user or by code reaches slot_ApplyOn(). A new control has to be
    // connected here and also named in that slot, or its change is not written.
    for (QCheckBox* pBox :
         {ui->ch_bmp, ui->ch_jpg, ui->ch_png, ui->ch_ico, ui->ch_gif, ui->ch_tga, ui->ch_tif, ui->ch_pcx, ui->ch_Splash,
          ui->ch_RunMonitor, ui->ch_RunScanner, ui->ch_SearchSmallImages, ui->ch_Proxy})
        VERIFY(g_connect(pBox, SIGNAL(toggled(bool)), this, SLOT(slot_ApplyOn())));
    for (CMarkersLineEdit* pEdit : {ui->le_MarkersEdit, ui->le_PeltoRu})
    {
        VERIFY(g_connect(pEdit, SIGNAL(textChanged(const QString&)), this, SLOT(slot_ApplyOn())));
        VERIFY(g_connect(pEdit, SIGNAL(signal_MarkersIdxChanged()), this, SLOT(slot_ApplyOn())));
    }
    VERIFY(g_connect(ui->le_Proxy, SIGNAL(textChanged(const QString&)), this, SLOT(slot_ApplyOn())));
    VERIFY(g_connect(ui->sp_Proxy, SIGNAL(valueChanged(int)), this, SLOT(slot_ApplyOn())));
    for (QComboBox* pCombo :
         {ui->cb_TvUpdate, ui->cb_ImportMode, ui->cb_PeltoMode, ui->cb_ImzelMode, ui->cb_ImzelAlbums})
        VERIFY(g_connect(pCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_ApplyOn())));

    // After the connections, as the dialog always did: filling the albums marks them changed, so OK writes
    // the choice again although Apply stays disabled.
    const QList<QPair<QString, qint64>> lstAlbums = store.imzelSessionAlbums();
    // Without a session or albums the box stays disabled, and _applyChanges() then leaves the
    // stored album id alone.
    if (!store.hasImzelSession() || lstAlbums.isEmpty())
        ui->cb_ImzelAlbums->setEnabled(false);
    else
    {
        // Read before the box is refilled, to find the row to select. If the stored album is no
        // longer in the list, nCurrent stays 0 and the first album is selected.
        const qint64 nStored = store.imzelAlbumId(QString());
        ui->cb_ImzelAlbums->clear();
        int nCurrent = 0;
        for (const auto& album : lstAlbums)
        {
            if (album.second == nStored)
                nCurrent = ui->cb_ImzelAlbums->count();
            // The album id travels as the item's data, so applying does not depend on the row or
            // on the title, which may repeat.
            ui->cb_ImzelAlbums->addItem(album.first, QVariant::fromValue(album.second));
        }
        ui->cb_ImzelAlbums->setEnabled(true);
        ui->cb_ImzelAlbums->setCurrentIndex(nCurrent);
    }

    if (!bFirstPage)
        ui->tabWidget->setCurrentIndex(3);
    // Undoes the enabling caused by filling the albums. m_bChanged stays set, which is why OK
    // still writes the album, while closing the dialog asks nothing because done() looks at the
    // button.
    ui->pb_Apply->setEnabled(false);
}

CSettingsFrame::~CSettingsFrame() = default;

// Resets the general flag together with the flag of each group. A new group's flag must be added
// here, or it would stay set after Apply and be written again each time.
void CSettingsFrame::_clearFlags()
{
    for (bool* pFlag :
         {&m_bChanged, &m_bUpdateChanged, &m_bProxyChanged, &m_bImportFolderChanged, &m_bFolderSchemeChanged,
          &m_bDeviceActionChanged, &m_bImzelAlbumChanged, &m_bImzelModeChanged, &m_bArchiveNameChanged,
          &m_bPeltoModeChanged, &m_bScanFoldersChanged, &m_bExcludedFoldersChanged, &m_bRunMonitorChanged,
          &m_bRunScannerChanged, &m_bSmallImagesChanged, &m_bAssociationsChanged, &m_bSplashChanged})
        *pFlag = false;
}

// Fills both lists from the catalogue, replacing the rows shown. It runs at start and again after
// a full reset; folders added but not yet applied are lost from the list.
void CSettingsFrame::_loadFolderLists()
{
    std::stack<QString> stkScan;
    catalogue().searchFolders(stkScan);
    fillList(ui->list_DirScan, stkScan);
    std::stack<QString> stkExcluded;
    catalogue().excludedFolders(stkExcluded);
    fillList(ui->list_DirNotScan, stkExcluded);
}

// Serves as the slot of all connected controls and is also called directly by the folder buttons.
// In a direct call sender() is the clicked button, whose name matches no branch, so only the
// general flag and the Apply button change and the caller must raise the group's flag itself.
void CSettingsFrame::slot_ApplyOn()
{
    const QString strName = sender() ? sender()->objectName() : QString();
    static const QStringList c_lstTypes = {QStringLiteral("ch_bmp"), QStringLiteral("ch_gif"), QStringLiteral("ch_ico"),
                                           QStringLiteral("ch_jpg"), QStringLiteral("ch_pcx"), QStringLiteral("ch_tga"),
                                           QStringLiteral("ch_png"), QStringLiteral("ch_tif")};
    // The names are those given in the form. Renaming a widget there without changing it here
    // would still enable Apply but leave the group's flag down, and the edit would not be stored.
    if (c_lstTypes.contains(strName))
        m_bAssociationsChanged = true;
    else if (strName == QLatin1String("ch_RunMonitor"))
        m_bRunMonitorChanged = true;
    else if (strName == QLatin1String("ch_RunScanner"))
        m_bRunScannerChanged = true;
    else if (strName == QLatin1String("ch_SearchSmallImages"))
        m_bSmallImagesChanged = true;
    else if (strName == QLatin1String("le_MarkersEdit"))
        m_bFolderSchemeChanged = true;
    else if (strName == QLatin1String("le_PeltoRu"))
        m_bArchiveNameChanged = true;
    else if (strName == QLatin1String("ch_Proxy") || strName == QLatin1String("le_Proxy") ||
             strName == QLatin1String("sp_Proxy"))
        m_bProxyChanged = true;
    else if (strName == QLatin1String("cb_TvUpdate"))
        m_bUpdateChanged = true;
    else if (strName == QLatin1String("cb_ImportMode"))
        m_bDeviceActionChanged = true;
    else if (strName == QLatin1String("cb_PeltoMode"))
        m_bPeltoModeChanged = true;
    else if (strName == QLatin1String("cb_ImzelMode"))
        m_bImzelModeChanged = true;
    else if (strName == QLatin1String("cb_ImzelAlbums"))
        m_bImzelAlbumChanged = true;
    else if (strName == QLatin1String("ch_Splash"))
        m_bSplashChanged = true;
    ui->pb_Apply->setEnabled(true);
    m_bChanged = true;
}

// Writes only the groups whose flag is up and leaves the flags as they are; Apply clears them
// afterwards, while the other callers go on to close the dialog. Values are taken from the
// controls at this moment, so several edits of one control are stored once, with the last value.
void CSettingsFrame::_applyChanges()
{
    CSettings& store = settings();
    COvideraDB& db = catalogue();
    if (m_bSplashChanged)
        store.setValue(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_splash"), ui->ch_Splash->isChecked());
    // One touched box rewrites the whole table: each ticked extension is associated and each
    // unticked one restored.
    if (m_bAssociationsChanged)
    {
        // Native paths: the desktop entry starts the program by its own path.
        const QString strProgram = QCoreApplication::applicationFilePath();
        bool bAnyChanged = false;
        for (const SAssociation& association : c_aAssociations)
        {
            const QString strExt = QLatin1String(association.szExt);
            // The call stands to the left of || on purpose. With bAnyChanged first, the short
            // circuit would skip every association after the first one that changed something.
            if ((ui.get()->*association.pBox)->isChecked())
                bAnyChanged = g_associate(strProgram, strExt, QString::fromUtf8(association.szDescription), strProgram,
                                          association.nIcon) ||
                              bAnyChanged;
            else
                bAnyChanged = g_restoreAssociation(strExt) || bAnyChanged;
        }
        // Told once after the loop, and only if some call reported a change, not once for each
        // extension.
        if (bAnyChanged)
            g_notifyAssociationsChanged();
    }
    if (m_bFolderSchemeChanged)
    {
        m_folderTemplate = ui->le_MarkersEdit->markerTemplate();
        store.setValue(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString(), g_markerTemplateToVariant(m_folderTemplate));
    }
    if (m_bArchiveNameChanged)
    {
        m_archiveTemplate = ui->le_PeltoRu->markerTemplate();
        store.setValue(CSettings::SETTING_UPLOAD_NAME_TEMPLATE, QString(),
                       g_markerTemplateToVariant(m_archiveTemplate));
    }
    if (m_bImportFolderChanged)
        store.setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), ui->le_ImportPath->text());
    if (m_bProxyChanged)
    {
        store.setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_server"), ui->le_Proxy->text());
        store.setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_port"), ui->sp_Proxy->value());
        store.setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_use"), ui->ch_Proxy->isChecked());
    }
    // The device action is kept in two places: here in the settings store and below in the
    // catalogue's storage. The constructor reads the catalogue's copy, so the two must be written
    // together.
    if (m_bDeviceActionChanged)
        store.setValue(CSettings::SETTING_DEVICE_ACTION, QString(), ui->cb_ImportMode->currentIndex());
    if (m_bImzelModeChanged)
        store.setValue(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString(), ui->cb_ImzelMode->currentIndex());
    if (m_bPeltoModeChanged)
        store.setValue(CSettings::SETTING_PELTO_UPLOAD_MODE, QString(), ui->cb_PeltoMode->currentIndex());
    if (m_bUpdateChanged)
        db.writeStorageInt(COvideraDB::DS_UPDATE_PERIOD, ui->cb_TvUpdate->currentIndex());
    if (m_bDeviceActionChanged)
        db.writeStorageInt(COvideraDB::DS_DEVICE_ACTION, ui->cb_ImportMode->currentIndex());
    // The stored switch and the autostart entry are changed together, so that the box keeps
    // matching what happens at login.
    if (m_bRunMonitorChanged)
    {
        db.writeStorageInt(COvideraDB::DS_RUN_MONITOR, ui->ch_RunMonitor->isChecked() ? 1 : 0);
        CMonitoring::setAutostart(ui->ch_RunMonitor->isChecked());
    }
    if (m_bRunScannerChanged)
        db.writeStorageInt(COvideraDB::DS_RUN_SCANNER, ui->ch_RunScanner->isChecked() ? 1 : 0);
    if (m_bSmallImagesChanged)
        db.writeStorageInt(COvideraDB::DS_SMALL_IMAGES, ui->ch_SearchSmallImages->isChecked() ? 1 : 0);
    // A disabled box holds no album data; currentData() would give 0 and overwrite the stored id.
    if (ui->cb_ImzelAlbums->isEnabled() && m_bImzelAlbumChanged)
        store.setImzelAlbumId(ui->cb_ImzelAlbums->currentData(Qt::UserRole).toLongLong());
    // The list is stored as a whole, so removed rows need no separate handling: a folder missing
    // from the rows is missing from the stack passed on.
    if (m_bScanFoldersChanged)
    {
        std::stack<QString> stkPaths = listRows(ui->list_DirScan);
        db.setSearchFolders(stkPaths);
    }
    if (m_bExcludedFoldersChanged)
    {
        std::stack<QString> stkPaths = listRows(ui->list_DirNotScan);
        db.setExcludedFolders(stkPaths);
    }
}

// The flags are cleared after the write, so a later OK stores only what was edited since. The
// dialog stays open.
void CSettingsFrame::on_pb_Apply_clicked()
{
    _applyChanges();
    _clearFlags();
    ui->pb_Apply->setEnabled(false);
}

// Tests m_bChanged and not the Apply button, since the album choice can be pending while the
// button is disabled. It ends with 1, so done() does not ask about saving.
void CSettingsFrame::on_pb_Ok_clicked()
{
    if (m_bChanged)
    {
        _applyChanges();
        m_bChanged = false;
    }
    done(1);
}

// Passes 1 as well, so pending edits are dropped without a question. Changes already applied stay.
void CSettingsFrame::on_pb_Cancel_clicked()
{
    done(1);
}

// Every way of closing ends here. Escape and the caption's close button arrive through reject()
// with 0 and are the ones that may lead to the question; both buttons of the dialog pass 1.
void CSettingsFrame::done(int r)
{
    if (r == 0 && ui->pb_Apply->isEnabled())
    {
        const QMessageBox::StandardButton eAnswer =
            CCmdManager::askQuestion(this, tr("Настройки"), tr("Настройки были изменены. Сохранить изменения?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Returning without QDialog::done() keeps the dialog open with its edits. "No" falls
        // through and closes it with nothing written.
        if (eAnswer == QMessageBox::Cancel)
            return;
        if (eAnswer == QMessageBox::Yes)
            _applyChanges();
    }
    QDialog::done(r);
}

void CSettingsFrame::on_pb_Browse_clicked()
{
    const QString strFolder =
        chooseFolder(this, tr("Выберите директорию для хранения фотографий"), ui->le_ImportPath->text());
    // Covers a cancelled chooser and the folder already shown; neither should enable Apply.
    if (strFolder.isEmpty() || strFolder == ui->le_ImportPath->text())
        return;
    ui->le_ImportPath->setText(strFolder);
    // Raised by hand, because the path field has no connection to slot_ApplyOn().
    m_bImportFolderChanged = true;
    slot_ApplyOn();
}

void CSettingsFrame::on_pb_TvUpdate_clicked()
{
    bool bAvailable = false;
    platform::update::DLLIsUpgradeAvailable("Kolvant", 60000, &bAvailable);
    if (bAvailable)
        return;
    informationBox(this, tr("Обновления"), tr("У вас установлена самая свежая версия программы Тарвик.Имзел."));
}

// Gives a cleaned path ready to be added, or an empty string when the user cancelled, the path is
// too long or the folder is already in the list. Only the long path is reported; for the callers
// all three mean that nothing is added.
QString CSettingsFrame::_chooseListFolder(const QString& strCaption, QListWidget* pList)
{
    const QString strChosen = chooseFolder(this, strCaption, QStringLiteral("/"));
    if (strChosen.isEmpty())
        return QString();
    // Cleaned so that different spellings compare equal: "/a/b/../c/" becomes "/a/c". The limit
    // below is checked on this form, which is the one stored.
    const QString strFolder = QDir::cleanPath(strChosen);
    // The catalogue's folder records hold paths below 260 characters; a longer one would be dropped
    // silently when the list is stored.
    if (strFolder.length() > c_nMaxFolderPath)
    {
        informationBox(this, tr("Настройки"), tr("Путь к директории слишком длинный"));
        return QString();
    }
    // Exactly: two folders whose names differ only in case are two folders here.
    for (int i = 0; i < pList->count(); ++i)
        if (QDir::cleanPath(pList->item(i)->text()) == strFolder)
            return QString();
    return strFolder;
}

void CSettingsFrame::on_pb_AddDir_clicked()
{
    const QString strFolder = _chooseListFolder(tr("Выберите директорию, которую нужно сканировать"), ui->list_DirScan);
    if (strFolder.isEmpty())
        return;
    ui->list_DirScan->addItem(strFolder);
    m_bScanFoldersChanged = true;
    slot_ApplyOn();
}

// Adds a folder to be left out of scanning. The row is only shown for now; the catalogue receives
// it when the changes are applied.
void CSettingsFrame::on_pb_AddNotDir_clicked()
{
    const QString strFolder =
        _chooseListFolder(tr("Выберите директорию, которая будет запрещена для сканирования"), ui->list_DirNotScan);
    if (strFolder.isEmpty())
        return;
    // Asked before the row is added, so answering "No" leaves both the list and the flags as they
    // were. A folder with no catalogued pictures is added without a question.
    const int nCount = catalogue().imageCountInPath(strFolder);
    if (nCount > 0)
    {
        // The three forms are passed in the order used for 5, 1 and 2 pictures, since Russian
        // needs a different ending for each.
        const QString strText = tr("После применения ") + QString::number(nCount) +
                                g_pluralForm(nCount, tr(" изображений будет исключено"),
                                             tr(" изображение будет исключено"), tr(" изображения будут исключены")) +
                                tr(" из календаря и меток. Вы уверены, что хотите продолжить?");
        if (CCmdManager::askQuestion(this, tr("Настройки"), strText, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) != QMessageBox::Yes)
            return;
    }
    ui->list_DirNotScan->addItem(strFolder);
    slot_ApplyOn();
    m_bExcludedFoldersChanged = true;
}

void CSettingsFrame::on_pb_RemoveDir_clicked()
{
    // With no row selected currentRow() is -1 and takeItem() gives null. Otherwise the item leaves
    // the list and belongs to this method, which has to delete it.
    QListWidgetItem* pItem = ui->list_DirScan->takeItem(ui->list_DirScan->currentRow());
    if (!pItem)
        return;
    slot_ApplyOn();
    m_bScanFoldersChanged = true;
    delete pItem;
}

void CSettingsFrame::on_pb_RemoveNotDir_clicked()
{
    // Same ownership as in the scan list: the taken item must be deleted here.
    QListWidgetItem* pItem = ui->list_DirNotScan->takeItem(ui->list_DirNotScan->currentRow());
    if (!pItem)
        return;
    slot_ApplyOn();
    m_bExcludedFoldersChanged = true;
    delete pItem;
}

// setChecked() emits toggled() only for a box whose state really changes. If all eight are ticked
// already, nothing is marked as changed and Apply stays as it was.
void CSettingsFrame::on_pb_ChooseAll_clicked()
{
    for (QCheckBox* pBox :
         {ui->ch_bmp, ui->ch_jpg, ui->ch_png, ui->ch_ico, ui->ch_gif, ui->ch_tga, ui->ch_tif, ui->ch_pcx})
        pBox->setChecked(true);
}

void CSettingsFrame::on_pb_UnChooseAll_clicked()
{
    for (QCheckBox* pBox :
         {ui->ch_bmp, ui->ch_jpg, ui->ch_png, ui->ch_ico, ui->ch_gif, ui->ch_tga, ui->ch_tif, ui->ch_pcx})
        pBox->setChecked(false);
}

// Works immediately and not through the flags, so closing with Cancel afterwards does not bring
// the old settings back.
void CSettingsFrame::on_pushButton_drop_all_settings_clicked()
{
    if (CCmdManager::askQuestion(this, tr("Сброс настроек"),
                                 tr("Вы действительно хотите сбросить все настройки к начальным?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    settings().dropAllSettings();
    // The catalogue's storage is separate from the settings store, so its values are reset one by
    // one. Zero stands for the first entry of a combo box and for an unticked check box.
    COvideraDB& db = catalogue();
    db.writeStorageInt(COvideraDB::DS_UPDATE_PERIOD, 0);
    db.writeStorageInt(COvideraDB::DS_DEVICE_ACTION, 0);
    db.writeStorageInt(COvideraDB::DS_RUN_MONITOR, 0);
    CMonitoring::setAutostart(false);
    db.writeStorageInt(COvideraDB::DS_RUN_SCANNER, 0);
    db.writeStorageInt(COvideraDB::DS_SMALL_IMAGES, 0);
    // The folder lists go back to the catalogue's defaults, not to empty lists. They are stored
    // first and then read again, so the rows show what the catalogue now holds.
    std::stack<QString> stkScan;
    COvideraDB::defaultSearchFolders(stkScan);
    db.setSearchFolders(stkScan);
    std::stack<QString> stkExcluded;
    COvideraDB::defaultExcludedFolders(stkExcluded);
    db.setExcludedFolders(stkExcluded);
    _loadFolderLists();
    informationBox(this, tr("Настройки сброшены"),
                   tr("Все настройки были сброшены. Необходимо перезапустить программу."));
}

void CSettingsFrame::on_pushButton_drop_hint_settings_clicked()
{
    // Only the hidden hints are affected, so unlike the full reset this asks for no confirmation.
    settings().resetHints();
    informationBox(this, tr("Настройки сброшены"), tr("Все настройки для скрытых подсказок были сброшены."));
}
