// What the clients' connections (interviewer, face-to-face and agent-monitoring clients) ask of the
// server: sessions, calls and their control, contacts, messages, recordings and the clients' alarms. The
// application serves it (server/base/serverservices.h); without it a request does nothing.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "server/base/serverservices.h"

class CAnnotation;
class CContact;
class CMailMessage;
class CMessage;
class COleDateTime;
class CTask;
class CVocatraSocketThread;
class ICapiConnection;
class ICatiConnection;
// Declared only, which is enough for the by-value parameters of SelectContact and RefuseContact
// here; code that calls or implements them needs the full template.
template <class T>
class CSmartPtr;

// Message 1353's record: a key-in that waits for its survey to load (the main thread frees it).
struct CKeyInStateRecord {
    LONGLONG nAgentId = 0;
    LONGLONG nTaskId = 0;
    LONGLONG nKeyInValue = 0;
    // Starts at -1 while the other fields start at 0, so a record without a call differs from one
    // that carries call id 0.
    LONGLONG nVocatraCallId = -1;
};

// Interface through which the connection code reaches the application. Callers get it from
// ClientRequests() and have to test for null before each use. Its methods take ids, references and
// shared pointers rather than owning anything themselves, and many return nothing, so a caller of
// those cannot tell from the call whether the request succeeded.
class IClientRequests {
public:
    // ---- Sessions ----
    virtual SHORT CreateCatiSession(std::shared_ptr<ICatiConnection> pConnection, LONG nAgentId, LONG nLocationId,
                                    LONG nExtension) = 0;
    // Takes the agent id alone, not the connection given to CreateCatiSession, so the id must be
    // the one the session was created with.
    virtual void CloseCatiSession(LONG nAgentId) = 0;
    // Opens by login name, but CloseCapiSession wants an agent id; the SHORT returned is the only
    // direct result, so the caller needs the id from another source.
    virtual SHORT CreateCapiSession(std::shared_ptr<ICapiConnection> pConnection, const CString& strLoginName,
                                    LONG nClientValue) = 0;
    virtual void CloseCapiSession(LONG nAgentId) = 0;
    virtual void SetAgentStatus(LONG nAgentId, LONG nStatus) = 0;
    virtual void OnPauseRequest(bool bRequest, LONG nAgentId, SHORT nMode) = 0;
    virtual void JoinOutboundGroup(int nSourceId, LONG nGroupId) = 0;
    virtual void RequestAgentKeyIn(LONG nAgentId, bool bKeyIn) = 0;
    virtual void StartKeyInForAgent(LONG nAgentId, LONG nTaskId, LONG nKeyInValue) = 0;
    // The parameters are untyped message values, so the compiler cannot check them: sender and
    // receiver must agree on what they carry.
    virtual void OnKeyInState(WPARAM wParam, LPARAM lParam) = 0;

    // ---- Calls ----
    virtual LONG GetNextCallId() = 0;
    virtual CVocatraSocketThread* GetVocatraSocketThread() const = 0;
    // Returns nothing about the outcome. nCallId is the key that ties the request to
    // OnResultManualDial and AnswerApiManualCall, which take a call id as well.
    virtual void RequestManualCall(LONG nAgentId, LONG nCallId, const CString& strNumber, const CString& strText) = 0;
    virtual void OnResultManualDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, SHORT nResult) = 0;
    // The Vocatra call id comes last here but second in OnResultManualDial. All are LONG, so
    // swapped arguments compile without a word.
    virtual void AnswerApiManualCall(LONG nCallId, LONG nCode, LONG nVocatraCallId) = 0;
    virtual void TransferCall(LONG nFirst, LONG nSecond, LONG nAgentId) = 0;
    virtual void ConferenceAdd(LONG nFirst, LONG nSecond, LONG nAgentId) = 0;
    virtual void ConferenceAgent(LONG nFirst, LONG nSecond, LONG nAgentId) = 0;
    virtual void ConferenceCapture(LONG nFirst, LONG nSecond, LONG nThird, LONG nAgentId) = 0;
    virtual void SendHoldCall(LONG nVocatraCallId, LONG nAgentId) = 0;
    virtual void SendTakeBackCall(LONG nVocatraCallId, LONG nAgentId) = 0;
    virtual void SendNextCall(LONG nAgentId) = 0;
    virtual void SendRejectCall(LONG nVocatraCallId, LONG nAgentId, LONG nValue) = 0;
    virtual void SendTakeCall(LONG nVocatraCallId, LONG nAgentId) = 0;
    virtual void RecordCall(int nSourceId, LONG nVocatraCallId, LONG nMode) = 0;
    virtual void OnStartDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue) = 0;
    virtual void OnCancelDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue) = 0;
    virtual void OnReceiveStartQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId, LONG nTaskId,
                                                 const CString& strFileName) = 0;
    virtual void OnReceiveEndQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId) = 0;
    virtual void OnAgentCallAck(LONG nAgentId, LONG nVocatraCallId) = 0;
    // The contact is passed as a shared pointer by value, so it stays alive for the whole call
    // even if the caller's own reference goes. The strings and the appointment time are references
    // and must be copied if they are needed after the return. Two agent ids stand side by side,
    // nAgentId first, then nCallAgentId.
    virtual void OnEndInterview(LONG nAgentId, LONG nCallAgentId, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                                std::shared_ptr<CContact> pContact, bool bSaved, LONG nPosition,
                                const CString& strAppointmentMessage, const COleDateTime& odtAppointment,
                                SHORT nImportance, bool bInIvr, bool bAppointmentForAgent,
                                const CString& strCallAckMessage, LONG nUtcOffset, bool bAfterConnectionLost,
                                const CString& strPhone) = 0;

    // ---- Contacts ----
    virtual SHORT SelectContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact) = 0;
    virtual SHORT RefuseContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact) = 0;
    // The vector is a non-const reference, so callers must not count on its contents being
    // unchanged afterwards. pKeep is a plain pointer that holds no reference, so the caller keeps
    // that contact alive during the call.
    virtual void ReleaseUnusedContacts(std::vector<CSmartPtr<CContact>>& arrContacts, const CContact* pKeep) = 0;
    virtual void SwitchInboundToOutbound(const std::shared_ptr<CContact>& pContact, LONG nListId, LONG nContactId) = 0;

    // ---- Messages, mails, annotations, recordings ----
    virtual void DeliverMessage(const CMessage& message, LONG nRecipientId) = 0;
    virtual void SendContactMail(const CMailMessage& mail) = 0;
    // The annotation is only referenced: work that goes on after the return needs its own copy.
    virtual int QueueAnnotationSave(LONG nRequestId, const CAnnotation& annotation, bool bFlag, int nRequestKind,
                                    int nSourceId) = 0;
    virtual CString GetStereoRecordingFileName(LONG nTaskId, const CContact& contact) = 0;
    // pData carries no length of its own; nBytes must match the buffer, which the caller keeps
    // valid until the call returns.
    virtual bool SaveAgentStereoRecording(LONG nAgentId, LONG nCallId, const CString& strExtra,
                                          const COleDateTime& odtTime, const CString& strFileName, const BYTE* pData,
                                          LONG nBytes, LONG nValue) = 0;
    virtual bool AddTaskStereoRecord(const CTask& task, LONG nAgentId, const CString& strFileName, const BYTE* pData,
                                     LONG nBytes) = 0;
    virtual CString GetAgentLogFolder(bool bCreate) = 0;

    // ---- The configuration, the clients' alarms ----
    virtual BOOL PostToQelDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // Three flags of the same type end the list, so their order has to be checked at each call.
    virtual void NotifyObjectChanged(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId, const CString& strText,
                                     bool bNotifySupervisors, bool bScheduleReload, bool bNotifyApi) = 0;
    // The alarm options' text for the clients; empty while there are none.
    virtual CString GetAlarmOptionsText() const = 0;
    virtual void RaiseInterviewerClientAlarm(LONG nCode, const CString& strText, LONG nAgentId, double dValue) = 0;
    virtual void RaiseAgentMonitoringServiceAlarm(LONG nCode, const CString& strText, LONG nObjectId) = 0;

protected:
    // Protected and not virtual: nobody can delete the server's object through this interface, as
    // callers only borrow it.
    ~IClientRequests() = default;
};

// The server's; null while nothing serves it.
inline IClientRequests* ClientRequests()
{
    // Each call loads the pointer afresh, so two calls may give different answers. Keep the result
    // in a local, test it and use that same local.
    return ServerServices().pClientRequests.load();
}
