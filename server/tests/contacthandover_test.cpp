/*
 * Drives a CQelApp through its main-thread messages and some direct calls, and checks how contacts
 * are dialled for an agent, offered for choice, given back to their list or broadcast. Three
 * recording fakes take the places of the agents' run-time state, the call flow and the telephony
 * link; the application writes to them and the tests compare the recorded lines. The fixture fills
 * the global registries with one task, group, agent and list before it builds the application, and
 * counts live contacts after tearing it down. A null telephony link switches the application to
 * completing dials and acknowledgements itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentruntime.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/telephony/telephonylink.h"
#include "testsupport/utf8.h"
#include "tevcmn/propertylist.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace contacthandovertest {

namespace {

// Not reset between tests, so a contact leaked by one test also fails the teardown check of those
// that run after it in the same process.
std::atomic<int> g_nLiveContacts{0};

// Counts its instances, so that a test sees every contact freed once nothing holds it.
class CCountedContact : public CContact {
public:
    CCountedContact() { ++g_nLiveContacts; }
    ~CCountedContact() override { --g_nLiveContacts; }
};

using testsupport::U8;

// The agents' run-time state, by id; every call is recorded.
class CTestAgents : public IAgentRuntime {
public:
    // The defaults describe an agent who can take a call: idle, with an interviewer client, and
    // with numbers still selected by the daemon. Tests change single fields from there.
    struct CState {
        LONG nStatus = STATUS_IDLE;
        bool bDialInProgress = false;
        bool bAwaitingChoice = false;
        bool bNumberSelectionByDaemon = true;
        bool bCati = true;
    };
    // Looks up with find, so asking about an unknown agent gives 0 and does not create an entry
    // that would then read as idle.
    LONG GetStatusId(LONG nAgentId) const override
    {
        const auto it = m_states.find(nAgentId);
        return it != m_states.end() ? it->second.nStatus : 0;
    }
    // The setters use operator[], which creates a default entry for an unknown id; from then on
    // GetStatusId reports that agent as idle.
    void SetDialInProgress(LONG nAgentId, bool bSet) override { m_states[nAgentId].bDialInProgress = bSet; }
    void SetAwaitingContactChoice(LONG nAgentId, bool bSet) override { m_states[nAgentId].bAwaitingChoice = bSet; }
    void SetNumberSelectionByDaemon(LONG nAgentId, bool bSet) override
    {
        m_states[nAgentId].bNumberSelectionByDaemon = bSet;
    }
    // The three getters answer any agent id with different constants, so a statistics line such as
    // "loc 5 ... session 77 at 6" shows which value went into which field.
    LONG GetSessionId(LONG) const override { return 77; }
    LONG GetLocationId(LONG) const override { return 5; }
    LONG GetLoggedOnLocationId(LONG) const override { return 6; }
    // The words "first" and "confirm" are added just when their flag is set, so a line without
    // them also checks that both flags were off.
    void SendContactForChoice(LONG nAgentId, LONG nTaskId, const CSmartPtr<CContact>& pContact, bool bFirst,
                              bool bConfirm) override
    {
        const CContact& contact = *pContact;
        m_lines.push_back("NUMINF " + std::to_string(nAgentId) + " " + std::to_string(nTaskId) + " " +
                          U8(contact.GetLogText()) + (bFirst ? " first" : "") + (bConfirm ? " confirm" : ""));
    }

    // An unknown agent has no client here, although a default CState says bCati is true.
    bool HasCatiSocket(LONG nAgentId) const override
    {
        const auto it = m_states.find(nAgentId);
        return it != m_states.end() && it->second.bCati;
    }
    // The "to 4:" prefix and the message text tell this line, meant for the agent, from the
    // "CALACK" line that CTestTelephony records for the server.
    void SendCallAcknowledgement(LONG nAgentId, LONG nVocatraCallId, const CString& strMessage) override
    {
        m_lines.push_back("to " + std::to_string(nAgentId) + ": CALACK " + std::to_string(nVocatraCallId) + " " +
                          U8(strMessage));
    }

    std::map<LONG, CState> m_states;
    std::vector<std::string> m_lines;
};

// The telephony server's link: each command as the line it stands for, flags as the link composes them.
class CTestTelephony : public ITelephonyLink {
public:
    // Flag bits here are 1 for selected by the agent and 2 for acknowledge, so both together give
    // 3. The brackets keep an empty record file or CLI visible as "[]".
    void SendAutoDial(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber, const CString& strRecordFile,
                      LONG nTaskId, LONG nListId, bool bSelectedByAgent, bool bAcknowledge, const CString& strCli,
                      LONG nUtcOffset) override
    {
        CString strLine;
        strLine.Format(u"AUTDIA %d %d %s [%s] %ld %ld %ld [%s] %ld", static_cast<int>(nCallId), static_cast<int>(nAgentId),
                       strPhoneNumber, strRecordFile, nTaskId, nListId,
                       static_cast<LONG>((bSelectedByAgent ? 1 : 0) | (bAcknowledge ? 2 : 0)), strCli, nUtcOffset);
        m_lines.push_back(U8(strLine));
    }
    // The bits differ from those of SendAutoDial: 1 is hand dial, 2 acknowledge and 4 selected by
    // the agent. A hand-dialled contact with both others set gives 7, the same without hand dial
    // 6.
    void SendNotifyDial(LONG nCallId, LONG nAgentId, bool bHandDial, bool bAcknowledge, bool bSelectedByAgent,
                        LONG nTaskId, LONG nListId) override
    {
        CString strLine;
        strLine.Format(u"NOTDIA %ld %ld %ld %ld %ld", nCallId, nAgentId,
                       static_cast<LONG>((bHandDial ? 1 : 0) | (bAcknowledge ? 2 : 0) | (bSelectedByAgent ? 4 : 0)),
                       nTaskId, nListId);
        m_lines.push_back(U8(strLine));
    }
    void SendAgentSelection(LONG nAgentId) override { m_lines.push_back("AGSSEL " + std::to_string(nAgentId)); }
    void SendCallAcknowledgement(LONG nVocatraCallId, LONG nAgentId) override
    {
        m_lines.push_back("CALACK " + std::to_string(nVocatraCallId) + " " + std::to_string(nAgentId));
    }
    void SendDialBroadcast(const CContact& contact, const CPropertyList& properties, LONG nUtcOffset) override
    {
        m_lines.push_back("DIALBR " + std::to_string(contact.GetCallId()) + " " + U8(properties.GetString()) + " " +
                          std::to_string(nUtcOffset));
    }

    std::vector<std::string> m_lines;
};

// All callbacks write to one vector, so comparing it checks the order between different kinds of
// event as well, for instance a statistics record before the dial result.
class CTestCallFlow : public ICallFlow {
public:
    void OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, LONG nResult) override
    {
        m_events.push_back("result " + std::to_string(nCallId) + " " + std::to_string(nVocatraCallId) + " " +
                           std::to_string(nAgentId) + " " + std::to_string(nResult));
    }
    void OnCallStat(const CCallStatRecord& r) override
    {
        m_events.push_back("stat kind " + std::to_string(r.nKind) + " call " + std::to_string(r.nCallId) + " loc " +
                           std::to_string(r.nLocationId) + " utc " + std::to_string(r.nUtcOffset) + " agent " +
                           std::to_string(r.nAgentId) + " session " + std::to_string(r.nSessionId) + " at " +
                           std::to_string(r.nLoggedOnLocationId) + " group " + std::to_string(r.nOutboundGroupId) +
                           " task " + std::to_string(r.nTaskId) + " list " + std::to_string(r.nListId) + " state " +
                           std::to_string(r.nCallState));
    }
    void ChangeAgentStatus(LONG nAgentId, LONG nStatus) override
    {
        m_events.push_back("status " + std::to_string(nAgentId) + " " + std::to_string(nStatus));
    }
    // Notes the name and takes no reference, so a reference count read after a release reflects
    // what the application still holds.
    void ReleaseContactInList(CContact& contact) override { m_events.push_back("release " + U8(contact.GetLogText())); }

    std::vector<std::string> m_events;
};

// Makes HasCallsInProgress callable from the tests and keeps the log lines in memory.
class CHandoverApp : public CQelApp {
public:
    using CQelApp::HasCallsInProgress;

    CHandoverApp() : CQelApp(RunMode::Debug)
    {
        // The fixture's unique_ptr owns the application; if the object also deleted itself it
        // would be freed twice.
        m_bAutoDelete = FALSE;
        SetDebugLevel(4);
    }
    // The level is ignored, so whatever reaches this override can be found by Logged.
    void WriteLogLine(const CString& strText, int /*nLevel*/) override { m_lines.push_back(U8(strText)); }

    std::vector<std::string> m_lines;
};

// The four ids differ from each other, so arguments passed in the wrong order show up in the
// recorded lines.
constexpr LONG AGENT = 4;
constexpr LONG GROUP = 20;
constexpr LONG TASK = 30;
constexpr LONG LIST = 40;

class ContactHandover : public ::testing::Test {
protected:
    // Also called from inside the table tests, so it first empties whatever an earlier run left.
    // The fakes are assigned in place, which keeps their addresses and any captured this pointer
    // valid.
    void SetUp() override
    {
        m_agents = {};
        m_callFlow = {};
        m_telephony = {};
        ClearRegistries();
        AddTask(TASK, DIALING_PROGRESSIVE, false);
        AddGroup(GROUP, TASK);
        AddAgent(AGENT, GROUP);
        auto pList = std::make_shared<CContactList>(LIST);
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(TASK);
        ASSERT_TRUE(CContactList::Add(pList, true));
        // Without this entry the agent would have status 0 and no interviewer client, and contacts
        // for it would be released instead of dialled.
        m_agents.m_states[AGENT] = {};
        m_app = std::make_unique<CHandoverApp>();
        // The application gets plain pointers to the fixture's members. Tests call this again with
        // a null telephony link to change the mode midway, and calls already registered stay in
        // the application.
        m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, &m_telephony);
    }
    // Table tests call this at the top of their loop, so they must not hold a contact at that
    // moment. That is why their contacts are declared inside the loop body.
    void TearDown() override
    {
        // The application's call maps hold references to contacts, so it has to go before the live
        // count is checked.
        m_app.reset();
        ClearRegistries();
        // Whatever path a contact took, nothing holds it once the application is gone.
        EXPECT_EQ(0, g_nLiveContacts.load());
    }
    // The registries are static and outlive the fixture; without this, entries from one test would
    // be found by the next.
    static void ClearRegistries()
    {
        CAgent::EraseAll();
        COutboundGroup::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    // An ASSERT in a helper ends the helper alone: the failure is recorded, but the calling test
    // goes on. The same holds for AddGroup and AddAgent.
    static void AddTask(LONG nId, LONG nMethod, bool bRecord)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetWorkingDirectory(CString(u"/surveys/s30"));
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetDialingMethod(nMethod);
        pSettings->SetRecordWholeInterview(bRecord);
        pTask->SetDiallingProperties(pSettings);
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    static void AddGroup(LONG nId, LONG nTaskId)
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetName(CString(u"calls"));
        pGroup->SetTaskId(nTaskId);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // A group id of -1 makes an agent who belongs to no outbound group.
    static void AddAgent(LONG nId, LONG nGroupId)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString::FromUtf8("agent" + std::to_string(nId)));
        pAgent->SetOutboundGroupId(nGroupId);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // The returned pointer holds the one reference to the new contact, which is the base for the
    // counts of 1 and 2 checked later. The list, task, CLI and offset 60 set here reappear in the
    // expected lines.
    static CSmartPtr<CContact> MakeContact(const char16_t* pszName, LONG nAgentId = AGENT)
    {
        CSmartPtr<CContact> pContact(new CCountedContact);
        pContact->SetAgentId(nAgentId);
        pContact->SetListId(LIST);
        pContact->SetTarget(CContactBase::TARGET_TASK, TASK);
        // The prefix "9" and the number "555 01" with a trailing carriage return are dialled as
        // "9555 01": the line end is dropped and the inner blank stays.
        pContact->SetPhoneNumber(CString(u"555 01\r"), CString(u"9"));
        pContact->SetCliText(CString(u"cli"));
        pContact->SetCurrentUTCOffset(60);
        pContact->SetLogText(CString(pszName));
        return pContact;
    }
    // Posts 1224 as the outbound-group thread does: a heap smart pointer with the poster's reference.
    void PostContactForAgent(const CSmartPtr<CContact>& pContact)
    {
        // ProcessMessage runs the handler before it returns, so tests can check the effects at
        // once. The handler must delete the heap pointer, or the extra reference would keep the
        // contact alive.
        m_app->ProcessMessage(WM_MAIN_CONTACT_FOR_AGENT, reinterpret_cast<WPARAM>(new CSmartPtr<CContact>(pContact)), 0);
    }
    // The record, its array and the contacts pass to the application, and the test keeps no handle
    // to them. Contacts that the application fails to free therefore show up in the live count at
    // teardown.
    void PostContactsForAgent(LONG nAgentId, std::initializer_list<const char16_t*> names, int nConfirm)
    {
        auto* pRecord = new CQelApp::CContactsForAgentRecord;
        pRecord->pContacts = new CQelApp::CContactArray;
        for (const char16_t* pszName : names) pRecord->pContacts->push_back(MakeContact(pszName, nAgentId));
        pRecord->nConfirm = nConfirm;
        m_app->ProcessMessage(WM_MAIN_CONTACTS_FOR_AGENT, static_cast<WPARAM>(nAgentId), reinterpret_cast<LPARAM>(pRecord));
    }
    // Matches a part of a line, so text that the logger puts before or after the message does not
    // matter.
    bool Logged(const std::string& strLine)
    {
        for (const std::string& s : m_app->m_lines)
            if (s.find(strLine) != std::string::npos) return true;
        return false;
    }

    // The fakes are declared before m_app and thus destroyed after it, so the pointers it holds
    // stay valid even if it is still alive when the fixture is destroyed.
    CTestAgents m_agents;
    CTestCallFlow m_callFlow;
    CTestTelephony m_telephony;
    std::unique_ptr<CHandoverApp> m_app;
};

TEST_F(ContactHandover, ContactForIdleAgentGetsCallIdMapEntryAndOneDial)
{
    CSmartPtr<CContact> pContact = MakeContact(u"c1");
    PostContactForAgent(pContact);

    // Read against SendAutoDial, the line expected below is call id, agent 4, number, empty record
    // file, task 30, list 40, flags 0, CLI and offset 60.
    ASSERT_EQ(1u, m_telephony.m_lines.size());
    const LONG nCallId = pContact->GetCallId();
    EXPECT_GT(nCallId, 0);
    // The number comes trimmed from the contact; the blank inside is the link's to encode. No recording
    // without the setting.
    EXPECT_EQ("AUTDIA " + std::to_string(nCallId) + " 4 9555 01 [] 30 40 0 [cli] 60", m_telephony.m_lines[0]);
    EXPECT_EQ(1u, m_app->GetCallCount());
    EXPECT_EQ(pContact.Get(), m_app->FindCall(nCallId).Get());
    EXPECT_TRUE(pContact->IsAutomaticDial());
    EXPECT_TRUE(pContact->IsUsingTelephony()) << "the call's delivery says the telephony server dials it";
    EXPECT_EQ(CContactBase::MODE_TELEPHONY, pContact->GetMode());
    EXPECT_TRUE(m_agents.m_states[AGENT].bDialInProgress);
    EXPECT_FALSE(m_agents.m_states[AGENT].bNumberSelectionByDaemon);
    // With a telephony link the application reports neither a result nor statistics at this point;
    // compare WithoutTelephonyTheServerCompletesTheDial.
    EXPECT_TRUE(m_callFlow.m_events.empty());
    // Ours and the map's; the poster's went with the message.
    EXPECT_EQ(2, pContact->GetRefCount());
    EXPECT_FALSE(m_app->IsRecordedCall(nCallId));

    // A second contact gets another call id and its own entry.
    CSmartPtr<CContact> pSecond = MakeContact(u"c2");
    // The agent can take a second contact because the fake leaves nStatus idle when the
    // dial-in-progress flag is set.
    PostContactForAgent(pSecond);
    EXPECT_NE(nCallId, pSecond->GetCallId());
    EXPECT_EQ(2u, m_app->GetCallCount());
}

TEST_F(ContactHandover, ContactWhoseAgentCannotTakeItGoesBackToItsList)
{
    struct Case {
        const char* pszWhat;
        std::function<void()> change;
        bool bFlagCleared;  // no agent, no flag of its own to clear
    };
    const Case cases[] = {
        {"agent left the group",
         [] {
             CAgent::Erase(AGENT);
             AddAgent(AGENT, -1);
         },
         true},
        {"group deleted",
         [] {
             // The group is replaced by one marked deleted, so it can still be found in the
             // registry and the mark has to be honoured.
             COutboundGroup::Erase(GROUP);
             auto pGroup = std::make_shared<COutboundGroup>(GROUP);
             pGroup->SetDeleted(true);
             ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
         },
         true},
        {"agent logged off", [this] { m_agents.m_states[AGENT].nStatus = 2; }, true},
        {"agent deleted", [] { CAgent::Erase(AGENT); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Gives each case fresh registries, fakes and application. The first pass discards the set
        // that the framework has just built.
        TearDown();
        SetUp();
        // Has to follow SetUp, which would otherwise undo the change.
        c.change();
        // Starts from true, so a false value afterwards must come from the handover, even though
        // the contact was refused.
        m_agents.m_states[AGENT].bNumberSelectionByDaemon = true;
        CSmartPtr<CContact> pContact = MakeContact(u"c1");
        PostContactForAgent(pContact);
        // The whole vector is compared, so the contact must be released exactly once and nothing
        // else reported.
        EXPECT_EQ(std::vector<std::string>{"release c1"}, m_callFlow.m_events);
        EXPECT_TRUE(Logged("Released unused contact (preview) - Agent ID: 4, c1"));
        EXPECT_TRUE(m_telephony.m_lines.empty());
        EXPECT_EQ(0u, m_app->GetCallCount());
        // A refused contact is turned away before it gets a call id.
        EXPECT_EQ(0, pContact->GetCallId());
        EXPECT_FALSE(m_agents.m_states[AGENT].bDialInProgress);
        EXPECT_EQ(!c.bFlagCleared, m_agents.m_states[AGENT].bNumberSelectionByDaemon);
        // The test's own handle is the one left, so neither the message payload nor a call map
        // still holds the contact.
        EXPECT_EQ(1, pContact->GetRefCount());
    }
}

// Calls DialContactForAgent directly, so the table and not the progressive method of the
// registered task decides how each contact is dialled.
TEST_F(ContactHandover, DialLineFollowsMethodBriefAcknowledgementAndSelection)
{
    struct Case {
        LONG nMethod;
        bool bBrief;
        bool bAck;
        bool bSelected;
        const char* pszExpected;  // the line after the call id and agent id
    };
    const Case cases[] = {
        {DIALING_MANUAL, false, false, false, "NOTDIA 1"},
        {DIALING_MANUAL, false, true, false, "NOTDIA 3"},
        {DIALING_MANUAL_PREVIEW, false, true, true, "NOTDIA 7"},
        {DIALING_PROGRESSIVE, true, false, false, "NOTDIA 0"},  // brief: never the dial line
        {DIALING_PREDICTIVE, true, true, true, "NOTDIA 6"},
        {DIALING_PREVIEW, false, true, true, "AUTDIA 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        m_telephony.m_lines.clear();
        CSmartPtr<CContact> pContact = MakeContact(u"c");
        pContact->SetBrief(c.bBrief);
        if (c.bAck) pContact->SetCallAcknowledgementMessage(CString(u"Please confirm"));
        // DialContactForAgent takes a flag and not the dialling method. The two manual methods
        // mean hand dialling, the others used here automatic dialling.
        const bool bAutomatic = c.nMethod != DIALING_MANUAL_PREVIEW && c.nMethod != DIALING_MANUAL;
        m_app->DialContactForAgent(pContact, AGENT, bAutomatic, TASK, c.bSelected);
        ASSERT_EQ(1u, m_telephony.m_lines.size());
        // This follows the automatic flag and not the kind of line: a brief contact dialled
        // automatically gets a "NOTDIA" and still counts as using telephony.
        EXPECT_EQ(bAutomatic, pContact->IsUsingTelephony());
        const std::string& strLine = m_telephony.m_lines[0];
        const std::string strKind = strLine.substr(0, 6);
        EXPECT_EQ(std::string(c.pszExpected).substr(0, 6), strKind);
        // Both command names have six letters, so the flags start at index 7: "NOTDIA 7" gives
        // "7".
        const std::string strFlags = std::string(c.pszExpected).substr(7);
        if (strKind == "NOTDIA") {
            EXPECT_EQ("NOTDIA " + std::to_string(pContact->GetCallId()) + " 4 " + strFlags + " 30 40", strLine);
        } else {
            // Only the tail is compared, from the task on; for flags 3 it is " 30 40 3 [cli] 60".
            EXPECT_NE(std::string::npos, strLine.find(" 30 40 " + strFlags + " [cli] 60"));
        }
    }
}

TEST_F(ContactHandover, WithoutTelephonyTheServerCompletesTheDial)
{
    m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, nullptr);
    struct Case {
        bool bBrief;
        bool bAck;
        const char* pszStat;  // the call-statistics record's state, or null for none
        const char* pszNext;
    };
    // The two flags act separately. Brief suppresses the statistics record; an acknowledgement
    // message changes the state from 16 to 40 and replaces the immediate result with a message to
    // the agent.
    const Case cases[] = {
        {false, false, "16", "result"},
        {false, true, "40", "ack"},
        {true, false, nullptr, "result"},
        {true, true, nullptr, "ack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszNext);
        m_callFlow.m_events.clear();
        m_agents.m_lines.clear();
        CSmartPtr<CContact> pContact = MakeContact(u"c");
        pContact->SetBrief(c.bBrief);
        if (c.bAck) pContact->SetCallAcknowledgementMessage(CString(u"Please confirm"));
        PostContactForAgent(pContact);
        const std::string strCall = std::to_string(pContact->GetCallId());
        // Built in the order the application must keep: the statistics record first, then the
        // result.
        std::vector<std::string> expected;
        if (c.pszStat)
            expected.push_back("stat kind 4 call " + strCall + " loc 5 utc 60 agent 4 session 77 at 6 group 20 task 30 list 40 state " +
                               c.pszStat);
        // The telephony call id is the server's own.
        if (std::string(c.pszNext) == "result") {
            expected.push_back("result " + strCall + " " + strCall + " 4 0");
            EXPECT_TRUE(m_agents.m_lines.empty());
        } else {
            // No result is expected yet, so the events hold the statistics record at most. The
            // result follows when the agent answers through OnAgentCallAck.
            EXPECT_EQ(std::vector<std::string>{"to 4: CALACK " + strCall + " Please confirm"}, m_agents.m_lines);
            EXPECT_TRUE(m_app->IsCallAwaitingAck(pContact->GetCallId()));
        }
        EXPECT_EQ(expected, m_callFlow.m_events);
        // Completing the dial does not end the call: with or without a pending acknowledgement it
        // stays in the call map.
        EXPECT_EQ(pContact.Get(), m_app->FindCall(pContact->GetCallId()).Get());
    }
}

// The fake would return 5, 77 and 6 for agent 99 too, so the location 0 and the -1 values come
// from the application, which uses these defaults when the agent is not in the registry.
TEST_F(ContactHandover, UnknownAgentsCallStillGoesOutWithoutItsValues)
{
    m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, nullptr);
    CSmartPtr<CContact> pContact = MakeContact(u"c", 99);
    m_app->DialContactForAgent(pContact, 99, false, TASK, false);
    const std::string strCall = std::to_string(pContact->GetCallId());
    EXPECT_EQ((std::vector<std::string>{"stat kind 4 call " + strCall +
                                            " loc 0 utc 60 agent 99 session -1 at -1 group -1 task 30 list 40 state 16",
                                        "result " + strCall + " " + strCall + " 99 0"}),
              m_callFlow.m_events);
}

TEST_F(ContactHandover, AcknowledgedCallIsConnectedOrStartedOnce)
{
    // With a telephony server: its "CALACK" shows the message, the agent's answer lets it connect.
    CSmartPtr<CContact> pContact = MakeContact(u"c");
    pContact->SetCallAcknowledgementMessage(CString(u"Confirm"));
    PostContactForAgent(pContact);
    const LONG nCallId = pContact->GetCallId();
    m_app->OnTelephonyCallAck(nCallId + 1000, 900, AGENT);  // not a call of ours
    EXPECT_TRUE(m_agents.m_lines.empty());
    // Here the telephony server's id 901 is stored in the contact, and from now on the waiting
    // call is found by that id and not by the call id.
    m_app->OnTelephonyCallAck(nCallId, 901, AGENT);
    EXPECT_EQ(901, pContact->GetVocatraCallId());
    EXPECT_EQ(std::vector<std::string>{"to 4: CALACK 901 Confirm"}, m_agents.m_lines);
    m_telephony.m_lines.clear();
    // The first answer takes the call out of the waiting map, which is why the repeat below sends
    // no second "CALACK".
    m_app->OnAgentCallAck(AGENT, 901);
    m_app->OnAgentCallAck(AGENT, 901);  // a second answer finds nothing
    EXPECT_EQ(std::vector<std::string>{"CALACK 901 4"}, m_telephony.m_lines);
    EXPECT_TRUE(m_callFlow.m_events.empty());

    // An agent without an interviewer client gets no message and nothing waits.
    m_agents.m_states[AGENT].bCati = false;
    m_agents.m_lines.clear();
    // Asks again for the same call under a new telephony id, so a wait entered by mistake would be
    // found under 902.
    m_app->OnTelephonyCallAck(nCallId, 902, AGENT);
    EXPECT_TRUE(m_agents.m_lines.empty());
    EXPECT_FALSE(m_app->IsCallAwaitingAck(902));
    // The contacts below need a client again; without one they would not be left waiting for an
    // answer.
    m_agents.m_states[AGENT].bCati = true;

    // Without one the server starts the call: one event of kind 16, none for a filtered interview.
    m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, nullptr);
    for (bool bFiltered : {false, true}) {
        SCOPED_TRACE(bFiltered);
        m_callFlow.m_events.clear();
        CSmartPtr<CContact> pOther = MakeContact(u"d");
        pOther->SetCallAcknowledgementMessage(CString(u"Confirm"));
        pOther->SetInterviewFiltered(bFiltered);
        PostContactForAgent(pOther);
        const std::string strCall = std::to_string(pOther->GetCallId());
        // Drops the statistics record with state 40 that was written at the dial, leaving just
        // what the agent's answer causes.
        m_callFlow.m_events.clear();
        // Without a telephony server the telephony id equals the call id, so the call id finds the
        // waiting entry.
        m_app->OnAgentCallAck(AGENT, pOther->GetCallId());
        // The order is the reverse of the dial: the result comes first, then the record of kind
        // 16. That record carries group -1, although the agent is in group 20 and the dial's
        // record said so.
        std::vector<std::string> expected{"result " + strCall + " " + strCall + " 4 0"};
        if (!bFiltered)
            expected.push_back("stat kind 16 call " + strCall + " loc 5 utc 60 agent 4 session 77 at 6 group -1 task 30 list 40 state 0");
        EXPECT_EQ(expected, m_callFlow.m_events);
    }

    // A contact whose task is gone leaves the waiting map and starts nothing.
    CSmartPtr<CContact> pLast = MakeContact(u"e");
    pLast->SetCallAcknowledgementMessage(CString(u"Confirm"));
    PostContactForAgent(pLast);
    // The task is removed after the dial, while the call is already waiting, so the answer is what
    // finds it gone.
    CSurveyTask::Erase(TASK, true);
    m_callFlow.m_events.clear();
    m_app->OnAgentCallAck(AGENT, pLast->GetCallId());
    EXPECT_FALSE(m_app->IsCallAwaitingAck(pLast->GetCallId()));
    EXPECT_TRUE(m_callFlow.m_events.empty());
}

TEST_F(ContactHandover, WholeInterviewRecording)
{
    // The task from SetUp has recording switched off, so it is replaced under the same id before
    // the contact is posted.
    CSurveyTask::Erase(TASK, true);
    AddTask(TASK, DIALING_PROGRESSIVE, true);
    CSmartPtr<CContact> pContact = MakeContact(u"c");
    PostContactForAgent(pContact);
    const LONG nCallId = pContact->GetCallId();
    ASSERT_EQ(1u, m_telephony.m_lines.size());
    // The path is the task's working directory plus the call id: call 7 would be recorded to
    // "/surveys/s30/all_7.wav".
    EXPECT_NE(std::string::npos,
              m_telephony.m_lines[0].find("[/surveys/s30/all_" + std::to_string(nCallId) + ".wav]"));
    EXPECT_TRUE(m_app->IsRecordedCall(nCallId));

    // Task 0: no recording, whatever the settings say.
    m_telephony.m_lines.clear();
    CSmartPtr<CContact> pOther = MakeContact(u"d");
    // The contact still targets task 30, whose settings ask for recording; the task id passed as
    // argument is what counts.
    m_app->DialContactForAgent(pOther, AGENT, true, 0, false);
    ASSERT_EQ(1u, m_telephony.m_lines.size());
    EXPECT_NE(std::string::npos, m_telephony.m_lines[0].find(" [] 0 40 "));
    EXPECT_FALSE(m_app->IsRecordedCall(pOther->GetCallId()));

    // A task that is not in the registry records under the tasks root.
    pOther->SetCallId(345);
    // Task 12 was not added, so the folder is named after the id. Just the end of the path is
    // compared, since the root in front of it is not set by this test.
    const std::string strPath = U8(m_app->GetWholeInterviewRecordingPath(12, *pOther));
    EXPECT_NE(std::string::npos, strPath.find("ERROR_TASK_ID12/all_345.wav")) << strPath;
    // The stereo name comes without a directory, unlike the path above.
    EXPECT_EQ("all_345_stereo.wav", U8(m_app->GetStereoRecordingFileName(12, *pOther)));
}

TEST_F(ContactHandover, ContactsForChoiceAreOfferedInOrder)
{
    // A confirmation value of 1 is passed on with the first contact only; the later ones are sent
    // without it.
    PostContactsForAgent(AGENT, {u"a", u"b", u"c"}, 1);
    EXPECT_EQ(std::vector<std::string>{"AGSSEL 4"}, m_telephony.m_lines);
    EXPECT_EQ((std::vector<std::string>{"NUMINF 4 30 a first confirm", "NUMINF 4 30 b", "NUMINF 4 30 c"}),
              m_agents.m_lines);
    EXPECT_TRUE(m_agents.m_states[AGENT].bAwaitingChoice);
    EXPECT_FALSE(m_agents.m_states[AGENT].bNumberSelectionByDaemon);
    // With a telephony link the agent's status is left to the "AGSSEL" command, so no status
    // change is reported here.
    EXPECT_TRUE(m_callFlow.m_events.empty());

    // Without a telephony server the server sets the agent's status itself; no confirmation asked.
    m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, nullptr);
    m_agents.m_lines.clear();
    // The agent is still idle in the fake after the first offer, so the second one is accepted as
    // well.
    PostContactsForAgent(AGENT, {u"a", u"b"}, 0);
    EXPECT_EQ(std::vector<std::string>{"status 4 16"}, m_callFlow.m_events);
    EXPECT_EQ((std::vector<std::string>{"NUMINF 4 30 a first", "NUMINF 4 30 b"}), m_agents.m_lines);
}

// One failed condition gives back the whole set: none of the three contacts may be offered, and
// they are released in the order they were posted.
TEST_F(ContactHandover, ContactsForChoiceAreReleasedWhenTheyCannotBeOffered)
{
    struct Case {
        const char* pszWhat;
        LONG nAgentId;
        std::function<void()> change;
        bool bFlagCleared;
    };
    const Case cases[] = {
        {"unknown agent", 99, [] {}, false},
        {"agent not idle", AGENT, [this] { m_agents.m_states[AGENT].nStatus = 3; }, true},
        {"list gone", AGENT, [] { CContactList::Erase(LIST); }, true},
        {"task deleted",
         AGENT,
         [] {
             CSurveyTask::Erase(TASK, true);
             auto pTask = std::make_shared<CSurveyTask>();
             pTask->SetId(TASK);
             pTask->SetDeleted(true);
             ASSERT_TRUE(CSurveyTask::Add(pTask, true));
         },
         true},
        {"list targets a project",
         AGENT,
         [] {
             // Same list id and same target id 30 as before; just the target type differs, so a
             // check of the id alone would wrongly accept this list.
             CContactList::Erase(LIST);
             auto pList = std::make_shared<CContactList>(LIST);
             pList->SetTargetType(CContactListBase::TARGET_PROJECT);
             pList->SetTargetId(TASK);
             ASSERT_TRUE(CContactList::Add(pList, true));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        TearDown();
        SetUp();
        c.change();
        PostContactsForAgent(c.nAgentId, {u"a", u"b", u"c"}, 1);
        EXPECT_EQ((std::vector<std::string>{"release a", "release b", "release c"}), m_callFlow.m_events);
        EXPECT_TRUE(m_telephony.m_lines.empty());
        EXPECT_TRUE(m_agents.m_lines.empty());
        EXPECT_FALSE(m_agents.m_states[AGENT].bAwaitingChoice);
        // Looks at agent 4 in all cases. With the unknown agent 99 that flag must stay untouched;
        // with a known agent it is cleared even though nothing was offered.
        EXPECT_EQ(!c.bFlagCleared, m_agents.m_states[AGENT].bNumberSelectionByDaemon);
    }
}

TEST_F(ContactHandover, BroadcastContactIsRecordedAndDialledWithoutAnAgent)
{
    CSmartPtr<CContact> pContact = MakeContact(u"b");
    // A broadcast contact brings its call id with it; the application keeps this id and registers
    // the contact under it.
    pContact->SetCallId(501);
    auto* pProperties = new CPropertyList;
    pProperties->SetProperty(u"Name", u"Smith");
    m_app->ProcessMessage(WM_MAIN_BROADCAST_CONTACT, reinterpret_cast<WPARAM>(new CSmartPtr<CContact>(pContact)),
                          reinterpret_cast<LPARAM>(pProperties));
    ASSERT_EQ(1u, m_telephony.m_lines.size());
    // Searching backwards from position 0 can match only at the start of the line, so this checks
    // the prefix.
    EXPECT_EQ(0u, m_telephony.m_lines[0].rfind("DIALBR 501 ", 0));
    EXPECT_NE(std::string::npos, m_telephony.m_lines[0].find("Smith"));
    // Broadcast calls have a map of their own, which is why the normal call count below stays 0.
    EXPECT_EQ(pContact.Get(), m_app->FindBroadcastCall(501).Get());
    EXPECT_EQ(0u, m_app->GetCallCount());
    EXPECT_EQ(2, pContact->GetRefCount());

    // Without a telephony server nothing is sent; the payload is freed all the same.
    m_app->SetContactHandoverLinks(&m_agents, &m_callFlow, nullptr);
    CSmartPtr<CContact> pSecond = MakeContact(u"b2");
    pSecond->SetCallId(502);
    m_app->ProcessMessage(WM_MAIN_BROADCAST_CONTACT, reinterpret_cast<WPARAM>(new CSmartPtr<CContact>(pSecond)),
                          reinterpret_cast<LPARAM>(new CPropertyList));
    // The one line is still that of the first contact.
    EXPECT_EQ(1u, m_telephony.m_lines.size());
    // The second contact is registered even though nothing was sent for it.
    EXPECT_EQ(2u, m_app->GetBroadcastCallCount());
}

TEST_F(ContactHandover, CallsInProgressFollowTheCallMap)
{
    EXPECT_FALSE(m_app->HasCallsInProgress());
    // The test keeps no handle here, so the reference in the call map is what keeps the contact
    // alive until the application is destroyed.
    PostContactForAgent(MakeContact(u"c"));
    EXPECT_TRUE(m_app->HasCallsInProgress());
}

}  // namespace

}  // namespace contacthandovertest
