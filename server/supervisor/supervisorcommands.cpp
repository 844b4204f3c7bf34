#include "server/supervisor/supervisorcommands.h"

#include <memory>

#include "model/core/objecttype.h"
#include "model/tasks/task.h"
#include "platform/types.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/statictools.h"

namespace {

LONG Arg(const CStringArray& arrArgs, INT_PTR nIndex)
{
    return CStaticTools::ToLong(arrArgs[nIndex]);
}

template <void (CQelApp::*pfnDelete)(int, LONG)>
void OneId(CQelApp& app, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    (app.*pfnDelete)(nSourceId, Arg(arrArgs, 0));
}

// Only this deletion answers, and only with a refusal: success shows in the profile's update line.
void DeleteRestriction(CQelApp& app, int nSourceId, ISupervisorConsole& console, const CStringArray& arrArgs)
{
    const LONG nId = Arg(arrArgs, 0);
    const int nResult = app.DeleteRestriction(nSourceId, nId);
    if (nResult == 0)
        return;
    CString strLine;
    strLine.Format(u"DELRES %ld %ld\r", nId, static_cast<LONG>(nResult));
    console.SendLine(strLine);
}

// Task id and a flag: with the flag set a survey is first taken off its web connections.
void DeleteTask(CQelApp& app, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    const LONG nId = Arg(arrArgs, 0);
    std::shared_ptr<const CTask> pTask = CTasks::GetObject(nId, false);
    if (arrArgs.GetSize() > 1 && Arg(arrArgs, 1) != 0 && pTask && pTask->IsSurveyTask()) {
        // Only one who may delete the survey takes it off the web: the deletion's lock comes first and is
        // kept for the deletion, whose handler releases it.
        std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        int nResult = 0;
        CString strHolder;
        if (!pSource || !app.LockObject(pSource->GetAgentId(), static_cast<SHORT>(EObjectType::Task), nId, nResult,
                                        strHolder, 3))
            return;
        app.RemoveSurveyFromWebConnections(nId);
    }
    app.DeleteTask(nSourceId, nId);
}

void SwapEmailBoxes(CQelApp& app, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    app.SwapEmailBoxes(nSourceId, Arg(arrArgs, 0), Arg(arrArgs, 1));
}

// Group id, group kind (0 inbound, 1 outbound, 2 CAPI, 3 coding; others do nothing), agent ids by ";".
void RemoveAgentsFromGroup(CQelApp& app, int nSourceId, ISupervisorConsole& /*console*/, const CStringArray& arrArgs)
{
    const LONG nGroupId = Arg(arrArgs, 0);
    const SHORT nKind = static_cast<SHORT>(Arg(arrArgs, 1));
    const CString& strAgents = arrArgs[2];
    switch (nKind) {
    case 0: app.RemoveAgentsFromInboundGroup(nSourceId, nGroupId, strAgents); break;
    case 1: app.RemoveAgentsFromOutboundGroup(nSourceId, nGroupId, strAgents); break;
    case 2: app.RemoveAgentsFromCapiGroup(nSourceId, nGroupId, strAgents); break;
    case 3: app.RemoveAgentsFromCodingGroup(nSourceId, nGroupId, strAgents); break;
    default: break;
    }
}

const CSupervisorCommand COMMANDS[] = {
    {u"DELALA", 1, &OneId<&CQelApp::DeleteAlarm>},
    {u"ACKALA", 1, &OneId<&CQelApp::AcknowledgeAlarm>},
    {u"DELROU", 1, &OneId<&CQelApp::DeleteRoute>},
    {u"DELSKI", 1, &OneId<&CQelApp::DeleteSkill>},
    {u"DELWEB", 1, &OneId<&CQelApp::DeleteWeb>},
    {u"DELIBN", 1, &OneId<&CQelApp::DeleteInboundNumber>},
    {u"DELRES", 1, &DeleteRestriction},
    {u"DELSUR", 1, &DeleteTask},
    {u"DELLIS", 1, &OneId<&CQelApp::DeleteList>},
    {u"DELEMA", 1, &OneId<&CQelApp::DeleteEmailBox>},
    {u"DELSLA", 1, &OneId<&CQelApp::DeleteSLA>},
    {u"DELREP", 1, &OneId<&CQelApp::DeleteReport>},
    {u"EMAHIG", 1, &OneId<&CQelApp::MoveEmailBoxUp>},
    {u"EMALOW", 1, &OneId<&CQelApp::MoveEmailBoxDown>},
    {u"EMASWP", 2, &SwapEmailBoxes},
    {u"DELAGG", 3, &RemoveAgentsFromGroup},
    {nullptr, 0, nullptr},
};

}  // namespace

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

bool ProcessSupervisorCommand(CQelApp& app, int nSourceId, ISupervisorConsole& console, const CString& strLine)
{
    CString strText(strLine);
    strText.TrimRight(u"\r\n");
    CStringArray arrParts;
    CStaticTools::LireChaineSeparateurString(strText, u' ', arrParts);
    if (arrParts.GetSize() == 0)
        return false;
    const CSupervisorCommand* pCommand = FindSupervisorCommand(arrParts[0]);
    if (!pCommand || arrParts.GetSize() - 1 < pCommand->nMinArguments)
        return false;
    arrParts.RemoveAt(0);
    pCommand->pfnHandler(app, nSourceId, console, arrParts);
    return true;
}
