/*
 * Answers rights questions from three sources: the restriction mode, a set of flags and the
 * inherited table of rights per object kind. HasRight first maps the script and survey task kinds
 * to the task kind, lets a flag settle the kinds that a flag governs, and sends the rest to the
 * table, either under their own kind or under their outbound group, as the mode says. Comparison,
 * archive and XML walk the flags through FlagTable, so these three share one list. Loading from
 * the archive fills local values first and changes the object only after the table has been read.
 */
#include "model/rights/restrictionmanagement.h"

#include <algorithm>

#include "model/core/objecttype.h"
#include "platform/archive.h"
#include "platform/debug.h"

namespace {

// Modules with an Id below this are the system's own clients: viewable, never edited or used otherwise.
constexpr LONG kFirstUserModuleId = 100;

}  // namespace

// Built on the first call and then shared. The archive stores the flags by position, so reordering
// or inserting rows makes stored bytes land in other flags; XML goes by name and does not depend
// on the order. A flag missing here is neither compared nor stored.
const std::vector<CRestrictionManagement::CFlag>& CRestrictionManagement::FlagTable()
{
    static const std::vector<CFlag> s_flags = {
        {&CRestrictionManagement::m_bAllowGeneralChanges, u"AllowGeneralChanges"},
        {&CRestrictionManagement::m_bAllowChangeLoggingSettings, u"AllowChangeLoggingSettings"},
        {&CRestrictionManagement::m_bAllowViewLoggingSettings, u"AllowViewLoggingSettings"},
        {&CRestrictionManagement::m_bAllowStopAnyReport, u"AllowStopAnyReport"},
        {&CRestrictionManagement::m_bAllowViewAlarms, u"AllowViewAlarms"},
        {&CRestrictionManagement::m_bAllowViewRecordings, u"AllowViewRecordings"},
        {&CRestrictionManagement::m_bAllowDeleteRecordings, u"AllowDeleteRecordings"},
        {&CRestrictionManagement::m_bAllowViewLiveCalls, u"AllowViewLiveCalls"},
        {&CRestrictionManagement::m_bAllowViewWebConnections, u"AllowViewWebConnections"},
        {&CRestrictionManagement::m_bAllowViewEditModules, u"AllowViewEditModules"},
        {&CRestrictionManagement::m_bAllowViewAuthTokens, u"AllowViewAuthTokens"},
        {&CRestrictionManagement::m_bAllowEditAuthTokens, u"AllowEditAuthTokens"},
        {&CRestrictionManagement::m_bAllowViewEditDatabaseConnectionConfigurations,
         u"AllowViewEditDatabaseConnectionConfigurations"},
        {&CRestrictionManagement::m_bAllowDirectAccessData, u"AllowDirectAccessData"},
        {&CRestrictionManagement::m_bEnvironmentEnableCapi, u"EnvironmentEnableCapi"},
        {&CRestrictionManagement::m_bEnvironmentEnableInbound, u"EnvironmentEnableInbound"},
        {&CRestrictionManagement::m_bEnvironmentEnableOutbound, u"EnvironmentEnableOutbound"},
        {&CRestrictionManagement::m_bEnvironmentEnableWeb, u"EnvironmentEnableWeb"},
        {&CRestrictionManagement::m_bEnvironmentEnableCoding, u"EnvironmentEnableCoding"},
    };
    return s_flags;
}

bool CRestrictionManagement::IsAlwaysViewableSetting(LONG nSettingId)
{
    return std::find(std::begin(ALWAYS_VIEWABLE_SETTINGS), std::end(ALWAYS_VIEWABLE_SETTINGS), nSettingId) !=
           std::end(ALWAYS_VIEWABLE_SETTINGS);
}

bool CRestrictionManagement::IsEqualTo(const CRestrictionManagement& other) const
{
    if (this == &other)
        return true;
    if (m_nObjectRestrictionType != other.m_nObjectRestrictionType)
        return false;
    // Going through the member pointers means a flag added to FlagTable is compared without a
    // change here.
    for (const CFlag& flag : FlagTable()) {
        if (this->*flag.pmFlag != other.*flag.pmFlag)
            return false;
    }
    // The supervisor part counts too: a change of it alone is a change of the profile.
    return m_supervisor == other.m_supervisor && CRestrictionObjectSettings::operator==(other);
}

bool CRestrictionManagement::IsEqual(const CXmlSerializable* pOther) const
{
    // Null or an object of another class gives a null cast and so compares unequal.
    auto pManagement = dynamic_cast<const CRestrictionManagement*>(pOther);
    return pManagement && IsEqualTo(*pManagement);
}

bool CRestrictionManagement::HasRight(LONG nOption, SHORT nType, LONG nId) const
{
    // Changes nType itself, so the switch and both table lookups below see a survey or script task
    // as a task.
    NormalizeObjectType(nType);
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::Module:
        // With kFirstUserModuleId at 100, editing module 99 is refused whatever the flag says,
        // while module 100, and viewing either one, depends on the flag.
        if (nOption != OPTION_VIEW && nId < kFirstUserModuleId)
            return false;
        return m_bAllowViewEditModules;
    case EObjectType::GeneralSetting:
        // The flag grants each option on each setting. Without it, setting 7 can be viewed because
        // it is in ALWAYS_VIEWABLE_SETTINGS, but not edited, and setting 8 can be neither viewed
        // nor edited.
        if (m_bAllowGeneralChanges)
            return true;
        return nOption == OPTION_VIEW && IsAlwaysViewableSetting(nId);
    case EObjectType::WebConnection:
        return m_bAllowViewWebConnections;
    case EObjectType::DatabaseConnectionConfiguration:
        return m_bAllowViewEditDatabaseConnectionConfigurations;
    default:
        break;
    }
    // Only kinds that no case above has settled get here. A mode other than these two grants
    // nothing.
    switch (m_nObjectRestrictionType) {
    case RESTRICT_BY_OBJECT_TYPE:
        return HasObjectRight(nOption, nType, nId);
    case RESTRICT_BY_OUTBOUND_GROUP:
        return HasRightByOutboundGroup(nOption, nType, nId);
    default:
        ASSERT(!"CRestrictionManagement::HasRight: invalid ObjectRestrictionType");
        return false;
    }
}

bool CRestrictionManagement::GetAllowNewOrDelete(SHORT nType, bool bDelete) const
{
    // Stands before the switch on purpose of order: in outbound-group mode nothing may be created
    // or deleted, not even a kind that a flag below would allow.
    if (m_nObjectRestrictionType != RESTRICT_BY_OBJECT_TYPE)
        return false;
    // Picking the table field once lets the one switch serve both questions; cases that return a
    // flag directly ignore it.
    const auto pmFlag = bDelete ? &ObjectSettings::m_bAllowDelete : &ObjectSettings::m_bAllowNew;
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::Recording:
        // Deleting recordings hangs on the flag alone, while creating them is looked up in the
        // table.
        return bDelete ? m_bAllowDeleteRecordings : GetKindFlag(nType, pmFlag);
    case EObjectType::BlackList:
    case EObjectType::PredefinedMessage:
    case EObjectType::ReportFieldType:
        return m_bAllowGeneralChanges;
    case EObjectType::Module:
        return m_bAllowViewEditModules;
    case EObjectType::DatabaseConnectionConfiguration:
        return m_bAllowViewEditDatabaseConnectionConfigurations;
    case EObjectType::JobLink:
    case EObjectType::JobSchedule:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        return true;
    case EObjectType::SpeechJobLink:
        // Speech job links are created and deleted with the rights of speech jobs.
        return GetKindFlag(ObjectTypeCode(EObjectType::SpeechJob), pmFlag);
    default:
        return GetKindFlag(nType, pmFlag);
    }
}

bool CRestrictionManagement::GetAllowNew(SHORT nType) const
{
    return GetAllowNewOrDelete(nType, false);
}

bool CRestrictionManagement::GetAllowDelete(SHORT nType) const
{
    return GetAllowNewOrDelete(nType, true);
}

bool CRestrictionManagement::GetAllowViewDefault(SHORT nType) const
{
    // Adds the mode to the inherited answer: in outbound-group mode the default object is not
    // viewable, whatever the table holds.
    return m_nObjectRestrictionType == RESTRICT_BY_OBJECT_TYPE && GetKindFlag(nType, &ObjectSettings::m_bAllowViewDefault);
}

bool CRestrictionManagement::GetAllowEditDefault(SHORT nType) const
{
    return m_nObjectRestrictionType == RESTRICT_BY_OBJECT_TYPE && GetKindFlag(nType, &ObjectSettings::m_bAllowEditDefault);
}

// Walks all ids even after one has made the record visible, because blanking the others is part of
// the result. With agents 12 (allowed) and 15 (not allowed) the list becomes 12, -1 and the answer
// is true.
bool CRestrictionManagement::IsCallVisible(CCallReferences& call) const
{
    // Tells whether the record has agent entries, not whether the holder may see them. A record
    // whose only agent is blanked to -1 still has an agent, so its task cannot make it visible.
    const bool bNoAgents = call.arrAgentIds.empty();
    bool bCounted = false;
    // Ids of 0 or below never make the record visible, even where the right is granted, as they
    // name no object.
    auto blank = [&](SHORT nType, LONG& nId) {
        if (!IsObjectAllowed(nType, nId))
            nId = -1;
        else if (nId > 0)
            bCounted = true;
    };
    for (LONG& nId : call.arrAgentIds)
        blank(ObjectTypeCode(EObjectType::Agent), nId);
    for (LONG& nId : call.arrInboundGroupIds)
        blank(ObjectTypeCode(EObjectType::InboundGroup), nId);
    for (LONG& nId : call.arrOutboundGroupIds)
        blank(ObjectTypeCode(EObjectType::OutboundGroup), nId);

    // Without agents a record is seen through its task, its inbound number or, with no number, its list.
    bool bThroughObject = false;
    // Blanking depends on the view right alone; bNoAgents and bCanShow only decide whether an
    // allowed id may make the record visible.
    auto through = [&](SHORT nType, LONG& nId, bool bCanShow) {
        if (!IsObjectAllowed(nType, nId))
            nId = -1;
        else if (nId > 0 && bNoAgents && bCanShow)
            bThroughObject = true;
    };
    through(ObjectTypeCode(EObjectType::Task), call.nTaskId, true);
    through(ObjectTypeCode(EObjectType::InboundNumber), call.nInboundNumberId, true);
    through(ObjectTypeCode(EObjectType::ContactList), call.nContactListId, call.nInboundNumberId <= 0);
    return bCounted || bThroughObject;
}

// Works on existing options only and returns false for a kind without an entry. Where the two
// defaults differ, the new object is recorded as an exception: with m_bAllowed false,
// m_bAllowedWithOwnRestriction true and Id 50, 50 is added and the result is true. A second call
// finds the exception and returns false.
bool CRestrictionManagement::AdjustForNewObject(SHORT nType, LONG nId)
{
    ObjectSettings* pSettings = FindObjectSettingsForEdit(NormalizeObjectType(nType));
    if (!pSettings)
        return false;
    bool bChanged = false;
    for (auto* pPair = pSettings->m_mapOptions.PGetFirstAssoc(); pPair;
         pPair = pSettings->m_mapOptions.PGetNextAssoc(pPair)) {
        // The cast opens only the value for change. SetAt below adds to the option's own
        // exceptions, not to the map being walked, so the walk goes on undisturbed.
        auto& option = const_cast<OptionSettings&>(pPair->value);
        if (option.m_bAllowed == option.m_bAllowedWithOwnRestriction || option.IsException(nId))
            continue;
        option.m_mapObjectExceptions.SetAt(nId, true);
        bChanged = true;
    }
    return bChanged;
}

// Touches the table only; mode, flags and supervisor part stay as they are.
void CRestrictionManagement::FillUndefinedFrom(const CRestrictionManagement& other)
{
    for (const auto* pPair = other.m_mapObjectSettings.PGetFirstAssoc(); pPair;
         pPair = other.m_mapObjectSettings.PGetNextAssoc(pPair)) {
        // Adds an entry for a kind this table lacks. The assignment below also copies m_bChanged,
        // so a kind taken over counts as defined here just when it did in the other version.
        ObjectSettings& settings = GetOrAddObjectSettings(pPair->key);
        if (!settings.m_bChanged)
            settings = pPair->value;
    }
}

void CRestrictionManagement::SetObjectRestrictionType(int nMode)
{
    // Setting the same mode again must not mark anything, or kinds nobody defined would no longer
    // be filled by FillUndefinedFrom.
    if (nMode == m_nObjectRestrictionType)
        return;
    SetAllChanged();
    m_nObjectRestrictionType = nMode;
}

void CRestrictionManagement::Serialize(CArchive& ar)
{
    const std::vector<CFlag>& flags = FlagTable();
    if (ar.IsStoring()) {
        // Mode and flags take 4 + 19 = 23 bytes ahead of the table. The reading half below must
        // keep the same order and widths.
        ar << static_cast<int32_t>(m_nObjectRestrictionType);
        for (const CFlag& flag : flags)
            ar << static_cast<BYTE>(this->*flag.pmFlag ? 1 : 0);
        CRestrictionObjectSettings::Serialize(ar);
        return;
    }
    // Nothing is taken over before the whole form has been read.
    int32_t nMode = 0;
    ar >> nMode;
    std::vector<BYTE> arrFlags(flags.size());
    for (BYTE& by : arrFlags)
        ar >> by;
    // The table read stores its kinds only when all of them are in, and nothing is read after it.
    // If it throws, mode and flags still have their old values.
    CRestrictionObjectSettings::Serialize(ar);
    m_nObjectRestrictionType = nMode;
    for (size_t i = 0; i < flags.size(); ++i)
        this->*flags[i].pmFlag = arrFlags[i] != 0;
}

void CRestrictionManagement::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                              const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    for (const CFlag& flag : FlagTable())
        DeclareXmlBool(pAttributes, flag.pszXmlName, this->*flag.pmFlag);
    DeclareXmlInt(pAttributes, u"ObjectRestrictionType", m_nObjectRestrictionType);
    // The cast turns a member of this class into the framework's pointer type. The same function
    // is passed twice below, for both writer arguments.
    const auto pfnTable = static_cast<XmlChildWriter>(&CRestrictionManagement::WriteXmlObjectSettings);
    DeclareXmlChild(pChildren, u"RestrictionObjectSettings", pfnTable,
                    static_cast<XmlChildReader>(&CRestrictionManagement::ReadXmlObjectSettings), pfnTable,
                    XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
    const auto pfnSupervisor = static_cast<XmlChildWriter>(&CRestrictionManagement::WriteSupervisorXml);
    DeclareXmlChild(pChildren, u"RestrictionSupervisor", pfnSupervisor,
                    static_cast<XmlChildReader>(&CRestrictionManagement::ReadSupervisorXml), pfnSupervisor, 0);
}

// Forwards to the table. It is declared in this class because DefineXmlEntries needs a member
// pointer that converts to the XML base, and CRestrictionObjectSettings alone does not offer one.
void CRestrictionManagement::WriteXmlObjectSettings(const XmlChildArgs& args) const
{
    CRestrictionObjectSettings::WriteXmlObjectSettings(args);
}

void CRestrictionManagement::ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CRestrictionObjectSettings::ReadXmlObjectSettings(pNode, nContext);
}

void CRestrictionManagement::ReadSupervisorXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_supervisor.LoadFromXml(pNode, nContext);
}

void CRestrictionManagement::WriteSupervisorXml(const XmlChildArgs& args) const
{
    // Puts the address of the member itself in the list: the list does not own it, and the pointer
    // is good only while this object lives. Without a list nothing is written.
    if (args.pList)
        args.pList->push_back(&m_supervisor);
}
