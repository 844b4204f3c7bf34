/*
 * Wraps dlopen, dlsym and dlclose around one handle; as the Free that closes it also empties the
 * name, the next Load needs SetLibraryName first.
 */
#include "infra/util/pdll.h"

#include <dlfcn.h>

bool PDLL::SetLibraryName(LPCTSTR pszName)
{
    if (IsLoaded())
        return false;
    m_strLibraryName = pszName ? CString(pszName) : CString();
    return true;
}

void PDLL::LoadLibraryByName(LPCTSTR pszName)
{
    if (pszName)
        SetLibraryName(pszName);
    // dlopen of no name would give the program itself.
    m_hLibrary = m_strLibraryName.IsEmpty() ? nullptr : dlopen(m_strLibraryName.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool PDLL::Load()
{
    // The count rises before anything can fail, so a failed Load needs its Free too.
    if (m_nLoadCount++ != 0 || m_strLibraryName.IsEmpty())
        return false;
    LoadLibraryByName(nullptr);
    return IsLoaded();
}

bool PDLL::Free()
{
    if (m_nLoadCount == 0)
        return false;
    if (--m_nLoadCount != 0)
        return false;
    if (m_hLibrary)
        dlclose(m_hLibrary);
    m_hLibrary = nullptr;
    m_strLibraryName.Empty();
    return true;
}

PDLL::~PDLL()
{
    // A count of one makes the decrement in Free reach zero, which also closes a library that
    // LoadLibraryByName opened uncounted.
    m_nLoadCount = 1;
    PDLL::Free();
}

void* PDLL::ResolveFunction(const char* pszName)
{
    void* pFunction = m_hLibrary ? dlsym(m_hLibrary, pszName) : nullptr;
    if (!pFunction)
        m_bFunctionMissing = true;
    return pFunction;
}
