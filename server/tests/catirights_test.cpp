// The rights an interviewer's profile gives, checked where the server acts on a command of the client:
// a logged-on test interviewer client against a running listener asks for what its profile does not
// allow (another outbound group than its list offers, a contact of a list its group does not work with,
// a recording, a call, a message) and gets what the server would do without the command.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/callresults/diallingproperties.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/messages/message.h"
#include "model/tasks/surveytask.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/catilistenertestenv.h"
#include "server/tests/catiworkenv.h"

namespace {

constexpr LONG PROFILE = 10;
constexpr LONG GROUP = 40;
constexpr LONG OTHER_GROUP = 41;
constexpr LONG DELETED_GROUP = 42;
constexpr LONG TASK = 30;
constexpr LONG OTHER_TASK = 31;
constexpr LONG LIST = 7;
constexpr LONG FOREIGN_LIST = 8;

// What reaches the telephony server of a manual dial.
class CDialLink : public ITelephonyLink {
public:
    void SendManualDial(LONG nCallId, LONG nAgentId, const CString& strNumber, const CString&) override
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrDials.push_back(std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " + strNumber.ToUtf8());
    }
    std::vector<std::string> Dials()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrDials;
    }

private:
    std::mutex m_mtx;
    std::vector<std::string> m_arrDials;
};

class CatiRightsTest : public catitest::CCatiListenerTest {
protected:
    void SetUp() override
    {
        catitest::CCatiListenerTest::SetUp();
        if (HasFatalFailure()) return;
        SetRights([](CRestrictionCati& cati) {
            cati.SetAllowChangeOutboundGroup(true);
            cati.AddAllowedOutboundGroupId(OTHER_GROUP);
        });
        m_dwThread = StartListener(CListenSocketThread::KIND_CATI);
        m_pAnn = LogOn(1);
        ASSERT_TRUE(m_pAnn);
    }
    // The surveys, the outbound groups working for them and their lists, then the interviewers of the group.
    void AddObjects() override
    {
        CRequesterLinks links;
        links.pLists = &m_peers;
        links.pSurveys = &m_peers;
        m_app->SetRequesterLinks(links);
        for (LONG nTaskId : {TASK, OTHER_TASK}) {
            auto pSurvey = std::make_shared<CSurveyTask>();
            pSurvey->SetId(nTaskId);
            pSurvey->SetName(CString::FromUtf8("survey " + std::to_string(nTaskId)));
            ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        }
        auto pSettings = std::make_shared<CDiallingProperties>();
        pSettings->SetAllowChangeNumber(true);
        for (LONG nId : {GROUP, OTHER_GROUP, DELETED_GROUP}) {
            auto pGroup = std::make_shared<COutboundGroup>(nId);
            pGroup->SetName(CString::FromUtf8("group " + std::to_string(nId)));
            pGroup->SetTaskId(TASK);
            pGroup->SetOverrideTaskDialingSettings(true);
            pGroup->SetDialingSettings(pSettings);
            pGroup->SetDeleted(nId == DELETED_GROUP);
            ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
        }
        // The group's list works for its task; the other list for another task.
        for (LONG nId : {LIST, FOREIGN_LIST}) {
            auto pList = std::make_shared<CContactList>(nId);
            pList->SetName(CString::FromUtf8("list " + std::to_string(nId)));
            pList->SetTargetType(CContactListBase::TARGET_TASK);
            pList->SetTargetId(nId == LIST ? TASK : OTHER_TASK);
            ASSERT_TRUE(CContactList::Add(pList, true));
        }
        catitest::AddInterviewersAndDesk(GROUP);
    }
    void TearDown() override
    {
        StopListeners();
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        m_app->SetRequesterLinks(CRequesterLinks());
        catitest::CCatiListenerTest::TearDown();
        CContactList::EraseAll();
        COutboundGroup::EraseAll();
        CTasks::EraseAll();
    }
    // The interviewers' profile with its CATI part changed.
    template <class F>
    static void SetRights(F fnChange)
    {
        auto pProfile = std::make_shared<CRestriction>(*CRestriction::GetObject(PROFILE));
        fnChange(pProfile->GetCati());
        ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(PROFILE), pProfile));
    }
    // The lines behind it have been handled once the answer to a location list is in.
    void Fence()
    {
        EXPECT_EQ(Ask(*m_pAnn, u"LSTLOC 1 2").Left(11), CString(u"LSTLOC 1 2 "));
    }

    catiwork::CWorkPeers m_peers;
    DWORD m_dwThread = 0;
    std::shared_ptr<CInterviewerClient> m_pAnn;
};

TEST_F(CatiRightsTest, AnAgentJoinsOnlyTheGroupsItsListOffers)
{
    m_app->TakeHooks();
    const struct {
        LONG nGroupId;
        void (*pfnRights)(CRestrictionCati&);
        bool bJoins;
    } cases[] = {
        {OTHER_GROUP, [](CRestrictionCati&) {}, true},
        {GROUP, [](CRestrictionCati&) {}, false},          // not among the allowed ones
        {-1, [](CRestrictionCati&) {}, false},             // no group, without that right
        {-1, [](CRestrictionCati& c) { c.SetAllowChangeToNoOutboundGroup(true); }, true},
        {99, [](CRestrictionCati& c) { c.SetAllowChangeToAnyOutboundGroup(true); }, false},  // no such group
        {DELETED_GROUP, [](CRestrictionCati& c) { c.SetAllowChangeToAnyOutboundGroup(true); }, false},
        {GROUP, [](CRestrictionCati& c) { c.SetAllowChangeToAnyOutboundGroup(true); }, true},
        {OTHER_GROUP, [](CRestrictionCati& c) { c.SetAllowChangeOutboundGroup(false); }, false},
    };
    for (const auto& c : cases) {
        SetRights([&](CRestrictionCati& cati) {
            cati.SetAllowChangeOutboundGroup(true);
            cati.SetAllowChangeToAnyOutboundGroup(false);
            cati.SetAllowChangeToNoOutboundGroup(false);
            c.pfnRights(cati);
        });
        CString strLine;
        strLine.Format(u"JOIOGR %ld", c.nGroupId);
        m_pAnn->Send(strLine);
        Fence();
        const std::vector<std::string> arrHooks = m_app->TakeHooks();
        size_t nJoins = 0;
        for (const std::string& strHook : arrHooks)
            if (strHook.rfind("ChangeAgentOutboundGroup ", 0) == 0 &&
                strHook.substr(strHook.rfind(' ') + 1) == std::to_string(c.nGroupId))
                ++nJoins;
        EXPECT_EQ(nJoins, c.bJoins ? 1u : 0u) << strLine.ToUtf8();
    }
    EXPECT_TRUE(m_app->HasLine("Agent 1 may not join outbound group 99: no such outbound group"));
}

TEST_F(CatiRightsTest, OnlyContactsOfTheGroupsListsChangeTheirNumber)
{
    m_peers.m_mapStored[{LIST, 5}].SetId(5);
    m_peers.m_mapStored[{FOREIGN_LIST, 5}].SetId(5);
    CPropertyList change;
    change.SetProperty(u"qelPhone", CString(u"0999"));
    const CString strChange = CAsyncSocketEx::EncodeParameter(change.GetString());
    m_pAnn->Send(u"CHANUM 8 5 " + strChange);
    Fence();
    EXPECT_TRUE(m_peers.m_vecUpdates.empty()) << "another list's contact is neither read nor written";
    EXPECT_TRUE(m_app->HasLine("CHANUM of agent 1 [127.0.0.1:"));
    CString strShown;
    m_pAnn->Send(u"CHANUM 7 5 " + strChange);
    ASSERT_TRUE(m_pAnn->WaitFor(u"NUMINF", strShown));
    ASSERT_EQ(m_peers.m_vecUpdates.size(), 1u);
    EXPECT_EQ(m_peers.m_vecUpdates[0].rfind("list 7 contact 5 ", 0), 0u) << "the group's own list";
}

TEST_F(CatiRightsTest, RecordingsCallsAndMessagesNeedTheirRights)
{
    AddDesk(6);
    auto pBob = LogOn(2, 6);
    ASSERT_TRUE(pBob);
    // After the logons, which would wait for the telephony server's answer.
    CDialLink link;
    m_app->SetContactHandoverLinks(nullptr, nullptr, &link);
    CString strLine;
    std::string strBlock;
    CMessage message;
    message.SetText(CString(u"hello"));
    message.AddRecipient(2);
    const CString strMessage = u"SNDMSG " + CAsyncSocketEx::EncodeParameter(message.GetPropertyListString(true)) + u" 0";
    m_app->TakeActions();

    // By default: recordings and internal calls, no messages.
    m_pAnn->Send(u"RECCAL 1 4711");
    m_pAnn->Send(u"MANDIA 77 555 x");
    m_pAnn->Send(strMessage);
    Fence();
    EXPECT_EQ(m_app->TakeActions().size(), 1u) << "the recording's action";
    EXPECT_EQ(link.Dials(), std::vector<std::string>{"77 1 555"});
    EXPECT_FALSE(pBob->WaitForBlock(u"SNDMSG", strLine, strBlock, 300)) << "no message";
    EXPECT_TRUE(m_app->HasLine("SNDMSG of agent 1 [127.0.0.1:"));

    // Ann is in her profile's start-up pause: the pause's flags decide her calls.
    ASSERT_EQ(CAgent::GetObject(1)->GetStatusId(), 2);
    SetRights([](CRestrictionCati& cati) {
        cati.SetAllowStartRecording(false);
        cati.SetAllowInternalCallsDuringPause(false);
        cati.SetAllowSendMessage(true);
    });
    m_pAnn->Send(u"RECCAL 1 4711");
    m_pAnn->Send(u"MANDIA 78 556 x");
    m_pAnn->Send(strMessage);
    ASSERT_TRUE(m_pAnn->WaitFor(u"MANDIA", strLine));
    EXPECT_EQ(strLine, CString(u"MANDIA -1")) << "a dial the telephony server could not make";
    EXPECT_TRUE(pBob->WaitForBlock(u"SNDMSG", strLine, strBlock));
    Fence();
    EXPECT_TRUE(m_app->TakeActions().empty()) << "no recording";
    EXPECT_EQ(link.Dials().size(), 1u) << "no call";

    SetRights([](CRestrictionCati& cati) {
        cati.SetAllowInternalCalls(false);
        cati.SetAllowInternalCallsDuringPause(true);
    });
    m_pAnn->Send(u"MANDIA 79 557 x");
    Fence();
    EXPECT_EQ(link.Dials().size(), 2u) << "allowed in the pause, though not outside one";
    // The connection's close uses the link: it ends before the link does.
    StopListeners();
}

}  // namespace
