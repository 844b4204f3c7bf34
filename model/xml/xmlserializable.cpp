// Declarations, element names, the typed value operations and text escaping.
#include "model/xml/xmlserializable.h"

#include <algorithm>
#include <cmath>

#include "infra/xml/xmlescape.h"
#include "model/core/sametime.h"
#include "model/registry/atomicsharedptr.h"
#include "model/xml/xmlvaluetext.h"
#include "model/xml/xmlentrycache.h"
#include "platform/carray.h"
#include "platform/debug.h"
#include "platform/oledatetime.h"
#include "platform/textcase.h"

// Creation through the runtime class needs a default constructor and a class that is not abstract,
// so the overridable methods below have fallback bodies instead of being pure.
IMPLEMENT_DYNCREATE(CXmlSerializable, CObject)

namespace {

// Dates and spans closer than half a second are equal.
constexpr double c_dHalfSecondInDays = 1.0 / 172800.0;

// The cast is unchecked: T must be exactly the type the member was declared with, and m_pMember
// must not be null. Entries of custom attributes carry no member pointer and cannot be used here.
template <class T>
const T& Member(const CXmlAttributeSerializationEntry* pEntry)
{
    return *static_cast<const T*>(pEntry->m_pMember);
}

// Writing through a const entry works because the entry only holds the pointer; the declaring
// helpers cast the const away from the member's address when they make the entry.
template <class T>
T& MutableMember(const CXmlAttributeSerializationEntry* pEntry)
{
    return *static_cast<T*>(pEntry->m_pMember);
}

// Every writer but WriteXmlLongAlways leaves out a member whose has-value flag is false.
bool IsAbsent(const CXmlAttributeSerializationEntry* pEntry)
{
    // An entry without a flag pointer counts as present, so a member declared without a flag is
    // written whatever its value.
    return pEntry->m_pHasValue && !*pEntry->m_pHasValue;
}

// The readers only raise the flag and nothing here lowers it, so an object that is loaded a second
// time keeps flags set by the first load.
void MarkPresent(const CXmlAttributeSerializationEntry* pEntry)
{
    if (pEntry->m_pHasValue)
        *pEntry->m_pHasValue = true;
}

// The value goes out as it is, so this is only for text that cannot contain markup characters,
// such as numbers, dates and booleans. The trailing blank separates it from the next attribute, as
// in Id="5" followed by a space.
void AppendAttribute(CString& strOut, const CString& strName, const CString& strValue)
{
    std::u16string& out = strOut.str();
    out += strName.str();
    out += u"=\"";
    out += strValue.str();
    out += u"\" ";
}

// For free text: a quote or an ampersand in the value would otherwise end the attribute early or
// be read as an entity. ReadXmlString undoes the escaping.
void AppendEscapedAttribute(CString& strOut, const CString& strName, const CString& strValue)
{
    std::u16string& out = strOut.str();
    out += strName.str();
    out += u"=\"";
    XmlEscapeAppend(out, strValue.view());
    out += u"\" ";
}

// Digits go straight into the output buffer without a temporary string. LONG, int and SHORT
// members all pass through here, the last widened to 32 bits.
void AppendNumber(CString& strOut, const CString& strName, int32_t nValue)
{
    std::u16string& out = strOut.str();
    out += strName.str();
    out += u"=\"";
    xmlvalue::AppendInteger(out, nValue);
    out += u"\" ";
}

// A span that is not valid becomes empty text, which TextToSpan turns back into a null span. Half
// a day is 0.5 * 86400 and is written as 43200.
CString SpanToText(const COleDateTimeSpan& span)
{
    if (span.GetStatus() != COleDateTimeSpan::valid)
        return CString();
    // Whole seconds, halves away from zero; written as an integer so the reader takes it back whole.
    double dSeconds = std::round(static_cast<double>(span) * 86400.0);
    CString str;
    xmlvalue::AppendInteger(str.str(), static_cast<int64_t>(dSeconds));
    return str;
}

COleDateTimeSpan TextToSpan(const CString& strValue)
{
    COleDateTimeSpan span;
    if (strValue.IsEmpty()) {
        span.SetStatus(COleDateTimeSpan::null);
        return span;
    }
    // The whole number is passed as seconds and carried into larger units by the span: 90061
    // becomes one day, one hour, one minute and one second.
    span.SetDateTimeSpan(0, 0, 0, xmlvalue::ToLong(strValue));
    return span;
}

// Empty text counts as a zero date too. The form with milliseconds is accepted only on request,
// because the plain and the shared date writers put out different zero texts.
bool IsZeroDateText(const CString& strValue, bool bWithMilliseconds)
{
    return strValue.IsEmpty() || strValue == u"0001-01-01T00:00:00" ||
           (bWithMilliseconds && strValue == u"0001-01-01T00:00:00.000");
}


// Statuses must agree first. Two null spans are equal, but two invalid ones are not, since neither
// has a value to compare.
bool EqualSpans(const COleDateTimeSpan& a, const COleDateTimeSpan& b)
{
    if (a.GetStatus() != b.GetStatus())
        return false;
    if (a.GetStatus() == COleDateTimeSpan::null)
        return true;
    if (a.GetStatus() != COleDateTimeSpan::valid)
        return false;
    // The tolerance makes this no true equivalence: 10.0 s equals 10.4 s and 10.4 s equals 10.8 s,
    // yet 10.0 s and 10.8 s differ. Do not use it to sort or group.
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < c_dHalfSecondInDays;
}

// A null pointer equals only another null pointer. A null string pointer and a pointer to an empty
// string therefore differ, although both are written as empty text.
template <class T>
bool EqualShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b, bool (*pfnEqual)(const T&, const T&))
{
    if (!a || !b)
        return !a && !b;
    return pfnEqual(*a, *b);
}

}  // namespace

// A less-than on names that ignores case: "Key" and "KEY" are equivalent because neither is less
// than the other, and a name sorts before any longer name it begins.
bool CompareCaseInsensitive::operator()(std::u16string_view a, std::u16string_view b) const
{
    // ASCII names are compared here; the first unit beyond ASCII hands the rest to the general mapping.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t chA = a[i], chB = b[i];
        // The units before i have already compared equal, so the tails alone decide the order.
        if (chA >= 0x80 || chB >= 0x80)
            return CompareNoCase16(a.substr(i), b.substr(i)) < 0;
        // Folding goes to lower case, which settles where the characters between 'Z' and 'a' sort:
        // '_' (0x5F) comes before every letter, as 'a' is 0x61.
        if (chA >= u'A' && chA <= u'Z')
            chA = static_cast<char16_t>(chA + 32);
        if (chB >= u'A' && chB <= u'Z')
            chB = static_cast<char16_t>(chB + 32);
        if (chA != chB)
            return chA < chB;
    }
    return a.size() < b.size();
}

// Only the base part is copied. The instance element name m_strXmlName is not taken over, so a
// copy does not inherit a name set on the original for one particular write.
CXmlSerializable::CXmlSerializable(const CXmlSerializable& other) : CObject(other) {}

// The target keeps its own m_strXmlName; as in the copy constructor, the name belongs to the
// instance and not to its value.
CXmlSerializable& CXmlSerializable::operator=(const CXmlSerializable& other)
{
    CObject::operator=(other);
    return *this;
}

// Without an override an object does not even equal itself. A custom block serializer that lacks
// one is therefore written in full into each difference text.
bool CXmlSerializable::IsEqual(const CXmlSerializable* pOther) const
{
    (void)pOther;
    return false;
}

// The base declares nothing. An override must accept null for either map, and may run twice for
// one object: once to record its declarations and once more to build the entries. It must have no
// side effects that would make the second run differ.
void CXmlSerializable::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    (void)pAttributes;
    (void)pChildren;
}

// Each concrete class has to override this, since GetXmlName falls back to it for the element
// name.
CString CXmlSerializable::GetXmlClassName() const
{
    ASSERT(!"GetXmlClassName not overridden");
    return u"UNKOWN_OBJECT";
}

// Appends to arrNames without clearing it, so the caller decides whether names of several objects
// are gathered.
void CXmlSerializable::GetXmlElementName(CStringArray& arrNames) const
{
    arrNames.Add(GetXmlName());
}

// A name set on the instance wins over the class name. The map entry relies on this: it sets
// "Value" for the inner element, and clears it again so that later writes use the class name.
CString CXmlSerializable::GetXmlName() const
{
    return m_strXmlName.IsEmpty() ? GetXmlClassName() : m_strXmlName;
}

// ---- Declaring ------------------------------------------------------------------------------------------

void CXmlSerializable::DeclareXmlAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName, EXmlValueType nType,
                                           const void* pMember, UINT nFlags, const bool* pHasValue)
{
    // A null map means that this kind of entry was not asked for; the declaration is then dropped
    // at no cost.
    if (!pMap)
        return;
    struct CTypeOps {
        XmlAttributeWriter pfnWriter;
        XmlAttributeReader pfnReader;
    };
    // Indexed directly by the value type, so the rows must stand in the order of EXmlValueType. A
    // new type needs its row at the matching place here and a case in CompareXmlValues.
    static const CTypeOps s_ops[] = {
        {&CXmlSerializable::WriteXmlLong, &CXmlSerializable::ReadXmlLong},
        {&CXmlSerializable::WriteXmlString, &CXmlSerializable::ReadXmlString},
        {&CXmlSerializable::WriteXmlBool, &CXmlSerializable::ReadXmlBool},
        {&CXmlSerializable::WriteXmlInt, &CXmlSerializable::ReadXmlInt},
        {&CXmlSerializable::WriteXmlShort, &CXmlSerializable::ReadXmlShort},
        {&CXmlSerializable::WriteXmlEnum, &CXmlSerializable::ReadXmlEnum},
        {&CXmlSerializable::WriteXmlDateTime, &CXmlSerializable::ReadXmlDateTime},
        {&CXmlSerializable::WriteXmlTimeSpan, &CXmlSerializable::ReadXmlTimeSpan},
        {&CXmlSerializable::WriteXmlDouble, &CXmlSerializable::ReadXmlDouble},
        {&CXmlSerializable::WriteXmlNothing, &CXmlSerializable::ReadXmlNothing},
        {&CXmlSerializable::WriteXmlGuid, &CXmlSerializable::ReadXmlGuid},
        {&CXmlSerializable::WriteXmlLongVector, &CXmlSerializable::ReadXmlLongVector},
        {&CXmlSerializable::WriteXmlLongSet, &CXmlSerializable::ReadXmlLongSet},
    };
    // Checked before recording and before the table is read, so a bad type neither enters the kept
    // declarations nor indexes outside the table.
    if (nType < 0 || nType >= static_cast<int>(_countof(s_ops)) || nType == XML_VALUE_CUSTOM) {
        ASSERT(!"typed attribute of an unknown value type");
        return;
    }
    // This has to come before the map is touched. A recorder's maps must stay empty, because an
    // entry found in them marks the class as one whose entries are built anew each time.
    if (XmlRecordAttribute(pMap, CXmlDeclaration::ATTRIBUTE, pszName, nType, nFlags, pMember, pHasValue))
        return;
    XmlAttributeWriter pfnWriter = s_ops[nType].pfnWriter;
    // XML_ALWAYS has an effect on LONG members only; for other types the flag is recorded but the
    // usual writer stays.
    if (nType == XML_VALUE_LONG && (nFlags & XML_ALWAYS))
        pfnWriter = &CXmlSerializable::WriteXmlLongAlways;
    // A write-only attribute is written as usual, but loading leaves the member alone and a
    // comparison never finds it equal. Declaring the same name again replaces the earlier entry in
    // the map.
    bool bWriteOnly = (nFlags & XML_WRITE_ONLY) != 0;
    (*pMap)[pszName] = std::allocate_shared<CXmlAttributeSerializationEntry>(
        XmlEntryPoolAllocator<CXmlAttributeSerializationEntry>(),
        pfnWriter, bWriteOnly ? &CXmlSerializable::ReadXmlNothing : s_ops[nType].pfnReader,
        bWriteOnly ? &CXmlSerializable::CompareXmlNeverEqual : &CXmlSerializable::CompareXmlValues, CString(pszName),
        nType, (nFlags & XML_KEY) != 0, const_cast<void*>(pMember), const_cast<bool*>(pHasValue));
}

// For members that are atomics or atomic shared pointers. Entries made here can only be written:
// their reader does nothing and their comparer never reports equality. Of the flags, only XML_KEY
// changes the entry.
void CXmlSerializable::DeclareXmlSharedAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName, EXmlValueType nType,
                                                 const void* pMember, UINT nFlags, const bool* pHasValue)
{
    if (!pMap)
        return;
    // Also indexed by the value type, but it ends at the double: GUIDs, vectors and sets have no
    // shared form and are refused by the range check below.
    static const XmlAttributeWriter s_writers[] = {
        &CXmlSerializable::WriteXmlAtomicLong,     &CXmlSerializable::WriteXmlSharedString,
        &CXmlSerializable::WriteXmlAtomicBool,     &CXmlSerializable::WriteXmlAtomicInt,
        &CXmlSerializable::WriteXmlAtomicShort,    &CXmlSerializable::WriteXmlAtomicEnum,
        &CXmlSerializable::WriteXmlSharedDateTime, &CXmlSerializable::WriteXmlSharedTimeSpan,
        &CXmlSerializable::WriteXmlAtomicDouble,
    };
    if (nType < 0 || nType >= static_cast<int>(_countof(s_writers))) {
        ASSERT(!"shared attribute of an unknown value type");
        return;
    }
    // Recorded under its own kind, so a class that switches a name between a plain and a shared
    // member does not match its kept entries and gets them rebuilt.
    if (XmlRecordAttribute(pMap, CXmlDeclaration::SHARED_ATTRIBUTE, pszName, nType, nFlags, pMember, pHasValue))
        return;
    (*pMap)[pszName] = std::allocate_shared<CXmlAttributeSerializationEntry>(
        XmlEntryPoolAllocator<CXmlAttributeSerializationEntry>(),
        s_writers[nType], &CXmlSerializable::ReadXmlNothing, &CXmlSerializable::CompareXmlNeverEqual, CString(pszName),
        nType, (nFlags & XML_KEY) != 0, const_cast<void*>(pMember), const_cast<bool*>(pHasValue));
}

// The entry holds no member or flag pointer, so the functions given must find their data through
// the object they are called on. It also needs no repointing when kept entries serve another
// object.
void CXmlSerializable::DeclareXmlCustomAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName,
                                                 XmlAttributeWriter pfnWriter, XmlAttributeReader pfnReader,
                                                 XmlAttributeComparer pfnComparer, UINT nFlags)
{
    if (!pMap)
        return;
    // The function pointers are recorded as passed, before the null ones are replaced below.
    // Passing another function for the same object class counts as a different declaration.
    if (XmlRecordDeclaration(pMap, {.pszName = pszName,
                                    .nKind = CXmlDeclaration::CUSTOM_ATTRIBUTE,
                                    .nFlags = nFlags,
                                    .pfnAttrWriter = pfnWriter,
                                    .pfnAttrReader = pfnReader,
                                    .pfnAttrComparer = pfnComparer}))
        return;
    (*pMap)[pszName] = std::allocate_shared<CXmlAttributeSerializationEntry>(
        XmlEntryPoolAllocator<CXmlAttributeSerializationEntry>(),
        pfnWriter ? pfnWriter : &CXmlSerializable::WriteXmlNothing,
        pfnReader ? pfnReader : &CXmlSerializable::ReadXmlNothing,
        pfnComparer ? pfnComparer : &CXmlSerializable::CompareXmlNeverEqual, CString(pszName), XML_VALUE_CUSTOM,
        (nFlags & XML_KEY) != 0, nullptr, nullptr);
}

// Only the delta collector has a replacement for null. The writer and the reader are stored just
// as given, so a null one stays null in the entry.
void CXmlSerializable::DeclareXmlChild(const XmlEntryMapPtr& pMap, LPCTSTR pszName, XmlChildWriter pfnWriter,
                                       XmlChildReader pfnReader, XmlChildWriter pfnDeltaCollector, UINT nChildFlags)
{
    if (!pMap)
        return;
    // The child flags are part of the comparison, so a child whose flags depend on the object's
    // state forces a rebuild whenever they change.
    if (XmlRecordDeclaration(pMap, {.pszName = pszName,
                                    .nKind = CXmlDeclaration::CHILD,
                                    .nFlags = nChildFlags,
                                    .pfnChildWriter = pfnWriter,
                                    .pfnChildReader = pfnReader,
                                    .pfnChildCollector = pfnDeltaCollector}))
        return;
    (*pMap)[pszName] = std::allocate_shared<CXmlChildSerializationEntry>(
        XmlEntryPoolAllocator<CXmlChildSerializationEntry>(),
        pfnWriter, pfnReader, pfnDeltaCollector ? pfnDeltaCollector : &CXmlSerializable::NoXmlDeltaCollector,
        CString(pszName), (nChildFlags & XML_CHILD_ID_FILTER) != 0, (nChildFlags & XML_CHILD_WRAP) != 0,
        (nChildFlags & XML_CHILD_DIRECT) != 0, (nChildFlags & XML_CHILD_SHARED) != 0);
}

// ---- Plain members --------------------------------------------------------------------------------------

void CXmlSerializable::WriteXmlLong(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // An absent member leaves out the whole attribute, name included, instead of writing an empty
    // value. The other plain writers do the same.
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<LONG>(pEntry));
}

void CXmlSerializable::WriteXmlLongAlways(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // Ignores the has-value flag and writes whatever the member holds. Reading the text back then
    // raises the flag, so the absence of the value does not survive a round trip.
    AppendNumber(strOut, pEntry->m_strName, Member<LONG>(pEntry));
}

void CXmlSerializable::ReadXmlLong(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<LONG>(pEntry) = xmlvalue::ToLong(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlString(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // An empty string that is present is still written, as Name="", which keeps it apart from an
    // absent one.
    if (!IsAbsent(pEntry))
        AppendEscapedAttribute(strOut, pEntry->m_strName, Member<CString>(pEntry));
}

void CXmlSerializable::ReadXmlString(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // Undoes the escaping done by AppendEscapedAttribute; the member holds plain text, and writing
    // it again escapes it once, not twice.
    MutableMember<CString>(pEntry) = XmlUnescape(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlBool(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, Member<bool>(pEntry) ? u"true" : u"false");
}

void CXmlSerializable::ReadXmlBool(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // Only the exact lower-case text counts as true. "True", "1" and an empty value all load as
    // false, and the member is marked present all the same.
    MutableMember<bool>(pEntry) = strValue == u"true";
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlInt(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<int>(pEntry));
}

void CXmlSerializable::ReadXmlInt(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<int>(pEntry) = xmlvalue::ToInt(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlShort(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<SHORT>(pEntry));
}

void CXmlSerializable::ReadXmlShort(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // The reader must store a SHORT and not an int: a wider store would overwrite whatever lies
    // behind the two-byte member.
    MutableMember<SHORT>(pEntry) = xmlvalue::ToShort(strValue);
    MarkPresent(pEntry);
}

// The member is read as an int, so only enums with a 32-bit underlying type may be declared this
// way.
void CXmlSerializable::WriteXmlEnum(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<int>(pEntry));
}

void CXmlSerializable::ReadXmlEnum(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // The number is stored without checking that it names an enumerator, so code that switches
    // over a loaded enum needs a default case.
    MutableMember<int>(pEntry) = xmlvalue::ToInt(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlDateTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (IsAbsent(pEntry))
        return;
    // Name and opening quote are already in the output when the date is appended, so
    // AppendDateTime must add nothing when it returns false; otherwise the zero date would follow
    // a partial one.
    std::u16string& out = strOut.str();
    out += pEntry->m_strName.str();
    out += u"=\"";
    // Null, invalid and error dates all go out as the zero date, and so all load back as null.
    if (!xmlvalue::AppendDateTime(out, Member<COleDateTime>(pEntry)))
        out += u"0001-01-01T00:00:00.000";
    out += u"\" ";
}

void CXmlSerializable::ReadXmlDateTime(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    COleDateTime& odt = MutableMember<COleDateTime>(pEntry);
    // The zero date is caught first, so that it becomes a null date instead of a date in the year
    // 1.
    if (IsZeroDateText(strValue, true)) {
        odt.SetStatus(COleDateTime::null);
    } else {
        // An offset after the time is dropped, not applied: '+', or a '-' past the date part.
        int nCut = strValue.Find(u'+');
        // The search starts at index 10 to pass over the dashes of the date. In
        // "2024-03-05T10:20:30-05:00" it finds the one at index 19, and 10:20:30 is kept as the
        // time.
        if (nCut < 0)
            nCut = strValue.Find(u'-', 10);
        odt = xmlvalue::TextToDateTime(nCut < 0 ? strValue : strValue.Left(nCut));
    }
    MarkPresent(pEntry);
}

// A span that is present but null or invalid is written as an empty value, which loads as null;
// only the has-value flag leaves out the attribute.
void CXmlSerializable::WriteXmlTimeSpan(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, SpanToText(Member<COleDateTimeSpan>(pEntry)));
}

void CXmlSerializable::ReadXmlTimeSpan(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<COleDateTimeSpan>(pEntry) = TextToSpan(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlDouble(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, xmlvalue::DoubleToText(Member<double>(pEntry)));
}

void CXmlSerializable::ReadXmlDouble(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<double>(pEntry) = xmlvalue::ToDouble(strValue);
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlLongVector(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // The list is written as one attribute value in the order of the vector, without escaping, so
    // its text form must stay free of markup characters.
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, xmlvalue::LongVectorToText(Member<std::vector<LONG>>(pEntry)));
}

void CXmlSerializable::ReadXmlLongVector(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // Fills the object's own vector in place, through a reference, instead of assigning a new one.
    xmlvalue::TextToLongVector(strValue, MutableMember<std::vector<LONG>>(pEntry));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlLongSet(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, xmlvalue::LongSetToText(Member<std::set<LONG>>(pEntry)));
}

void CXmlSerializable::ReadXmlLongSet(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    xmlvalue::TextToLongSet(strValue, MutableMember<std::set<LONG>>(pEntry));
    MarkPresent(pEntry);
}

// Used for a custom attribute declared without a writer: the attribute then never shows up in the
// text, though its entry exists.
void CXmlSerializable::WriteXmlNothing(const CXmlAttributeSerializationEntry*, CString&) const {}

// Leaves both the member and its has-value flag as they were. Write-only and shared attributes use
// it, so text in the XML cannot change them.
void CXmlSerializable::ReadXmlNothing(const CXmlAttributeSerializationEntry*, const CString&) {}

// ---- Members shared between threads ----------------------------------------------------------------------

void CXmlSerializable::WriteXmlAtomicLong(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // The value is loaded once and that copy is formatted, so a store by another thread during the
    // write cannot mix two values.
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<std::atomic<LONG>>(pEntry).load());
}

void CXmlSerializable::ReadXmlAtomicLong(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<std::atomic<LONG>>(pEntry).store(xmlvalue::ToLong(strValue));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlSharedString(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (IsAbsent(pEntry))
        return;
    // The local pointer keeps this text alive while it is escaped, even if another thread stores a
    // new string meanwhile. A null pointer is written as empty text.
    std::shared_ptr<const CString> pText = Member<atomic_shared_ptr<CString>>(pEntry).load();
    AppendEscapedAttribute(strOut, pEntry->m_strName, pText ? *pText : CString());
}

void CXmlSerializable::ReadXmlSharedString(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // The new string is complete before it is published, and holders of the old one keep it
    // unchanged; shared strings are replaced, not edited.
    MutableMember<atomic_shared_ptr<CString>>(pEntry).store(std::make_shared<const CString>(XmlUnescape(strValue)));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlAtomicBool(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, Member<std::atomic<bool>>(pEntry).load() ? u"true" : u"false");
}

void CXmlSerializable::ReadXmlAtomicBool(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<std::atomic<bool>>(pEntry).store(strValue == u"true");
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlAtomicInt(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<std::atomic<int>>(pEntry).load());
}

void CXmlSerializable::ReadXmlAtomicInt(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<std::atomic<int>>(pEntry).store(xmlvalue::ToInt(strValue));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlAtomicShort(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendNumber(strOut, pEntry->m_strName, Member<std::atomic<SHORT>>(pEntry).load());
}

void CXmlSerializable::ReadXmlAtomicShort(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<std::atomic<SHORT>>(pEntry).store(xmlvalue::ToShort(strValue));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlAtomicEnum(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // Valid only when the member is a std::atomic<int>; an atomic of the enum type itself would be
    // read through the wrong type.
    WriteXmlAtomicInt(pEntry, strOut);
}

void CXmlSerializable::ReadXmlAtomicEnum(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    ReadXmlAtomicInt(pEntry, strValue);
}

void CXmlSerializable::WriteXmlSharedDateTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (IsAbsent(pEntry))
        return;
    // Unlike the other shared writers, this one accepts an entry without a member and writes the
    // zero date for it.
    std::shared_ptr<const COleDateTime> pDate;
    if (pEntry->m_pMember)
        pDate = Member<atomic_shared_ptr<COleDateTime>>(pEntry).load();
    // Null pointers and dates that are not valid keep this default. The shared form has whole
    // seconds only, where WriteXmlDateTime puts milliseconds into its zero date.
    CString strValue = u"0001-01-01T00:00:00";
    if (pDate && pDate->GetStatus() == COleDateTime::valid)
        strValue = pDate->Format(u"%Y-%m-%dT%H:%M:%S");
    AppendAttribute(strOut, pEntry->m_strName, strValue);
}

void CXmlSerializable::ReadXmlSharedDateTime(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    COleDateTime odt;
    // Asks for the zero date without milliseconds, the form WriteXmlSharedDateTime puts out.
    if (IsZeroDateText(strValue, false))
        odt.SetStatus(COleDateTime::null);
    else
        odt = xmlvalue::TextToDateTime(strValue);
    // A null date is stored as an object with null status, not as a null pointer. EqualShared
    // tells the two apart, so an object never given a date differs from one loaded with a zero
    // date.
    MutableMember<atomic_shared_ptr<COleDateTime>>(pEntry).store(std::make_shared<const COleDateTime>(odt));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlSharedTimeSpan(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (IsAbsent(pEntry))
        return;
    std::shared_ptr<const COleDateTimeSpan> pSpan = Member<atomic_shared_ptr<COleDateTimeSpan>>(pEntry).load();
    // A null pointer and a span that is not valid both come out as empty text, so the difference
    // between them is lost on writing.
    AppendAttribute(strOut, pEntry->m_strName, pSpan ? SpanToText(*pSpan) : CString());
}

void CXmlSerializable::ReadXmlSharedTimeSpan(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<atomic_shared_ptr<COleDateTimeSpan>>(pEntry).store(
        std::make_shared<const COleDateTimeSpan>(TextToSpan(strValue)));
    MarkPresent(pEntry);
}

void CXmlSerializable::WriteXmlAtomicDouble(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, xmlvalue::DoubleToText(Member<std::atomic<double>>(pEntry).load()));
}

void CXmlSerializable::ReadXmlAtomicDouble(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    MutableMember<std::atomic<double>>(pEntry).store(xmlvalue::ToDouble(strValue));
    MarkPresent(pEntry);
}

// ---- Comparers ------------------------------------------------------------------------------------------

bool CXmlSerializable::CompareXmlValues(const CXmlAttributeSerializationEntry* pEntry,
                                        const CXmlAttributeSerializationEntry* pOtherEntry, const CXmlSerializable*) const
{
    // The type decides how both member pointers are cast, so a mismatch has to be refused before
    // either is read.
    if (!pEntry || !pOtherEntry || pEntry->m_nType != pOtherEntry->m_nType) {
        ASSERT(!"compared entries of different value types");
        return false;
    }
    // Only the members are compared; the has-value flags play no part, so an absent 0 equals a
    // present 0.
    switch (pEntry->m_nType) {
    case XML_VALUE_LONG:
    case XML_VALUE_INT:
    case XML_VALUE_ENUM:
        // One case serves three types because LONG, int and the enums declared here are all 32
        // bits wide.
        return Member<int32_t>(pEntry) == Member<int32_t>(pOtherEntry);
    case XML_VALUE_STRING:
        return Member<CString>(pEntry) == Member<CString>(pOtherEntry);
    case XML_VALUE_BOOL:
        return Member<bool>(pEntry) == Member<bool>(pOtherEntry);
    case XML_VALUE_SHORT:
        return Member<SHORT>(pEntry) == Member<SHORT>(pOtherEntry);
    case XML_VALUE_DATETIME:
        return IsSameTime(Member<COleDateTime>(pEntry), Member<COleDateTime>(pOtherEntry));
    case XML_VALUE_TIMESPAN:
        return EqualSpans(Member<COleDateTimeSpan>(pEntry), Member<COleDateTimeSpan>(pOtherEntry));
    case XML_VALUE_DOUBLE:
        // Exact comparison, without the tolerance used for dates and spans: 0.1 + 0.2 differs from
        // 0.3, and a NaN differs from itself.
        return Member<double>(pEntry) == Member<double>(pOtherEntry);
    case XML_VALUE_GUID:
        return xmlvalue::EqualGuids(pEntry->m_pMember, pOtherEntry->m_pMember);
    case XML_VALUE_LONG_VECTOR:
        // Order and repeats count for a vector: 1,2 differs from 2,1. The set below holds the same
        // numbers sorted and without repeats.
        return Member<std::vector<LONG>>(pEntry) == Member<std::vector<LONG>>(pOtherEntry);
    case XML_VALUE_LONG_SET:
        return Member<std::set<LONG>>(pEntry) == Member<std::set<LONG>>(pOtherEntry);
    default:
        ASSERT(!"compared entries of a custom or unknown value type");
        return false;
    }
}

bool CXmlSerializable::CompareXmlAtomicValues(const CXmlAttributeSerializationEntry* pEntry,
                                              const CXmlAttributeSerializationEntry* pOtherEntry,
                                              const CXmlSerializable*) const
{
    // The double is the last type with a shared form, as in the writer table of
    // DeclareXmlSharedAttribute; anything beyond it would be cast to an atomic it is not.
    if (!pEntry || !pOtherEntry || pEntry->m_nType != pOtherEntry->m_nType || pEntry->m_nType > XML_VALUE_DOUBLE ||
        pEntry->m_nType < 0) {
        ASSERT(!"compared shared entries of different or unknown value types");
        return false;
    }
    switch (pEntry->m_nType) {
    case XML_VALUE_STRING:
        // The template argument is spelled out so that the lambda can convert to the function
        // pointer; deduction would fail on it. The two loads are separate, so the values need not
        // stem from the same moment.
        return EqualShared<CString>(Member<atomic_shared_ptr<CString>>(pEntry).load(),
                                    Member<atomic_shared_ptr<CString>>(pOtherEntry).load(),
                                    [](const CString& a, const CString& b) { return a == b; });
    case XML_VALUE_BOOL:
        return Member<std::atomic<bool>>(pEntry).load() == Member<std::atomic<bool>>(pOtherEntry).load();
    case XML_VALUE_SHORT:
        return Member<std::atomic<SHORT>>(pEntry).load() == Member<std::atomic<SHORT>>(pOtherEntry).load();
    case XML_VALUE_DATETIME:
        return EqualShared<COleDateTime>(Member<atomic_shared_ptr<COleDateTime>>(pEntry).load(),
                                         Member<atomic_shared_ptr<COleDateTime>>(pOtherEntry).load(), &IsSameTime);
    case XML_VALUE_TIMESPAN:
        return EqualShared<COleDateTimeSpan>(Member<atomic_shared_ptr<COleDateTimeSpan>>(pEntry).load(),
                                             Member<atomic_shared_ptr<COleDateTimeSpan>>(pOtherEntry).load(),
                                             &EqualSpans);
    case XML_VALUE_DOUBLE:
        return Member<std::atomic<double>>(pEntry).load() == Member<std::atomic<double>>(pOtherEntry).load();
    // With the range checked above, only the long, the int and the enum arrive here, all held as
    // 32-bit atomics.
    default:
        return Member<std::atomic<int32_t>>(pEntry).load() == Member<std::atomic<int32_t>>(pOtherEntry).load();
    }
}

// Suits a custom attribute whose value should not count as a difference between two objects.
bool CXmlSerializable::CompareXmlAlwaysEqual(const CXmlAttributeSerializationEntry*,
                                             const CXmlAttributeSerializationEntry*, const CXmlSerializable*) const
{
    return true;
}

// The default for write-only, shared and custom attributes without a comparer: since their
// equality is unknown, they are treated as changed.
bool CXmlSerializable::CompareXmlNeverEqual(const CXmlAttributeSerializationEntry*,
                                            const CXmlAttributeSerializationEntry*, const CXmlSerializable*) const
{
    return false;
}

void CXmlSerializable::CollectXmlNothing(const XmlChildArgs&) const {}

// Takes the place of a missing delta collector in DeclareXmlChild, so that the entry holds a
// callable function and collects nothing.
void CXmlSerializable::NoXmlDeltaCollector(const XmlChildArgs&) const {}

// ---- Escaping (infra/xml/xmlescape.h) -----------------------------------------------------------------------

CString CXmlSerializable::XmlEscape(LPCTSTR pszText)
{
    CString strOut;
    // A null pointer gives an empty string, the same result as empty text, so callers need not
    // test for it.
    if (pszText)
        XmlEscapeAppend(strOut.str(), pszText);
    return strOut;
}

CString CXmlSerializable::XmlUnescape(LPCTSTR pszText)
{
    CString strOut;
    // Null is handled as in XmlEscape, which this reverses.
    if (pszText)
        XmlUnescapeAppend(strOut.str(), pszText);
    return strOut;
}

void CXmlSerializable::WriteXmlGuid(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
{
    // The member is passed on untyped and cast to CGuid by the helper, so an entry of this type
    // must point at a CGuid.
    if (!IsAbsent(pEntry))
        AppendAttribute(strOut, pEntry->m_strName, xmlvalue::GuidToText(pEntry->m_pMember));
}

void CXmlSerializable::ReadXmlGuid(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
{
    // Overwrites the GUID in place, and the flag is raised whatever the text was; a malformed
    // value is not reported here.
    xmlvalue::TextToGuid(strValue, pEntry->m_pMember);
    MarkPresent(pEntry);
}
