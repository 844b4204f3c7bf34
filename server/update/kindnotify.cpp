// The change notifications of the kinds that have their own: per kind the object type of the rights
// check, the telephony server's reload, the loop over the agents and the supervisor line. The rights
// profiles and the locations take their own steps (changenotify.cpp).
#include <memory>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "model/agents/blacklist.h"
#include "model/callresults/callresulttemplate.h"
#include "model/core/notifier.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/lists/contactlist.h"
#include "model/messages/predefinedmessage.h"
#include "model/reports/report.h"
#include "model/reports/workspace.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/generalsetting.h"
#include "model/settings/timezonematchingset.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/app/qelapp.h"
#include "server/groups/groupruntime.h"
#include "server/update/kindnotify.h"
#include "server/update/supervisorsessions.h"

namespace {

// Reload kind passed to ScheduleDelayedMessage. No row of the table below uses 11, since project
// parameter values have no supervisor line of their own, so the number is kept here instead.
constexpr LONG RELOAD_PROJECT_PARAMETER_VALUE = 11;  // "REPAVA %d\r"

// One instance per kind fills pfnText in the table, so kinds with unrelated classes share one
// function signature. T needs a static GetObject(id, bool) and a ToPropertyList method.
template <class T>
bool PropertyListOf(LONG nId, CString& strText)
{
    auto pObject = T::GetObject(nId, false);
    // strText is left untouched on this path, so a caller must go by the return value and not by
    // an empty text.
    if (!pObject)
        return false;
    strText = pObject->ToPropertyList();
    return true;
}

// In the order of EKindNotification. Own steps: not sent through this table.
constexpr CKindNotification KIND_NOTIFICATIONS[] = {
    {u"SendInboundGroupUpdateToSupervisors", 1, 1, ENotifyLoop::Filtered, u"UPDIGR %d %d %d %s\r",
     ENotifyArguments::Queue, false, true, &PropertyListOf<CInboundGroup>},
    {u"SendOutboundGroupUpdateToSupervisors", 0, 2, ENotifyLoop::Filtered, u"UPDOGR %d %s\r",
     ENotifyArguments::Text, false, true, &PropertyListOf<COutboundGroup>},
    {u"SendCapiGroupUpdateToSupervisors", 29, -1, ENotifyLoop::Filtered, u"UPDCGR %d %s\r", ENotifyArguments::Text,
     false, true, &PropertyListOf<CCapiGroup>},
    {u"SendCodingGroupUpdateToSupervisors", 33, -1, ENotifyLoop::Filtered, u"UPDCOD %d %s\r",
     ENotifyArguments::Text, false, true, &PropertyListOf<CCodingGroup>},
    {u"SendInboundNumberUpdateToSupervisors", 14, 3, ENotifyLoop::Filtered, u"UPDIBN %d %s\r",
     ENotifyArguments::Text, false, true, &PropertyListOf<CInboundNumber>},
    {u"SendContactListUpdateToSupervisors", 10, -1, ENotifyLoop::Filtered, u"UPDLST %d %d %s\r",
     ENotifyArguments::IdText, false, true, &PropertyListOf<CContactList>},
    {u"SendTaskUpdateToSupervisors", 7, 4, ENotifyLoop::Filtered, u"UPDTSK %d %s\r", ENotifyArguments::Text, true,
     true, &PropertyListOf<CTasks>},
    {u"SendSkillUpdateToSupervisors", 11, 5, ENotifyLoop::Filtered, u"UPDSKL %d %s\r", ENotifyArguments::Text, false,
     true, &PropertyListOf<CSkill>},
    {u"SendRouteUpdateToSupervisors", 6, 6, ENotifyLoop::Filtered, u"UPDROU %d %s\r", ENotifyArguments::Text, false,
     true, &PropertyListOf<CRoute>},
    {u"SendProjectUpdateToSupervisors", 5, 14, ENotifyLoop::Filtered, u"UPDPRJ %d %s\r", ENotifyArguments::Text,
     false, true, &PropertyListOf<CProject>},
    {u"SendRestrictionUpdateToSupervisors", 4, 7, ENotifyLoop::OwnSteps, u"UPDRES %d %s\r", ENotifyArguments::Text,
     false, true, nullptr},
    {u"SendLocationUpdate", 3, -1, ENotifyLoop::OwnSteps, u"UPDLOC %d %s\r", ENotifyArguments::Text, false, true,
     nullptr},
    {u"SendEmailBoxUpdateToSupervisors", 8, 9, ENotifyLoop::Filtered, u"UPDEMA %d %ld %s\r", ENotifyArguments::IdText,
     false, true, &PropertyListOf<CEmailBox>},
    {u"SendWebUpdateToSupervisors", 9, 12, ENotifyLoop::Filtered, u"UPDWEB %d %s\r", ENotifyArguments::Text, true,
     true, &PropertyListOf<CWeb>},
    {u"SendCallResultTemplateUpdateToSupervisors", -1, -1, ENotifyLoop::Broadcast, u"UPDCRT %s\r",
     ENotifyArguments::TextOnly, true, true, &PropertyListOf<CCallResultTemplate>},
    {u"SendGeneralSettingUpdateToSupervisors", -1, -1, ENotifyLoop::Broadcast, u"UPDGSE %d %s\r",
     ENotifyArguments::Text, false, true, &PropertyListOf<CGeneralSetting>},
    {u"SendBlackListUpdateToSupervisors", -1, 13, ENotifyLoop::Broadcast, u"UPDBLI %d %s\r", ENotifyArguments::Text,
     true, false, &PropertyListOf<CBlackList>},
    {u"SendSLAUpdateToSupervisors", 26, -1, ENotifyLoop::Filtered, u"UPDSLA %d %s\r", ENotifyArguments::Text, true,
     true, &PropertyListOf<CSLA>},
    {u"SendPredefinedMessageUpdateToSupervisors", -1, -1, ENotifyLoop::Broadcast, u"UPDPDM %d %s\r",
     ENotifyArguments::Text, true, false, &PropertyListOf<CPredefinedMessage>},
    {u"SendReportUpdateToSupervisors", 30, -1, ENotifyLoop::Filtered, u"UPDREP %d %ld %s\r", ENotifyArguments::IdText,
     false, true, &PropertyListOf<CReport>},
    {u"SendWorkspaceUpdateToSupervisors", -1, -1, ENotifyLoop::Broadcast, u"UPDWSP %d %s\r", ENotifyArguments::Text,
     true, true, &PropertyListOf<CWorkspace>},
    {u"SendTimezoneMatchingSetUpdateToSupervisors", 36, 16, ENotifyLoop::Filtered, u"UPDTZS %d %s\r",
     ENotifyArguments::Text, false, true, &PropertyListOf<CTimezoneMatchingSet>},
};
// This guards the number of rows only. Two swapped rows still compile and would send one kind's
// line under another kind's rights check, so a new enumerator needs its row at the same position.
static_assert(std::size(KIND_NOTIFICATIONS) == static_cast<size_t>(EKindNotification::Count));

}  // namespace

// The enumerator's value is the row index: InboundGroup is 0 and reads the first row. There is no
// range check, so Count must not be passed. The reference points into a constant table and stays
// valid for the whole run.
const CKindNotification& GetKindNotification(EKindNotification nKind)
{
    return KIND_NOTIFICATIONS[static_cast<size_t>(nKind)];
}

// Shared path behind the wrappers below. It fetches the object's text, schedules the reload,
// builds one line and hands it to the agents the row admits. Nothing is returned, so a caller
// cannot tell whether a line went out.
void CQelApp::NotifyKindChanged(EKindNotification nKind, LONG nOriginatorId, LONG nObjectId, bool bScheduleReload)
{
    const CKindNotification& entry = GetKindNotification(nKind);
    CString strText;
    // Rows with their own steps have no text function, and the null test keeps them from being
    // called through it. Such a kind counts as not found: Restriction could still schedule its
    // reload 7 here, but no line would follow.
    const bool bFound = entry.pfnText && entry.pfnText(nObjectId, strText);
    // Decides whether a missing object still causes a reload. A skill that is gone passes, because
    // its row does not demand existence, and reload 5 is scheduled. A task that is gone stops
    // here, so its reload 4 is not scheduled.
    if (entry.bMustExist && !bFound)
        return;
    // Zero is a real reload kind, used by outbound groups, and -1 means none; the test must
    // therefore stay >= 0. The reload comes before the session check, so it happens even when
    // there are no supervisor sessions.
    if (bScheduleReload && entry.nReloadKind >= 0)
        ScheduleDelayedMessage(entry.nReloadKind, nObjectId);
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    // Without the object the supervisor connection has nothing to send.
    if (!pSessions || !bFound)
        return;
    // Only the object's text is encoded, before it enters the line. Encoding the finished line
    // instead would also touch the command word, the separators and the closing carriage return.
    const CString strArgument = entry.bEscape ? CAsyncSocketEx::EncodeParameter(strText) : strText;
    CString strLine;
    // Format takes variable arguments, so the placeholders in pszLine must match the chosen form
    // in number and order. A row whose nArguments does not fit its line compiles but reads wrong
    // arguments at run time.
    switch (entry.nArguments) {
    case ENotifyArguments::Text:
        strLine.Format(entry.pszLine, nOriginatorId, strArgument.GetString());
        break;
    case ENotifyArguments::IdText:
        // With originator 5 and report 40 the line becomes "UPDREP 5 40 " followed by the text and
        // a carriage return.
        strLine.Format(entry.pszLine, nOriginatorId, nObjectId, strArgument.GetString());
        break;
    case ENotifyArguments::Queue: {
        // Both figures stay 0 if the group has left the registry since its text was fetched; the
        // line is still sent. With originator 5, 3 queued calls and a maximum of 20 it starts
        // "UPDIGR 5 3 20 ".
        LONG nQueued = 0, nMaxLength = 0;
        if (const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(nObjectId, false)) {
            // The group's own run-time state keeps the figures.
            nQueued = pGroup->GetQueuedCallCount();
            nMaxLength = pGroup->GetCurrentMaxQueueLength();
        }
        strLine.Format(entry.pszLine, nOriginatorId, nQueued, nMaxLength, strArgument.GetString());
        break;
    }
    case ENotifyArguments::TextOnly:
        strLine.Format(entry.pszLine, strArgument.GetString());
        break;
    }
    // The line is complete before the loop starts, so each recipient gets the same text even if
    // the object changes while the agents are being walked.
    CAgent::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent)
            continue;
        const LONG nAgentId = pAgent->GetId();
        // Broadcast rows skip both tests, so their rights type of -1 never reaches
        // IsObjectAllowed. For filtered rows the connection is tested first, and the rights check
        // runs only for connected supervisors.
        if (entry.nLoop == ENotifyLoop::Filtered &&
            (!pSessions->IsSupervisorConnected(nAgentId, false) || !pAgent->IsObjectAllowed(entry.nRightsType, nObjectId)))
            continue;
        pSessions->SendLineToSupervisor(nAgentId, strLine);
    }
}

// The one wrapper that leaves the reload to its caller. Membership changes pass false: supervisors
// get the new line, but reload 1 is not scheduled.
void CQelApp::SendInboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId, bool bScheduleReload)
{
    NotifyKindChanged(EKindNotification::InboundGroup, nOriginatorId, nGroupId, bScheduleReload);
}

void CQelApp::SendOutboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId)
{
    NotifyKindChanged(EKindNotification::OutboundGroup, nOriginatorId, nGroupId, true);
}

// The row's reload kind is -1, so the true passed here schedules nothing; only the supervisor line
// results.
void CQelApp::SendCapiGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId)
{
    NotifyKindChanged(EKindNotification::CapiGroup, nOriginatorId, nGroupId, true);
}

void CQelApp::SendCodingGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId)
{
    NotifyKindChanged(EKindNotification::CodingGroup, nOriginatorId, nGroupId, true);
}

void CQelApp::SendInboundNumberUpdateToSupervisors(LONG nOriginatorId, LONG nNumberId)
{
    NotifyKindChanged(EKindNotification::InboundNumber, nOriginatorId, nNumberId, true);
}

void CQelApp::SendContactListUpdateToSupervisors(LONG nOriginatorId, LONG nListId)
{
    // The list's own observers are notified afterwards even when no line was sent, because
    // NotifyKindChanged does not report its early returns.
    NotifyKindChanged(EKindNotification::ContactList, nOriginatorId, nListId, true);
    // Posted, never sent: the caller does not wait for a window.
    CNotifier<CContactList>::Notify(nListId, NOTIFY_LIST_SUPERVISORS_INFORMED, static_cast<WPARAM>(nListId), 0);
}

void CQelApp::SendTaskUpdateToSupervisors(LONG nOriginatorId, LONG nTaskId)
{
    NotifyKindChanged(EKindNotification::Task, nOriginatorId, nTaskId, true);
}

void CQelApp::SendSkillUpdateToSupervisors(LONG nOriginatorId, LONG nSkillId)
{
    NotifyKindChanged(EKindNotification::Skill, nOriginatorId, nSkillId, true);
}

void CQelApp::SendRouteUpdateToSupervisors(LONG nOriginatorId, LONG nRouteId)
{
    NotifyKindChanged(EKindNotification::Route, nOriginatorId, nRouteId, true);
}

void CQelApp::SendProjectUpdateToSupervisors(LONG nOriginatorId, LONG nProjectId)
{
    NotifyKindChanged(EKindNotification::Project, nOriginatorId, nProjectId, true);
}

void CQelApp::SendEmailBoxUpdateToSupervisors(LONG nOriginatorId, LONG nBoxId)
{
    NotifyKindChanged(EKindNotification::EmailBox, nOriginatorId, nBoxId, true);
}

void CQelApp::SendWebUpdateToSupervisors(LONG nOriginatorId, LONG nWebId)
{
    NotifyKindChanged(EKindNotification::Web, nOriginatorId, nWebId, true);
}

// The originator is dropped: this kind's line carries the text alone, so the -3 passed on does not
// appear in it.
void CQelApp::SendCallResultTemplateUpdateToSupervisors(LONG /*nOriginatorId*/, LONG nTemplateId)
{
    NotifyKindChanged(EKindNotification::CallResultTemplate, -3, nTemplateId, true);
}

void CQelApp::SendGeneralSettingUpdateToSupervisors(LONG nOriginatorId, LONG nSettingId)
{
    NotifyKindChanged(EKindNotification::GeneralSetting, nOriginatorId, nSettingId, true);
}

// The row demands existence, so for an entry the registry no longer holds neither reload 13 nor a
// line results. The text goes out unescaped.
void CQelApp::SendBlackListUpdateToSupervisors(LONG nOriginatorId, LONG nEntryId)
{
    NotifyKindChanged(EKindNotification::BlackList, nOriginatorId, nEntryId, true);
}

void CQelApp::SendSLAUpdateToSupervisors(LONG nOriginatorId, LONG nSlaId)
{
    NotifyKindChanged(EKindNotification::SLA, nOriginatorId, nSlaId, true);
}

void CQelApp::SendPredefinedMessageUpdateToSupervisors(LONG nOriginatorId, LONG nMessageId)
{
    NotifyKindChanged(EKindNotification::PredefinedMessage, nOriginatorId, nMessageId, true);
}

void CQelApp::SendReportUpdateToSupervisors(LONG nOriginatorId, LONG nReportId)
{
    NotifyKindChanged(EKindNotification::Report, nOriginatorId, nReportId, true);
}

void CQelApp::SendReportUpdate(LONG nOriginatorId, LONG nReportId)
{
    SendReportUpdateToSupervisors(nOriginatorId, nReportId);
}

void CQelApp::SendReportUpdateWithReindex(LONG nOriginatorId, LONG nReportId)
{
    // The lists are rebuilt before the line goes out, so a supervisor reacting to it does not meet
    // the lists from before the change.
    RebuildReportLists();
    SendReportUpdateToSupervisors(nOriginatorId, nReportId);
}

void CQelApp::SendWorkspaceUpdateToSupervisors(LONG nOriginatorId, LONG nWorkspaceId)
{
    NotifyKindChanged(EKindNotification::Workspace, nOriginatorId, nWorkspaceId, true);
}

void CQelApp::SendTimezoneMatchingSetUpdateToSupervisors(LONG nOriginatorId, LONG nSetId)
{
    NotifyKindChanged(EKindNotification::TimezoneMatchingSet, nOriginatorId, nSetId, true);
}

// Goes straight to the delayed message, without an existence check and without telling
// supervisors.
void CQelApp::ScheduleProjectParameterValueReload(LONG nValueId)
{
    ScheduleDelayedMessage(RELOAD_PROJECT_PARAMETER_VALUE, nValueId);
}
