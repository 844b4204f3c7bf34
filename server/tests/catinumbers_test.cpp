// Contacts the interviewer sees outside a call ("NUMINF", "FNDCON") and what it does with them: choose,
// refuse and let go previewed contacts, correct a number, search the lists, turn an inbound call into a
// list contact, and report a call it placed itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/callresults/callresultsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlistfield.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/tasks/vbscripttask.h"
#include "platform/synch.h"
#include "server/agents/agentruntime.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"
#include "server/tests/catiworkenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catinumberstest {

namespace {

using namespace catiwork;

// Adds to the shared fixture the clean-up of the live calls and script tasks that some tests put
// into global tables. The tests drive the connection in two ways: they call its methods directly
// and collect the resulting lines with Sent, or they pass a client command through Ask and compare
// the lines it returns.
class CatiNumbersTest : public CCatiWorkTest {
protected:
    // Live calls and script tasks sit in process-wide tables, so one left behind, such as call 500
    // or task 33, would still be there for the next test. They go before the base class takes down
    // the rest.
    void TearDown() override
    {
        DeleteAllLiveCalls();
        CVBScriptTask::EraseAll(false);
        CCatiWorkTest::TearDown();
    }
    static void AddLiveCall(LONG nCallId, LONG nTaskId, bool bInbound)
    {
        // The section is held for the lookup and both setters, because the pointer leads into the
        // shared table of live calls.
        CSingleLock section(&GetLiveCallSection(), TRUE);
        CKvCall* pCall = LookupLiveCall(nCallId, true);
        // The task id is stored without a check that the task exists; the search test relies on
        // that to set up a call under the absent task 99.
        pCall->SetTaskId(nTaskId);
        pCall->SetInbound(bInbound);
    }
    // Offers the contacts for selection as the hand-over does: the first with the task's options.
    void Offer(std::initializer_list<CSmartPtr<CContact>> contacts)
    {
        // The options go out with the first contact of a batch, so the flag is true for one pass
        // and then cleared. With contacts 1, 2 and 3, contact 1 carries them.
        bool bFirst = true;
        for (const CSmartPtr<CContact>& pContact : contacts) {
            m_pSocket->SendContactInfo(TASK, pContact, true, bFirst, false, false);
            bFirst = false;
        }
        // Sent hands over the lines collected so far and empties the collection. Without it the
        // NUMINF lines of the offer would still be waiting when a test looks at what its own
        // command produced.
        Sent(*m_pSocket);
    }
    std::vector<std::string> Ask(const std::string& strLine) { return m_pSocket->Ask(strLine); }
};

TEST_F(CatiNumbersTest, APreviewCarriesTheContactTheTaskAndTheGroupsOptions)
{
    auto pResults = std::make_shared<CCallResultSettings>();
    pResults->SetResultCodesTexts(CString(u"1;2"), CString(u"3"), CString(u"4"));
    // GetObject hands out a const object, so the cast is needed to change the registered task
    // itself. The three texts set above come back below under the keys UDRC, Hide and Drop.
    std::const_pointer_cast<CSurveyTask>(CSurveyTask::GetObject(TASK))->SetCallResultSettings(pResults);
    m_pSettings->SetRecordWholeInterview(true);
    m_pSettings->SetAllowInterruptRecording(true);
    CSmartPtr<CContact> pContact = Contact(12, u"0612");
    pContact->SetCallCount(3);
    pContact->SetBrief(true);
    pContact->SetAppointmentMessage(CString(u"call at noon"));

    // The third argument puts the contact into the selection, the fourth adds the group's options
    // and the fifth marks a number change. Here that means qelSelected and qelFindNumber are
    // present and qelUpdateNumber is absent.
    m_pSocket->SendContactInfo(TASK, pContact, true, true, false, true);
    const auto arrLines = Sent(*m_pSocket);
    // ASSERT leaves the test at once if the count is wrong, so the index in the next line cannot
    // run past the end of the vector.
    ASSERT_EQ(arrLines.size(), 1u);
    ASSERT_EQ(arrLines[0].rfind("NUMINF ", 0), 0u) << arrLines[0];
    const CPropertyList list = Properties(arrLines[0]);
    EXPECT_EQ(list.GetPropertyLong(u"qelTaskId"), TASK);
    // The expected type is 0, so the fallback of -1 makes a missing property fail instead of
    // passing as a zero.
    EXPECT_EQ(list.GetPropertyLong(u"qelTaskType", -1), 0);
    EXPECT_EQ(list.GetPropertyLong(u"qelNumberId"), 12);
    EXPECT_EQ(list.GetPropertyLong(u"qelContactId"), 12);
    EXPECT_EQ(list.GetPropertyLong(u"qelListId"), LIST);
    EXPECT_EQ(list.GetPropertyString(u"qelPhone"), CString(u"0612"));
    EXPECT_EQ(list.GetPropertyLong(u"qelCallCount"), 3);
    EXPECT_EQ(list.GetPropertyLong(u"qelConfirm"), 1);
    EXPECT_TRUE(list.GetPropertyBool(u"qelSelected"));
    EXPECT_FALSE(list.HasProperty(u"qelUpdateNumber"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelFindNumber"));
    EXPECT_TRUE(list.HasProperty(u"qelRefuseNumber"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelChangeNumber"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelIsRecording"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelStopRecording"));
    EXPECT_EQ(list.GetPropertyString(u"TevMsgRDV"), CString(u"call at noon"));
    EXPECT_EQ(list.GetPropertyLong(u"qelBrief"), 1);
    EXPECT_FALSE(list.HasProperty(u"qelAppointment")) << "no appointment time";
    // The result codes are a property list of their own, packed as one string value into the outer
    // list, and have to be parsed a second time.
    const CPropertyList codes(list.GetPropertyString(u"qelCallResultCodes"));
    EXPECT_EQ(codes.GetPropertyString(u"UDRC"), CString(u"1;2"));
    EXPECT_EQ(codes.GetPropertyString(u"Hide"), CString(u"3"));
    EXPECT_EQ(codes.GetPropertyString(u"Drop"), CString(u"4"));
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 1u);

    m_pSocket->SendContactInfo(TASK, Contact(13, u"0613"), true, false, false, false);
    const CPropertyList second = Properties(Sent(*m_pSocket).at(0));
    EXPECT_FALSE(second.HasProperty(u"qelFindNumber")) << "only the first of a batch has the options";
    EXPECT_FALSE(second.HasProperty(u"qelVisibleColumns"));
    EXPECT_FALSE(second.HasProperty(u"qelConfirm"));
}

TEST_F(CatiNumbersTest, AContactOfferedTwiceOrOfAMissingTaskIsNotSentAgain)
{
    m_pSocket->SendContactInfo(TASK, Contact(12, u"0612"), true, false, false, false);
    // A contact is recognised by its list and id together: 12 in LIST is sent once for two offers,
    // while 12 in list 8 gives a line of its own. These two make up the count of 2 at the end.
    m_pSocket->SendContactInfo(TASK, Contact(12, u"0612"), true, false, false, false);
    EXPECT_EQ(Sent(*m_pSocket).size(), 1u) << "one NUMINF for the same contact and list";
    m_pSocket->SendContactInfo(TASK, Contact(12, u"0612", 8), true, false, false, false);
    EXPECT_EQ(Sent(*m_pSocket).size(), 1u) << "the same id in another list is another contact";
    // Contact 14 is passed with the selection flag off and for the absent task 99, so it adds
    // neither a line nor an entry to the selection.
    m_pSocket->SendContactInfo(99, Contact(14, u"0614"), false, false, true, false);
    EXPECT_TRUE(Sent(*m_pSocket).empty()) << "no line for a task that does not exist";
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 2u);
}

TEST_F(CatiNumbersTest, AScriptTaskSendsItsParametersAndKind)
{
    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(33);
    pScript->SetParameters(CString(u"a=1"));
    // The script task has to be registered before the contact is sent, since SendContactInfo
    // receives just the id 33 and takes type and parameters from the task found under it.
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    m_pSocket->SendContactInfo(33, Contact(12, u"0612"), false, false, true, false);
    const CPropertyList list = Properties(Sent(*m_pSocket).at(0));
    EXPECT_EQ(list.GetPropertyLong(u"qelTaskType"), 1);
    EXPECT_EQ(list.GetPropertyString(u"qelTaskParameters"), CString(u"a=1"));
    EXPECT_TRUE(list.GetPropertyBool(u"qelUpdateNumber"));
    EXPECT_FALSE(list.HasProperty(u"qelSelected")) << "a number change is no selection";
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u);
}

TEST_F(CatiNumbersTest, SearchResultsDuringACallCarryNumberedKeysUnderTheCallsTask)
{
    AddLiveCall(500, TASK, true);
    std::vector<CSmartPtr<CContact>> arrFound{Contact(1, u"01"), Contact(2, u"02"), Contact(3, u"03")};
    // The second argument is the id of a live call. With one, all results share a single FNDCON
    // line; with 0, as in the next test, each contact gets its own NUMINF line and enters the
    // selection.
    m_pSocket->SendFoundContacts(&arrFound, 500);
    auto arrLines = Sent(*m_pSocket);
    ASSERT_EQ(arrLines.size(), 1u);
    ASSERT_EQ(arrLines[0].rfind("FNDCON ", 0), 0u);
    CPropertyList list = Properties(arrLines[0]);
    EXPECT_EQ(list.GetPropertyLong(u"Count"), 3);
    for (int i = 0; i < 3; ++i) {
        // The keys count from 0 while the contact ids start at 1, so qelContactId0 holds 1 and
        // qelContactId2 holds 3.
        const CString strSuffix = CString::FromUtf8(std::to_string(i));
        EXPECT_EQ(list.GetPropertyLong(CString(u"qelContactId") + strSuffix), i + 1);
        EXPECT_EQ(list.GetPropertyLong(CString(u"qelTaskId") + strSuffix), TASK);
        EXPECT_FALSE(list.HasProperty(CString(u"qelSelected") + strSuffix));
    }
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u) << "found during a call, nothing is selected";

    AddLiveCall(501, 99, true);  // a task that no longer exists
    m_pSocket->SendFoundContacts(&arrFound, 501);
    list = Properties(Sent(*m_pSocket).at(0));
    // The answer must still contain a Count of 0; the fallback of -1 tells that apart from an
    // answer without the property.
    EXPECT_EQ(list.GetPropertyLong(u"Count", -1), 0);
    EXPECT_EQ(list.GetCount(), 1) << "only the count";
}

TEST_F(CatiNumbersTest, SearchResultsWithoutACallAreOfferedForSelection)
{
    std::vector<CSmartPtr<CContact>> arrFound{Contact(1, u"01"), Contact(2, u"02")};
    m_pSocket->SendFoundContacts(&arrFound, 0);
    const auto arrLines = Sent(*m_pSocket);
    ASSERT_EQ(arrLines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(arrLines[i].rfind("NUMINF ", 0), 0u);
        EXPECT_TRUE(Properties(arrLines[i]).GetPropertyBool(u"qelSelected"));
    }
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 2u);
    // A selection is recorded in two places, on the connection and in the contact's list, and both
    // have to agree.
    EXPECT_TRUE(CContactList::GetObject(LIST)->IsSelectingContact(1)) << "the list holds it for the agent";
}

TEST_F(CatiNumbersTest, ChoosingAPreviewDialsItAndGivesTheOthersBack)
{
    Offer({Contact(1, u"01"), Contact(2, u"02"), Contact(3, u"03")});
    // The command names the list and then the contact. Contact 9 was not offered, so the command
    // ends before anything is dialled or released.
    EXPECT_TRUE(Ask("SELNUM 7 9").empty()) << "a contact not in the selection: nothing";
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 3u) << "and nothing is released";

    // The telephony link is set before the valid choice so that the line sent to the telephony
    // server is caught in m_telephony.
    m_app->SetContactHandoverLinks(nullptr, nullptr, &m_telephony);
    // The answer repeats list and contact and ends with the result, 0 for success. The whole
    // selection is emptied: contact 2 goes on to be dialled, contacts 1 and 3 are given back.
    EXPECT_EQ(Ask("SELNUM 7 2"), std::vector<std::string>{"SELNMR 7 2 0"});
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u);
    ASSERT_EQ(m_telephony.m_vecLines.size(), 1u);
    EXPECT_EQ(m_telephony.m_vecLines[0].rfind("NOTDIA ", 0), 0u) << "the agent dials a manual group's contact";
    // The choice has just taken a call id, so the number before the next free one belongs to the
    // dialled contact.
    const CSmartPtr<CContact> pDialled = m_app->FindCall(m_app->GetNextCallId() - 1);
    ASSERT_FALSE(pDialled.IsEmpty());
    EXPECT_EQ(pDialled->GetId(), 2);
}

TEST_F(CatiNumbersTest, TheSelectionsResultCodesNameWhatIsMissing)
{
    // Each case breaks one object after the contacts were offered, so the choice meets a selection
    // that was valid when it was made. The last number of the answer tells which check failed.
    struct {
        const char* pszCase;
        // A plain function pointer is enough because the lambdas capture nothing: LIST and GROUP
        // are constants.
        void (*pfnBreak)();
        const char* pszAnswer;
    } cases[] = {
        {"list gone", [] { CContactList::Erase(LIST); }, "SELNMR 7 1 3"},
        {"group's task differs", [] { std::const_pointer_cast<COutboundGroup>(COutboundGroup::GetObject(GROUP))->SetTaskId(31); },
         "SELNMR 7 1 4"},
        {"group gone", [] { COutboundGroup::Erase(GROUP); }, "SELNMR 7 1 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Each case erases or alters shared objects, so the next one needs a fresh set. The first
        // TearDown matches the SetUp that the framework ran before the test, and the framework's
        // own TearDown matches the last SetUp.
        TearDown();
        SetUp();
        Offer({Contact(1, u"01"), Contact(2, u"02")});
        c.pfnBreak();
        EXPECT_EQ(Ask("SELNUM 7 1"), std::vector<std::string>{c.pszAnswer});
        EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 2u) << "a refused choice keeps the selection";
    }
}

TEST_F(CatiNumbersTest, RefusingEndsTheContactAsACallWithResult24)
{
    Offer({Contact(1, u"01"), Contact(2, u"02")});
    EXPECT_EQ(Ask("REFNUM 7 1"), std::vector<std::string>{"REFNUM 7 1 0"});
    // Two contacts were selected but one end is recorded: the refused contact 1 ends as a call,
    // while contact 2 is merely released.
    ASSERT_EQ(m_pApp->m_vecEnds.size(), 1u);
    EXPECT_EQ(m_pApp->m_vecEnds[0].nResult, 24);
    EXPECT_EQ(m_pApp->m_vecEnds[0].nTaskId, TASK);
    EXPECT_EQ(m_pApp->m_vecEnds[0].pContact->GetId(), 1);
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u) << "the other one is given back";

    // Contact 55 is neither selected nor stored in the list, so the answer carries 5 and no end is
    // recorded. That is why the count below is 2 and not 3.
    EXPECT_EQ(Ask("REFNUM 7 55"), std::vector<std::string>{"REFNUM 7 55 5"}) << "unknown: still answered";
    // The map stands for what the lists have stored, keyed by list and contact id. Contact 56 was
    // not offered, yet it can be refused because it is found there.
    m_peers.m_mapStored[{LIST, 56}] = *Contact(56, u"056");
    EXPECT_EQ(Ask("REFNUM 7 56"), std::vector<std::string>{"REFNUM 7 56 0"}) << "read from its list";
    EXPECT_EQ(m_pApp->m_vecEnds.size(), 2u);
}

TEST_F(CatiNumbersTest, LettingGoReleasesEverySelectedContact)
{
    Offer({Contact(1, u"01"), Contact(2, u"02")});
    m_app->SetDebugLevel(4);
    // The command gets no answer line, so the emptied selection and the log line are what show
    // that the release took place.
    EXPECT_TRUE(Ask("RELNUM").empty());
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u);
    EXPECT_TRUE(m_app->HasLine("Released unused contact (preview) - Agent ID: 1"));
}

TEST_F(CatiNumbersTest, AClosingConnectionGivesItsSelectedContactsBack)
{
    Offer({Contact(1, u"01"), Contact(2, u"02")});
    m_app->SetDebugLevel(4);
    // No RELNUM is sent here; closing alone has to release the contacts, and it leaves the same
    // log line as the command does.
    m_pSocket->Close();
    EXPECT_EQ(m_pSocket->GetSelectedContactCount(), 0u);
    EXPECT_TRUE(m_app->HasLine("Released unused contact (preview) - Agent ID: 1"));
}

TEST_F(CatiNumbersTest, AChangedNumberIsMergedHandedToTheListAndShownAgain)
{
    std::vector<CContactListField> vecFields(1);
    vecFields[0].SetName(CString(u"Tel"));
    vecFields[0].SetType(CContactListField::TYPE_TEXT);
    // The role marks this field as the list's phone number, so the list has a field for the number
    // that the client changes.
    vecFields[0].AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    const_cast<CContactList&>(*CContactList::GetObject(LIST)).SetFields(vecFields, false);
    Offer({Contact(1, u"01")});
    CPropertyList change;
    change.SetProperty(u"qelPhone", CString(u"0999"));
    // The contact starts with 01 and receives 0999, so the update handed to the list is marked as
    // changed.
    EXPECT_EQ(Ask("CHANUM 7 1 " + Encoded(change)).size(), 1u);
    ASSERT_EQ(m_peers.m_vecUpdates, std::vector<std::string>{"list 7 contact 1 phone 0999 changed"});
    // The same change again finds 0999 already in place. The update still goes to the list, now
    // without the mark, and the client is still shown the contact.
    const auto arrShown = m_pSocket->Ask("CHANUM 7 1 " + Encoded(change));
    ASSERT_EQ(arrShown.size(), 1u);
    const CPropertyList shown = Properties(arrShown[0]);
    EXPECT_TRUE(shown.GetPropertyBool(u"qelUpdateNumber"));
    EXPECT_EQ(shown.GetPropertyString(u"qelPhone"), CString(u"0999"));
    EXPECT_EQ(m_peers.m_vecUpdates.back(), "list 7 contact 1 phone 0999") << "the second time nothing changed";

    m_peers.m_mapStored[{LIST, 5}] = *Contact(5, u"05");
    EXPECT_EQ(Ask("CHANUM 7 5 " + Encoded(change)).size(), 1u) << "a contact not selected is read from its list";
    // Contact 6 is neither selected nor stored, so there is nothing to change and no line is sent.
    EXPECT_TRUE(Ask("CHANUM 7 6 " + Encoded(change)).empty()) << "nor there: nothing";
    // Contact 1 was accepted twice above, so the empty answer can only come from the group's
    // setting.
    m_pSettings->SetAllowChangeNumber(false);
    EXPECT_TRUE(Ask("CHANUM 7 1 " + Encoded(change)).empty()) << "the group does not allow it";
}

TEST_F(CatiNumbersTest, FindingANumberSearchesTheGroupsRunningListsForTheAgent)
{
    CPropertyList fields;
    fields.SetProperty(u"qelPhone", CString(u"0612"));
    fields.SetProperty(u"qelCallCount", CString(u"2"));
    EXPECT_TRUE(Ask("FNDNUM " + Encoded(fields)).empty());
    EXPECT_TRUE(m_peers.m_vecSearches.empty()) << "no list's telephony runs";

    // This state is the one thing that differs from the first request, and it is what brings the
    // list into the search.
    CContactList::GetObject(LIST)->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    EXPECT_TRUE(Ask("FNDNUM " + Encoded(fields)).empty());
    ASSERT_EQ(m_peers.m_vecSearches.size(), 1u);
    const CWorkPeers::CSearch& search = m_peers.m_vecSearches[0];
    EXPECT_EQ(search.nSourceId, 501);
    EXPECT_EQ(search.vecListIds, std::vector<LONG>{LIST});
    // No call stands behind this search, hence 0; a search for a caller passes the call's id here
    // instead.
    EXPECT_EQ(search.nVocatraCallId, 0);
    EXPECT_EQ(search.nFirstContactId, 0);
    EXPECT_EQ(search.nMaxResults, 6);
    const CPropertyList criteria(search.strCriteria);
    // Two criteria on the contact's mode and availability come first, and the two fields the
    // client sent follow as numbers 3 and 4.
    EXPECT_EQ(criteria.GetPropertyLong(u"Count"), 4);
    const struct {
        int n;
        LONG nType, nAction, nCond;
        const char16_t *pszParam, *pszValue;
    } expected[] = {
        {1, 4, 0, 0, u"qelContactMode", u"3"},
        {2, 4, 0, 0, u"qelContactAvailable", u"1"},
        {3, 2, 0, 0, u"qelPhone", u"0612"},
        {4, 1, 0, 0, u"qelCallCount", u"2"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.n);
        // The criteria keys count from 1, unlike the search results sent to the client, whose keys
        // count from 0.
        const CString n = CString::FromUtf8(std::to_string(e.n));
        EXPECT_EQ(criteria.GetPropertyLong(u"Type" + n), e.nType);
        EXPECT_EQ(criteria.GetPropertyLong(u"Action" + n), e.nAction);
        EXPECT_EQ(criteria.GetPropertyLong(u"Cond" + n), e.nCond);
        EXPECT_EQ(criteria.GetPropertyString(u"Param" + n), CString(e.pszParam));
        EXPECT_EQ(criteria.GetPropertyString(u"Value" + n), CString(e.pszValue));
    }
    m_pSettings->SetAllowFindNumber(false);
    Ask("FNDNUM " + Encoded(fields));
    EXPECT_EQ(m_peers.m_vecSearches.size(), 1u) << "the group does not allow it";
}

TEST_F(CatiNumbersTest, FindingTheCallerSearchesTheTasksActiveListsByTheEndOfTheNumber)
{
    // The live call supplies the task, and the task supplies the lists. No telephony state is set
    // on the list: unlike FNDNUM, this search includes it without one.
    AddLiveCall(600, TASK, true);
    CPropertyList fields;
    fields.SetProperty(u"qelAnyPhone", CString(u"0123456789"));
    fields.SetProperty(u"qelLastTelResult", CString(u"5"));
    CPropertyList calls;
    calls.SetProperty(u"KvCallId", int32_t{600});
    // The first parameter holds the fields to search for, the second the call they belong to. The
    // found contacts are not part of the answer; the command merely starts the search.
    EXPECT_TRUE(Ask("FNDCON " + Encoded(fields) + " " + Encoded(calls)).empty());
    ASSERT_EQ(m_peers.m_vecSearches.size(), 1u);
    const CWorkPeers::CSearch& search = m_peers.m_vecSearches[0];
    EXPECT_EQ(search.vecListIds, std::vector<LONG>{LIST});
    EXPECT_EQ(search.nVocatraCallId, 600) << "the inbound call";
    EXPECT_EQ(search.nMaxResults, 11);
    const CPropertyList criteria(search.strCriteria);
    // Three criteria on mode, call and state precede the two fields of the client, which makes
    // five.
    EXPECT_EQ(criteria.GetPropertyLong(u"Count"), 5);
    EXPECT_EQ(criteria.GetPropertyString(u"Param1"), CString(u"qelContactMode"));
    EXPECT_EQ(criteria.GetPropertyString(u"Value1"), CString(u"7"));
    EXPECT_EQ(criteria.GetPropertyLong(u"Action2"), 2);
    EXPECT_EQ(criteria.GetPropertyString(u"Param2"), CString(u"qelInCall"));
    EXPECT_EQ(criteria.GetPropertyString(u"Param3"), CString(u"qelContactState"));
    EXPECT_EQ(criteria.GetPropertyString(u"Value3"), CString(u"4"));
    EXPECT_EQ(criteria.GetPropertyString(u"Param4"), CString(u"qelAnyPhone"));
    // The last eight digits are searched: 0123456789 becomes 23456789, so a different beginning of
    // the stored number does not prevent a match.
    EXPECT_EQ(criteria.GetPropertyString(u"Value4"), CString(u"23456789"));
    EXPECT_EQ(criteria.GetPropertyLong(u"Cond4"), 4);
    EXPECT_EQ(criteria.GetPropertyLong(u"Action4"), 1);
    EXPECT_EQ(criteria.GetPropertyLong(u"Type5"), 4) << "the last result is a choice";
    EXPECT_EQ(criteria.GetPropertyLong(u"Cond5"), 0);

    // Call 601 is not in the table of live calls, so no task can be found and the number of
    // searches stays at 1.
    calls.SetProperty(u"KvCallId", int32_t{601});  // unknown
    Ask("FNDCON " + Encoded(fields) + " " + Encoded(calls));
    EXPECT_EQ(m_peers.m_vecSearches.size(), 1u) << "no call, no task: no search";
}

TEST_F(CatiNumbersTest, AnInboundCallBecomesTheListsContactWithTheCallersFields)
{
    CContactListBase& list = const_cast<CContactList&>(*CContactList::GetObject(LIST));
    // The three fields cover separate cases: Amount takes a typed value, Photo must refuse one,
    // and Town has none entered.
    std::vector<CContactListField> vecFields(3);
    vecFields[0].SetName(CString(u"Amount"));
    vecFields[0].SetType(CContactListField::TYPE_CURRENCY);
    vecFields[1].SetName(CString(u"Photo"));
    vecFields[1].SetType(CContactListField::TYPE_LONGBINARY);
    vecFields[2].SetName(CString(u"Town"));
    vecFields[2].SetType(CContactListField::TYPE_TEXT);
    list.SetFields(vecFields, false);
    CContact stored = *Contact(8, u"0808");
    // Index 1 is Photo. Its stored value has to survive although the caller's fields contain an x
    // for the same name.
    stored.SetFieldValue(1, _variant_t(CString(u"keep")));
    m_peers.m_mapStored[{LIST, 8}] = stored;
    auto pCall = std::make_shared<CContact>();
    pCall->SetAdHoc(true);
    pCall->SetCallId(70);
    pCall->SetVocatraCallId(700);
    pCall->SetAgentId(AGENT);
    // These values are entered as text under field names. Unknown matches no field of the list,
    // and the switch has to succeed all the same.
    CPropertyList entered;
    entered.SetProperty(u"Amount", CString(u"12.5"));
    entered.SetProperty(u"Photo", CString(u"x"));
    entered.SetProperty(u"Unknown", CString(u"y"));
    pCall->SetProperties(entered);
    // The contact must belong to the connection before the request, because SINTOU names it by its
    // call id 700 alone.
    m_pSocket->AddContact(pCall);
    m_app->SetContactHandoverLinks(nullptr, nullptr, &m_telephony);
    m_app->SetDebugLevel(4);

    CPropertyList request;
    request.SetProperty(u"qelListId", int32_t{LIST});
    request.SetProperty(u"qelContactId", int32_t{8});
    request.SetProperty(u"KvCallId", int32_t{700});
    const auto arrLines = Ask("SINTOU " + Encoded(request));
    ASSERT_EQ(arrLines.size(), 1u);
    EXPECT_EQ(arrLines[0].rfind("STRTOU ", 0), 0u) << "the call goes on as an outbound one";
    // Comparing the pointers shows that the contact is altered in place and not replaced. It takes
    // id 8 and the list's task but keeps its call id 70, so holders of the pointer see the new
    // data.
    EXPECT_EQ(m_pSocket->FindContactByKvCallId(700), pCall) << "the connection's own contact object";
    EXPECT_EQ(pCall->GetId(), 8);
    EXPECT_EQ(pCall->GetCallId(), 70);
    EXPECT_EQ(pCall->GetTaskId(), TASK);
    EXPECT_TRUE(pCall->IsUsingTelephony());
    // The text 12.5 is converted to the field's type on the way in; kept as a string it would fail
    // here.
    EXPECT_EQ(pCall->GetFieldValue(0).vt, VT_R8) << "a currency field takes a double";
    EXPECT_DOUBLE_EQ(pCall->GetFieldValueAsNumber(0), 12.5);
    EXPECT_EQ(pCall->GetFieldValueText(1, false), CString(u"keep")) << "a binary field keeps the list's value";
    // The telephony server is told once, with the call id 700 and the list id 7.
    EXPECT_EQ(m_telephony.m_vecLines, std::vector<std::string>{"CALINF 700 7"});
    EXPECT_TRUE(m_app->HasLine("Switched inbound call to outbound - Call ID: 700, Agent ID: 1"));

    request.SetProperty(u"qelContactId", int32_t{-1});
    EXPECT_TRUE(Ask("SINTOU " + Encoded(request)).empty()) << "a negative contact id is refused";
}

TEST_F(CatiNumbersTest, ACallPlacedByTheClientEntersTheMapAndItsList)
{
    auto pOld = std::make_shared<CContactList>(9);
    pOld->SetName(CString(u"old"));
    ASSERT_TRUE(CContactList::Add(pOld, true));
    // The list is registered first and marked as deleted afterwards, so it can still be found
    // under its id when the call names it.
    std::const_pointer_cast<CContactList>(CContactList::GetObject(9))->SetDeleted(true);
    CPropertyList call;
    call.SetProperty(u"qelCallId", int32_t{90});
    call.SetProperty(u"KvCallId", int32_t{900});
    call.SetProperty(u"qelListId", int32_t{9});
    call.SetProperty(u"qelTaskId", int32_t{TASK});
    call.SetProperty(u"qelNumberId", int32_t{4});
    call.SetProperty(u"qelBrief", true);
    const auto arrLines = Ask("CCLINF 90 2 " + Encoded(call));
    ASSERT_EQ(arrLines.size(), 1u);
    EXPECT_EQ(arrLines[0].rfind("AGSTAT 3", 0), 0u) << "without a telephony server the server follows the call";
    const std::shared_ptr<CContact> pContact = m_pSocket->FindContactByKvCallId(900);
    ASSERT_TRUE(pContact);
    // The call is accepted although its list is deleted. The list id alone is replaced by -1;
    // task, contact id, call id and the brief flag are taken over as sent.
    EXPECT_EQ(pContact->GetListId(), -1) << "a deleted list is no list";
    EXPECT_EQ(pContact->GetTaskId(), TASK);
    EXPECT_EQ(pContact->GetId(), 4);
    EXPECT_EQ(pContact->GetCallId(), 90);
    EXPECT_TRUE(pContact->IsBrief());
    // The argument false fetches the list in spite of its deletion, to show that no contact in
    // call was entered there.
    EXPECT_FALSE(CContactList::GetObject(9, false)->HasContactInCallForTask(TASK));

    // The property list is reused with new call ids and a list in use. Task and contact id stay as
    // they were, so contact 4 is the one expected in the list below.
    call.SetProperty(u"qelCallId", int32_t{91});
    call.SetProperty(u"KvCallId", int32_t{901});
    call.SetProperty(u"qelListId", int32_t{LIST});
    // With a telephony link set the same command gets no AGSTAT line, whereas the first call, made
    // without the link, was answered with one.
    m_app->SetContactHandoverLinks(nullptr, nullptr, &m_telephony);
    EXPECT_TRUE(Ask("CCLINF 91 1 " + Encoded(call)).empty()) << "the telephony server reports the status itself";
    std::vector<LONG> arrInCall;
    CContactList::GetObject(LIST)->GetContactIdsInCall(arrInCall);
    EXPECT_EQ(arrInCall, std::vector<LONG>{4}) << "the list holds the contact in call";
}

}  // namespace

}  // namespace catinumberstest
