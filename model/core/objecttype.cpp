/*
 * Maps object-type codes to their names and to the functions that list the ids of each kind. One
 * fixed table holds a row per code, and Find is the way into it for the lookups here. The id
 * queries start out null and are filled in through SetObjectIdsSource; until then a listed kind is
 * known by name but TryGetObjectIds answers false for it. The sorted and the asserting variants
 * both build on TryGetObjectIds, so the rules about which kinds are served live there.
 */
#include "model/core/objecttype.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/debug.h"

namespace objecttype {

namespace {

// None: the code has a name but no id query is accepted for it. NeverDeleted: it is listed, but
// the caller's wish to include deleted objects is overridden.
enum class EList { None, Listed, NeverDeleted };

// The query pointer is atomic so that one thread can set it while others look it up; the remaining
// members are not changed after initialization.
struct CKind {
    EObjectType nType;
    LPCTSTR pszName;
    EList nList;
    std::atomic<PFNGETIDS> pfnGetIds{nullptr};
};

// A new EObjectType value needs a row here, or it counts as unknown: no name, not listed, and no
// query can be set. The order of the rows does not matter, because the lookup compares codes and
// not positions.
CKind s_kinds[] = {
    {EObjectType::None, u"None", EList::None},
    {EObjectType::OutboundGroup, u"OutboundGroup", EList::Listed},
    {EObjectType::InboundGroup, u"InboundGroup", EList::Listed},
    {EObjectType::Agent, u"Agent", EList::Listed},
    {EObjectType::Location, u"Location", EList::Listed},
    {EObjectType::Restriction, u"Restriction", EList::Listed},
    {EObjectType::Project, u"Project", EList::Listed},
    {EObjectType::Route, u"Route", EList::Listed},
    {EObjectType::Task, u"Task", EList::Listed},
    {EObjectType::EmailBox, u"EmailBox", EList::Listed},
    {EObjectType::Web, u"Web", EList::Listed},
    {EObjectType::ContactList, u"ContactList", EList::Listed},
    {EObjectType::Skill, u"Skill", EList::Listed},
    {EObjectType::Alarm, u"Alarm", EList::None},
    {EObjectType::Recording, u"Recording", EList::None},
    {EObjectType::InboundNumber, u"InboundNumber", EList::Listed},
    {EObjectType::Pause, u"Pause", EList::Listed},
    {EObjectType::Module, u"Module", EList::Listed},
    {EObjectType::GeneralSetting, u"GeneralSetting", EList::Listed},
    {EObjectType::BlackList, u"BlackList", EList::None},
    {EObjectType::SLA, u"SLA", EList::Listed},
    {EObjectType::PredefinedMessage, u"PredefinedMessage", EList::None},
    {EObjectType::CapiGroup, u"CapiGroup", EList::Listed},
    {EObjectType::Report, u"Report", EList::Listed},
    {EObjectType::ReportFieldType, u"ReportFieldType", EList::None},
    {EObjectType::CodingGroup, u"CodingGroup", EList::Listed},
    {EObjectType::AgentSetting, u"AgentSetting", EList::None},
    {EObjectType::TimezoneMatchingSet, u"TimezoneMatchingSet", EList::NeverDeleted},
    {EObjectType::VocatraSetting, u"VocatraSetting", EList::None},
    {EObjectType::SpeechKeywordGroup, u"SpeechKeywordGroup", EList::Listed},
    {EObjectType::JobLink, u"JobLink", EList::Listed},
    {EObjectType::SpeechJobLink, u"SpeechJobLink", EList::Listed},
    {EObjectType::WebConnection, u"WebConnection", EList::Listed},
    {EObjectType::JobSchedule, u"JobSchedule", EList::Listed},
    {EObjectType::DatabaseConnectionConfiguration, u"DatabaseConnectionConfiguration", EList::Listed},
    {EObjectType::SurveyTask, u"SurveyTask", EList::Listed},
    {EObjectType::VBScriptTask, u"VBScriptTask", EList::Listed},
    {EObjectType::VxScriptTask, u"VxScriptTask", EList::Listed},
    {EObjectType::Job, u"Job", EList::Listed},
    {EObjectType::SpeechJob, u"SpeechJob", EList::Listed},
    {EObjectType::ContactListJobEmail, u"ContactListJobEmail", EList::Listed},
    {EObjectType::ContactListJobUpdateData, u"ContactListJobUpdateData", EList::Listed},
    {EObjectType::ContactListJobSwitchContactMode, u"ContactListJobSwitchContactMode", EList::Listed},
    {EObjectType::Annotation, u"Annotation", EList::None},
};

// Takes the raw code, since it may be a number that EObjectType does not define; 15, for example,
// matches no row and gives null.
CKind* Find(SHORT nObjectType)
{
    for (CKind& kind : s_kinds) {
        if (static_cast<SHORT>(kind.nType) == nObjectType)
            return &kind;
    }
    return nullptr;
}

}  // namespace

LPCTSTR GetName(SHORT nObjectType)
{
    // The code -1 has a row of its own and yields "None", so a null result means an unknown code
    // and not the None type.
    const CKind* pKind = Find(nObjectType);
    return pKind ? pKind->pszName : nullptr;
}

bool IsListed(SHORT nObjectType)
{
    // Tells what the table allows, not whether a query has been set yet: a listed kind answers
    // true even while TryGetObjectIds still fails for it.
    const CKind* pKind = Find(nObjectType);
    return pKind && pKind->nList != EList::None;
}

bool SetObjectIdsSource(EObjectType nObjectType, PFNGETIDS pfnGetIds)
{
    CKind* pKind = Find(static_cast<SHORT>(nObjectType));
    if (!pKind || pKind->nList == EList::None)
        return false;
    // A later call replaces the earlier query, and storing null puts the kind back to having none,
    // although the answer is still true.
    pKind->pfnGetIds.store(pfnGetIds);
    return true;
}

bool TryGetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    const CKind* pKind = Find(nObjectType);
    // The pointer is loaded once, so the null test and the call below use the same value even if
    // another thread changes it in between.
    PFNGETIDS pfnGetIds = pKind && pKind->nList != EList::None ? pKind->pfnGetIds.load() : nullptr;
    if (pfnGetIds == nullptr)
        return false;
    // A query was found only if pKind was set, so it can be dereferenced here.
    pfnGetIds(listIds, pKind->nList == EList::NeverDeleted ? false : bIncludeDeleted);
    return true;
}

bool TryGetSortedObjectIds(SHORT nObjectType, std::vector<LONG>& vecIds, bool bIncludeDeleted)
{
    // Cleared before the query is tried, so that a failure does not leave ids from an earlier call
    // in the vector.
    vecIds.clear();
    CList<LONG, LONG> listIds;
    if (!TryGetObjectIds(nObjectType, listIds, bIncludeDeleted))
        return false;
    vecIds.reserve(static_cast<size_t>(listIds.GetCount()));
    // GetNext returns the current id and moves pos on, to null after the last one, which ends the
    // loop.
    for (POSITION pos = listIds.GetHeadPosition(); pos != nullptr;)
        vecIds.push_back(listIds.GetNext(pos));
    std::sort(vecIds.begin(), vecIds.end());
    return true;
}

void GetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    if (!TryGetObjectIds(nObjectType, listIds, bIncludeDeleted))
        ASSERT(!"GetObjectIds: object type without an object list");
}

}  // namespace objecttype
