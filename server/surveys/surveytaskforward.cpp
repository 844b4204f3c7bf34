// The survey task's operations that its loaded survey's state serves: each goes through the one
// forwarding pattern and answers its default without a survey state. Operations the state does not
// serve yet answer that default in every case.
#include <utility>

#include "model/contacts/contact.h"
#include "server/surveys/surveyforward.h"
#include "server/surveys/surveythreadmessages.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/frauddetection.h"

using surveystate::Forward;

// ---- The survey as a whole ----

void CSurveyTask::GetRevision(LONG* pRevisionId, COleDateTime* pRevisionDate) const
{
    // Both outputs are written only inside the lambda, so without a survey state the caller's
    // variables keep what they held. The locals are needed because the state fills references,
    // while either pointer here may be null.
    Forward(*this, [&](CSurveyTaskState& s) {
        LONG nId = 0;
        COleDateTime odt;
        s.GetRevision(nId, odt);
        if (pRevisionId) *pRevisionId = nId;
        if (pRevisionDate) *pRevisionDate = odt;
    });
}

CString CSurveyTask::GetQuestionShortcut(LONG nQuestionCode) const
{
    // An empty string can mean no survey state, no shortcut map or no entry for this question
    // code; the caller cannot tell these apart.
    return Forward(*this, CString(), [&](CSurveyTaskState& s) { return s.GetQuestionShortcut(nQuestionCode); });
}

bool CSurveyTask::GetQuestionsAsXML(const std::vector<LONG>& /*arrQuestionCodes*/, CString& /*strXml*/, bool /*bValue1*/,
                                    bool /*bValue2*/) const
{
    return false;
}

int CSurveyTask::UpdateQuestionForAPI(int /*nSource*/, const CString& /*strQuestionXml*/, CString& /*strResultXml*/) const
{
    return 104;
}

int CSurveyTask::UpdateSubSurveyForAPI(int /*nSource*/, CQuestionnaire* /*pSubSurvey*/, int /*nValue*/) const
{
    return 104;
}

void CSurveyTask::SetEncryptionKey(int nKind, const std::vector<BYTE>& arrKeyBytes) const
{
    // A kind other than KEY_REGULAR_QUESTIONS and KEY_ANONYMIZED_QUESTIONS finds no slot in the
    // state, so no key is replaced and the caller is not told.
    Forward(*this, [&](CSurveyTaskState& s) { s.SetEncryptionKey(nKind, arrKeyBytes); });
}

void CSurveyTask::GetEncryptionKeyBytes(int nKind, std::vector<BYTE>& arrKeyBytes) const
{
    // The array is overwritten only when a key with at least one byte is found. No state, an
    // unknown kind and an absent key all leave the old contents, so pass an empty array and test
    // whether it is still empty.
    Forward(*this, [&](CSurveyTaskState& s) { s.GetEncryptionKeyBytes(nKind, arrKeyBytes); });
}

std::shared_ptr<CEncryptionKey> CSurveyTask::GetEncryptionKey(int nKind) const
{
    // Asking can itself create the key: when none is set, the state builds it from the task's
    // stored bytes and hands out that same shared object until the key is replaced.
    return Forward(*this, std::shared_ptr<CEncryptionKey>(),
                   [&](CSurveyTaskState& s) { return s.GetEncryptionKey(nKind); });
}

void CSurveyTask::GetEncryptionSettings(bool& bEncryptAll, std::set<LONG>& setNonEncrypted) const
{
    // The state copies both values under one lock, so the flag and the set belong together.
    // Without a state neither is touched, so bEncryptAll needs a value before the call.
    Forward(*this, [&](CSurveyTaskState& s) { s.GetEncryptionSettings(bEncryptAll, setNonEncrypted); });
}

void CSurveyTask::SetEncryptionSettings(bool bEncryptAll, const std::set<LONG>& setNonEncrypted) const
{
    // The set replaces the stored one and is not merged into it: storing {3, 5} and then {7}
    // leaves {7}.
    Forward(*this, [&](CSurveyTaskState& s) { s.SetEncryptionSettings(bEncryptAll, setNonEncrypted); });
}

void CSurveyTask::UpdateEncryption() const
{
    Forward(*this, [](CSurveyTaskState& s) { s.UpdateEncryption(); });
}

void CSurveyTask::RefreshAfterDataImport(bool bFull) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.RefreshAfterDataImport(bFull); });
}

void CSurveyTask::AddWebConnection(LONG /*nWebConnectionId*/) const {}

void CSurveyTask::EnsureWebConnection(LONG /*nWebConnectionId*/) const {}

void CSurveyTask::RemoveWebConnection(LONG /*nWebConnectionId*/) const {}

bool CSurveyTask::IsPublishedOnWebConnection(LONG /*nWebConnectionId*/) const
{
    return false;
}

COleDateTime CSurveyTask::GetLastReloadTime() const
{
    return Forward(*this, COleDateTime(), [](CSurveyTaskState& s) { return s.GetTimeLastReload(); });
}

void CSurveyTask::SetLastReloadTime(const COleDateTime& odt) const
{
    // Each call stores a fresh copy of the time, so a concurrent reader gets either the old or the
    // new value whole.
    Forward(*this, [&](CSurveyTaskState& s) { s.SetTimeLastReload(odt); });
}

int CSurveyTask::GetInterviewCompletionNotificationCount() const
{
    return Forward(*this, 0, [](CSurveyTaskState& s) { return static_cast<int>(s.GetInterviewCompletionNotifications()); });
}

void CSurveyTask::SetInterviewCompletionNotificationCount(int nCount) const
{
    // Overwrites the count. Reading it with the getter and writing back one more are two separate
    // steps: two callers that both read 4 would both store 5.
    Forward(*this, [&](CSurveyTaskState& s) { s.SetInterviewCompletionNotifications(nCount); });
}

int CSurveyTask::GetQuestionChangedNotificationCount() const
{
    return Forward(*this, 0, [](CSurveyTaskState& s) { return static_cast<int>(s.GetQuestionChangedNotifications()); });
}

void CSurveyTask::SetQuestionChangedNotificationCount(int nCount) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.SetQuestionChangedNotifications(nCount); });
}

void CSurveyTask::GetFraudDetection(CFraudDetectionState& state) const
{
    // The assignment sits inside the lambda, so without a survey state the caller's object stays
    // as it was.
    Forward(*this, [&](CSurveyTaskState& s) { state = s.GetFraudDetectionState(); });
}

int CSurveyTask::PostToSurveyThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const
{
    // 0 stands for the state's FALSE as well as for a missing state. In the latter case nothing
    // received the parameters, so anything wParam or lParam points to is still the caller's.
    return Forward(*this, 0, [&](CSurveyTaskState& s) { return static_cast<int>(s.PostToSurveyThread(nMsg, wParam, lParam)); });
}

int CSurveyTask::PostToSurveyWriteThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const
{
    return Forward(*this, 0,
                   [&](CSurveyTaskState& s) { return static_cast<int>(s.PostToSurveyWriteThread(nMsg, wParam, lParam)); });
}

void CSurveyTask::StopThreads(bool bWait, bool bAlsoWriteThread) const
{
    // The worker threads are members of the state, so without one there is nothing to stop.
    Forward(*this, [&](CSurveyTaskState& s) { s.StopThreads(bWait, bAlsoWriteThread); });
}

void CSurveyTask::SuspendThreads() const
{
    Forward(*this, [](CSurveyTaskState& s) { s.SuspendThreads(); });
}

void CSurveyTask::ResumeThreads() const
{
    Forward(*this, [](CSurveyTaskState& s) { s.ResumeThreads(); });
}

void CSurveyTask::AppendStateDescription(CString& /*strText*/, int /*nValue*/) const {}

std::shared_ptr<CSurveyData> CSurveyTask::GetSurveyData() const
{
    return nullptr;
}

COleDateTime CSurveyTask::GetAuxiliaryTime() const
{
    return Forward(*this, COleDateTime(), [](CSurveyTaskState& s) { return s.GetTimeAuxiliary(); });
}

void CSurveyTask::SetAuxiliaryTime(const COleDateTime& odt) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.SetTimeAuxiliary(odt); });
}

CString CSurveyTask::GetSkillCategoryQueryQuestionPart(LONG /*nQuestionCode*/, const CString* /*pValue*/,
                                                       const CString* /*pCompleted*/) const
{
    return CString();
}

// ---- Interview operations ----

bool CSurveyTask::DoReadInterviewFromCati(LONG nClientAgentId, LONG nInterviewerId, LONG nLocationId,
                                          LONG nOutboundGroupId, const CContact& contact, bool bAppointment,
                                          bool bCompletedCall, bool bHandOver, bool bKeyIn) const
{
    // Capturing by reference avoids copying the contact. It holds because Forward returns the
    // lambda's own answer, so the lambda has finished while the parameters still exist.
    return Forward(*this, false, [&](CSurveyTaskState& s) {
        return s.DoReadInterviewFromCati(nClientAgentId, nInterviewerId, nLocationId, nOutboundGroupId, contact,
                                         bAppointment, bCompletedCall, bHandOver, bKeyIn);
    });
}

bool CSurveyTask::WriteInterviewFromMemory(LONG nAgentId, std::vector<BYTE>& arrData, LONG nInterviewId,
                                           int nCompletionMode, int nSourceId, bool bExisting,
                                           std::shared_ptr<CWebInterviewRequest> pWebRequest) const
{
    // False means the bytes in arrData are still the caller's; this also holds without a state,
    // because the array is only passed on by reference. pWebRequest is moved when the lambda runs;
    // otherwise this method's own reference is released on return.
    return Forward(*this, false, [&](CSurveyTaskState& s) {
        return s.WriteInterviewFromMemory(nAgentId, arrData, nInterviewId, nCompletionMode, nSourceId, bExisting,
                                          std::move(pWebRequest));
    });
}

bool CSurveyTask::WriteInterviewResult(int nInterviewId, int nResult, int nSubResult, int nValue4) const
{
    return Forward(*this, false,
                   [&](CSurveyTaskState& s) { return s.WriteInterviewResult(nInterviewId, nResult, nSubResult, nValue4); });
}

void CSurveyTask::AddContactInInterviewFromThread(std::shared_ptr<CContact> pContact) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.AddContactInInterviewFromThread(std::move(pContact)); });
}

void CSurveyTask::RemoveInterviewFromThread(LONG nCallId, LONG nInterviewId) const
{
    // The call id comes before the interview id here and in ResetInterviewStateFromThread, while
    // SendInterviewToAgent takes it last. All are LONG, so the compiler does not catch swapped
    // arguments.
    Forward(*this, [&](CSurveyTaskState& s) { s.RemoveInterviewFromThread(nCallId, nInterviewId); });
}

void CSurveyTask::ResetInterviewStateFromThread(LONG nCallId, LONG nInterviewId) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.ResetInterviewStateFromThread(nCallId, nInterviewId); });
}

void CSurveyTask::DoSurveyDataEndInterviewFromThread(LONG nCallId, LONG nInterviewId,
                                                     std::unique_ptr<CEndedInterview> pEnded) const
{
    // The move hands the record to the state. Without a state it does not happen and the record is
    // destroyed with the parameter, so in either case the caller no longer has it after the call.
    Forward(*this, [&](CSurveyTaskState& s) { s.DoSurveyDataEndInterviewFromThread(nCallId, nInterviewId, std::move(pEnded)); });
}

void CSurveyTask::DoSurveyDataEndKeyInFromThread(LONG nInterviewId, LONG nAgentId, const CDodeveSaisie* pMask) const
{
    // Unlike the ended interview above, pMask is a plain pointer: ownership does not pass, and the
    // record must stay alive during the call.
    Forward(*this, [&](CSurveyTaskState& s) { s.DoSurveyDataEndKeyInFromThread(nInterviewId, nAgentId, pMask); });
}

bool CSurveyTask::IsExistingInterview(const CGuid& guid, bool* pbCompleted) const
{
    // Without a state pbCompleted is not written, so the caller should set the flag beforehand or
    // read it only after true.
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.IsExistingInterview(guid, pbCompleted); });
}

bool CSurveyTask::FindKeyInInterviews(LONG nAgentId, const CPropertyList& keys,
                                      const std::vector<CString>& arrUnused) const
{
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.FindKeyInInterviews(nAgentId, keys, arrUnused); });
}

int CSurveyTask::GetInterviewsForAgent(LONG nAgentId) const
{
    return Forward(*this, 0, [&](CSurveyTaskState& s) { return s.GetInterviewsForAgent(nAgentId); });
}

int CSurveyTask::GetAvailableSeedForCapi(LONG nAgentId) const
{
    // A missing state gives 0 and a failure inside the state gives -1, so a test for -1 alone does
    // not cover both.
    return Forward(*this, 0, [&](CSurveyTaskState& s) { return s.GetAvailableSeedForCapi(nAgentId); });
}

bool CSurveyTask::StoreInterviewFromCati(LONG nCallId, const BYTE* pData, UINT nLength) const
{
    // The state keeps its own copy of the bytes, so the caller may reuse or free pData after the
    // call. By the state's contract storing answers true, which leaves false for a survey without
    // a state.
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.StoreInterviewFromCati(nCallId, pData, nLength); });
}

bool CSurveyTask::RemoveInterviewFromCati(LONG nCallId) const
{
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.RemoveInterviewFromCati(nCallId); });
}

bool CSurveyTask::SaveInterviewResponses(const CGuid& guid, const CStringArray& arrQuestions,
                                         const CStringArray& arrValues, CContact* pContact) const
{
    return Forward(*this, false, [&](CSurveyTaskState& s) {
        return s.SaveInterviewResponses(guid, arrQuestions, arrValues, pContact);
    });
}

bool CSurveyTask::GetInterviewResponses(const CGuid& guid, CStringArray& arrQuestions, CStringArray& arrValues) const
{
    // Both arrays are outputs that stay as they were without a state; read them only after true.
    return Forward(*this, false,
                   [&](CSurveyTaskState& s) { return s.GetInterviewResponses(guid, arrQuestions, arrValues); });
}

bool CSurveyTask::SetInterviewCompleted(const CGuid& guid) const
{
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.SetInterviewCompleted(guid); });
}

bool CSurveyTask::AddInterviewFromXml(int nSource, const CString& strXml, int nOrigin) const
{
    // nSource arrives in the state's parameter nAgentId; the two names denote the same argument.
    return Forward(*this, false, [&](CSurveyTaskState& s) { return s.AddInterviewFromXml(nSource, strXml, nOrigin); });
}

void CSurveyTask::SendInterviewToAgent(LONG nAgentId, LONG nInterviewId, LONG nCallId) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.SendInterviewToAgent(nAgentId, nInterviewId, nCallId); });
}

void CSurveyTask::SendInterviewToSupervisor(int nSourceId, LONG nInterviewId) const
{
    Forward(*this, [&](CSurveyTaskState& s) { s.SendInterviewToSupervisor(nSourceId, nInterviewId); });
}

void CSurveyTask::RequestInterviewForWeb(LONG nInterviewId, LONG nListId, LONG nContactId,
                                         const std::set<int>& setWebConnectionIds) const
{
    Forward(*this,
            [&](CSurveyTaskState& s) { s.RequestInterviewForWeb(nInterviewId, nListId, nContactId, setWebConnectionIds); });
}

void CSurveyTask::AnswerInterviewDataRequest(int nSourceId, LONG nReference, LONG nInterviewId, int nFormat,
                                             bool bRestricted) const
{
    // There is no return value, so the caller does not learn when a missing state meant that no
    // answer was sent.
    Forward(*this, [&](CSurveyTaskState& s) {
        s.AnswerInterviewDataRequest(nSourceId, nReference, nInterviewId, nFormat, bRestricted);
    });
}

void CSurveyTask::AnswerInterviewsDataRequest(int nSourceId, LONG nReference, const std::set<long>& setInterviewIds,
                                              const std::set<long>& setQuestionIds, const COleDateTime& odtFrom,
                                              const COleDateTime& odtTo, int nOption1, int nOption2) const
{
    Forward(*this, [&](CSurveyTaskState& s) {
        s.AnswerInterviewsDataRequest(nSourceId, nReference, setInterviewIds, setQuestionIds, odtFrom, odtTo, nOption1,
                                      nOption2);
    });
}

int CSurveyTask::GetInterviewData(int nSourceId, LONG nInterviewId, LONG* pSeed, CFile* pFile, LONG* pAgentId) const
{
    // Without a state the answer is 104, the same code GetInterviewDataAsXML gives then. pSeed,
    // pFile and pAgentId are untouched in that case, so check the result before using them.
    return Forward(*this, 104,
                   [&](CSurveyTaskState& s) { return s.GetInterviewData(nSourceId, nInterviewId, pSeed, pFile, pAgentId); });
}

int CSurveyTask::GetInterviewDataAsXML(int nSourceId, LONG nInterviewId, CString* pXml, bool bRestricted) const
{
    return Forward(*this, 104,
                   [&](CSurveyTaskState& s) { return s.GetInterviewDataAsXML(nSourceId, nInterviewId, pXml, bRestricted); });
}
