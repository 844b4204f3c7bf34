/*
 * Answers whether the calling thread holds a record's lock, and logs lookups made with a wrong id.
 * The lock questions compare the thread's id with the owners that the lock reports.
 * CObjectMap::Get calls ReportWrongId, which logs the shortened class name, the id and a stack
 * trace.
 */
#include "model/registry/objectmap.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string_view>

#include "infra/threads/stackwalker.h"
#include "model/core/qxsharedapp.h"
#include "platform/msgloop.h"

bool CLockObject::IsLockedByCurrentThread(bool& bIsWriter) const
{
    bIsWriter = false;
    DWORD dwWriter = 0;
    CArray<DWORD, DWORD> arrReaders;
    if (!m_lock.GetLockOwners(dwWriter, arrReaders))
        return false;
    const DWORD dwMe = GetCurrentThreadId();
    // Readers are checked first, so a thread listed as both reader and writer is answered as a
    // reader.
    for (INT_PTR i = 0; i < arrReaders.GetSize(); ++i) {
        if (arrReaders[i] == dwMe)
            return true;
    }
    bIsWriter = dwWriter == dwMe;
    return bIsWriter;
}

bool CLockObject::IsReadLockedByCurrentThread() const
{
    bool bIsWriter = false;
    return IsLockedByCurrentThread(bIsWriter) && !bIsWriter;
}

namespace objectmap {

namespace {
// The record's class name as written in the source, without namespaces or template arguments.
CString ClassName(const std::type_info& type)
{
    int nStatus = 0;
    char* pszDemangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &nStatus);
    std::string_view svName = nStatus == 0 && pszDemangled != nullptr ? pszDemangled : type.name();
    // Cutting at '<' comes first: in "a::Box<b::Item>" the last "::" lies inside the argument, and
    // only after the cut does the search yield "Box".
    svName = svName.substr(0, svName.find('<'));
    size_t nColon = svName.rfind("::");
    if (nColon != std::string_view::npos)
        svName.remove_prefix(nColon + 2);
    CString strName = CString::FromUtf8(svName);
    // svName may point into this buffer, so the conversion has to come before the free.
    std::free(pszDemangled);
    return strName;
}
}  // namespace

void ReportWrongId(const std::type_info& type, LONG nId)
{
    CQxSharedApp* pApp = GetSharedApp();
    if (pApp == nullptr)
        return;
    StackWalker walker(StackWalker::OptionsAll);
    CString strText;
    strText.Format(u"Trying to get a(n) %s with wrong ID (%ld) in map !!!\n\tStack Trace:\n%s\n", ClassName(type), nId,
                   walker.GetStackTrace(u"\t\t", 10, GetCurrentThreadId()));
    pApp->LogSharedError(u"%s", strText);
}

}  // namespace objectmap
