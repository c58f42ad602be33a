#pragma once

// The fake catalogue with what deleting needs on top: folder memberships that removals change and counts
// follow, and one log of the catalogue calls a deletion makes, in order. Beside it, a recorder of the
// content provider's folder notifications, seen on cached folder items. Thread-safe, like the fake.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include "Items/CFolderItem.h"
#include "support/FakeProviderCatalog.h"

namespace tz::test
{
class CDeletionCatalog : public CFakeProviderCatalog
{
public:
    // The picture belongs to the album or tag: it counts in the folder and the folder is among its own.
    void addMember(quint64 nFolderId, quint64 nImageId);
    QSet<quint64> members(quint64 nFolderId) const;
    // "unlink:<folder>:<image>", "removeFolder:<id>", "remove:<id>", "keywords:<id>", "emptyCalendar",
    // "emptyTags", "addTag:<name>:<image>", "place:<folder>:<text>", in call order.
    QStringList calls() const;
    // The pictures removed while their own lock was not held by the removing thread.
    QList<quint64> removedWithoutLock() const;

    int imageCount(quint64 nFolderId) override;
    void removeFromFolder(quint64 nFolderId, quint64 nImageId) override;
    bool removeFolder(quint64 nFolderId) override;
    void writeKeywords(quint64 nImageId) override;
    void removeImage(quint64 nImageId) override;
    void removeEmptyCalendarFolders() override;
    void removeEmptyKeywords() override;
    // Tags are made on demand with ids from 500 on; a picture added to one becomes its member.
    quint64 keywordID(const QString& strName, bool bCreate) override;
    void addToKeyword(quint64 nTagId, quint64 nImageId) override;
    void setEventPlace(quint64 nEventId, const QString& strPlace) override;

private:
    void log(const QString& strCall);

    mutable QMutex m_oCallMutex;
    QMap<quint64, QSet<quint64>> m_mapMembers;
    QMap<QString, quint64> m_mapTags;
    QStringList m_lstCalls;
    QList<quint64> m_lstWithoutLock;
};

// Records the ids of the folder items it watches each time one announces a change (notifyFolder
// invalidates every cached item of the folder), from any thread.
class CNotifyRecorder
{
public:
    ~CNotifyRecorder();
    // Keeps the item cached and watches it.
    void watch(const FolderItemContainer& folder);
    QList<quint64> ids() const;
    void clear();

private:
    mutable QMutex m_oMutex;
    QList<quint64> m_lstIds;
    QList<FolderItemContainer> m_lstWatched;
    QList<QMetaObject::Connection> m_lstConnections;
};
} // namespace tz::test
