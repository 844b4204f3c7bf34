// CQelAlarmCentre: what the alarm engine reads of the application. The application's services are
// answered here; the live objects (calls, agents' run-time states, groups, numbers, e-mail boxes) reach
// the engine as their subsystems arrive: until then there are none to check.
#pragma once

#include "server/alarms/alarmcentre.h"
#include "server/alarms/unreademailalarms.h"

class CQelAlarmCentre : public CAlarmCentre {
public:
    // The option pointer is the application's, which changes it when the options are loaded.
    explicit CQelAlarmCentre(CAlarmOption* const& pOption) : m_pOption(pOption) {}

    CAlarmOption* GetAlarmOption() override { return m_pOption; }
    LONG GetConnectedWebServerCount() override { return 0; }
    CUnreadEmailAlarms& GetUnreadEmailAlarms() override { return m_unreadEmailAlarms; }
    CString GetSurveyTaskName(LONG /*nTaskId*/) override { return CString(); }

    void GetCallIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    bool CheckLockedCall(LONG /*nCallId*/, const std::function<void(IAlarmCall&)>& /*fnCheck*/) override { return false; }
    void GetAgentIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    std::shared_ptr<IAlarmAgent> GetAgent(LONG /*nAgentId*/) override { return nullptr; }
    void GetInboundGroupIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    std::shared_ptr<IAlarmInboundGroup> GetInboundGroup(LONG /*nGroupId*/) override { return nullptr; }
    void GetOutboundGroupIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    std::shared_ptr<IAlarmOutboundGroup> GetOutboundGroup(LONG /*nGroupId*/) override { return nullptr; }
    void GetEmailBoxIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    std::shared_ptr<IAlarmEmailBox> GetEmailBox(LONG /*nBoxId*/) override { return nullptr; }
    void GetInboundNumberIds(std::vector<LONG>& arrIds) override { arrIds.clear(); }
    std::shared_ptr<IAlarmInboundNumber> GetInboundNumber(LONG /*nNumberId*/) override { return nullptr; }

private:
    CAlarmOption* const& m_pOption;
    CUnreadEmailAlarms m_unreadEmailAlarms;
};
