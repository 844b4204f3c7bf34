/*
 * Turns one line from the supervisor console into calls on the application. The line is cut at
 * spaces, its first word is looked up in a constant table, and the handler found there gets the
 * remaining parts, so index 0 is the first argument and not the word. Handlers keep no state and
 * mostly convert arguments and forward them. Those that lock or notify in a person's name first
 * turn the source id into an agent id through the source registry, and do nothing more when the
 * source is gone.
 */
#include "server/supervisor/supervisorcommands.h"

#include <memory>
#include <type_traits>

#include "infra/sockets/asyncsocketex.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/tasks/task.h"
#include "platform/types.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/supervisor/supervisorcommandhost.h"
#include "tevcmn/statictools.h"

namespace {

// Does not check the index: the minimum count in the command table must cover each index that a
// handler reads without looking at the size.
LONG Arg(const CStringArray& arrArgs, INT_PTR nIndex)
{
    return CStaticTools::ToLong(arrArgs[nIndex]);
}

// The host member is a template argument, so each instance is an ordinary function that fits the
// table's handler pointer without any stored state.
template <void (ISupervisorCommandHost::*pfnDelete)(int, LONG)>
void OneId(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    (host.*pfnDelete)(nSourceId, Arg(arrArgs, 0));
}

// Only this deletion answers, and only with a refusal: success shows in the profile's update line.
void DeleteRestriction(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& console, const CStringArray& arrArgs)
{
    const LONG nId = Arg(arrArgs, 0);
    const int nResult = host.DeleteRestriction(nSourceId, nId);
    if (nResult == 0)
        return;
    CString strLine;
    // For profile 12 and result 7 the console receives "DELRES 12 7".
    strLine.Format(u"DELRES %ld %ld\r", nId, static_cast<LONG>(nResult));
    console.SendLine(strLine);
}

// Task id and a flag: with the flag set a survey is first taken off its web connections.
void DeleteTask(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    const LONG nId = Arg(arrArgs, 0);
    std::shared_ptr<const CTask> pTask = CTasks::GetObject(nId, false);
    // The flag is optional, as the table asks for one argument only, hence the size test before
    // reading it. "DELSUR 7" goes straight to the deletion; "DELSUR 7 1" takes this branch if task
    // 7 is a survey.
    if (arrArgs.GetSize() > 1 && Arg(arrArgs, 1) != 0 && pTask && pTask->IsSurveyTask()) {
        // Only one who may delete the survey takes it off the web: the deletion's lock comes first and is
        // kept for the deletion, whose handler releases it.
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        int nResult = 0;
        CString strHolder;
        // Mode 3 is the delete mode that the application's own task deletion asks for too, under
        // the same agent id. A refusal ends the command without a reply, and the survey stays on
        // its web connections.
        if (!pSource || !host.LockObject(pSource->GetAgentId(), static_cast<SHORT>(EObjectType::Task), nId, nResult,
                                        strHolder, 3))
            return;
        host.RemoveSurveyFromWebConnections(nId);
    }
    // Also reached when the task was not found; the host then has to cope with the unknown id.
    host.DeleteTask(nSourceId, nId);
}

void SwapEmailBoxes(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    // The host's result is not reported, so the console learns of the new order only through the
    // normal updates of the boxes.
    host.SwapEmailBoxes(nSourceId, Arg(arrArgs, 0), Arg(arrArgs, 1));
}

// Group id, group kind (0 inbound, 1 outbound, 2 CAPI, 3 coding; others do nothing), agent ids by ";".
void RemoveAgentsFromGroup(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    const LONG nGroupId = Arg(arrArgs, 0);
    const SHORT nKind = static_cast<SHORT>(Arg(arrArgs, 1));
    // Passed on unsplit; taking the ids apart is left to the host.
    const CString& strAgents = arrArgs[2];
    switch (nKind) {
    case 0: host.RemoveAgentsFromInboundGroup(nSourceId, nGroupId, strAgents); break;
    case 1: host.RemoveAgentsFromOutboundGroup(nSourceId, nGroupId, strAgents); break;
    case 2: host.RemoveAgentsFromCapiGroup(nSourceId, nGroupId, strAgents); break;
    case 3: host.RemoveAgentsFromCodingGroup(nSourceId, nGroupId, strAgents); break;
    default: break;
    }
}

// Group id, agent id: the agent joins the group as an active member; nothing is answered.
template <bool (ISupervisorCommandHost::*pfnAdd)(int, LONG, LONG, bool)>
void AddAgentToGroup(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    (host.*pfnAdd)(nSourceId, Arg(arrArgs, 1), Arg(arrArgs, 0), true);
}

// Cannot share AddAgentToGroup, because the host member takes no active flag. The arguments are
// swapped in the same way: "ADAOGR 5 12" puts agent 12 into group 5.
void ChangeOutboundGroup(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    host.ChangeAgentOutboundGroup(nSourceId, Arg(arrArgs, 1), Arg(arrArgs, 0));
}

// Group id, agent id, active. The inbound command activates only for exactly "1", the others read the
// flag as a boolean ("true" activates there).
void SetInboundMembershipActive(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/,
                                const CStringArray& arrArgs)
{
    host.SetInboundMembershipActive(nSourceId, Arg(arrArgs, 1), Arg(arrArgs, 0), arrArgs[2] == u"1");
}

// Serves the CAPI and coding groups only; the inbound command has its own function because it
// reads the flag more strictly.
template <bool (ISupervisorCommandHost::*pfnSet)(int, LONG, LONG, bool)>
void SetMembershipActive(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    (host.*pfnSet)(nSourceId, Arg(arrArgs, 1), Arg(arrArgs, 0), CStaticTools::ToBool(arrArgs[2]));
}

// Named arrays, because a string literal cannot be a template argument while the address of a
// static array can.
constexpr char16_t WORD_DELCAP[] = u"DELCAP";
constexpr char16_t WORD_DELCOD[] = u"DELCOD";

// Answered with 1 or 0 and the (always empty) text.
template <bool (ISupervisorCommandHost::*pfnDelete)(int, LONG, CString&), const char16_t* pszWord>
void DeleteGroup(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& console, const CStringArray& arrArgs)
{
    const LONG nId = Arg(arrArgs, 0);
    CString strError;
    const bool bDeleted = (host.*pfnDelete)(nSourceId, nId, strError);
    CString strLine;
    // Unlike the DELRES answer, this one does not name the group: the console has to match it to
    // its request by the command word.
    strLine.Format(u"%s %ld %s\r", pszWord, bDeleted ? 1L : 0L, CAsyncSocketEx::EncodeParameter(strError).GetString());
    console.SendLine(strLine);
}

// Group id: the console changed the group's members itself; the other supervisors and every member's client
// follow (and for a CAPI group the survey quota).
template <class TGroup>
void MembershipsChanged(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    const LONG nGroupId = Arg(arrArgs, 0);
    const std::shared_ptr<const TGroup> pGroup = TGroup::GetObject(nGroupId, false);
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    // An unknown or deleted group sends nothing, and neither does a lost source, since its agent
    // id is needed as the originator of the update.
    if (!pGroup || pGroup->IsDeleted() || !pSource)
        return;
    // Only the branch of the given group type is compiled. The last branch is taken for every type
    // that is neither CAPI nor inbound, so a new group type needs its own branch before it.
    if constexpr (std::is_same_v<TGroup, CCapiGroup>) {
        host.SendCapiGroupUpdateToSupervisors(pSource->GetAgentId(), nGroupId);
        host.SendCapiGroupMembershipUpdate(nGroupId, -1);
        host.UpdateCapiGroupSurveyQuota(nGroupId);
    } else if constexpr (std::is_same_v<TGroup, CInboundGroup>) {
        // The false leaves out the scheduled reload that this call can ask for.
        host.SendInboundGroupUpdateToSupervisors(pSource->GetAgentId(), nGroupId, false);
        host.SendInboundGroupMembershipUpdate(nGroupId, -1);
    } else {
        host.SendCodingGroupUpdateToSupervisors(pSource->GetAgentId(), nGroupId);
        host.SendCodingGroupMembershipUpdate(nGroupId, -1);
    }
}

// The minimum count guards the handler's unchecked reads: DELAGG reads index 2 and so demands 3. A
// new command goes before the null entry, which ends the search; rows behind it would never be
// found. If a word stood twice, the first row would win.
const CSupervisorCommand COMMANDS[] = {
    {u"DELALA", 1, &OneId<&ISupervisorCommandHost::DeleteAlarm>},
    {u"ACKALA", 1, &OneId<&ISupervisorCommandHost::AcknowledgeAlarm>},
    {u"DELROU", 1, &OneId<&ISupervisorCommandHost::DeleteRoute>},
    {u"DELSKI", 1, &OneId<&ISupervisorCommandHost::DeleteSkill>},
    {u"DELWEB", 1, &OneId<&ISupervisorCommandHost::DeleteWeb>},
    {u"DELIBN", 1, &OneId<&ISupervisorCommandHost::DeleteInboundNumber>},
    {u"DELRES", 1, &DeleteRestriction},
    {u"DELSUR", 1, &DeleteTask},
    {u"DELLIS", 1, &OneId<&ISupervisorCommandHost::DeleteList>},
    {u"DELEMA", 1, &OneId<&ISupervisorCommandHost::DeleteEmailBox>},
    {u"DELSLA", 1, &OneId<&ISupervisorCommandHost::DeleteSLA>},
    {u"DELREP", 1, &OneId<&ISupervisorCommandHost::DeleteReport>},
    {u"EMAHIG", 1, &OneId<&ISupervisorCommandHost::MoveEmailBoxUp>},
    {u"EMALOW", 1, &OneId<&ISupervisorCommandHost::MoveEmailBoxDown>},
    {u"EMASWP", 2, &SwapEmailBoxes},
    {u"DELAGG", 3, &RemoveAgentsFromGroup},
    {u"ADAIGR", 2, &AddAgentToGroup<&ISupervisorCommandHost::AddAgentToInboundGroup>},
    {u"ADACAP", 2, &AddAgentToGroup<&ISupervisorCommandHost::AddAgentToCapiGroup>},
    {u"ADACOD", 2, &AddAgentToGroup<&ISupervisorCommandHost::AddAgentToCodingGroup>},
    {u"ADAOGR", 2, &ChangeOutboundGroup},
    {u"AAIMSH", 3, &SetInboundMembershipActive},
    {u"AACMSH", 3, &SetMembershipActive<&ISupervisorCommandHost::SetCapiMembershipActive>},
    {u"AAKMSH", 3, &SetMembershipActive<&ISupervisorCommandHost::SetCodingMembershipActive>},
    {u"DELCAP", 1, &DeleteGroup<&ISupervisorCommandHost::DeleteCapiGroup, WORD_DELCAP>},
    {u"DELCOD", 1, &DeleteGroup<&ISupervisorCommandHost::DeleteCodingGroup, WORD_DELCOD>},
    {u"MEMSHI", 1, &MembershipsChanged<CInboundGroup>},
    {u"MEMSHC", 1, &MembershipsChanged<CCapiGroup>},
    {u"MEMSHO", 1, &MembershipsChanged<CCodingGroup>},
    {nullptr, 0, nullptr},
};

}  // namespace

// The table has no separate length, so a caller walks it until pszWord is null.
const CSupervisorCommand* GetSupervisorCommands()
{
    return COMMANDS;
}

const CSupervisorCommand* FindSupervisorCommand(const CString& strWord)
{
    for (const CSupervisorCommand* pCommand = COMMANDS; pCommand->pszWord; ++pCommand)
        if (strWord == pCommand->pszWord)
            return pCommand;
    return nullptr;
}

bool ProcessSupervisorCommand(ISupervisorCommandHost& host, int nSourceId, ISupervisorConsole& console, const CString& strLine)
{
    CString strText(strLine);
    // Without this the line end would stick to the last part, and a flag sent as "1\r" would no
    // longer equal "1".
    strText.TrimRight(u"\r\n");
    CStringArray arrParts;
    // "DELAGG 5 2 7;9" gives four parts: the word, group 5, kind 2 and the agent list "7;9", which
    // stays whole because only spaces separate.
    CStaticTools::LireChaineSeparateurString(strText, u' ', arrParts);
    if (arrParts.GetSize() == 0)
        return false;
    const CSupervisorCommand* pCommand = FindSupervisorCommand(arrParts[0]);
    // One is taken off because the word itself is among the parts. Surplus arguments are accepted
    // and simply not read.
    if (!pCommand || arrParts.GetSize() - 1 < pCommand->nMinArguments)
        return false;
    // Done only after the word was used for the lookup; from here on the indexes match those the
    // handlers expect.
    arrParts.RemoveAt(0);
    pCommand->pfnHandler(host, nSourceId, console, arrParts);
    // True says that a handler ran, not that the command succeeded: handlers return nothing, and a
    // refusal shows only where one sends a line.
    return true;
}
