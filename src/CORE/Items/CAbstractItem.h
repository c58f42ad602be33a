#pragma once

// The common base of the in-memory objects of catalogue rows (CFolderItem, CImageItem). Views ask an item
// for its name, path, metadata and dates; the item fetches each text lazily from the content provider,
// keeps it until invalidate(), writes changes back through the provider and announces every change with
// signal_ItemUpdated(). Only the content provider creates items, so every handle to one row (one folder
// under one parent) reaches the same object.
//
// Items live on the GUI thread but are read and written from the task runner's workers: the text caches
// are guarded by the recursive item lock, so an item may call its own virtual operations while holding
// it. signal_ItemUpdated() is often emitted on a worker thread; receivers connect queued.

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include "QLM.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

class CAbstractItem : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    // The QObject parent is not used: an item's life follows its handles.
    CAbstractItem(quint64 nId, bool bFolder, QObject* pParent = nullptr);
    ~CAbstractItem() override = default;

    quint64 id() const { return m_nId; }
    bool isFolder() const { return m_bFolder; }

    // The full path or the short name; an empty answer is not remembered, so the next call asks again.
    virtual QString name(bool bFullPath);
    // The text of one metadata field (QLM::METADATA_FIELDS); "" for a field the row lacks.
    virtual QString metadata(int nKey);
    // Forgets every cached text and emits signal_ItemUpdated(), even when nothing was cached.
    virtual void invalidate();
    // Fills the metadata map; called with the item lock held.
    virtual void loadMetadata() = 0;

    // Kind 0 created (field 26), 1 modified (27), 2 taken (25); any other kind is a null date.
    QDateTime dateTime(int nKind);

    void rename(const QString& strNewName);
    // An empty value removes the field (from the cache when it is loaded, and from the catalogue).
    void setMetadata(int nKey, const QString& strValue);
    // The short name only, for the provider while it builds items.
    void setCachedName(const QString& strName);
    // Fills the text slots still empty with what the provider read for many items at once.
    void seedCachedTexts(const QString& strName, const QString& strFullPath);

    // A FILETIME number split into calendar fields without any time-zone conversion; null for a negative
    // number.
    static QDateTime fileTimeToDateTime(qint64 nFileTime);

signals:
    void signal_ItemUpdated();

protected:
    // What invalidate() forgets, with the item lock held by the caller; announces nothing.
    void forgetCachedTexts();

    QString m_strFullPath;
    QString m_strName;
    QMap<int, QString> m_mapMetadata;
    QMap<int, QDateTime> m_mapDates;
    // Guards what a subclass caches besides the texts (a folder's children and picture count).
    QMutex m_oSubclassLock;
    mutable QRecursiveMutex m_oItemLock;
    bool m_bFolder;
    quint64 m_nId;
};

using AbstractItemContainer = TIfaceContainer<CAbstractItem>;
