#include <cstdlib>

#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"

// Blanks separate parameters and a carriage return ends the line, so free text has to pass through
// here before it is put into a command.
CString CVocatraSocketThread::Enc(const CString& str)
{
    return CAsyncSocketEx::EncodeParameter(str);
}

void CVocatraSocketThread::SendENDSES()
{
    // The flag goes up before the command leaves, so that it is already set when an answer comes
    // in on the link's thread.
    m_bEndSessionPending = true;
    SendCommand(u"ENDSES\r");
}

void CVocatraSocketThread::SendALOGON(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nClientValue)
{
    SendCommand(u"ALOGON %ld %ld %s %ld\r", L(nAgentId), L(nLocationId), Enc(strAddress), L(nClientValue));
}

void CVocatraSocketThread::SendLOGOFF(LONG nAgentId) { SendCommand(u"LOGOFF %d\r", I(nAgentId)); }

void CVocatraSocketThread::SendSULOON(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nLocationValue)
{
    SendCommand(u"SULOON %ld %ld %s %ld\r", L(nAgentId), L(nLocationId), Enc(strAddress), L(nLocationValue));
}

void CVocatraSocketThread::SendSULOOF(LONG nAgentId) { SendCommand(u"SULOOF %ld\r", L(nAgentId)); }
void CVocatraSocketThread::SendAREQOU(LONG nAgentId) { SendCommand(u"AREQOU %d\r", I(nAgentId)); }

void CVocatraSocketThread::SendAREQKI(LONG nAgentId, bool bOn)
{
    SendCommand(u"AREQKI %d %d\r", I(nAgentId), bOn ? 1 : 0);
}

void CVocatraSocketThread::SendREQPAU(LONG nAgentId, SHORT nMode, LONG nPauseId)
{
    SendCommand(u"REQPAU %ld %ld %ld\r", L(nAgentId), static_cast<long>(nMode), L(nPauseId));
}

void CVocatraSocketThread::SendCREQPA(LONG nAgentId) { SendCommand(u"CREQPA %d\r", I(nAgentId)); }
void CVocatraSocketThread::SendENDPAU(LONG nAgentId) { SendCommand(u"ENDPAU %d\r", I(nAgentId)); }
void CVocatraSocketThread::SendNEXCAL(LONG nAgentId) { SendCommand(u"NEXCAL %d\r", I(nAgentId)); }
void CVocatraSocketThread::SendAGSSEL(LONG nAgentId) { SendCommand(u"AGSSEL %d\r", I(nAgentId)); }

void CVocatraSocketThread::SendVOMAIL(SHORT nFirst, LONG nSecond)
{
    // Only the second value loses its sign: 3 and -7 go out as "VOMAIL 3 7", while a negative
    // first value stays negative.
    SendCommand(u"VOMAIL %d %d\r", static_cast<int>(nFirst), I(std::labs(nSecond)));
}

void CVocatraSocketThread::SendREQMAN(LONG nAgentId) { SendCommand(u"REQMAN %ld\r", L(nAgentId)); }

void CVocatraSocketThread::SendCALACK(LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"CALACK %ld %ld\r", L(nVocatraCallId), L(nAgentId));
}

void CVocatraSocketThread::SendSTAINT(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult)
{
    SendCommand(u"STAINT %ld %ld %ld %d\r", L(nVocatraCallId), L(nAgentId), L(nTaskId), static_cast<int>(nResult));
}

void CVocatraSocketThread::SendAUTDIA(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber,
                                      const CString& strRecordFile, LONG nTaskId, LONG nListId, LONG nFlags,
                                      const CString& strRoleText, LONG nUtcOffset)
{
    // The number goes out without Enc, so blanks and carriage returns, which would split the line,
    // are taken out of a copy: "030 12 34" is sent as "0301234". Other characters stay as they
    // are.
    CString strNumber = strPhoneNumber;
    strNumber.Remove(u' ');
    strNumber.Remove(u'\r');
    SendCommand(u"AUTDIA %d %d %s %s %ld %ld %ld %s %ld\r", I(nCallId), I(nAgentId), strNumber, Enc(strRecordFile),
                L(nTaskId), L(nListId), L(nFlags), Enc(strRoleText), L(nUtcOffset));
}

// The flags come before task and list here, whereas AUTDIA has task, list and then flags. As they
// are all LONG, the compiler does not notice a mix-up.
void CVocatraSocketThread::SendNOTDIA(LONG nCallId, LONG nAgentId, LONG nFlags, LONG nTaskId, LONG nListId)
{
    SendCommand(u"NOTDIA %ld %ld %ld %ld %ld\r", L(nCallId), L(nAgentId), L(nFlags), L(nTaskId), L(nListId));
}

void CVocatraSocketThread::SendMANDIA(LONG nCallId, LONG nAgentId, const CString& strSecond, const CString& strThird)
{
    SendCommand(u"MANDIA %ld %d %s %s\r", L(nCallId), I(nAgentId), Enc(strSecond), Enc(strThird));
}

void CVocatraSocketThread::SendDIALBR(LONG nCallId, LONG nProjectId, const CString& strPhoneNumber,
                                      const CString& strProperties, LONG nUtcOffset, LONG nListId,
                                      const CString& strRoleText)
{
    // Unlike in AUTDIA, the phone number is encoded as a whole, so its blanks are not removed
    // here.
    SendCommand(u"DIALBR %ld %ld %s %s %ld %ld %s\r", L(nCallId), L(nProjectId), Enc(strPhoneNumber),
                Enc(strProperties), L(nUtcOffset), L(nListId), Enc(strRoleText));
}

void CVocatraSocketThread::SendENDINT(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult,
                                      SHORT nSubResult, LONG nUtcOffset)
{
    SendCommand(u"ENDINT %ld %ld %ld %d %d %ld\r", L(nVocatraCallId), L(nAgentId), L(nTaskId),
                static_cast<int>(nResult), static_cast<int>(nSubResult), L(nUtcOffset));
}

// Ends an interview whose task may be unknown. The end is still reported, with -1 in place of the
// task: for nTaskId 815 and bTaskExists false the log names 815 and the line carries -1.
void CVocatraSocketThread::SendENDINTChecked(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, bool bTaskExists,
                                             SHORT nResult, SHORT nSubResult, LONG nUtcOffset)
{
    if (!bTaskExists) {
        // The lock covers m_pSocket while it is tested and used for the log, and ends with this
        // block, before SendENDINT runs. Without a socket the log entry is left out and SendENDINT
        // is called all the same.
        CSingleLock lock(&m_csSocket, TRUE);
        if (m_pSocket)
            m_pSocket->LogOutputFormatted(u"Trying to get a task with wrong ID (%ld) (kvs)!!!", L(nTaskId));
    }
    SendENDINT(nVocatraCallId, nAgentId, bTaskExists ? nTaskId : -1, nResult, nSubResult, nUtcOffset);
}

void CVocatraSocketThread::SendENDBRF(LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"ENDBRF %d %d\r", I(nVocatraCallId), I(nAgentId));
}

void CVocatraSocketThread::SendTRACAL(LONG nVocatraCallId, LONG nSecondCallId, LONG nAgentId)
{
    SendCommand(u"TRACAL %d %d %d\r", I(nVocatraCallId), I(nSecondCallId), I(nAgentId));
}

void CVocatraSocketThread::SendTRINAG(LONG nVocatraCallId, LONG nFirst, LONG nSecond)
{
    SendCommand(u"TRINAG %d %d %d\r", I(nVocatraCallId), I(nFirst), I(nSecond));
}

void CVocatraSocketThread::SendTALIBA(LONG nVocatraCallId, LONG nValue)
{
    SendCommand(u"TALIBA %d %d\r", I(nVocatraCallId), I(nValue));
}

void CVocatraSocketThread::SendTRANOK(LONG nVocatraCallId, LONG nValue)
{
    SendCommand(u"TRANOK %d %d\r", I(nVocatraCallId), I(nValue));
}

void CVocatraSocketThread::SendONHOLD(LONG nVocatraCallId, LONG nAgentId)
{
    // The sign of the call id is dropped here and in TAKBAC and TAKCAL, so -42 goes out as 42;
    // REJCAL and TRACAL send the id with its sign.
    SendCommand(u"ONHOLD %d %d\r", I(std::labs(nVocatraCallId)), I(nAgentId));
}

void CVocatraSocketThread::SendTAKBAC(LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"TAKBAC %d %d\r", I(std::labs(nVocatraCallId)), I(nAgentId));
}

void CVocatraSocketThread::SendTAKCAL(LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"TAKCAL %d %d\r", I(std::labs(nVocatraCallId)), I(nAgentId));
}

void CVocatraSocketThread::SendREJCAL(LONG nVocatraCallId, LONG nAgentId, LONG nClientValue)
{
    SendCommand(u"REJCAL %ld %ld %d\r", L(nVocatraCallId), L(nAgentId), I(nClientValue));
}

void CVocatraSocketThread::SendCONADD(LONG nClientValue, LONG nAgentId, LONG nVocatraCallId)
{
    SendCommand(u"CONADD %d %d %d\r", I(nClientValue), I(nAgentId), I(nVocatraCallId));
}

void CVocatraSocketThread::SendCONAGP(LONG nFirst, LONG nSecond, LONG nAgentId)
{
    SendCommand(u"CONAGP %d %d %d\r", I(nFirst), I(nSecond), I(nAgentId));
}

void CVocatraSocketThread::SendCONCAP(LONG nFirst, LONG nSecond, LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"CONCAP %d %d %d %d\r", I(nFirst), I(nSecond), I(nVocatraCallId), I(nAgentId));
}

// The agent comes before the call in this command, while TAKCAL and REJCAL put the call first.
void CVocatraSocketThread::SendBLITRA(LONG nAgentId, LONG nVocatraCallId, const CString& strDestination)
{
    SendCommand(u"BLITRA %d %d %s\r", I(nAgentId), I(nVocatraCallId), Enc(strDestination));
}

void CVocatraSocketThread::SendCALLOU(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CString& strFirst,
                                      const CString& strThird)
{
    SendCommand(u"CALLOU %ld %ld %ld %s %s\r", L(nVocatraCallId), L(nAgentId), L(nTaskId), strFirst, Enc(strThird));
}

void CVocatraSocketThread::SendTAGCAL(LONG nVocatraCallId, const CString& strTag)
{
    SendCommand(u"TAGCAL %ld %s\r", L(nVocatraCallId), Enc(strTag));
}

void CVocatraSocketThread::SendCALINF(LONG nVocatraCallId, LONG nListId)
{
    SendCommand(u"CALINF %ld %ld\r", L(nVocatraCallId), L(nListId));
}
