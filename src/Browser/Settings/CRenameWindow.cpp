/*
 * Lets the user type a new name for a catalogue folder and has the folder item rename itself once
 * the name is accepted. For a disk folder each text change goes through slot_newName(), which
 * keeps the last accepted text in m_sName and puts it back when a forbidden character appears. The
 * rename button then looks for a clash on disk or among the tags. A clash leaves the dialog open
 * for another try; other folder types close it without a rename.
 */
#include "CRenameWindow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>

#include "Trees/CTreeExplorer.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CGUIControls.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

#include "ui_CRenameWindow.h"

namespace
{
void informationBox(QWidget* pParent, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, QObject::tr("Переименование"), strText, QMessageBox::Ok, pParent);
    CCmdManager::runBox(box);
}

// A dangling symbolic link counts: moving the folder onto it would replace it.
bool entryExists(const QString& strPath)
{
    // exists() follows a link to its target and is false for a dangling one, so isSymLink() is
    // asked as well.
    const QFileInfo info(strPath);
    return info.exists() || info.isSymLink();
}
} // namespace

CRenameWindow::CRenameWindow(FolderItemContainer folder, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CRenameWindowClass>()), m_folder(folder)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_NONE);

    // An empty container is allowed: the field then starts blank, and the rename button just
    // closes the dialog.
    m_sName = m_folder.isEmpty() ? QString() : m_folder->displayName(false, false);
    ui->le_NewName->setText(m_sName);
    // Connected after the field is filled: filling it is not the user's typing.
    VERIFY(g_connect(ui->le_NewName, SIGNAL(textChanged(const QString&)), this, SLOT(slot_newName(const QString&))));
}

CRenameWindow::~CRenameWindow() = default;

QString CRenameWindow::forbiddenCharactersHint()
{
    return tr("Имя не должно содержать следующих знаков:") + QLatin1Char('\n') +
           TREE::CFSFolderNameValidator::forbiddenText();
}

// Only disk folders are filtered; a tag may hold these characters.
void CRenameWindow::slot_newName(const QString& strText)
{
    if (!m_folder.isEmpty() && m_folder->type() == COvideraDB::FT_DESKTOP)
    {
        // Folders may sit on FAT or exFAT media, whose names cannot hold these.
        static const QRegularExpression s_forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
        if (strText.contains(s_forbidden))
        {
            // setText() moves the caret to the end, so its position is read beforehand.
            const int nCursor = ui->le_NewName->cursorPosition();
            // Emits textChanged again, which passes with the accepted text.
            ui->le_NewName->setText(m_sName);
            ui->le_NewName->setCursorPosition(nCursor);
            const QPoint anchor = mapToGlobal(ui->le_NewName->pos() + QPoint(0, 10));
            // Shown after setText(), because the nested call of this slot takes the accepting
            // branch and hides the tool tip.
            QToolTip::showText(anchor, forbiddenCharactersHint(), this);
        }
        else
        {
            QToolTip::hideText();
            m_sName = strText;
        }
    }
    ui->pb_Rename->setEnabled(!strText.trimmed().isEmpty());
}

void CRenameWindow::on_pb_Rename_clicked()
{
    // Commas become spaces in both kinds of name, so "a,b" is compared and stored as "a b".
    const QString strName = ui->le_NewName->text().trimmed().replace(QLatin1Char(','), QLatin1Char(' '));
    if (m_folder.isEmpty())
    {
        done(2);
        return;
    }
    switch (m_folder->type())
    {
    case COvideraDB::FT_DESKTOP:
    {
        // An unchanged name must leave before the clash check, which would find the folder itself
        // on disk.
        if (strName == m_folder->displayName(false, false))
            break;
        const QString strPath = m_folder->displayName(true, false);
        // The part up to and including the last slash is the parent: for "/home/a/old" and the
        // name "new" the path checked is "/home/a/new".
        const int nSlash = strPath.lastIndexOf(QLatin1Char('/'));
        if (nSlash < 0)
            return;
        // "." and ".." name the parent and the folder itself: both exist, so they are refused as clashes.
        if (entryExists(strPath.left(nSlash + 1) + strName))
        {
            informationBox(
                this, CRenameWindow::tr("Директория с таким именем уже существует, пожалуйста, задайте другое имя"));
            return;
        }
        m_folder->rename(strName);
        break;
    }
    case COvideraDB::FT_KEYWORDS:
    {
        // 0 means no tag has this name. Another tag's id is a clash, while the folder's own id
        // means there is nothing to rename and the dialog just closes.
        const quint64 nTag = COvideraDB::getInstance().findKeyword(strName);
        if (nTag != 0 && nTag != m_folder->id())
        {
            informationBox(this,
                           CRenameWindow::tr("Метка с таким именем уже существует, пожалуйста, задайте другое имя"));
            return;
        }
        if (nTag == 0)
            m_folder->rename(strName);
        break;
    }
    default:
        // Albums and date folders keep their names here.
        break;
    }
    done(2);
}

void CRenameWindow::on_pb_Cancel_clicked()
{
    done(0);
}
