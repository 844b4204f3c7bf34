// The API clients' membership texts: which objects, which element, attribute and child, in what order,
// and the telephony server's membership reload.
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/settings/settings.h"
#include "server/app/delayedmessage.h"
#include "server/tests/updatetestenv.h"
#include "server/update/apisessions.h"
#include "server/update/membershipxml.h"

namespace {

using updatetest::U8;

// Stands in for one API client: whatever it is sent becomes a text line in a list owned by the
// caller. The list is held by reference and shared between clients, so it shows the order of sends
// across them, and it must outlive the connection.
class CRecordingApiClient : public IApiConnection {
public:
    explicit CRecordingApiClient(std::vector<std::string>& vecLines, const char* pszName)
        : m_vecLines(vecLines), m_strName(pszName)
    {
    }
    void SendObjectUpdate(LONG nOriginatorId, const CString& strText) override
    {
        // Client "a" sent an inbound group by originator -3 gives "a: UPDOBJ -3 <InboundGroup
        // ...", the form IsUpdateLine matches.
        CString strLine;
        strLine.Format(u"UPDOBJ %ld %s", nOriginatorId, strText.GetString());
        m_vecLines.push_back(m_strName + ": " + U8(strLine));
    }
    // Recorded under a different command word, so a state update arriving where an object update
    // is expected fails IsUpdateLine.
    void SendObjectStateUpdate(LONG nOriginatorId, LONG nObjectId, const CString& strText) override
    {
        CString strLine;
        strLine.Format(u"UPSOBJ %ld %ld %s", nOriginatorId, nObjectId, strText.GetString());
        m_vecLines.push_back(m_strName + ": " + U8(strLine));
    }

private:
    std::vector<std::string>& m_vecLines;
    std::string m_strName;
};

class CTwoApiClients : public IApiSessions {
public:
    // Builds new connections on each call; only m_vecLines carries over between calls. "a" comes
    // before "b", which is why the tests expect each text as an "a" line followed by a "b" line.
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override
    {
        if (!m_bConnected) return {};
        return {std::make_shared<CRecordingApiClient>(m_vecLines, "a"),
                std::make_shared<CRecordingApiClient>(m_vecLines, "b")};
    }
    bool m_bConnected = true;
    std::vector<std::string> m_vecLines;
};

// "UPDOBJ -3" from the built-in user with the object's text: a group's text from its start, an agent's
// ("Agent 7") as its element with that Id and the memberships child alone.
bool IsUpdateLine(const std::string& strLine, const std::string& strClient, const std::string& strExpected)
{
    const std::string strPrefix = strClient + ": UPDOBJ -3 <";
    if (strLine.rfind(strPrefix, 0) != 0)
        return false;
    // "Agent 7" is a shorthand, not literal text: substr(6) takes the "7" that must appear as the
    // Id.
    if (strExpected.rfind("Agent ", 0) == 0) {
        // The agent's element with its Id and its memberships child alone.
        const std::string strStart = strPrefix + "Agent Id=\"" + strExpected.substr(6) + "\"><Memberships ";
        // Trailing line ends are dropped first, as the check for the closing tag looks at the very
        // end of the string.
        std::string strBody = strLine;
        while (!strBody.empty() && (strBody.back() == '\r' || strBody.back() == '\n')) strBody.pop_back();
        // The three "<" are those of the Agent start tag, the self-closing Memberships and the
        // Agent end tag. Another child element would add at least one more and fail the count.
        return strBody.rfind(strStart, 0) == 0 && strBody.ends_with("/></Agent>") &&
               std::count(strBody.begin(), strBody.end(), '<') == 3;
    }
    return strLine.rfind(strClient + ": UPDOBJ -3 " + strExpected, 0) == 0;
}

// Registers a group whose entries get the Ids 101, 102 and so on in list order. Each pair is an
// agent Id and its deleted flag; an agent may be listed twice and then has two entries.
template <class TGroup>
void AddGroup(LONG nId, std::initializer_list<std::pair<LONG, bool>> members)
{
    auto pGroup = std::make_shared<TGroup>();
    pGroup->SetId(nId);
    pGroup->SetName(CString(u"group"));
    LONG nEntry = 100;
    for (const auto& [nAgentId, bDeleted] : members) {
        auto pMembership = std::make_shared<typename TGroup::Membership>();
        pMembership->SetId(++nEntry);
        pMembership->SetAgentId(nAgentId);
        pMembership->SetDeleted(bDeleted);
        // Agent 8 is inactive in every group, which lets the tests show that inactive members are
        // still sent.
        pMembership->SetActive(nAgentId != 8);
        pGroup->AddMembership(pMembership);
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(TGroup::Add(pGroup, true));
}

class MembershipXmlTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        m_app->SetApiSessions(&m_api);
        // Only these three agents are added here, so an Id such as 404 serves as an unknown agent.
        for (LONG nId : {7, 8, 9}) AddSupervisor(nId, CString::FromUtf8("agent" + std::to_string(nId)), -1);
    }
    void TearDown() override
    {
        // The link a test sets is a local of that test and is gone by now, so the pointer is
        // cleared before the base class tears down.
        m_app->SetVocatraSocketThread(nullptr);
        updatetest::CUpdateTest::TearDown();
    }
    std::vector<std::string> Queued()
    {
        return m_app->QueuedCommands();
    }

    CTwoApiClients m_api;
};

TEST_F(MembershipXmlTest, TemplatesNameTheElementTheIdAndOneChild)
{
    EXPECT_EQ("<InboundGroup id=\"-1\"><InboundMemberships /></InboundGroup>",
              U8(GetRequestTemplate(ERequestTemplate::InboundGroup)));
    EXPECT_EQ("<Location id=\"-1\"><ObjectState /></Location>", U8(GetRequestTemplate(ERequestTemplate::Location)));

    // The entries become 101, 102 and 103 for agents 7, 8 and 9. With 103 deleted, the expected
    // text holds 102, then 101.
    AddGroup<CInboundGroup>(12, {{7, false}, {8, false}, {9, true}});
    const std::string strXml =
        U8(ObjectToXmlWithRequestTemplate(ERequestTemplate::InboundGroup, CInboundGroup::GetObject(12, false)));
    // The real Id, not the placeholder; no other attribute of the group; the entries written whole, the last
    // first, a deleted one left out.
    EXPECT_EQ("<InboundGroup Id=\"12\"><InboundMemberships>"
              "<InboundMembership Active=\"false\" AgentId=\"8\" Deleted=\"false\" Id=\"102\" />"
              "<InboundMembership Active=\"true\" AgentId=\"7\" Deleted=\"false\" Id=\"101\" />"
              "</InboundMemberships></InboundGroup>",
              strXml);

    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(3);
    // The name is set only so that its absence from the text can be checked below.
    pLocation->SetName(CString(u"desk"));
    const std::string strLocation = U8(ObjectToXmlWithRequestTemplate(ERequestTemplate::Location, pLocation));
    EXPECT_EQ(0u, strLocation.rfind("<Locations><Location Id=\"3\"", 0)) << strLocation;
    EXPECT_EQ(std::string::npos, strLocation.find("desk")) << "only the Id and the state";
}

TEST_F(MembershipXmlTest, GroupUpdatesSendTheGroupThenEachAgentAsTheBuiltInUser)
{
    // Agent 7 has two live entries and agent 8 a deleted one, so the expected agents are 7 and 9,
    // once each.
    AddGroup<CCapiGroup>(5, {{7, false}, {8, true}, {9, false}, {7, false}});
    AddGroup<CCodingGroup>(6, {{9, false}});
    AddGroup<CInboundGroup>(12, {{7, false}, {8, false}});

    struct {
        const char* pszCase;
        void (CQelApp::*pfnSend)(LONG, LONG);
        LONG nGroupId;
        // -1 stands for all members of the group, 0 for no agent, and another value for that agent
        // alone.
        LONG nAgentId;
        std::vector<std::string> vecStarts;  // per client "a", then "b"
    } const cases[] = {
        {"every CAPI member not deleted, each once", &CQelApp::SendCapiGroupMembershipUpdate, 5, -1,
         {"<CapiGroup Id=\"5\"><CapiMemberships>", "Agent 7", "Agent 9"}},
        {"no agent", &CQelApp::SendCodingGroupMembershipUpdate, 6, 0, {"<CodingGroup Id=\"6\"><CodingMemberships>"}},
        {"one agent, inactive members count", &CQelApp::SendInboundGroupMembershipUpdate, 12, 8,
         {"<InboundGroup Id=\"12\"><InboundMemberships>", "Agent 8"}},
        {"a group not in the registry: only its agent", &CQelApp::SendInboundGroupMembershipUpdate, 99, 9,
         {"Agent 9"}},
    };
    for (const auto& c : cases) {
        m_api.m_vecLines.clear();
        (m_app.get()->*c.pfnSend)(c.nGroupId, c.nAgentId);
        ASSERT_EQ(c.vecStarts.size() * 2, m_api.m_vecLines.size()) << c.pszCase << ::testing::PrintToString(m_api.m_vecLines);
        for (size_t i = 0; i < m_api.m_vecLines.size(); ++i)
            EXPECT_TRUE(IsUpdateLine(m_api.m_vecLines[i], i % 2 ? "b" : "a", c.vecStarts[i / 2]))
                << c.pszCase << ": " << m_api.m_vecLines[i];
    }
}

TEST_F(MembershipXmlTest, AgentsGoneFromTheRegistryArePassedOver)
{
    // The unknown 404 sits in the middle to show that it is skipped without stopping the agents
    // after it.
    m_app->SendAgentMembershipsToApi({7, 404, 9});
    ASSERT_EQ(4u, m_api.m_vecLines.size()) << ::testing::PrintToString(m_api.m_vecLines);
    EXPECT_TRUE(IsUpdateLine(m_api.m_vecLines[0], "a", "Agent 7"));
    EXPECT_TRUE(IsUpdateLine(m_api.m_vecLines[1], "b", "Agent 7"));
    EXPECT_TRUE(IsUpdateLine(m_api.m_vecLines[2], "a", "Agent 9"));
    EXPECT_TRUE(IsUpdateLine(m_api.m_vecLines[3], "b", "Agent 9"));
}

TEST_F(MembershipXmlTest, InboundMembershipsQueueTheReloadEvenWithoutApiClients)
{
    CWinThread link;
    m_app->SetVocatraSocketThread(&link);
    CSettings::SetInt(104, 10);
    AddGroup<CInboundGroup>(12, {{7, false}});
    AddGroup<CCapiGroup>(5, {{7, false}});
    // GetApiSockets now returns an empty list, so what is queued below cannot depend on a client
    // being connected.
    m_api.m_bConnected = false;
    m_app->SendInboundGroupMembershipUpdate(12, -1);
    m_app->SendCapiGroupMembershipUpdate(5, -1);
    EXPECT_TRUE(m_api.m_vecLines.empty());
    // The whole queue is compared, so a command queued by the CAPI update would fail here too.
    EXPECT_EQ(std::vector<std::string>{"RELMEM 12\r"}, Queued()) << "only inbound groups";
    m_app->SetVocatraSocketThread(nullptr);
    m_app->SendInboundGroupMembershipUpdate(12, -1);
    // The count of one is the earlier command, still in the queue; the second update added
    // nothing.
    EXPECT_EQ(1u, Queued().size()) << "no telephony link, no reload";
}

}  // namespace
