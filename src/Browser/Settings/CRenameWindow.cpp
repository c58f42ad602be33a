#include "CRenameWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CRenameWindow::CRenameWindow(FolderItemContainer folder, QWidget* parent) : QDialog(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("CRenameWindowClass"));
    setWindowTitle(QStringLiteral("Переименование"));
    setFixedSize(400, 100);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* pButtons = new QDialogButtonBox(this);
    pButtons->addButton(QStringLiteral("Переименовать"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("pb_Rename"));
    pButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pb_Cancel"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch(1);
    pLayout->addWidget(pButtons);
    VERIFY(g_connect(pButtons, SIGNAL(accepted()), this, SLOT(accept())));
    VERIFY(g_connect(pButtons, SIGNAL(rejected()), this, SLOT(reject())));
}
