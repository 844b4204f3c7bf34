// The kinds kept in filtered views and the base kinds of views (agents, tasks, jobs, job links), one row
// per kind (kindstestutil.h says what each row runs).
#include <gtest/gtest.h>

#include <iterator>

#include "kindstestutil.h"
#include "xmltestutil.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace registryviewkindstest {

using namespace kindstest;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

const CKindRow kViewKinds[] = {
    {"Agent", ObjectTypeCode(EObjectType::Agent), true, true, &Exercise<CAgent, CAgent, CAgent>},
    {"Agent", ObjectTypeCode(EObjectType::Agent), true, true, &Exercise<CAgent, CSupervisors, CAgent>},
    {"Task", ObjectTypeCode(EObjectType::SurveyTask), true, true, &Exercise<CTask, CTasks, CSurveyTask>},
    {"SurveyTask", ObjectTypeCode(EObjectType::SurveyTask), true, true,
     &Exercise<CSurveyTask, CSurveyTask, CSurveyTask>},
    {"VBScriptTask", ObjectTypeCode(EObjectType::VBScriptTask), true, true,
     &Exercise<CVBScriptTask, CVBScriptTask, CVBScriptTask>, -1},
    {"VxScriptTask", ObjectTypeCode(EObjectType::VxScriptTask), true, true,
     &Exercise<CVxScriptTask, CVxScriptTask, CVxScriptTask>, -2},
    {"Job", ObjectTypeCode(EObjectType::ContactListJobEmail), false, true,
     &Exercise<CJob, CJobs, CContactListJobEmail>},
    {"SpeechJob", ObjectTypeCode(EObjectType::SpeechJob), false, true, &Exercise<CSpeechJob, CSpeechJob, CSpeechJob>},
    {"ContactListJobEmail", ObjectTypeCode(EObjectType::ContactListJobEmail), false, true,
     &Exercise<CContactListJobEmail, CContactListJobEmail, CContactListJobEmail>},
    {"ContactListJobSwitchContactMode", ObjectTypeCode(EObjectType::ContactListJobSwitchContactMode), false, true,
     &Exercise<CContactListJobSwitchContactMode, CContactListJobSwitchContactMode, CContactListJobSwitchContactMode>},
    {"ContactListJobUpdateData", ObjectTypeCode(EObjectType::ContactListJobUpdateData), false, true,
     &Exercise<CContactListJobUpdateData, CContactListJobUpdateData, CContactListJobUpdateData>},
    {"JobLink", ObjectTypeCode(EObjectType::JobLink), true, true, &Exercise<CJobLink, CJobLinks, CJobLink>},
    {"SpeechJobLink", ObjectTypeCode(EObjectType::SpeechJobLink), true, true,
     &Exercise<CSpeechJobLink, CSpeechJobLink, CSpeechJobLink>, -1},
};

class RegistryViewKindsTest : public CKindsTest {};

TEST_F(RegistryViewKindsTest, EveryKindIsAddedFoundReplacedErasedAndReportedAlike)
{
    ExerciseKinds(std::begin(kViewKinds), std::end(kViewKinds), m_app);
    // One debug assertion per row: the give-up of the failing save.
    EXPECT_EQ(AssertsInDebug(static_cast<int>(std::size(kViewKinds))), g_nAsserts);
}

}  // namespace

}  // namespace registryviewkindstest
