// The interview lookups and interview-state changes of the shared survey-data store, on both backends
// and both layouts' interview tables.
#include <gtest/gtest.h>

#include <climits>

#include "db/ado/ado.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "model/core/mainthreadmessages.h"
#include "platform/msgloop.h"
#include "platform/winapp.h"
#include "server/surveys/dbdataadomultiple.h"
#include "server/surveys/dbdataadosingle.h"
#include "server/tests/surveystorefixture.h"
#include "server/tests/surveystorestandins.h"
#include "tevcmn/dodevesaisie.h"

namespace dbdatalookupstest {

namespace {

// Runs the interview lookups against rows that the test inserted itself, so each expected value
// can be read off the insert. Prepare has to come first where the fixture's own store is used: it
// adds the survey, creates the interview table and then builds the store, which the tests reach
// through the base class pointer. Tests that go through several layouts or versions erase the
// surveys at the start of each round and drop the interview table at its end. Lookups mostly fill
// output parameters and return success separately, so many outputs start with a marker value that
// shows whether a call wrote to them.
class SurveyLookupTest : public CSurveyStoreTest {
protected:
    // The survey in that layout with its interview table, and a store of the layout.
    void Prepare(int nStorage, LONG nVersion = QUESTIONNAIRE_VERSION_EXTENDED)
    {
        AddSurvey(nStorage, nVersion);
        CreateInterviewTable(nStorage);
        // Layout 1 gets the multiple store and every other value the single one; the tests pass 1
        // or 2.
        if (nStorage == 1) m_pStore = std::make_unique<CDBDataADOMultiple>(kSurveyId);
        else m_pStore = std::make_unique<CDBDataADOSingle>(kSurveyId);
    }
    // Times lie in March 2020 with zero seconds: Time(15, 9, 42) is 09:42:00 on the 15th.
    static COleDateTime Time(int nDay, int nHour, int nMinute = 0)
    {
        return COleDateTime(2020, 3, nDay, nHour, nMinute, 0);
    }
    // The vectors run in parallel: one index means the same interview in each of them. One SFound
    // serves several searches in a row, and a search must replace the earlier content, not add to
    // it.
    struct SFound {
        std::vector<LONG> ids, lastResults, seeds, agents;
        std::vector<bool> completed;
        std::vector<CGuid> guids;
        std::vector<COleDateTime> starts, ends;
        std::vector<CContactCategory> categories;
    };
    bool FindAll(SFound& f)
    {
        return m_pStore->FindInterviewIds(f.ids, f.completed, f.lastResults, f.seeds, f.guids, f.agents, f.starts, f.ends,
                                          f.categories);
    }

    // A repeated Prepare builds the new store first and destroys the old one on assignment.
    std::unique_ptr<CDBDataADO> m_pStore;
};

TEST_P(SurveyLookupTest, ByGuidGivesTheIdAndTheEndOrElseTheStartTime)
{
    for (const int nStorage : {1, 2}) {
        SCOPED_TRACE(nStorage);
        EraseSurveys();
        Prepare(nStorage);
        const CGuid ended = CGuid::Create(), running = CGuid::Create();
        SRow row;
        row.nId = 4;
        row.strGuid = ended.ToString();
        row.odtStart = Time(15, 9);
        row.odtEnd = Time(15, 9, 42);
        Insert(row);
        row.nId = 5;
        row.strGuid = running.ToString();
        // The row is reused, so the start of 09:00 carries over; only id, GUID and end differ from
        // the first interview.
        row.odtEnd = NullTime();
        Insert(row);

        // An unknown GUID still returns true and leaves the id alone. The -7 shows this, and
        // callers must look at the id, not just at the return value.
        LONG nId = -7;
        COleDateTime odtTime;
        ASSERT_TRUE(m_pStore->FindInterviewByGuid(CGuid::Create(), nId, &odtTime));
        EXPECT_EQ(-7, nId);
        ASSERT_TRUE(m_pStore->FindInterviewByGuid(ended, nId, &odtTime));
        EXPECT_EQ(4, nId);
        EXPECT_EQ(Time(15, 9, 42), odtTime);
        ASSERT_TRUE(m_pStore->FindInterviewByGuid(running, nId, &odtTime));
        EXPECT_EQ(5, nId);
        EXPECT_EQ(Time(15, 9), odtTime);
        // The time output is optional; with a null pointer only the id is delivered.
        ASSERT_TRUE(m_pStore->FindInterviewByGuid(ended, nId, nullptr));
        EXPECT_EQ(4, nId);
        DropInterviewTable();
    }
}

TEST_P(SurveyLookupTest, ByIdTheColumnSetFollowsLayoutAndQuestionnaireVersion)
{
    const CGuid stored = CGuid::Create();
    const struct {
        int nStorage;
        LONG nVersion;
        // Tells whether last result, GUID and category are expected from the row. In layout 1 the
        // version decides, with 501 and 0 going without and 502 having them; in layout 2 they are
        // expected for 501 and 0 too.
        bool bExtended;
    } arrCases[] = {{1, 501, false}, {1, 502, true}, {1, 0, false}, {2, 501, true}, {2, 0, true}};
    for (const auto& c : arrCases) {
        SCOPED_TRACE(std::to_string(c.nStorage) + " " + std::to_string(c.nVersion));
        EraseSurveys();
        Prepare(c.nStorage, c.nVersion);
        SRow row;
        row.nId = 9;
        row.bCompleted = true;
        row.nSeed = 1234;
        row.nAgent = 55;
        row.odtStart = Time(15, 10);
        row.odtEnd = Time(15, 10, 30);
        row.nLastResult = 17;
        row.strGuid = stored.ToString();
        row.category = {0x81, 0x02};
        Insert(row);

        bool bCompleted = false;
        // 99 is neither the stored 17 nor the -1 expected without the extended columns, so a
        // lookup that leaves the last result untouched fails in both cases.
        LONG nLast = 99, nSeed = 0, nAgent = 0;
        // Unlike the last result, the GUID is not set to a default when its column is not read:
        // the caller's own value must survive.
        const CGuid callers = CGuid::Create();
        CGuid guid = callers;
        COleDateTime odtStart, odtEnd;
        CContactCategory category;
        ASSERT_TRUE(m_pStore->FindInterviewId(9, bCompleted, nLast, nSeed, guid, nAgent, odtStart, odtEnd, category));
        EXPECT_TRUE(bCompleted);
        EXPECT_EQ(1234, nSeed);
        EXPECT_EQ(55, nAgent);
        EXPECT_EQ(Time(15, 10), odtStart);
        EXPECT_EQ(Time(15, 10, 30), odtEnd);
        EXPECT_EQ(c.bExtended ? 17 : -1, nLast);
        EXPECT_EQ(c.bExtended ? stored : callers, guid);
        ASSERT_EQ(c.bExtended, category.HasValue());
        if (c.bExtended) EXPECT_EQ(CString(u"0x8102"), category.ToHexString());

        // No row: the outputs stay.
        nSeed = -3;
        // Id 10 was not inserted. The -3 has replaced the 1234 of the first read, so both a
        // cleared seed and a rewritten one would show.
        ASSERT_TRUE(m_pStore->FindInterviewId(10, bCompleted, nLast, nSeed, guid, nAgent, odtStart, odtEnd, category));
        EXPECT_EQ(-3, nSeed);
        DropInterviewTable();
    }
}

TEST_P(SurveyLookupTest, AllIdsInIdOrderAfterTheFilterDay)
{
    Prepare(2);
    // The rows go in out of id order, so the order must come from the search. Id 8 starts on the
    // 14th and ends on the 15th, id 3 lies wholly on the 15th, id 5 starts on the 13th and has no
    // end, and the negative id must be neither found nor counted.
    const struct {
        LONG nId;
        COleDateTime odtStart, odtEnd;
    } arrRows[] = {
        {8, Time(14, 23, 59), Time(15, 0, 5)},
        {3, Time(15, 0, 1), Time(15, 0, 30)},
        {-1, Time(16, 1), Time(16, 2)},
        {5, Time(13, 1), NullTime()},
    };
    for (const auto& r : arrRows) {
        SRow row;
        row.nId = r.nId;
        row.odtStart = r.odtStart;
        row.odtEnd = r.odtEnd;
        // The category byte is taken from the id and so ties the two together: id 5 gives 0x05,
        // expected at index 1 of the sorted result.
        row.category = {static_cast<BYTE>(r.nId & 0x7F)};
        Insert(row);
    }
    SFound found;
    ASSERT_TRUE(FindAll(found));
    EXPECT_EQ((std::vector<LONG>{3, 5, 8}), found.ids);
    EXPECT_EQ(3, m_pStore->GetInterviewCount());
    ASSERT_EQ(3u, found.categories.size());
    EXPECT_EQ(CString(u"0x05"), found.categories[1].ToHexString());
    EXPECT_EQ((std::vector<LONG>{-1, -1, -1}), found.lastResults);
    // Index 1 is id 5, the row without an end; the missing time must arrive as a null date.
    EXPECT_EQ(COleDateTime::null, found.ends[1].GetStatus());

    // The filter's time of day does not count: the day starts at midnight.
    ChangeSurvey([](CSurveyTask& survey) {
        // With behaviour 0 the start decides. Id 3 started at 00:01 on the 15th and stays although
        // the filter says 18:00, while id 8 started at 23:59 the day before and drops out.
        survey.SetInterviewFilterBefore(COleDateTime(2020, 3, 15, 18, 0, 0));
        survey.SetInterviewFilterCallbackBehavior(0);
    });
    ASSERT_TRUE(FindAll(found));
    EXPECT_EQ((std::vector<LONG>{3}), found.ids);
    EXPECT_EQ(1, m_pStore->GetInterviewCount());
    // With behaviour 1 the end decides: id 8 ended at 00:05 on the 15th and comes back, id 5 has
    // no end and stays out. The existing store must notice the changed survey without being
    // rebuilt.
    ChangeSurvey([](CSurveyTask& survey) { survey.SetInterviewFilterCallbackBehavior(1); });
    ASSERT_TRUE(FindAll(found));
    EXPECT_EQ((std::vector<LONG>{3, 8}), found.ids);
    EXPECT_EQ(2u, found.seeds.size());
    EXPECT_EQ(2u, found.guids.size());
}

TEST_P(SurveyLookupTest, PagesOfInterviewsWithTheirStartNormalised)
{
    Prepare(2);
    InsertNumbered(95);
    // Positions count from 0, so position 85 holds id 86. A negative start counts from the end (95
    // - 10 = 85) and a negative page means the rows before the start (30 - 10 = 20). Start 120
    // becomes 20 while 96 stays and finds nothing, which fits a wrap at 100, the 95 rows filled up
    // to whole pages of ten. Start -200 stops at 0. INT_MIN has no positive counterpart in an int,
    // so that page size comes back as INT_MAX.
    const struct {
        LONG nStart, nPage;
        LONG nStartOut, nPageOut;
        LONG nFirstId, nCount;
    } arrCases[] = {
        {-10, 10, 85, 10, 86, 10},
        {0, -10, 85, 10, 86, 10},
        {-10, -10, 75, 10, 76, 10},
        {30, -10, 20, 10, 21, 10},
        {120, 10, 20, 10, 21, 10},
        {96, 10, 96, 10, 0, 0},
        {-200, 10, 0, 10, 1, 10},
        {0, 10, 0, 10, 1, 10},
        {90, 10, 90, 10, 91, 5},
        {0, INT_MIN, 94, INT_MAX, 95, 1},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(std::to_string(c.nStart) + " " + std::to_string(c.nPage));
        std::vector<std::unique_ptr<CInterviewData>> list;
        // The list starts with a stale entry that the search must remove; the case expecting no
        // rows would otherwise still show one.
        list.push_back(std::make_unique<CInterviewData>());
        LONG nStart = c.nStart, nPage = c.nPage;
        ASSERT_TRUE(m_pStore->FindInterviewData(list, nStart, nPage));
        EXPECT_EQ(c.nStartOut, nStart);
        EXPECT_EQ(c.nPageOut, nPage);
        // The count covers the whole table, not the page just read.
        EXPECT_EQ(95, m_pStore->GetInterviewCount());
        ASSERT_EQ(static_cast<size_t>(c.nCount), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(c.nFirstId + static_cast<LONG>(i), list[i]->GetInterviewId());
            // Ordinals follow the normalised start that the call wrote back, not the one passed
            // in.
            EXPECT_EQ(nStart + static_cast<LONG>(i), list[i]->GetOrdinal());
            EXPECT_EQ(list[i]->GetInterviewId() % 2 == 0, list[i]->IsCompleted());
            EXPECT_EQ(100 + list[i]->GetInterviewId(), list[i]->GetSeed());
        }
    }
    // Page size 0: the whole table, positions counted from the start as given.
    std::vector<std::unique_ptr<CInterviewData>> all;
    // Start 5 skips nothing here: id 1 gets position 5 and id 95 gets 5 + 94 = 99.
    LONG nStart = 5, nPage = 0;
    ASSERT_TRUE(m_pStore->FindInterviewData(all, nStart, nPage));
    EXPECT_EQ(5, nStart);
    EXPECT_EQ(0, nPage);
    ASSERT_EQ(95u, all.size());
    EXPECT_EQ(1, all.front()->GetInterviewId());
    EXPECT_EQ(5, all.front()->GetOrdinal());
    EXPECT_EQ(99, all.back()->GetOrdinal());
}

TEST_P(SurveyLookupTest, AnEmptyTableHasNoPagesAndEveryStartBecomesZero)
{
    Prepare(2);
    // Of the nine pairs only start 5 with page 3 keeps a remainder, 5 % 3 = 2. Page -1 comes back
    // as 1, and the start then ends at 0.
    for (const LONG nGiven : {-5, 0, 5}) {
        for (const LONG nGivenPage : {1, -1, 3}) {
            SCOPED_TRACE(std::to_string(nGiven) + " " + std::to_string(nGivenPage));
            std::vector<std::unique_ptr<CInterviewData>> list;
            LONG nStart = nGiven, nPage = nGivenPage;
            ASSERT_TRUE(m_pStore->FindInterviewData(list, nStart, nPage));
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(0, m_pStore->GetInterviewCount());
            EXPECT_EQ(nGivenPage < 0 ? -nGivenPage : nGivenPage, nPage);
            // Pages of more than one keep the rule's remainder for a start past the end.
            EXPECT_EQ(nGiven > 0 && nPage > 1 ? nGiven % nPage : 0, nStart);
        }
    }
}

TEST_P(SurveyLookupTest, CompletionChangeGivesTheListAndContactReadBefore)
{
    for (const int nStorage : {1, 2}) {
        SCOPED_TRACE(nStorage);
        EraseSurveys();
        Prepare(nStorage);
        SRow row;
        row.nId = 1;
        row.bCompleted = false;
        row.nListId = 7;
        row.nPanelId = 700;
        Insert(row);
        row.nId = 2;
        row.nListId.reset();
        row.nPanelId.reset();
        Insert(row);
        LONG nList = 0, nContact = 0;
        ASSERT_TRUE(m_pStore->SetInterviewCompletedAndGetListAndContact(1, true, nList, nContact));
        EXPECT_EQ(7, nList);
        EXPECT_EQ(700, nContact);
        // Interview 2 has neither list nor contact. Both outputs must be overwritten with -1, or
        // the 7 and 700 of interview 1 would pass for its own.
        ASSERT_TRUE(m_pStore->SetInterviewCompletedAndGetListAndContact(2, true, nList, nContact));
        EXPECT_EQ(-1, nList);
        EXPECT_EQ(-1, nContact);
        ASSERT_TRUE(m_pStore->SetInterviewCompleted(1, false));
        // The column is read by plain SQL, past the store. Interview 1 went to true and back to
        // false, while interview 2 must still be 1, which shows that the change touched one row
        // only.
        EXPECT_EQ(0, m_pConn->QueryValue(u"SELECT " + Q(u"Completed") + u" FROM " + Q(InterviewTable(nStorage)) + u" WHERE " +
                                         Q(u"InterviewID") + u"=1")
                         .AsInt64());
        EXPECT_EQ(1, m_pConn->QueryValue(u"SELECT " + Q(u"Completed") + u" FROM " + Q(InterviewTable(nStorage)) + u" WHERE " +
                                         Q(u"InterviewID") + u"=2")
                         .AsInt64());
        // No row leaves both.
        nList = 3;
        ASSERT_TRUE(m_pStore->GetInterviewListAndContact(40, nList, nContact));
        EXPECT_EQ(3, nList);
        DropInterviewTable();
    }
}

TEST_P(SurveyLookupTest, ListsAndContactsOfManyIdsInBatches)
{
    Prepare(2);
    // One transaction around the inserts spares a commit for each of the 2600 rows.
    m_pConn->BeginTrans();
    for (LONG n = 1; n <= 2600; ++n) {
        SRow row;
        row.nId = n;
        // List and contact both derive from the id, so a pair can be checked without knowing its
        // interview: contact 70 means id 7 and list 7 % 3 = 1.
        row.nListId = n % 3;
        row.nPanelId = 10 * n;
        Insert(row);
    }
    m_pConn->CommitTrans();
    std::vector<LONG> ids;
    // Only 2500 of the 2600 ids are asked for, in descending order. A row too many would show as a
    // contact above 25000.
    for (LONG n = 2500; n >= 1; --n) ids.push_back(n);
    std::vector<LONG> lists{99}, contacts{99};
    ASSERT_TRUE(m_pStore->GetInterviewsListsAndContacts(ids, lists, contacts));
    ASSERT_EQ(2500u, lists.size());
    ASSERT_EQ(2500u, contacts.size());
    // The check sorts a copy, because the order of the results is left open while the pairing by
    // index in the originals must hold.
    std::vector<LONG> sorted = contacts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(10, sorted.front());
    EXPECT_EQ(25000, sorted.back());
    // std::unique returns the end only if nothing repeats, so an id fetched by two batches would
    // be caught.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(contacts[i] / 10 % 3, lists[i]);

    // No ids is a success that empties both outputs.
    ASSERT_TRUE(m_pStore->GetInterviewsListsAndContacts({}, lists, contacts));
    EXPECT_TRUE(lists.empty());
    EXPECT_TRUE(contacts.empty());

    // Every batch failing is a failure; the store is not reset.
    DropInterviewTable();
    EXPECT_FALSE(m_pStore->GetInterviewsListsAndContacts(ids, lists, contacts));
    EXPECT_NE(-1, m_pStore->GetLastError().Find(u"CDBDataADO::GetInterviewsListsAndContacts"));
    EXPECT_TRUE(m_pStore->IsOpen());
}

TEST_P(SurveyLookupTest, DeletionNeedsTheSurveyAndItsQuestionnaire)
{
    // The two refusals have different grounds: no survey 99 was added, whereas the second store's
    // survey exists but was added with version 0.
    CDBDataADOSingle orphan(99);
    EXPECT_FALSE(orphan.DeleteInterview(1));
    AddSurvey(2, 0);
    CDBDataADOSingle store(kSurveyId);
    EXPECT_FALSE(store.DeleteInterview(1));
}

TEST_P(SurveyLookupTest, FieldReadersByKind)
{
    Prepare(2);
    ASSERT_TRUE(m_pStore->Open(false));
    ado::Recordset rs;
    // A single row of literals supplies an integer, a NULL, a text, a fraction and a zero without
    // needing a table.
    rs.Open(u"SELECT 5 AS " + Q(u"i") + u", NULL AS " + Q(u"n") + u", 'x' AS " + Q(u"t") + u", 1.5 AS " + Q(u"d") + u", 0 AS " +
                Q(u"z"),
            m_pAdo);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(5, CDBDataVirtual::GetFieldLong(rs, u"i"));
    // The readers do not convert between kinds: 1.5 read as a long gives 0, not 1, and further
    // down the integer 5 read as text gives an empty string.
    EXPECT_EQ(0, CDBDataVirtual::GetFieldLong(rs, u"d"));
    // The default stands in for NULL; a stored 5 wins over it.
    EXPECT_EQ(-4, CDBDataVirtual::GetFieldLongOrDefault(rs, u"n", -4));
    EXPECT_EQ(5, CDBDataVirtual::GetFieldLongOrDefault(rs, u"i", -4));
    EXPECT_EQ(CString(u"x"), CDBDataVirtual::GetFieldText(rs, u"t"));
    EXPECT_EQ(CString(), CDBDataVirtual::GetFieldText(rs, u"n"));
    EXPECT_EQ(CString(), CDBDataVirtual::GetFieldText(rs, u"i"));
    EXPECT_TRUE(CDBDataVirtual::GetFieldFlag(rs, u"i"));
    EXPECT_FALSE(CDBDataVirtual::GetFieldFlag(rs, u"z"));
    EXPECT_FALSE(CDBDataVirtual::GetFieldFlag(rs, u"n"));
    EXPECT_FALSE(CDBDataVirtual::GetFieldFlag(rs, u"t"));
}

// A TEST_P suite gets its parameters, here the backends, only through an instantiation.
QEL_INSTANTIATE_BACKENDS(SurveyLookupTest);

// The write of an interview hands its new semi-open categories to the main thread.
class SurveyWriteTest : public CSurveyStoreTest {
protected:
    void SetUp() override
    {
        CSurveyStoreTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        m_pApp = std::make_unique<CWinApp>(u"survey write test");
        MSG msg;
        // On Windows a thread gets its message queue with its first call of this kind; peeking
        // here makes sure that one exists before a store posts to it.
        PeekMessage(&msg, 0, 0, PM_NOREMOVE);
        AddSurvey(1);
    }
    void TearDown() override
    {
        MSG msg;
        // Empties the queue so that no message reaches the next test. A list still waiting there
        // has no other owner and is freed here.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE))
            if (msg.message == WM_MAIN_SEMIOPEN_RESPONSES_FOUND) Free(msg.lParam);
        m_pApp.reset();
        CSurveyStoreTest::TearDown();
    }
    // The message carries ownership of the vector and of the objects it points to. Whoever removes
    // the message must free both, exactly once.
    static void Free(LPARAM lParam)
    {
        auto* pList = reinterpret_cast<std::vector<CSemiOpen*>*>(lParam);
        for (CSemiOpen* p : *pList) delete p;
        delete pList;
    }

    std::unique_ptr<CWinApp> m_pApp;
    // The records take this object's address; as a fixture member it outlives the records, which
    // are locals of the tests.
    CQuestionnaire m_questionnaire;
};

TEST_P(SurveyWriteTest, NewSemiOpenCategoriesArePostedWithTheSurveyAndNoneMeansNoPost)
{
    for (const int nNew : {2, 0}) {
        SCOPED_TRACE(nNew);
        CScriptedStore store(kSurveyId);
        store.m_nNewSemiOpen = nNew;
        CDodeveSaisie record(&m_questionnaire);
        LONG nId = 0;
        ASSERT_TRUE(store.WriteInterview(m_questionnaire, record, nId, 3, 4, true));
        EXPECT_EQ(41, nId);
        MSG msg;
        // The same value as lower and upper bound picks out this one message and leaves others
        // queued for TearDown.
        const BOOL bPosted = PeekMessage(&msg, WM_MAIN_SEMIOPEN_RESPONSES_FOUND, WM_MAIN_SEMIOPEN_RESPONSES_FOUND, PM_REMOVE);
        ASSERT_EQ(nNew > 0, bPosted != FALSE);
        if (bPosted) {
            EXPECT_EQ(static_cast<WPARAM>(kSurveyId), msg.wParam);
            const auto* pList = reinterpret_cast<std::vector<CSemiOpen*>*>(msg.lParam);
            ASSERT_EQ(2u, pList->size());
            EXPECT_EQ(91, (*pList)[1]->GetCodeInDB());
            // PM_REMOVE took the message off the queue, so TearDown will not see this list and it
            // must be freed here.
            Free(msg.lParam);
        }
    }
}

TEST_P(SurveyWriteTest, AFailedWriteCopiesTheLibrarysTextAndResets)
{
    CScriptedStore store(kSurveyId);
    // A new category is scripted as well, so the missing post can only come from the failed write.
    store.m_nNewSemiOpen = 1;
    store.m_bWriteFails = true;
    CDodeveSaisie record(&m_questionnaire);
    LONG nId = 0;
    EXPECT_FALSE(store.WriteInterview(m_questionnaire, record, nId, 3, 4, true));
    EXPECT_EQ(CString(u"The interview row was refused"), store.GetLastError());
    EXPECT_EQ(0, nId);
    EXPECT_TRUE(store.IsOpen());
    MSG msg;
    // The message is only looked for, not removed: should one be there, TearDown still finds it
    // and frees its list.
    EXPECT_FALSE(PeekMessage(&msg, WM_MAIN_SEMIOPEN_RESPONSES_FOUND, WM_MAIN_SEMIOPEN_RESPONSES_FOUND, PM_NOREMOVE));
}

TEST_P(SurveyWriteTest, AFailedReadCopiesTheLibrarysTextAndOpensANewStructure)
{
    CScriptedStore store(kSurveyId);
    CDodeveSaisie record(&m_questionnaire);
    ASSERT_TRUE(store.ReadInterview(record, 41, true));
    EXPECT_FALSE(store.ReadInterview(record, 42, true));
    EXPECT_EQ(CString(u"No interview of that id"), store.GetLastError());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_NE(nullptr, store.GetStructure());
    // The failed read of 42 must not spoil the store: 41 was readable before it and has to be
    // readable again through the new structure.
    EXPECT_TRUE(store.ReadInterview(record, 41, true));
}

// The instantiation further up covers SurveyLookupTest only; each suite needs its own.
QEL_INSTANTIATE_BACKENDS(SurveyWriteTest);

}  // namespace

}  // namespace dbdatalookupstest
