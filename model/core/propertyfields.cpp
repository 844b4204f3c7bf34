/*
 * Runs a kind's field table in either direction between an object and a property list. WriteFields
 * and ReadFields go through the rows in order, build each key from prefix and name, and let the
 * row's type choose how the member is converted; custom rows hand over to the kind's own
 * functions. WriteText and ReadText wrap the same two loops around a property list of their own.
 * Objects are passed as untyped pointers, so the table must belong to the object's actual class.
 */
#include "model/core/propertyfields.h"

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "tevcmn/propertylist.h"

namespace propertyfields {

namespace {

// The name as it stands without a prefix, so that the common case makes no string.
class CKey {
public:
    // With prefix "Home" and name "City" the key is "HomeCity"; a null or empty prefix leaves the
    // caller's name in use. The pointer may lead into m_strKey, so the result is valid only as
    // long as this object lives.
    CKey(LPCTSTR pszPrefix, LPCTSTR pszName) : m_pszName(pszName)
    {
        if (pszPrefix && *pszPrefix) {
            m_strKey = CString(pszPrefix) + pszName;
            m_pszName = m_strKey.GetString();
        }
    }
    operator LPCTSTR() const { return m_pszName; }

private:
    CString m_strKey;
    LPCTSTR m_pszName;
};

// The cast is unchecked: TMember must be the type that the row's eType stands for. Custom rows
// have no pfnMember and must not come here.
template <class TMember>
TMember& At(const SField& field, void* pObject)
{
    return *static_cast<TMember*>(field.pfnMember(pObject));
}

}  // namespace

void WriteFields(CPropertyList& list, const void* pObject, const SField* pFields, size_t nCount, LPCTSTR pszPrefix)
{
    // The accessors hand out the member's address; writing only reads through it.
    void* pMutable = const_cast<void*>(pObject);
    for (size_t i = 0; i < nCount; ++i) {
        const SField& field = pFields[i];
        const CKey key(pszPrefix, field.pszName);
        switch (field.eType) {
        case EType::Bool:
            list.SetProperty(key, At<bool>(field, pMutable));
            break;
        // Both short forms are written alike; they differ only in reading.
        case EType::Short:
        case EType::ShortViaLong:
            list.SetProperty(key, static_cast<int32_t>(At<SHORT>(field, pMutable)));
            break;
        case EType::Long:
            list.SetProperty(key, static_cast<int32_t>(At<LONG>(field, pMutable)));
            break;
        case EType::Int64:
            list.SetProperty(key, static_cast<int64_t>(At<LONGLONG>(field, pMutable)));
            break;
        case EType::Double:
            list.SetProperty(key, At<double>(field, pMutable));
            break;
        case EType::String:
            list.SetProperty(key, At<CString>(field, pMutable));
            break;
        case EType::DateTime:
            list.SetProperty(key, At<COleDateTime>(field, pMutable));
            break;
        case EType::Custom:
            // Called without a null test, so a custom row must have a writer; only its reader may
            // be null.
            field.pfnWrite(list, key, pObject);
            break;
        }
    }
}

void ReadFields(const CPropertyList& list, void* pObject, const SField* pFields, size_t nCount, LPCTSTR pszPrefix)
{
    for (size_t i = 0; i < nCount; ++i) {
        const SField& field = pFields[i];
        const CKey key(pszPrefix, field.pszName);
        switch (field.eType) {
        case EType::Bool:
            // The result is not needed, here or in the other plain rows: on failure the member
            // keeps its value.
            list.GetProperty(key, At<bool>(field, pObject));
            break;
        case EType::Short:
            list.GetProperty(key, At<SHORT>(field, pObject));
            break;
        // Read into a 32-bit local first, so a number too large for the member is still taken and
        // cut to its low 16 bits: 70000 becomes 4464. The Short row would leave the member alone
        // instead.
        case EType::ShortViaLong: {
            int32_t nValue = 0;
            if (list.GetProperty(key, nValue))
                At<SHORT>(field, pObject) = static_cast<SHORT>(nValue);
            break;
        }
        case EType::Long:
            list.GetProperty(key, At<LONG>(field, pObject));
            break;
        case EType::Int64:
            list.GetProperty(key, At<LONGLONG>(field, pObject));
            break;
        case EType::Double:
            list.GetProperty(key, At<double>(field, pObject));
            break;
        case EType::String:
            list.GetProperty(key, At<CString>(field, pObject));
            break;
        case EType::DateTime:
            list.GetProperty(key, At<COleDateTime>(field, pObject));
            break;
        case EType::Custom:
            if (field.pfnRead)
                field.pfnRead(list, key, pObject);
            break;
        }
    }
}

void SetValue(CPropertyList& list, LPCTSTR pszKey, const CString& strValue)
{
    list.SetProperty(pszKey, strValue);
}

void SetValue(CPropertyList& list, LPCTSTR pszKey, LONG nValue)
{
    // The cast picks the 32-bit overload explicitly, as WriteFields does for its Long rows, so
    // both write a number in the same form.
    list.SetProperty(pszKey, static_cast<int32_t>(nValue));
}

CString GetString(const CPropertyList& list, LPCTSTR pszKey)
{
    return list.GetPropertyString(pszKey, u"");
}

LONG GetLong(const CPropertyList& list, LPCTSTR pszKey, LONG nDefault)
{
    return list.GetPropertyLong(pszKey, nDefault);
}

CString WriteText(const void* pObject, const SField* pFields, size_t nCount)
{
    CPropertyList list;
    WriteFields(list, pObject, pFields, nCount, u"");
    return list.GetString();
}

void ReadText(const CString& strText, void* pObject, const SField* pFields, size_t nCount)
{
    // The temporary list lives until the end of the full expression, and so for the whole of
    // ReadFields. The empty prefix matches the one in WriteText, so the keys agree.
    ReadFields(CPropertyList(strText), pObject, pFields, nCount, u"");
}

}  // namespace propertyfields
