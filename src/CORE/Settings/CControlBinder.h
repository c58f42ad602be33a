#pragma once

// Keeps any number of controls (check boxes, checkable buttons, combo boxes) and actions equal to one
// value and one enabled state: a change in any of them reaches all the others. The settings store makes
// one per group and key and binds its CSettingAction to it, which carries the value to and from the
// store. A guard counter keeps the binder from taking the changes it makes itself for the user's. The
// binder has no parent and deletes itself when its last bound object is destroyed. GUI thread only.

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>

class QAction;

class CControlBinder : public QObject
{
    Q_OBJECT

public:
    CControlBinder();

    void bind(QAction* pAction);
    void bind(QObject* pControl);
    // False when the value equals the held one; otherwise stores it and writes it to every bound object.
    bool setValue(QVariant val);
    void setEnabled(bool bEnabled);

    QVariant value() const { return m_value; }
    bool isEnabled() const { return m_bEnabled; }

private slots:
    void _slot_controlChanged();
    void _slot_actionChanged();
    void _slot_deletedObj();

private:
    static QVariant _actionValue(QAction* pAction);
    static QVariant _controlValue(QObject* pControl);
    static bool _setControlValue(QObject* pControl, const QVariant& val);
    static bool _setActionValue(QAction* pAction, const QVariant& val);

    QSet<QObject*> m_setObj;
    QVariant m_value;
    bool m_bEnabled = true;
    int m_nEchoes = 0;
};

// A binder over the actions, then the controls, in list order. Nothing needs it while every binding goes
// through the settings store; it is the way to tie controls together without a setting.
CControlBinder* g_bindControls(const QList<QAction*>& listActions, const QList<QObject*>& listControls);
CControlBinder* g_bindControls(QAction* pAction, QObject* pControl);
