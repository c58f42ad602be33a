#pragma once

// The folder watcher. For now it holds only the list of files the program itself is rewriting (a picture
// save, its scratch file), so that the watcher can drop the change reports those writes cause instead of
// taking them for outside changes. Called from any thread that saves pictures; the watch threads read it.

#include <QSet>
#include <QString>

#include <functional>

#include "CCriticalSection.h"
#include "tools/TSingleton.h"

class CMonitoring : public TWindowsSingleton<CMonitoring>
{
    friend class TWindowsSingleton<CMonitoring>;

public:
    // Records strPath as being written by the program, only when the file exists: a file the program
    // creates is not covered.
    void ignorePath(const QString& strPath);
    void unignorePath(const QString& strPath);
    bool isPathIgnored(const QString& strPath) const;

    // Called after every change of the list, with the path and whether it is now ignored; lets tests see
    // what a save records while it runs. Runs under the list's lock: it must not call back into the list.
    void setIgnoreObserver(std::function<void(const QString&, bool)> observer);

    void destroy() override {}

private:
    CMonitoring() = default;
    ~CMonitoring() override = default;

    mutable CCriticalSection m_oIgnoredLock;
    QSet<QString> m_setIgnored;
    std::function<void(const QString&, bool)> m_observer;
};
