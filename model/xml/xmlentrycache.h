// The declared entries of an object for one framework operation, without building them anew for every
// object. Each thread keeps, per dynamic class, the entry maps one object of the class declared and
// where its members lay relative to it. For the next object of the class the declarations are only
// recorded (the declaring helpers note their arguments instead of making entries); when they are the
// same, members at the same places included, the kept entries are pointed at this object's members
// and serve. Declarations that differ (state-dependent ones, members outside the object) rebuild the
// kept entries; a class whose DefineXmlEntries puts entries into the maps itself (custom blocks) or
// keeps declaring differently is built anew each time, as before.
//
// DefineXmlEntries must therefore only declare: it may not read the maps it is given.
#pragma once

#include <cstdint>

#include "model/xml/xmlserializationentry.h"

class CXmlSerializable;
class CXmlClassEntries;

// One call of a declaring helper, as the recorder keeps it.
struct CXmlDeclaration {
    enum Kind : uint8_t { ATTRIBUTE, SHARED_ATTRIBUTE, CUSTOM_ATTRIBUTE, CHILD };

    const char16_t* pszName = nullptr;
    Kind nKind = ATTRIBUTE;
    uint8_t nMap = 0;  // 0 the attribute map, 1 the child map
    EXmlValueType nType = XML_VALUE_CUSTOM;
    UINT nFlags = 0;
    intptr_t nMember = NO_MEMBER;  // offset from the declaring object
    intptr_t nHasValue = NO_MEMBER;
    // Custom attributes and children only.
    XmlAttributeWriter pfnAttrWriter = nullptr;
    XmlAttributeReader pfnAttrReader = nullptr;
    XmlAttributeComparer pfnAttrComparer = nullptr;
    XmlChildWriter pfnChildWriter = nullptr;
    XmlChildReader pfnChildReader = nullptr;
    XmlChildWriter pfnChildCollector = nullptr;

    static constexpr intptr_t NO_MEMBER = INTPTR_MIN;
    bool operator==(const CXmlDeclaration& other) const;
};

// Called by the declaring helpers first: true when the map is a recorder's, which took the
// declaration (the helper then makes no entry).
bool XmlRecordAttribute(const XmlEntryMapPtr& pMap, CXmlDeclaration::Kind nKind, const char16_t* pszName,
                        EXmlValueType nType, UINT nFlags, const void* pMember, const void* pHasValue);
// Declarations without member (custom attributes, children).
bool XmlRecordDeclaration(const XmlEntryMapPtr& pMap, CXmlDeclaration decl);

// The attribute and child entries of one object, for as long as this lives. A kind not asked for may be
// null (it is when the entries are built for this object alone, as the declaring helpers then do
// nothing for it).
class CXmlEntrySet {
public:
    explicit CXmlEntrySet(const CXmlSerializable& object, bool bAttributes = true, bool bChildren = true);
    ~CXmlEntrySet();
    CXmlEntrySet(const CXmlEntrySet&) = delete;
    CXmlEntrySet& operator=(const CXmlEntrySet&) = delete;

    const XmlEntryMap* Attributes() const { return m_pAttributes; }
    const XmlEntryMap* Children() const { return m_pChildren; }

private:
    bool* m_pInUse = nullptr;  // the kept entries this set uses
    const XmlEntryMap* m_pAttributes = nullptr;
    const XmlEntryMap* m_pChildren = nullptr;
    XmlEntryMapPtr m_pOwnAttributes;
    XmlEntryMapPtr m_pOwnChildren;
};
