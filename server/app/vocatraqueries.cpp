// The application's side of what scripts on the telephony server ask of surveys, of web call-me
// requests and of the telephony server's alarms.
#include <memory>
#include <vector>

#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/lists/listruntimestate.h"
#include "model/tasks/surveytask.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/alarmthread.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/lists/listcallme.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/guid.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The first three codes answer the survey calls: 0 for done, 1 when the task or the survey runtime
// is missing, 2 when the runtime turned the request down.
constexpr SHORT c_nDone = 0;
constexpr SHORT c_nNoSurvey = 1;
constexpr SHORT c_nRefused = 2;
// Sent behind the reply prefix when a call-me contact could not be handed to its list.
constexpr LONG c_nNotInserted = 5;
// The one alarm type for alarms the telephony server words itself; it lies outside the types 51 to
// 59 that FormatVocatraAlarm handles.
constexpr LONG c_nTelephonyServerAlarm = 50;

// The blank-separated token (1-based), empty when missing.
CString Token(const CStringArray& arrTokens, int nIndex)
{
    // Just the upper end is checked, so nIndex must be 1 or more. A short line yields empty tokens
    // instead of reading past the array.
    return nIndex <= arrTokens.GetSize() ? arrTokens[nIndex - 1] : CString();
}

// Each blank ends one token, and neighbouring blanks are not merged: "a  b" gives "a", "" and "b".
// An empty field therefore keeps its place, and the fixed token numbers used below stay right.
CStringArray SplitAtBlanks(const CString& strText)
{
    CStringArray arrTokens;
    int nStart = 0;
    // The comparison includes the end of the text, so a trailing blank is followed by one last
    // empty token: "a " gives "a" and "". An empty text gives a single empty token.
    while (nStart <= strText.GetLength()) {
        int nBlank = strText.Find(u' ', nStart);
        if (nBlank < 0) nBlank = strText.GetLength();
        arrTokens.Add(strText.Mid(nStart, nBlank - nStart));
        nStart = nBlank + 1;
    }
    return arrTokens;
}

}  // namespace

// The runtime takes lists of questions and values, so the single pair goes in as two lists of one
// element, which must stay equally long.
SHORT CQelApp::SaveInterviewResponse(LONG nTaskId, const CString& strGuid, const CString& strQuestion,
                                     const CString& strValue)
{
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    if (!CSurveyTask::GetObject(nTaskId) || !pSurveys) return c_nNoSurvey;
    return pSurveys->SaveInterviewResponses(nTaskId, CGuid(strGuid.GetString()), {strQuestion}, {strValue}) ? c_nDone
                                                                                                            : c_nRefused;
}

bool CQelApp::GetInterviewResponse(LONG nTaskId, const CString& strGuid, const CString& strQuestion, CString& strValue)
{
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    if (!CSurveyTask::GetObject(nTaskId) || !pSurveys) return false;
    std::vector<CString> arrValues;
    // One question was asked, so anything but exactly one value counts as no answer. strValue is
    // written after this test and keeps its old content on failure.
    if (!pSurveys->GetInterviewResponses(nTaskId, CGuid(strGuid.GetString()), {strQuestion}, arrValues) ||
        arrValues.size() != 1)
        return false;
    strValue = arrValues.front();
    return true;
}

SHORT CQelApp::SetInterviewCompleted(LONG nTaskId, const CString& strGuid)
{
    ISurveyRuntime* pSurveys = GetSurveyRuntime();
    if (!CSurveyTask::GetObject(nTaskId) || !pSurveys) return c_nNoSurvey;
    return pSurveys->SetInterviewCompleted(nTaskId, CGuid(strGuid.GetString())) ? c_nDone : c_nRefused;
}

// Builds a contact from the call-me data and hands it to the list's thread. False means solely
// that the list is unknown. True also covers a contact the list could not take, because that
// outcome is answered here through the reply prefix; a caller must not send a second answer on
// true.
bool CQelApp::AddCallMeContact(LONG nListId, const CString& strPhone, const COleDateTime& odtAppointment,
                               const CPropertyList& fields, const CString& strReplyPrefix, CStringArray& arrTrace)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return false;
    CSmartPtr<CContact> pContact(new CContact());
    pContact->SetListId(nListId);
    // The list's fields and roles laid out before any value goes in.
    pContact->UpdateFromProperties(CPropertyList());
    pContact->SetPhoneNumber(strPhone);
    pContact->SetAppointmentTime(odtAppointment);
    CStringArray arrNames, arrValues;
    fields.GetNamesAndValues(arrNames, arrValues);
    // Names and values come as parallel arrays, and the double bound stops at the shorter one.
    for (INT_PTR i = 0; i < arrNames.GetSize() && i < arrValues.GetSize(); ++i) {
        const INT_PTR nIndex = pList->FindFieldIndex(arrNames[i], true);
        // A field the list does not have costs the contact that one value, not its insertion. The
        // same text goes to the log and into arrTrace for the caller.
        if (nIndex < 0) {
            CString strText;
            strText.Format(u"CALLME data %s=%s not stored because no field with this name.", arrNames[i].GetString(),
                           arrValues[i].GetString());
            LogDebug(1, u"%s", strText.GetString());
            arrTrace.Add(strText);
            continue;
        }
        pContact->SetFieldValue(nIndex, _variant_t(arrValues[i]));
    }
    // The request travels as a bare pointer in the message. Once the post succeeds it belongs to
    // the receiver and must not be touched here again; if there is no list state or the post
    // fails, it is still ours and is deleted.
    auto* pRequest = new CCallMeRequest{pContact, strReplyPrefix};
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    if (pState && pState->PostToListThread(listmessages::WM_LIST_INSERT_CONTACT, reinterpret_cast<WPARAM>(pRequest), 0)) return true;
    delete pRequest;
    // A list that cannot take the contact answers as one that could not insert it.
    if (m_pTelephonyLink && !strReplyPrefix.IsEmpty()) {
        CString strLine;
        // The code follows the prefix directly, so the prefix must bring its own separator:
        // "ANSWER 12 " becomes "ANSWER 12 5" and a carriage return.
        strLine.Format(u"%s%ld\r", strReplyPrefix.GetString(), static_cast<long>(c_nNotInserted));
        m_pTelephonyLink->SendLine(strLine);
    }
    return true;
}

// Turns an alarm type and its raw text into the alarm's wording. Both numbers are reset first and
// stay 0 except for type 57, which takes them from the text. For an unknown type the result is
// false and strAlarm is left as it was.
bool CQelApp::FormatVocatraAlarm(LONG nType, const CString& strText, CString& strAlarm, double& dValue,
                                 double& dThreshold)
{
    dValue = dThreshold = 0;
    switch (nType) {
    case 51: strAlarm.Format(u"Incomming DID:\"%s\" not supported", strText.GetString()); return true;
    case 52: strAlarm.Format(u"No Group found for DID:\"%s\"", strText.GetString()); return true;
    case 53: strAlarm.Format(u"No Route found for DID:\"%s\"", strText.GetString()); return true;
    case 54: case 55: case 56: case 59: strAlarm = strText; return true;
    // Tokens 1 to 4 go into the wording, 6 is the value and 7 the threshold; token 5 is skipped.
    // From "100 7 101 102 x 12 10" come DID 100, call 7, DID 101, CLI 102, value 12 and threshold
    // 10.
    case 57: {
        const CStringArray arrTokens = SplitAtBlanks(strText);
        strAlarm.Format(u"Max incomming calls for DID \"%s\" reached. InboundCall %s (DID %s CLI %s) rejected.",
                        Token(arrTokens, 1).GetString(), Token(arrTokens, 2).GetString(),
                        Token(arrTokens, 3).GetString(), Token(arrTokens, 4).GetString());
        dValue = static_cast<double>(CStaticTools::ToLong(Token(arrTokens, 6)));
        dThreshold = static_cast<double>(CStaticTools::ToLong(Token(arrTokens, 7)));
        return true;
    }
    case 58: {
        const CStringArray arrTokens = SplitAtBlanks(strText);
        CString strDescription = Token(arrTokens, 1);
        // The description arrives with @ in place of blanks, or it would fall apart into several
        // tokens. The replacement must come after the split: "Known@numbers 7 101 102" gives the
        // description "Known numbers" and call 7.
        strDescription.Replace(u'@', u' ');
        strAlarm.Format(u"BlackList with description \"%s\" rejected inboundCall %s (DID %s CLI %s).",
                        strDescription.GetString(), Token(arrTokens, 2).GetString(), Token(arrTokens, 3).GetString(),
                        Token(arrTokens, 4).GetString());
        return true;
    }
    default:
        return false;
    }
}

// nType serves twice, as the alarm switched on or off in the options and as the choice of wording.
// A type that is switched on but has no wording raises nothing.
void CQelApp::OnVocatraAlarmEvent(LONG nType, const CString& strText)
{
    if (!m_pAlarmOption || !m_pAlarmThread || !m_pAlarmOption->IsAlarmOn(nType)) return;
    CString strAlarm;
    double dValue = 0, dThreshold = 0;
    if (FormatVocatraAlarm(nType, strText, strAlarm, dValue, dThreshold))
        m_pAlarmThread->AddAlarm(nType, strAlarm, 0, dValue, dThreshold);
}

void CQelApp::OnNewVocatraAlarm(const CString& strAlarmId, LONG nLevel, const CString& strText)
{
    // This comes before the id is remembered. An alarm announced while there is no alarm thread is
    // thus not marked as raised, and a later announcement can still raise it.
    if (!m_pAlarmOption || !m_pAlarmThread) return;
    {
        // Test and insertion are one step under the lock, so two announcements of the same id
        // cannot both pass. The lock ends with the block, before the alarm thread is called.
        std::lock_guard<std::mutex> lock(m_csVocatraAlarms);
        // The telephony server may announce an alarm again; it is raised once.
        if (!m_setVocatraAlarms.insert(strAlarmId).second) return;
    }
    // The level takes the place of the alarm's value, with no threshold to compare it to.
    m_pAlarmThread->AddAlarm(c_nTelephonyServerAlarm, strText, 0, static_cast<double>(nLevel), 0);
}

// Forgetting the id lets a later announcement with the same id raise an alarm again. An id that is
// not in the set changes nothing, and an alarm already raised is not withdrawn here.
void CQelApp::OnDeleteVocatraAlarm(const CString& strAlarmId)
{
    std::lock_guard<std::mutex> lock(m_csVocatraAlarms);
    m_setVocatraAlarms.erase(strAlarmId);
}
