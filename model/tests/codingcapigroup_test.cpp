// Coding and CAPI groups: their members texts, property lists, XML round trips (memberships reversed and
// filtered, the coding context as its own child) and the membership queries they share.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/tasks/surveytask.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;

namespace {

// Supplies the agents that the membership cases refer to: 5, 6, 7, 12 and 13 are live and 66 is
// deleted, so an id such as 99999 stands for an agent that does not exist. Agents, surveys and
// tasks live in static registries, so each case fills them first and empties them afterwards.
class CodingCapiGroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (LONG nId : {5, 6, 7, 12, 13}) AddAgent(nId, false);
        AddAgent(66, true);
    }
    void TearDown() override
    {
        // The registries outlive the fixture object; entries left here would still be present when
        // the next case adds the same ids.
        CAgent::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }

    // The assertion needs a void function, and a failure leaves only this helper, so the calling
    // test would carry on without the agent.
    static void AddAgent(LONG nId, bool bDeleted)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        CString strName;
        strName.Format(u"Agent %ld", nId);
        pAgent->SetName(strName);
        pAgent->SetDeleted(bDeleted);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // A survey added with bDeleted set stays registered, which lets the property list cases tell a
    // deleted survey from one that was never added.
    static void AddSurvey(LONG nId, bool bDeleted)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        CString strName;
        strName.Format(u"Survey %ld", nId);
        pTask->SetName(strName);
        pTask->SetDeleted(bDeleted);
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    }
    // Works for both group types through their Membership alias. Agent and duplicates are left
    // unchecked here, so a test can build entries that the text and XML code must later drop.
    template <class TGroup>
    static void AddMember(TGroup& group, LONG nId, LONG nAgentId, bool bActive = true, bool bDeleted = false)
    {
        auto pMembership = std::make_shared<typename TGroup::Membership>();
        pMembership->SetId(nId);
        pMembership->SetAgentId(nAgentId);
        pMembership->SetActive(bActive);
        pMembership->SetDeleted(bDeleted);
        group.AddMembership(pMembership);
    }
    // Gives (membership id, agent id) pairs in stored order, deleted entries included, so one
    // comparison covers content, order and count.
    template <class TGroup>
    static std::vector<std::pair<LONG, LONG>> Members(const TGroup& group)
    {
        std::vector<std::pair<LONG, LONG>> vec;
        for (INT_PTR i = 0; i < group.GetMembershipCount(); ++i)
            vec.emplace_back(group.GetMembership(i)->GetId(), group.GetMembership(i)->GetAgentId());
        return vec;
    }
    template <class TGroup>
    static TGroup RoundTrip(const TGroup& group)
    {
        TGroup read;
        // The parsed document is a temporary that ends with this statement, so the group must have
        // taken over all it needs by the time the load returns.
        read.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&group)).get());
        return read;
    }
};

// Runs the same checks on either group type, so both must answer alike. The entries are built by a
// local lambda because the fixture's AddMember is protected and out of reach for a free function.
template <class TGroup>
void ExpectMembershipQueries()
{
    TGroup group;
    auto add = [&group](LONG nId, LONG nAgentId, bool bActive, bool bDeleted) {
        auto p = std::make_shared<typename TGroup::Membership>();
        p->SetId(nId);
        p->SetAgentId(nAgentId);
        p->SetActive(bActive);
        p->SetDeleted(bDeleted);
        group.AddMembership(p);
    };
    // Index 0 is an active entry of agent 12, index 1 a deleted one of agent 13, and index 2 a
    // second, inactive entry of agent 12. The checks below rely on these positions.
    add(3, 12, true, false);
    add(4, 13, false, true);
    add(8, 12, false, false);
    // Each item reads membership id, agent id, active flag. The deleted entry 4 is left out, while
    // the inactive entry 8 stays with a 0.
    EXPECT_EQ(CString(u"3:12:1;8:12:0;"), group.GetMembershipsString());

    INT_PTR nIndex = -1;
    // The search also sees deleted entries, so a hit alone does not make the agent a member;
    // IsMember below says no for the same agent.
    EXPECT_TRUE(group.FindMembership(13, nIndex));
    EXPECT_EQ(1, nIndex);
    EXPECT_FALSE(group.IsMemberActive(13));  // only entry is deleted
    EXPECT_FALSE(group.IsMember(13));
    EXPECT_FALSE(group.FindMembership(99, nIndex));
    // A failed search sets the index to the number of entries, here 3, and so overwrites the 1
    // from the search before.
    EXPECT_EQ(3, nIndex);

    // Only the first entry of agent 12 is marked; membership then hangs on the second one.
    group.RemoveMember(12);
    EXPECT_TRUE(group.GetMembership(0)->IsDeleted());
    EXPECT_FALSE(group.GetMembership(2)->IsDeleted());
    // Entry 8 at index 2 is still live but inactive, hence agent 12 remains a member without being
    // an active one.
    EXPECT_TRUE(group.IsMember(12));
    EXPECT_FALSE(group.IsMemberActive(12));

    // The list starts with 8 to show that ids are appended and not repeated: 3 and 4 are added,
    // although both entries are deleted by now, and 8 is not added again.
    std::vector<LONG> vecIds{8};
    group.GetMembershipIds(vecIds, false, false);
    EXPECT_EQ((std::vector<LONG>{8, 3, 4}), vecIds);
    // Agent 13 is already listed and must not appear twice; agent 12 has two entries but is added
    // once.
    std::vector<LONG> vecAgents{13};
    group.GetMemberAgentIds(vecAgents, false, true);
    EXPECT_EQ((std::vector<LONG>{13, 12}), vecAgents);
}

TEST_F(CodingCapiGroupTest, MembershipQueriesFollowTheFirstEntryOfAnAgent)
{
    ExpectMembershipQueries<CCapiGroup>();
    ExpectMembershipQueries<CCodingGroup>();
}

TEST_F(CodingCapiGroupTest, MembersTextKeepsOnlyUsableItemsOfLiveAgents)
{
    // An item counts only with three parts, a membership id and an agent id other than 0, and an
    // agent that is live. In the first text 0:12:1 has no membership id, 6:13 lacks the flag and
    // 99999 is unknown, which leaves 5:7.
    struct Case {
        const char16_t* pszText;
        std::vector<std::pair<LONG, LONG>> vecExpected;
    } cases[] = {
        {u"5:7:1;0:12:1;6:13;7:99999:0;", {{5, 7}}},
        {u"12:5:1;13:6:0;14:0:1;15:7", {{12, 5}, {13, 6}}},
        {u"9:66:1;x:5:1;", {}},  // deleted agent, not a number
        {u"", {}},
    };
    for (const Case& c : cases) {
        CCapiGroup capi;
        // The member set beforehand shows that the text replaces the list: it is gone in each
        // case, even after the empty text.
        AddMember(capi, 1, 5);
        capi.SetMembersText(CString(c.pszText));
        EXPECT_EQ(c.vecExpected, Members(capi)) << U8(CString(c.pszText));
        CCodingGroup coding;
        // The coding group takes the text through a differently named method but must keep the
        // same items.
        coding.SetMembershipsFromString(CString(c.pszText));
        EXPECT_EQ(c.vecExpected, Members(coding)) << U8(CString(c.pszText));
    }
    CCodingGroup coding;
    // The third part is the active flag and not a deletion mark: 13:6:0 gives an entry that is
    // inactive yet live.
    coding.SetMembershipsFromString(CString(u"12:5:1;13:6:0;"));
    EXPECT_TRUE(coding.IsMemberActive(5));
    EXPECT_FALSE(coding.IsMemberActive(6));
    EXPECT_FALSE(coding.GetMembership(1)->IsDeleted());
}

TEST_F(CodingCapiGroupTest, XmlListsLiveMembershipsInReverseAndReadsThemUnfiltered)
{
    CCapiGroup capi;
    capi.SetId(4);
    capi.SetName(CString(u"Field"));
    capi.SetSurveyId(9);
    AddMember(capi, 1, 5);
    // Both this entry and the next must be missing from the XML, one for its own deleted flag, the
    // other because agent 66 is deleted.
    AddMember(capi, 2, 6, false);
    AddMember(capi, 3, 7);
    AddMember(capi, 4, 12, true, true);  // deleted entry
    AddMember(capi, 5, 66);              // deleted agent
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&capi));
    EXPECT_NE(std::string::npos, strXml.find("SurveyId=\"9\"")) << strXml;
    const CCapiGroup read = RoundTrip(capi);
    EXPECT_EQ(9, read.GetSurveyId());
    // Entries 1, 2 and 3 come back as 3, 2, 1, so code that relies on positions must not expect
    // them to survive a round trip.
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{3, 7}, {2, 6}, {1, 5}}), Members(read));
    // Index 1 is membership 2 in either order, the one added as inactive, so this proves that the
    // active flag is carried.
    EXPECT_FALSE(read.GetMembership(1)->IsActive());

    // Reading does not filter: a deleted entry given in the document stays.
    CCodingGroup coding;
    // Entry 7 is marked deleted and also names the deleted agent 66; either would keep it out of
    // written XML, but the reader accepts it.
    coding.LoadFromXml(Parse(CString(u"<CodingGroup SurveyId=\"3\" IncludedInterviews=\"2\" InterviewScript=\"a&lt;b\">"
                                     u"<CodingMemberships><CodingMembership Id=\"7\" AgentId=\"66\" Deleted=\"true\" Active=\"false\"/>"
                                     u"</CodingMemberships></CodingGroup>"))
                           .get());
    EXPECT_EQ(3, coding.GetSurveyId());
    EXPECT_EQ(2, coding.GetIncludedInterviews());
    EXPECT_EQ(CString(u"a<b"), coding.GetInterviewScript());
    ASSERT_EQ(1, coding.GetMembershipCount());
    EXPECT_TRUE(coding.GetMembership(0)->IsDeleted());
}

TEST_F(CodingCapiGroupTest, CodingContextTravelsAsQuestionsInBothForms)
{
    CCodingGroup group;
    CArray<LONG, LONG> arrIds, arrRoles;
    CStringArray arrShortcuts;
    for (LONG n : {10, 11, 12}) {
        arrIds.Add(n);
        CString strShortcut;
        strShortcut.Format(u"Q%ld", n);
        arrShortcuts.Add(strShortcut);
    }
    // Quote, ampersand and less-than all need escaping in an attribute; a missed or doubled escape
    // would show in the comparison of shortcuts after reading.
    arrShortcuts[1] = CString(u"Q\"&<11");
    arrRoles.Add(0);
    arrRoles.Add(2);
    arrRoles.Add(7);  // unknown code: a context question
    // The three arrays run in parallel: position i holds the id, shortcut and role of one
    // question.
    group.SetContextQuestions(arrIds, arrShortcuts, arrRoles);

    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&group));
    EXPECT_NE(std::string::npos, strXml.find("<CGCQuestion Id=\"10\" Shortcut=\"Q10\" Type=\"0\"")) << strXml;
    // Role 7 is already written as type 2, so the unknown code is lost on output and cannot be
    // restored by reading.
    EXPECT_NE(std::string::npos, strXml.find("Id=\"12\" Shortcut=\"Q12\" Type=\"2\"")) << strXml;

    CCodingGroup read;
    read.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&group)).get());
    CArray<LONG, LONG> arrReadIds, arrReadRoles;
    CStringArray arrReadShortcuts;
    read.GetContextQuestions(arrReadIds, arrReadShortcuts, arrReadRoles);
    ASSERT_EQ(3, arrReadIds.GetSize());
    for (INT_PTR i = 0; i < 3; ++i) {
        EXPECT_EQ(arrIds[i], arrReadIds[i]);
        EXPECT_EQ(arrShortcuts[i], arrReadShortcuts[i]);
    }
    EXPECT_EQ(0, arrReadRoles[0]);
    EXPECT_EQ(2, arrReadRoles[1]);
    EXPECT_EQ(2, arrReadRoles[2]);

    // No questions in the document leaves the context as it was.
    CCodingGroup kept;
    // The context is filled first, because an empty group could not show whether the childless
    // element had cleared it.
    kept.SetContext(group.GetContext());
    kept.LoadFromXml(Parse(CString(u"<CodingGroup><CodingGroupContext/></CodingGroup>")).get());
    EXPECT_EQ(group.GetContext(), kept.GetContext());
}

TEST_F(CodingCapiGroupTest, ContextRolesReadFromText)
{
    CCodingGroup group;
    group.SetContext(CString(u"<Questions><Question ID=\"1\" Shortcut=\"A\" Role=\"Target\"/>"
                             u"<Question ID=\"2\" Shortcut=\"B\" Role=\"Other\"/><Question ID=\"3\"/>"
                             u"<Question ID=\"4\" Shortcut=\"D\" Role=\"Context\"/></Questions>"));
    CArray<LONG, LONG> arrIds, arrRoles;
    CStringArray arrShortcuts;
    arrIds.Add(99);  // appended to, not cleared
    group.GetContextQuestions(arrIds, arrShortcuts, arrRoles);
    ASSERT_EQ(5, arrIds.GetSize());
    // Target gives 1 and Context gives 2, while an unknown role and a missing one both give 0. The
    // role array began empty, so its index 0 belongs to index 1 of the ids.
    EXPECT_EQ((std::vector<LONG>{1, 0, 0, 2}), (std::vector<LONG>{arrRoles[0], arrRoles[1], arrRoles[2], arrRoles[3]}));
    EXPECT_EQ(CString(), arrShortcuts[2]);

    CArray<LONG, LONG> arrNone, arrNoRoles;
    CStringArray arrNoShortcuts;
    // Questions are taken only from below a Questions root; under another root the same element
    // yields nothing and no error.
    group.SetContext(CString(u"<Other><Question ID=\"1\"/></Other>"));
    group.GetContextQuestions(arrNone, arrNoShortcuts, arrNoRoles);
    EXPECT_EQ(0, arrNone.GetSize());
}

TEST_F(CodingCapiGroupTest, PropertyListsMarkMissingSurveys)
{
    AddSurvey(3, false);
    AddSurvey(4, true);

    CCapiGroup capi;
    // The fallback passed here is 0, so a result of -1 must have been written to the list and
    // cannot stem from a missing property.
    EXPECT_EQ(-1, CPropertyList(capi.ToPropertyList()).GetPropertyLong(u"SurveyId", 0));  // 0 names no survey
    capi.SetSurveyId(3);
    AddMember(capi, 3, 12);
    AddMember(capi, 4, 13, false, true);
    CPropertyList capiList(capi.ToPropertyList());
    EXPECT_EQ(3, capiList.GetPropertyLong(u"SurveyId", 0));
    EXPECT_EQ(CString(u"3:12:1;"), capiList.GetPropertyString(u"Members"));
    CCapiGroup capiRead;
    capiRead.FromPropertyList(capi.ToPropertyList());
    // Comparing with a copy of itself also checks that the copy constructor takes over what
    // IsEqualTo looks at.
    EXPECT_TRUE(capiRead.IsEqualTo(CCapiGroup(capiRead)));
    EXPECT_EQ(3, capiRead.GetSurveyId());
    EXPECT_EQ(1, capiRead.GetMembershipCount());
    capiRead.FromPropertyList(CString(u"Name=x"));  // no "Members": cleared
    EXPECT_EQ(0, capiRead.GetMembershipCount());
    // A CAPI group keeps its survey when the property is absent, unlike the coding group below,
    // which falls back to 0.
    EXPECT_EQ(3, capiRead.GetSurveyId());

    // Fallback 99 separates a missing property from a written one. Survey 0 is written as it is,
    // while the deleted survey 4 and the unknown 8 both become -1.
    struct Case {
        LONG nSurvey;
        LONG nWritten;
    } cases[] = {{-1, -1}, {0, 0}, {3, 3}, {4, -1}, {8, -1}};
    for (const Case& c : cases) {
        CCodingGroup coding;
        coding.SetSurveyId(c.nSurvey);
        EXPECT_EQ(c.nWritten, CPropertyList(coding.ToPropertyList()).GetPropertyLong(u"SurveyId", 99)) << c.nSurvey;
    }

    CCodingGroup coding;
    coding.SetId(6);
    coding.SetName(CString(u"Coders"));
    coding.SetSurveyId(3);
    coding.SetContext(CString(u"<Questions/>"));
    coding.SetCodedQuestion(CString(u"Q7"));
    coding.SetIncludedInterviews(1);
    coding.SetInterviewScript(CString(u"Q1 > 2"));
    AddMember(coding, 12, 5);
    CCodingGroup codingRead;
    codingRead.FromPropertyList(coding.ToPropertyList());
    EXPECT_TRUE(codingRead.IsEqualTo(coding));

    // An unknown survey is read as -2 and an absent one as 0. Writing is stricter than reading: a
    // deleted survey is written as -1 but accepted when read.
    struct ReadCase {
        const char16_t* pszSurvey;
        LONG nRead;
    } readCases[] = {{u"4", 4}, {u"8", -2}, {nullptr, 0}};  // a deleted survey still exists
    for (const ReadCase& c : readCases) {
        CPropertyList list;
        if (c.pszSurvey)
            list.SetProperty(u"SurveyId", static_cast<int32_t>(CStaticTools::ToLong(c.pszSurvey)));
        // Starts from a filled group with survey 3, one member and included interviews 1, so that
        // each absent key shows whether its value is kept or reset.
        CCodingGroup read(coding);
        read.FromPropertyList(list.GetString());
        EXPECT_EQ(c.nRead, read.GetSurveyId());
        EXPECT_EQ(1, read.GetIncludedInterviews());  // "Which" absent
        EXPECT_EQ(0, read.GetMembershipCount());      // "Members" absent
    }
}

}  // namespace
