// CXmlSerializable: base of every class whose instances travel as XML. A class declares its attributes
// and child elements once, in DefineXmlEntries; from those declarations the framework writes the object
// as one XML element, fills it from a parsed element, compares key attributes and writes the difference
// of two versions. The output is plain text: no declaration, no white space between elements,
// attributes and children in the case-insensitive alphabetical order of their names.
//
// Declaring, in a derived class (the base's entries first, so a derived class may redeclare a name):
//
//     void CThing::DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const
//     {
//         CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
//         DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
//         DeclareXmlString(pAttrs, u"Name", m_strName);
//         DeclareXmlChild(pChildren, u"Items", static_cast<XmlChildWriter>(&CThing::WriteItems),
//                         static_cast<XmlChildReader>(&CThing::ReadItem), nullptr, XML_CHILD_WRAP);
//     }
//
// A null map means the caller does not want that kind; the declaring helpers then do nothing.
// DefineXmlEntries only declares: it does not read the maps, since the framework may record the
// declarations instead of making entries (model/xml/xmlentrycache.h).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/xml/xmlserializationentry.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CDWordArray;
class CGuid;
class COleDateTime;
class COleDateTimeSpan;
class CPropertyList;
class CStringArray;
template <class T>
class atomic_shared_ptr;

// Child filter: the filter nodes of a field filter, by child element name (case-sensitive), in document
// order within a name.
using XmlChildFilter = std::map<std::u16string, std::vector<const _tagXMLNode*>>;

class CXmlSerializable : public CObject {
    DECLARE_DYNCREATE(CXmlSerializable)

public:
    CXmlSerializable() = default;
    // A copy keeps none of this class's state: it writes under its class element name until named again.
    CXmlSerializable(const CXmlSerializable& other);
    CXmlSerializable& operator=(const CXmlSerializable& other);
    ~CXmlSerializable() override = default;

    // Flags of the attribute declarations.
    enum : UINT {
        XML_KEY = 0x01,         // identifies the object: always written in filtered output and differences
        XML_WRITE_ONLY = 0x02,  // never loaded, never equal: written in every difference, counts for none
        XML_ALWAYS = 0x04,      // long only: written even when its has-value flag is false
    };
    // Flags of the child declarations.
    enum : UINT {
        XML_CHILD_ID_FILTER = 0x01,  // the writer gets the ids of an "Ids" filter instead of the node
        XML_CHILD_WRAP = 0x02,       // output enclosed in an element named after the entry
        XML_CHILD_DIRECT = 0x04,     // the writer appends text itself instead of filling a list
        XML_CHILD_SHARED = 0x08,     // the list holds shared pointers
    };

    virtual bool IsEqual(const CXmlSerializable* pOther) const;
    virtual void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const;
    virtual CString GetXmlClassName() const;
    // The names under which LoadFromXml accepts this object.
    virtual void GetXmlElementName(CStringArray& arrNames) const;
    virtual CString GetXmlName() const;

    // Typed writers, readers and comparers; entries refer to them by member pointer.
    virtual void WriteXmlLong(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteXmlLongAlways(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlLong(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlString(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlString(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlBool(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlBool(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlInt(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlInt(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlShort(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlShort(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlEnum(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlEnum(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlDateTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlDateTime(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlTimeSpan(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlTimeSpan(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlDouble(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlDouble(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlGuid(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlGuid(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlLongVector(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlLongVector(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlLongSet(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlLongSet(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

    virtual void WriteXmlNothing(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlNothing(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

    // Members that other threads change while the object is written: read once, atomically.
    virtual void WriteXmlAtomicLong(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicLong(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlSharedString(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlSharedString(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlAtomicBool(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicBool(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlAtomicInt(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicInt(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlAtomicShort(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicShort(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlAtomicEnum(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicEnum(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlSharedDateTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlSharedDateTime(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlSharedTimeSpan(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlSharedTimeSpan(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteXmlAtomicDouble(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadXmlAtomicDouble(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

    virtual bool CompareXmlValues(const CXmlAttributeSerializationEntry* pEntry,
                                  const CXmlAttributeSerializationEntry* pOtherEntry, const CXmlSerializable* pOther) const;
    virtual bool CompareXmlAtomicValues(const CXmlAttributeSerializationEntry* pEntry,
                                        const CXmlAttributeSerializationEntry* pOtherEntry,
                                        const CXmlSerializable* pOther) const;
    virtual bool CompareXmlAlwaysEqual(const CXmlAttributeSerializationEntry* pEntry,
                                       const CXmlAttributeSerializationEntry* pOtherEntry,
                                       const CXmlSerializable* pOther) const;
    virtual bool CompareXmlNeverEqual(const CXmlAttributeSerializationEntry* pEntry,
                                      const CXmlAttributeSerializationEntry* pOtherEntry,
                                      const CXmlSerializable* pOther) const;
    // Delta collector of a direct child that adds nothing to differences.
    virtual void CollectXmlNothing(const XmlChildArgs& args) const;
    // Marks a list child without delta collector; recognised by identity.
    virtual void NoXmlDeltaCollector(const XmlChildArgs& args) const;

    void SetXmlName(const CString& strName) { m_strXmlName = strName; }

    // Writing and loading.
    void WriteXml(CString& strOut, const CStringArray& arrSelected, const XmlChildFilter& childFilter) const;
    static CString ObjectToXml(const CXmlSerializable* pObject, const CString* pWrapper = nullptr);
    static CString ObjectToXml(const std::shared_ptr<const CXmlSerializable>& pObject, const CString* pWrapper = nullptr);
    static CString ObjectListToXml(const XmlObjectList& list, const _tagXMLNode* pFilter = nullptr,
                                   const CString* pWrapper = nullptr);
    static CString ObjectListToXml(const XmlSharedObjectList& list, const _tagXMLNode* pFilter = nullptr,
                                   const CString* pWrapper = nullptr);
    // ObjectListToXml appending to a text.
    static void AppendObjectListXml(CString& strOut, const XmlObjectList& list, const _tagXMLNode* pFilter,
                                    const CString* pWrapper);
    static void AppendObjectListXml(CString& strOut, const XmlSharedObjectList& list, const _tagXMLNode* pFilter,
                                    const CString* pWrapper);
    static CString ObjectListToXmlFiltered(LPCTSTR pszFilter, const XmlSharedObjectList& list,
                                           const CString* pWrapper = nullptr);
    // A request template is such a filter text: its root's attributes and child elements select what each
    // object writes.
    static CString ObjectsToXmlWithTemplate(LPCTSTR pszTemplate, const XmlSharedObjectList& list,
                                            const CString* pWrapper = nullptr)
    {
        return ObjectListToXmlFiltered(pszTemplate, list, pWrapper);
    }
    void LoadFromXml(const _tagXMLNode* pNode, UINT_PTR nContext = 0);
    static void LoadObjectFromXml(const std::shared_ptr<CXmlSerializable>& pObject, const _tagXMLNode* pNode,
                                  UINT_PTR nContext = 0);
    static void XmlAttributesToMap(const _tagXMLNode* pNode, std::map<std::u16string, std::u16string>& mapOut);
    static void ParseXmlFilter(const _tagXMLNode* pFilter, CStringArray& arrSelected, XmlChildFilter& childFilter);
    static void ReadXmlIdsFilter(const _tagXMLNode* pFilter, CDWordArray& arrIds);

    // Differences and comparison.
    static CString WriteDeltaXml(const CXmlSerializable* pObject, const CXmlSerializable* pReference);
    static CString WriteDeltaXml(std::shared_ptr<const CXmlSerializable> pObject,
                                 std::shared_ptr<const CXmlSerializable> pReference);
    static bool HasEqualXmlKeys(const CXmlSerializable* pObject, const CXmlSerializable* pOther);
    int CountXmlKeyAttributes(XmlEntryMapPtr pAttributes, bool bDeclare) const;
    static bool DictionaryToPropertyList(LPCTSTR pszXml, CPropertyList& list);
    static CString PropertyListToDictionary(const CPropertyList& list);

    static CString XmlEscape(LPCTSTR pszText);
    static CString XmlUnescape(LPCTSTR pszText);

protected:
    // Declaring helpers: each makes one entry in the map, replacing an entry of the same name in any
    // letter case; nothing when the map is null. pHasValue: a flag of the object that says whether the
    // member is present (written only when set; set by loading).
    static void DeclareXmlAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName, EXmlValueType nType,
                                    const void* pMember, UINT nFlags = 0, const bool* pHasValue = nullptr);
    static void DeclareXmlLong(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const LONG& nMember, UINT nFlags = 0,
                               const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_LONG, &nMember, nFlags, pHasValue);
    }
    static void DeclareXmlString(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const CString& strMember,
                                 UINT nFlags = 0, const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_STRING, &strMember, nFlags, pHasValue);
    }
    static void DeclareXmlBool(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const bool& bMember, UINT nFlags = 0,
                               const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_BOOL, &bMember, nFlags, pHasValue);
    }
    static void DeclareXmlInt(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const int& nMember, UINT nFlags = 0,
                              const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_INT, &nMember, nFlags, pHasValue);
    }
    static void DeclareXmlShort(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const SHORT& nMember, UINT nFlags = 0,
                                const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_SHORT, &nMember, nFlags, pHasValue);
    }
    // An enumeration held in an int member.
    static void DeclareXmlEnum(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const int& nMember, UINT nFlags = 0,
                               const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_ENUM, &nMember, nFlags, pHasValue);
    }
    static void DeclareXmlDateTime(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const COleDateTime& odtMember,
                                   UINT nFlags = 0, const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_DATETIME, &odtMember, nFlags, pHasValue);
    }
    static void DeclareXmlTimeSpan(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const COleDateTimeSpan& spanMember,
                                   UINT nFlags = 0, const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_TIMESPAN, &spanMember, nFlags, pHasValue);
    }
    static void DeclareXmlDouble(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const double& dMember, UINT nFlags = 0,
                                 const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_DOUBLE, &dMember, nFlags, pHasValue);
    }
    static void DeclareXmlGuid(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const CGuid& guidMember, UINT nFlags = 0,
                               const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_GUID, &guidMember, nFlags, pHasValue);
    }
    static void DeclareXmlLongVector(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::vector<LONG>& vecMember,
                                     UINT nFlags = 0, const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_LONG_VECTOR, &vecMember, nFlags, pHasValue);
    }
    static void DeclareXmlLongSet(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::set<LONG>& setMember,
                                  UINT nFlags = 0, const bool* pHasValue = nullptr)
    {
        DeclareXmlAttribute(pMap, pszName, XML_VALUE_LONG_SET, &setMember, nFlags, pHasValue);
    }

    // Members shared between threads: written from their current value, never loaded, never equal.
    static void DeclareXmlSharedAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName, EXmlValueType nType,
                                          const void* pMember, UINT nFlags = 0, const bool* pHasValue = nullptr);
    static void DeclareXmlAtomicLong(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<LONG>& nMember,
                                     UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_LONG, &nMember, nFlags);
    }
    static void DeclareXmlAtomicBool(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<bool>& bMember,
                                     UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_BOOL, &bMember, nFlags);
    }
    static void DeclareXmlAtomicInt(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<int>& nMember,
                                    UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_INT, &nMember, nFlags);
    }
    static void DeclareXmlAtomicShort(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<SHORT>& nMember,
                                      UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_SHORT, &nMember, nFlags);
    }
    static void DeclareXmlAtomicEnum(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<int>& nMember,
                                     UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_ENUM, &nMember, nFlags);
    }
    static void DeclareXmlAtomicDouble(const XmlEntryMapPtr& pMap, LPCTSTR pszName, const std::atomic<double>& dMember,
                                       UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_DOUBLE, &dMember, nFlags);
    }
    static void DeclareXmlSharedString(const XmlEntryMapPtr& pMap, LPCTSTR pszName,
                                       const atomic_shared_ptr<CString>& strMember, UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_STRING, &strMember, nFlags);
    }
    static void DeclareXmlSharedDateTime(const XmlEntryMapPtr& pMap, LPCTSTR pszName,
                                         const atomic_shared_ptr<COleDateTime>& odtMember, UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_DATETIME, &odtMember, nFlags);
    }
    static void DeclareXmlSharedTimeSpan(const XmlEntryMapPtr& pMap, LPCTSTR pszName,
                                         const atomic_shared_ptr<COleDateTimeSpan>& spanMember, UINT nFlags = 0)
    {
        DeclareXmlSharedAttribute(pMap, pszName, XML_VALUE_TIMESPAN, &spanMember, nFlags);
    }

    // An attribute written, read and compared by the class's own member functions (cast to the base's
    // member-pointer types); they get null entries. A null writer writes nothing, a null reader makes
    // the attribute write-only (ReadXmlNothing), a null comparer never finds it equal.
    static void DeclareXmlCustomAttribute(const XmlEntryMapPtr& pMap, LPCTSTR pszName, XmlAttributeWriter pfnWriter,
                                          XmlAttributeReader pfnReader, XmlAttributeComparer pfnComparer,
                                          UINT nFlags = 0);
    static void DeclareXmlChild(const XmlEntryMapPtr& pMap, LPCTSTR pszName, XmlChildWriter pfnWriter,
                                XmlChildReader pfnReader, XmlChildWriter pfnDeltaCollector, UINT nChildFlags);

private:
    CString m_strXmlName;
};
