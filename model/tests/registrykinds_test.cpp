// The registries of the kinds that have one of their own, one row per kind (kindstestutil.h says what
// each row runs), and what each kind promises the registries about its validation and sharing.
#include <gtest/gtest.h>

#include <iterator>

#include "kindstestutil.h"
#include "model/alarms/alarm.h"
#include "xmltestutil.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace registrykindstest {

using namespace kindstest;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

// All three template arguments of Exercise are one class in each row, since these kinds are
// stored, looked up and created as themselves; the view kinds differ there, as in CTask, CTasks,
// CSurveyTask. The second flag says whether names clash: it is false for Recording, AgentSetting,
// GeneralSetting and MessageHeader, the same kinds promised as EClash::Never below, so a change of
// rule has to be made in both places. Rows with -1 as the code have no EObjectType to pass.
const CKindRow kKinds[] = {
    {"BlackList", ObjectTypeCode(EObjectType::BlackList), false, true, &Exercise<CBlackList, CBlackList, CBlackList>},
    {"JobSchedule", ObjectTypeCode(EObjectType::JobSchedule), true, true,
     &Exercise<CJobSchedule, CJobSchedule, CJobSchedule>},
    {"PredefinedMessage", ObjectTypeCode(EObjectType::PredefinedMessage), false, true,
     &Exercise<CPredefinedMessage, CPredefinedMessage, CPredefinedMessage>},
    {"Project", ObjectTypeCode(EObjectType::Project), true, true, &Exercise<CProject, CProject, CProject>},
    {"Recording", ObjectTypeCode(EObjectType::Recording), false, false, &Exercise<CRecording, CRecording, CRecording>},
    {"Report", ObjectTypeCode(EObjectType::Report), true, true, &Exercise<CReport, CReport, CReport>},
    {"ReportFieldType", ObjectTypeCode(EObjectType::ReportFieldType), false, true,
     &Exercise<CReportFieldType, CReportFieldType, CReportFieldType>},
    {"Route", ObjectTypeCode(EObjectType::Route), false, true, &Exercise<CRoute, CRoute, CRoute>},
    {"SLA", ObjectTypeCode(EObjectType::SLA), false, true, &Exercise<CSLA, CSLA, CSLA>},
    {"SpeechKeywordGroup", ObjectTypeCode(EObjectType::SpeechKeywordGroup), false, true,
     &Exercise<CSpeechKeywordGroup, CSpeechKeywordGroup, CSpeechKeywordGroup>},
    {"Web", ObjectTypeCode(EObjectType::Web), false, true, &Exercise<CWeb, CWeb, CWeb>},
    {"Workspace", -1, false, true, &Exercise<CWorkspace, CWorkspace, CWorkspace>},
    // Settings are known by their Id alone: their names never clash.
    {"AgentSetting", ObjectTypeCode(EObjectType::AgentSetting), false, false,
     &Exercise<CAgentSetting, CAgentSetting, CAgentSetting>},
    {"GeneralSetting", ObjectTypeCode(EObjectType::GeneralSetting), false, false,
     &Exercise<CGeneralSetting, CGeneralSetting, CGeneralSetting>},
    {"CallResultTemplate", -1, false, true, &Exercise<CCallResultTemplate, CCallResultTemplate, CCallResultTemplate>},
    {"MessageHeader", -1, false, false, &Exercise<CMessageHeader, CMessageHeader, CMessageHeader>},
    {"TimezoneMatchingSet", ObjectTypeCode(EObjectType::TimezoneMatchingSet), false, true,
     &Exercise<CTimezoneMatchingSet, CTimezoneMatchingSet, CTimezoneMatchingSet>},
    {"DatabaseConnectionConfiguration", ObjectTypeCode(EObjectType::DatabaseConnectionConfiguration), false, true,
     &Exercise<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>},
    {"Location", ObjectTypeCode(EObjectType::Location), true, true, &Exercise<CLocation, CLocation, CLocation>, 0, 1},
    {"Module", ObjectTypeCode(EObjectType::Module), false, true, &Exercise<CModule, CModule, CModule>},
    {"Restriction", ObjectTypeCode(EObjectType::Restriction), false, true,
     &Exercise<CRestriction, CRestriction, CRestriction>},
    {"OutboundGroup", ObjectTypeCode(EObjectType::OutboundGroup), true, true,
     &Exercise<COutboundGroup, COutboundGroup, COutboundGroup>},
    {"InboundGroup", ObjectTypeCode(EObjectType::InboundGroup), true, true,
     &Exercise<CInboundGroup, CInboundGroup, CInboundGroup>},
    {"CapiGroup", ObjectTypeCode(EObjectType::CapiGroup), true, true, &Exercise<CCapiGroup, CCapiGroup, CCapiGroup>},
    {"CodingGroup", ObjectTypeCode(EObjectType::CodingGroup), true, true,
     &Exercise<CCodingGroup, CCodingGroup, CCodingGroup>},
    {"Skill", ObjectTypeCode(EObjectType::Skill), false, true, &Exercise<CSkill, CSkill, CSkill>},
};

// What the registries may assume of each kind's ValidateAgainst and SharesNothingWith (clashrule.h): a
// kind that changes its rule must change its promise, which these lines then show.
using lfobjectmap::ClashRuleOf;
using lfobjectmap::EClash;
using lfobjectmap::EShare;
using lfobjectmap::ShareRuleOf;
// Agents clash by account as well as by name, ignoring case: beside a stored Ann, "ann" is refused
// with error 601, and beside DOMAIN\bob, "domain\BOB" with 602. Promising NameOnly here would let
// the registry look at bearers of the name alone and miss the second clash.
static_assert(ClashRuleOf<CAgent>() == EClash::NameOrKey);
// A derived kind is checked beside its base because the promise does not survive an override: a
// class that overrides ValidateAgainst without declaring its own kClash gets EClash::Unknown, and
// its registry then has to ask the stored objects one by one.
static_assert(ClashRuleOf<CTask>() == EClash::NameOnly && ClashRuleOf<CVxScriptTask>() == EClash::NameOnly);
static_assert(ClashRuleOf<CJob>() == EClash::NameOnly && ClashRuleOf<CSpeechJob>() == EClash::NameOnly);
static_assert(ClashRuleOf<CJobLink>() == EClash::NameOnly && ClashRuleOf<CJobSchedule>() == EClash::NameOnly);
// NameOnly lets Add ask just the stored bearers of the new object's name: with 2000 differently
// named objects stored, a clashing newcomer costs one question instead of 2000.
static_assert(ClashRuleOf<CSpeechKeywordGroup>() == EClash::NameOnly);
static_assert(ClashRuleOf<CReportFieldType>() == EClash::NameOnly);
static_assert(ClashRuleOf<CCallResultTemplate>() == EClash::NameOnly);
static_assert(ClashRuleOf<CProject>() == EClash::NameOnly && ClashRuleOf<CWeb>() == EClash::NameOnly);
// Never means that equal names are accepted, so two recordings called "call.wav" can be stored
// under Ids 1 and 2.
static_assert(ClashRuleOf<CRecording>() == EClash::Never && ClashRuleOf<CMessageHeader>() == EClash::Never);
static_assert(ClashRuleOf<CGeneralSetting>() == EClash::Never && ClashRuleOf<CAgentSetting>() == EClash::Never);
static_assert(ClashRuleOf<CLocation>() == EClash::NameOnly && ClashRuleOf<CSkill>() == EClash::NameOnly);
static_assert(ClashRuleOf<CModule>() == EClash::NameOnly && ClashRuleOf<CRestriction>() == EClash::NameOnly);
static_assert(ClashRuleOf<COutboundGroup>() == EClash::NameOnly && ClashRuleOf<CInboundGroup>() == EClash::NameOnly);
static_assert(ClashRuleOf<CCapiGroup>() == EClash::NameOnly && ClashRuleOf<CCodingGroup>() == EClash::NameOnly);
// Alarms have no row in kKinds, so this line is the only check of them here.
static_assert(ClashRuleOf<CAlarm>() == EClash::Never);
// Versions of these kinds can share a lock token and run-time state, so a copy filed under a
// second Id must be found through either of them.
static_assert(ShareRuleOf<CAgent>() == EShare::TokenAndState && ShareRuleOf<CTask>() == EShare::TokenAndState);
// Value kinds have no token, so sharing is not looked for. The very same instance stored under a
// second key is still reported, as when a template filed under Id 4 is changed to Id 9 and added
// again.
static_assert(ShareRuleOf<CCallResultTemplate>() == EShare::Never && ShareRuleOf<CMessageHeader>() == EShare::Never);

class RegistryKindsTest : public CKindsTest {};

TEST_F(RegistryKindsTest, EveryKindIsAddedFoundReplacedErasedAndReportedAlike)
{
    ExerciseKinds(std::begin(kKinds), std::end(kKinds), m_app);
    // The expected count is worked out from the rows, so a new row needs no change here. It must
    // be compared after the run above, which raises the assertions.
    EXPECT_EQ(AssertsInDebug(ExpectedAsserts(std::begin(kKinds), std::end(kKinds))), g_nAsserts);
}

}  // namespace

}  // namespace registrykindstest
