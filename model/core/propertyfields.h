// Field tables of the property-list forms: a kind declares each property once (name, member, value form)
// and its writer and reader both run the table, so the two cannot drift apart. A property that is more
// than a member written in its own form (a reference checked on writing, a nested text, a value read back
// through a setter) is a custom row: two functions of the kind's own beside the table.
//
// A kind keeps its table as a static member array, defined in its .cpp where the rows may name its
// private members: `static const propertyfields::SField s_arrPropertyFields[];` in the class.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/cstring.h"
#include "platform/types.h"

class COleDateTime;
class CPropertyList;

namespace propertyfields {

// The member's type decides how its value is written and read.
enum class EType : BYTE {
    Bool,
    Short,         // written as a 32-bit number, read as a 16-bit one (a value out of range is left alone)
    ShortViaLong,  // written and read as a 32-bit number, narrowed on reading
    Long,
    Int64,
    Double,
    String,
    DateTime,
    Custom,
};

using PFNMEMBER = void* (*)(void* pObject);
using PFNWRITE = void (*)(CPropertyList& list, LPCTSTR pszKey, const void* pObject);
using PFNREAD = void (*)(const CPropertyList& list, LPCTSTR pszKey, void* pObject);

struct SField {
    LPCTSTR pszName;
    EType eType;
    PFNMEMBER pfnMember;  // every type but Custom
    PFNWRITE pfnWrite;    // Custom
    PFNREAD pfnRead;      // Custom; null: the reader leaves the property alone
};

template <class T, auto pMember>
void* MemberOf(void* pObject)
{
    return &(static_cast<T*>(pObject)->*pMember);
}

template <class TMember>
constexpr EType TypeOf()
{
    if constexpr (std::is_same_v<TMember, bool>)
        return EType::Bool;
    else if constexpr (std::is_same_v<TMember, SHORT>)
        return EType::Short;
    else if constexpr (std::is_same_v<TMember, LONG>)
        return EType::Long;
    else if constexpr (std::is_same_v<TMember, LONGLONG>)
        return EType::Int64;
    else if constexpr (std::is_same_v<TMember, double>)
        return EType::Double;
    else if constexpr (std::is_same_v<TMember, CString>)
        return EType::String;
    else if constexpr (std::is_same_v<TMember, COleDateTime>)
        return EType::DateTime;
    else
        static_assert(sizeof(TMember) == 0, "no plain row for this member type: write a custom row");
}

// A member written and read in its type's form.
template <class T, auto pMember>
constexpr SField Field(LPCTSTR pszName)
{
    using TMember = std::remove_cvref_t<decltype(static_cast<T*>(nullptr)->*pMember)>;
    return {pszName, TypeOf<TMember>(), &MemberOf<T, pMember>, nullptr, nullptr};
}

template <class T, auto pOuter, auto pInner>
void* MemberIn(void* pObject)
{
    return &(static_cast<T*>(pObject)->*pOuter.*pInner);
}

// A member of a member.
template <class T, auto pOuter, auto pInner>
constexpr SField Field(LPCTSTR pszName)
{
    using TMember = std::remove_cvref_t<decltype(static_cast<T*>(nullptr)->*pOuter.*pInner)>;
    return {pszName, TypeOf<TMember>(), &MemberIn<T, pOuter, pInner>, nullptr, nullptr};
}

// A 16-bit member that the reader takes as a 32-bit number and narrows.
template <class T, auto pMember>
constexpr SField ShortViaLong(LPCTSTR pszName)
{
    using TMember = std::remove_cvref_t<decltype(static_cast<T*>(nullptr)->*pMember)>;
    static_assert(std::is_same_v<TMember, SHORT>);
    return {pszName, EType::ShortViaLong, &MemberOf<T, pMember>, nullptr, nullptr};
}

constexpr SField Custom(LPCTSTR pszName, PFNWRITE pfnWrite, PFNREAD pfnRead)
{
    return {pszName, EType::Custom, nullptr, pfnWrite, pfnRead};
}

// The object in a custom row's functions.
template <class T>
const T& Self(const void* pObject)
{
    return *static_cast<const T*>(pObject);
}

template <class T>
T& Self(void* pObject)
{
    return *static_cast<T*>(pObject);
}

// What the row templates below call, so that this header needs no property list.
void SetValue(CPropertyList& list, LPCTSTR pszKey, const CString& strValue);
void SetValue(CPropertyList& list, LPCTSTR pszKey, LONG nValue);
// The empty text when absent.
CString GetString(const CPropertyList& list, LPCTSTR pszKey);
LONG GetLong(const CPropertyList& list, LPCTSTR pszKey, LONG nDefault);

// A member with a text form of its own (ToString, FromString); an absent property reads as the empty text.
template <class T, auto pMember>
constexpr SField TextForm(LPCTSTR pszName)
{
    return Custom(
        pszName,
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            SetValue(list, pszKey, (Self<T>(p).*pMember).ToString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            (Self<T>(p).*pMember).FromString(GetString(list, pszKey));
        });
}

// A value the kind writes and reads as a text through two functions of its own; an absent property reads
// as the empty text.
template <class T, auto pfnGet, auto pfnSet>
constexpr SField TextAccessors(LPCTSTR pszName)
{
    return Custom(
        pszName,
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) { SetValue(list, pszKey, (Self<T>(p).*pfnGet)()); },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) { (Self<T>(p).*pfnSet)(GetString(list, pszKey)); });
}

// The rows in order, each name after the prefix.
void WriteFields(CPropertyList& list, const void* pObject, const SField* pFields, size_t nCount, LPCTSTR pszPrefix);
// A property that is absent or does not convert leaves its member as it was (custom rows decide for
// themselves).
void ReadFields(const CPropertyList& list, void* pObject, const SField* pFields, size_t nCount, LPCTSTR pszPrefix);

// The rows as a text of their own.
CString WriteText(const void* pObject, const SField* pFields, size_t nCount);
void ReadText(const CString& strText, void* pObject, const SField* pFields, size_t nCount);

template <class T, size_t N>
CString Text(const T& object, const SField (&arrFields)[N])
{
    return WriteText(&object, arrFields, N);
}

template <class T, size_t N>
void FromText(const CString& strText, T& object, const SField (&arrFields)[N])
{
    ReadText(strText, &object, arrFields, N);
}

template <class T, size_t N>
void Write(CPropertyList& list, const T& object, const SField (&arrFields)[N], LPCTSTR pszPrefix = u"")
{
    WriteFields(list, &object, arrFields, N, pszPrefix);
}

template <class T, size_t N>
void Read(const CPropertyList& list, T& object, const SField (&arrFields)[N], LPCTSTR pszPrefix = u"")
{
    ReadFields(list, &object, arrFields, N, pszPrefix);
}

}  // namespace propertyfields
