// What scripts on the telephony server ask of surveys (read and write a response, close an interview),
// web call-me requests that become contacts, and the telephony server's alarms. Every query is answered,
// also when its task or list is unknown.
#include "infra/log/applog.h"
#include "server/telephony/kvfields.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

using kvfields::Long;

// Ends the CALLME answer when there is no host or the host did not add the contact.
constexpr LONG c_nListUnknown = 4;

}  // namespace

void CKvSocket::ProcessCommandSAQURE(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    // Without a host the result is 1, so the script still gets its answer. The first two arguments
    // are echoed below as the text that came in, not as converted numbers, so the sender finds its
    // own spelling again.
    const SHORT nResult = pHost ? pHost->SaveInterviewResponse(Long(arrArgs[0]), arrArgs[1], arrArgs[2], arrArgs[3]) : 1;
    CString strLine;
    strLine.Format(u"SAQURE %s %s %d\r", arrArgs[0].GetString(), arrArgs[1].GetString(), static_cast<int>(nResult));
    SendLine(strLine);
}

void CKvSocket::ProcessCommandGEQURE(CStringArray& arrArgs)
{
    CString strValue;
    IVocatraLinkHost* pHost = Host();
    // Cleared on failure because the host may have written to the value before giving up. The
    // script then gets an empty value, the same answer as for a response stored empty.
    if (!pHost || !pHost->GetInterviewResponse(Long(arrArgs[0]), arrArgs[1], arrArgs[2], strValue)) strValue.Empty();
    CString strLine;
    strLine.Format(u"GEQURE %s %s %s\r", arrArgs[0].GetString(), arrArgs[1].GetString(),
                   EncodeParameter(strValue).GetString());
    SendLine(strLine);
}

void CKvSocket::ProcessCommandCAOUEN(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    // Follows the pattern of SAQURE: 1 stands in for the host's result when there is no host, and
    // the answer goes out either way.
    const SHORT nResult = pHost ? pHost->SetInterviewCompleted(Long(arrArgs[0]), arrArgs[1]) : 1;
    CString strLine;
    strLine.Format(u"CAOUEN %s %s %d\r", arrArgs[0].GetString(), arrArgs[1].GetString(), static_cast<int>(nResult));
    SendLine(strLine);
}

void CKvSocket::ProcessCommandCALLME(CStringArray& arrArgs)
{
    const LONG nListId = Long(arrArgs[0]);
    const CString& strPhone = arrArgs[1];
    const CString& strTime = arrArgs[2];
    const LONG nRequestId = Long(arrArgs[4]);
    // The answer line up to its result, with the blank at the end so that only a code and the line
    // end need adding. It is built before the request is handled because the host receives it too.
    CString strPrefix;
    strPrefix.Format(u"CALLME %ld %s %s ", static_cast<long>(nRequestId), EncodeParameter(arrArgs[5]).GetString(),
                     EncodeParameter(strPhone).GetString());

    COleDateTime odtAppointment;
    odtAppointment.SetStatus(COleDateTime::null);
    // The full form has 19 characters, 10 for the date, a blank and 8 for the time. A shorter text
    // is only logged: the appointment stays null and the request goes on without a time.
    if (strTime.GetLength() < 19) {
        const CString strText(u"CALLME time not stored because no valid time.");
        if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, u"%s", strText.GetString());
        LogInputFormatted(u"%s", strText);
    } else {
        // YYYY-MM-DD HH:MM:SS; the separators are not looked at.
        const auto number = [&](int nStart, int nCount) { return static_cast<int>(Long(strTime.Mid(nStart, nCount))); };
        odtAppointment.SetDateTime(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2));
    }

    IVocatraLinkHost* pHost = Host();
    CStringArray arrTrace;
    // Only a refusal is answered here. When the host takes the contact, it has the prefix for the
    // answer, and this method just logs the trace lines it filled in.
    if (!pHost || !pHost->AddCallMeContact(nListId, strPhone, odtAppointment, CPropertyList(arrArgs[3]), strPrefix, arrTrace)) {
        CString strLine;
        strLine.Format(u"%s%ld\r", strPrefix.GetString(), static_cast<long>(c_nListUnknown));
        SendLine(strLine);
        return;
    }
    for (INT_PTR i = 0; i < arrTrace.GetSize(); ++i) LogInputFormatted(u"%s", arrTrace[i]);
}

void CKvSocket::ProcessCommandADDALA(const CString& strParameters)
{
    CString strType, strText;
    // An alarm needs both a type and a text; a line without a blank is dropped, and no answer is
    // sent in either case.
    if (strParameters.Find(u' ') < 0) return;
    SplitFirstToken(strParameters, strType, strText);
    if (IVocatraLinkHost* pHost = Host()) pHost->OnVocatraAlarmEvent(Long(strType), strText);
}

void CKvSocket::ProcessCommandNEWALA(const CString& strParameters)
{
    // Up to two tokens come off the front; a rest without a blank is the last token.
    CString strId, strLevel, strText, strRest;
    // "17 2 Line down" gives id 17, level 2 and the text "Line down"; "17 2" gives the same id and
    // level with an empty text.
    SplitFirstToken(strParameters, strId, strRest);
    if (!strRest.IsEmpty()) {
        if (strRest.Find(u' ') >= 0)
            SplitFirstToken(strRest, strLevel, strText);
        else
            strLevel = strRest;
    }
    // The answer depends on the id alone and goes out before the host is told, so it is sent even
    // without a host.
    CString strLine;
    strLine.Format(u"NEWALA %s 0\r", strId.GetString());
    SendLine(strLine);
    if (IVocatraLinkHost* pHost = Host()) pHost->OnNewVocatraAlarm(strId, Long(strLevel), strText);
}

void CKvSocket::ProcessCommandDELALA(CStringArray& arrArgs)
{
    // The id stays text, as NEWALA passes it, so both calls name an alarm in the same way.
    if (IVocatraLinkHost* pHost = Host()) pHost->OnDeleteVocatraAlarm(arrArgs[0]);
}
