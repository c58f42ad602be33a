#pragma once

// The interface of reference-counted objects. Objects whose lifetime is shared between views, worker
// threads and caches implement it (through CAbstract) and are held by TIfaceContainer handles.
class IAbstract
{
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual int ref() = 0;
    // Only interface number 0 (IAbstract itself) is served; no reference is added.
    virtual int queryInterface(int nInterface, void** ppOut) = 0;

protected:
    virtual ~IAbstract() = default;
};
