#pragma once

// The intrusive handle over an IAbstract object: copying adds a reference, destruction releases it.
// Not thread-safe itself: each thread works on its own copies.

#include "tools/CLogger.h"

template <class T>
class TIfaceContainer
{
public:
    TIfaceContainer(T* pIface = nullptr, bool bAddRef = true) : m_pIface(pIface)
    {
        if (bAddRef && m_pIface)
            m_pIface->addRef();
    }
    TIfaceContainer(const TIfaceContainer& other) : m_pIface(other.m_pIface)
    {
        if (m_pIface)
            m_pIface->addRef();
    }
    template <class U>
    TIfaceContainer(const TIfaceContainer<U>& other) : m_pIface(other.getIface())
    {
        if (m_pIface)
            m_pIface->addRef();
    }
    ~TIfaceContainer()
    {
        if (m_pIface)
            m_pIface->release();
        m_pIface = nullptr;
    }

    // The new object gains its reference before the old one loses its own: self-assignment is safe.
    TIfaceContainer& operator=(T* pIface)
    {
        if (pIface)
            pIface->addRef();
        T* pOld = m_pIface;
        m_pIface = pIface;
        if (pOld)
            pOld->release();
        return *this;
    }
    TIfaceContainer& operator=(const TIfaceContainer& other) { return operator=(other.m_pIface); }

    T* operator->()
    {
        ASSERT(m_pIface);
        return m_pIface;
    }
    const T* operator->() const
    {
        ASSERT(m_pIface);
        return m_pIface;
    }

    bool isEmpty() const { return m_pIface == nullptr; }
    T* getIface() const { return m_pIface; }

    bool operator==(const TIfaceContainer& other) const { return m_pIface == other.m_pIface; }
    bool operator!=(const TIfaceContainer& other) const { return m_pIface != other.m_pIface; }

private:
    T* m_pIface;
};
