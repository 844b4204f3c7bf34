// The fixture of the edit-lock and update-check tests: an application that is not started, stand-ins for
// the supervisors' connections and for running lists and surveys, and helpers that fill the agent,
// rights-profile and outbound-group registries, emptied again after each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/pause.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/jobs/speechjoblink.h"
#include "model/alarms/alarm.h"
#include "model/groups/outboundgroup.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/jobs/speechjob.h"
#include "model/lists/contactlist.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/update/apisessions.h"
#include "server/update/supervisorsessions.h"
#include "testsupport/utf8.h"

namespace updatetest {

using testsupport::U8;

// Rights, session and log calls in these tests take an object kind as a SHORT, while the
// enumeration is a type of its own. For example, a new OutboundGroup is reported as "UPDREN 0" and
// logged as an object of type 0.
constexpr SHORT Code(EObjectType nType)
{
    return static_cast<SHORT>(nType);
}

// The overrides record a call instead of carrying it out, while tests drive the inherited CQelApp
// methods and then compare the records. Hooks and actions are emptied by their Take methods, so a
// check sees just what came since the last one; log lines are kept as long as the object lives.
class CUpdateTestApp : public CQelApp {
public:
    CUpdateTestApp() : CQelApp(RunMode::Debug) {}

    void WriteLogLine(const CString& strText, int nLevel) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({nLevel, strText.ToUtf8()});
    }
    // Counts lines, not occurrences: a line that holds the text twice adds 1. Lines are never
    // removed, so a test that wants the effect of one step must compare the counts before and
    // after it.
    size_t CountLines(const std::string& strPart)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t nCount = 0;
        for (const auto& line : m_lines)
            if (line.second.find(strPart) != std::string::npos) ++nCount;
        return nCount;
    }
    // A case-sensitive substring search whatever the level of the line. A match may stem from an
    // earlier step of the same test, so the text should be specific, such as one with the object's
    // id.
    bool HasLine(const std::string& strPart)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines)
            if (line.second.find(strPart) != std::string::npos) return true;
        return false;
    }

    // For a source given by its id; strSource stays empty, which together with nSourceId tells
    // these entries from those of the other overload.
    void LogSupervisorAction(int nSourceId, SHORT nObjectType, LONG nObjectId, LONG nAction,
                             const CString& strText) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_actions.push_back({nSourceId, nObjectType, nObjectId, nAction, strText.ToUtf8(), std::string()});
    }
    // For a source given by its fields: nSourceId is set to -1 and the three fields are joined by
    // blanks, so supervisor 17, kind 2 and value 5 give "17 2 5".
    void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType, LONG nObjectId,
                             LONG nAction, const CString& strText) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_actions.push_back({-1, nObjectType, nObjectId, nAction, strText.ToUtf8(),
                             std::to_string(nSupervisorId) + " " + std::to_string(nSourceKind) + " " +
                                 std::to_string(nSourceValue)});
    }
    // The delayed telephony commands queued so far, as their command texts in queue order; bTake empties the
    // queue.
    std::vector<std::string> QueuedCommands(bool bTake = false)
    {
        std::vector<std::string> vec;
        for (const CString& strCommand : FormatDelayedMessages(bTake)) vec.push_back(U8(strCommand));
        return vec;
    }
    // The hooks of subsystems still to come, as "name args" in call order.
    bool ChangeAgentOutboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId) override
    {
        // Source -3, agent 17 and group 9 are recorded as "ChangeAgentOutboundGroup -3 17 9". The
        // agent itself is not touched, so a test can check the request but not a changed group.
        Hook("ChangeAgentOutboundGroup " + std::to_string(nSourceId) + " " + std::to_string(nAgentId) + " " +
             std::to_string(nGroupId));
        return true;
    }
    // Hooks share one list, so a test can also check their order relative to each other, not just
    // that they were called.
    void RecountGroupMembers() override { Hook("RecountGroupMembers"); }
    void ReevaluateOutboundWork() override { Hook("ReevaluateOutboundWork"); }
    void UpdateScheduledEventsForJobSchedule(LONG nScheduleId) override
    {
        Hook("UpdateScheduledEventsForJobSchedule " + std::to_string(nScheduleId));
    }
    BOOL PostToContactListGlobalThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // Both parameters are written as decimal numbers; a pointer passed in one of them would
        // appear as its address and could not be compared with a fixed text.
        Hook("PostToContactListGlobalThread " + std::to_string(nMessage) + " " + std::to_string(wParam) + " " +
             std::to_string(lParam));
        return TRUE;
    }
    std::vector<std::string> TakeHooks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The std::move is needed because returning a member would copy it and leave the entries
        // for the next call. The result is built before the lock is released, so no entry added
        // meanwhile by another thread is lost.
        return std::move(m_hooks);
    }

    // Both LogSupervisorAction overloads fill this by position. Several neighbouring fields are
    // integers, so a changed order would still compile; adapt both calls together with the fields.
    struct CAction {
        int nSourceId;
        SHORT nObjectType;
        LONG nObjectId;
        LONG nAction;
        std::string strText;
        std::string strSource;  // the given source fields of an action without a registered source
    };
    std::vector<CAction> TakeActions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_actions);
    }

private:
    // Takes m_mutex itself, so a caller must not already hold it: std::mutex is not recursive. The
    // overrides therefore build their text first and call this without a lock.
    void Hook(const std::string& strCall)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hooks.push_back(strCall);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_hooks;
    // Level first, then the text as UTF-8; the searches look at the text alone.
    std::vector<std::pair<int, std::string>> m_lines;
    std::vector<CAction> m_actions;
};

// The supervisors' connections: who is connected, and what was sent to whom.
class CTestSessions : public ISupervisorSessions {
public:
    // Adds to those already connected rather than replacing them: after Connect({17, 18}),
    // Connect({18}) still leaves 17 connected. Use Disconnect to remove one.
    void Connect(std::initializer_list<LONG> ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_setConnected.insert(ids);
    }
    // Later sends to this id return false, but what was already recorded stays until TakeSent. An
    // id also passed to Open still receives plain lines.
    void Disconnect(LONG nAgentId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_setConnected.erase(nAgentId);
    }
    // One set answers for both kinds of connection, so a test cannot have a supervisor connected
    // on just one of them.
    bool IsSupervisorConnected(LONG nAgentId, bool /*bDataConnection*/) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_setConnected.count(nAgentId) > 0;
    }
    // As in the other send methods, a supervisor who can't be reached yields false and leaves no
    // record, so the list from TakeSent shows actual recipients and not attempts. Kind 7 for
    // supervisor 17 gives "UPDREN 7 to 17".
    bool SendObjectListToSupervisor(LONG nAgentId, SHORT nObjectType) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        m_vecSent.push_back("UPDREN " + std::to_string(nObjectType) + " to " + std::to_string(nAgentId));
        return true;
    }
    bool SendRestrictionToSupervisor(LONG nAgentId, LONG nSenderId, LONG nProfileId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        m_vecSent.push_back("UPDRES " + std::to_string(nSenderId) + " " + std::to_string(nProfileId) + " to " +
                            std::to_string(nAgentId));
        return true;
    }
    // " marked" when the copy's management entry of agents carries its change mark.
    bool SendRightsProfileCopyToSupervisor(LONG nAgentId, const CRestriction& profile) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        // Without the mark, the text equals that of SendRightsProfileToSupervisor, so a test can't
        // tell from the record which of the two methods sent the profile.
        m_vecSent.push_back("own profile " + std::to_string(profile.GetId()) +
                            (profile.GetManagement().IsChanged(static_cast<SHORT>(EObjectType::Agent)) ? " marked" : "") +
                            " to " + std::to_string(nAgentId));
        return true;
    }
    bool SendRightsProfileToSupervisor(LONG nAgentId, LONG nProfileId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        m_vecSent.push_back("own profile " + std::to_string(nProfileId) + " to " + std::to_string(nAgentId));
        return true;
    }
    bool SendObjectUpdateToSupervisor(LONG nAgentId, LONG nOriginatorId, SHORT nObjectType, LONG nObjectId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        // Originator 17, kind 0 and object 9 sent to 18 become "update 17 0/9 to 18".
        m_vecSent.push_back("update " + std::to_string(nOriginatorId) + " " + std::to_string(nObjectType) + "/" +
                            std::to_string(nObjectId) + " to " + std::to_string(nAgentId));
        return true;
    }
    // A console whose connection is open but not logged on: it gets no rights-filtered line, only lines
    // sent to every socket set.
    void Open(std::initializer_list<LONG> ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_setOpen.insert(ids);
    }
    bool SendLineToSupervisor(LONG nAgentId, const CString& strLine) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId) && !m_setOpen.count(nAgentId)) return false;
        // No blank is put before "to": the line is recorded with its own terminator, which
        // separates the two, so "X\r" for 17 becomes "X\rto 17".
        m_vecSent.push_back(strLine.ToUtf8() + "to " + std::to_string(nAgentId));
        return true;
    }
    bool SendNoRightsProfile(LONG nAgentId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        m_vecSent.push_back("no profile to " + std::to_string(nAgentId));
        return true;
    }
    bool SendProblemNoticeToSupervisor(LONG nAgentId, int nKind, LONG nListId, const CString& strText) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_setConnected.count(nAgentId)) return false;
        CString strLine;
        // Format takes its arguments by position as printf does, hence GetString for the text.
        // Kind 2, list 5 and text "abc" sent to 17 are recorded as "CHKLGF 2 5 abc\rto 17".
        strLine.Format(u"CHKLGF %d %ld %s\r", nKind, nListId, strText.GetString());
        m_vecSent.push_back(strLine.ToUtf8() + "to " + std::to_string(nAgentId));
        return true;
    }
    // All send methods append to the same list, so an expected vector checks the order across
    // message kinds and recipients too. Call it between steps, or the records of the earlier step
    // are compared again.
    std::vector<std::string> TakeSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_vecSent);
    }

private:
    std::mutex m_mutex;
    std::set<LONG> m_setConnected;
    std::set<LONG> m_setOpen;
    std::vector<std::string> m_vecSent;
};

// Tests fill the public sets directly, and an id not entered counts as inactive or unlocked. There
// is no mutex here, so the sets must not be changed while another thread may be asking.
class CTestRunningObjects : public IRunningObjects {
public:
    bool IsContactListActive(LONG nListId) override { return m_setLists.count(nListId) > 0; }
    bool IsSurveyQuotaLocked(LONG nTaskId) override { return m_setLockedQuotas.count(nTaskId) > 0; }
    std::set<LONG> m_setLists;
    std::set<LONG> m_setLockedQuotas;
};

// An API client: the lines as it would put them on the wire, before escaping.
class CTestApiConnection : public IApiConnection {
public:
    void SendObjectUpdate(LONG nOriginatorId, const CString& strText) override
    {
        CString strLine;
        strLine.Format(u"UPDOBJ %ld %s\r", nOriginatorId, strText.GetString());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecLines.push_back(U8(strLine));
    }
    void SendTokenChange(const CString& strToken, const CString& strXml) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unlike the line of SendObjectUpdate, this record gets no closing "\r", which matters
        // when writing the expected text.
        m_vecLines.push_back("SETAUT " + U8(strToken) + " " + U8(strXml));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_vecLines);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_vecLines;
};

class CTestApiSessions : public IApiSessions {
public:
    // Each call hands out the same client, so lines sent through any returned pointer are found by
    // m_pClient->Take().
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override { return {m_pClient}; }
    std::shared_ptr<CTestApiConnection> m_pClient = std::make_shared<CTestApiConnection>();
};

// Base: the plain test, or the configuration-database fixture for the tests that store.
template <class Base = ::testing::Test>
class CUpdateTestT : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        // The base may skip the test or fail, and returning then leaves m_app null. A derived
        // SetUp must repeat this check after calling this one, as the return ends only this
        // method.
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        // The registries are static and outlive a fixture, so the test starts by removing whatever
        // was entered before it.
        ClearRegistries();
        m_app = std::make_unique<CUpdateTestApp>();
        // The application is handed plain pointers to members of the fixture, so it must be gone
        // before they are.
        m_app->SetSupervisorSessions(&m_sessions);
        m_app->SetRunningObjects(&m_running);
        // The built-in user is an agent of the registry, as the configuration loads it.
        auto pBuiltIn = std::make_shared<CAgent>();
        pBuiltIn->SetId(CAgent::BUILTIN_USER_ID);
        pBuiltIn->SetLastName(CString(u"QEL/Administrator"));
        pBuiltIn->SetDeleted(true);
        ASSERT_TRUE(CAgent::Add(pBuiltIn, true));
        // The default group is set through its own setter and not added to the registry, which is
        // why ClearRegistries resets it separately.
        auto pDefault = std::make_shared<COutboundGroup>(0);
        pDefault->Lock();
        COutboundGroup::SetDefaultObject(pDefault);
    }
    void TearDown() override
    {
        // The application goes first, while the sessions, the running objects and the registries
        // it may use still exist. GoogleTest calls TearDown after a skipped or failed SetUp too;
        // resetting a null pointer then does nothing.
        m_app.reset();
        ClearRegistries();
        Base::TearDown();
    }

    // A registry that a test or helper newly fills must be added here, or its objects carry over
    // into the next test of the same process.
    static void ClearRegistries()
    {
        CSupervisors::EraseAll(false);
        CAgent::EraseAll();
        CRestriction::EraseAll();
        COutboundGroup::EraseAll();
        COutboundGroup::SetDefaultObject(nullptr);
        CPause::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CVBScriptTask::EraseAll(false);
        CTasks::EraseAll();
        CGeneralSetting::EraseAll();
        CAlarm::EraseAll();
        CModule::EraseAll();
        CContactListJobEmail::EraseAll(false);
        CSpeechJob::EraseAll(false);
        CJobs::EraseAll();
        CSpeechJobLink::EraseAll(false);
        CJobLinks::EraseAll();
        CInboundGroup::EraseAll();
        CCapiGroup::EraseAll();
        CCodingGroup::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
    }

    // Grants the option on every object of the kind; objects the holder creates get bOwn.
    static void Allow(CRestrictionManagement& rights, LONG nOption, SHORT nType, bool bAllowed, bool bOwn)
    {
        CList<LONG, LONG> listNone;
        // SetOptionSettings takes the right to own objects before the general one, the reverse of
        // this helper's order. Allow(m, OPTION_EDIT, nGroup, false, true) thus passes true, false:
        // the holder edits just what he creates. The empty list means no exceptions at the start.
        rights.SetOptionSettings(nOption, nType, bOwn, bAllowed, listNone);
    }
    // Own and other objects get equal rights, so a new object needs no exception in such a
    // profile. With bEdit false the kind can be viewed but not edited.
    static void AllowAll(CRestrictionManagement& rights, SHORT nType, bool bEdit)
    {
        Allow(rights, CRestrictionManagement::OPTION_VIEW, nType, true, true);
        Allow(rights, CRestrictionManagement::OPTION_EDIT, nType, bEdit, bEdit);
    }
    // Enters the profile in the registry alone; a test that needs it in the database must save it
    // as well, under the same id. The rights are filled in before the profile is added.
    static void AddProfile(LONG nId, const CString& strName, const std::function<void(CRestrictionManagement&)>& fill)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(nId);
        pProfile->SetName(strName);
        fill(pProfile->GetManagement());
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
    }
    // Makes the agent known as a supervisor but not connected; messages reach him only after
    // m_sessions.Connect. An ASSERT that fails here ends this helper, not the calling test.
    static void AddSupervisor(LONG nId, const CString& strUserName, LONG nProfileId)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(strUserName);
        pAgent->SetRestrictionId(nProfileId);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        ASSERT_TRUE(CSupervisors::AddFilter(nId));
    }
    // An agent stored in the configuration database and the registry (the database fixture only); its Id.
    LONG StoreAgent(const char16_t* pszUserName, const char16_t* pszLastName)
    {
        CAgent agent;
        agent.SetUserName(CString(pszUserName));
        agent.SetLastName(CString(pszLastName));
        // Saving comes first because the database assigns the id, which the copy added to the
        // registry must carry. EXPECT is used since ASSERT needs a function returning void. As a
        // template member, this compiles for a base without m_pDb as long as nobody calls it.
        EXPECT_TRUE(this->m_pDb->SaveAgent(agent, false));
        EXPECT_TRUE(CAgent::Add(std::make_shared<CAgent>(agent), true));
        return agent.GetId();
    }
    static void AddOutboundGroup(LONG nId, const char16_t* pszName = u"calls")
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetName(CString(pszName));
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }

    // Members are destroyed in reverse order, so without the reset in TearDown the application
    // would outlive m_sessions and m_running, to which it holds pointers.
    std::unique_ptr<CUpdateTestApp> m_app;
    CTestSessions m_sessions;
    CTestRunningObjects m_running;
};
using CUpdateTest = CUpdateTestT<>;

}  // namespace updatetest
