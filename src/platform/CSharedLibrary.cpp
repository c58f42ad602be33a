#include "CSharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

CSharedLibrary::~CSharedLibrary()
{
    unload();
}

bool CSharedLibrary::load(const QString& strPath)
{
    unload();
    m_strError.clear();
    if (strPath.isEmpty())
    {
        m_strError = QStringLiteral("empty library path");
        return false;
    }
    // RTLD_LOCAL keeps the engine's names out of the global scope: a second copy linked by a plug-in
    // cannot capture our calls.
    m_pHandle = dlopen(QFile::encodeName(strPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle)
    {
        const char* szError = dlerror();
        m_strError = szError ? QString::fromLocal8Bit(szError) : QStringLiteral("cannot load library");
        return false;
    }
    return true;
}

void CSharedLibrary::unload()
{
    if (m_pHandle)
        dlclose(m_pHandle);
    m_pHandle = nullptr;
}

void* CSharedLibrary::symbol(const char* szName) const
{
    if (!m_pHandle || !szName)
        return nullptr;
    return dlsym(m_pHandle, szName);
}
