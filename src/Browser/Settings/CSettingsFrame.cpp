#include "CSettingsFrame.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CSettingsFrame::CSettingsFrame(QWidget* parent, bool bFirstPage)
    : QDialog(parent), m_bFirstPage(bFirstPage), m_pButtons(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("CSettingsFrameClass"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(490, 479);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pButtons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("pb_Ok"));
    m_pButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pb_Cancel"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch(1);
    pLayout->addWidget(m_pButtons);
    VERIFY(g_connect(m_pButtons, SIGNAL(accepted()), this, SLOT(accept())));
    VERIFY(g_connect(m_pButtons, SIGNAL(rejected()), this, SLOT(reject())));
}
