// The commands of supervision, recording, question recordings and playback, real-time audio streams,
// predictive dialling and the TSP link. Each formats one line and sends it on the command channel.
#include <sys/stat.h>

#include "model/contacts/contact.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/crc32.h"

void CVocatraSocketThread::SendLISTIN(LONG nQueryId, LONG nLocationId, LONG nVocatraCallId, LONG nAgentId, LONG nSourceId)
{
    SendCommand(u"LISTIN %ld %ld %ld %ld %ld\r", L(nQueryId), L(nLocationId), L(nVocatraCallId), L(nAgentId), L(nSourceId));
}

void CVocatraSocketThread::SendLISAGE(LONG nQueryId, LONG nLocationId, LONG nListenedAgentId, LONG nAgentId,
                                      LONG nSourceId)
{
    SendCommand(u"LISAGE %ld %ld %ld %ld %ld\r", L(nQueryId), L(nLocationId), L(nListenedAgentId), L(nAgentId),
                L(nSourceId));
}

void CVocatraSocketThread::SendRECLIS(LONG nLocationId, LONG nRecordingId, const CString& strFilePath, LONG nAgentId)
{
    SendCommand(u"RECLIS %d %ld %s %d\r", I(nLocationId), L(nRecordingId), Enc(strFilePath), I(nAgentId));
}

// The sign of the call id is dropped. With a first value of 1, call -57 and agent 12, source type
// 4 gives "RECCAL 1 57 12 -1" and another type gives "RECCAL 1 57 -1 12"; -1 fills the agent field
// that is not used.
void CVocatraSocketThread::SendRECCAL(LONG nFirst, LONG nVocatraCallId, int nSourceType, LONG nAgentId)
{
    // An interviewer's own request names the agent in the third field, every other source in the fourth.
    const bool bInterviewer = nSourceType == 4;
    SendCommand(u"RECCAL %ld %d %d %d\r", L(nFirst), I(std::labs(nVocatraCallId)), I(bInterviewer ? nAgentId : -1),
                I(bInterviewer ? -1 : nAgentId));
}

void CVocatraSocketThread::SendLISPAR(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, bool bOn)
{
    SendCommand(u"LISPAR %ld %ld %ld %ld\r", L(nFirst), L(nVocatraCallId), L(nAgentId), L(bOn ? 1 : 0));
}

void CVocatraSocketThread::SendLISPRI(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, bool bOn)
{
    SendCommand(u"LISPRI %ld %ld %ld %ld\r", L(nFirst), L(nVocatraCallId), L(nAgentId), L(bOn ? 1 : 0));
}

void CVocatraSocketThread::SendLISSTO(LONG nFirst, LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"LISSTO %ld %ld %ld\r", L(nFirst), L(nVocatraCallId), L(nAgentId));
}

void CVocatraSocketThread::SendQRESTA(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath)
{
    // The question first and the agent third, as the interviewer's request and the telephony server's
    // answer have them.
    SendCommand(u"QRESTA %d %d %d %s\r", I(nFirst), I(nVocatraCallId), I(nAgentId), Enc(strFilePath));
}

void CVocatraSocketThread::SendQREEND(LONG nFirst, LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"QREEND %d %d %d\r", I(nFirst), I(nVocatraCallId), I(nAgentId));
}

void CVocatraSocketThread::SendPLSSTA(LONG nFirst, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath)
{
    // The telephony server checks the file it fetches against its length and checksum.
    unsigned long long nLength = 0;
    DWORD dwCrc = 0;
    struct stat info {};
    // stat takes a narrow path, hence the UTF-8 form. A missing file or a directory fails this
    // test and leaves both values at 0, and the command is sent all the same.
    if (::stat(strFilePath.ToUtf8().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        nLength = static_cast<unsigned long long>(info.st_size);
        dwCrc = CCrc32::FileCrc32Win32(strFilePath);
    }
    // %u writes the checksum as an unsigned decimal, so a value with its top bit set does not come
    // out negative.
    SendCommand(u"PLSSTA %d %d %d %s %llu %u\r", I(nFirst), I(nVocatraCallId), I(nAgentId), Enc(strFilePath), nLength,
                static_cast<unsigned int>(dwCrc));
}

void CVocatraSocketThread::SendPLSEND(LONG nFirst, LONG nVocatraCallId, LONG nAgentId)
{
    SendCommand(u"PLSEND %d %d %d\r", I(nFirst), I(nVocatraCallId), I(nAgentId));
}

void CVocatraSocketThread::SendSTARTP(LONG nVocatraCallId, SHORT nStatus, const CString& strAudioServer,
                                      const CString& strStreamIds)
{
    SendCommand(u"STARTP %ld %d %s %s\r", L(nVocatraCallId), static_cast<int>(nStatus), Enc(strAudioServer),
                Enc(strStreamIds));
}

void CVocatraSocketThread::SendSTORTP(LONG nVocatraCallId, SHORT nStatus)
{
    SendCommand(u"STORTP %ld %ld\r", L(nVocatraCallId), L(nStatus));
}

void CVocatraSocketThread::SendPDTRIG(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nSecond)
{
    SendCommand(u"PDTRIG %d %d %d %d\r", I(nVocatraCallId), I(nAgentId), I(nTaskId), I(nSecond));
}

void CVocatraSocketThread::SendPDCTRI(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nSecond)
{
    SendCommand(u"PDCTRI %d %d %d %d\r", I(nVocatraCallId), I(nAgentId), I(nTaskId), I(nSecond));
}

// The entry count goes out before nValue, unlike the parameter order: group 5, echoed value 7,
// value 2 and one entry begin "PDLGNN 5 7 1 2", and the ten fields of the entry follow. An empty
// list sends the four numbers alone, with a count of 0.
void CVocatraSocketThread::SendPDLGNN(LONG nGroupId, LONG nEchoedValue, LONG nValue,
                                      const std::vector<CPredictiveContactEntry>& arrEntries)
{
    CString strLine;
    strLine.Format(u"PDLGNN %d %d %ld %d", I(nGroupId), I(nEchoedValue), L(static_cast<LONG>(arrEntries.size())),
                   I(nValue));
    for (const CPredictiveContactEntry& entry : arrEntries) {
        CString strEntry;
        // The leading blank parts the entry from whatever stands before it, so the last entry
        // leaves no blank at the end of the line.
        strEntry.Format(u" %ld %s %d %ld %s %s %ld %ld %s %ld", L(entry.nCallId), Enc(entry.strPhoneNumber),
                        static_cast<int>(entry.nLastResult), L(entry.nNumber), entry.strCategoryText,
                        Enc(entry.strRecordFile), L(entry.nListId), L(entry.bAcknowledge ? 1 : 0),
                        Enc(entry.strRoleText), L(entry.nUtcOffset));
        strLine += strEntry;
    }
    // The finished line is an argument of %s and not the format itself, because a percent sign in
    // one of its texts would otherwise be read as a conversion.
    SendCommand(u"%s\r", strLine);
}

void CVocatraSocketThread::SendLMANDI(LONG nAgentId, const CString& strNumber)
{
    SendCommand(u"LMANDI %d %s\r", I(nAgentId), strNumber);
}

void CVocatraSocketThread::SendLDROPC(LONG nAgentId, LONG nVocatraCallId)
{
    SendCommand(u"LDROPC %d %d\r", I(nAgentId), I(nVocatraCallId));
}

// Call 57 and agent 12 give "STOKIN 57 12"; call 0 or -1 gives "STOKIN 12", where the agent moves
// up to the first field.
void CVocatraSocketThread::SendSTOKIN(LONG nVocatraCallId, LONG nAgentId)
{
    if (nVocatraCallId > 0)
        SendCommand(u"STOKIN %ld %ld\r", L(nVocatraCallId), L(nAgentId));
    else
        SendCommand(u"STOKIN %ld\r", L(nAgentId));
}
