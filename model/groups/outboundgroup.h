// An outbound group: the unit under which agents work on outbound calls. It names its task, the caller
// number of its calls, two alarms, its script and, when it does not follow its task, its own dialling
// properties and its own ordered set of contact lists. Kept in its own registry; all versions of a group
// share its run-time state.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "model/blocks/alarmsettingsowner.h"
#include "model/callresults/diallingproperties.h"
#include "model/core/qelobject.h"
#include "model/lists/activelist.h"
#include "model/registry/atomicsharedptr.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CDWordArray;
using CActiveListList = std::list<ActiveList>;

namespace propertyfields {
struct SField;
}

class COutboundGroup : public CQelObject,
                       public CLFObjectMapClass<COutboundGroup, COutboundGroup>,
                       public CAlarmSettingsOwner {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<COutboundGroup, COutboundGroup>::GetName;

    // Alarm 311: too few busy agents (percent); 312: too few available agents (count).
    static constexpr LONG ALARM_BUSY_AGENTS = 311;
    static constexpr LONG ALARM_AVAILABLE_AGENTS = 312;

    explicit COutboundGroup(LONG nId = -1);
    // The dialling properties and the lists are copied, never shared.
    COutboundGroup(const COutboundGroup& other);
    COutboundGroup& operator=(const COutboundGroup& other);
    ~COutboundGroup() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"OutboundGroup"; }
    // A stored group (Id above 0) without a run-time state gets one with the token; a state it has stays
    // (with the thread the server runs in it).
    void Lock() override;
    // The server makes the states of its groups (with their thread); null: the shared state alone.
    using StateFactory = std::shared_ptr<CQelObjectState> (*)(LONG nGroupId, LONG nTaskId);
    static void SetStateFactory(StateFactory pfnFactory);
    CString ToPropertyList() const override;
    // A key that is absent leaves its field, except "TaskId" (0), "Alarms" (both off) and "ListsOrder"
    // (no lists).
    void FromPropertyList(const CString& strText) override;

    // Own lists and finish-first flag only in their effective form (IsListsSettingsEqual).
    bool IsEqualTo(const COutboundGroup& other) const;
    bool operator==(const COutboundGroup& other) const { return this == &other || IsEqualTo(other); }
    bool IsListsSettingsEqual(const COutboundGroup& other) const;

    // CAlarmSettingsOwner: the "AlarmSettings" block (311 busy agents, 312 available agents).
    bool GetAlarmEnabled(LONG nKind) const override;
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override;
    LONG GetAlarmCount(LONG nKind) const override;
    void SetAlarmCount(LONG nKind, LONG nCount) override;

    const CString& GetCLI() const { return m_strCLI; }
    void SetCLI(const CString& strCLI) { m_strCLI = strCLI; }
    // -1 no task; -2 an Id was given that names no task.
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG nTaskId) { m_nTaskId = nTaskId; }
    // The task was chosen anew in this edit: an update takes the incoming task only then. Never copied.
    bool IsSurveyChanged() const { return m_bSurveyChanged; }
    void SetSurveyChanged(bool b) { m_bSurveyChanged = b; }
    // TaskId as written: itself below 1 or for a task that exists and is not deleted, else -1.
    LONG GetWrittenTaskId() const;
    LONG GetSecBetweenChecks() const { return m_nSecBetweenChecks; }
    void SetSecBetweenChecks(LONG nSeconds) { m_nSecBetweenChecks = nSeconds; }
    bool IsKeyIn() const { return m_bKeyIn; }
    void SetKeyIn(bool bKeyIn) { m_bKeyIn = bKeyIn; }
    bool IsMandiaTriggersTask() const { return m_bMandiaTriggersTask; }
    void SetMandiaTriggersTask(bool b) { m_bMandiaTriggersTask = b; }
    bool IsBusyAgentsAlarm() const { return m_bBusyAgentsAlarm; }
    void SetBusyAgentsAlarm(bool b) { m_bBusyAgentsAlarm = b; }
    LONG GetBusyAgentsThreshold() const { return m_nBusyAgentsThreshold; }
    void SetBusyAgentsThreshold(LONG n) { m_nBusyAgentsThreshold = n; }
    bool IsAvailableAgentsAlarm() const { return m_bAvailableAgentsAlarm; }
    void SetAvailableAgentsAlarm(bool b) { m_bAvailableAgentsAlarm = b; }
    LONG GetAvailableAgentsThreshold() const { return m_nAvailableAgentsThreshold; }
    void SetAvailableAgentsThreshold(LONG n) { m_nAvailableAgentsThreshold = n; }
    bool IsOverrideTaskDialingSettings() const { return m_bOverrideTaskDialingSettings; }
    void SetOverrideTaskDialingSettings(bool b) { m_bOverrideTaskDialingSettings = b; }
    bool IsOverrideTaskListsSettings() const { return m_bOverrideTaskListsSettings; }
    void SetOverrideTaskListsSettings(bool b) { m_bOverrideTaskListsSettings = b; }
    // The group's own flag; IsListsFinishFirst gives the one in force.
    bool GetListsFinishFirst() const { return m_bListsFinishFirst; }
    void SetListsFinishFirst(bool b) { m_bListsFinishFirst = b; }
    const CString& GetScript() const { return m_strScript; }
    void SetScript(const CString& strScript) { m_strScript = strScript; }

    // The group's own dialling properties (never changed in place once shared: set a changed copy).
    std::shared_ptr<const CDiallingProperties> GetOwnDialingSettings() const { return m_pDialingSettings.load(); }
    void SetDialingSettings(std::shared_ptr<const CDiallingProperties> pSettings) { m_pDialingSettings.store(std::move(pSettings)); }
    // In force: the own settings when the group overrides its task's and holds some, else the task's.
    std::shared_ptr<const CDiallingProperties> GetDialingSettings() const;
    // The task's settings (possibly none) when the task registry holds the task, else the own.
    std::shared_ptr<const CDiallingProperties> GetTaskDialingSettings() const;
    // Sets the default method on a copy of the own settings; a concurrent store is never lost.
    void InitDefaultDialingMethod();

    // "311:%d;" and "312:%d;" for the alarms that are on; empty when both are off.
    CString GetAlarmsText() const;
    // Both alarms off, then on for every entry of two whole numbers with a known id (a later entry wins);
    // the threshold of an alarm not named keeps its value.
    void SetAlarmsText(const CString& strText);

    const CActiveListList& GetLists() const { return m_lists; }
    void SetLists(const CActiveListList& lists) { m_lists = lists; }
    // The own entries whose contact list exists and is not deleted, each as its Id (negated when inactive),
    // joined by ";".
    CString GetListsOrder() const;
    // Replaces the own entries from the numbers of the text: n gives list |n|, active when n is 0 or more.
    void SetListsOrder(const CString& strText);
    void SetListsFromIds(const std::vector<LONG>& vecIds);
    // The finish-first flag in force: the own one when the group overrides its task's list settings, else
    // its task's, else (no such task) the own one.
    bool IsListsFinishFirst() const;

    // The lists in force: the own ones when the group overrides its task's, else its task's (when the
    // task registry holds it), else the own ones.
    void GetActiveLists(std::vector<ActiveList>& vecLists) const;
    // The own entries whose list exists, is not deleted and targets the group's task, then (not for the
    // default group) every other list that works for the task, active, in ascending Id. None without a task.
    void GetOwnActiveLists(std::vector<ActiveList>& vecLists) const;
    void GetContactListIds(std::vector<LONG>& vecIds, bool bActiveOnly) const;
    // The first entry in force with that Id: linked, and active when bActive asks for it.
    bool IsListLinked(LONG nListId, bool bActive) const;
    bool HasActiveLists() const;
    // An active list in force whose telephony runs.
    bool HasRunningList() const;
    // The active lists in force of the groups the registry holds, ascending, each once.
    static void GetActiveListIdsOfGroups(const CDWordArray& arrGroupIds, CDWordArray& arrListIds);

    // Custom XML entries.
    void WriteTaskIdXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void ReadTaskIdXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    bool IsTaskIdXmlEqual(const CXmlAttributeSerializationEntry* pEntry, const CXmlAttributeSerializationEntry* pOtherEntry,
                          const CXmlSerializable* pOther) const;
    void WriteDialingSettingsXml(const XmlChildArgs& args) const;
    void ReadDialingSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    void WriteListsSettingsXml(const XmlChildArgs& args) const;
    void ReadListsSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    friend class COutboundGroupListSettingsSerializer;

    void CopyValues(const COutboundGroup& other);

    CString m_strCLI;
    LONG m_nTaskId = -1;
    LONG m_nSecBetweenChecks = 5;
    bool m_bKeyIn = false;
    bool m_bMandiaTriggersTask = true;
    bool m_bAvailableAgentsAlarm = false;
    LONG m_nAvailableAgentsThreshold = 0;
    bool m_bBusyAgentsAlarm = false;
    LONG m_nBusyAgentsThreshold = 0;
    bool m_bSurveyChanged = false;
    bool m_bOverrideTaskDialingSettings = false;
    atomic_shared_ptr<CDiallingProperties> m_pDialingSettings;
    bool m_bOverrideTaskListsSettings = false;
    CActiveListList m_lists;
    bool m_bListsFinishFirst = true;
    CString m_strScript;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<COutboundGroup>;
extern template class CLFObjectMapAccess<COutboundGroup>;
extern template class CLFObjectLoop<COutboundGroup>;
extern template class CLFObjectEdit<COutboundGroup>;
extern template class CLFObjectMapClassBase<COutboundGroup, COutboundGroup>;
extern template class CLFObjectMapClass<COutboundGroup, COutboundGroup>;
