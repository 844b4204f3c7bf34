// Problem notices: a logged error or a failed mailing, for the built-in user (the window's notice) or
// for a supervisor's console ("CHKLGF").
#include "model/agents/agent.h"
#include "server/app/qelapp.h"
#include "server/update/supervisorsessions.h"

bool CQelApp::NotifyProblem(LONG nRecipientId, int nKind, LONG nListId, const CString& strText)
{
    // The built-in user's notice belongs to the window; without one there is nobody else to tell.
    if (nRecipientId == CAgent::BUILTIN_USER_ID)
        return true;
    if (!CSupervisors::GetObject(nRecipientId, false))
        return false;
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    return pSessions && pSessions->SendProblemNoticeToSupervisor(nRecipientId, nKind, nListId, strText);
}
