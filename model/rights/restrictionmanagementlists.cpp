// The management part's answers for a whole object kind: the options and objects the rights pages show,
// and the objects a holder may use an option on.
#include <algorithm>
#include <iterator>

#include "model/core/naturalorder.h"
#include "model/core/objecttype.h"
#include "model/rights/restrictionmanagement.h"
#include "model/rights/rightsobjects.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"

namespace {

// One row of an option table: the option's code and the message id of its name. Row order is the
// order in which GetOptions adds the options.
struct COptionRow {
    LONG nOption;
    UINT nNameId;
};

// The options of a kind after view and edit, in display order, with the message ids of their names.
constexpr COptionRow kOutboundGroupOptions[] = {
    {3, 64252},  {4, 64244},  {5, 64245},  {6, 64246},  {7, 64247},  {18, 64403},
    {20, 64603}, {9, 64248},  {10, 64249}, {8, 64250},  {11, 64251}, {12, 64269},
    {13, 64270}, {14, 64271}, {15, 64272}, {16, 64273}, {17, 63393}, {19, 63395},
};
constexpr COptionRow kAgentOptions[] = {
    {3, 64252}, {4, 64244}, {5, 64245}, {6, 64246}, {7, 64247},
};
constexpr COptionRow kTaskOptions[] = {
    {18, 64403}, {20, 64603}, {9, 64248},  {10, 64249}, {8, 64250},  {13, 64270}, {14, 64271}, {15, 64272},
    {16, 64274}, {17, 63393}, {19, 63395}, {21, 64611}, {22, 64612}, {23, 64613}, {24, 64614}, {25, 64615},
};
constexpr COptionRow kContactListOptions[] = {
    {11, 64251},
    {12, 64274},
};

// The options that apply to survey tasks only, by the message ids of their names; the object lists
// mark per task (or per outbound group's task) whether they apply.
constexpr UINT kSurveyOnlyOptionNames[] = {64403, 64603, 64248, 64249, 64250, 64270, 63393};

// The not-deleted objects of a kind; a kind without a walk is a programming error.
bool Walk(SHORT nType, std::vector<rightsobjects::CObjectRow>& arrRows)
{
    // Emptied before the check, so a caller never sees rows of an earlier walk, even when the
    // result is false.
    arrRows.clear();
    // KIND_WALKED is a different mark from the KIND_LISTED that GetObjects asks for; a kind needs
    // this one to be usable in GetAllowedObjectIds.
    if ((rightsobjects::GetUses(nType) & rightsobjects::KIND_WALKED) == 0) {
        ASSERT(!"CRestrictionManagement: object kind without a registry walk");
        return false;
    }
    rightsobjects::GetObjects(nType, arrRows);
    return true;
}

}  // namespace

void CRestrictionManagement::AddOption(SHORT nType, CRightsOptionRows& rows, LONG nOption, UINT nNameId,
                                       bool bHasDefault, bool bDefault) const
{
    (void)nType;
    // Only adds the row. The method is virtual, and nType is passed so that an override can decide
    // by kind.
    rows.Add(nOption, nNameId, bHasDefault, bDefault);
}

void CRestrictionManagement::GetOptions(SHORT nType, CRightsOptionRows& rows) const
{
    rows = CRightsOptionRows();
    // Maps survey and script tasks to the task kind, so they get the task options.
    NormalizeObjectType(nType);
    // View and edit come first and are the two options with a value for the default object. In
    // outbound-group mode both getters return false, so the defaults are shown as not allowed.
    AddOption(nType, rows, OPTION_VIEW, IDS_OPTION_VIEW, true, GetAllowViewDefault(nType));
    AddOption(nType, rows, OPTION_EDIT, IDS_OPTION_EDIT, true, GetAllowEditDefault(nType));
    const COptionRow* pBegin = nullptr;
    const COptionRow* pEnd = nullptr;
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::OutboundGroup:
        // The further options belong to groups only while rights follow the group; in the other
        // mode a group shows view and edit alone.
        if (m_nObjectRestrictionType == RESTRICT_BY_OUTBOUND_GROUP) {
            pBegin = std::begin(kOutboundGroupOptions);
            pEnd = std::end(kOutboundGroupOptions);
        }
        break;
    case EObjectType::Agent:
        pBegin = std::begin(kAgentOptions);
        pEnd = std::end(kAgentOptions);
        break;
    case EObjectType::Task:
        pBegin = std::begin(kTaskOptions);
        pEnd = std::end(kTaskOptions);
        break;
    case EObjectType::ContactList:
        pBegin = std::begin(kContactListOptions);
        pEnd = std::end(kContactListOptions);
        break;
    default:
        break;
    }
    // For a kind without further options both pointers are still null, so the loop adds nothing.
    for (const COptionRow* pRow = pBegin; pRow != pEnd; ++pRow)
        AddOption(nType, rows, pRow->nOption, pRow->nNameId, false, false);
}

void CRestrictionManagement::GetObjects(SHORT nType, CRightsObjectRows& rows) const
{
    // Cleared before the check, so a kind without a list leaves the rows empty.
    rows.Clear();
    if ((rightsobjects::GetUses(nType) & rightsobjects::KIND_LISTED) == 0) {
        ASSERT(!"CRestrictionManagement::GetObjects: object kind without an object list");
        return;
    }
    std::vector<rightsobjects::CObjectRow> arrObjects;
    rightsobjects::GetObjects(nType, arrObjects);
    // Sorts by natural name order; the stable sort keeps objects of equal name in the order in
    // which they were delivered.
    std::stable_sort(arrObjects.begin(), arrObjects.end(), [](const auto& a, const auto& b) {
        return CompareNatural(a.strName, b.strName, true) < 0;
    });
    const bool bTasks = nType == ObjectTypeCode(EObjectType::Task);
    // Groups need the survey marks only in outbound-group mode, since only then does GetOptions
    // offer them the task options.
    const bool bGroups =
        nType == ObjectTypeCode(EObjectType::OutboundGroup) && m_nObjectRestrictionType == RESTRICT_BY_OUTBOUND_GROUP;
    // Runs parallel to arrIds and arrNames: entry i belongs to object i after sorting. A task is
    // marked by its own kind, a group by whether its task is a survey task.
    std::vector<bool> arrSurvey;
    for (const auto& object : arrObjects) {
        rows.arrIds.push_back(object.nId);
        rows.arrNames.push_back(object.strName);
        if (bTasks)
            arrSurvey.push_back(object.nObjectType == ObjectTypeCode(EObjectType::SurveyTask));
        else if (bGroups)
            arrSurvey.push_back(CSurveyTask::Exists(object.nTaskId));
    }
    if (!bTasks && !bGroups)
        return;
    // The marks are keyed by message id, not by option code, so a changed name id in the option
    // tables must be changed in this list too. For a survey task followed by a script task, each
    // of these ids gets true, false.
    for (UINT nNameId : kSurveyOnlyOptionNames)
        rows.mapApplies[nNameId] = arrSurvey;
}

void CRestrictionManagement::GetAllowedObjectIds(LONG nOption, SHORT nType, std::set<LONG>& setIds) const
{
    setIds.clear();
    std::vector<rightsobjects::CObjectRow> arrObjects;
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::GeneralSetting:
        // Follows the rule of HasRight for general settings: with the flag all existing settings,
        // without it only the fixed list and only for viewing.
        if (m_bAllowGeneralChanges) {
            if (Walk(nType, arrObjects)) {
                for (const auto& object : arrObjects)
                    setIds.insert(object.nId);
            }
        } else if (nOption == OPTION_VIEW) {
            setIds.insert(std::begin(ALWAYS_VIEWABLE_SETTINGS), std::end(ALWAYS_VIEWABLE_SETTINGS));
        }
        return;
    case EObjectType::Job:
        ASSERT(!"GetAllowedObjectIds: jobs have no registry walk");
        return;
    // These kinds are asked object by object. Links, schedules and contact list jobs are judged
    // through the objects they belong to, which HasRight resolves; a single entry read once, as
    // below, would not fit them.
    case EObjectType::JobLink:
    case EObjectType::SpeechJobLink:
    case EObjectType::JobSchedule:
    case EObjectType::SpeechJob:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        if (Walk(nType, arrObjects)) {
            for (const auto& object : arrObjects)
                if (HasRight(nOption, nType, object.nId))
                    setIds.insert(object.nId);
        }
        return;
    default:
        break;
    }
    if (m_nObjectRestrictionType != RESTRICT_BY_OBJECT_TYPE) {
        // Every object follows its outbound group; reports have none.
        const OptionSettings* pOption = FindOptionSettings(nOption, ObjectTypeCode(EObjectType::OutboundGroup));
        // The entry is the same for all objects, so it is looked up once. Without it no group
        // grants the option and the walk can be spared.
        if (!pOption || !Walk(nType, arrObjects))
            return;
        for (const auto& object : arrObjects) {
            LONG nGroupId = -1;
            // An object whose group cannot be resolved is left out, as HasRightByOutboundGroup
            // refuses it. If object 50 belongs to group 7, Grants is asked about 7 and the set
            // receives 50.
            if (GetRelatedObjectId(nType, object.nId, ObjectTypeCode(EObjectType::OutboundGroup), nGroupId) &&
                pOption->Grants(nGroupId))
                setIds.insert(object.nId);
        }
        return;
    }
    // Per object type; survey tasks read the entry of the tasks but walk only their own view.
    SHORT nEntryType = nType;
    const OptionSettings* pOption = FindOptionSettings(nOption, NormalizeObjectType(nEntryType));
    if (!pOption || !Walk(nType, arrObjects))
        return;
    for (const auto& object : arrObjects)
        if (pOption->Grants(object.nId))
            setIds.insert(object.nId);
}

bool CRestrictionManagement::AreObjectsAllowed(LONG nOption, SHORT nType, const std::vector<LONG>& arrIds) const
{
    std::set<LONG> setAllowed;
    // One walk answers for the whole list, which spares resolving each id separately. The set is
    // cleared there, and an empty id list gives true.
    GetAllowedObjectIds(nOption, nType, setAllowed);
    for (LONG nId : arrIds) {
        // The default object is not in the registry walk, so Id 0 must not be looked up in the
        // set.
        if (nId != 0) {
            if (setAllowed.count(nId) == 0)
                return false;
            continue;
        }
        // Id 0 is the kind's default object.
        if ((nOption == OPTION_VIEW && !GetAllowViewDefault(nType)) ||
            (nOption == OPTION_EDIT && !GetAllowEditDefault(nType)))
            return false;
    }
    return true;
}
