/*
 * Runs the statistics requests against a CStatDb and checks which store operation each one reaches
 * and what comes back. MakeDb puts a scripted store behind the facade. Store and test share one
 * CStoreState, so a test sets the answer before Execute and reads the recorded arguments after it.
 * The import request also has to put a heading with the file name before the store's error text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "server/stats/querystatistics.h"
#include "server/stats/statdb.h"
#include "server/stats/statstorebase.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace querystatisticstest {

namespace {

// The store writes the first three fields; m_strErrors and m_nStatus are its scripted answer to an
// import.
struct CStoreState {
    int m_nJobUpdates = 0;
    size_t m_nIds = 0;
    CString m_strFolder;
    CString m_strErrors;
    SHORT m_nStatus = 0;
};

// The requests run on the writer thread's facade; this store behind it answers as scripted.
class CTestStore : public CStatStoreBase {
public:
    explicit CTestStore(CStoreState& state) : m_state(state) {}
    bool UpdateJobInstance(std::shared_ptr<CJobInstance>) override { return ++m_state.m_nJobUpdates, true; }
    bool UpdateRecordingProcessingStatus(std::shared_ptr<CRecordingProcessingStatus>) override { return false; }
    bool ImportStatisticsFromXml(const XDoc*, const std::map<CString, LONG>& mapIds, const CString& strFolder,
                                 CString& strErrors, SHORT& nImportStatus) override
    {
        m_state.m_nIds = mapIds.size();
        m_state.m_strFolder = strFolder;
        strErrors = m_state.m_strErrors;
        nImportStatus = m_state.m_nStatus;
        return m_state.m_nStatus == 0;
    }

private:
    // A reference, because the store itself moves into the CStatDb: the state has to be declared
    // before the database and outlive it.
    CStoreState& m_state;
};

CStatDb MakeDb(CStoreState& state) { return CStatDb(std::make_unique<CTestStore>(state)); }

TEST(QueryStatistics, ImportErrorsGetAHeadingNamingTheFile)
{
    struct Case {
        const char16_t* pszStoreErrors;
        SHORT nStatus;
        const char16_t* pszExpected;
    };
    // With status 2, Execute returns false, the status is passed on as 2, and the store's line
    // follows the heading unchanged.
    const Case cases[] = {
        {u"", 0, u""},  // no remark, no heading
        {u"Agent 7 unknown\r\n", 1, u"Errors found in calls.xml during statistics import:\r\nAgent 7 unknown\r\n"},
        {u"Call 12 already imported\r\n", 2,
         u"Errors found in calls.xml during statistics import:\r\nCall 12 already imported\r\n"},
    };
    for (const Case& c : cases) {
        CStoreState store;
        store.m_strErrors = c.pszStoreErrors;
        store.m_nStatus = c.nStatus;
        CStatDb db = MakeDb(store);
        CQelQueryStatisticsImportStatisticsFromXml query;
        (*query.m_pIdMap)[CString(u"Agent:7")] = 70;
        query.m_strFolder = u"/tmp/import";
        query.m_strFileName = u"calls.xml";
        EXPECT_EQ(c.nStatus == 0, query.Execute(db));
        EXPECT_EQ(CString(c.pszExpected), query.m_strErrors);
        EXPECT_EQ(c.nStatus, query.m_nImportStatus);
        EXPECT_EQ(1u, store.m_nIds);
        EXPECT_EQ(CString(u"/tmp/import"), store.m_strFolder);
    }
}

TEST(QueryStatistics, EachRequestKnowsItsTypeAndRunsItsOwnStoreOperation)
{
    CStoreState store;
    CStatDb db = MakeDb(store);
    CQelQueryStatisticsUpdateJobInstance job;
    CQelQueryStatisticsUpdateRecordingProcessingStatus recording;
    CQelQueryStatisticsImportStatisticsFromXml import;
    EXPECT_EQ(2, job.GetType());
    EXPECT_EQ(3, recording.GetType());
    EXPECT_EQ(4, import.GetType());
    EXPECT_EQ(-1, job.m_nRequesterId);
    EXPECT_EQ(-1, job.m_nScheduleId);
    EXPECT_FALSE(job.m_bNotify);
    // No import has run yet; -1 differs from the statuses 0, 1 and 2 scripted above.
    EXPECT_EQ(-1, import.m_nImportStatus);
    EXPECT_TRUE(job.Execute(db));
    EXPECT_EQ(1, store.m_nJobUpdates);
    // The store's refusal has to come through as the request's own result.
    EXPECT_FALSE(recording.Execute(db));
}

}  // namespace

}  // namespace querystatisticstest
