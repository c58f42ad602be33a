#pragma once

// A shared library loaded at run time and the addresses of its exported names. The catalogue loads the
// SQLite engine through it, so that a missing or unsuitable engine is a result code and not a start-up
// failure of the dynamic linker. Not thread-safe by itself: its owner loads and unloads it.

#include <QString>

class CSharedLibrary
{
public:
    CSharedLibrary() = default;
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // A file name without a folder is looked up the way the system linker does; true when loaded.
    bool load(const QString& strPath);
    void unload();
    bool isLoaded() const { return m_pHandle != nullptr; }

    // Null when the library is not loaded or does not export the name itself or through its dependencies.
    void* symbol(const char* szName) const;

    // The loader's explanation of the last failure.
    QString errorString() const { return m_strError; }

private:
    void* m_pHandle = nullptr;
    QString m_strError;
};
