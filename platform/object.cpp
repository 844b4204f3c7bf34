/*
 * Keeps one process-wide map from class name to CRuntimeClass record, and serves lookup and
 * creation by name from it. Records enter through AFX_CLASSINIT constructors, and FromName reads
 * the map under the same mutex; the wide overload narrows its name and calls the narrow one.
 * IsDerivedFrom does not touch the map: it follows the m_pBaseClass pointers and so takes no lock.
 */
#include "platform/object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/debug.h"

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

namespace {
struct CClassRegistry {
    std::mutex m_mutex;
    // The transparent comparator lets find() compare a string_view with the keys, so a lookup
    // builds no temporary std::string.
    std::map<std::string, CRuntimeClass*, std::less<>> m_mapClasses;
};

// Function-local so that registration from any translation unit's static initialisers is safe.
CClassRegistry& ClassRegistry()
{
    static CClassRegistry registry;
    return registry;
}

const AFX_CLASSINIT s_initCObject(&CObject::classCObject);
}  // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    CClassRegistry& reg = ClassRegistry();
    std::lock_guard lock(reg.m_mutex);
    bool bInserted = reg.m_mapClasses.emplace(pNewClass->m_lpszClassName, pNewClass).second;
    ASSERT(bInserted);  // two classes with one name: the first one stays
    (void)bInserted;
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at the class itself, so a class counts as derived from itself. A null
    // pBaseClass gives FALSE, because the loop ends before null is compared.
    for (const CRuntimeClass* pClass = this; pClass; pClass = pClass->m_pBaseClass)
        if (pClass == pBaseClass) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName) return nullptr;
    CClassRegistry& reg = ClassRegistry();
    std::lock_guard lock(reg.m_mutex);
    auto it = reg.m_mapClasses.find(std::string_view(lpszClassName));
    return it == reg.m_mapClasses.end() ? nullptr : it->second;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR lpszClassName)
{
    if (!lpszClassName) return nullptr;
    // Class names are ASCII identifiers; any other unit cannot match.
    std::string strName;
    for (; *lpszClassName; ++lpszClassName) {
        if (*lpszClassName > 0x7F) return nullptr;
        strName += static_cast<char>(*lpszClassName);
    }
    return FromName(strName.c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    CRuntimeClass* pClass = FromName(lpszClassName);
    return pClass ? pClass->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCWSTR lpszClassName)
{
    CRuntimeClass* pClass = FromName(lpszClassName);
    return pClass ? pClass->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// GetRuntimeClass is virtual, so the walk starts at the object's own class record and not at
// CObject's.
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

void CObject::Serialize(CArchive&) {}
