#pragma once

// The program's cost-limited least-recently-used cache of reference-counted objects, safe to use from
// several threads: the content provider's folder-item and picture-item caches and the decoded-picture
// cache are instances of it. It keeps handles, so an object dropped from the cache stays alive while
// anybody else holds it; only the cache's own reference goes.
//
// Every public operation takes the cache's recursive lock, so an eviction hook may reach another cache,
// or this one, from inside a trim. With notification on, each key that trimming pushes out is announced
// to the hook of its key type (picture ids: g_notifyImageChanged; other keys: nothing).

#include <QHash>
#include <QList>
#include <QRecursiveMutex>

#include "Cache/CacheHooks.h"
#include "tools/TIfaceContainer.h"

template <class Key> struct TSafeCacheEvictionHook
{
    static void evicted(const Key&) {}
};

template <> struct TSafeCacheEvictionHook<quint64>
{
    static void evicted(const quint64& nImageId) { g_notifyImageChanged(nImageId); }
};

template <class Key, class T> class TSafeCache
{
public:
    // Every owner starts at 100 and sets its real limit right after with setMaxCost.
    explicit TSafeCache(int nMaxCost = 100, bool bNotify = false) : m_nMaxCost(nMaxCost), m_bNotify(bNotify) {}
    ~TSafeCache() { clear(); }
    TSafeCache(const TSafeCache&) = delete;
    TSafeCache& operator=(const TSafeCache&) = delete;

    void setMaxCost(int nMaxCost)
    {
        QMutexLocker locker(&m_oLock);
        m_nMaxCost = nMaxCost;
        trim(nMaxCost);
    }
    int maxCost() const
    {
        QMutexLocker locker(&m_oLock);
        return m_nMaxCost;
    }
    qint64 totalCost() const
    {
        QMutexLocker locker(&m_oLock);
        return m_nTotalCost;
    }
    int count() const
    {
        QMutexLocker locker(&m_oLock);
        return int(m_hashNodes.size());
    }
    void setNotify(bool bNotify)
    {
        QMutexLocker locker(&m_oLock);
        m_bNotify = bNotify;
    }

    // Replaces any entry of the key. A cost above the maximum stores nothing (false); otherwise older
    // entries are trimmed to make room and the new one becomes the most recent.
    bool insert(const Key& key, const TIfaceContainer<T>& value, int nCost)
    {
        QMutexLocker locker(&m_oLock);
        remove(key);
        if (nCost > m_nMaxCost)
            return false;
        // Trimmed before the new entry is linked: the entry in front until now may still be pushed out.
        trim(qint64(m_nMaxCost) - nCost);
        auto* pNode = new SNode{key, value, nCost, nullptr, nullptr};
        m_hashNodes.insert(key, pNode);
        m_nTotalCost += nCost;
        linkFront(pNode);
        return true;
    }

    // Enters the value only when nothing is stored under the key, and answers what the cache holds then:
    // the earlier entry when there was one (it becomes the most recent), else the value. Two threads that
    // made an object for one key at the same time thus both go on with one shared object.
    TIfaceContainer<T> insertIfAbsent(const Key& key, const TIfaceContainer<T>& value, int nCost)
    {
        QMutexLocker locker(&m_oLock);
        if (m_hashNodes.contains(key))
            return object(key);
        insert(key, value, nCost);
        return value;
    }

    // A copy of the stored handle, empty when the key is absent; a hit becomes the most recent entry.
    TIfaceContainer<T> object(const Key& key)
    {
        QMutexLocker locker(&m_oLock);
        SNode* pNode = m_hashNodes.value(key, nullptr);
        if (!pNode)
            return TIfaceContainer<T>();
        if (pNode != m_pFirst)
        {
            detach(pNode);
            linkFront(pNode);
        }
        return pNode->value;
    }

    bool remove(const Key& key)
    {
        QMutexLocker locker(&m_oLock);
        SNode* pNode = m_hashNodes.value(key, nullptr);
        if (!pNode)
            return false;
        unlink(pNode);
        return true;
    }

    void clear()
    {
        QMutexLocker locker(&m_oLock);
        const QHash<Key, SNode*> hashNodes = std::exchange(m_hashNodes, {});
        m_pFirst = nullptr;
        m_pLast = nullptr;
        m_nTotalCost = 0;
        qDeleteAll(hashNodes);
    }

    // The keys from the most to the least recently used.
    QList<Key> keys() const
    {
        QMutexLocker locker(&m_oLock);
        QList<Key> lstKeys;
        for (const SNode* pNode = m_pFirst; pNode; pNode = pNode->pNext)
            lstKeys << pNode->key;
        return lstKeys;
    }

private:
    // Heap nodes, so that their addresses stay put however the hash moves its own storage.
    struct SNode
    {
        Key key;
        TIfaceContainer<T> value;
        int nCost;
        SNode* pPrev; // towards the most recent
        SNode* pNext; // towards the least recent
    };

    void linkFront(SNode* pNode)
    {
        pNode->pPrev = nullptr;
        pNode->pNext = m_pFirst;
        if (m_pFirst)
            m_pFirst->pPrev = pNode;
        m_pFirst = pNode;
        if (!m_pLast)
            m_pLast = pNode;
    }

    // Takes the node out of the list only.
    void detach(SNode* pNode)
    {
        if (pNode->pPrev)
            pNode->pPrev->pNext = pNode->pNext;
        if (pNode->pNext)
            pNode->pNext->pPrev = pNode->pPrev;
        if (m_pLast == pNode)
            m_pLast = pNode->pPrev;
        if (m_pFirst == pNode)
            m_pFirst = pNode->pNext;
        pNode->pPrev = nullptr;
        pNode->pNext = nullptr;
    }

    // Takes the node out of the list and the hash and releases the cache's reference.
    void unlink(SNode* pNode)
    {
        detach(pNode);
        m_nTotalCost -= pNode->nCost;
        m_hashNodes.remove(pNode->key);
        delete pNode;
    }

    // Evicts from the least recent end until the total is within nLimit; the most recent entry is never
    // evicted here, even when it alone exceeds the limit. The hook may use the cache, so the end of the
    // list is read afresh after every eviction.
    void trim(qint64 nLimit)
    {
        while (m_nTotalCost > nLimit && m_pLast && m_pLast != m_pFirst)
        {
            const Key key = m_pLast->key;
            unlink(m_pLast);
            if (m_bNotify)
                TSafeCacheEvictionHook<Key>::evicted(key);
        }
    }

    SNode* m_pFirst = nullptr;
    SNode* m_pLast = nullptr;
    QHash<Key, SNode*> m_hashNodes;
    int m_nMaxCost;
    qint64 m_nTotalCost = 0;
    bool m_bNotify;
    mutable QRecursiveMutex m_oLock;
};
