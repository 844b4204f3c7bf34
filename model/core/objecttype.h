// Object-type codes: the short code every persistent object carries, which travels in the socket
// protocols and is stored in fields such as a job link's ObjectType, so the values are fixed. Code that
// knows only a code and ids reaches the kind's registry (or its filtered view) through the shared
// application's GetObjectIds; each kind's id query is made known once at start-up with
// SetObjectIdsSource, since the kinds live in libraries above this one.
#pragma once

#include <vector>

#include "platform/clist.h"
#include "platform/types.h"

enum class EObjectType : SHORT {
    None = -1,
    OutboundGroup = 0,
    InboundGroup = 1,
    Agent = 2,
    Location = 3,
    Restriction = 4,
    Project = 5,
    Route = 6,
    Task = 7,
    EmailBox = 8,
    Web = 9,
    ContactList = 10,
    Skill = 11,
    Alarm = 12,
    Recording = 13,
    InboundNumber = 14,
    Pause = 17,
    Module = 18,
    GeneralSetting = 24,
    BlackList = 25,
    SLA = 26,
    PredefinedMessage = 27,
    CapiGroup = 29,
    Report = 30,
    ReportFieldType = 31,
    CodingGroup = 33,
    AgentSetting = 34,
    TimezoneMatchingSet = 36,
    VocatraSetting = 37,
    SpeechKeywordGroup = 38,
    JobLink = 40,
    SpeechJobLink = 41,
    WebConnection = 42,
    JobSchedule = 43,
    DatabaseConnectionConfiguration = 44,
    SurveyTask = 71,
    VBScriptTask = 72,
    VxScriptTask = 73,
    Job = 100,
    SpeechJob = 101,
    ContactListJobEmail = 110,
    ContactListJobUpdateData = 111,
    ContactListJobSwitchContactMode = 112,
    Annotation = 1000,
};

// The short code of a type, as the rights tables and the protocols carry it.
constexpr SHORT ObjectTypeCode(EObjectType nType)
{
    return static_cast<SHORT>(nType);
}

namespace objecttype {
// A kind's id query: the registry's or view's GetIds.
using PFNGETIDS = void (*)(CList<LONG, LONG>& listIds, bool bIncludeDeleted);

// The code's name as in EObjectType ("SurveyTask"), or null for an unknown code.
LPCTSTR GetName(SHORT nObjectType);
// Whether GetObjectIds serves the code.
bool IsListed(SHORT nObjectType);
// Makes a kind's id query known; false (and nothing set) for a code that GetObjectIds does not serve.
bool SetObjectIdsSource(EObjectType nObjectType, PFNGETIDS pfnGetIds);
// The class-level id query of a registry or view binding, for SetObjectIdsSource.
template <class Binding>
void GetIdsOf(CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    Binding::GetIds(listIds, bIncludeDeleted);
}
// The ids of the code's kind in the registry's order; an unknown or unlisted code leaves the list as it
// was (a debug assertion). Time-zone matching sets are never listed with the deleted ones.
void GetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted);
// The same without the assertion, for code that also runs before a kind is made known (or in a build
// without the kind): false, and the list as it was, while the code has no id query.
bool TryGetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted);
// The ids of the code's kind in ascending order, replacing the vector's content; false (vector empty)
// while the code has no id query.
bool TryGetSortedObjectIds(SHORT nObjectType, std::vector<LONG>& vecIds, bool bIncludeDeleted);
}  // namespace objecttype
