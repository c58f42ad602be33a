/*
 * Shows the properties of one or several catalogue pictures in a dialog and writes the user's
 * edits back. The constructor fills the widgets from the catalogue and the files on disk and
 * connects the edit signals last, so its own filling is not taken for an edit. An edit is only
 * noted in m_mapChanges under its kind; Apply or Ok then writes the noted kinds through the
 * provider and the catalogue, one way for a single picture and another for several. m_setAlbums
 * keeps the albums as last read, and applying compares the ticks with it. The album buttons act at
 * once, outside this scheme.
 */
#include "CPropertiesFrame.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>

#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CGUIControls.h"
#include "Gui/CGraphicsEdit.h"
#include "Items/CFolderItem.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "platform/DefaultApplication.h"
#include "platform/OpenWithDialog.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileAssociations.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"
#include "ui_CPropertiesFrame.h"

namespace
{
// Item types for the table's cells. Qt keeps types below QTableWidgetItem::UserType (1000) for
// itself, so own types must stay at or above it.
constexpr int c_nTextCell = 1001;
constexpr int c_nDateCell = 1002;
// The albums' root: told after the albums a change touched.
constexpr quint64 c_nAlbumsRoot = 2;

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

COvideraDB& catalogue()
{
    return COvideraDB::getInstance();
}

// Serves as both the text shown and a marker: in _fillMany a field holding it has already been
// found to differ and is compared no further.
QString different()
{
    return CPropertiesFrame::tr("разные значения");
}

QString sizeText(qint64 nBytes)
{
    return g_sizeToString(nBytes) + QStringLiteral(" (") + g_groupDigits(nBytes) + CPropertiesFrame::tr(" байт)");
}

// A size rounded up to whole allocation blocks of its volume; unchanged when the block size is unknown.
qint64 roundedToBlocks(qint64 nSize, qint64 nCluster)
{
    // The test for an unknown block size must come first, as it also guards the division. With
    // blocks of 4096, 5000 bytes give (1 + 1) * 4096 = 8192, while 8192 and 0 divide evenly and
    // stay as they are.
    if (nCluster <= 0 || nSize % nCluster == 0)
        return nSize;
    return (nSize / nCluster + 1) * nCluster;
}

qint64 onDisk(qint64 nSize, const QString& strPath)
{
    return roundedToBlocks(nSize, g_clusterSize(strPath));
}

// Text that is not a number comes out as 0, so a caller cannot tell a missing value from a stored
// zero.
qint64 metadataNumber(ImageItemContainer& image, int nField)
{
    return image->metadata(nField).toLongLong();
}

QDateTime createdTime(const QFileInfo& info)
{
    // Not every file system records a birth time; the time is then invalid and the last
    // modification stands in for it.
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

// Read-only here means no write bit for the owner.
bool isReadOnly(const QFileInfo& info)
{
    return !(info.permissions() & QFileDevice::WriteOwner);
}

// A hidden file is a dot name on this system.
bool isHiddenEntry(const QFileInfo& info)
{
    return info.fileName().startsWith(QLatin1Char('.'));
}

QMimeType mimeOf(const QString& strPath)
{
    return QMimeDatabase().mimeTypeForFile(strPath);
}

QIcon typeIcon(const QMimeType& mime, const QFileInfo& info)
{
    // Goes from the exact to the general: the type's own theme icon, then the theme icon of its
    // family, then whatever the icon provider offers for the file. The result can still be null.
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(info);
    return icon;
}
} // namespace

CTableDateItem::CTableDateItem(const QString& strText, int nType) : QTableWidgetItem(strText, nType) {}

// Orders rows by the raw time kept under c_nDateRole instead of the text shown, so the order does
// not depend on how dates are written. A cell without that value counts as 0.
bool CTableDateItem::operator<(const QTableWidgetItem& other) const
{
    return data(CPropertiesFrame::c_nDateRole).toULongLong() < other.data(CPropertiesFrame::c_nDateRole).toULongLong();
}

// The picture list is copied, so the caller's list is not needed after construction. With no
// picture the constructor returns early, leaving the fields unfilled and the edit signals
// unconnected.
CPropertiesFrame::CPropertiesFrame(QList<ImageItemContainer>* pImages, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CPropertiesFrameClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ASSERT(pImages && !pImages->isEmpty());
    if (pImages)
        m_lstAll = *pImages;
    if (!m_lstAll.isEmpty())
        m_oImage = m_lstAll.first();
    // This also connects the on_widget_signal slots by their names, so renaming a widget in the
    // form cuts it off from its slot here.
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_NONE);
    // Set here: the form compiler of this Qt writes the header's sort-indicator attribute under a name the
    // header does not have.
    ui->tb_Albums->horizontalHeader()->setSortIndicatorShown(true);
    // A type no program of the desktop opens leaves the program's line empty, not the form's placeholder.
    ui->la_FileProgram->clear();

    CSettings& store = CSettings::getInstance();
    new CDocumentLimiter(ui->te_Description->document(), store.value(CSettings::SETTING_MAXLEN_123, QString()).toInt());
    ui->le_Name->setMaxLength(store.value(CSettings::SETTING_MAXLEN_124, QString()).toInt() - 1);
    ui->le_Tags->setMaxLength(store.value(CSettings::SETTING_MAXLEN_125, QString()).toInt() - 1);
    ui->pb_Change->hide();
    ui->pb_Remove->hide();

    if (m_lstAll.size() > 1)
    {
        // m_lstImages is filled only for several pictures; code for a single one works on
        // m_oImage.
        m_bSingle = false;
        m_lstImages = m_lstAll;
    }
    if (m_oImage.isEmpty())
        return;
    if (m_bSingle)
    {
        _fillOne();
        _fillAlbums();
    }
    else
    {
        _fillMany();
        _fillAlbumsMany();
    }

    // Connected after the fills on purpose: apart from slot_cellChanged, the slots that note edits
    // do not look at m_bLoading and would take the initial values for the user's changes.
    VERIFY(g_connect(ui->tb_Albums, SIGNAL(cellChanged(int, int)), this, SLOT(slot_cellChanged(int, int))));
    // Both name fields note their text under the same kind, so the one edited last decides the new
    // name.
    VERIFY(g_connect(ui->le_Name, SIGNAL(textChanged(const QString&)), this, SLOT(slot_NameChanged(const QString&))));
    VERIFY(
        g_connect(ui->le_ImageName, SIGNAL(textChanged(const QString&)), this, SLOT(slot_NameChanged(const QString&))));
    VERIFY(g_connect(ui->te_Description, SIGNAL(textChanged()), this, SLOT(slot_DescrChanged())));
    VERIFY(g_connect(ui->le_Tags, SIGNAL(signal_TagsChanged(QStringList)), this, SLOT(slot_TagsChanged())));
    VERIFY(g_connect(ui->de, SIGNAL(dateChanged(const QDate&)), this, SLOT(slot_DateChanged())));
    ui->le_Tags->setTagsCompleteList(provider().keywordNames());
    for (CTagLabel* pLabel : {ui->la_Tag1, ui->la_Tag2, ui->la_Tag3, ui->la_Tag4, ui->la_Tag5})
        VERIFY(g_connect(pLabel, SIGNAL(signal_Clicked(QString)), ui->le_Tags, SLOT(slot_AddTagFromOut(QString))));
    // The timer is only prepared here; on_pb_ChangeProgram_clicked starts it.
    m_timer.setInterval(500);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_Timer())));
}

CPropertiesFrame::~CPropertiesFrame() = default;

void CPropertiesFrame::_hideTagHints()
{
    for (CTagLabel* pLabel : {ui->la_Tag1, ui->la_Tag2, ui->la_Tag3, ui->la_Tag4, ui->la_Tag5})
        pLabel->hide();
}

// Fills the single-picture view from two sources: name, tags, description and date come from the
// catalogue, while sizes, times and attributes come from the file itself. It runs again after the
// program for the file type was changed.
void CPropertiesFrame::_fillOne()
{
    m_bLoading = true;
    const QString strName = m_oImage->name(false);
    ui->le_Name->setText(strName);
    ui->le_ImageName->setText(strName);
    ui->le_Tags->setTags(m_oImage->tags(), false, -1);
    ui->te_Description->setPlainText(m_oImage->metadata(QLM::MF_DESCRIPTION));
    ui->de->setDate(g_fileTimeToDateTime(metadataNumber(m_oImage, QLM::MF_DATE_TAKEN)).date());
    _hideTagHints();
    ui->tw_Exif->setImage(m_oImage);

    // name(true) gives the path on disk, name(false) the name shown to the user.
    const QFileInfo info(m_oImage->name(true));
    ui->la_FilePlace->setText(info.absolutePath());
    // Shows the start of a path too long for the field instead of its end.
    ui->la_FilePlace->setCursorPosition(0);
    // Setting a text drops a pixmap from an earlier fill, so no old icon remains when the file is
    // gone or no icon is found.
    ui->la_Icon->setText(QString());
    if (info.exists())
    {
        ui->la_FileSize->setText(sizeText(info.size()));
        _updateFileInfo();
        ui->la_TimeCreate->setText(g_dateTimeToString(createdTime(info)));
        ui->la_TimeModify->setText(g_dateTimeToString(info.lastModified()));
        ui->la_TimeAccess->setText(g_dateTimeToString(info.lastRead()));
        // Setting the tick from code emits no clicked signal, so on_ch_ReadOnly_clicked does not
        // run and no change is noted.
        ui->ch_ReadOnly->setChecked(isReadOnly(info));
        ui->ch_Hidden->setChecked(isHiddenEntry(info));
        // A rename on disk would move the file under the catalogue: the dot name is shown, not changed.
        ui->ch_Hidden->setEnabled(false);
    }
    else
    {
        // The file went: the catalogue's values stay, the file's facts are empty and cannot be changed.
        for (QLabel* pLabel : {ui->la_FileSize, ui->la_FileSizeDisk, ui->la_FileType, ui->la_FileProgram,
                               ui->la_TimeCreate, ui->la_TimeModify, ui->la_TimeAccess})
            pLabel->clear();
        ui->ch_ReadOnly->setEnabled(false);
        ui->ch_Hidden->setEnabled(false);
        ui->pb_ChangeProgram->setEnabled(false);
    }
    m_bLoading = false;
}

// Refreshes only what a change of program or type can affect, plus the size on disk. The timer
// calls it repeatedly, so it must not touch fields the user may be editing.
void CPropertiesFrame::_updateFileInfo()
{
    const QString strPath = m_oImage->name(true);
    const QFileInfo info(strPath);
    if (!info.exists())
        return;
    const QMimeType mime = mimeOf(strPath);
    if (mime.isValid())
    {
        const QIcon icon = typeIcon(mime, info);
        if (!icon.isNull())
            ui->la_Icon->setPixmap(icon.pixmap(32, 32));
        ui->la_FileType->setText(mime.comment());
        const QString strProgram = platform::defaultApplicationName(mime.name());
        // When the desktop names no program, the line keeps what it showed before.
        if (!strProgram.isEmpty())
        {
            m_strProgram = strProgram;
            ui->la_FileProgram->setText(strProgram);
        }
    }
    ui->la_FileSizeDisk->setText(sizeText(onDisk(info.size(), strPath)));
}

// Reduces all pictures to one set of values. Each field starts with the first picture's value and
// turns into the text of different() at the first mismatch; a description is emptied instead. The
// attribute boxes are ticked only if the attribute holds for the files that exist.
void CPropertiesFrame::_fillMany()
{
    m_bLoading = true;
    const int nCount = int(m_lstImages.size());
    // The three word forms are passed in the order used after 5, 1 and 2.
    const QString strCount = tr("Выбрано ") + QString::number(nCount) + QLatin1Char(' ') +
                             g_pluralForm(nCount, tr("изображений"), tr("изображение"), tr("изображения"));
    for (QLineEdit* pEdit : {ui->le_Name, ui->le_ImageName})
    {
        pEdit->setText(strCount);
        pEdit->setEnabled(false);
    }
    // Only tags carried by all the pictures go into the entry. _applyMany asks for the same set
    // again to tell shared tags from a picture's own.
    QStringList lstCommon;
    for (FolderItemContainer& folder : provider().commonFolders(m_lstImages, COvideraDB::DB_FOLDER_TYPES(4)))
        lstCommon << folder->displayName(false, false);
    ui->le_Tags->setTags(lstCommon, false, -1);
    _hideTagHints();

    ImageItemContainer first = m_lstImages.first();
    QString strDescription = first->metadata(QLM::MF_DESCRIPTION);
    QString strCreated = first->metadata(QLM::MF_CREATED);
    QString strModified = first->metadata(QLM::MF_MODIFIED);
    const QString strD = different();
    qint64 nTotal = 0;
    qint64 nDisk = 0;
    const QFileInfo firstInfo(first->name(true));
    // A missing first file makes both flags false for good, since the loop only combines with
    // "and". A file missing later is skipped and leaves them as they are.
    bool bReadOnly = firstInfo.exists() && isReadOnly(firstInfo);
    bool bHidden = firstInfo.exists() && isHiddenEntry(firstInfo);
    const QMimeType firstMime = mimeOf(first->name(true));
    QString strType = firstMime.comment();
    const QString strFirstProgram = platform::defaultApplicationName(firstMime.name());
    QString strProgram = strFirstProgram;
    QString strPlace = firstInfo.absolutePath();
    QMimeDatabase mimes;
    // Where a file's name alone decides its type (the usual case for pictures), the type is worked out once for
    // each ending and kept; where the name leaves it open, the content decides file by file.
    QHash<QString, QMimeType> mapByEnding;
    QHash<QString, qint64> mapBlockSizes;
    // A type's comment is looked up in the user's languages each time it is asked: once per type here.
    QHash<QString, QString> mapComments;
    const QString strTypeName = firstMime.name();
    const auto commentOf = [&](const QMimeType& type)
    {
        auto it = mapComments.constFind(type.name());
        if (it == mapComments.constEnd())
            it = mapComments.insert(type.name(), type.comment());
        return *it;
    };
    const auto typeOf = [&](const QFileInfo& info)
    {
        // The complete suffix is everything after the first dot, so "a.tar.gz" is kept under
        // "tar.gz". A name such as "trip.2020.jpg" gets an entry of its own, which costs one more
        // lookup but gives no wrong type.
        const QString strEnding = info.completeSuffix();
        const auto it = mapByEnding.constFind(strEnding);
        if (it != mapByEnding.constEnd())
            return *it;
        const QMimeType type = mimes.mimeTypeForFile(info);
        // Files without an ending are not kept: they would all share the empty key although their
        // types may differ.
        if (!strEnding.isEmpty() && mimes.mimeTypesForFileName(info.fileName()).size() == 1)
            mapByEnding.insert(strEnding, type);
        return type;
    };
    for (ImageItemContainer& image : m_lstImages)
    {
        // Empty text stands for both "no description" and "descriptions differ", and once empty it
        // is compared no more.
        if (!strDescription.isEmpty() && image->metadata(QLM::MF_DESCRIPTION) != strDescription)
            strDescription.clear();
        if (strCreated != strD && image->metadata(QLM::MF_CREATED) != strCreated)
            strCreated = strD;
        if (strModified != strD && image->metadata(QLM::MF_MODIFIED) != strModified)
            strModified = strD;
        // Sizes come from the catalogue, so a picture whose file is gone still counts in both
        // totals.
        const qint64 nSize = metadataNumber(image, QLM::MF_FILE_SIZE);
        const QString strPath = image->name(true);
        nTotal += nSize;
        const QFileInfo info(strPath);
        if (!info.exists())
            nDisk += onDisk(nSize, strPath);
        else
        {
            // The files of one folder share its volume: its block size is asked once.
            const QString strFolder = info.absolutePath();
            auto itBlock = mapBlockSizes.constFind(strFolder);
            if (itBlock == mapBlockSizes.constEnd())
                itBlock = mapBlockSizes.insert(strFolder, g_clusterSize(strPath));
            nDisk += roundedToBlocks(nSize, *itBlock);
            bReadOnly = bReadOnly && isReadOnly(info);
            bHidden = bHidden && isHiddenEntry(info);
        }
        // The type is worked out only while the type or the program still agrees. After that an
        // invalid type is enough, because both tests below stop at their first condition and never
        // look at it.
        const QMimeType type = strType != strD || strProgram != strD ? typeOf(info) : QMimeType();
        // Names are compared first because that is cheap. Two types with different names but the
        // same description still count as one, since the description is what the user sees.
        if (strType != strD && type.name() != strTypeName && commentOf(type) != strType)
            strType = strD;
        // Each type's program is looked up once; pictures of one type share it.
        if (strProgram != strD)
        {
            const QString strMime = type.name();
            if (strMime != firstMime.name())
            {
                const QString strOther = platform::defaultApplicationName(strMime);
                // A type without a program does not count as a difference. If the first picture's
                // type has none, any later type that has one does.
                if (!strOther.isEmpty() && strOther != strFirstProgram)
                    strProgram = strD;
            }
        }
        if (strPlace != strD && info.absolutePath() != strPlace)
            strPlace = strD;
    }
    ui->te_Description->setPlainText(strDescription);
    ui->de->setEnabled(false);
    ui->tw_Exif->setImages(m_lstImages);
    ui->la_FileSize->setText(sizeText(nTotal));
    ui->la_FileSizeDisk->setText(sizeText(nDisk));
    // Until here both times are the catalogue's raw numbers as text, which is enough to compare
    // them. The marker must be left out, as it would be read as the number 0.
    for (QString* pTime : {&strCreated, &strModified})
        if (*pTime != strD)
            *pTime = g_dateTimeToString(g_fileTimeToDateTime(pTime->toLongLong()));
    ui->la_TimeCreate->setText(strCreated);
    ui->la_TimeModify->setText(strModified);
    // Access times are not compared for several pictures.
    ui->la_TimeAccess->setText(strD);
    ui->ch_ReadOnly->setChecked(bReadOnly);
    ui->ch_Hidden->setChecked(bHidden);
    ui->ch_Hidden->setEnabled(false);
    if (strType != strD && firstMime.isValid())
        ui->la_Icon->setPixmap(typeIcon(firstMime, firstInfo).pixmap(32, 32));
    else
        ui->la_Icon->setText(QString());
    ui->la_FileType->setText(strType);
    // The button's slot works on m_oImage alone and refills with _fillOne, which would overwrite
    // the view of several pictures.
    ui->pb_ChangeProgram->setEnabled(false);
    ui->la_FileProgram->setText(strProgram);
    ui->la_FilePlace->setText(strPlace);
    m_bLoading = false;
}

// Reads the picture's albums anew into m_setAlbums, the state that ticks are later compared with,
// and rebuilds the rows from it.
void CPropertiesFrame::_fillAlbums()
{
    m_bLoading = true;
    m_setAlbums.clear();
    catalogue().imageEventSet(m_oImage->id(), m_setAlbums);
    _fillAlbumRows();
    m_bLoading = false;
}

// Only albums holding all the pictures are ticked. An album holding just some of them appears
// unticked and, left that way, is not touched by _applyMany.
void CPropertiesFrame::_fillAlbumsMany()
{
    m_bLoading = true;
    m_setAlbums.clear();
    for (FolderItemContainer& album : provider().commonFolders(m_lstImages, COvideraDB::DB_FOLDER_TYPES(2)))
        m_setAlbums.insert(album->id());
    _fillAlbumRows();
    m_bLoading = false;
}

// Rebuilds the table from the provider's albums and m_setAlbums. Callers fill m_setAlbums first
// and keep m_bLoading set, because putting cells in emits cellChanged, which would otherwise be
// noted as an edit.
void CPropertiesFrame::_fillAlbumRows()
{
    QList<FolderItemContainer> lstAlbums = provider().albums();
    QTableWidget* pTable = ui->tb_Albums;
    // Sorting would move a row between the three cells put into it.
    const bool bSorting = pTable->isSortingEnabled();
    pTable->setSortingEnabled(false);
    pTable->clearContents();
    pTable->setRowCount(int(lstAlbums.size()));
    pTable->setHorizontalHeaderLabels({tr("Название"), tr("Дата"), tr("Место")});
    for (int r = 0; r < lstAlbums.size(); ++r)
    {
        FolderItemContainer& album = lstAlbums[r];
        // The id goes into all three cells of a row, so the album buttons work whichever column is
        // current.
        const QVariant id = QVariant::fromValue(qulonglong(album->id()));
        auto* pName = new QTableWidgetItem(album->displayName(false, false), c_nTextCell);
        pName->setFlags(pName->flags() | Qt::ItemIsUserCheckable);
        pName->setCheckState(m_setAlbums.count(album->id()) ? Qt::Checked : Qt::Unchecked);
        pName->setData(c_nAlbumRole, id);
        const qint64 nTime = album->metadata(QLM::MF_CREATED).toLongLong();
        auto* pDate = new CTableDateItem(g_dateToString(g_fileTime2Date(nTime)), c_nDateCell);
        pDate->setData(c_nDateRole, QVariant::fromValue(qulonglong(nTime)));
        pDate->setData(c_nAlbumRole, id);
        auto* pPlace = new QTableWidgetItem(album->folderMetadataText(), c_nTextCell);
        pPlace->setData(c_nAlbumRole, id);
        pTable->setItem(r, 0, pName);
        pTable->setItem(r, 2, pPlace);
        pTable->setItem(r, 1, pDate);
    }
    // Turning sorting back on may reorder the rows at once. A row number therefore says nothing
    // about the position in the provider's list; always take the album from the cell's id.
    pTable->setSortingEnabled(bSorting);
}

void CPropertiesFrame::_refillAlbums()
{
    if (m_bSingle)
        _fillAlbums();
    else
        _fillAlbumsMany();
}

// Keeps one entry per kind, the latest replacing the earlier. Albums, tags and date store a mere
// true, and their values are read from the widgets when applied.
void CPropertiesFrame::_record(int nChange, const QVariant& value)
{
    m_mapChanges.insert(nChange, value);
    ui->pb_Apply->setEnabled(true);
}

void CPropertiesFrame::on_ch_ReadOnly_clicked(bool bChecked)
{
    _record(CHG_READONLY, bChecked);
}

void CPropertiesFrame::on_ch_Hidden_clicked(bool bChecked)
{
    _record(CHG_HIDDEN, bChecked);
}

// Fires for code as well as for the user, hence the guard. Which ticks really changed is found out
// only on applying, so a tick set and taken back writes nothing.
void CPropertiesFrame::slot_cellChanged(int, int)
{
    if (!m_bLoading)
        _record(CHG_ALBUMS, true);
}

void CPropertiesFrame::slot_NameChanged(const QString& strText)
{
    // An emptied field leaves the last name typed pending.
    if (!strText.isEmpty())
        _record(CHG_NAME, strText);
}

void CPropertiesFrame::slot_DescrChanged()
{
    _record(CHG_DESCRIPTION, ui->te_Description->toPlainText());
}

void CPropertiesFrame::slot_TagsChanged()
{
    _record(CHG_TAGS, true);
}

void CPropertiesFrame::slot_DateChanged()
{
    _record(CHG_DATE, true);
}

// Does nothing for several pictures, whose type and program lines are summaries made by _fillMany.
void CPropertiesFrame::slot_Timer()
{
    if (m_bSingle)
        _updateFileInfo();
}

// Drops only what is still pending; changes applied earlier and albums created, edited or removed
// with the buttons remain. Ok closes with the same result 0, so the caller cannot tell the two
// apart by it.
void CPropertiesFrame::on_pb_Cancel_clicked()
{
    done(0);
}

void CPropertiesFrame::on_pb_Apply_clicked()
{
    _apply();
    ui->pb_Apply->setEnabled(false);
}

void CPropertiesFrame::on_pb_Ok_clicked()
{
    _apply();
    done(0);
}

void CPropertiesFrame::_apply()
{
    if (m_oImage.isEmpty() || m_mapChanges.isEmpty())
        return;
    if (m_bSingle)
        _applyOne();
    else
        _applyMany();
    // Cleared only after the loops over the map have ended. Ok pressed right after Apply then
    // finds nothing pending and just closes.
    m_mapChanges.clear();
    CCmdManager::getInstance().runCommand(QLM::CMD_VALIDATE_HISTORY, true, nullptr, false);
}

// Sets or clears the write permission file by file, skipping missing files, then lists the files
// that did not follow in one message and sets the box to what the disk says.
void CPropertiesFrame::_writeReadOnly(const QList<ImageItemContainer>& lstImages, bool bReadOnly)
{
    QStringList lstRefused;
    for (const ImageItemContainer& image : lstImages)
    {
        const QString strPath = const_cast<ImageItemContainer&>(image)->name(true);
        QFile file(strPath);
        if (!file.exists())
            continue;
        QFileDevice::Permissions permissions = file.permissions();
        // The two directions are not mirror images: read-only takes the write bit from everyone,
        // while writable gives it back to the owner and user only, never to the group or others.
        if (bReadOnly)
            permissions &=
                ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        else
            permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        file.setPermissions(permissions);
        // Read back: a refused change must not leave the box showing a state the file lacks.
        if (isReadOnly(QFileInfo(strPath)) != bReadOnly)
            lstRefused << strPath;
    }
    if (lstRefused.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, tr("Свойства изображения"),
                    tr("Не удалось изменить атрибуты файлов:") + QLatin1Char('\n') + lstRefused.join(QLatin1Char('\n')),
                    QMessageBox::Ok, this);
    CCmdManager::runBox(box);
    QSignalBlocker blocker(ui->ch_ReadOnly);
    // The box is ticked only if every file exists and is read-only. If one of three files refused
    // to become read-only, the box ends up unticked although two did change.
    bool bAll = true;
    for (const ImageItemContainer& image : lstImages)
    {
        const QFileInfo info(const_cast<ImageItemContainer&>(image)->name(true));
        bAll = bAll && info.exists() && isReadOnly(info);
    }
    ui->ch_ReadOnly->setChecked(bAll);
}

// Name, albums, description and date are compared with the current state first, so a value changed
// and set back causes no write and no notification.
void CPropertiesFrame::_applyOne()
{
    const quint64 nId = m_oImage->id();
    for (auto it = m_mapChanges.cbegin(); it != m_mapChanges.cend(); ++it)
        switch (it.key())
        {
        case CHG_READONLY:
            _writeReadOnly({m_oImage}, it.value().toBool());
            break;
        case CHG_HIDDEN:
            // Dot names are not changed here (see the fill).
            break;
        case CHG_NAME:
            if (it.value().toString() != m_oImage->name(false))
            {
                m_oImage->rename(it.value().toString());
                provider().notifyImage(nId, false, 0);
                catalogue().notifyImageFolders(nId);
            }
            break;
        case CHG_ALBUMS:
        {
            // Collects the albums whose membership really changed: a tick must differ from
            // m_setAlbums and the catalogue must report success. Only these are notified.
            std::set<quint64> setChanged;
            for (int r = 0; r < ui->tb_Albums->rowCount(); ++r)
            {
                QTableWidgetItem* pCell = ui->tb_Albums->item(r, 0);
                if (!pCell)
                    continue;
                const quint64 nAlbum = pCell->data(c_nAlbumRole).toULongLong();
                const bool bTicked = pCell->checkState() == Qt::Checked;
                const bool bWas = m_setAlbums.count(nAlbum) != 0;
                if (!bTicked && bWas && catalogue().removeFromFolder(nAlbum, nId))
                    setChanged.insert(nAlbum);
                else if (bTicked && !bWas && catalogue().addToEvent(nAlbum, nId))
                    setChanged.insert(nAlbum);
            }
            if (!setChanged.empty())
            {
                for (const quint64 nAlbum : setChanged)
                    provider().notifyFolder(nAlbum);
                provider().notifyFolder(c_nAlbumsRoot);
                // Renews m_setAlbums, without which the next Apply would compare with outdated
                // ticks. This happens inside the loop over m_mapChanges; m_bLoading keeps
                // slot_cellChanged from inserting into the map meanwhile.
                _refillAlbums();
            }
            break;
        }
        case CHG_DESCRIPTION:
            if (it.value().toString() != m_oImage->metadata(QLM::MF_DESCRIPTION))
            {
                m_oImage->setMetadata(QLM::MF_DESCRIPTION, it.value().toString());
                provider().notifyImage(nId, false, 0);
            }
            break;
        case CHG_TAGS:
            provider().setKeywords(m_oImage, ui->le_Tags->tags(), false);
            break;
        case CHG_DATE:
        {
            // Only the day is the user's: the time of day taken stays, and the same day set back writes nothing.
            const qint64 nOld = metadataNumber(m_oImage, QLM::MF_DATE_TAKEN);
            const QDateTime old = g_fileTimeToDateTime(nOld);
            if (ui->de->date() == old.date())
                break;
            // With 3 May 14:20 stored and 7 May picked, the result is 7 May 14:20. A stored 0
            // means there is no time of day to keep, so the picked day starts at midnight.
            QDateTime chosen = old;
            chosen.setDate(ui->de->date());
            if (nOld == 0)
                chosen = QDateTime(ui->de->date(), QTime(0, 0));
            const qint64 nNew = g_dateTimeToFileTime(chosen);
            if (nNew == nOld)
                break;
            m_oImage->setMetadata(QLM::MF_DATE_TAKEN, QString::number(nNew), nNew);
            provider().notifyImage(nId, false, 0);
            catalogue().updateCalendarEntry(nId);
            break;
        }
        default:
            break;
        }
}

// Handles only read-only, albums, description and tags. Name, date and the hidden flag have their
// widgets disabled for several pictures.
void CPropertiesFrame::_applyMany()
{
    for (auto it = m_mapChanges.cbegin(); it != m_mapChanges.cend(); ++it)
        switch (it.key())
        {
        case CHG_READONLY:
            _writeReadOnly(m_lstImages, it.value().toBool());
            break;
        case CHG_ALBUMS:
        {
            bool bChanged = false;
            for (ImageItemContainer& image : m_lstImages)
                for (int r = 0; r < ui->tb_Albums->rowCount(); ++r)
                {
                    QTableWidgetItem* pCell = ui->tb_Albums->item(r, 0);
                    if (!pCell)
                        continue;
                    const quint64 nAlbum = pCell->data(c_nAlbumRole).toULongLong();
                    const bool bTicked = pCell->checkState() == Qt::Checked;
                    const bool bWas = m_setAlbums.count(nAlbum) != 0;
                    // The catalogue call stands to the left of "||" so that it runs for each
                    // picture; the other way round, the first success would skip all the rest.
                    if (!bTicked && bWas)
                        bChanged = catalogue().removeFromFolder(nAlbum, image->id()) || bChanged;
                    else if (bTicked && !bWas)
                        bChanged = catalogue().addToEvent(nAlbum, image->id()) || bChanged;
                }
            if (bChanged)
            {
                provider().notifyFolder(c_nAlbumsRoot);
                _refillAlbums();
            }
            break;
        }
        case CHG_DESCRIPTION:
            // The noted text replaces the description of every picture that has another one.
            // Differing descriptions appear as an empty field and survive as long as the user does
            // not edit it.
            for (ImageItemContainer& image : m_lstImages)
                if (image->metadata(QLM::MF_DESCRIPTION) != it.value().toString())
                {
                    image->setMetadata(QLM::MF_DESCRIPTION, it.value().toString());
                    provider().notifyImage(image->id(), false, 0);
                }
            break;
        case CHG_TAGS:
        {
            // Only the shared tags are replaced; each picture keeps its own. With pictures tagged
            // {sea, sun} and {sea, kids}, changing the shared "sea" to "sea, summer" gives {sun,
            // sea, summer} and {kids, sea, summer}. The shared set is read before the first write,
            // as writing tags would change it.
            QStringList lstCommon;
            for (FolderItemContainer& folder : provider().commonFolders(m_lstImages, COvideraDB::DB_FOLDER_TYPES(4)))
                lstCommon << folder->displayName(false, false);
            const QStringList lstEdited = ui->le_Tags->tags();
            for (ImageItemContainer& image : m_lstImages)
            {
                QStringList lstNew;
                for (const QString& strTag : image->tags())
                    if (!lstCommon.contains(strTag))
                        lstNew << strTag;
                lstNew += lstEdited;
                provider().setKeywords(image, lstNew, false);
            }
            break;
        }
        default:
            break;
        }
}

void CPropertiesFrame::on_pb_ChangeProgram_clicked()
{
    // From now on the type and program lines are refreshed twice a second, so an association that
    // takes effect only after the call below returns still shows up.
    if (m_bSingle)
        m_timer.start();
    COpenWithDialog::openWith(this, m_oImage->name(true));
    g_notifyAssociationsChanged();
    _fillOne();
}

void CPropertiesFrame::on_pb_Add_clicked()
{
    provider().createAlbum({}, this);
    _refillAlbums();
}

// Deletes the whole album at once after a confirmation, not just the picture's membership; Cancel
// does not bring it back.
void CPropertiesFrame::on_pb_Remove_clicked()
{
    QTableWidgetItem* pCell = ui->tb_Albums->currentItem();
    if (!pCell)
        return;
    const quint64 nAlbum = pCell->data(c_nAlbumRole).toULongLong();
    if (CCmdManager::askQuestion(this, tr("Удаление"), tr("Вы уверены, что хотите удалить выделенный альбом?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    catalogue().removeFolder(nAlbum);
    provider().notifyFolder(c_nAlbumsRoot);
    _refillAlbums();
}

void CPropertiesFrame::on_pb_Change_clicked()
{
    QTableWidgetItem* pCell = ui->tb_Albums->currentItem();
    if (!pCell)
        return;
    // The command receives the address of this local variable, so it must not use the pointer
    // after runCommand returns.
    quint64 nAlbum = pCell->data(c_nAlbumRole).toULongLong();
    CCmdManager::getInstance().runCommand(QLM::CMD_EDIT_ALBUM, true, &nAlbum, false);
    _refillAlbums();
}
