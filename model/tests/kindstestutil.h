// Helpers of the registry-kind tests: a check-build application, emptying every registry of the kinds,
// and objects of any kind with an Id and a name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "model/LFObjectMap.h"
#include "model/agent.h"
#include "model/agentsetting.h"
#include "model/blacklist.h"
#include "model/callresulttemplate.h"
#include "model/contactlistjobemail.h"
#include "model/contactlistjobswitchcontactmode.h"
#include "model/contactlistjobupdatedata.h"
#include "model/databaseconnectionconfiguration.h"
#include "model/generalsetting.h"
#include "model/job.h"
#include "model/joblink.h"
#include "model/jobschedule.h"
#include "model/messageheader.h"
#include "model/predefinedmessage.h"
#include "model/project.h"
#include "model/recording.h"
#include "model/report.h"
#include "model/reportfieldtype.h"
#include "model/route.h"
#include "model/sla.h"
#include "model/speechjob.h"
#include "model/speechjoblink.h"
#include "model/speechkeywordgroup.h"
#include "model/surveytask.h"
#include "model/task.h"
#include "model/timezonematchingset.h"
#include "model/vbscripttask.h"
#include "model/vxscripttask.h"
#include "model/web.h"
#include "model/workspace.h"
#include "testapp.h"
#include "xmltestutil.h"

namespace kindstest {


class CKindsApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return true; }
};

// Empties every registry and view of the table, views first (they reach their base registries).
inline void ClearAll()
{
    for (void (*pfnClear)(bool) : {&CSupervisors::EraseAll, &CVBScriptTask::EraseAll, &CSurveyTask::EraseAll,
                                   &CVxScriptTask::EraseAll, &CSpeechJob::EraseAll, &CContactListJobEmail::EraseAll,
                                   &CContactListJobSwitchContactMode::EraseAll, &CContactListJobUpdateData::EraseAll,
                                   &CSpeechJobLink::EraseAll})
        pfnClear(false);
    for (void (*pfnClear)() : {&CAgent::EraseAll, &CTasks::EraseAll, &CJobs::EraseAll, &CJobLinks::EraseAll,
                               &CBlackList::EraseAll, &CJobSchedule::EraseAll, &CPredefinedMessage::EraseAll,
                               &CProject::EraseAll, &CRecording::EraseAll, &CReport::EraseAll,
                               &CReportFieldType::EraseAll, &CRoute::EraseAll, &CSLA::EraseAll,
                               &CSpeechKeywordGroup::EraseAll, &CWeb::EraseAll, &CWorkspace::EraseAll,
                               &CAgentSetting::EraseAll, &CGeneralSetting::EraseAll, &CCallResultTemplate::EraseAll,
                               &CMessageHeader::EraseAll, &CTimezoneMatchingSet::EraseAll,
                               &CDatabaseConnectionConfiguration::EraseAll})
        pfnClear();
}

// Mail message headers have no name; every other kind has one.
template <class TKind>
constexpr bool kNamed = requires(TKind& object) { object.SetName(CString()); };

template <class TMake, class TObject>
std::shared_ptr<TObject> Make(LONG nId, const char16_t* pszName)
{
    auto pObject = std::make_shared<TMake>();
    lfobjectmap::SetIdOf(*pObject, nId);
    if constexpr (kNamed<TMake>)
        pObject->SetName(CString(pszName));
    if constexpr (std::is_same_v<TMake, CJobLink>)
        pObject->SetJobType(2);
    return pObject;
}

template <class TKind>
std::shared_ptr<TKind> Stored(LONG nId, const char16_t* pszName)
{
    auto pObject = Make<TKind, TKind>(nId, pszName);
    EXPECT_TRUE(TKind::Add(pObject, true)) << nId;
    return pObject;
}

template <class TObject>
std::vector<LONG> LoopIds(CLFObjectLoop<TObject>& loop)
{
    std::vector<LONG> vecIds;
    while (loop.HasNext())
        vecIds.push_back(loop.GetNextId());
    return vecIds;
}

// Every registry of the kinds empty before and after each test, in a check build.
class CKindsTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        ClearAll();
    }
    void TearDown() override
    {
        ClearAll();
        CAssertCounter::TearDown();
    }

    CKindsApp m_app;
};

}  // namespace kindstest
