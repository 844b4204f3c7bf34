/*
 * Answers, by object-type code, which objects of a kind exist, what an object is called and which
 * uses the rights code makes of the kind. One static table drives it: GetUses, GetObjects and
 * GetName find the kind's row and then read its flags or call its function. Kinds with a registry
 * class included here get their functions from two templates; the others stay without until
 * SetKindSource supplies them. An unknown kind is no error: it gives 0, an empty list or an empty
 * name.
 */
#include "model/rights/rightsobjects.h"

#include <atomic>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/groups/web.h"
#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechjoblink.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/reports/report.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/sla.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"

namespace rightsobjects {

namespace {

// Access: the class side of the kind's registry or view (its Loop and GetName).
template <class Access>
void CollectObjects(std::vector<CObjectRow>& arrRows)
{
    arrRows.clear();
    typename Access::Loop loop(false);
    while (loop.HasNext()) {
        auto pObject = loop.GetNext();
        // The loop may hand out null, which is passed over, so the list can be shorter than the
        // number of steps.
        if (!pObject)
            continue;
        CObjectRow row;
        row.nId = pObject->GetId();
        row.strName = pObject->GetName();
        // The type comes from the object itself, not from the kind asked for, so a caller should
        // read it from the row.
        row.nObjectType = pObject->GetObjectType();
        arrRows.push_back(std::move(row));
    }
}

// Fits a registry's two-argument GetName to the one-argument PFNGETNAME by fixing the second
// argument at true.
template <class Access>
CString NameOf(LONG nId)
{
    return Access::GetName(nId, true);
}

// One kind and its two functions. In the table the built-in pair is either both set or both null,
// and SetKindSource relies on that by testing just the first.
struct CKindRow {
    EObjectType nType;
    UINT nUses;
    PFNGETOBJECTS pfnBuiltInObjects;  // null: a kind this build does not hold yet
    PFNGETNAME pfnBuiltInName;
    // Atomic because a source can be set while other threads look the kind up. Each lookup loads
    // just one of the two pointers, so they need not change together.
    std::atomic<PFNGETOBJECTS> pfnGetObjects{nullptr};  // as made known by SetKindSource
    std::atomic<PFNGETNAME> pfnGetName{nullptr};

    // The built-in function wins; the one made known later is consulted where there is none, and
    // the result is null until it is set.
    PFNGETOBJECTS ObjectsFunction() const { return pfnBuiltInObjects ? pfnBuiltInObjects : pfnGetObjects.load(); }
    PFNGETNAME NameFunction() const { return pfnBuiltInName ? pfnBuiltInName : pfnGetName.load(); }
};

// The usual combinations of uses; WN is for kinds that are walked and named but not listed.
constexpr UINT WLN = KIND_WALKED | KIND_LISTED | KIND_NAMED;
constexpr UINT WN = KIND_WALKED | KIND_NAMED;

template <class Access>
constexpr PFNGETOBJECTS Objects = &CollectObjects<Access>;
template <class Access>
constexpr PFNGETNAME Name = &NameOf<Access>;

// The kinds whose registries the rights code walks, lists or names. The groups, e-mail boxes, contact
// lists, skills, inbound numbers and pauses make themselves known through SetKindSource.
CKindRow s_rows[] = {
    {EObjectType::OutboundGroup, WLN, nullptr, nullptr},
    {EObjectType::InboundGroup, WLN, nullptr, nullptr},
    {EObjectType::Agent, WLN, Objects<CAgent>, Name<CAgent>},
    {EObjectType::Location, WLN, Objects<CLocation>, Name<CLocation>},
    {EObjectType::Restriction, WLN, Objects<CRestriction>, Name<CRestriction>},
    {EObjectType::Project, WLN, Objects<CProject>, Name<CProject>},
    {EObjectType::Route, WLN, Objects<CRoute>, Name<CRoute>},
    {EObjectType::Task, WLN, Objects<CTasks>, Name<CTasks>},
    {EObjectType::EmailBox, WLN, nullptr, nullptr},
    {EObjectType::Web, WLN, Objects<CWeb>, Name<CWeb>},
    {EObjectType::ContactList, WLN, nullptr, nullptr},
    {EObjectType::Skill, WLN, nullptr, nullptr},
    {EObjectType::InboundNumber, WLN, nullptr, nullptr},
    {EObjectType::Pause, WLN, nullptr, nullptr},
    {EObjectType::Module, WN, Objects<CModule>, Name<CModule>},
    {EObjectType::GeneralSetting, KIND_WALKED, Objects<CGeneralSetting>, Name<CGeneralSetting>},
    {EObjectType::SLA, WLN, Objects<CSLA>, Name<CSLA>},
    {EObjectType::CapiGroup, WLN, nullptr, nullptr},
    {EObjectType::Report, WLN, Objects<CReport>, Name<CReport>},
    {EObjectType::CodingGroup, WLN, nullptr, nullptr},
    {EObjectType::TimezoneMatchingSet, WLN, Objects<CTimezoneMatchingSet>, Name<CTimezoneMatchingSet>},
    {EObjectType::SpeechKeywordGroup, WLN, Objects<CSpeechKeywordGroup>, Name<CSpeechKeywordGroup>},
    {EObjectType::JobLink, KIND_WALKED, Objects<CJobLinks>, Name<CJobLinks>},
    {EObjectType::SpeechJobLink, WLN, Objects<CSpeechJobLink>, Name<CSpeechJobLink>},
    {EObjectType::JobSchedule, KIND_WALKED, Objects<CJobSchedule>, Name<CJobSchedule>},
    {EObjectType::DatabaseConnectionConfiguration, WN, Objects<CDatabaseConnectionConfiguration>,
     Name<CDatabaseConnectionConfiguration>},
    {EObjectType::SurveyTask, WN, Objects<CSurveyTask>, Name<CSurveyTask>},
    {EObjectType::VBScriptTask, WN, Objects<CVBScriptTask>, Name<CVBScriptTask>},
    {EObjectType::VxScriptTask, WN, Objects<CVxScriptTask>, Name<CVxScriptTask>},
    {EObjectType::SpeechJob, WLN, Objects<CSpeechJob>, Name<CSpeechJob>},
    {EObjectType::ContactListJobEmail, KIND_WALKED, Objects<CContactListJobEmail>, Name<CContactListJobEmail>},
    {EObjectType::ContactListJobUpdateData, KIND_WALKED, Objects<CContactListJobUpdateData>,
     Name<CContactListJobUpdateData>},
    {EObjectType::ContactListJobSwitchContactMode, KIND_WALKED, Objects<CContactListJobSwitchContactMode>,
     Name<CContactListJobSwitchContactMode>},
};

// Linear search by code; null for a kind without a row. The pointer is into the static table, so
// it stays valid and SetKindSource can write through it.
CKindRow* Find(SHORT nType)
{
    for (CKindRow& row : s_rows) {
        if (static_cast<SHORT>(row.nType) == nType)
            return &row;
    }
    return nullptr;
}

}  // namespace

// The flags are fixed in the table and do not depend on a source: Skill reports all three uses
// even before its functions are set.
UINT GetUses(SHORT nType)
{
    const CKindRow* pRow = Find(nType);
    return pRow ? pRow->nUses : 0;
}

void GetObjects(SHORT nType, std::vector<CObjectRow>& arrRows)
{
    // Emptied before the lookup, so a kind without a row or without a function yet leaves no rows
    // from an earlier call.
    arrRows.clear();
    const CKindRow* pRow = Find(nType);
    // Loaded once into a local, so the pointer tested is the pointer called even if SetKindSource
    // replaces it in between.
    PFNGETOBJECTS pfnGetObjects = pRow ? pRow->ObjectsFunction() : nullptr;
    if (pfnGetObjects)
        pfnGetObjects(arrRows);
}

CString GetName(SHORT nType, LONG nId)
{
    const CKindRow* pRow = Find(nType);
    PFNGETNAME pfnGetName = pRow ? pRow->NameFunction() : nullptr;
    return pfnGetName ? pfnGetName(nId) : CString();
}

// Accepted just for rows without built-in functions: Skill returns true, Agent or an unknown kind
// returns false and nothing changes. A later call replaces the earlier pair, and null pointers
// return the kind to having no objects and empty names.
bool SetKindSource(EObjectType nType, PFNGETOBJECTS pfnGetObjects, PFNGETNAME pfnGetName)
{
    CKindRow* pRow = Find(static_cast<SHORT>(nType));
    if (!pRow || pRow->pfnBuiltInObjects)
        return false;
    pRow->pfnGetObjects.store(pfnGetObjects);
    pRow->pfnGetName.store(pfnGetName);
    return true;
}

}  // namespace rightsobjects
