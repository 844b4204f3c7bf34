// An outbound group: the unit under which agents work on outbound calls. It names its task, the caller
// number of its calls, two alarms, its script and, when it does not follow its task, its own dialling
// properties and its own ordered set of contact lists. Kept in its own registry; all versions of a group
// share its run-time state.
#pragma once

#include <list>
#include <memory>

#include "model/callresults/diallingproperties.h"
#include "model/core/qelobject.h"
#include "model/lists/activelist.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

using CActiveListList = std::list<ActiveList>;

class COutboundGroup : public CQelObject, public CLFObjectMapClass<COutboundGroup, COutboundGroup> {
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

    CString GetXmlClassName() const override { return u"OutboundGroup"; }
    // A stored group (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;

    const CString& GetCLI() const { return m_strCLI; }
    void SetCLI(const CString& strCLI) { m_strCLI = strCLI; }
    // -1 no task; -2 an Id was given that names no task.
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG nTaskId) { m_nTaskId = nTaskId; }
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
    std::shared_ptr<const CDiallingProperties> GetOwnDialingSettings() const { return m_pDialingSettings; }
    void SetDialingSettings(std::shared_ptr<const CDiallingProperties> pSettings) { m_pDialingSettings = std::move(pSettings); }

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
    // The finish-first flag in force: the own one when the group overrides its task's list settings, else
    // its task's, else (no such task) the own one.
    bool IsListsFinishFirst() const;

private:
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
    bool m_bOverrideTaskDialingSettings = false;
    std::shared_ptr<const CDiallingProperties> m_pDialingSettings;
    bool m_bOverrideTaskListsSettings = false;
    CActiveListList m_lists;
    bool m_bListsFinishFirst = true;
    CString m_strScript;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<COutboundGroup>;
