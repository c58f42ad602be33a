#include "Settings/CControlBinder.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QWidget>

#include "Settings/SettingsBlob.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Raises the guard for the lifetime of the scope.
class CEchoGuard
{
public:
    explicit CEchoGuard(int& nCounter) : m_nCounter(nCounter) { ++m_nCounter; }
    ~CEchoGuard() { --m_nCounter; }
    CEchoGuard(const CEchoGuard&) = delete;
    CEchoGuard& operator=(const CEchoGuard&) = delete;

private:
    int& m_nCounter;
};

const char* const SETTING_VALUE = "settingValue";
} // namespace

CControlBinder::CControlBinder() : QObject(nullptr) {}

void CControlBinder::bind(QAction* pAction)
{
    if (!pAction)
    {
        ASSERT(0);
        return;
    }
    m_setObj.insert(pAction);
    if (m_value.isValid())
    {
        CEchoGuard guard(m_nEchoes);
        _setActionValue(pAction, m_value);
        pAction->setEnabled(m_bEnabled);
    }
    else
    {
        m_value = _actionValue(pAction);
        m_bEnabled = pAction->isEnabled();
    }
    VERIFY(g_connect(pAction, SIGNAL(changed()), this, SLOT(_slot_actionChanged())));
    VERIFY(g_connect(pAction, SIGNAL(destroyed()), this, SLOT(_slot_deletedObj())));
}

void CControlBinder::bind(QObject* pControl)
{
    if (auto* pAction = qobject_cast<QAction*>(pControl))
    {
        bind(pAction);
        return;
    }
    if (!pControl)
    {
        ASSERT(0);
        return;
    }
    // Every object joins the set and leaves it only when it dies, even one of a kind the binder cannot
    // drive: so a form that binds a wrong widget keeps the binder alive and its other controls in step.
    m_setObj.insert(pControl);
    VERIFY(g_connect(pControl, SIGNAL(destroyed()), this, SLOT(_slot_deletedObj())));
    if (qobject_cast<QComboBox*>(pControl))
        VERIFY(g_connect(pControl, SIGNAL(currentIndexChanged(int)), this, SLOT(_slot_controlChanged())));
    else if (qobject_cast<QAbstractButton*>(pControl))
        VERIFY(g_connect(pControl, SIGNAL(toggled(bool)), this, SLOT(_slot_controlChanged())));
    else
    {
        ASSERT(0);
        return;
    }
    auto* pWidget = qobject_cast<QWidget*>(pControl);
    if (m_value.isValid())
    {
        CEchoGuard guard(m_nEchoes);
        _setControlValue(pControl, m_value);
        if (pWidget)
            pWidget->setEnabled(m_bEnabled);
    }
    else
    {
        m_value = _controlValue(pControl);
        if (pWidget)
            m_bEnabled = pWidget->isEnabled();
    }
}

bool CControlBinder::setValue(QVariant val)
{
    if (SETTINGSBLOB::sameVariant(val, m_value))
        return false;
    CEchoGuard guard(m_nEchoes);
    m_value = val;
    // A copy: writing a value may destroy nothing, but a slot reached from it may bind another control.
    const QSet<QObject*> setObj = m_setObj;
    for (QObject* pObj : setObj)
    {
        if (auto* pAction = qobject_cast<QAction*>(pObj))
            _setActionValue(pAction, m_value);
        else
            _setControlValue(pObj, m_value);
    }
    return true;
}

void CControlBinder::setEnabled(bool bEnabled)
{
    if (bEnabled == m_bEnabled)
        return;
    CEchoGuard guard(m_nEchoes);
    m_bEnabled = bEnabled;
    const QSet<QObject*> setObj = m_setObj;
    for (QObject* pObj : setObj)
    {
        if (auto* pAction = qobject_cast<QAction*>(pObj))
            pAction->setEnabled(bEnabled);
        else if (auto* pWidget = qobject_cast<QWidget*>(pObj))
            pWidget->setEnabled(bEnabled);
    }
}

void CControlBinder::_slot_controlChanged()
{
    QObject* pSender = sender();
    if (g_bLogging)
        qDebug() << "CControlBinder::_slot_controlChanged() " << pSender << m_nEchoes;
    // The guard stays raised for the whole of the binder's own writes (not counted per write): a button
    // round trip would otherwise leave a per-write counter below zero.
    if (m_nEchoes > 0)
        return;
    if (!pSender)
    {
        ASSERT(0);
        return;
    }
    setValue(_controlValue(pSender));
    if (auto* pWidget = qobject_cast<QWidget*>(pSender))
        setEnabled(pWidget->isEnabled());
}

void CControlBinder::_slot_actionChanged()
{
    if (m_nEchoes > 0)
        return;
    auto* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
    {
        ASSERT(0);
        return;
    }
    setValue(_actionValue(pAction));
    setEnabled(pAction->isEnabled());
}

void CControlBinder::_slot_deletedObj()
{
    // The sender is being destroyed: only its address is used, never a cast.
    QObject* pobj = sender();
    if (!pobj)
    {
        ASSERT(0);
        return;
    }
    VERIFY(m_setObj.remove(pobj));
    if (m_setObj.isEmpty())
        delete this;
}

QVariant CControlBinder::_actionValue(QAction* pAction)
{
    if (!pAction)
        return QVariant();
    const QVariant val = pAction->property(SETTING_VALUE);
    return val.isValid() ? val : QVariant(pAction->isChecked());
}

QVariant CControlBinder::_controlValue(QObject* pControl)
{
    if (auto* pCombo = qobject_cast<QComboBox*>(pControl))
        return pCombo->currentIndex();
    if (auto* pButton = qobject_cast<QAbstractButton*>(pControl))
        return pButton->isChecked();
    ASSERT(0);
    return QVariant();
}

bool CControlBinder::_setControlValue(QObject* pControl, const QVariant& val)
{
    if (auto* pCombo = qobject_cast<QComboBox*>(pControl))
    {
        if (val.metaType().id() != QMetaType::Int)
        {
            ASSERT(0);
            return false;
        }
        // A stored row that the box does not have leaves the box as it is.
        if (pCombo->currentIndex() == val.toInt() || val.toInt() < 0 || val.toInt() >= pCombo->count())
            return false;
        pCombo->setCurrentIndex(val.toInt());
        return true;
    }
    if (auto* pButton = qobject_cast<QAbstractButton*>(pControl))
    {
        if (!pButton->isCheckable() || pButton->isChecked() == val.toBool())
            return false;
        // A click, so that the button's own signals run as for the user; a disabled button ignores it.
        pButton->click();
        return true;
    }
    ASSERT(0);
    return false;
}

bool CControlBinder::_setActionValue(QAction* pAction, const QVariant& val)
{
    if (!pAction || !val.isValid())
    {
        ASSERT(0);
        return false;
    }
    if (val.metaType().id() == QMetaType::Bool)
    {
        if (pAction->isChecked() == val.toBool())
            return false;
        pAction->setChecked(val.toBool());
        return true;
    }
    if (SETTINGSBLOB::sameVariant(pAction->property(SETTING_VALUE), val))
        return false;
    // The toggle only makes the action announce itself; the value travels in the property.
    pAction->setProperty(SETTING_VALUE, val);
    pAction->toggle();
    return true;
}

CControlBinder* g_bindControls(const QList<QAction*>& listActions, const QList<QObject*>& listControls)
{
    auto* pBinder = new CControlBinder();
    for (QAction* pAction : listActions)
        pBinder->bind(pAction);
    for (QObject* pControl : listControls)
        pBinder->bind(pControl);
    return pBinder;
}

CControlBinder* g_bindControls(QAction* pAction, QObject* pControl)
{
    return g_bindControls(QList<QAction*>{pAction}, QList<QObject*>{pControl});
}
