// The fixture of the job tests: the configuration-table fixture, with the job, job-link, schedule and
// keyword-group registries emptied after each test.
#pragma once

#include <string>

#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/jobs/speechkeywordgroup.h"
#include "server/configdb/objectgroupids.h"
#include "server/tests/configtablestestenv.h"

class CConfigJobsTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        for (auto pfnClear : {&CSpeechJob::EraseAll, &CContactListJobEmail::EraseAll, &CContactListJobUpdateData::EraseAll,
                              &CContactListJobSwitchContactMode::EraseAll, &CSpeechJobLink::EraseAll})
            pfnClear(false);
        CJobs::EraseAll();
        CJobLinks::EraseAll();
        CJobSchedule::EraseAll();
        CSpeechKeywordGroup::EraseAll();
        CSpeechJob::SetDefaultObject(nullptr);
        CSpeechKeywordGroup::SetDefaultObject(nullptr);
        CObjectGroupIds::Reset();
        CConfigTablesTest::TearDown();
    }

    static CString Num(long long n) { return CString::FromUtf8(std::to_string(n)); }
    // The number of rows a WHERE clause of the table selects.
    int64_t Count(const char16_t* pszTable, const CString& strWhere = CString())
    {
        return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"]" + (strWhere.IsEmpty() ? CString() : CString(u" WHERE ") + strWhere));
    }
    // A [Jobs] row of a type named "Job <Id>", as another program or an older version left it.
    void InsertJobRow(LONG nId, LONG nType, bool bDeleted = false)
    {
        Exec(CString(u"INSERT INTO [Jobs] ([JobID], [Name], [Deleted], [Type]) VALUES (") + Num(nId) + u", 'Job " + Num(nId) + u"', " +
             Num(bDeleted ? 1 : 0) + u", " + Num(nType) + u")");
    }
};
