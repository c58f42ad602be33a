/*
 * Keeps an atomic copy of the OK button's enabled state, so that hasChanges can answer without
 * touching the widget. setQWidget finds the button and watches it; the event filter, setOKEnabled
 * and the button's destruction then keep the copy current.
 */
#include "Filters/CQAbstractImageFilter.h"

#include <QEvent>
#include <QWidget>

CQAbstractImageFilter::CQAbstractImageFilter(QLM::CMD_IDS id, QObject* pParent)
    : TQSelfReferenced<QObject>(pParent), CAbstractImageFilter(id)
{
}

CQAbstractImageFilter::~CQAbstractImageFilter() = default;

void CQAbstractImageFilter::setOKEnabled(bool bEnabled)
{
    // Without a button the request has no effect, and hasChanges goes on answering true.
    if (m_pButtonOK)
        m_pButtonOK->setEnabled(bEnabled);
    mirrorButton();
}

bool CQAbstractImageFilter::hasChanges()
{
    return m_bOKEnabled.load();
}

void CQAbstractImageFilter::setQWidget(QWidget* pPanel)
{
    if (m_pButtonOK)
    {
        m_pButtonOK->removeEventFilter(this);
        // Without this, the later destruction of the old button would store true over the state of
        // the new one.
        QObject::disconnect(m_pButtonOK, &QObject::destroyed, this, nullptr);
    }
    m_pButtonOK = pPanel ? pPanel->findChild<QAbstractButton*>(QStringLiteral("ButtonOK")) : nullptr;
    if (m_pButtonOK)
    {
        // Any change of the button's enabled state, its own or its panel's, arrives as this event.
        m_pButtonOK->installEventFilter(this);
        QObject::connect(m_pButtonOK, &QObject::destroyed, this, [this] { m_bOKEnabled.store(true); });
    }
    mirrorButton();
}

bool CQAbstractImageFilter::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // EnabledChange arrives after the state has changed, so isEnabled already gives the new value.
    if (pEvent->type() == QEvent::EnabledChange && pWatched == m_pButtonOK)
        mirrorButton();
    return TQSelfReferenced<QObject>::eventFilter(pWatched, pEvent);
}

void CQAbstractImageFilter::mirrorButton()
{
    m_bOKEnabled.store(m_pButtonOK ? m_pButtonOK->isEnabled() : true);
}
