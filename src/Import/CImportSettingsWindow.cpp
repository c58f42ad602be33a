/*
 * Collects an album's name, place, date and tags, and hands them to the opener through getters
 * that read the widgets directly. Each constructor calls _start() to build the widgets, fills the
 * fields, then calls _commonInit(), which selects the name already filled in and begins to watch
 * for typing. The Load button checks the name and closes the dialog only when it passes; a refusal
 * leaves it open with its fields kept.
 */
#include "CImportSettingsWindow.h"

#include <QCompleter>
#include <QLocale>
#include <QMessageBox>

#include "ui_CImportSettingsWindow.h"

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

QString dateName(const QDate& date)
{
    // In a Russian locale 5 March 2024 becomes "5 марта 2024".
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(CImportSettingsWindow::monthGenitive(date.month())).arg(
        date.year());
}
} // namespace

CImportSettingsWindow::CImportSettingsWindow(const QList<quint64>& lstImageIds, QWidget* pParent)
    : QDialog(pParent), m_pUi(std::make_unique<Ui::CImportSettingsWindowClass>())
{
    _start();
    m_pUi->pb_Load->setText(QStringLiteral("Создать"));
    if (lstImageIds.isEmpty())
    {
        m_pUi->label_5->hide();
        m_pUi->le_Tags->hide();
        m_pUi->widget_2->hide();
        // The fixed size constraint shrinks the dialog to the widgets that are still visible.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    QDate first;
    // One call gives both the name and the first day, so the two fields agree. The name must be in
    // its field before _makeUnique() reads it there.
    m_pUi->le_AlbumName->setText(proposedName(lstImageIds, &first));
    m_pUi->de->setDate(first);
    _makeUnique();
    _commonInit();
}

CImportSettingsWindow::CImportSettingsWindow(quint64 nFolderId, QWidget*)
    : QDialog(nullptr), m_pUi(std::make_unique<Ui::CImportSettingsWindowClass>())
{
    _start();
    m_pUi->pb_Load->setText(QStringLiteral("ОК"));
    m_pUi->le_AlbumName->setText(db().name(nFolderId, COvideraDB::DBI_FOLDER));
    bool bOk = false;
    // The date is stored as text; text that is no number counts as 0.
    qint64 nDate = db().folderMetadata(nFolderId, QLM::MF_CREATED).toLongLong(&bOk, 10);
    if (!bOk)
        nDate = 0;
    m_pUi->de->setDate(g_fileTime2Date(quint64(nDate)));
    m_pUi->le_PlaceName->setText(db().eventPlace(nFolderId));
    // Puts the cursor at the start, so a long place shows its beginning.
    m_pUi->le_PlaceName->setCursorPosition(0);
    _commonInit();
    // Must follow _commonInit(), which resets the id to 0. The id lets the album keep its own name
    // in on_pb_Load_clicked().
    m_nFolderId = nFolderId;
}

CImportSettingsWindow::~CImportSettingsWindow()
{
    // It was created without a parent, so no QObject parent deletes it.
    delete m_pCompleter;
}

void CImportSettingsWindow::_start()
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pUi->setupUi(this);
    m_pUi->le_Tags->setTagsCompleteList(CContentProvider::getInstance().keywordNames());
    g_gui_tuneChilds(this, CSettings::SETTING_ID(27));
}

void CImportSettingsWindow::_commonInit()
{
    m_nFolderId = 0;
    m_pCompleter = new QCompleter(CContentProvider::getInstance().placeNames());
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_pUi->le_PlaceName->setCompleter(m_pCompleter);
    m_bNameEdited = false;
    // textEdited comes only from the user's typing, not from setText(), so names filled in by code
    // do not count as edited.
    VERIFY(g_connect(m_pUi->le_AlbumName, SIGNAL(textEdited(QString)), this, SLOT(slot_checkEnabled())));
    m_pUi->le_AlbumName->selectAll();
}

void CImportSettingsWindow::_makeUnique()
{
    const QString strBase = m_pUi->le_AlbumName->text();
    QString strCandidate = strBase;
    // The number is added to the base, not to the last candidate: with "Море" and "Море (2)"
    // taken, the result is "Море (3)". An id of 0 from findEvent() means the name is free.
    for (int n = 2; db().findEvent(strCandidate) != 0; ++n)
        strCandidate = strBase + QStringLiteral(" (%1)").arg(n);
    m_pUi->le_AlbumName->setText(strCandidate);
}

QString CImportSettingsWindow::monthGenitive(int nMonth)
{
    // A number outside 1 to 12 is treated as January.
    if (nMonth < 1 || nMonth > 12)
        nMonth = 1;
    QString strName = QLocale().standaloneMonthName(nMonth, QLocale::LongFormat);
    // Works on the ending alone: "июнь" becomes "июня" and "август" becomes "августа". A name with
    // none of these endings is returned as it is.
    if (strName.endsWith(QStringLiteral("ь")) || strName.endsWith(QStringLiteral("й")))
        strName.replace(strName.size() - 1, 1, QStringLiteral("я"));
    if (strName.endsWith(QStringLiteral("т")))
        strName += QStringLiteral("а");
    return strName;
}

QString CImportSettingsWindow::proposedName(const QList<quint64>& lstImageIds, QDate* pFirst)
{
    QDate first = QDate::currentDate();
    QDate last = first;
    if (!lstImageIds.isEmpty())
    {
        // Compared as unsigned, so the 0 of an undated picture is sure to become the minimum and
        // is seen by the test after the loop.
        quint64 nEarliest = quint64(db().dateTaken(lstImageIds.first()));
        quint64 nLatest = nEarliest;
        for (int i = 1; i < lstImageIds.size(); ++i)
        {
            const quint64 nTaken = quint64(db().dateTaken(lstImageIds.at(i)));
            nEarliest = qMin(nEarliest, nTaken);
            nLatest = qMax(nLatest, nTaken);
        }
        // One picture without a shooting date makes the whole proposal today's.
        if (nEarliest != 0 && nLatest != 0)
        {
            first = g_fileTime2Date(nEarliest);
            last = g_fileTime2Date(nLatest);
        }
    }
    if (pFirst)
        *pFirst = first;
    // Days are compared, not times: pictures from the morning and evening of one day give a single
    // date, while different days give a range built with the same month words.
    if (first == last)
        return dateName(first);
    return g_dateRangeToString(first, last, &CImportSettingsWindow::monthGenitive);
}

QString CImportSettingsWindow::albumName() const
{
    return m_pUi->le_AlbumName->text();
}

QString CImportSettingsWindow::place() const
{
    return m_pUi->le_PlaceName->text();
}

QStringList CImportSettingsWindow::tags() const
{
    return m_pUi->le_Tags->tags();
}

qint64 CImportSettingsWindow::date() const
{
    // The field holds only a day, so the result is its midnight in local time; the time of day an
    // existing album had is not kept.
    return g_dateTimeToFileTime(QDateTime(m_pUi->de->date(), QTime(0, 0)));
}

void CImportSettingsWindow::on_pb_Cancel_clicked()
{
    done(3);
}

void CImportSettingsWindow::on_pb_Load_clicked()
{
    // A tag typed but not yet made a chip counts, as it would once the edit lost its focus.
    m_pUi->le_Tags->commitText();
    // Trimmed first, so a name of spaces alone is refused as empty.
    const QString strName = m_pUi->le_AlbumName->text().trimmed();
    if (strName.isEmpty())
    {
        QMessageBox box(QMessageBox::Information, tr("Информация"),
                        tr("Название альбома не содержит ни одного символа, пожалуйста, задайте другое имя"),
                        QMessageBox::Ok, this);
        CCmdManager::runBox(box);
        return;
    }
    // A name nobody typed in needs no lookup: it was made unique when the dialog opened, or it is
    // the album's own.
    if (m_bNameEdited)
    {
        const quint64 nId = db().findEvent(strName);
        // For a new album m_nFolderId is 0, so whichever album is found blocks the name; an edited
        // album may find itself.
        if (nId != 0 && nId != m_nFolderId)
        {
            m_pUi->le_AlbumName->setText(strName);
            QMessageBox box(QMessageBox::Information, tr("Информация"),
                            tr("Альбом с таким названием уже существует, пожалуйста, задайте другое имя"),
                            QMessageBox::Ok, this);
            CCmdManager::runBox(box);
            return;
        }
    }
    // albumName() returns the field's text, so the trimmed name has to be written back before the
    // dialog closes.
    m_pUi->le_AlbumName->setText(strName);
    done(IImportSettingsWindow::c_nAccepted);
}

void CImportSettingsWindow::slot_checkEnabled()
{
    // The flag stays set even if the user types the old name back; that costs only one more
    // lookup.
    m_bNameEdited = true;
}

void g_installAlbumDialogs()
{
    // The type of the first argument picks the constructor: a list of pictures opens the form for
    // a new album, a single id the form for an existing one.
    CContentProvider& provider = CContentProvider::getInstance();
    provider.setAlbumDialogFactory([](const QList<quint64>& lstImages, QWidget* pParent)
                                   { return std::make_unique<CImportSettingsWindow>(lstImages, pParent); });
    provider.setAlbumEditDialogFactory([](quint64 nAlbumId, QWidget* pParent)
                                       { return std::make_unique<CImportSettingsWindow>(nAlbumId, pParent); });
}
