// What an outbound group's run-time state and thread need of the rest of the server: the contact lists'
// run-time (which selects contacts on its own request threads), the tasks, the application and the
// supervisors' connections. The application serves it (outboundgroup::GetServices) unless a test
// installs its own; what needs a survey's state asks the surveys' run-time, and answers as a survey
// without one would while nothing serves that.
#pragma once

#include <vector>

#include "model/core/smartptr.h"
#include "platform/types.h"

class CContact;
struct COutboundGroupStatistics;
struct CReasonNoCall;

// One telephony contact request for an agent, as the lists' request threads receive it.
struct CTelephonyContactRequest {
    static constexpr LONG KIND_TELEPHONY = 1;
    // Asked by an outbound group's thread (not by an agent selecting a number himself).
    static constexpr DWORD FLAG_OUTBOUND_GROUP = 0x1;

    LONG nKind = KIND_TELEPHONY;
    LONG nAgentId = -1;
    DWORD dwFlags = FLAG_OUTBOUND_GROUP;
    // The call id the caller's contact already carries, which the selected contact keeps; 0 none.
    LONG nCallId = 0;
};

class IOutboundGroupServices {
public:
    using CContactArray = std::vector<CSmartPtr<CContact>>;

    virtual ~IOutboundGroupServices() = default;

    // ---- Contact lists ----
    virtual bool IsListTelephonyRunning(LONG nListId) = 0;
    virtual bool IsListTemporarilyBlocked(LONG nListId) = 0;
    // Starts the list's worker thread when it does not run, without waiting for it.
    virtual void EnsureListWorkerThread(LONG nListId) = 0;
    // Blocks until the lists answered: 0 with the contact in pContact, otherwise nothing was found. With
    // bFinishFirst the lists are asked in their order and the first that yields wins; else all at once.
    virtual int RequestContactFromLists(const std::vector<LONG>& vecListIds, bool bFinishFirst,
                                        const CTelephonyContactRequest& request, CSmartPtr<CContact>& pContact) = 0;
    // The list database forgets the contact's link to its survey interview.
    virtual void ResetSurveyLink(LONG nListId, const CContact& contact) = 0;
    virtual void UpdateListAgentAvailability(LONG nListId) = 0;
    // Gives a contact that was taken but never handed over back to its list.
    virtual void ReleaseContact(CContact& contact) = 0;
    // The list's own reason for no call of the agent in the group; code 0: it could deliver a call.
    virtual CReasonNoCall GetListReasonNoCall(LONG nListId, LONG nAgentId, LONG nGroupId) = 0;

    // ---- Tasks ----
    // A block the call flow sets after telephony failures.
    virtual bool IsTaskTemporarilyBlocked(LONG nTaskId) = 0;
    virtual void FillInterviewSeed(LONG nTaskId, CContact& contact) = 0;
    // The survey's completion check (which refreshes its completed flag); false without the surveys'
    // run-time.
    virtual bool IsSurveyTargetReached(LONG nTaskId) = 0;

    // ---- Application ----
    // True also when there is no application.
    virtual bool IsStopRequested() = 0;
    // The telephony server's link exists.
    virtual bool HasTelephonyLink() = 0;
    virtual LONG GetNextCallId() = 0;
    // False when the message could not be queued (the payload stays the caller's).
    virtual bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // Records the contacts in the call map and answers the telephony server's batch request.
    virtual void SendPredictiveContacts(LONG nGroupId, LONG nTaskId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                        const CContactArray& arrContacts) = 0;

    // ---- Supervisors ----
    // The agent exists and its supervisor connection is there and logged on.
    virtual bool IsSupervisorConnected(LONG nAgentId) = 0;
    // "UPDOUS" with the group's statistics to the supervisor.
    virtual void SendOutboundStatistics(LONG nAgentId, LONG nGroupId, const COutboundGroupStatistics& statistics) = 0;
};
