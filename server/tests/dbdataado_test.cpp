// The shared survey-data store: opening on the survey's connection configuration, its failure texts,
// the reset after a failed statement, Close, the interface's map-form reads and the field readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "db/ado/ado.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "server/surveys/dbdataadomultiple.h"
#include "server/surveys/dbdataadosingle.h"
#include "server/tests/surveystorefixture.h"
#include "server/tests/surveystorestandins.h"
#include "tevcmn/questionnaire.h"

namespace dbdataadotest {

namespace {

// Adds nothing to the base, but gives these cases a suite name of their own to be instantiated
// under.
class SurveyStoreOpenTest : public CSurveyStoreTest {};

TEST_P(SurveyStoreOpenTest, AStoreWithoutItsSurveyTaskHasTheSingleLayoutAndDoesNotOpen)
{
    // No survey has the id 99, so there is no storage setting to read and the layout code falls
    // back to 2.
    CDBDataADOSingle store(99);
    EXPECT_EQ(2, store.GetLayoutCode());
    EXPECT_FALSE(store.Open(false));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(CString(u"No database connection configured."), store.GetLastError());
    // The multiple-table layout opens on its names alone; its statements then fail.
    CDBDataADOMultiple multiple(99);
    EXPECT_TRUE(multiple.Open(false));
    // For this layout a true result of Open does not mean that there is a connection; IsOpen tells
    // that.
    EXPECT_FALSE(multiple.IsOpen());
    LONG nListId = 0, nContactId = 0;
    EXPECT_FALSE(multiple.GetInterviewListAndContact(1, nListId, nContactId));
    // Find gives -1 when the text is absent, so this asks that the error names the operation that
    // failed.
    EXPECT_NE(-1, multiple.GetLastError().Find(u"CDBDataADO::GetInterviewListAndContact"));
}

TEST_P(SurveyStoreOpenTest, WithoutAConnectionStringEveryOperationFailsWithTheSameText)
{
    // The order matters: the first turn adds the survey, and the second only changes that same
    // survey.
    for (const bool bEmptyString : {true, false}) {
        SCOPED_TRACE(bEmptyString ? "empty connection string" : "no configuration");
        if (bEmptyString) {
            // Configuration 30 is the one the survey uses by default. It is replaced by a copy
            // with an empty string, since the registered object is not edited in place.
            const auto pCurrent = CDatabaseConnectionConfiguration::GetObject(30);
            auto pEmpty = std::make_shared<CDatabaseConnectionConfiguration>(*pCurrent);
            pEmpty->SetConnectionString(CString());
            ASSERT_TRUE(CDatabaseConnectionConfiguration::Replace(pCurrent, pEmpty));
            AddSurvey(2);
        } else {
            ChangeSurvey([](CSurveyTask& survey) { survey.SetDatabaseConnectionConfigurationId(-1); });
        }
        CDBDataADOSingle store(kSurveyId);
        // The id starts at 5, so the last check can show that a failed search leaves the caller's
        // value alone.
        LONG nId = 5, nList = 0, nContact = 0, nSeed = 0, nAgent = 0, nLast = 0, nStart = 0, nPage = 10;
        bool bCompleted = false;
        CGuid guid;
        COleDateTime odtStart, odtEnd;
        CContactCategory category;
        std::vector<LONG> ids, lastResults, seeds, agents;
        std::vector<bool> completed;
        std::vector<CGuid> guids;
        std::vector<COleDateTime> starts, ends;
        std::vector<CContactCategory> categories;
        std::vector<std::unique_ptr<CInterviewData>> interviews;
        // Open is not called first: each operation has to try the connection itself. The calls run
        // in the order listed, and the error text is read once after the last of them.
        const bool arrResults[] = {
            store.FindInterviewByGuid(CGuid::Create(), nId, nullptr),
            store.FindInterviewId(1, bCompleted, nLast, nSeed, guid, nAgent, odtStart, odtEnd, category),
            store.FindInterviewIds(ids, completed, lastResults, seeds, guids, agents, starts, ends, categories),
            store.FindInterviewData(interviews, nStart, nPage),
            store.SetInterviewCompleted(1, true),
            store.SetInterviewCompletedAndGetListAndContact(1, true, nList, nContact),
            store.GetInterviewListAndContact(1, nList, nContact),
            store.GetInterviewsListsAndContacts({1, 2}, ids, seeds),
        };
        for (const bool bResult : arrResults) EXPECT_FALSE(bResult);
        EXPECT_EQ(CString(u"No database connection configured."), store.GetLastError());
        EXPECT_EQ(5, nId);
    }
}

TEST_P(SurveyStoreOpenTest, AFailedOpenNamesNoPassword)
{
    AddSurvey(2);
    // Two ways to fail: a file in a folder that does not exist, and a server port where nothing is
    // expected to answer. Both strings carry a password that a driver might repeat in its message.
    const CString arrStrings[] = {
        MakeSQLiteConnectString(CString::FromUtf8((m_dir / "missing" / "folder" / "s.db").string())) + u";Pwd=TopSecret42",
        u"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=qel;Uid=qel;Pwd=TopSecret42",
    };
    for (const CString& strConnect : arrStrings) {
        SCOPED_TRACE(strConnect.ToUtf8());
        const auto pCurrent = CDatabaseConnectionConfiguration::GetObject(30);
        auto pChanged = std::make_shared<CDatabaseConnectionConfiguration>(*pCurrent);
        pChanged->SetConnectionString(strConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Replace(pCurrent, pChanged));
        CDBDataADOSingle store(kSurveyId);
        EXPECT_FALSE(store.Open(true));
        // Checked first, because an empty text would pass the search for the password without
        // proving anything.
        EXPECT_FALSE(store.GetLastError().IsEmpty());
        EXPECT_EQ(-1, store.GetLastError().Find(u"TopSecret42")) << store.GetLastError().ToUtf8();
    }
}

TEST_P(SurveyStoreOpenTest, AFailedStatementResetsTheStoreAndKeepsItsText)
{
    for (const int nStorage : {1, 2}) {
        SCOPED_TRACE(nStorage);
        EraseSurveys();
        AddSurvey(nStorage);
        CreateInterviewTable(nStorage);
        std::unique_ptr<CDBDataADO> pStore;
        if (nStorage == 1) pStore = std::make_unique<CDBDataADOMultiple>(kSurveyId);
        else pStore = std::make_unique<CDBDataADOSingle>(kSurveyId);
        EXPECT_EQ(nStorage, pStore->GetLayoutCode());
        ASSERT_TRUE(pStore->Open(false));
        ASSERT_NE(nullptr, pStore->GetStructure());
        // The table is dropped behind the back of the open store, so its next statement fails
        // although the connection is sound.
        DropInterviewTable();
        LONG nList = 7, nContact = 8;
        EXPECT_FALSE(pStore->GetInterviewListAndContact(3, nList, nContact));
        // Kept for the end of the turn, where the same text is expected again after a successful
        // call.
        const CString strFailure = pStore->GetLastError();
        EXPECT_NE(-1, strFailure.Find(u"CDBDataADO::GetInterviewListAndContact")) << strFailure.ToUtf8();
        // The 7 put in before the call is still there: a failed read does not touch the caller's
        // list id.
        EXPECT_EQ(7, nList);
        // Reset opened it again on a new connection with a new structure object.
        EXPECT_TRUE(pStore->IsOpen());
        EXPECT_NE(nullptr, pStore->GetStructure());
        CreateInterviewTable(nStorage);
        SRow row;
        row.nId = 3;
        row.nListId = 70;
        Insert(row);
        EXPECT_TRUE(pStore->GetInterviewListAndContact(3, nList, nContact));
        EXPECT_EQ(70, nList);
        // The row sets no contact id, and it reads as -1 in place of the 8 left from before.
        EXPECT_EQ(-1, nContact);
        // A success does not clear the text of an earlier failure. Callers must go by the return
        // value and read the text only after false.
        EXPECT_EQ(strFailure, pStore->GetLastError());
        // Removed so that the other layout starts its turn without this table.
        DropInterviewTable();
    }
}

TEST_P(SurveyStoreOpenTest, CloseKeepsTheStructureAndAClosedStoreStaysClosed)
{
    AddSurvey(2);
    CDBDataADOSingle store(kSurveyId);
    // Closing a store that was not opened is allowed, and so is closing it twice below; neither
    // leaves an error text.
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    ASSERT_TRUE(store.Open(false));
    EXPECT_TRUE(store.IsOpen());
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    // The structure object made by Open outlives the connection, so it may still be asked for its
    // names after Close.
    EXPECT_NE(nullptr, store.GetStructure());
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.GetLastError().IsEmpty());
    // Opened again on demand by the next operation.
    CreateInterviewTable(2);
    LONG nList = 0, nContact = 0;
    EXPECT_TRUE(store.GetInterviewListAndContact(1, nList, nContact));
    EXPECT_TRUE(store.IsOpen());
}

TEST_P(SurveyStoreOpenTest, NamesOfTheInterviewTableAndTheFieldList)
{
    AddSurvey(1);
    CScriptedStore multiple(kSurveyId);
    EXPECT_EQ(CString(u"Responses1"), multiple.GetInterviewTable());
    EXPECT_EQ(CString(u"InterviewID"), multiple.GetInterviewKeyColumn());
    CQuestion question;
    question.m_lCode = 17;
    // Both ends of the range are included: 2 to 4 gives three columns, named from the question
    // code 17 and the position. A range that ends before it starts gives the empty text.
    EXPECT_EQ(CString(u"[Q17_2], [Q17_3], [Q17_4]"), multiple.GetFieldList(question, 2, 4));
    EXPECT_EQ(CString(), multiple.GetFieldList(question, 3, 2));
    // Built while the survey still has storage 1. The change that follows reaches only stores
    // built after it, which is why a second one is needed for the other names.
    CDBDataADOSingle single(kSurveyId);
    ChangeSurvey([](CSurveyTask& survey) { survey.SetInterviewStorage(2); });
    CDBDataADOSingle single2(kSurveyId);
    EXPECT_EQ(CString(u"Interviews"), single2.GetInterviewTable());
    EXPECT_EQ(CString(u"InterviewID"), single2.GetInterviewKeyColumn());
    // The layout code is taken once, at construction.
    EXPECT_EQ(1, single.GetLayoutCode());
}

QEL_INSTANTIATE_BACKENDS(SurveyStoreOpenTest);

// The map forms over scripted flat reads: two interviews, a question in one loop at item 4.
class SurveyStoreMapReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ids.Add(11);
        m_ids.Add(12);
        m_loops.Add(4);
        // Three answer slots for each of two interviews, so a complete flat block has 2 x 3 = 6
        // entries.
        m_question.m_nNbMaxReponse = 3;
    }
    CScriptedStore m_store{5};
    CQuestion m_question;
    CDWordArray m_ids;
    CDWordArray m_loops;
};

TEST_F(SurveyStoreMapReadTest, ResponsesTakeTheNonZeroPositionsUnderTheLoopKey)
{
    // The block is cut into runs of three, one per interview in the order of the ids: 2, 0, 5 for
    // the first, which leaves 2 and 5, and three zeros for the second.
    m_store.m_arrBlock = {2, 0, 5, 0, 0, 0};
    CResponseMaps result;
    ASSERT_TRUE(m_store.ReadResponses(m_question, m_ids, m_loops, result, false));
    ASSERT_EQ(2, result.GetSize());
    EXPECT_EQ((std::map<CLoopKey, std::vector<SHORT>>{{{4}, {2, 5}}}), result[0]);
    // All positions 0: no entry for the key.
    EXPECT_TRUE(result[1].empty());

    // Without answer slots a question reads as one of one; a short block is read as far as it goes.
    m_question.m_nNbMaxReponse = 0;
    // With a width of one, entry 0 belongs to the first interview. The second has no entry in the
    // block and gets an empty map, but the result still has two elements.
    m_store.m_arrBlock = {3};
    CResponseMaps single;
    ASSERT_TRUE(m_store.ReadResponses(m_question, m_ids, m_loops, single, false));
    ASSERT_EQ(2, single.GetSize());
    EXPECT_EQ((std::vector<SHORT>{3}), single[0][{4}]);
    EXPECT_TRUE(single[1].empty());
}

TEST_F(SurveyStoreMapReadTest, EveryIterationAndAFailedFlatReadGiveFalseAndLeaveTheResult)
{
    CResponseMaps responses;
    // Filled beforehand under a key the store would not write, so that any clearing or resizing by
    // a failed read can be seen.
    responses.SetSize(1);
    responses[0][{9}] = {1};
    CNumericMaps numbers;
    COpenMaps opens;
    EXPECT_FALSE(m_store.ReadResponses(m_question, m_ids, m_loops, responses, true));
    EXPECT_FALSE(m_store.ReadNumerics(m_question, m_ids, m_loops, numbers, true));
    EXPECT_FALSE(m_store.ReadOpens(m_question, m_ids, m_loops, opens, true));
    // Asking for every iteration is refused before any flat read is made, so the count stays at 0.
    EXPECT_EQ(0, m_store.m_nFlatReads);
    m_store.m_bReadsSucceed = false;
    // The block holds usable positions although the read reports failure. If the return value were
    // ignored, they would turn up in the result.
    m_store.m_arrBlock = {1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(m_store.ReadResponses(m_question, m_ids, m_loops, responses, false));
    EXPECT_EQ(1, responses.GetSize());
    EXPECT_EQ((std::vector<SHORT>{1}), responses[0][{9}]);
}

TEST_F(SurveyStoreMapReadTest, NumbersGiveEveryInterviewAnEntryAndTextsFollowTheTextCount)
{
    // Numbers are passed on as they are and none is dropped, unlike the zero positions of
    // responses. Each interview therefore has an entry under the loop key.
    m_store.m_arrNumbers = {12.5, -888888.88};
    CNumericMaps numbers;
    ASSERT_TRUE(m_store.ReadNumerics(m_question, m_ids, m_loops, numbers, false));
    ASSERT_EQ(2, numbers.GetSize());
    EXPECT_EQ(12.5, numbers[0][{4}]);
    EXPECT_EQ(-888888.88, numbers[1][{4}]);

    // Three texts for two interviews: the result takes its size from the texts and not from the
    // ids, so a caller cannot rely on one element per interview.
    m_store.m_arrTexts = {u"a", u"b", u"c"};
    COpenMaps opens;
    ASSERT_TRUE(m_store.ReadOpens(m_question, m_ids, m_loops, opens, false));
    ASSERT_EQ(3, opens.GetSize());
    EXPECT_EQ(CString(u"c"), opens[2][{4}]);
}

TEST_F(SurveyStoreMapReadTest, AgentsAreRegisteredByNoStore)
{
    EXPECT_FALSE(m_store.CreateAgent(3, u"a", u"b"));
    // The qualified name bypasses virtual dispatch and calls the version in the interface class
    // itself, so both are shown to refuse.
    EXPECT_FALSE(m_store.CDBDataVirtual::CreateAgent(3, u"a", u"b"));
}

TEST(SurveyStoreVariantTest, VariantToLongByKind)
{
    _variant_t byRef = _variant_t::ByRefBytes(nullptr);
    // Fractions are cut towards zero: 9.99 gives 9, -9.99 gives -9 and 2.5 gives 2. A value beyond
    // the range of a LONG, such as 1e12, and NaN give the fallback. True gives 1, not the -1 by
    // which a variant stores it. A 64-bit integer gives the fallback even when its value, here 5,
    // would fit.
    const struct {
        _variant_t value;
        LONG nExpected;
    } arrCases[] = {
        {_variant_t(static_cast<SHORT>(-7)), -7},
        {_variant_t(static_cast<int32_t>(123456)), 123456},
        {_variant_t(9.99), 9},
        {_variant_t(-9.99), -9},
        {_variant_t(2.5f), 2},
        {_variant_t(1e12), -1},
        {_variant_t(std::numeric_limits<double>::quiet_NaN()), -1},
        {_variant_t(u"42"), 42},
        {_variant_t(true), 1},
        {_variant_t(false), 0},
        {_variant_t::Null(), -1},
        {_variant_t(), -1},
        {_variant_t(static_cast<int64_t>(5)), -1},
        {byRef, -1},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.value.vt);
        // The second argument is the fallback. As -1 is also a possible value, a caller who must
        // tell the two apart has to choose another.
        EXPECT_EQ(c.nExpected, CDBDataVirtual::VariantToLong(c.value, -1));
    }
}

}  // namespace

}  // namespace dbdataadotest
