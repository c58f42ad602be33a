#include "CPropertiesFrame.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CPropertiesFrame::CPropertiesFrame(QList<ImageItemContainer>* pImages, QWidget* parent) : QDialog(parent)
{
    ASSERT(pImages && !pImages->isEmpty());
    if (pImages)
        m_lstImages = *pImages;
    setObjectName(QStringLiteral("CPropertiesFrameClass"));
    setWindowTitle(QStringLiteral("Свойства изображения"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(415, 516);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* pButtons = new QDialogButtonBox(this);
    pButtons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("pb_Ok"));
    pButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pb_Cancel"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addStretch(1);
    pLayout->addWidget(pButtons);
    VERIFY(g_connect(pButtons, SIGNAL(accepted()), this, SLOT(accept())));
    VERIFY(g_connect(pButtons, SIGNAL(rejected()), this, SLOT(reject())));
}
