#include "Filters/CQAbstractImageFilter.h"

#include <QWidget>

CQAbstractImageFilter::CQAbstractImageFilter(QLM::CMD_IDS id, QObject* pParent)
    : TQSelfReferenced<QObject>(pParent), CAbstractImageFilter(id)
{
}

CQAbstractImageFilter::~CQAbstractImageFilter() = default;

void CQAbstractImageFilter::setOKEnabled(bool bEnabled)
{
    if (m_pButtonOK)
        m_pButtonOK->setEnabled(bEnabled);
}

bool CQAbstractImageFilter::hasChanges()
{
    return m_pButtonOK ? m_pButtonOK->isEnabled() : true;
}

void CQAbstractImageFilter::setQWidget(QWidget* pPanel)
{
    m_pButtonOK = pPanel ? pPanel->findChild<QAbstractButton*>(QStringLiteral("ButtonOK")) : nullptr;
}
