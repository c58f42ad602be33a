/*
 * Carries setting changes out to receivers and changes made on controls back to the store.
 * attachNotify connects a receiver to the one catcher of its group and key; bindControl joins
 * controls through one binder per group and key and adds a CSettingAction as the binder's link to
 * the store. That action hears the catcher's signals and writes its own state back on changed().
 * Its comparisons with the present state keep an equal value from going round again.
 */
#include "Settings/CSettingsNotify.h"

#include "Settings/CControlBinder.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CSettings_ChangeCatcher::CSettings_ChangeCatcher(int nGroup, const QString& strKey)
    : QObject(nullptr), m_nGroup(nGroup), m_strKey(strKey)
{
}

void CSettings_ChangeCatcher::attach(const QObject* pReceiver, const char* szSlotChanged, const char* szSlotEnabled,
                                     bool bQueued)
{
    // A queued slot runs later from the receiver's event loop. An automatic one runs inside the
    // emit when that happens on the receiver's thread, thus before the writing call has returned.
    const Qt::ConnectionType eType = bQueued ? Qt::QueuedConnection : Qt::AutoConnection;
    if (szSlotChanged)
        VERIFY(g_connect(this, SIGNAL(signal_valueChanged(QVariant, int, QString)), pReceiver, szSlotChanged, eType));
    if (szSlotEnabled)
        VERIFY(g_connect(this, SIGNAL(signal_valueEnabled(bool, int, QString)), pReceiver, szSlotEnabled, eType));
}

void CSettings_ChangeCatcher::emitChanged(const QVariant& val)
{
    emit signal_valueChanged(val, m_nGroup, m_strKey);
}

void CSettings_ChangeCatcher::emitEnabled(bool bEnabled)
{
    emit signal_valueEnabled(bEnabled, m_nGroup, m_strKey);
}

void CSettings::attachNotify(SETTING_ID id, const QString& strKey, QObject* pReceiver, const char* szSlotChanged,
                             const char* szSlotEnabled, bool bQueued)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bInitialised || !pReceiver)
    {
        ASSERT(0);
        return;
    }
    // A reference into the map, so the catcher made below is stored at once and later receivers of
    // the same group and key share it.
    CSettings_ChangeCatcher*& pCatcher = m_mapCatchers[id][strKey];
    if (!pCatcher)
        pCatcher = new CSettings_ChangeCatcher(id, strKey);
    pCatcher->attach(pReceiver, szSlotChanged, szSlotEnabled, bQueued);
}

bool CSettings::bindControl(SETTING_ID id, const QString& strKey, QObject* pControl)
{
    if (!pControl)
    {
        ASSERT(0);
        return false;
    }
    // A QPointer turns null when its binder is deleted, so the next call builds a new binder with
    // a new action.
    QPointer<CControlBinder>& pBinder = m_mapBinders[id][strKey];
    if (pBinder)
    {
        pBinder->bind(pControl);
        return true;
    }
    pBinder = new CControlBinder();
    // The binder takes the store's value and enabled state before the first control joins it.
    pBinder->setValue(value(id, strKey));
    pBinder->setEnabled(isValueEnabled(id, strKey));
    pBinder->bind(pControl);
    auto* pAction = new CSettingAction(*this, id, strKey, m_pLifeGuard, QString());
    pBinder->bind(static_cast<QAction*>(pAction));
    return true;
}

CSettingAction::CSettingAction(CSettings::SETTING_ID id, const QString& strKey, QObject* pParent,
                               const QString& strText, bool /*bUnused*/)
    : QAction(pParent), m_settings(TSingleton<CSettings>::getInstance())
{
    _setUp(id, strKey, strText);
}

CSettingAction::CSettingAction(CSettings& settings, CSettings::SETTING_ID id, const QString& strKey, QObject* pParent,
                               const QString& strText)
    : QAction(pParent), m_settings(settings)
{
    _setUp(id, strKey, strText);
}

void CSettingAction::_setUp(CSettings::SETTING_ID id, const QString& strKey, const QString& strText)
{
    setText(strText);
    setCheckable(true);
    setChecked(m_settings.value(id, strKey).toBool());
    setEnabled(m_settings.isValueEnabled(id, strKey));
    // The slots take only the first argument; Qt drops the group and key that follow in the
    // signals.
    m_settings.attachNotify(id, strKey, this, SLOT(slot_settingChanged(QVariant)), SLOT(slot_settingEnabled(bool)),
                            false);
    VERIFY(g_connect(this, SIGNAL(changed()), this, SLOT(_slot_changed())));
    // The key is set before the group, because a group of 0 or more lets _slot_changed write, and
    // it then needs the key.
    m_strKey = strKey;
    m_nGroup = id;
}

void CSettingAction::slot_settingChanged(QVariant val)
{
    ASSERT(val.isValid());
    if (val.metaType().id() == QMetaType::Bool)
    {
        if (val.toBool() != isChecked())
            setChecked(val.toBool());
        return;
    }
    if (SETTINGSBLOB::sameVariant(property("settingValue"), val))
        return;
    // Stored before toggle(), whose changed() signal makes _slot_changed read this property. For
    // values that are not bool the check mark means nothing; flipping it only announces the
    // change.
    setProperty("settingValue", val);
    toggle();
}

void CSettingAction::slot_settingEnabled(bool bEnabled)
{
    setEnabled(bEnabled);
}

void CSettingAction::_slot_changed()
{
    if (m_nGroup < 0)
        return;
    const auto id = CSettings::SETTING_ID(m_nGroup);
    const QVariant settingValue = property("settingValue");
    // Once a non-bool value has arrived, it is written back in place of the check mark.
    m_settings.setValue(id, m_strKey, settingValue.isValid() ? settingValue : QVariant(isChecked()));
    m_settings.setValueEnabled(id, m_strKey, isEnabled());
}
