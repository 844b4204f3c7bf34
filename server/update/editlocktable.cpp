/*
 * Holds the fixed tables behind the edit locks and the four lookups that read them. A lock request
 * finds its kind by code, gets through that kind's function pointers the object or default object
 * to lock, and picks the rights to ask for by lock mode. Alarm codes and setting ids have tables
 * of their own, which name the kind that guards an alarm and the settings that count as logging
 * settings. The tables are constant and the lookups change nothing, so no call order is needed and
 * threads may share them. The work of locking itself is the caller's.
 */
#include "server/update/editlocktable.h"

#include <algorithm>
#include <iterator>

#include "model/agents/agent.h"
#include "model/agents/pause.h"
#include "model/alarms/alarm.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/recording.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/lists/contactlist.h"
#include "model/messages/predefinedmessage.h"
#include "model/reports/report.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"

namespace editlock {
namespace {

// Gives the registry getter of a class the one-argument form that PFNGETOBJECT needs, and converts
// the result to a pointer to the common base. That conversion needs the full class definition, so
// a new kind also needs its model header included above.
template <class Binding>
std::shared_ptr<const CQelObject> ObjectOf(LONG nId)
{
    return Binding::GetObject(nId, false);
}

template <class Binding>
std::shared_ptr<const CQelObject> DefaultOf()
{
    return Binding::GetDefaultObject();
}

// A kind kept in a registry, with its default object.
template <class Binding>
constexpr CLockKind Kind(EObjectType nType, EPath nPath = EPath::Object)
{
    // The enum class has no implicit conversion to SHORT, hence the cast. Naming DefaultOf here
    // makes the compiler require a GetDefaultObject in the class; a class that lacks one has to
    // use KindWithoutDefault.
    return {static_cast<SHORT>(nType), nPath, &ObjectOf<Binding>, &DefaultOf<Binding>};
}
// A kind kept in a registry that has no default object here.
template <class Binding>
constexpr CLockKind KindWithoutDefault(EObjectType nType, EPath nPath = EPath::Object)
{
    return {static_cast<SHORT>(nType), nPath, &ObjectOf<Binding>, nullptr};
}
// A row with both pointers null, for kinds whose path finds its target without a registry. Code
// that walks a kind must test each pointer before calling through it.
constexpr CLockKind Held(EObjectType nType, EPath nPath)
{
    return {static_cast<SHORT>(nType), nPath, nullptr, nullptr};
}

// In ascending code order.
const CLockKind s_kinds[] = {
    Kind<COutboundGroup>(EObjectType::OutboundGroup),
    Kind<CInboundGroup>(EObjectType::InboundGroup),
    Kind<CAgent>(EObjectType::Agent),
    Kind<CRestriction>(EObjectType::Restriction),
    Kind<CProject>(EObjectType::Project),
    Kind<CRoute>(EObjectType::Route),
    KindWithoutDefault<CTasks>(EObjectType::Task, EPath::Task),
    Kind<CEmailBox>(EObjectType::EmailBox),
    Kind<CWeb>(EObjectType::Web),
    Kind<CContactList>(EObjectType::ContactList, EPath::ContactList),
    Kind<CSkill>(EObjectType::Skill),
    Kind<CAlarm>(EObjectType::Alarm, EPath::Alarm),
    Kind<CRecording>(EObjectType::Recording),
    Kind<CInboundNumber>(EObjectType::InboundNumber),
    Held(static_cast<EObjectType>(16), EPath::AlarmOptions),
    KindWithoutDefault<CPause>(EObjectType::Pause, EPath::Pause),
    KindWithoutDefault<CModule>(EObjectType::Module),
    KindWithoutDefault<CGeneralSetting>(EObjectType::GeneralSetting, EPath::GeneralSetting),
    Held(EObjectType::BlackList, EPath::ApplicationHolder),
    Kind<CSLA>(EObjectType::SLA),
    KindWithoutDefault<CPredefinedMessage>(EObjectType::PredefinedMessage, EPath::PredefinedMessage),
    Held(static_cast<EObjectType>(28), EPath::ApplicationHolder),
    Kind<CCapiGroup>(EObjectType::CapiGroup),
    Kind<CReport>(EObjectType::Report),
    Kind<CCodingGroup>(EObjectType::CodingGroup),
    Kind<CTimezoneMatchingSet>(EObjectType::TimezoneMatchingSet),
    Kind<CSpeechKeywordGroup>(EObjectType::SpeechKeywordGroup),
    Kind<CJobLinks>(EObjectType::JobLink),
    Kind<CSpeechJobLink>(EObjectType::SpeechJobLink),
    Kind<CJobSchedule>(EObjectType::JobSchedule),
    KindWithoutDefault<CDatabaseConnectionConfiguration>(EObjectType::DatabaseConnectionConfiguration),
    Kind<CSurveyTask>(EObjectType::SurveyTask, EPath::Task),
    Kind<CVBScriptTask>(EObjectType::VBScriptTask),
    Kind<CVxScriptTask>(EObjectType::VxScriptTask),
    Kind<CSpeechJob>(EObjectType::SpeechJob),
    Kind<CContactListJobEmail>(EObjectType::ContactListJobEmail),
    Kind<CContactListJobUpdateData>(EObjectType::ContactListJobUpdateData),
    Kind<CContactListJobSwitchContactMode>(EObjectType::ContactListJobSwitchContactMode),
};

// The position of a row must equal its nMode, because GetModeRule indexes the table and does not
// compare the field. Example: mode 2 on an existing object asks for Edit; when that is refused,
// the answer is 112 if View holds and 111 if it does not. Mode 3 refuses a new object with 112
// whatever the rights.
const CModeRule s_modes[] = {
    // mode, existing object, its fallback, its refusal, new object, its fallback, its refusal
    {0, ERight::View, ERight::None, 111, ERight::DefaultView, ERight::None, 111},
    {1, ERight::Edit, ERight::None, 112, ERight::DefaultEdit, ERight::None, 112},
    {2, ERight::Edit, ERight::View, 112, ERight::DefaultEdit, ERight::DefaultView, 112},
    {3, ERight::Delete, ERight::None, 112, ERight::Refused, ERight::None, 112},
    {4, ERight::None, ERight::None, 0, ERight::None, ERight::None, 0},
};

// Both ends belong to the range, so a single code is written with nFirst equal to nLast, as in {6,
// 6, 2}.
struct CAlarmRange {
    LONG nFirst;
    LONG nLast;
    SHORT nObjectType;
};
// The rows are grouped by object type, not sorted by code. No two ranges overlap, so their order
// does not affect the result; a new range has to keep it that way, since the first match wins. The
// rows with -1 give the same answer as a code without a row.
const CAlarmRange s_alarmRanges[] = {
    {1, 4, 2}, {6, 6, 2}, {14, 14, 2}, {101, 109, 2}, {801, 807, 2},
    {8, 12, 1}, {208, 212, 1},
    {311, 312, 0},
    {401, 404, 14}, {410, 410, 14}, {413, 413, 14},
    {501, 503, 8},
    {50, 59, -1}, {80, 84, -1}, {90, 91, -1}, {93, 95, -1}, {601, 601, -1}, {701, 701, -1}, {750, 750, -1},
};

const LONG s_loggingSettings[] = {15,  30,  31,  32,  33,  102, 103, 114, 115, 152,
                                  153, 162, 163, 172, 173, 182, 183, 192, 193, 804};

}  // namespace

// Compares the whole code, so the caller must take off the NEW_OBJECT bit first: 0x107 is looked
// up as 263, not as 7. The result points into the static table, stays valid while the program runs
// and must not be freed.
const CLockKind* FindLockKind(SHORT nCode)
{
    auto it = std::find_if(std::begin(s_kinds), std::end(s_kinds),
                           [nCode](const CLockKind& kind) { return kind.nCode == nCode; });
    return it != std::end(s_kinds) ? &*it : nullptr;
}

const CModeRule& GetModeRule(int nMode)
{
    // Clamping keeps the index inside the five rows: 7 becomes 4, which asks for no right, and -1
    // becomes 0, which asks for View. A sixth mode needs both a new row and a higher upper bound
    // here.
    return s_modes[std::clamp(nMode, 0, 4)];
}

// Scans the ranges in turn. Code 9 falls into 8 to 12 and gives 1; code 7 lies in a gap between
// ranges and gives -1.
SHORT GetAlarmObjectType(LONG nAlarmCode)
{
    for (const CAlarmRange& range : s_alarmRanges) {
        if (nAlarmCode >= range.nFirst && nAlarmCode <= range.nLast)
            return range.nObjectType;
    }
    return -1;
}

bool IsLoggingSetting(LONG nSettingId)
{
    // A linear search, so the ascending order of the ids is for the reader and not a condition for
    // a right answer.
    return std::find(std::begin(s_loggingSettings), std::end(s_loggingSettings), nSettingId) !=
           std::end(s_loggingSettings);
}

}  // namespace editlock
