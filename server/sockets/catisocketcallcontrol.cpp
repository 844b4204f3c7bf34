// What an interviewer asks of the telephone while it handles calls: a number dialled by hand, transfers,
// holding and taking back, conferences, recording, rejecting and taking calls, the next call, voice mail,
// playing sounds and tones, tagging a call, handing it to an IVR script, recording a question and the
// dialler's triggers. Nearly every command becomes one line to the telephony server; its answers reach the
// client through the application. Without a telephony server nothing goes out and the client is not
// answered.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "model/tasks/task.h"
#include "platform/oledatetime.h"
#include "server/base/serverservices.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientrequests.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/crc32.h"
#include "tevcmn/statictools.h"

namespace {

constexpr double REJECT_GUARD_SECONDS = 10;
// The dialling method under which the client may trigger the next predictive call.
constexpr LONG DIALING_PREDICTIVE = 4;

LONG Long(const CString& strArg) { return CStaticTools::ToLong(strArg); }

CVocatraSocketThread* TelephonyThread()
{
    IClientRequests* pRequests = ClientRequests();
    return pRequests ? pRequests->GetVocatraSocketThread() : nullptr;
}

// The file of a sound the telephony server plays, as it names it: the task's folder joined the Windows way.
CString SoundFilePath(LONG nTaskId, const CString& strFileName)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    return pTask ? pTask->GetWorkingDirectory() + u"\\" + strFileName : strFileName;
}

// The length and CRC-32 of the sound file, both 0 when it cannot be read. Only a relative name without
// ".." is looked up here, so that a client cannot probe files outside the task's folder.
void GetSoundFileFacts(const CString& strFileName, const CString& strPath, unsigned long long& nLength, DWORD& dwCrc)
{
    nLength = 0;
    dwCrc = 0;
    const std::filesystem::path name(strFileName.ToUtf8());
    if (strFileName.IsEmpty() || name.is_absolute()) return;
    for (const auto& part : name)
        if (part == "..") return;
    CString strLocal = strPath;
    strLocal.Replace(u'\\', u'/');
    std::error_code error;
    const std::filesystem::path local(strLocal.ToUtf8());
    if (!std::filesystem::is_regular_file(local, error)) return;
    const auto nSize = std::filesystem::file_size(local, error);
    if (error) return;
    nLength = nSize;
    dwCrc = CCrc32::FileCrc32Win32(strLocal);
}

}  // namespace

void CCatiSocket::ProcessCommandMANDIA(CStringArray& arrArgs)
{
    IClientRequests* pRequests = ClientRequests();
    if (!pRequests) return;
    LONG nCallId = Long(arrArgs[0]);
    if (nCallId <= 0) nCallId = pRequests->GetNextCallId();
    // The rule the API's dial request follows: in a pause the pause flags count. A refused dial is answered
    // as a dial the telephony server could not make.
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    const std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    if (!pAgent || !pProfile || !pProfile->GetCati().MayDial(pAgent->GetStatusId() == CAgentSharedState::STATUS_PAUSE)) {
        LogRefusal(u"MANDIA", u"its rights profile allows no calls now");
        pRequests->OnResultManualDial(nCallId, -1, GetAgentId(), -1);
        return;
    }
    pRequests->RequestManualCall(GetAgentId(), nCallId, arrArgs[1], arrArgs[2]);
}

void CCatiSocket::ProcessCommandTRACAL(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->TransferCall(Long(arrArgs[0]), Long(arrArgs[1]), GetAgentId());
}

void CCatiSocket::ProcessCommandONHOLD(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendHoldCall(Long(arrArgs[0]), GetAgentId());
}

void CCatiSocket::ProcessCommandTAKBAC(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendTakeBackCall(Long(arrArgs[0]), GetAgentId());
}

void CCatiSocket::ProcessCommandTAKCAL(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendTakeCall(Long(arrArgs[0]), GetAgentId());
}

void CCatiSocket::ProcessCommandRECCAL(CStringArray& arrArgs)
{
    const std::shared_ptr<const CRestriction> pProfile = GetRightsProfile();
    if (!pProfile || !pProfile->GetCati().GetAllowStartRecording()) {
        LogRefusal(u"RECCAL", u"its rights profile does not allow recordings");
        return;
    }
    if (IClientRequests* pRequests = ClientRequests()) pRequests->RecordCall(GetActionSourceId(), Long(arrArgs[1]), Long(arrArgs[0]));
}

void CCatiSocket::ProcessCommandCONADD(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->ConferenceAdd(Long(arrArgs[0]), Long(arrArgs[1]), GetAgentId());
}

void CCatiSocket::ProcessCommandCONAGP(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->ConferenceAgent(Long(arrArgs[0]), Long(arrArgs[1]), GetAgentId());
}

void CCatiSocket::ProcessCommandCONCAP(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->ConferenceCapture(Long(arrArgs[0]), Long(arrArgs[1]), Long(arrArgs[2]), GetAgentId());
}

void CCatiSocket::ProcessCommandNEXCAL(CStringArray& /*arrArgs*/)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendNextCall(GetAgentId());
}

void CCatiSocket::ProcessCommandREJCAL(CStringArray& arrArgs)
{
    const LONG nCallId = Long(arrArgs[0]);
    const COleDateTime odtNow = COleDateTime::GetCurrentTime();
    if (nCallId == m_nLastRejectedCallId && m_odtLastRejected.GetStatus() == COleDateTime::valid &&
        std::round((odtNow - m_odtLastRejected).GetTotalSeconds()) < REJECT_GUARD_SECONDS) {
        LogOutput(u"Command REJCAL disabled because last REJCAL for this call is less then 10 sec ago");
        return;
    }
    m_nLastRejectedCallId = nCallId;
    m_odtLastRejected = odtNow;
    if (IClientRequests* pRequests = ClientRequests()) pRequests->SendRejectCall(nCallId, GetAgentId(), Long(arrArgs[1]));
}

void CCatiSocket::ProcessCommandVOMAIL(CStringArray& arrArgs)
{
    if (CVocatraSocketThread* pThread = TelephonyThread())
        pThread->SendVOMAIL(static_cast<SHORT>(CStaticTools::ToInt(arrArgs[0])), Long(arrArgs[1]));
}

void CCatiSocket::ProcessCommandREQMAN(CStringArray& /*arrArgs*/)
{
    if (CVocatraSocketThread* pThread = TelephonyThread()) pThread->SendREQMAN(GetAgentId());
}

void CCatiSocket::ProcessCommandBLITRA(CStringArray& arrArgs)
{
    if (CVocatraSocketThread* pThread = TelephonyThread()) pThread->SendBLITRA(GetAgentId(), Long(arrArgs[0]), arrArgs[1]);
}

void CCatiSocket::ProcessCommandSTAIVR(CStringArray& arrArgs)
{
    const LPCTSTR pszHandler = u"CCatiSocket::ProcessCommandSTAIVR";
    const LONG nCallId = Long(arrArgs[1]);
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nCallId);
    CAppLog* pLog = GetAppLog();
    if (!pContact) {
        if (pLog) pLog->LogError(u"[%s]: Contact for call %ld not found.", pszHandler, nCallId);
        return;
    }
    const LONG nTaskId = pContact->GetTaskId();
    if (!CTasks::GetObject(nTaskId)) {
        if (pLog) pLog->LogError(u"[%s]: Survey %ld not usable.", pszHandler, nTaskId);
        return;
    }
    CVocatraSocketThread* pThread = TelephonyThread();
    if (!pThread) {
        if (pLog) pLog->LogError(u"[%s]: Not connected to Vocatra", pszHandler);
        return;
    }
    pThread->SendCALLOU(nCallId, GetAgentId(), nTaskId, arrArgs[0], arrArgs[2]);
}

void CCatiSocket::ProcessCommandTAGCAL(CStringArray& arrArgs)
{
    if (CVocatraSocketThread* pThread = TelephonyThread()) pThread->SendTAGCAL(Long(arrArgs[0]), arrArgs[1]);
}

void CCatiSocket::ProcessCommandPLSSTA(CStringArray& arrArgs)
{
    CVocatraSocketThread* pThread = TelephonyThread();
    if (!pThread) return;
    const LONG nCallId = Long(arrArgs[1]);
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nCallId);
    const CString strPath = SoundFilePath(pContact ? pContact->GetTaskId() : 0, arrArgs[2]);
    unsigned long long nLength = 0;
    DWORD dwCrc = 0;
    GetSoundFileFacts(arrArgs[2], strPath, nLength, dwCrc);
    pThread->SendCommand(u"PLSSTA %d %d %d %s %llu %u\r", static_cast<int>(Long(arrArgs[0])), static_cast<int>(nCallId),
                         static_cast<int>(GetAgentId()), EncodeParameter(strPath), nLength,
                         static_cast<unsigned>(dwCrc));
}

void CCatiSocket::ProcessCommandPLSEND(CStringArray& arrArgs)
{
    if (CVocatraSocketThread* pThread = TelephonyThread())
        pThread->SendCommand(u"PLSEND %d %d %d\r", static_cast<int>(Long(arrArgs[0])), static_cast<int>(Long(arrArgs[1])),
                             static_cast<int>(GetAgentId()));
}

void CCatiSocket::ProcessCommandCATDIA(CStringArray& arrArgs)
{
    // Both texts go out as the client gave them.
    if (CVocatraSocketThread* pThread = TelephonyThread())
        pThread->SendCommand(u"CATDIA %ld %s %s\r", static_cast<long>(GetAgentId()), arrArgs[0], arrArgs[1]);
}

void CCatiSocket::ProcessCommandPLDTMF(CStringArray& arrArgs)
{
    if (CVocatraSocketThread* pThread = TelephonyThread())
        pThread->SendCommand(u"PLDTMF %ld %s %s\r", static_cast<long>(GetAgentId()), arrArgs[0], arrArgs[1]);
}

namespace {

// The dialler's trigger (or its cancel) for a contact in call that is not brief, of an agent whose
// outbound group dials predictively; nothing otherwise.
void PassDiallingTrigger(CCatiSocket& socket, const CStringArray& arrArgs, bool bStart)
{
    IClientRequests* pRequests = ClientRequests();
    const LONG nCallId = Long(arrArgs[0]);
    const LONG nAgentId = socket.GetAgentId();
    const std::shared_ptr<CContact> pContact = socket.FindContactByKvCallId(nCallId);
    if (!pRequests || !pContact || pContact->IsBrief()) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<const COutboundGroup> pGroup =
        pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    const std::shared_ptr<const CDiallingProperties> pSettings = pGroup ? pGroup->GetDialingSettings() : nullptr;
    if (!pSettings || pSettings->GetDialingMethod() != DIALING_PREDICTIVE) return;
    if (bStart)
        pRequests->OnStartDiallingTrigger(nCallId, nAgentId, pContact->GetTaskId(), Long(arrArgs[1]));
    else
        pRequests->OnCancelDiallingTrigger(nCallId, nAgentId, pContact->GetTaskId(), Long(arrArgs[1]));
}

}  // namespace

void CCatiSocket::ProcessCommandSTATRG(CStringArray& arrArgs) { PassDiallingTrigger(*this, arrArgs, true); }

void CCatiSocket::ProcessCommandCANTRG(CStringArray& arrArgs) { PassDiallingTrigger(*this, arrArgs, false); }

void CCatiSocket::ProcessCommandQRESTA(CStringArray& arrArgs)
{
    const LONG nCallId = Long(arrArgs[1]);
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(nCallId);
    const LONG nTaskId = pContact ? pContact->GetTaskId() : 0;
    if (nTaskId == 0) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Received request to start a question recording with an invalid call ID (%ld).", nCallId);
        return;
    }
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->OnReceiveStartQuestionRecording(Long(arrArgs[0]), nCallId, GetAgentId(), nTaskId, arrArgs[2]);
}

void CCatiSocket::ProcessCommandQREEND(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->OnReceiveEndQuestionRecording(Long(arrArgs[0]), Long(arrArgs[1]), GetAgentId());
}

void CCatiSocket::ProcessCommandSTAMNC(CStringArray& arrArgs)
{
    // The client refused (or failed) the manual call an API client asked for.
    const LONG nResult = Long(arrArgs[1]);
    if (nResult == 0) return;
    if (IClientRequests* pRequests = ClientRequests()) pRequests->AnswerApiManualCall(Long(arrArgs[0]), nResult, -1);
}
