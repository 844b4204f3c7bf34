// A survey (task 12) whose interview data lie in the test's database (connection configuration 30) in
// either layout, with its interview table made by plain SQL from the documented columns and rows written
// the same way; the stores' open retries are shortened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "db/dbvalue.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/surveys/dbdataado.h"
#include "server/surveys/surveytaskstate.h"
#include "server/tests/adocatalogtest.h"
#include "tevcmn/questionnaire.h"

// Replaces the registered survey by a copy that fnChange changed.
template <class F>
void ChangeRegisteredSurvey(LONG nSurveyId, F&& fnChange)
{
    // The change goes into a copy, and Replace gets the old object along with the new one, so the
    // registered object itself is not altered. When no survey has the id, the assertion leaves
    // before fnChange runs. These assertions end this helper only; the calling test goes on unless
    // it checks HasFatalFailure.
    const auto pCurrent = CSurveyTask::GetObject(nSurveyId);
    ASSERT_NE(nullptr, pCurrent);
    auto pChanged = std::make_shared<CSurveyTask>(*pCurrent);
    fnChange(*pChanged);
    ASSERT_TRUE(CSurveyTask::Replace(pCurrent, pChanged));
}

// SetUp registers the connection configuration and the state factory, but no survey and no table.
// A test calls AddSurvey for the layout it wants, then CreateInterviewTable with the same number,
// and then Insert, which follows the layout of the last table created.
class CSurveyStoreTest : public CAdoCatalogTest {
protected:
    static constexpr LONG kSurveyId = 12;

    void SetUp() override
    {
        CAdoCatalogTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that method, so it has to
        // be asked for here. Without a connection the steps below would have nothing to work on.
        if (HasFatalFailure() || IsSkipped()) return;
        // This is a static setting shared by all stores, so TearDown has to put 30000 back for
        // later tests.
        CDBDataADO::SetOpenRetryWait(1);
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(30);
        pConfiguration->SetName(u"Surveys");
        pConfiguration->SetConnectionString(StoreConnectString());
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        // This must come before AddSurvey, which expects to find a state as soon as the survey has
        // been added.
        surveystate::InstallStateFactory();
    }
    void TearDown() override
    {
        // Google Test runs TearDown even after a failed or skipped SetUp, so these steps may meet
        // things that were never registered. Surveys go before the configurations they refer to by
        // id, and the base comes last, in reverse of SetUp.
        CSurveyTask::SetStateFactory(nullptr);
        EraseSurveys();
        CDatabaseConnectionConfiguration::EraseAll();
        CDBDataADO::SetOpenRetryWait(30000);
        CAdoCatalogTest::TearDown();
    }

    CString StoreConnectString() const
    {
        // The stores use unqualified table names. On PostgreSQL each new connection therefore sets
        // its search path to the test's schema first, then public. The braces keep the whole
        // statement one value of the connection string.
        CString strConnect = m_strConnect;
        if (m_bPg) strConnect += u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        return strConnect;
    }

    // The survey with its interview storage and connection configuration, and a questionnaire of that
    // version in its state (none for 0).
    std::shared_ptr<CSurveyTaskState> AddSurvey(int nStorage, LONG nVersion = QUESTIONNAIRE_VERSION_EXTENDED, LONG nConfiguration = 30)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Survey 12");
        pSurvey->SetInterviewStorage(nStorage);
        pSurvey->SetDatabaseConnectionConfigurationId(nConfiguration);
        EXPECT_TRUE(CSurveyTask::Add(pSurvey, true));
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The result
        // can thus be null, and the caller has to check it.
        auto pState = CSurveyTaskState::Find(kSurveyId);
        EXPECT_NE(pState, nullptr);
        if (pState && nVersion) {
            auto pQuestionnaire = std::make_shared<CQuestionnaire>();
            pQuestionnaire->m_nVersion = nVersion;
            pState->SetQuestionnaire(pQuestionnaire);
        }
        return pState;
    }
    void EraseSurveys()
    {
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
    // Changes the registered survey.
    template <class F>
    void ChangeSurvey(F&& fnChange)
    {
        ChangeRegisteredSurvey(kSurveyId, std::forward<F>(fnChange));
    }

    // Storage 1 selects one pair of names; every other value falls to the second pair.
    static const char16_t* InterviewTable(int nStorage) { return nStorage == 1 ? u"Responses1" : u"Interviews"; }
    static const char16_t* AgentColumn(int nStorage) { return nStorage == 1 ? u"CodeEnqueteur" : u"AgentId"; }

    void CreateInterviewTable(int nStorage)
    {
        // Remembered so that Insert and DropInterviewTable address the table made here. Creating a
        // second layout redirects both to the newer table.
        m_nStorage = nStorage;
        // Insert names no columns, so its bind positions depend on this column order; change both
        // together.
        m_pConn->Execute(u"CREATE TABLE " + Q(InterviewTable(nStorage)) + u" (" + Q(u"InterviewID") + u" " + Type(DbColumnType::Int) +
                         u" NOT NULL PRIMARY KEY, " + Q(u"Completed") + u" " + Type(DbColumnType::Bit) + u", " + Q(u"Seed") + u" " +
                         Type(DbColumnType::Int) + u", " + Q(AgentColumn(nStorage)) + u" " + Type(DbColumnType::Int) + u", " +
                         Q(u"StartInterviewUTC") + u" " + Type(DbColumnType::DateTime) + u", " + Q(u"EndInterviewUTC") + u" " +
                         Type(DbColumnType::DateTime) + u", " + Q(u"LastResult") + u" " + Type(DbColumnType::Int) + u", " + Q(u"Guid") +
                         u" " + Type(DbColumnType::Text) + u", " + Q(u"QuotaCategory") + u" " + Type(DbColumnType::Blob) + u", " +
                         Q(u"ListId") + u" " + Type(DbColumnType::Int) + u", " + Q(u"PanelId") + u" " + Type(DbColumnType::Int) + u")");
    }
    void DropInterviewTable() { m_pConn->Execute(Dialect().DropTableIfExists(InterviewTable(m_nStorage))); }

    // One interview row. Optionals without a value, an empty strGuid and an empty category are
    // written as NULL, so a test sets just the columns it cares about.
    struct SRow {
        LONG nId = 0;
        std::optional<bool> bCompleted;
        std::optional<LONG> nSeed, nAgent;
        COleDateTime odtStart = NullTime(), odtEnd = NullTime();
        std::optional<LONG> nLastResult;
        CString strGuid;
        std::vector<BYTE> category;
        std::optional<LONG> nListId, nPanelId;
    };
    static COleDateTime NullTime()
    {
        COleDateTime odt;
        odt.SetStatus(COleDateTime::null);
        return odt;
    }
    void Insert(const SRow& row)
    {
        // Bind positions count from zero: 0 is InterviewID and 10 is PanelId, which makes the
        // eleven placeholders.
        auto pInsert = m_pConn->Prepare(u"INSERT INTO " + Q(InterviewTable(m_nStorage)) + u" VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        const auto bindLong = [&](int i, const std::optional<LONG>& n) {
            if (n) pInsert->BindInt(i, *n);
            else pInsert->BindNull(i);
        };
        pInsert->BindInt(0, row.nId);
        if (row.bCompleted) pInsert->BindInt(1, *row.bCompleted ? 1 : 0);
        else pInsert->BindNull(1);
        bindLong(2, row.nSeed);
        bindLong(3, row.nAgent);
        pInsert->BindDateTime(4, row.odtStart);
        pInsert->BindDateTime(5, row.odtEnd);
        bindLong(6, row.nLastResult);
        if (row.strGuid.IsEmpty()) pInsert->BindNull(7);
        else pInsert->BindText(7, row.strGuid.str());
        if (row.category.empty()) pInsert->BindNull(8);
        else pInsert->BindBlob(8, row.category.data(), row.category.size());
        bindLong(9, row.nListId);
        bindLong(10, row.nPanelId);
        pInsert->Execute();
    }
    // Interviews 1..n, completed when even, seed 100 + id.
    void InsertNumbered(LONG nCount)
    {
        // One transaction spares a commit per row. InsertNumbered(3) writes ids 1, 2 and 3 with
        // seeds 101, 102 and 103, and just 2 is completed.
        m_pConn->BeginTrans();
        for (LONG n = 1; n <= nCount; ++n) {
            SRow row;
            row.nId = n;
            row.bCompleted = n % 2 == 0;
            row.nSeed = 100 + n;
            Insert(row);
        }
        m_pConn->CommitTrans();
    }

    int m_nStorage = 2;
};
