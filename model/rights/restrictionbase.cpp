/*
 * Copies and compares a rights profile's module set and four parts, and converts them to and from
 * XML and a flat property list. In XML each part loads itself from its own child element. For the
 * property list, one table of keys gives ToPropertyList and ReadPropertyList access to the plain
 * fields, while the object tables, forbidden destinations and outbound groups follow as counts
 * with numbered keys. EncodeObjectSettings packs the rights of one kind into a single text, which
 * DecodeObjectSettings takes apart. A change to a key or a text layout has to be made on both
 * sides.
 */
#include "model/rights/restrictionbase.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "model/core/objecttype.h"
#include "model/xml/xmlvaluetext.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The management mode: read with a default and set through the part, which marks the kinds defined.
struct CModeField {
    // Only ToPropertyList goes through this pointer. ReadPropertyList calls
    // SetObjectRestrictionType instead, because storing the number directly would skip what that
    // setter does besides.
    int* pMode;
};
// A plain key's field; the module set and the mode are always rebuilt, the others only when present.
using CField = std::variant<LONG*, bool*, CString*, std::set<LONG>*, CModeField>;

// A count read from the list drives no more work than the list's own size.
LONG BoundedCount(const CPropertyList& list, LONG nCount)
{
    // In a list of 40 keys a count of 500 becomes 40, and -3 becomes 0. ToPropertyList writes at
    // least one key for each entry it counts, so the bound does not cut short a list written
    // there.
    return std::clamp<LONG>(nCount, 0, list.GetCount());
}

template <class TPart>
void AddPart(const XmlChildArgs& args, const TPart& part)
{
    // The list receives the address of the part itself, not a copy, so the profile has to outlive
    // the use of args.pList.
    if (args.pList)
        args.pList->push_back(&part);
}

void WriteTable(CPropertyList& list, LPCTSTR pszCountKey, LPCTSTR pszEntryKey, const CRestrictionObjectSettings& table)
{
    // Entries are numbered from 0: two kinds in m_management give ObjectCount 2 with the keys
    // Object0 and Object1. The number is only a position; the type code stands inside the encoded
    // text.
    list.SetProperty(pszCountKey, static_cast<int32_t>(table.GetObjectTypeCount()));
    CList<SHORT, SHORT> listTypes;
    table.GetObjectTypes(listTypes);
    LONG nIndex = 0;
    for (POSITION pos = listTypes.GetHeadPosition(); pos;) {
        const SHORT nType = listTypes.GetNext(pos);
        CString strKey;
        strKey.Format(pszEntryKey, nIndex++);
        // The lookup is dereferenced directly because nType was listed by this same table just
        // before.
        list.SetProperty(strKey, CRestrictionBase::EncodeObjectSettings(nType, *table.FindObjectSettings(nType)));
    }
}

void ReadTable(const CPropertyList& list, LPCTSTR pszCountKey, LPCTSTR pszEntryKey, CRestrictionObjectSettings& table)
{
    const LONG nCount = BoundedCount(list, list.GetPropertyShort(pszCountKey, 0));
    for (LONG i = 0; i < nCount; ++i) {
        CString strKey;
        strKey.Format(pszEntryKey, i);
        // Entries are added to what the table already holds, so the caller decides whether it
        // starts empty or with defaults. An entry without a readable type code adds nothing, and
        // the loop goes on with the next.
        CRestrictionBase::DecodeObjectSettings(list.GetPropertyString(strKey), table);
    }
}

}  // namespace

// One row of the table that both directions of the property list walk. The key is the outside name
// of the field, so renaming it makes lists written earlier lose that value on reading.
struct CRestrictionBase::CPropertyKey {
    LPCTSTR pszKey;
    // A function and not a member pointer, because many of the fields lie inside the parts and
    // differ in type. The pointer it returns leads into the given profile and must not outlive it.
    CField (*pfnField)(CRestrictionBase& restriction);
};

CRestrictionBase::CRestrictionBase() : CQelObject(static_cast<SHORT>(EObjectType::Restriction))
{
    // A profile has no run-time state: its versions are told apart by the edit-lock token alone.
    m_bUseSharedState = false;
}

CRestrictionBase::CRestrictionBase(const CRestrictionBase& other)
    : CQelObject(other),
      m_cati(other.m_cati),
      m_capi(other.m_capi),
      m_management(other.m_management),
      m_coding(other.m_coding),
      m_setAllowedModuleIds(other.m_setAllowedModuleIds)
{
}

CRestrictionBase& CRestrictionBase::operator=(const CRestrictionBase& other)
{
    if (this == &other)
        return *this;
    // The root object is assigned here because CopyValuesFrom leaves it alone.
    // CRestriction::CopyValues relies on that split: it calls CQelObject::CopyValues for the root
    // and then the same CopyValuesFrom.
    CQelObject::operator=(other);
    CopyValuesFrom(other);
    return *this;
}

void CRestrictionBase::CopyValuesFrom(const CRestrictionBase& other)
{
    if (this == &other)
        return;
    // A new part has to be added here, in the copy constructor and in IsEqualTo. Left out of one
    // of them, it is lost on a copy or overlooked in a comparison, and the compiler does not
    // complain.
    m_setAllowedModuleIds = other.m_setAllowedModuleIds;
    m_cati = other.m_cati;
    m_capi = other.m_capi;
    m_management = other.m_management;
    m_coding = other.m_coding;
}

bool CRestrictionBase::IsEqualTo(const CRestrictionBase& other) const
{
    if (this == &other)
        return true;
    return m_setAllowedModuleIds == other.m_setAllowedModuleIds && m_cati == other.m_cati &&
           m_capi == other.m_capi && m_management == other.m_management && m_coding == other.m_coding &&
           CQelObject::IsEqualTo(other);
}

bool CRestrictionBase::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for an object of another class, so both
    // compare as unequal.
    auto pRestriction = dynamic_cast<const CRestrictionBase*>(pOther);
    return pRestriction && IsEqualTo(*pRestriction);
}

bool CRestrictionBase::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

// ---- XML ------------------------------------------------------------------------------------------------

void CRestrictionBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLongSet(pAttributes, u"AllowedModuleIds", m_setAllowedModuleIds);
    struct CPartEntry {
        LPCTSTR pszName;
        XmlChildWriter pfnWriter;
        XmlChildReader pfnReader;
    };
    // The casts turn pointers to members of this class into the handler types of the XML base.
    // They hold only while the handlers are called on a CRestrictionBase, as is the case for
    // entries declared by this object.
    const CPartEntry parts[] = {
        {u"RestrictionManagement", static_cast<XmlChildWriter>(&CRestrictionBase::WriteManagementXml),
         static_cast<XmlChildReader>(&CRestrictionBase::ReadManagementXml)},
        {u"RestrictionCati", static_cast<XmlChildWriter>(&CRestrictionBase::WriteCatiXml),
         static_cast<XmlChildReader>(&CRestrictionBase::ReadCatiXml)},
        {u"RestrictionCapi", static_cast<XmlChildWriter>(&CRestrictionBase::WriteCapiXml),
         static_cast<XmlChildReader>(&CRestrictionBase::ReadCapiXml)},
        {u"RestrictionCoding", static_cast<XmlChildWriter>(&CRestrictionBase::WriteCodingXml),
         static_cast<XmlChildReader>(&CRestrictionBase::ReadCodingXml)},
    };
    // Each part is its own element without a wrapper; a part that changed is written whole in a difference.
    for (const CPartEntry& part : parts)
        DeclareXmlChild(pChildren, part.pszName, part.pfnWriter, part.pfnReader, part.pfnWriter, 0);
}

void CRestrictionBase::ReadManagementXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The part is loaded in place, not replaced by a new one, so its own LoadFromXml decides what
    // happens to values the element does not mention.
    m_management.LoadFromXml(pNode, nContext);
}

void CRestrictionBase::WriteManagementXml(const XmlChildArgs& args) const
{
    AddPart(args, m_management);
}

void CRestrictionBase::ReadCatiXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_cati.LoadFromXml(pNode, nContext);
}

void CRestrictionBase::WriteCatiXml(const XmlChildArgs& args) const
{
    AddPart(args, m_cati);
}

void CRestrictionBase::ReadCapiXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_capi.LoadFromXml(pNode, nContext);
}

void CRestrictionBase::WriteCapiXml(const XmlChildArgs& args) const
{
    AddPart(args, m_capi);
}

void CRestrictionBase::ReadCodingXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_coding.LoadFromXml(pNode, nContext);
}

void CRestrictionBase::WriteCodingXml(const XmlChildArgs& args) const
{
    AddPart(args, m_coding);
}

// ---- Property list --------------------------------------------------------------------------------------

const std::vector<CRestrictionBase::CPropertyKey>& CRestrictionBase::PropertyKeys()
{
    using R = CRestrictionBase;
    // Built once, on the first call, and shared by all profiles; that is why the rows hold
    // functions and not field addresses. One row serves writing and reading alike, so a new plain
    // field of a type in CField needs nothing but its row here.
    static const std::vector<CPropertyKey> s_keys = {
        {u"Id", [](R& r) -> CField { return &r.m_nId; }},
        {u"Name", [](R& r) -> CField { return &r.m_strName; }},
        {u"Modules", [](R& r) -> CField { return &r.m_setAllowedModuleIds; }},
        {u"Internal", [](R& r) -> CField { return &r.m_cati.m_bAllowInternalCalls; }},
        {u"External", [](R& r) -> CField { return &r.m_cati.m_bAllowExternalCalls; }},
        {u"General", [](R& r) -> CField { return &r.m_management.m_bAllowGeneralChanges; }},
        {u"ChangeGroup", [](R& r) -> CField { return &r.m_cati.m_bAllowChangeOutboundGroup; }},
        {u"ChangeGroupAllowAll", [](R& r) -> CField { return &r.m_cati.m_bAllowChangeToAnyOutboundGroup; }},
        {u"ChangeGroupAllowNone", [](R& r) -> CField { return &r.m_cati.m_bAllowChangeToNoOutboundGroup; }},
        {u"StartUpState", [](R& r) -> CField { return &r.m_cati.m_nStartupPauseId; }},
        {u"InternalPause", [](R& r) -> CField { return &r.m_cati.m_bAllowInternalCallsDuringPause; }},
        {u"ExternalPause", [](R& r) -> CField { return &r.m_cati.m_bAllowExternalCallsDuringPause; }},
        {u"CatiShowToolbar", [](R& r) -> CField { return &r.m_cati.m_bShowCatiToolbar; }},
        {u"CatiAllowSendMessage", [](R& r) -> CField { return &r.m_cati.m_bAllowSendMessage; }},
        {u"ChangeLoggingSettings", [](R& r) -> CField { return &r.m_management.m_bAllowChangeLoggingSettings; }},
        {u"ViewLoggingSettings", [](R& r) -> CField { return &r.m_management.m_bAllowViewLoggingSettings; }},
        {u"VFSRootPath", [](R& r) -> CField { return &r.m_management.m_supervisor.m_strFileTransferQelRootPath; }},
        {u"EnableFTP", [](R& r) -> CField { return &r.m_management.m_supervisor.m_bEnableFileTransferQel; }},
        {u"StopAnyReport", [](R& r) -> CField { return &r.m_management.m_bAllowStopAnyReport; }},
        {u"CodingSupervisor", [](R& r) -> CField { return &r.m_coding.m_bSupervisorByDefault; }},
        {u"Deleted", [](R& r) -> CField { return &r.m_bDeleted; }},
        {u"CatiLocationSelectionMode", [](R& r) -> CField { return &r.m_cati.m_nLocationSelectionMode; }},
        {u"SupervisorLocationSelectionMode",
         [](R& r) -> CField { return &r.m_management.m_supervisor.m_nLocationSelectionMode; }},
        {u"TevraClientFullScreen", [](R& r) -> CField { return &r.m_cati.m_bClientFullScreen; }},
        {u"TevraClientHideCati", [](R& r) -> CField { return &r.m_cati.m_bClientHidesCati; }},
        {u"CatiAllowManualAnonymization", [](R& r) -> CField { return &r.m_cati.m_bAllowManualAnonymization; }},
        {u"CatiAllowStartRecording", [](R& r) -> CField { return &r.m_cati.m_bAllowStartRecording; }},
        {u"FexaAllowManage", [](R& r) -> CField { return &r.m_capi.m_bAllowChangeSettings; }},
        {u"FexaAllowModify", [](R& r) -> CField { return &r.m_capi.m_bAllowModifyInterview; }},
        {u"FexaAllowDesktop", [](R& r) -> CField { return &r.m_capi.m_bAllowSeeDesktop; }},
        {u"BasedType", [](R& r) -> CField { return CModeField{&r.m_management.m_nObjectRestrictionType}; }},
        {u"AllowOpenAlarmView", [](R& r) -> CField { return &r.m_management.m_bAllowViewAlarms; }},
        {u"AllowOpenRecordView", [](R& r) -> CField { return &r.m_management.m_bAllowViewRecordings; }},
        {u"AllowDeleteRecording", [](R& r) -> CField { return &r.m_management.m_bAllowDeleteRecordings; }},
        {u"AllowOpenCallView", [](R& r) -> CField { return &r.m_management.m_bAllowViewLiveCalls; }},
        {u"AllowOpenWebConView", [](R& r) -> CField { return &r.m_management.m_bAllowViewWebConnections; }},
        {u"AllowOpenQueueView",
         [](R& r) -> CField { return &r.m_management.m_supervisor.m_bAllowViewQueueOccupation; }},
        {u"AllowViewEditModules", [](R& r) -> CField { return &r.m_management.m_bAllowViewEditModules; }},
        {u"AllowViewAuthTokens", [](R& r) -> CField { return &r.m_management.m_bAllowViewAuthTokens; }},
        {u"AllowEditAuthTokens", [](R& r) -> CField { return &r.m_management.m_bAllowEditAuthTokens; }},
        {u"AllowViewEditDatabaseConnectionConfigurations",
         [](R& r) -> CField { return &r.m_management.m_bAllowViewEditDatabaseConnectionConfigurations; }},
        {u"AllowDirectAccessTaskData", [](R& r) -> CField { return &r.m_management.m_bAllowDirectAccessData; }},
        {u"EnvEnableCapi", [](R& r) -> CField { return &r.m_management.m_bEnvironmentEnableCapi; }},
        {u"EnvEnableInbound", [](R& r) -> CField { return &r.m_management.m_bEnvironmentEnableInbound; }},
        {u"EnvEnableOutbound", [](R& r) -> CField { return &r.m_management.m_bEnvironmentEnableOutbound; }},
        {u"EnvEnableCoding", [](R& r) -> CField { return &r.m_management.m_bEnvironmentEnableCoding; }},
        {u"EnvEnableWeb", [](R& r) -> CField { return &r.m_management.m_bEnvironmentEnableWeb; }},
    };
    return s_keys;
}

CString CRestrictionBase::ToPropertyList(bool bFlag) const
{
    (void)bFlag;
    CPropertyList list;
    // The fields are only read here.
    CRestrictionBase& self = const_cast<CRestrictionBase&>(*this);
    for (const CPropertyKey& key : PropertyKeys()) {
        // The type of the pointer picks the branch at compile time, and bool and CString fields
        // fall to the last one. A type added to CField must suit that branch or get its own, both
        // here and in ReadPropertyList.
        std::visit(
            [&](auto field) {
                using T = decltype(field);
                if constexpr (std::is_same_v<T, CModeField>)
                    list.SetProperty(key.pszKey, static_cast<int32_t>(*field.pMode));
                else if constexpr (std::is_same_v<T, std::set<LONG>*>)
                    list.SetProperty(key.pszKey, xmlvalue::LongSetToText(*field));
                else if constexpr (std::is_same_v<T, LONG*>)
                    list.SetProperty(key.pszKey, static_cast<int32_t>(*field));
                else
                    list.SetProperty(key.pszKey, *field);
            },
            key.pfnField(self));
    }
    WriteTable(list, u"ObjectCount", u"Object%ld", m_management);
    WriteTable(list, u"AgtObjCount", u"AgtObj%ld", m_cati);

    // Null entries are left out of the count and of the numbering, so the reader finds no gaps:
    // the entries A, null, B give FbDestCnt 2, with A under FDID0 and B under FDID1.
    int32_t nDestinations = 0;
    for (const auto& pDestination : m_cati.m_arrForbiddenDestinations)
        nDestinations += pDestination ? 1 : 0;
    list.SetProperty(u"FbDestCnt", nDestinations);
    int nIndex = 0;
    for (const auto& pDestination : m_cati.m_arrForbiddenDestinations) {
        if (!pDestination)
            continue;
        CString strKey;
        strKey.Format(u"FDID%d", nIndex);
        list.SetProperty(strKey, static_cast<int32_t>(pDestination->GetId()));
        strKey.Format(u"FDNUMBER%d", nIndex);
        list.SetProperty(strKey, pDestination->GetName());
        strKey.Format(u"FDDESCR%d", nIndex);
        list.SetProperty(strKey, pDestination->GetDescription());
        strKey.Format(u"FDDEL%d", nIndex);
        list.SetProperty(strKey, pDestination->IsDeleted());
        ++nIndex;
    }

    // The group ids keep their order: 7 and 4 give AOGCnt 2, AOGID0 7 and AOGID1 4.
    list.SetProperty(u"AOGCnt", static_cast<int32_t>(m_cati.m_arrAllowedOutboundGroupIds.size()));
    nIndex = 0;
    for (LONG nGroupId : m_cati.m_arrAllowedOutboundGroupIds) {
        CString strKey;
        strKey.Format(u"AOGID%d", nIndex++);
        list.SetProperty(strKey, static_cast<int32_t>(nGroupId));
    }
    return list.GetString();
}

void CRestrictionBase::FromPropertyList(const CString& strText)
{
    // Text that cannot be parsed leaves the whole profile as it was, since nothing is touched
    // before this check.
    CPropertyList list;
    if (!list.SetString(strText))
        return;
    ReadPropertyList(list);
}

void CRestrictionBase::ReadPropertyList(const CPropertyList& list)
{
    // The plain fields are merged and the rest is replaced: a LONG, bool or text whose key is
    // absent keeps its value, while the tables and arrays further down are emptied before they are
    // filled.
    for (const CPropertyKey& key : PropertyKeys()) {
        std::visit(
            [&](auto field) {
                using T = decltype(field);
                if constexpr (std::is_same_v<T, CModeField>) {
                    // An absent key means mode 0, and the setter is called in that case too.
                    m_management.SetObjectRestrictionType(list.GetPropertyLong(key.pszKey, 0));
                } else if constexpr (std::is_same_v<T, std::set<LONG>*>) {
                    xmlvalue::TextToLongSet(list.GetPropertyString(key.pszKey), *field);
                } else if constexpr (std::is_same_v<T, LONG*>) {
                    // The number goes through a local and reaches the field only when the key was
                    // found, so an absent Id does not reset the profile's own.
                    int32_t nValue = 0;
                    if (list.GetProperty(key.pszKey, nValue))
                        *field = nValue;
                } else {
                    list.GetProperty(key.pszKey, *field);
                }
            },
            key.pfnField(*this));
    }

    // Without this, kinds that the list no longer names would keep their old rights. An absent
    // count reads as 0 and leaves the table empty.
    m_management.RemoveAll();
    ReadTable(list, u"ObjectCount", u"Object%ld", m_management);
    m_cati.RemoveAll();
    // The order matters: set before RemoveAll the defaults would be lost, and set after ReadTable
    // they could cover what the list says. Here the entries from the list come last.
    m_cati.SetDefaultObjectSettings();
    ReadTable(list, u"AgtObjCount", u"AgtObj%ld", m_cati);

    m_cati.m_arrForbiddenDestinations.clear();
    // The bound is applied before the loop because each pass allocates an object, whether or not
    // its keys exist.
    const LONG nDestinations = BoundedCount(list, list.GetPropertyLong(u"FbDestCnt", 0));
    for (LONG i = 0; i < nDestinations; ++i) {
        // Each index yields an entry even when its keys are absent; it then has Id 0 and is not
        // deleted. The array therefore gets no null pointers from here.
        auto pDestination = std::make_shared<CForbiddenDestination>();
        CString strKey;
        strKey.Format(u"FDID%d", i);
        pDestination->SetId(list.GetPropertyLong(strKey, 0));
        strKey.Format(u"FDNUMBER%d", i);
        pDestination->SetName(list.GetPropertyString(strKey));
        strKey.Format(u"FDDESCR%d", i);
        pDestination->SetDescription(list.GetPropertyString(strKey));
        strKey.Format(u"FDDEL%d", i);
        pDestination->SetDeleted(list.GetPropertyBool(strKey, false));
        m_cati.m_arrForbiddenDestinations.push_back(std::move(pDestination));
    }

    m_cati.m_arrAllowedOutboundGroupIds.clear();
    const LONG nGroups = BoundedCount(list, list.GetPropertyLong(u"AOGCnt", 0));
    for (LONG i = 0; i < nGroups; ++i) {
        CString strKey;
        strKey.Format(u"AOGID%d", i);
        int32_t nGroupId = 0;
        // A missing key is skipped and not entered as group 0: AOGCnt 3 without AOGID1 gives two
        // groups.
        if (list.GetProperty(strKey, nGroupId))
            m_cati.m_arrAllowedOutboundGroupIds.push_back(nGroupId);
    }
}

// The text is a head item followed by one item for each option, each closed by a semicolon. Kind
// 5, changed, with new and default view allowed but neither delete nor default edit, gives
// "5:1:1:0:1:0;". Option 3, allowed, without the own restriction flag and with exceptions 10 and
// 12, adds "3:0:1:10,12;".
CString CRestrictionBase::EncodeObjectSettings(SHORT nType, const CRestrictionObjectSettings::ObjectSettings& settings)
{
    CString strValue;
    strValue.Format(u"%ld:%ld:%ld:%ld:%ld:%ld;", static_cast<LONG>(nType), static_cast<LONG>(settings.m_bChanged),
                    static_cast<LONG>(settings.m_bAllowNew), static_cast<LONG>(settings.m_bAllowDelete),
                    static_cast<LONG>(settings.m_bAllowViewDefault), static_cast<LONG>(settings.m_bAllowEditDefault));
    const auto& options = settings.m_mapOptions;
    for (const auto* pOption = options.PGetFirstAssoc(); pOption; pOption = options.PGetNextAssoc(pOption)) {
        CString strIds;
        const auto& exceptions = pOption->value.m_mapObjectExceptions;
        for (const auto* pId = exceptions.PGetFirstAssoc(); pId; pId = exceptions.PGetNextAssoc(pId))
            strIds.AppendFormat(u"%ld,", pId->key);
        // Drops the comma after the last id, so "10,12," becomes "10,12". Without exceptions there
        // is nothing to drop and the fourth field stays empty, as in "3:0:1:;".
        if (!strIds.IsEmpty())
            strIds.Delete(strIds.GetLength() - 1);
        // The own restriction flag comes before the allowed flag, the reverse of the XML
        // attributes. DecodeObjectSettings reads them by position, so swapping them here alone
        // would exchange the two rights.
        strValue.AppendFormat(u"%ld:%ld:%ld:%s;", pOption->key,
                              static_cast<LONG>(pOption->value.m_bAllowedWithOwnRestriction),
                              static_cast<LONG>(pOption->value.m_bAllowed), strIds);
    }
    return strValue;
}

// Reads back the text of EncodeObjectSettings and enters the kind in the table. Shorter items are
// accepted: missing flags keep the defaults of the settings types, and missing ids mean no
// exceptions.
void CRestrictionBase::DecodeObjectSettings(const CString& strValue, CRestrictionObjectSettings& table)
{
    CStringArray arrItems;
    CStaticTools::ReadStringSeparatorString(strValue.GetString(), u';', arrItems);
    if (arrItems.GetSize() == 0)
        return;
    CStringArray arrHead;
    CStaticTools::ReadStringSeparatorString(arrItems[0].GetString(), u':', arrHead);
    LONG nType = 0;
    // Without a numeric type code there is no key to store under, so a text such as "x:1:1:0:1:0;"
    // leaves the table unchanged.
    if (arrHead.GetSize() == 0 || !CStaticTools::IsLong(arrHead[0].GetString(), nType))
        return;
    auto isOne = [](const CString& strText) { return CStaticTools::ToLong(strText.GetString()) == 1; };
    CRestrictionObjectSettings::ObjectSettings settings;
    // The five flags are taken together or not at all. The text "5:1;" still enters kind 5, but
    // with the default flags, and its 1 is ignored.
    if (arrHead.GetSize() >= 6) {
        settings.m_bChanged = isOne(arrHead[1]);
        settings.m_bAllowNew = isOne(arrHead[2]);
        settings.m_bAllowDelete = isOne(arrHead[3]);
        settings.m_bAllowViewDefault = isOne(arrHead[4]);
        settings.m_bAllowEditDefault = isOne(arrHead[5]);
    }
    for (INT_PTR nItem = 1; nItem < arrItems.GetSize(); ++nItem) {
        CStringArray arrTexts;
        CStaticTools::ReadStringSeparatorString(arrItems[nItem].GetString(), u':', arrTexts);
        // An item that yields no fields names no option and is passed over; the items after it are
        // still read.
        if (arrTexts.GetSize() == 0)
            continue;
        CRestrictionObjectSettings::OptionSettings option;
        if (arrTexts.GetSize() >= 3) {
            // An option flag counts as set only when its text is exactly "1", whereas the head
            // flags are converted to numbers first.
            option.m_bAllowedWithOwnRestriction = arrTexts[1] == u"1";
            option.m_bAllowed = arrTexts[2] == u"1";
        }
        if (arrTexts.GetSize() >= 4) {
            CLongArray arrIds;
            CStaticTools::ReadStringSeparatorArrayLong(arrTexts[3].GetString(), u',', arrIds);
            // The ids are the keys and true is only a filler, so an id listed twice is one
            // exception.
            for (INT_PTR i = 0; i < arrIds.GetSize(); ++i)
                option.m_mapObjectExceptions.SetAt(arrIds[i], true);
        }
        const LONG nOption = static_cast<SHORT>(CStaticTools::ToLong(arrTexts[0].GetString()));
        // The map keeps one entry for each option code, so a later item with the same code
        // replaces the earlier one.
        settings.m_mapOptions.SetAt(nOption, option);
    }
    // The settings were built in a local, so the table changes only here, in one step, and the
    // early returns leave it as it was.
    table.SetObjectSettingsEntry(static_cast<SHORT>(nType), settings);
}
