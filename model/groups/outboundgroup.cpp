/*
 * Holds the settings of an outbound group and works out which lists and dialling settings apply to
 * it: its own when the matching override flag is set, otherwise those of the task that m_nTaskId
 * names. The list queries build on GetActiveLists, which makes this choice for them. Settings
 * travel in two forms, as XML entries and as a property list driven by one field table. Dialling
 * settings sit behind an atomically exchanged shared pointer and are changed here by storing an
 * altered copy, so a reader keeps the object it loaded. Lock attaches the shared run-time state
 * before the group is locked.
 */
#include "model/groups/outboundgroup.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "infra/xml/xmlnode.h"
#include "model/blocks/alarmtext.h"
#include "model/blocks/outboundgroupalarmsettingsserializer.h"
#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "model/groups/outboundgrouplistsettings.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/lists/contactlist.h"
#include "model/tasks/task.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

// A new group starts with default dialling settings rather than none. The XML and property-list
// readers only refill settings that exist already, so with a null pointer here they would ignore
// whatever they are given.
COutboundGroup::COutboundGroup(LONG nId) : CQelObject(static_cast<SHORT>(EObjectType::OutboundGroup))
{
    m_nId = nId;
    m_pDialingSettings.store(std::make_shared<CDiallingProperties>());
}

COutboundGroup::COutboundGroup(const COutboundGroup& other)
    : CQelObject(other), CLFObjectMapClass<COutboundGroup, COutboundGroup>(other)
{
    CopyValues(other);
}

COutboundGroup& COutboundGroup::operator=(const COutboundGroup& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

// Shared by the copy constructor and the assignment, which copy the base part themselves
// beforehand. A new setting has to be added here and in IsEqualTo, or copies lose it and changes
// to it go unnoticed.
void COutboundGroup::CopyValues(const COutboundGroup& other)
{
    m_strCLI = other.m_strCLI;
    m_nTaskId = other.m_nTaskId;
    // Only the copy an editor or reader filled carries the change into its update.
    m_bSurveyChanged = false;
    m_nSecBetweenChecks = other.m_nSecBetweenChecks;
    m_bKeyIn = other.m_bKeyIn;
    m_bMandiaTriggersTask = other.m_bMandiaTriggersTask;
    m_bAvailableAgentsAlarm = other.m_bAvailableAgentsAlarm;
    m_nAvailableAgentsThreshold = other.m_nAvailableAgentsThreshold;
    m_bBusyAgentsAlarm = other.m_bBusyAgentsAlarm;
    m_nBusyAgentsThreshold = other.m_nBusyAgentsThreshold;
    m_bOverrideTaskDialingSettings = other.m_bOverrideTaskDialingSettings;
    // The settings are cloned, so the two groups do not share one object; a source without
    // settings leaves this group without them too.
    const std::shared_ptr<const CDiallingProperties> pDialing = other.m_pDialingSettings.load();
    m_pDialingSettings.store(pDialing ? std::make_shared<CDiallingProperties>(*pDialing) : nullptr);
    m_bOverrideTaskListsSettings = other.m_bOverrideTaskListsSettings;
    m_lists = other.m_lists;
    m_bListsFinishFirst = other.m_bListsFinishFirst;
    m_strScript = other.m_strScript;
}

namespace {
// One factory for the whole process. While it is null, Lock creates a plain
// COutboundGroupSharedState. It is atomic because it may be set while another thread is in Lock.
std::atomic<COutboundGroup::StateFactory> g_pfnStateFactory{nullptr};
}  // namespace

// Takes effect only for states created afterwards; a group that already has its state keeps it.
void COutboundGroup::SetStateFactory(StateFactory pfnFactory)
{
    g_pfnStateFactory.store(pfnFactory);
}

// The state is created on the first lock of a group with a positive id and built from the id and
// task id of that moment. Later locks find it and leave it alone. Ids of 0 and below get no state
// here.
void COutboundGroup::Lock()
{
    if (m_nId > 0 && !GetState()) {
        const StateFactory pfnFactory = g_pfnStateFactory.load();
        SetObjectState(pfnFactory ? pfnFactory(m_nId, m_nTaskId)
                                  : std::make_shared<COutboundGroupSharedState>(m_nId, m_nTaskId));
    }
    CQelObject::Lock();
}

bool COutboundGroup::IsEqual(const CXmlSerializable* pOther) const
{
    auto pGroup = dynamic_cast<const COutboundGroup*>(pOther);
    return pGroup != nullptr && IsEqualTo(*pGroup);
}

// Compares the plain fields first and the dialling settings and base part last. The change flag
// counts as well: since CopyValues clears it, a group with the flag set differs from its own fresh
// copy.
bool COutboundGroup::IsEqualTo(const COutboundGroup& o) const
{
    if (this == &o)
        return true;
    if (m_nTaskId != o.m_nTaskId || m_nSecBetweenChecks != o.m_nSecBetweenChecks || m_strCLI != o.m_strCLI ||
        m_bKeyIn != o.m_bKeyIn || m_bMandiaTriggersTask != o.m_bMandiaTriggersTask ||
        m_bAvailableAgentsAlarm != o.m_bAvailableAgentsAlarm || m_nAvailableAgentsThreshold != o.m_nAvailableAgentsThreshold ||
        m_bBusyAgentsAlarm != o.m_bBusyAgentsAlarm || m_nBusyAgentsThreshold != o.m_nBusyAgentsThreshold ||
        m_bSurveyChanged != o.m_bSurveyChanged || m_bOverrideTaskDialingSettings != o.m_bOverrideTaskDialingSettings ||
        m_bOverrideTaskListsSettings != o.m_bOverrideTaskListsSettings || !IsListsSettingsEqual(o) || m_strScript != o.m_strScript)
        return false;
    const std::shared_ptr<const CDiallingProperties> pMine = m_pDialingSettings.load();
    const std::shared_ptr<const CDiallingProperties> pTheirs = o.m_pDialingSettings.load();
    // Two groups without dialling settings agree on this point; if only one of them has none, they
    // differ.
    if (!pMine || !pTheirs) {
        if (pMine != pTheirs)
            return false;
    } else if (!pMine->IsEqual(pTheirs.get())) {
        return false;
    }
    return CQelObject::IsEqualTo(o);
}

// Compares the lists in effect, not the stored ones: two groups that follow the same task match
// here even if their m_lists differ. The order of the entries and their active flags count.
bool COutboundGroup::IsListsSettingsEqual(const COutboundGroup& other) const
{
    if (IsListsFinishFirst() != other.IsListsFinishFirst())
        return false;
    std::vector<ActiveList> vecMine, vecTheirs;
    GetActiveLists(vecMine);
    other.GetActiveLists(vecTheirs);
    return vecMine == vecTheirs;
}

// An alarm kind other than these two reads as switched off; the setter ignores it and
// GetAlarmCount returns 0 for it.
bool COutboundGroup::GetAlarmEnabled(LONG nKind) const
{
    return nKind == ALARM_BUSY_AGENTS ? m_bBusyAgentsAlarm : nKind == ALARM_AVAILABLE_AGENTS && m_bAvailableAgentsAlarm;
}

void COutboundGroup::SetAlarmEnabled(LONG nKind, bool bEnabled)
{
    if (nKind == ALARM_BUSY_AGENTS)
        m_bBusyAgentsAlarm = bEnabled;
    else if (nKind == ALARM_AVAILABLE_AGENTS)
        m_bAvailableAgentsAlarm = bEnabled;
}

LONG COutboundGroup::GetAlarmCount(LONG nKind) const
{
    return nKind == ALARM_BUSY_AGENTS ? m_nBusyAgentsThreshold : nKind == ALARM_AVAILABLE_AGENTS ? m_nAvailableAgentsThreshold : 0;
}

void COutboundGroup::SetAlarmCount(LONG nKind, LONG nCount)
{
    if (nKind == ALARM_BUSY_AGENTS)
        m_nBusyAgentsThreshold = nCount;
    else if (nKind == ALARM_AVAILABLE_AGENTS)
        m_nAvailableAgentsThreshold = nCount;
}

// Ids below 1 pass through unchanged, so -2 stays -2. A positive id goes out only while its task
// exists and is not deleted: with task 5 deleted, m_nTaskId stays 5 but -1 is written.
LONG COutboundGroup::GetWrittenTaskId() const
{
    return m_nTaskId < 1 || CTasks::ExistsNotDeleted(m_nTaskId) ? m_nTaskId : -1;
}

// The two shared children use the same function in both writer slots. The script and the seconds
// between checks get no entry of their own here; they have rows in s_arrPropertyFields.
void COutboundGroup::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = COutboundGroup;
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"CLI", m_strCLI);
    DeclareXmlBool(pAttributes, u"KeyIn", m_bKeyIn);
    DeclareXmlBool(pAttributes, u"MandiaTriggersTask", m_bMandiaTriggersTask);
    DeclareXmlBool(pAttributes, u"OverrideTaskDialingSettings", m_bOverrideTaskDialingSettings);
    DeclareXmlBool(pAttributes, u"OverrideTaskListsSettings", m_bOverrideTaskListsSettings);
    DeclareXmlCustomAttribute(pAttributes, u"TaskId", static_cast<XmlAttributeWriter>(&Self::WriteTaskIdXml),
                              static_cast<XmlAttributeReader>(&Self::ReadTaskIdXml),
                              static_cast<XmlAttributeComparer>(&Self::IsTaskIdXmlEqual));
    DeclareXmlChild(pChildren, u"DialingSettings", static_cast<XmlChildWriter>(&Self::WriteDialingSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadDialingSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteDialingSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ListsSettings", static_cast<XmlChildWriter>(&Self::WriteListsSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadListsSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteListsSettingsXml), XML_CHILD_SHARED);
    // This entry is put into the map directly, so a null pChildren has to be caught here.
    if (pChildren)
        (*pChildren)[u"AlarmSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<COutboundGroupAlarmSettingsSerializer>>(
                this, CString(u"AlarmSettings"));
}

void COutboundGroup::WriteTaskIdXml(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%ld\" ", u"TaskId", GetWrittenTaskId());
}

void COutboundGroup::ReadTaskIdXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    const LONG nTaskId = CStaticTools::ToLong(strValue);
    // Deleted tasks count as held: only an id that names nothing becomes -2.
    m_nTaskId = nTaskId > 0 && !CTasks::Exists(nTaskId) ? -2 : nTaskId;
    // Set by any task id that is read, even one equal to the id held before.
    m_bSurveyChanged = true;
}

// Compares the ids as stored, not as WriteTaskIdXml would write them, so a deleted task is not
// seen as -1 here.
bool COutboundGroup::IsTaskIdXmlEqual(const CXmlAttributeSerializationEntry*, const CXmlAttributeSerializationEntry*,
                                      const CXmlSerializable* pOther) const
{
    auto pGroup = dynamic_cast<const COutboundGroup*>(pOther);
    return pGroup != nullptr && pGroup->m_nTaskId == m_nTaskId;
}

// Hands out the current object itself, without a copy. That works because changes replace the
// object instead of altering it.
void COutboundGroup::WriteDialingSettingsXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    if (std::shared_ptr<const CDiallingProperties> pDialing = m_pDialingSettings.load())
        args.pSharedList->push_back(pDialing);
}

void COutboundGroup::ReadDialingSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    const std::shared_ptr<const CDiallingProperties> pCurrent = m_pDialingSettings.load();
    if (!pCurrent)
        return;
    // The node is loaded into a copy that is stored only when complete, so threads that hold the
    // earlier settings never see a half-read state.
    auto pCopy = std::make_shared<CDiallingProperties>(*pCurrent);
    pCopy->LoadFromXml(pNode, nContext);
    m_pDialingSettings.store(pCopy);
}

void COutboundGroup::WriteListsSettingsXml(const XmlChildArgs& args) const
{
    // The serializer also serves reading and therefore takes a non-const group, which is why the
    // const has to be cast away for writing.
    if (args.pSharedList)
        args.pSharedList->push_back(
            std::make_shared<COutboundGroupListSettingsSerializer>(const_cast<COutboundGroup*>(this)));
}

void COutboundGroup::ReadListsSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    COutboundGroupListSettingsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

// Each row ties a key to both directions: ToPropertyList writes through it and FromPropertyList
// reads through it, so renaming a key also changes which texts can be read back. Unlike
// ReadTaskIdXml, the TaskId row does not touch the change flag, which travels in its own row,
// SurveyChanged.
const propertyfields::SField COutboundGroup::s_arrPropertyFields[] = {
    Field<COutboundGroup, &COutboundGroup::m_nId>(u"Id"),
    Field<COutboundGroup, &COutboundGroup::m_strName>(u"Name"),
    Field<COutboundGroup, &COutboundGroup::m_strDescription>(u"Desc"),
    // A deleted task goes out as -1; one that names no task reads as -2.
    Custom(
        u"TaskId",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<int32_t>(Self<COutboundGroup>(p).GetWrittenTaskId()));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            const LONG nTaskId = list.GetPropertyLong(pszKey, 0);
            Self<COutboundGroup>(p).m_nTaskId = nTaskId > 0 && !CTasks::Exists(nTaskId) ? -2 : nTaskId;
        }),
    Field<COutboundGroup, &COutboundGroup::m_bSurveyChanged>(u"SurveyChanged"),
    Field<COutboundGroup, &COutboundGroup::m_bDeleted>(u"Deleted"),
    Field<COutboundGroup, &COutboundGroup::m_nSecBetweenChecks>(u"SecBetweenChecks"),
    TextAccessors<COutboundGroup, &COutboundGroup::GetAlarmsText, &COutboundGroup::SetAlarmsText>(u"Alarms"),
    Field<COutboundGroup, &COutboundGroup::m_strCLI>(u"CLI"),
    Field<COutboundGroup, &COutboundGroup::m_bKeyIn>(u"KeyIn"),
    Field<COutboundGroup, &COutboundGroup::m_bMandiaTriggersTask>(u"MandiaTrgTsk"),
    Field<COutboundGroup, &COutboundGroup::m_bOverrideTaskDialingSettings>(u"OvrDialling"),
    // Only a group that holds dialling settings writes and reads them; a new copy takes what is read.
    Custom(
        u"Dialling",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            if (std::shared_ptr<const CDiallingProperties> pDialing = Self<COutboundGroup>(p).m_pDialingSettings.load())
                list.SetProperty(pszKey, pDialing->ToPropertyListString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            COutboundGroup& group = Self<COutboundGroup>(p);
            if (const std::shared_ptr<const CDiallingProperties> pDialing = group.m_pDialingSettings.load()) {
                auto pCopy = std::make_shared<CDiallingProperties>(*pDialing);
                pCopy->FromPropertyListString(list.GetPropertyString(pszKey, CString()));
                group.m_pDialingSettings.store(pCopy);
            }
        }),
    Field<COutboundGroup, &COutboundGroup::m_bOverrideTaskListsSettings>(u"OvrLists"),
    TextAccessors<COutboundGroup, &COutboundGroup::GetListsOrder, &COutboundGroup::SetListsOrder>(u"ListsOrder"),
    Field<COutboundGroup, &COutboundGroup::m_bListsFinishFirst>(u"ListsFF"),
    Field<COutboundGroup, &COutboundGroup::m_strScript>(u"Script"),
};

CString COutboundGroup::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void COutboundGroup::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// With the override set and own settings present, those win. Otherwise the task decides, and
// without a task the own settings come back into play through GetTaskDialingSettings, even with
// the override off. The result can be null, for instance when there is neither a task nor own
// settings.
std::shared_ptr<const CDiallingProperties> COutboundGroup::GetDialingSettings() const
{
    if (m_bOverrideTaskDialingSettings)
        if (std::shared_ptr<const CDiallingProperties> pOwn = m_pDialingSettings.load())
            return pOwn;
    return GetTaskDialingSettings();
}

std::shared_ptr<const CDiallingProperties> COutboundGroup::GetTaskDialingSettings() const
{
    if (std::shared_ptr<const CTask> pTask = CTasks::GetObject(m_nTaskId, false))
        return pTask->GetDiallingProperties();
    return m_pDialingSettings.load();
}

// Changes a copy and stores it only if the pointer is still the one that was loaded. If another
// thread has stored new settings in between, the exchange fails and the loop starts again from
// those, so their change is not overwritten. A group without settings is left as it is.
void COutboundGroup::InitDefaultDialingMethod()
{
    for (;;) {
        const std::shared_ptr<const CDiallingProperties> pCurrent = m_pDialingSettings.load();
        if (!pCurrent)
            return;
        auto pCopy = std::make_shared<CDiallingProperties>(*pCurrent);
        pCopy->SetDefaultDialingMethod();
        if (m_pDialingSettings.compare_exchange(pCurrent, pCopy))
            return;
    }
}

// Only alarms that are switched on are written, so the threshold of a switched-off alarm does not
// travel with the text.
CString COutboundGroup::GetAlarmsText() const
{
    CString strText;
    if (m_bBusyAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_BUSY_AGENTS, m_nBusyAgentsThreshold);
    if (m_bAvailableAgentsAlarm)
        alarmtext::AppendPair(strText, ALARM_AVAILABLE_AGENTS, m_nAvailableAgentsThreshold);
    return strText;
}

// Both alarms are switched off first, so one that is missing from the text ends up off but keeps
// its old threshold. Entries consist of two values, the kind and the threshold; other kinds are
// ignored.
void COutboundGroup::SetAlarmsText(const CString& strText)
{
    m_bBusyAgentsAlarm = false;
    m_bAvailableAgentsAlarm = false;
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        if (pValues[0] == ALARM_BUSY_AGENTS) {
            m_bBusyAgentsAlarm = true;
            m_nBusyAgentsThreshold = pValues[1];
        } else if (pValues[0] == ALARM_AVAILABLE_AGENTS) {
            m_bAvailableAgentsAlarm = true;
            m_nAvailableAgentsThreshold = pValues[1];
        }
    });
}

// Writes the group's stored lists, even while those of the task are in effect.
CString COutboundGroup::GetListsOrder() const
{
    return WriteActiveListsToText(m_lists);
}

void COutboundGroup::SetListsOrder(const CString& strText)
{
    const std::vector<ActiveList> vecLists = ReadActiveListsFromText(strText);
    m_lists.assign(vecLists.begin(), vecLists.end());
}

// The sign carries the active flag: 12 becomes list 12, active, and -7 becomes list 7, inactive.
// An id of 0 counts as active. The order of vecIds is kept, and the previous lists are dropped.
void COutboundGroup::SetListsFromIds(const std::vector<LONG>& vecIds)
{
    m_lists.clear();
    for (LONG nId : vecIds) {
        // No list has an Id whose negation does not fit.
        if (nId == std::numeric_limits<LONG>::min())
            continue;
        m_lists.push_back({nId >= 0 ? nId : -nId, nId >= 0});
    }
}

// Without the override the task's lists apply, and the group's own lists only step in when that
// task is not found. With the override the task's lists are not asked for here. Whatever vecLists
// held before is discarded.
void COutboundGroup::GetActiveLists(std::vector<ActiveList>& vecLists) const
{
    vecLists.clear();
    if (!m_bOverrideTaskListsSettings) {
        if (std::shared_ptr<const CTask> pTask = CTasks::GetObject(m_nTaskId, false)) {
            pTask->GetActiveLists(vecLists);
            return;
        }
    }
    GetOwnActiveLists(vecLists);
}

// Own lists take effect only together with a positive task id. A group whose task id is 0, -1 or
// -2 yields an empty result, even if m_lists has entries.
void COutboundGroup::GetOwnActiveLists(std::vector<ActiveList>& vecLists) const
{
    vecLists.clear();
    if (m_nTaskId <= 0)
        return;
    CollectTaskLists(std::vector<ActiveList>(m_lists.begin(), m_lists.end()), m_nTaskId, m_nId != GetLockKeepId(), false,
                     vecLists);
}

// Keeps the order of the lists in effect; with bActiveOnly the inactive ones are left out.
void COutboundGroup::GetContactListIds(std::vector<LONG>& vecIds, bool bActiveOnly) const
{
    vecIds.clear();
    std::vector<ActiveList> vecLists;
    GetActiveLists(vecLists);
    for (const ActiveList& entry : vecLists)
        if (!bActiveOnly || entry.Active)
            vecIds.push_back(entry.Id);
}

// With bActive false any linked list counts, active or not. The first entry with the id decides.
bool COutboundGroup::IsListLinked(LONG nListId, bool bActive) const
{
    std::vector<ActiveList> vecLists;
    GetActiveLists(vecLists);
    for (const ActiveList& entry : vecLists)
        if (entry.Id == nListId)
            return !bActive || entry.Active;
    return false;
}

bool COutboundGroup::HasActiveLists() const
{
    std::vector<LONG> vecIds;
    GetContactListIds(vecIds, true);
    return !vecIds.empty();
}

// Only active lists are looked at, and one in telephony state 2 is enough. An id whose list is not
// found is skipped.
bool COutboundGroup::HasRunningList() const
{
    std::vector<LONG> vecIds;
    GetContactListIds(vecIds, true);
    for (LONG nListId : vecIds) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId, false);
        if (pList && pList->GetTelephonyState() == 2)
            return true;
    }
    return false;
}

// Collects over all groups first and fills arrListIds at the end, so its former content is
// replaced. Group ids that name no group are skipped.
void COutboundGroup::GetActiveListIdsOfGroups(const CDWordArray& arrGroupIds, CDWordArray& arrListIds)
{
    std::vector<LONG> vecAll;
    for (INT_PTR i = 0; i < arrGroupIds.GetSize(); ++i) {
        const std::shared_ptr<const COutboundGroup> pGroup = GetObject(static_cast<LONG>(arrGroupIds.GetAt(i)), false);
        if (!pGroup)
            continue;
        std::vector<LONG> vecIds;
        pGroup->GetContactListIds(vecIds, true);
        vecAll.insert(vecAll.end(), vecIds.begin(), vecIds.end());
    }
    // Sorting has to come first, because std::unique removes only neighbouring duplicates. Lists
    // 7, 3 from one group and 3, 9 from another become 3, 3, 7, 9 and then 3, 7, 9; the order
    // within the groups is lost.
    std::sort(vecAll.begin(), vecAll.end());
    vecAll.erase(std::unique(vecAll.begin(), vecAll.end()), vecAll.end());
    arrListIds.RemoveAll();
    for (LONG nId : vecAll)
        arrListIds.Add(static_cast<DWORD>(nId));
}

// Follows the same choice as GetActiveLists: the own flag with the override, otherwise the task's,
// and the own flag again when no task is found.
bool COutboundGroup::IsListsFinishFirst() const
{
    if (m_bOverrideTaskListsSettings)
        return m_bListsFinishFirst;
    if (std::shared_ptr<const CTask> pTask = CTasks::GetObject(m_nTaskId))
        return pTask->GetLinkedListsFlag();
    return m_bListsFinishFirst;
}

// Explicit instantiation generates the members of these templates for COutboundGroup in this unit,
// so they have to compile for this class even where nothing calls them.
template class CLFObjectMap<COutboundGroup>;
template class CLFObjectMapAccess<COutboundGroup>;
template class CLFObjectLoop<COutboundGroup>;
template class CLFObjectEdit<COutboundGroup>;
template class CLFObjectMapClassBase<COutboundGroup, COutboundGroup>;
template class CLFObjectMapClass<COutboundGroup, COutboundGroup>;
