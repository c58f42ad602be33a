#pragma once

// Base of objects that must never be copied.
class CUncopyable
{
public:
    CUncopyable() = default;
    virtual ~CUncopyable() = default;
    CUncopyable(const CUncopyable&) = delete;
    CUncopyable& operator=(const CUncopyable&) = delete;
};
