// The telephony server's events meant for one person: hold and take-back, conference members, queue and
// playback state, dialog requests and transfers go to an agent's interviewer client; dialog requests and
// listen-in state to a supervisor's console; the start of a key-in to the agent's client. A person or
// connection that is not there drops the line without a trace.
#include "infra/sockets/asyncsocketex.h"
#include "server/telephony/kvfields.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/statictools.h"

namespace {

using kvfields::Long;

}  // namespace

void CKvSocket::RelayNumbers(const CStringArray& arrArgs, LPCTSTR pszWord, int nAgentParameter,
                             std::initializer_list<int> parameters)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost) return;
    CString strLine(pszWord);
    for (int nParameter : parameters) {
        CString strValue;
        strValue.Format(u" %ld", static_cast<long>(Long(arrArgs[nParameter - 1])));
        strLine += strValue;
    }
    strLine += u"\r";
    pHost->RelayToAgent(Long(arrArgs[nAgentParameter - 1]), strLine);
}

void CKvSocket::ProcessCommandONHOLD(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"ONHOLD", 2, {3}); }
void CKvSocket::ProcessCommandTAKBAC(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"TAKBAC", 2, {3}); }
void CKvSocket::ProcessCommandNEXCAL(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"NEXCAL", 1, {2}); }
void CKvSocket::ProcessCommandTAKCAL(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"TAKCAL", 2, {3}); }
void CKvSocket::ProcessCommandREQMAN(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"REQMAN", 1, {2}); }
void CKvSocket::ProcessCommandCONADD(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"CONADD", 2, {1, 3, 4}); }
void CKvSocket::ProcessCommandQRESTA(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"QRESTA", 3, {1, 2, 4}); }
void CKvSocket::ProcessCommandQREEND(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"QREEND", 3, {1, 2, 4}); }
void CKvSocket::ProcessCommandPLSSTA(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"PLSSTA", 3, {1, 2, 4}); }
void CKvSocket::ProcessCommandPLSEND(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"PLSEND", 3, {1, 2, 4}); }
void CKvSocket::ProcessCommandBLITRA(CStringArray& arrArgs) { RelayNumbers(arrArgs, u"BLITRA", 1, {2, 3}); }

void CKvSocket::ProcessCommandCALLOU(CStringArray& arrArgs)
{
    // The outcome of the transfer goes to the agent as a blind transfer's.
    if (Long(arrArgs[2]) != 0) RelayNumbers(arrArgs, u"BLITRA", 2, {1, 3});
}

void CKvSocket::ProcessCommandCATDIA(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost) return;
    CString strLine;
    strLine.Format(u"CATDIA %s\r", CAsyncSocketEx::EncodeParameter(arrArgs[1]).GetString());
    pHost->RelayToAgent(Long(arrArgs[0]), strLine);
}

void CKvSocket::ProcessCommandSUPDIA(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost) return;
    CString strLine;
    strLine.Format(u"SUPDIA %s\r", arrArgs[1].GetString());
    pHost->RelayToSupervisor(Long(arrArgs[0]), strLine, true);
}

void CKvSocket::RelayListenState(const CStringArray& arrArgs, LPCTSTR pszWord, bool bPrivate)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost) return;
    const LONG nSupervisorId = Long(arrArgs[2]);
    if (nSupervisorId == kvfields::c_nAdministrationWindow) {
        // The administration window's listen-in dialog shows the state of its own request only.
        if (arrArgs[4] == u"0") pHost->SetListenInDialogState(bPrivate, arrArgs[3] == u"1");
        return;
    }
    CString strLine;
    strLine.Format(u"%s %s %s %s %s\r", pszWord, arrArgs[0].GetString(), arrArgs[1].GetString(), arrArgs[3].GetString(),
                   arrArgs[4].GetString());
    pHost->RelayToSupervisor(nSupervisorId, strLine, false);
}

void CKvSocket::ProcessCommandLISPAR(CStringArray& arrArgs) { RelayListenState(arrArgs, u"LISPAR", false); }
void CKvSocket::ProcessCommandLISPRI(CStringArray& arrArgs) { RelayListenState(arrArgs, u"LISPRI", true); }

void CKvSocket::ProcessCommandLISSTO(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    const LONG nSupervisorId = Long(arrArgs[2]);
    if (!pHost || nSupervisorId == kvfields::c_nAdministrationWindow) return;
    CString strLine;
    strLine.Format(u"LISSTO %s %s %s\r", arrArgs[0].GetString(), arrArgs[1].GetString(), arrArgs[3].GetString());
    pHost->RelayToSupervisor(nSupervisorId, strLine, false);
}

void CKvSocket::ProcessCommandSTAKIN(CStringArray& arrArgs)
{
    const LONG nAgentId = Long(arrArgs[0]);
    const LONG nVocatraCallId = Long(arrArgs[3]);
    IVocatraLinkHost* pHost = Host();
    if (pHost && pHost->StartAgentKeyIn(nAgentId, Long(arrArgs[1]), Long(arrArgs[2]), nVocatraCallId)) return;
    // Nobody takes the key-in: the telephony server stops it again.
    SendFormatted(u"STOKIN %ld %ld\r", static_cast<long>(nVocatraCallId), static_cast<long>(nAgentId));
}
