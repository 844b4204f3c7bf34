// The shared application's report lists by object type: which reports the object lists of the GUI offer
// in their "Reports" menus, and how a chosen menu command is decoded.
#include "model/core/naturalorder.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/reports/report.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/debug.h"

namespace {

// The codes count downwards, so "first" is the larger number. A code below the last one gets no
// list in RebuildReportLists until kLastFilterType is moved.
constexpr int kFirstFilterType = -20;
constexpr int kLastFilterType = -42;

struct SFilterTypes {
    EObjectType nObjectType;
    // Unfilled places are zero by initialisation. A row with four codes has no closing 0, so a
    // reader must stop at the array's end as well.
    int arrCodes[4];  // ended by 0
};

// The filter types offered for an object type, in menu order. Tasks (7) are handled apart.
constexpr SFilterTypes kFilterTypes[] = {
    {EObjectType::OutboundGroup, {-21, -31, -30, -20}},
    {EObjectType::InboundGroup, {-22, -20}},
    {EObjectType::Agent, {-20}},
    {EObjectType::Location, {-24}},
    {EObjectType::Restriction, {-29}},
    {EObjectType::Project, {-25}},
    {EObjectType::Route, {-26}},
    {EObjectType::EmailBox, {-27}},
    {EObjectType::Web, {-33}},
    {EObjectType::ContactList, {-30}},
    {EObjectType::Skill, {-32}},
    {EObjectType::InboundNumber, {-28}},
    {EObjectType::SLA, {-38}},
    {EObjectType::CapiGroup, {-23, -31, -20}},
    {EObjectType::Report, {-39}},
    {EObjectType::CodingGroup, {-34, -31, -20}},
    {EObjectType::SpeechKeywordGroup, {-40}},
    {EObjectType::SpeechJobLink, {-42}},
    {EObjectType::SurveyTask, {-35, -31, -30}},
    {EObjectType::VBScriptTask, {-36, -31, -30}},
    {EObjectType::VxScriptTask, {-37, -31, -30}},
    {EObjectType::SpeechJob, {-41}},
};

// String ids of the output actions: report type 0, other report types (0: no entry).
constexpr UINT kActionTexts[][2] = {
    {64293, 64285}, {64286, 64286}, {64287, 64287}, {62330, 0}, {62331, 0}, {64288, 64288}, {62332, 0},
    {62333, 0},     {62334, 0},     {62335, 0},     {62336, 0}, {62337, 0}, {62338, 0},     {62339, 0},
};

// An empty selection answers false, so that "all of none" does not bring in the survey reports.
bool AllSurveyTasks(const CArray<LONG, LONG>& arrIds)
{
    if (arrIds.GetSize() == 0)
        return false;
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) {
        if (!CSurveyTask::Exists(arrIds[i]))
            return false;
    }
    return true;
}

}  // namespace

// Builds the lists from scratch. Only ids are kept, so a report deleted later still counts in its
// list until the next rebuild.
void CQxSharedApp::RebuildReportLists()
{
    m_mapReportLists.clear();
    CReport::Loop loop(false);
    loop.Sort([](const std::shared_ptr<const CReport>& pA, const std::shared_ptr<const CReport>& pB) {
        return CompareNatural(pA->GetName(), pB->GetName(), true) < 0;
    });
    // Names parallel to the ids of each list.
    std::map<int, std::vector<CString>> mapNames;
    while (loop.HasNext()) {
        std::shared_ptr<const CReport> pReport = loop.GetNext();
        // A report can carry several filter types and then stands in several lists. A list is
        // created only when a first report matches, so a code without reports has no map entry.
        for (int nCode = kFirstFilterType; nCode >= kLastFilterType; --nCode) {
            if (!pReport->HasFilterObjectType(nCode))
                continue;
            CArray<LONG, LONG>& arrIds = m_mapReportLists[nCode];
            std::vector<CString>& arrNames = mapNames[nCode];
            // A report goes in front of the first one of the same name, so of equal names the one later
            // in the sorted order stands first.
            size_t nAt = 0;
            // Without an equal name nAt ends at the size and the report is appended. For sorted
            // reports A (id 1), B (id 2) and B (id 3), the ids grow from 1 to 1, 2 and then 1, 3,
            // 2. Names and ids must be inserted at the same place, or later searches would hit the
            // wrong id.
            while (nAt < arrNames.size() && arrNames[nAt].Compare(pReport->GetName()) != 0)
                ++nAt;
            arrNames.insert(arrNames.begin() + static_cast<std::ptrdiff_t>(nAt), pReport->GetName());
            arrIds.InsertAt(static_cast<INT_PTR>(nAt), pReport->GetId());
        }
    }
}

// Appends to arrCodes without clearing it. The order matters, as FindReportByIndex counts through
// the lists in this order. The selection is looked at for tasks only.
void CQxSharedApp::GetReportFilterTypes(SHORT nObjectType, CArray<int, int>& arrCodes,
                                        const CArray<LONG, LONG>* pSelectedIds)
{
    if (nObjectType == static_cast<SHORT>(EObjectType::Task)) {
        ASSERT(pSelectedIds != nullptr);
        arrCodes.Add(-31);
        arrCodes.Add(-30);
        // Added last, so the positions of the reports in the two lists before it are the same with
        // or without survey reports.
        if (pSelectedIds != nullptr && AllSurveyTasks(*pSelectedIds))
            arrCodes.Add(-35);
        return;
    }
    for (const SFilterTypes& entry : kFilterTypes) {
        if (static_cast<SHORT>(entry.nObjectType) != nObjectType)
            continue;
        for (int nCode : entry.arrCodes) {
            if (nCode != 0)
                arrCodes.Add(nCode);
        }
        return;
    }
    ASSERT(!"GetReportFilterTypes: object type without reports");
}

int CQxSharedApp::GetReportCount(int nFilterType) const
{
    auto it = m_mapReportLists.find(nFilterType);
    return it == m_mapReportLists.end() ? 0 : static_cast<int>(it->second.GetSize());
}

// Copies the report out; on false the caller's report is left as it was.
bool CQxSharedApp::GetReportAt(int nFilterType, int nIndex, CReport& report) const
{
    auto it = m_mapReportLists.find(nFilterType);
    if (it == m_mapReportLists.end() || nIndex < 0 || nIndex >= it->second.GetSize())
        return false;
    // The id may have outlived its report since the last rebuild, so both a missing and a deleted
    // report are refused.
    std::shared_ptr<const CReport> pReport = CReport::GetObject(it->second[nIndex]);
    if (!pReport || pReport->IsDeleted())
        return false;
    report = *pReport;
    return true;
}

// Treats the lists as one long list. With counts 3 and 2, index 4 is past the first list, becomes
// 4 - 3 = 1, and picks the second report of the second list. arrCodes must hold the same codes in
// the same order as when the index was given out.
bool CQxSharedApp::FindReportByIndex(const CArray<int, int>& arrCodes, int nIndex, int& nFilterType,
                                     CReport& report) const
{
    nFilterType = 0;
    for (INT_PTR i = 0; i < arrCodes.GetSize(); ++i) {
        int nCount = GetReportCount(arrCodes[i]);
        if (nIndex < nCount) {
            nFilterType = arrCodes[i];
            break;
        }
        nIndex -= nCount;
    }
    // 0 can mean "not found" because the filter types are negative. A negative index passes the
    // test against the first count, so it has to be caught here.
    if (nFilterType == 0 || nIndex < 0)
        return false;
    return GetReportAt(nFilterType, nIndex, report);
}

// First asks the shared lists; only tasks and VxScript tasks go on to the script's own reports,
// and then only for a single selected object.
bool CQxSharedApp::HasReportsFor(SHORT nObjectType, const CArray<LONG, LONG>* pSelectedIds)
{
    CArray<int, int> arrCodes;
    GetReportFilterTypes(nObjectType, arrCodes, pSelectedIds);
    for (INT_PTR i = 0; i < arrCodes.GetSize(); ++i) {
        if (GetReportCount(arrCodes[i]) > 0)
            return true;
    }
    if (nObjectType != static_cast<SHORT>(EObjectType::Task) && nObjectType != static_cast<SHORT>(EObjectType::VxScriptTask))
        return false;
    ASSERT(pSelectedIds != nullptr);
    if (pSelectedIds == nullptr || pSelectedIds->GetSize() != 1)
        return false;
    // A VxScript task's script file may define reports of its own.
    std::shared_ptr<const CVxScriptTask> pTask = CVxScriptTask::GetObject((*pSelectedIds)[0]);
    if (!pTask)
        return false;
    // A missing state, or a state of another class, gives a null pointer here and so counts as
    // having no reports.
    auto pState = std::dynamic_pointer_cast<const CVxScriptTaskSharedState>(pTask->GetState());
    return pState && pState->GetReportNameCount() > 0;
}

// Returns 0 both for an action outside the table and for one not offered for the report type.
// Action 3 gives 62330 for type 0 and 0 for other types.
UINT CQxSharedApp::GetReportActionTextId(int nReportType, int nAction)
{
    if (nAction < 0 || nAction >= static_cast<int>(std::size(kActionTexts)))
        return 0;
    return kActionTexts[nAction][nReportType == 0 ? 0 : 1];
}

// Each report owns a block of REPORT_MENU_ACTIONS consecutive command ids: the quotient is the
// report, the remainder the action. The first command gives report 0, action 0, and the id
// REPORT_MENU_ACTIONS further on gives report 1, action 0. The id must not lie below the first
// command, because a negative offset would leave a negative remainder as the action.
void CQxSharedApp::DecodeReportCommand(UINT nCommandId, int& nReportIndex, int& nAction)
{
    int nOffset = static_cast<int>(nCommandId) - static_cast<int>(REPORT_MENU_FIRST_COMMAND);
    nReportIndex = nOffset / REPORT_MENU_ACTIONS;
    nAction = nOffset % REPORT_MENU_ACTIONS;
}
