// The declared entries of a serialisable class: one per XML attribute or child element. Entries are made
// by DefineXmlEntries for one framework operation and point at the declaring object's members; they
// live no longer than that operation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/xml/xmlentrypool.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CDWordArray;
class CXmlSerializable;
class CXmlAttributeSerializationEntry;
class CXmlChildRootCustomSerializationEntry;
class _tagXMLNode;

// Value type codes of attribute entries.
enum EXmlValueType : int32_t {
    XML_VALUE_LONG = 0,
    XML_VALUE_STRING = 1,
    XML_VALUE_BOOL = 2,
    XML_VALUE_INT = 3,
    XML_VALUE_SHORT = 4,
    XML_VALUE_ENUM = 5,
    XML_VALUE_DATETIME = 6,
    XML_VALUE_TIMESPAN = 7,
    XML_VALUE_DOUBLE = 8,
    XML_VALUE_CUSTOM = 9,
    XML_VALUE_GUID = 10,
    XML_VALUE_LONG_VECTOR = 11,
    XML_VALUE_LONG_SET = 12,
};

// Element and attribute names compare without regard to letter case (the process-wide fixed mapping).
// Transparent: maps find names given as views without making strings of them.
struct CompareCaseInsensitive {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};

class CXmlSerializationEntry;
using XmlEntryMap =
    std::map<std::u16string, std::shared_ptr<CXmlSerializationEntry>, CompareCaseInsensitive,
             XmlEntryPoolAllocator<std::pair<const std::u16string, std::shared_ptr<CXmlSerializationEntry>>>>;
using XmlEntryMapPtr = std::shared_ptr<XmlEntryMap>;

// A new, empty entry map from the entry pool.
inline XmlEntryMapPtr MakeXmlEntryMap()
{
    return std::allocate_shared<XmlEntryMap>(XmlEntryPoolAllocator<XmlEntryMap>());
}

using XmlObjectList = std::vector<const CXmlSerializable*>;
using XmlSharedObjectList = std::vector<std::shared_ptr<const CXmlSerializable>>;

// What a child entry's writer and delta collector receive. A list writer fills the list its entry asks
// for (pList or pSharedList); a direct writer appends to pOut. The delta collector of a direct writer
// gets the reference object in pOther and appends the child's difference to pOut.
struct XmlChildArgs {
    const _tagXMLNode* pFilter = nullptr;  // filter node, may be null
    const CDWordArray* pIds = nullptr;     // with the id filter: the ids asked for, empty for all
    const CXmlSerializable* pOther = nullptr;
    CString* pOut = nullptr;
    XmlObjectList* pList = nullptr;
    XmlSharedObjectList* pSharedList = nullptr;
};

// Member functions of the declaring class, called on the declaring object. A typed attribute entry's
// functions get the entry (and the other object's entry); a custom entry's get null entries.
using XmlAttributeWriter = void (CXmlSerializable::*)(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
using XmlAttributeReader = void (CXmlSerializable::*)(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
using XmlAttributeComparer = bool (CXmlSerializable::*)(const CXmlAttributeSerializationEntry* pEntry,
                                                        const CXmlAttributeSerializationEntry* pOtherEntry,
                                                        const CXmlSerializable* pOther) const;
using XmlChildWriter = void (CXmlSerializable::*)(const XmlChildArgs& args) const;
using XmlChildReader = void (CXmlSerializable::*)(const _tagXMLNode* pNode, UINT_PTR nContext);

class CXmlChildSerializationEntry;

class CXmlSerializationEntry {
public:
    explicit CXmlSerializationEntry(const CString& strName) : m_strName(strName) {}
    virtual ~CXmlSerializationEntry() = default;

    // The entry as an attribute or a child entry, or null: a cheaper test of the dynamic type than a cast
    // on the writing path.
    virtual const CXmlAttributeSerializationEntry* AsAttribute() const { return nullptr; }
    virtual const CXmlChildSerializationEntry* AsChild() const { return nullptr; }

    CString m_strName;
};

class CXmlAttributeSerializationEntry : public CXmlSerializationEntry {
public:
    CXmlAttributeSerializationEntry(XmlAttributeWriter pfnWriter, XmlAttributeReader pfnReader,
                                    XmlAttributeComparer pfnComparer, const CString& strName, EXmlValueType nType,
                                    bool bKey, void* pMember, bool* pHasValue)
        : CXmlSerializationEntry(strName), m_pfnWriter(pfnWriter), m_pfnReader(pfnReader),
          m_pfnComparer(pfnComparer), m_pMember(pMember), m_pHasValue(pHasValue), m_bKey(bKey), m_nType(nType)
    {
    }

    const CXmlAttributeSerializationEntry* AsAttribute() const override { return this; }

    void Write(CString& strOut, const CXmlSerializable* pObject) const;
    void Read(CXmlSerializable* pObject, const CString& strValue) const;
    // Called on pObject; both entries' members when both have them, else the two objects.
    bool Compare(const CXmlSerializable* pObject, const CXmlAttributeSerializationEntry* pOtherEntry,
                 const CXmlSerializable* pOther) const;

    // A reader that marks the attribute as written, never loaded (ReadXmlNothing).
    bool IsWriteOnly() const;

    XmlAttributeWriter m_pfnWriter;
    XmlAttributeReader m_pfnReader;
    XmlAttributeComparer m_pfnComparer;
    void* m_pMember;    // null for a custom attribute
    bool* m_pHasValue;  // null when the member is always present
    bool m_bKey;
    EXmlValueType m_nType;
};

class CXmlChildSerializationEntry : public CXmlSerializationEntry {
public:
    CXmlChildSerializationEntry(XmlChildWriter pfnWriter, XmlChildReader pfnReader, XmlChildWriter pfnDeltaCollector,
                                const CString& strName, bool bUsesIdFilter, bool bWrapsInElement, bool bWritesDirectly,
                                bool bHoldsSharedPointers)
        : CXmlSerializationEntry(strName), m_pfnWriter(pfnWriter), m_pfnReader(pfnReader),
          m_pfnDeltaCollector(pfnDeltaCollector), m_bWritesDirectly(bWritesDirectly), m_bUsesIdFilter(bUsesIdFilter),
          m_bWrapsInElement(bWrapsInElement), m_bHoldsSharedPointers(bHoldsSharedPointers)
    {
    }

    const CXmlChildSerializationEntry* AsChild() const override { return this; }

    void Write(CString& strOut, const CXmlSerializable* pObject, const _tagXMLNode* pFilter) const;
    // A delta collector other than NoXmlDeltaCollector.
    bool HasDeltaCollector() const;

    XmlChildWriter m_pfnWriter;
    XmlChildReader m_pfnReader;
    XmlChildWriter m_pfnDeltaCollector;
    bool m_bWritesDirectly;
    bool m_bUsesIdFilter;
    bool m_bWrapsInElement;
    bool m_bHoldsSharedPointers;
};

// Root of the child entries that write, load and compare a block themselves instead of through member
// pointers (the custom child serializers). The framework hands such an entry the work; here it does
// nothing.
class CXmlChildRootCustomSerializationEntry : public CXmlChildSerializationEntry {
public:
    CXmlChildRootCustomSerializationEntry(const CString& strName, bool bUsesIdFilter, bool bWrapsInElement,
                                          bool bWritesDirectly, bool bHoldsSharedPointers);

    virtual void WriteEntry(CString& strOut) { (void)strOut; }
    virtual void LoadEntry(const _tagXMLNode* pNode) { (void)pNode; }
    virtual void WriteEntryDelta(CString& strOut, std::shared_ptr<CXmlChildRootCustomSerializationEntry> pOther)
    {
        (void)strOut;
        pOther.reset();
    }
};
