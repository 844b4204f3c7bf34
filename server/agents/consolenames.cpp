// The console's lists of object names ("UPDREN"): per kind the Ids and names of the objects that are not
// deleted, in Id order, with their count and the kind's change flag.
#include <algorithm>
#include <memory>
#include <vector>

#include "model/agents/location.h"
#include "model/agents/pause.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/jobs/speechjob.h"
#include "model/jobs/speechkeywordgroup.h"
#include "model/lists/contactlist.h"
#include "model/reports/report.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/agents/consolesend.h"
#include "server/agents/consolesenders.h"
#include "tevcmn/propertylist.h"

namespace {

// Collects the named objects of one kind, or of every kind in the table, and sends them to a
// supervisor's console as one property list with numbered keys. SendObjectNames walks NAME_BLOCKS
// and calls AddBlock for each entry that fits the requested type; the entry's function pointer
// leads to NamesOf for the kind's class, whose records AddBlock writes. Nothing is kept between
// calls, so each request reads the model afresh.
struct CNamedObject {
    LONG nId;
    CString strName;
    int nTaskKind;  // tasks only: 0 survey, 1 VBScript, 2 VxScript
};

// Gives 0 for whatever is not one of the two script tasks, so NamesOf can call it for other kinds
// as well.
int TaskKind(SHORT nObjectType)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::VBScriptTask:
        return 1;
    case EObjectType::VxScriptTask:
        return 2;
    default:
        return 0;
    }
}

// The if constexpr drops the branch that does not apply: CAgent is listed by its display name and
// takes no part in the task kinds.
template <class T>
std::vector<CNamedObject> NamesOf()
{
    std::vector<CNamedObject> arrObjects;
    typename T::Loop loop(false);
    while (loop.HasNext()) {
        const auto pObject = loop.GetNext();
        // Objects left out here count neither in the numbering of the keys nor in the CNT value.
        if (!pObject || pObject->IsDeleted())
            continue;
        if constexpr (std::is_same_v<T, CAgent>)
            arrObjects.push_back({pObject->GetId(), pObject->GetDisplayName(), 0});
        else
            arrObjects.push_back({pObject->GetId(), pObject->GetName(), TaskKind(pObject->GetObjectType())});
    }
    // The position after this sort becomes the number in the keys, which therefore run from 0
    // without gaps whatever the Ids are.
    std::sort(arrObjects.begin(), arrObjects.end(),
              [](const CNamedObject& a, const CNamedObject& b) { return a.nId < b.nId; });
    return arrObjects;
}

// pszPrefix starts the kind's keys and pszChange is a whole key. Both must differ between entries,
// since one list can hold all the blocks.
struct CNameBlock {
    EObjectType nType;
    LPCTSTR pszPrefix;
    LPCTSTR pszChange;
    std::vector<CNamedObject> (*pfnNames)();
};

// In the order the console reads them.
const CNameBlock NAME_BLOCKS[] = {
    {EObjectType::Agent, u"AG", u"AgentsChange", &NamesOf<CAgent>},
    {EObjectType::OutboundGroup, u"OG", u"OutboundGroupsChange", &NamesOf<COutboundGroup>},
    {EObjectType::InboundGroup, u"IG", u"InboundGroupsChange", &NamesOf<CInboundGroup>},
    {EObjectType::EmailBox, u"EB", u"EmailsChange", &NamesOf<CEmailBox>},
    {EObjectType::Route, u"RO", u"RoutesChange", &NamesOf<CRoute>},
    {EObjectType::Web, u"WE", u"WebsChange", &NamesOf<CWeb>},
    {EObjectType::Location, u"LO", u"LocationsChange", &NamesOf<CLocation>},
    {EObjectType::InboundNumber, u"IN", u"InboundNumbersChange", &NamesOf<CInboundNumber>},
    {EObjectType::Restriction, u"RE", u"RestrictionsChange", &NamesOf<CRestriction>},
    {EObjectType::Skill, u"SK", u"SkillsChange", &NamesOf<CSkill>},
    {EObjectType::Project, u"PR", u"ProjectsChange", &NamesOf<CProject>},
    {EObjectType::Task, u"TK", u"TasksChange", &NamesOf<CTasks>},
    {EObjectType::ContactList, u"LI", u"ListsChange", &NamesOf<CContactList>},
    {EObjectType::SLA, u"SL", u"SLAsChange", &NamesOf<CSLA>},
    {EObjectType::CapiGroup, u"CG", u"CapiGroupsChange", &NamesOf<CCapiGroup>},
    {EObjectType::Report, u"RP", u"ReportsChange", &NamesOf<CReport>},
    {EObjectType::CodingGroup, u"CDG", u"CodingGroupsChange", &NamesOf<CCodingGroup>},
    {EObjectType::TimezoneMatchingSet, u"TZMS", u"TimezoneMatchingSetChange", &NamesOf<CTimezoneMatchingSet>},
    {EObjectType::Pause, u"PAU", u"PausesChange", &NamesOf<CPause>},
    {EObjectType::Module, u"MOD", u"ModulesChange", &NamesOf<CModule>},
    {EObjectType::SpeechJob, u"SJ", u"SpeechJobsChange", &NamesOf<CSpeechJob>},
    {EObjectType::SpeechKeywordGroup, u"SKG", u"SpeechKeywordGroupsChange", &NamesOf<CSpeechKeywordGroup>},
};

// Two agents with Ids 4 and 9 give AGID0=4, AGN0, AGID1=9, AGN1, AGCNT=2 and AgentsChange=1. A
// kind without objects still gets its count, 0, and its change flag.
void AddBlock(CPropertyList& list, const CNameBlock& block)
{
    const CString strPrefix(block.pszPrefix);
    const bool bTasks = block.nType == EObjectType::Task;
    const std::vector<CNamedObject> arrObjects = block.pfnNames();
    CString strKey;
    for (size_t n = 0; n < arrObjects.size(); ++n) {
        strKey.Format(u"%sID%d", strPrefix, static_cast<int>(n));
        list.SetProperty(strKey, static_cast<int32_t>(arrObjects[n].nId));
        strKey.Format(u"%sN%d", strPrefix, static_cast<int>(n));
        list.SetProperty(strKey, arrObjects[n].strName);
        if (bTasks) {
            strKey.Format(u"TKT%d", static_cast<int>(n));
            list.SetProperty(strKey, static_cast<int32_t>(arrObjects[n].nTaskKind));
        }
    }
    list.SetProperty(strPrefix + u"CNT", static_cast<int32_t>(arrObjects.size()));
    list.SetProperty(block.pszChange, static_cast<int32_t>(1));
}

}  // namespace

namespace serveragent {

bool SendObjectNames(const CAgent& agent, SHORT nObjectType)
{
    // The table has no block for this type, so no line is sent and the result only says whether
    // the agent has its sockets.
    if (nObjectType == static_cast<SHORT>(EObjectType::DatabaseConnectionConfiguration))
        return agent.GetSockets() != nullptr;
    // One block covers tasks of every sort. Left unchanged, these three types would match no entry
    // and the list would stay empty.
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask:
        nObjectType = static_cast<SHORT>(EObjectType::Task);
        break;
    default:
        break;
    }
    CPropertyList list;
    for (const CNameBlock& block : NAME_BLOCKS) {
        // With -1 the condition holds for each entry, so all blocks go into the one list.
        if (nObjectType == -1 || static_cast<SHORT>(block.nType) == nObjectType)
            AddBlock(list, block);
    }
    constexpr int CHANGER_SERVER = -3;
    return consolesend::SendLine(agent, EConsoleLine::ObjectNames, CHANGER_SERVER, list.GetString());
}

}  // namespace serveragent
