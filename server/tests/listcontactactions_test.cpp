// Changes to sets of a running list's contacts on both backends: the supervisor action each records with
// its "Details" document, what the worker then does to the contacts in post order, the web servers told
// of blocked interviews, the API client's answers, and the search's "FindContactParams" record.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/contacts/callbackoptions.h"
#include "model/lists/contactlist.h"
#include "platform/timeutil.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/groups/outboundgroupserver.h"
#include "infra/xml/xmlnode.h"
#include "infra/xml/xmloptions.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/findcontactconditions.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/runninglistfixture.h"
#include "server/tests/listoperationpeers.h"
#include "server/tests/requesterpeers.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listcontactactionstest {

using namespace listoperations;
using namespace listoperationpeers;

namespace {

// Runs a contact list with four fields and three contacts, and captures what a change to them
// causes outside its table. A test calls the list's change or search methods, then waits with
// Flush or a message to the request thread, and only then compares. Results come from four places:
// the list's table through Column, the actions in m_pApp, the answer lines in m_sockets and the
// web calls in m_web. Reading any of them before the wait would race with the list's threads.
class ListContactActionsTest : public CRunningListTest {
protected:
    // The last argument of Field is the field's role. Mail needs its role, because the email test
    // stops at once if the list reports no email address field.
    std::vector<CContactListField> Fields() const override
    {
        return {Field("ExtId", 4, 0, 1), Field("Name", 10, 50), Field("Phone", 10, 20, 2), Field("Mail", 10, 80, 3)};
    }
    // The services are installed as a plain pointer to a member of this fixture, so AfterStop has
    // to take it out again before the fixture is destroyed.
    void BeforeStart() override { SetServices(&m_web); }
    void AfterStop() override { SetServices(nullptr); }
    void SetUp() override
    {
        CRunningListTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp leaves only that function. Without this
        // check the inserts below would run on a fixture that was never set up.
        if (HasFatalFailure() || IsSkipped()) return;
        // Contacts 1 and 2 start in mode 1 and contact 3 in mode 2. The call-now and mode tests
        // depend on that split.
        for (int nId = 1; nId <= 3; ++nId) AddContact(nId, nId == 3 ? 2 : 1);
    }
    void AddContact(int nId, int nMode)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevMode\",\"ExtId\",\"Name\",\"Phone\",\"Mail\") VALUES (") +
             Num(nId) + u",1," + Num(nMode) + u"," + Num(100 + nId) + u",'n" + Num(nId) + u"','555" + Num(nId) + u"','m" + Num(nId) +
             u"@example.org')");
    }
    // "id:value" of one column for every contact.
    std::string Column(const char* pszColumn)
    {
        std::string str;
        // The fixed order makes the result comparable as one string. NULL is shown as "-", which
        // keeps it apart from a stored 0, and each entry ends in a space, so expected strings end
        // in one too.
        auto p = m_pConn->Prepare(U("SELECT \"TevInterview\",\"") + U(pszColumn) + U("\" FROM \"TevList7\" ORDER BY \"TevInterview\""));
        p->Execute();
        while (p->Fetch()) str += std::to_string(p->GetValue(0).AsInt64()) + ":" + (p->GetValue(1).IsNull() ? std::string("-") : CString(p->GetValue(1).AsText().c_str()).ToUtf8()) + " ";
        return str;
    }

    CRecordingListServices m_web;
};

}  // namespace

TEST_P(ListContactActionsTest, EachChangeIsRecordedWithItsDetails)
{
    // The agent has to be registered before the appointment changes, since their record holds the
    // agent's name beside the id. The ampersand in the name shows how it is escaped.
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(21);
    pAgent->SetName(U("Ann & Bob"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    const std::vector<LONG> ids{1, 2};
    const CContactListField name = Field("Name", 10, 50);
    // The second argument is the request number that an API client gets back in its answer. The
    // supervisor calls here pass -1, as they get no answer.
    m_pList->SetContactsCallNow(m_nSupervisor, -1, ids, 21, true);
    m_pList->RecoverContacts(m_nSupervisor, ids);
    m_pList->ResetContactsInterview(m_nSupervisor, ids);
    m_pList->ChangeContactsMode(m_nSupervisor, ids, 1, 2);
    m_pList->SetContactsPriority(m_nSupervisor, -1, ids, 2.5);
    m_pList->SetContactsTimeZone(m_nSupervisor, -1, ids, CTimeTools::FindTimeZone(u"Europe/Berlin"));
    m_pList->SetContactsField(m_nSupervisor, -1, ids, name, _variant_t(U("A&B")));
    m_pList->SetContactsAppointmentAgent(m_nSupervisor, new std::vector<LONG>(ids), 21);
    // Without a contact set the action is still recorded, with an empty Contacts element, and
    // contact 3 keeps its NULL agent in the check further down.
    m_pList->SetContactsAppointmentAgent(m_nSupervisor, nullptr, 21);
    Flush();
    const std::vector<SAction> actions = m_pApp->TakeActions();
    const std::string strHead = "\r\n<Details>\r\n\t<Contacts>1,2</Contacts>";
    // The entries stand in the order of the calls above, because the loop below compares by index.
    // A new call needs its entry at the same position.
    const std::vector<std::pair<LONG, std::string>> expected{
        {308, strHead + "\r\n\t<AgentId>21</AgentId>\r\n\t<CallNow>true</CallNow>\r\n</Details>"},
        {309, strHead + "\r\n</Details>"},
        {310, strHead + "\r\n</Details>"},
        {311, strHead + "\r\n\t<OldMode>1</OldMode>\r\n\t<NewMode>2</NewMode>\r\n</Details>"},
        {315, strHead + "\r\n\t<Priority>2.5</Priority>\r\n</Details>"},
        {316, strHead + "\r\n\t<Timezone>" + CTimeTools::GetTimeZoneName(CTimeTools::FindTimeZone(u"Europe/Berlin")).ToUtf8() +
                  "</Timezone>\r\n</Details>"},
        // The value is escaped twice; a field change shares the call-now code.
        {308, strHead + "\r\n\t<Field Name=\"Name\" Type=\"10\" Size=\"50\" />\r\n\t<Value>A&amp;amp;B</Value>\r\n</Details>"},
        {317, strHead + "\r\n\t<AgentId>21</AgentId>\r\n\t<Agent>Ann &amp;amp; Bob</Agent>\r\n</Details>"},
        {317, "\r\n<Details>\r\n\t<Contacts/>\r\n\t<AgentId>21</AgentId>\r\n\t<Agent>Ann &amp;amp; Bob</Agent>\r\n</Details>"},
    };
    // This must stop the test on a mismatch, as the loop indexes actions by the size of expected.
    ASSERT_EQ(expected.size(), actions.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_nSupervisor, actions[i].nSourceId) << i;
        // A change to one list is recorded against object type 10 with the list's id. Searches
        // over several lists use -1 for both instead.
        EXPECT_EQ(10, actions[i].nObjectType) << i;
        EXPECT_EQ(7, actions[i].nObjectId) << i;
        EXPECT_EQ(expected[i].first, actions[i].nAction) << i;
        EXPECT_EQ(expected[i].second, actions[i].strText) << i;
    }
    // The worker did each in turn; supervisors get no answer lines.
    EXPECT_EQ("1:21 2:21 3:- ", Column("TevAppAgentId"));
    // The double escaping belongs to the recorded document only; the column holds the plain A&B.
    EXPECT_EQ("1:A&B 2:A&B 3:n3 ", Column("Name"));
    EXPECT_TRUE(m_sockets.m_lines.empty());
}

TEST_P(ListContactActionsTest, CallNowForAnApiClientIsAllOrNothing)
{
    // Contact 3 is a web contact and may not be called now: nothing changes.
    m_pList->SetContactsCallNow(m_nApi, 41, {1, 2, 3}, 0, true);
    Flush();
    // Contacts 1 and 2 would have been allowed on their own, yet they stay NULL because contact 3
    // was in the same set.
    EXPECT_EQ("1:- 2:- 3:- ", Column("TevCallNow"));
    m_pList->SetContactsCallNow(m_nApi, 42, {1, 2}, 0, true);
    Flush();
    EXPECT_EQ("1:1 2:1 3:- ", Column("TevCallNow"));
    // A supervisor is not checked.
    m_pList->SetContactsCallNow(m_nSupervisor, -1, {1}, 0, false);
    Flush();
    // Switching call-now off writes 0 and does not return the column to NULL, so contact 1 differs
    // from contact 3, which was never changed.
    EXPECT_EQ("1:0 2:1 3:- ", Column("TevCallNow"));
    // The refused request 41 is answered with 110 and the accepted request 42 with 0. The
    // supervisor's change adds no line between or after them.
    const std::vector<std::string> expected{"api: LCSCLN 41 110", "api: LCSCLN 42 0"};
    EXPECT_EQ(expected, m_sockets.m_lines);
    // An unknown source changes nothing and is answered nothing.
    m_pList->SetContactsCallNow(9999, 43, {3}, 0, true);
    Flush();
    EXPECT_EQ("1:0 2:1 3:- ", Column("TevCallNow"));
    EXPECT_EQ(2u, m_sockets.m_lines.size());
}

TEST_P(ListContactActionsTest, PriorityZeroBlocksTheWebInterviewsAndRecoveryUnblocks)
{
    // The order of these five calls matters: contact 1 is blocked first and recovered later, and
    // the mode change comes after the recovery that takes contact 1 out of mode 1.
    m_pList->SetContactsPriority(m_nApi, 5, {1, 3}, 0);
    m_pList->SetContactsPriority(m_nApi, 6, {2}, 3);
    m_pList->RecoverContacts(m_nSupervisor, {1});
    m_pList->SetContactsTimeZone(m_nApi, 7, {2}, CTimeTools::FindTimeZone(u"Europe/Berlin"));
    m_pList->ChangeContactsMode(m_nSupervisor, {1, 2}, 1, 2);
    Flush();
    const LONG nTask = m_pList->GetEffectiveTaskId();
    const std::string strTask = std::to_string(nTask);
    // Priority 0 blocks contacts 1 and 3, priority 3 unblocks contact 2, and the recovery unblocks
    // contact 1. The time zone change tells the web servers nothing, so the offer of the mode
    // change follows directly.
    const std::vector<std::string> expected{"block " + strTask + " 1 3", "unblock " + strTask + " 2", "unblock " + strTask + " 1",
                                            "offer " + strTask + " 7 1 2"};
    EXPECT_EQ(expected, m_web.Take());
    // Recovery lifts the block on contact 1 but leaves its priority at 0.
    EXPECT_EQ("1:0 2:3 3:0 ", Column("TevPriority"));
    // Recovery made contact 1 unused again, so it was not in the old mode any more.
    EXPECT_EQ("1:- 2:2 3:2 ", Column("TevMode"));
    // Only the three API calls are answered. A time zone change is answered with LCSFLD, the same
    // keyword as a field change.
    const std::vector<std::string> answers{"api: LCSPRI 5 0", "api: LCSPRI 6 0", "api: LCSFLD 7 0"};
    EXPECT_EQ(answers, m_sockets.m_lines);
}

TEST_P(ListContactActionsTest, AnEmailChangeIsFollowedByTheDoNotContactRecheck)
{
    const CContactListField mail = m_pList->GetEmailAddressField();
    ASSERT_TRUE(mail.IsDefined());
    // The address is written in mixed case while the hash expected below is taken from its
    // lower-case form, so the test passes only if letter case makes no difference to the stored
    // hash.
    m_pList->SetContactsField(m_nApi, 8, {2}, mail, _variant_t(U("New@Example.org")));
    Flush();
    EXPECT_EQ(std::vector<std::string>{"api: LCSFLD 8 0"}, m_sockets.m_lines);
    // The re-check ran after the change: the new address carries its hash.
    auto p = m_pConn->Prepare(U("SELECT \"TevHashDNC_Mail\" FROM \"TevList7\" WHERE \"TevInterview\"=2"));
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), U("new@example.org")), p->GetValue(0).AsInt64());
    // Once the change and its re-check are done, the list must no longer report an update in
    // progress.
    EXPECT_FALSE(m_pList->IsDataBeingUpdated());
    // A do-not-contact list re-checks nothing of its own.
    CContactList dnc(8);
    // List 8 is a local object that was never registered or started. Both forms of the re-check,
    // for the whole list and for given contacts, must return without starting its worker.
    dnc.SetDoNotContactList(true);
    dnc.RecheckDoNotContact();
    dnc.RecheckDoNotContact({1});
    EXPECT_FALSE(dnc.IsListThreadRunning());
}

TEST(FindContactParams, DocumentOfTheSearch)
{
    // Criteria are numbered properties: Count gives how many there are, and the digit at the end
    // of each name ties a type, action, field, condition and value together.
    CPropertyList criteria;
    criteria.SetProperty(u"Count", static_cast<int32_t>(3));
    // This first criterion has no Action1 and is written as "only". For type 5 with condition 7
    // the document shows neither a Type nor a Condition attribute.
    criteria.SetProperty(u"Type1", static_cast<int32_t>(5));
    criteria.SetProperty(u"Param1", u"Name");
    criteria.SetProperty(u"Cond1", static_cast<int32_t>(7));
    criteria.SetProperty(u"Value1", u"a&b");
    criteria.SetProperty(u"Type2", static_cast<int32_t>(2));
    criteria.SetProperty(u"Action2", static_cast<int32_t>(2));
    criteria.SetProperty(u"Param2", u"Mail");
    criteria.SetProperty(u"Cond2", static_cast<int32_t>(4));
    criteria.SetProperty(u"Value2", u".org");
    // The third criterion has no Value3, so its Parameter element is closed at once instead of
    // holding text.
    criteria.SetProperty(u"Type3", static_cast<int32_t>(3));
    criteria.SetProperty(u"Action3", static_cast<int32_t>(0));
    criteria.SetProperty(u"Param3", u"qelLast");
    criteria.SetProperty(u"Cond3", static_cast<int32_t>(0));
    // A single list is not named in the document. The value a&b appears escaped twice, as in the
    // details of a field change.
    EXPECT_EQ("\r\n<FindContactParams>\r\n\t<Range FirstContactId=\"5\" MaxResults=\"20\" />\r\n\t<Criteria>\r\n"
              "\t\t<Parameter Name=\"Name\" Action=\"only\" >a&amp;amp;b</Parameter>\r\n"
              "\t\t<Parameter Name=\"Mail\" Type=\"text\" Action=\"exclude\" Condition=\"ends with\" >.org</Parameter>\r\n"
              "\t\t<Parameter Name=\"qelLast\" Type=\"datetime\" Action=\"only\" Condition=\"equals\" />\r\n"
              "\t</Criteria>\r\n</FindContactParams>",
              CContactList::FindContactParamsText({7}, 5, 20, &criteria).ToUtf8());
    // With two lists a Lists element appears and keeps the order given, 7 before 3. Missing
    // criteria give an empty Criteria element, and the range values -1 and 0 are written as they
    // are.
    EXPECT_EQ("\r\n<FindContactParams>\r\n\t<Lists>\r\n\t\t<List>7</List>\r\n\t\t<List>3</List>\r\n\t</Lists>\r\n"
              "\t<Range FirstContactId=\"-1\" MaxResults=\"0\" />\r\n\t<Criteria/>\r\n</FindContactParams>",
              CContactList::FindContactParamsText({7, 3}, -1, 0, nullptr).ToUtf8());
}

TEST_P(ListContactActionsTest, SearchesAreRecordedPerListOrOverSeveral)
{
    // A search over no lists records nothing, which also shows that no earlier action is left to
    // disturb the count below.
    CContactList::FindContacts(m_nSupervisor, {}, 0, 0, nullptr, -1, 10);
    EXPECT_TRUE(m_pApp->TakeActions().empty());
    // The recorded action covers the search as a whole, so it carries -1 for object type and id,
    // even though list 99 does not exist.
    CContactList::FindContacts(m_nSupervisor, {7, 99}, 1, 2, nullptr, -1, 10);
    m_pList->FindAppointments(m_nSupervisor, 0, 1, 2, {});
    m_pList->FindAppointments(m_nSupervisor, 0, 1, 2, {4, 9});
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(3u, actions.size());
    EXPECT_EQ(-1, actions[0].nObjectType);
    EXPECT_EQ(-1, actions[0].nObjectId);
    EXPECT_EQ(15, actions[0].nAction);
    EXPECT_EQ(10, actions[1].nObjectType);
    EXPECT_EQ(7, actions[1].nObjectId);
    // Only the fragment that matters is looked for. An appointment search adds this criterion
    // itself, as the call passes none.
    EXPECT_NE(std::string::npos,
              actions[1].strText.find("<Parameter Name=\"qelIsAppointment\" Type=\"numeric\" Action=\"only\" Condition=\"equals\" />"))
        << actions[1].strText;
    // The quota tokens 4 and 9 become one criterion with a comma-separated value.
    EXPECT_NE(std::string::npos,
              actions[2].strText.find("<Parameter Name=\"qelQuotaTokens\" Type=\"combo\" Action=\"only\" Condition=\"equals\" >4,9</Parameter>"))
        << actions[2].strText;
}

TEST_P(ListContactActionsTest, AnApiSearchByXmlIsRecordedAndAnsweredByItsRequest)
{
    auto pTree = std::make_shared<CFindContactNestedCondition>();
    pTree->SetOperator(1);
    // The first condition names no field, while the second compares the Name field. Their order is
    // kept and is relied on by the index in the last check of the recorded tree.
    for (const auto& [nType, pszValue, pszField] : {std::tuple{1, u"1", u""}, std::tuple{33, u"N3", u"Name"}}) {
        auto pCondition = std::make_shared<CFindContactCondition>();
        pCondition->SetParam(nType);
        pCondition->SetValue(pszValue);
        pCondition->SetFieldName(pszField);
        pTree->AddCondition(pCondition);
    }
    const std::shared_ptr<const CFindContactNestedCondition> pCriteria = pTree;
    // Over two lists, the second gone by the time the search reaches it.
    CContactList::FindContactsByXml(m_nApi, 42, {7, 99}, pCriteria, -1, 10);
    // The search runs on the request thread, which takes its messages in order. A sent message
    // that is answered with 0 therefore proves that the search posted before it has finished.
    ASSERT_EQ(0u, m_pList->SendToRequestThread(listmessages::WM_LISTREQUEST_WAKE, 0, 0, 60));
    // After request number 42 and code 0 come the contacts found, 1 and 3. One matching condition
    // is enough, and N3 finds the stored n3. The missing list 99 does not turn the answer into an
    // error.
    EXPECT_EQ((std::vector<std::string>{"api: LCFNDR 42 0 1 3"}), m_sockets.m_lines);
    const std::vector<SAction> actions = m_pApp->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(m_nApi, actions[0].nSourceId);
    EXPECT_EQ(-1, actions[0].nObjectType);
    EXPECT_EQ(-1, actions[0].nObjectId);
    EXPECT_EQ(15, actions[0].nAction);
    XmlParseOptions options;
    _tagXMLNode document;
    document.Parse(CString::FromUtf8(actions[0].strText), &options);
    ASSERT_FALSE(options.m_bError) << actions[0].strText;
    // Both lists are recorded, including the one that was gone when the search reached it.
    EXPECT_EQ(2, document.FindChild(u"Lists")->ChildCount());
    // A search by XML records its starting point under this attribute, where the search by
    // property list writes FirstContactId.
    EXPECT_EQ(U("-1"), CString(document.FindChildAttributeValue(u"Range", u"LastContactIdOnFirstList")));
    EXPECT_EQ(nullptr, document.FindChildAttributeValue(u"Range", u"FirstContactId"));
    const _tagXMLNode* pRecorded = document.FindChild(u"Criteria")->ChildAt(0);
    ASSERT_TRUE(pRecorded);
    // Reading the recorded XML back and comparing it with the tree that was sent shows that the
    // record keeps the whole criterion, not just its outline.
    const auto pBack = CFindContactNestedCondition::FromXmlText(pRecorded->ToXml());
    ASSERT_TRUE(pBack);
    EXPECT_TRUE(pTree->IsEqual(pBack.get()));
    // The cast to a reference throws if the second condition came back as another type, which
    // fails the test as well.
    EXPECT_EQ(U("Name"), dynamic_cast<const CFindContactCondition&>(*pBack->GetConditions()[1]).GetFieldName());
    // A criterion that cannot be built answers with its code and no contacts.
    auto pBad = std::make_shared<CFindContactNestedCondition>();
    CContactList::FindContactsByXml(m_nApi, 43, {7}, pBad, -1, 10);
    ASSERT_EQ(0u, m_pList->SendToRequestThread(listmessages::WM_LISTREQUEST_WAKE, 0, 0, 60));
    EXPECT_EQ("api: LCFNDR 43 114", m_sockets.m_lines.back());
    // A failed search is recorded too, and with one list it goes against that list. Index 0 is the
    // new action, because the earlier TakeActions call emptied the record.
    EXPECT_EQ(10, m_pApp->TakeActions().at(0).nObjectType);
}

// An outbound group that takes a contact of another task for its own has the worker clear the contact's
// link to the survey interview (message 1071); the other contacts keep theirs.
TEST_P(ListContactActionsTest, AContactTakenForAnotherTaskForgetsItsSurveyLink)
{
    // All three contacts get the same link, so that a reset reaching too many rows would show in
    // contacts 1 and 3.
    Exec(U("UPDATE \"TevList7\" SET \"TevSurveyId\"=12,\"TevSurveyPosition\"=3,\"TevSurveyInterviewId\"=40,"
           "\"TevSurveyInterviewState\"=2"));
    CContact contact;
    contact.SetId(2);
    contact.SetListId(7);
    contact.SetSurveyInterviewId(40);
    outboundgroup::GetServices().ResetSurveyLink(7, contact);
    Flush();
    EXPECT_EQ("1:40 2:0 3:40 ", Column("TevSurveyInterviewId"));
    // The state goes back to NULL, while the two ids and the position become 0.
    EXPECT_EQ("1:2 2:- 3:2 ", Column("TevSurveyInterviewState"));
    EXPECT_EQ("1:3 2:0 3:3 ", Column("TevSurveyPosition"));
    EXPECT_EQ("1:12 2:0 3:12 ", Column("TevSurveyId"));
    EXPECT_TRUE(m_pApp->TakeActions().empty()) << "no supervisor action";
}

// GoogleTest expands parameterised tests at start-up, so the TEST_P cases below this line run on
// the backends as well.
QEL_INSTANTIATE_BACKENDS(ListContactActionsTest);

TEST_P(ListContactActionsTest, StatisticsAreAddedUpOverTheListsThatAnswer)
{
    auto pOther = std::make_shared<CContactList>(8);
    pOther->SetName(U("List 8"));
    pOther->SetFields(Fields(), false);
    pOther->SetDatabaseConnectionConfiguration(30);
    ASSERT_TRUE(CContactList::Add(pOther, true));
    // The list has to be running before the inserts, since nothing else in this test creates its
    // table TevCall8.
    ASSERT_TRUE(pOther->EnsureListThreadStarted(true));
    // Each list gets two calls to contact 1, on consecutive days.
    for (const char* pszTable : {"TevCall7", "TevCall8"})
        for (int n = 1; n <= 2; ++n)
            Exec(U("INSERT INTO \"") + U(pszTable) + U("\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"AgentID\",\"CallID\") VALUES (1,'2026-03-0") +
                 Num(n) + U(" 10:00:00',9,11,") + Num(n) + u")");
    std::vector<std::vector<int>> totals;
    // A list that does not exist is not asked.
    CContactList::GetStatsPerCall(0, {7, 8, 99}, COleDateTime(2026, 3, 2, 0, 0, 0), totals);
    ASSERT_EQ(2u, totals.size());
    ASSERT_EQ(32u, totals[0].size());
    // Four is two calls in each of two lists. The second row counts only from the date passed in,
    // which leaves one call per list, so two.
    EXPECT_EQ(4, totals[0][0]);
    EXPECT_EQ(2, totals[1][0]);
    // totals still holds the sums from above. Without lists it must be overwritten with two rows
    // of 32 zeros.
    CContactList::GetStatsPerCall(0, {}, COleDateTime(2026, 3, 2, 0, 0, 0), totals);
    EXPECT_EQ(std::vector<std::vector<int>>(2, std::vector<int>(32, 0)), totals);

    std::unique_ptr<std::vector<std::vector<int>>> pMerged;
    COleDateTime odtAll;
    odtAll.SetStatus(COleDateTime::null);
    CContactList::GetStatsPerContact(0, {7, 8}, odtAll, pMerged);
    ASSERT_TRUE(pMerged);
    ASSERT_EQ(2u, pMerged->size());
    EXPECT_EQ(3, (*pMerged)[0][0]);  // the three contacts of list 7; list 8 has none
    // When no list answers, this function empties the pointer, even though it held a result
    // before. The statistics per call give rows of zeros for an empty set, so callers have to
    // handle the two differently.
    CContactList::GetStatsPerContact(0, {99}, odtAll, pMerged);
    EXPECT_FALSE(pMerged);
    // No mail was sent to the contact.
    EXPECT_EQ(-1, m_pList->GetLastMailType(1));
    // This second list belongs to the test alone, so its threads are stopped here before the
    // object goes.
    pOther->StopThreads(true);
}

TEST_P(ListContactActionsTest, ExternalRecordCountsAndTheirErrors)
{
    // The count starts at 5 so that the reset to 0 on failure can be seen.
    LONG nCount = 5;
    CString strMessage;
    EXPECT_FALSE(CContactList::GetExternalRecordCount(U("no such source"), U("T"), CString(), nCount, strMessage));
    EXPECT_EQ(0, nCount);
    EXPECT_EQ(0, strMessage.Find(u"Database error: "));
}

TEST_P(ListContactActionsTest, TheWorkerPreparesTheCallbackScriptAtItsStart)
{
    // The worker reads the script when it starts, so the running one is stopped before the list is
    // replaced by a copy with other options.
    m_pList->StopThreads(true);
    auto pOptions = std::make_shared<CCallbackOptions>();
    // The script names a value that contacts do not have, which makes it invalid. The worker must
    // report this once and still start.
    pOptions->SetCallbackScript(u"[Contact.NoSuchValue] = 1");
    auto pChanged = std::make_shared<CContactList>(*CContactList::GetObject(7));
    pChanged->SetCallbackOptions(pOptions);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(7), pChanged));
    // The worker was initialised before: the waiting form would not wait for this start-up, the send does.
    ASSERT_TRUE(pChanged->EnsureListThreadStarted(false));
    EXPECT_EQ(1u, m_log.CountContaining(u"Callback script of list List 7 (ID 7) is not valid:"));
    EXPECT_EQ(1u, m_log.CountContaining(u"Initialize thread - Parsing callback script"));
    // m_pList still refers to the replaced object, so the worker of the new one is stopped through
    // pChanged.
    pChanged->StopThreads(true);
}

TEST(FieldChangeRecount, WhatAFieldChangeOfASurveysListRedoes)
{
    // in quota, in skills, telephone field -> recalculate quota, skills; recount quota sizes, skill sizes; counts
    struct CCase {
        bool bQuota, bSkills, bPhone;
        const char* pszExpected;
    };
    // All eight combinations are listed. A quota field recalculates the quota and a skills field
    // the skills. A telephone field recounts the sizes of whichever of the two is not being
    // recalculated. Counts are updated for a quota field, and for a telephone field that is not in
    // the skills: quota and telephone together give Q--sC.
    const CCase cases[] = {
        {false, false, false, "-----"}, {true, false, false, "Q---C"}, {false, true, false, "-S---"},
        {true, true, false, "QS--C"},   {false, false, true, "--qsC"}, {true, false, true, "Q--sC"},
        {false, true, true, "-Sq--"},   {true, true, true, "QS--C"},
    };
    for (const CCase& c : cases) {
        const listcontactactions::SFieldChangeRecount todo = listcontactactions::FieldChangeRecount(c.bQuota, c.bSkills, c.bPhone);
        // Capitals stand for recalculating and for the counts, small letters for recounting sizes,
        // each at a fixed position, so one string compares all five flags.
        const std::string str{todo.bRecalculateQuota ? 'Q' : '-', todo.bRecalculateSkills ? 'S' : '-', todo.bRecountQuotaSizes ? 'q' : '-',
                              todo.bRecountSkillSizes ? 's' : '-', todo.bUpdateAvailableCounts ? 'C' : '-'};
        // On a mismatch the three inputs are printed as digits, such as 101 for quota and
        // telephone.
        EXPECT_EQ(c.pszExpected, str) << c.bQuota << c.bSkills << c.bPhone;
    }
}

}  // namespace listcontactactionstest
