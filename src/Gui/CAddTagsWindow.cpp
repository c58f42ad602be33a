#include "CAddTagsWindow.h"

#include "ui_CAddTagsWindow.h"

#include "Provider/CContentProvider.h"

CAddTagsWindow::CAddTagsWindow(QWidget* parent) : QDialog(parent), m_pUi(std::make_unique<Ui::CAddTagsWindowClass>())
{
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pUi->le_Tags->setTagsCompleteList(CContentProvider::getInstance().keywordNames());
}

CAddTagsWindow::~CAddTagsWindow() = default;

QStringList CAddTagsWindow::tags() const
{
    return m_pUi->le_Tags->tags();
}

void CAddTagsWindow::on_pb_Ok_clicked()
{
    // A name typed but not yet closed by a comma is meant too: the click need not have taken the focus
    // from the edit (a completion shown meanwhile keeps the edit from committing on focus loss).
    m_pUi->le_Tags->commitText();
    done(2);
}

void CAddTagsWindow::on_pb_Cancel_clicked()
{
    done(3);
}
