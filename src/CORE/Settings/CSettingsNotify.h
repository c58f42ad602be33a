#pragma once

// The two objects through which settings reach the windows. CSettings_ChangeCatcher is the one signal
// source of a group and key: the store emits through it, under its lock, on the thread that wrote the
// value. CSettingAction is a hidden checkable action standing for one group and key towards a control
// binder: it follows the store and writes its own changes back. Both are made and owned by the store;
// the actions live on the GUI thread.

#include <QAction>
#include <QObject>
#include <QString>
#include <QVariant>

#include "Settings/CSettings.h"

class CSettings_ChangeCatcher : public QObject
{
    Q_OBJECT

public:
    CSettings_ChangeCatcher(int nGroup, const QString& strKey);

    // Connects the non-null slots of the receiver, queued or automatic.
    void attach(const QObject* pReceiver, const char* szSlotChanged, const char* szSlotEnabled, bool bQueued);
    void emitChanged(const QVariant& val);
    void emitEnabled(bool bEnabled);

signals:
    void signal_valueChanged(QVariant val, int nGroup, QString strKey);
    void signal_valueEnabled(bool bEnabled, int nGroup, QString strKey);

private:
    int m_nGroup;
    QString m_strKey;
};

class CSettingAction : public QAction
{
    Q_OBJECT

public:
    // The last argument is kept for the callers' sake and not used.
    CSettingAction(CSettings::SETTING_ID id, const QString& strKey, QObject* pParent, const QString& strText,
                   bool bUnused);
    // The store it reads and writes (the singleton unless given).
    CSettingAction(CSettings& settings, CSettings::SETTING_ID id, const QString& strKey, QObject* pParent,
                   const QString& strText);

public slots:
    void slot_settingChanged(QVariant val);
    void slot_settingEnabled(bool bEnabled);

private slots:
    void _slot_changed();

private:
    void _setUp(CSettings::SETTING_ID id, const QString& strKey, const QString& strText);

    CSettings& m_settings;
    // -1 while the action sets itself up, so that the signals of the set-up write nothing back.
    int m_nGroup = -1;
    QString m_strKey;
};
