#pragma once

// The folder watcher. For now it holds the list of files the program itself is rewriting (a picture
// save, its scratch file), so that the watcher can drop the change reports those writes cause instead of
// taking them for outside changes, and the entry through which the catalogue and the provider hand it
// folders to watch. Called from any thread that saves pictures or lists folders; the watch threads read it.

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

    // Watch one catalogue folder (its id and path). Until the watch threads exist the folder goes only to
    // the hook below, when one is set; the catalogue and the provider already call this.
    void addWatch(quint64 nFolderId, const QString& strPath);
    using FAddWatchHook = std::function<void(quint64 nFolderId, const QString& strPath)>;
    // Runs outside every lock of the watcher, on the caller's thread.
    void setAddWatchHook(FAddWatchHook hook);
    // Stop watching one folder; a folder that is not watched is no error. Until the watch threads exist it
    // goes only to the hook, like addWatch.
    void removeWatch(quint64 nFolderId);
    using FRemoveWatchHook = std::function<void(quint64 nFolderId)>;
    void setRemoveWatchHook(FRemoveWatchHook hook);

    void destroy() override {}

private:
    CMonitoring() = default;
    ~CMonitoring() override = default;

    mutable CCriticalSection m_oIgnoredLock;
    QSet<QString> m_setIgnored;
    std::function<void(const QString&, bool)> m_observer;
    mutable CCriticalSection m_oHookLock;
    FAddWatchHook m_fnAddWatch;
    FRemoveWatchHook m_fnRemoveWatch;
};
