// The fixture of the interviewer commands around calls: an agent of an outbound group whose task is a
// survey with a contact list, logged on at a connection without a peer that its socket hub holds, an
// application that records the ends of calls and the annotation saves, and stand-ins for the lists', the
// surveys' and the telephony server's run-time.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/agents/annotation.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/propertylist.h"

namespace catiwork {

// Distinct ids keep the recorded texts readable: in "start 30 interview 5 agent 1 call 700" the
// survey and the agent can't be confused.
constexpr LONG AGENT = 1;
constexpr LONG OTHER_AGENT = 2;
constexpr LONG GROUP = 40;
constexpr LONG TASK = 30;
constexpr LONG LIST = 7;

// The part of an ended interview that the tests compare. The contact is held by shared pointer, so
// it can still be examined after the connection has dropped it.
struct CEndCall {
    LONG nAgentId;
    SHORT nResult, nSubResult;
    LONG nTaskId;
    std::shared_ptr<CContact> pContact;
};

// Stands in for the application where an interview or an annotation leaves the connection. Calls
// are stored in order and nothing is processed further, so a test reads the outcome straight from
// the two vectors.
class CWorkApp : public updatetest::CUpdateTestApp {
public:
    void OnEndInterview(LONG nAgentId, LONG, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                        std::shared_ptr<CContact> pContact, bool, LONG, const CString&, const COleDateTime&, SHORT,
                        bool, bool, const CString&, LONG, bool, const CString&) override
    {
        m_vecEnds.push_back({nAgentId, nResult, nSubResult, nTaskId, std::move(pContact)});
    }
    int QueueAnnotationSave(LONG nRequestId, const CAnnotation& annotation, bool, int nRequestKind, int nSourceId) override
    {
        // The order follows CSave, not the parameter list: the annotation comes second in the call
        // and last in the record. The record keeps its own copy, so later changes to the caller's
        // annotation don't show in it.
        m_vecSaves.push_back({nRequestId, nRequestKind, nSourceId, annotation});
        return m_nQueueResult;
    }
    struct CSave {
        LONG nRequestId;
        int nKind, nSourceId;
        CAnnotation annotation;
    };
    std::vector<CEndCall> m_vecEnds;
    std::vector<CSave> m_vecSaves;
    // What QueueAnnotationSave returns. A test sets another value before the command to see how
    // the connection reacts to it; the save is recorded either way.
    int m_nQueueResult = 0;
};

// What the lists and the survey were asked.
class CWorkPeers : public requesterpeers::CTestPeers {
public:
    bool GetContact(LONG nListId, LONG nContactId, CContact& contact) override
    {
        // Looked up by list and contact together, so the same contact id in two lists means two
        // contacts. If nothing is stored, the caller's contact is left as it was.
        const auto it = m_mapStored.find({nListId, nContactId});
        if (it == m_mapStored.end()) return false;
        contact = it->second;
        return true;
    }
    void UpdateContact(LONG nListId, const CContact& contact, bool bNumberChanged) override
    {
        // Gives texts such as "list 7 contact 3 phone 555 changed"; the last word is missing if
        // the number was not changed.
        m_vecUpdates.push_back("list " + std::to_string(nListId) + " contact " + std::to_string(contact.GetId()) +
                               " phone " + contact.GetPhoneNumber().ToUtf8() + (bNumberChanged ? " changed" : ""));
    }
    bool FindContacts(int nSourceId, const std::vector<LONG>& vecListIds, LONG, LONG nVocatraCallId,
                      const CPropertyList& criteria, LONG nFirstContactId, LONG nMaxResults) override
    {
        // The search is recorded and accepted, but no result is delivered. A test that needs
        // results has to hand them to the connection itself.
        m_vecSearches.push_back({nSourceId, vecListIds, nVocatraCallId, criteria.GetString(), nFirstContactId, nMaxResults});
        return true;
    }
    bool IsLoaded(LONG nSurveyId) override { return m_setLoaded.count(nSurveyId) != 0; }
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override
    {
        // With the flag off the survey refuses, and the refused request is not recorded, so
        // m_vecReady holds accepted requests alone.
        if (!m_bSetReadyTakes) return false;
        m_vecReady.push_back({nSurveyId, nMessage, lParam});
        return true;
    }
    int StartKeyIn(LONG nSurveyId, LONG nInterviewId, LONG nAgentId, LONG nVocatraCallId) override
    {
        m_vecKeyIns.push_back("start " + std::to_string(nSurveyId) + " interview " + std::to_string(nInterviewId) +
                              " agent " + std::to_string(nAgentId) + " call " + std::to_string(nVocatraCallId));
        return 0;
    }
    bool GetInterviewData(LONG, LONG nInterviewId, std::vector<BYTE>& arrData, LONG& nSeed, LONG& nLastAgentId) override
    {
        // An unknown interview returns false with the output arguments untouched.
        const auto it = m_mapInterviews.find(nInterviewId);
        if (it == m_mapInterviews.end()) return false;
        arrData.assign(it->second.first.begin(), it->second.first.end());
        // Derived from the id so that a test can recognise it: interview 12 gives seed 120. Data
        // and last agent come from the map.
        nSeed = nInterviewId * 10;
        nLastAgentId = it->second.second;
        return true;
    }
    bool FindKeyInInterviews(LONG nSurveyId, LONG nAgentId, const CPropertyList& search,
                             const std::vector<CString>& arrTexts) override
    {
        std::string strTexts;
        // Each text gets its own brackets, so that "[a b][c]" differs from "[a][b c]" and an empty
        // text shows as "[]".
        for (const CString& str : arrTexts) strTexts += "[" + str.ToUtf8() + "]";
        m_vecKeyIns.push_back("find " + std::to_string(nSurveyId) + " agent " + std::to_string(nAgentId) + " " +
                              search.GetString().ToUtf8() + " " + strTexts);
        return true;
    }
    void EndKeyIn(LONG nSurveyId, LONG nAgentId, const CContact& contact, LONG nKeyedBy) override
    {
        m_vecKeyIns.push_back("end " + std::to_string(nSurveyId) + " agent " + std::to_string(nAgentId) + " call " +
                              std::to_string(contact.GetVocatraCallId()) + " by " + std::to_string(nKeyedBy));
    }

    struct CSearch {
        int nSourceId;
        std::vector<LONG> vecListIds;
        LONG nVocatraCallId;
        CString strCriteria;
        LONG nFirstContactId, nMaxResults;
    };
    struct CReady {
        LONG nSurveyId;
        UINT nMessage;
        LPARAM lParam;
    };
    std::map<std::pair<LONG, LONG>, CContact> m_mapStored;
    std::vector<std::string> m_vecUpdates;
    std::vector<CSearch> m_vecSearches;
    std::set<LONG> m_setLoaded;
    bool m_bSetReadyTakes = true;
    std::vector<CReady> m_vecReady;
    // Interview id to its data and the agent who last worked on it.
    std::map<LONG, std::pair<std::string, LONG>> m_mapInterviews;
    // Starts, searches and ends of key-in work share this vector, so their order relative to each
    // other can be checked as well.
    std::vector<std::string> m_vecKeyIns;
};

// Writes down the commands as short lines instead of sending them. The lines hold the ids a test
// compares; other arguments, such as the texts of an automatic dial, are left out.
class CWorkTelephony : public ITelephonyLink {
public:
    void SendAutoDial(LONG nCallId, LONG nAgentId, const CString&, const CString&, LONG, LONG, bool, bool, const CString&,
                      LONG) override
    {
        Add("AUTDIA " + std::to_string(nCallId) + " " + std::to_string(nAgentId));
    }
    void SendNotifyDial(LONG nCallId, LONG nAgentId, bool, bool, bool, LONG, LONG) override
    {
        Add("NOTDIA " + std::to_string(nCallId) + " " + std::to_string(nAgentId));
    }
    void SendAgentSelection(LONG nAgentId) override { Add("AGSSEL " + std::to_string(nAgentId)); }
    // The bare word is recorded here and for the acknowledgement below, so a test can check that
    // and when they were sent, but not with which values.
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override { Add("DIALBR"); }
    void SendCallAcknowledgement(LONG, LONG) override { Add("CALACK"); }
    void SendKeyInStart(LONG nAgentId, LONG nTaskId, LONG nValue) override
    {
        Add("STAKIN " + std::to_string(nAgentId) + " " + std::to_string(nTaskId) + " " + std::to_string(nValue));
    }
    void SendKeyInStop(LONG nVocatraCallId, LONG nAgentId) override
    {
        Add("STOKIN " + std::to_string(nVocatraCallId) + " " + std::to_string(nAgentId));
    }
    void SendCallList(LONG nVocatraCallId, LONG nListId) override
    {
        Add("CALINF " + std::to_string(nVocatraCallId) + " " + std::to_string(nListId));
    }
    void Add(const std::string& str) { m_vecLines.push_back(str); }
    std::vector<std::string> m_vecLines;
};

// A connection that speaks 8-bit text from the start, also for the lines the server sends on its own.
class CWorkSocket : public CLineSocket {
public:
    // Set in the constructor and not on the first received line, because the server may send
    // before the client has said anything. Both members must agree, as Sent splits the output byte
    // by byte.
    CWorkSocket()
    {
        m_bWideText = false;
        m_nCharWidth = 1;
    }
    // Runs the connection's own close handling with error code 0, as if the peer had gone, without
    // a network being involved.
    void Close() { OnClose(0); }
};

// SetUp builds the objects in the order they refer to each other: survey, dialling settings,
// group, agents, list and then the connection of AGENT. OTHER_AGENT exists but has no connection
// until a test calls Connect. Commands go in through m_pSocket; their effects are read with Sent
// and from m_pApp and m_peers.
class CCatiWorkTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        // The base fixture's application goes before the new one is built. The links set below
        // point to m_peers, a member of the fixture, so the application doesn't own them.
        m_app.reset();
        auto pApp = std::make_unique<CWorkApp>();
        m_pApp = pApp.get();
        m_app = std::move(pApp);
        CRequesterLinks links;
        links.pSurveys = &m_peers;
        links.pLists = &m_peers;
        m_app->SetRequesterLinks(links);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(TASK);
        pSurvey->SetName(CString(u"Survey"));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        // Created before the first AddGroup, which passes this pointer on to the group. Groups
        // that a test adds later are given the same settings object.
        m_pSettings = std::make_shared<CDiallingProperties>();
        m_pSettings->SetAllowChangeNumber(true);
        m_pSettings->SetAllowFindNumber(true);
        m_pSettings->SetMaxVisibleCalls(6);
        AddGroup(GROUP, TASK);
        AddWorker(AGENT, u"ann", u"Ann", u"Lee");
        AddWorker(OTHER_AGENT, u"bob", u"Bob", u"Ray");
        auto pList = std::make_shared<CContactList>(LIST);
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(TASK);
        ASSERT_TRUE(CContactList::Add(pList, true));
        m_pSocket = Connect(AGENT);
    }
    void TearDown() override
    {
        // The hubs hold the connections too, so both must let go before the base fixture takes
        // down what the connections use. An agent may be missing if SetUp stopped early, hence the
        // check.
        for (LONG nId : {AGENT, OTHER_AGENT})
            if (const auto pAgent = CAgent::GetObject(nId)) pAgent->GetSockets()->ResetCatiConnection();
        m_pSocket.reset();
        agenttest::CAgentTest::TearDown();
    }
    void AddGroup(LONG nId, LONG nTaskId, bool bKeyIn = false)
    {
        auto pGroup = std::make_shared<COutboundGroup>(nId);
        pGroup->SetName(CString(u"calls"));
        pGroup->SetTaskId(nTaskId);
        pGroup->SetKeyIn(bKeyIn);
        pGroup->SetOverrideTaskDialingSettings(true);
        pGroup->SetDialingSettings(m_pSettings);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    static void AddWorker(LONG nId, const char16_t* pszUser, const char16_t* pszFirst, const char16_t* pszLast)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(pszUser));
        pAgent->SetFirstName(CString(pszFirst));
        pAgent->SetLastName(CString(pszLast));
        pAgent->SetOutboundGroupId(GROUP);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // A logged-on connection of the agent, held by its hub.
    static std::shared_ptr<CWorkSocket> Connect(LONG nAgentId)
    {
        auto pSocket = std::make_shared<CWorkSocket>();
        // The agent must already be in the store, as the pointer is used at once. The hub gets the
        // connection before the log-on, so that it is already known there when the log-on runs.
        CAgent::GetObject(nAgentId)->GetSockets()->SetCatiConnection(pSocket, nAgentId);
        pSocket->LogOn(nAgentId);
        // Source ids are made from the agent's id, 501 for AGENT and 502 for OTHER_AGENT, so a
        // recorded source tells whose connection the command came from.
        pSocket->SetActionSourceId(500 + static_cast<int>(nAgentId));
        return pSocket;
    }
    static CSmartPtr<CContact> Contact(LONG nId, const char16_t* pszPhone, LONG nListId = LIST)
    {
        CSmartPtr<CContact> pContact(new CContact());
        pContact->SetId(nId);
        pContact->SetListId(nListId);
        pContact->SetPhoneNumber(CString(pszPhone), CString());
        // The contact belongs to AGENT whatever list it is in. A test about another agent's
        // contact has to change this afterwards.
        pContact->SetAgentId(AGENT);
        return pContact;
    }
    // The lines sent since the last look, each without its carriage return.
    static std::vector<std::string> Sent(CLineSocket& socket)
    {
        std::vector<std::string> arrLines;
        const std::string& s = socket.m_strSent;
        // Reads the buffer without a lock, so it suits lines sent on the test's own thread. A
        // piece without its carriage return is not returned, and the clearing below removes it
        // too.
        for (size_t nStart = 0, nEnd; (nEnd = s.find('\r', nStart)) != std::string::npos; nStart = nEnd + 1)
            arrLines.push_back(s.substr(nStart, nEnd - nStart));
        socket.m_strSent.clear();
        // Cleared together with the text, so that the sizes recorded next belong to the lines sent
        // next.
        socket.m_arrSendSizes.clear();
        return arrLines;
    }
    // The property list a line carries after its word, as it stands or as one encoded argument.
    static CPropertyList Properties(const std::string& strLine)
    {
        return ListOf(strLine);
    }
    static std::string Encoded(const CPropertyList& list)
    {
        // Turns a list into a single argument of a client line; its blanks are encoded and don't
        // split it into several arguments.
        return CAsyncSocketEx::EncodeParameter(list.GetString()).ToUtf8();
    }

    CWorkApp* m_pApp = nullptr;
    CWorkPeers m_peers;
    // SetUp does not hand this to the application. A test that expects telephony lines installs it
    // first; otherwise the vector stays empty.
    CWorkTelephony m_telephony;
    std::shared_ptr<CDiallingProperties> m_pSettings;
    std::shared_ptr<CWorkSocket> m_pSocket;
};

}  // namespace catiwork
