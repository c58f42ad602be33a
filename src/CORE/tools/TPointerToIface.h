#pragma once

// Wraps a heap value of any type as a reference-counted object, so that it can travel where an
// IAbstract is expected (the command bus passes strings this way). Owns the value.

#include "tools/CAbstract.h"
#include "tools/CUncopyable.h"

template <class T>
class TPointerToIface : public CAbstract, public CUncopyable
{
public:
    explicit TPointerToIface(T* pValue, bool bArray = false) : m_pValue(pValue), m_bArray(bArray) {}
    ~TPointerToIface() override
    {
        if (m_bArray)
            delete[] m_pValue;
        else
            delete m_pValue;
        m_pValue = nullptr;
    }

    T* value() const { return m_pValue; }
    bool isArray() const { return m_bArray; }

private:
    T* m_pValue;
    bool m_bArray;
};
