/*
 * Holds one database configuration with its two connection strings and turns it into XML or a
 * property list and back. Both written forms run the strings through MaskPassword, while both
 * readers store what they are given, so an object read back can carry the mask where a password
 * was. RestorePasswords therefore has to run against the stored object before the edited one is
 * saved. Apart from that, a fixed table ties each purpose to a special id and name, and
 * GetDefaultId falls back from that id to a search through the configurations.
 */
#include "model/settings/databaseconnectionconfiguration.h"

#include "db/connectstring.h"
#include "model/core/propertyfields.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// Has to be the same text that MaskPassword writes, or a masked string would no longer be
// recognised here.
constexpr const char16_t* c_pszMask = u"***";

// An edited string that still says "***" for any of its passwords would store the mask as the password.
bool HoldsMaskedPassword(const CString& strConnection)
{
    for (const CConnectStringPart& part : ParseConnectString(strConnection)) {
        // Only the values of password keys count, so "***" as the value of another key does not
        // get the string refused.
        if (IsConnectStringPasswordKey(part.m_strKey.view()) && part.m_strValue == c_pszMask)
            return true;
    }
    return false;
}

// With "Server=a;PWD=x" stored, an edited "Server=a;PWD=***" equals the masked form and gets the
// stored text back. "Server=b;PWD=***" differs from it and still holds the mask, so the result is
// false and the text stays. "Server=b;PWD=y" brings its own password and is accepted as it is.
bool RestoreOne(CString& strEdited, const CString& strStored)
{
    if (strEdited == CDatabaseConnectionConfiguration::MaskPassword(strStored)) {
        strEdited = strStored;
        return true;
    }
    return !HoldsMaskedPassword(strEdited);
}

struct CSpecial {
    LONG nType;
    LONG nId;
    const char16_t* pszName;
};
// Ids do not follow the types: type 3 has id 12, type 4 has id 3 and type 5 has id 10. Go through
// FindSpecial and do not use one number for the other.
const CSpecial s_arrSpecial[] = {
    {1, 1, u"Main"},   {2, 2, u"Statistics"}, {3, 12, u"Lists"},  {4, 3, u"Surveys (Legacy)"},
    {5, 10, u"Surveys"}, {6, 11, u"VxScript"}, {7, 4, u"PDStat"}, {8, 5, u"Reports"},
};

const CSpecial* FindSpecial(LONG nType)
{
    for (const CSpecial& special : s_arrSpecial) {
        if (special.nType == nType)
            return &special;
    }
    return nullptr;
}

}  // namespace

// A new object has type 0, which is in no row of s_arrSpecial, so it has no special id or name
// until SetType gives it a purpose.
CDatabaseConnectionConfiguration::CDatabaseConnectionConfiguration() : CQelObject(kObjectType)
{
    m_bUseSharedState = false;
}

// The fields are listed by hand here, in operator= and in IsEqual. A new field left out of this
// list would silently start at its default in each copy, Clone included.
CDatabaseConnectionConfiguration::CDatabaseConnectionConfiguration(const CDatabaseConnectionConfiguration& other)
    : CQelObject(other), CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>(other),
      m_nType(other.m_nType), m_strConnectionString(other.m_strConnectionString),
      m_strConnectionStringReports(other.m_strConnectionStringReports)
{
}

CDatabaseConnectionConfiguration& CDatabaseConnectionConfiguration::operator=(const CDatabaseConnectionConfiguration& other)
{
    if (this == &other)
        return *this;
    CQelObject::operator=(other);
    m_nType = other.m_nType;
    m_strConnectionString = other.m_strConnectionString;
    m_strConnectionStringReports = other.m_strConnectionStringReports;
    return *this;
}

CQelObject& CDatabaseConnectionConfiguration::CopyFrom(const CQelObject& other)
{
    // An object of another class can only give its CQelObject part; type and connection strings
    // then stay as they are.
    if (auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(&other))
        return *this = *p;
    return CQelObject::CopyFrom(other);
}

bool CDatabaseConnectionConfiguration::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another class fails the cast and counts as not equal. The
    // strings are compared unmasked, so a changed password alone makes a difference.
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && CQelObject::IsEqual(pOther) && m_nType == p->m_nType &&
           m_strConnectionString == p->m_strConnectionString &&
           m_strConnectionStringReports == p->m_strConnectionStringReports;
}

void CDatabaseConnectionConfiguration::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                        const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    using Self = CDatabaseConnectionConfiguration;
    // The connection strings need their own writer, reader and comparer, since a plain string
    // attribute would write the password out.
    DeclareXmlCustomAttribute(pAttributes, u"ConnectionString", static_cast<XmlAttributeWriter>(&Self::WriteConnectionString),
                              static_cast<XmlAttributeReader>(&Self::ReadConnectionString),
                              static_cast<XmlAttributeComparer>(&Self::CompareConnectionString));
    DeclareXmlCustomAttribute(pAttributes, u"ConnectionStringReports",
                              static_cast<XmlAttributeWriter>(&Self::WriteConnectionStringReports),
                              static_cast<XmlAttributeReader>(&Self::ReadConnectionStringReports),
                              static_cast<XmlAttributeComparer>(&Self::CompareConnectionStringReports));
}

void CDatabaseConnectionConfiguration::WriteConnectionString(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // Mask first, escape second: an XML escape ends in a semicolon, which also separates the parts
    // of a connection string, so masking escaped text could split it in the wrong places. The
    // blank at the end separates this attribute from the next.
    strOut.AppendFormat(u"%s=\"%s\" ", u"ConnectionString", XmlEscape(MaskPassword(m_strConnectionString)));
}

void CDatabaseConnectionConfiguration::ReadConnectionString(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // A masked password is stored here as "***" and stays until RestorePasswords runs.
    m_strConnectionString = XmlUnescape(strValue);
}

bool CDatabaseConnectionConfiguration::CompareConnectionString(const CXmlAttributeSerializationEntry*,
                                                               const CXmlAttributeSerializationEntry*,
                                                               const CXmlSerializable* pOther) const
{
    // Compares the real strings, not the written ones: two configurations that differ only in the
    // password look the same once masked.
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && m_strConnectionString == p->m_strConnectionString;
}

void CDatabaseConnectionConfiguration::WriteConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                    CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"ConnectionStringReports", XmlEscape(MaskPassword(m_strConnectionStringReports)));
}

void CDatabaseConnectionConfiguration::ReadConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                   const CString& strValue)
{
    m_strConnectionStringReports = XmlUnescape(strValue);
}

bool CDatabaseConnectionConfiguration::CompareConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                      const CXmlAttributeSerializationEntry*,
                                                                      const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && m_strConnectionStringReports == p->m_strConnectionStringReports;
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

using CConfiguration = CDatabaseConnectionConfiguration;

// One table serves both directions, so a key added here is written and read alike. As the
// initialiser of a static member it lies in class scope, which lets it name private fields and
// call MaskPassword directly.
const propertyfields::SField CDatabaseConnectionConfiguration::s_arrPropertyFields[] = {
    Field<CConfiguration, &CConfiguration::m_nId>(u"Id"),
    Field<CConfiguration, &CConfiguration::m_strName>(u"Name"),
    Field<CConfiguration, &CConfiguration::m_strDescription>(u"Desc"),
    Field<CConfiguration, &CConfiguration::m_bDeleted>(u"Del"),
    Field<CConfiguration, &CConfiguration::m_nType>(u"Type"),
    // The password masked on writing.
    Custom(
        u"Str",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, MaskPassword(Self<CConfiguration>(p).m_strConnectionString));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            list.GetProperty(pszKey, Self<CConfiguration>(p).m_strConnectionString);
        }),
    // The password masked on writing.
    Custom(
        u"StrRep",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, MaskPassword(Self<CConfiguration>(p).m_strConnectionStringReports));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            list.GetProperty(pszKey, Self<CConfiguration>(p).m_strConnectionStringReports);
        }),
};

CString CDatabaseConnectionConfiguration::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CDatabaseConnectionConfiguration::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

LONG CDatabaseConnectionConfiguration::GetSpecialId(LONG nType)
{
    const CSpecial* pSpecial = FindSpecial(nType);
    return pSpecial ? pSpecial->nId : -1;
}

CString CDatabaseConnectionConfiguration::GetSpecialName(LONG nType)
{
    const CSpecial* pSpecial = FindSpecial(nType);
    return pSpecial ? CString(pSpecial->pszName) : CString();
}

// For type 5 the special id is 10. If 10 is missing or deleted and the loop meets ids 14 and 12 of
// type 5, the result is 12.
LONG CDatabaseConnectionConfiguration::GetDefaultId(LONG nType)
{
    ASSERT(nType != 0);
    const CSpecial* pSpecial = FindSpecial(nType);
    if (!pSpecial)
        return -1;
    if (ExistsNotDeleted(pSpecial->nId))
        return pSpecial->nId;
    LONG nFound = -1;
    for (Loop loop(false); loop.HasNext();) {
        std::shared_ptr<const CDatabaseConnectionConfiguration> p = loop.GetNext();
        // The -1 test lets the first match in; after that only a smaller id replaces it, so the
        // order of the loop does not matter.
        if (p && p->m_nType == nType && (nFound == -1 || p->GetId() < nFound))
            nFound = p->GetId();
    }
    return nFound;
}

bool CDatabaseConnectionConfiguration::ExtractPassword(const CString& strConnection, CString& strPassword)
{
    return FindConnectStringPassword(strConnection, strPassword);
}

bool CDatabaseConnectionConfiguration::ReplacePassword(CString& strConnection, const CString& strPassword,
                                                       bool bAppendWhenMissing)
{
    return ReplaceConnectStringPassword(strConnection, strPassword, bAppendWhenMissing);
}

CString CDatabaseConnectionConfiguration::MaskPassword(const CString& strConnection)
{
    return MaskConnectStringPassword(strConnection);
}

bool CDatabaseConnectionConfiguration::RestorePasswords(const CDatabaseConnectionConfiguration& stored)
{
    // Both calls run before the results are combined. With && directly between them, a refused
    // main string would leave the reports string unrestored.
    bool bMain = RestoreOne(m_strConnectionString, stored.m_strConnectionString);
    bool bReports = RestoreOne(m_strConnectionStringReports, stored.m_strConnectionStringReports);
    return bMain && bReports;
}

// These match the extern template lines of the header. Without one of them, sources that use that
// template would find no definition when linking.
template class CLFObjectMap<CDatabaseConnectionConfiguration>;
template class CLFObjectMapAccess<CDatabaseConnectionConfiguration>;
template class CLFObjectLoop<CDatabaseConnectionConfiguration>;
template class CLFObjectEdit<CDatabaseConnectionConfiguration>;
template class CLFObjectMapClassBase<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>;
template class CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>;
