// The telephony server's reports on listening in and recording: each result goes to the party that
// asked (a console, an API client or the administration window), finished recordings and their
// annotations to the statistics writer, and requests for real-time audio streams to the speech-analytics
// side.
#include <stdexcept>

#include "model/agents/annotation.h"
#include "server/base/wavfile.h"
#include "server/telephony/kvfields.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/statictools.h"

namespace {

// The first two texts are formats with a place for the text of the state; the third is shown as it
// is.
constexpr UINT c_nIdListenInFailed = 62493;
constexpr UINT c_nIdListenAgentFailed = 62828;
constexpr UINT c_nIdNoFreeLine = 62832;
// Annotations of another kind are dropped by RECANN without a log entry.
constexpr LONG c_nKindServerRecording = 10;

using kvfields::Long;

}  // namespace

// Searches the pairs from the top and returns 101 for a state without a pair, such as 2, 6 or 11.
// States 1 and 9 share the code 701, and only state 0 gives 0.
LONG CKvSocket::MapListenInState(LONG nState)
{
    static const struct {
        LONG nState;
        LONG nCode;
    } s_codes[] = {
        {0, 0},     {1, 701},   {3, 703},   {4, 704},   {5, 705},   {7, 707},   {8, 708},  {9, 701},
        {10, 122},  {12, 709},  {13, 710},  {14, 711},  {15, 712},  {16, 706},  {31, 713}, {-1, 714},
    };
    for (const auto& entry : s_codes)
        if (entry.nState == nState) return entry.nCode;
    return 101;
}

// Differs from MapListenInState for the same numbers: state 0 gives 700 here, not 0, and state 6
// gives 706, not 101. States 0 to 7 are added to 700, the others are listed one by one.
LONG CKvSocket::MapRecordListenState(LONG nState)
{
    if (nState >= 0 && nState <= 7) return 700 + nState;
    switch (nState) {
    case 8: return 103;
    case 9: return 114;
    case 10: case -1: return 714;
    case 12: return 709;
    case 15: return 712;
    default: return 101;
    }
}

// The message of a failed listen-in of the administration window; 0 for a state without one.
UINT CKvSocket::GetListenInStateMessage(bool bAgent, LONG nState)
{
    // States 0, 1, 12 and -1 are dealt with by ProcessListenIn before it asks for a text.
    switch (nState) {
    case 2: return 62488;
    case 3: return 61331;
    case 4: return 61332;
    case 5: return 62489;
    case 6: return 62490;
    case 7: return 62491;
    // The text that a plain listen-in shows for state 8 serves state 13 when listening to an
    // agent.
    case 8: return bAgent ? 62829 : 62492;
    case 13: return bAgent ? 62492 : 0;
    case 14: return bAgent ? 62830 : 0;
    case 15: return 62831;
    default: return 0;
    }
}

// Common part of LISTIN and LISAGE; bAgent selects the texts and is passed to the host. It reads
// six parameters, so the command's count check must guarantee at least that many.
void CKvSocket::ProcessListenIn(const CStringArray& arrArgs, LPCTSTR pszWord, bool bAgent)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost) return;
    const LONG nState = Long(arrArgs[5]);
    // Other askers get the state translated to a result code. The administration window is served
    // below from the raw state, because its texts are chosen by that.
    if (Long(arrArgs[3]) != kvfields::c_nAdministrationWindow) {
        pHost->OnListenInResult(bAgent, Long(arrArgs[3]), Long(arrArgs[4]), Long(arrArgs[0]), Long(arrArgs[1]),
                                Long(arrArgs[2]), MapListenInState(nState));
        return;
    }
    switch (nState) {
    case 0:
        pHost->OpenListenInDialog(Long(arrArgs[1]), Long(arrArgs[2]));
        return;
    // State 1 changes nothing in the administration window, while other askers receive it as 701.
    case 1:
        return;
    case 12:
        pHost->ShowAdministrationMessage(pHost->GetMessageText(c_nIdNoFreeLine), true);
        return;
    case -1:
        pHost->HideListenInDialog();
        return;
    default:
        break;
    }
    const UINT nStateId = GetListenInStateMessage(bAgent, nState);
    // A state without a text is logged as a bad parameter: state 13 ends here for LISTIN, but has
    // a text for LISAGE.
    if (nStateId == 0) {
        LogBadParameter(pszWord, 1);
        return;
    }
    CString strText;
    strText.Format(pHost->GetMessageText(bAgent ? c_nIdListenAgentFailed : c_nIdListenInFailed),
                   pHost->GetMessageText(nStateId).GetString());
    pHost->ShowAdministrationMessage(strText, true);
}

void CKvSocket::ProcessCommandLISTIN(CStringArray& arrArgs) { ProcessListenIn(arrArgs, u"LISTIN", false); }
void CKvSocket::ProcessCommandLISAGE(CStringArray& arrArgs) { ProcessListenIn(arrArgs, u"LISAGE", true); }

void CKvSocket::ProcessCommandRECLIS(CStringArray& arrArgs)
{
    // The host takes the third parameter before the second; the first is not used.
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnRecordListenResult(Long(arrArgs[2]), Long(arrArgs[1]), MapRecordListenState(Long(arrArgs[3])));
}

void CKvSocket::ProcessCommandRECCAL(CStringArray& arrArgs)
{
    // The result goes on as received, without the translation RECLIS makes.
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnRecordCallResult(Long(arrArgs[0]), Long(arrArgs[2]), Long(arrArgs[3]), static_cast<int>(Long(arrArgs[4])));
}

void CKvSocket::ProcessCommandRECEND(CStringArray& arrArgs)
{
    const CString& strDate = arrArgs[3];
    const CString& strTime = arrArgs[4];
    // Fixed lengths are what make the cuts below valid: four digits of year, two of month and two
    // of day, then two each of hour, minute and second. A time of "142530" is read as 14, 25 and
    // 30.
    if (strDate.GetLength() != 8 || strTime.GetLength() != 6) {
        LogBadParameter(u"RECEND", 0);
        return;
    }
    const auto number = [](const CString& str, int nStart, int nCount) {
        return static_cast<int>(CStaticTools::ToLong(str.Mid(nStart, nCount)));
    };
    const COleDateTime odtTime(number(strDate, 0, 4), number(strDate, 4, 2), number(strDate, 6, 2),
                               number(strTime, 0, 2), number(strTime, 2, 2), number(strTime, 4, 2));
    // A file that is missing or no WAV file throws; the socket base logs the command as failed and nothing
    // is stored.
    CWavFile wav(arrArgs[2]);
    // The reader's own exception is turned into a standard one carrying the same text.
    try {
        wav.ReadFile();
    } catch (const CWavFileException& e) {
        throw std::runtime_error(e.GetErrorMessage().ToUtf8());
    }
    // A file with a channel count but no sound passes, so an empty recording is still reported.
    // Only a file that yields neither is refused.
    if (!wav.HasData() && wav.GetChannels() == 0) throw std::runtime_error("Can't open " + arrArgs[2].ToUtf8());
    // The number of channels comes from the file just read, not from the line, which is why the
    // file is read before the host is told.
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnRecordingEnded(Long(arrArgs[0]), Long(arrArgs[1]), arrArgs[2], odtTime, Long(arrArgs[5]),
                                Long(arrArgs[6]), arrArgs[7], static_cast<SHORT>(wav.GetChannels()));
}

void CKvSocket::ProcessCommandRECANN(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    const LONG nKind = Long(arrArgs[4]);
    if (!pHost || nKind != c_nKindServerRecording) return;
    COleDateTime odtStart;
    // A new COleDateTime counts as valid, so it is marked invalid first; a text that is no date
    // then does not pass for the default date.
    odtStart.SetStatus(COleDateTime::invalid);
    CStaticTools::IsDateTime(arrArgs[1], odtStart);
    // The length arrives in milliseconds and a span counts in days: 90000 becomes about 0.00104
    // days, which is 90 seconds.
    const COleDateTime odtEnd = odtStart + COleDateTimeSpan(static_cast<double>(Long(arrArgs[3])) / 86400000.0);
    const LONG nChannel = Long(arrArgs[6]);
    const LONG nAgentChannel = Long(arrArgs[5]);
    // Both annotations share the call, channel and times and differ in type, value and name. One
    // line can queue both, one or none.
    const auto queue = [&](LONG nType, double dValue, LPCTSTR pszName) {
        CAnnotation annotation;
        annotation.SetType(nType);
        annotation.SetCallId(Long(arrArgs[0]));
        annotation.SetSource(CAnnotation::SOURCE_AUTO);
        annotation.SetChannelId(nChannel);
        annotation.SetValue(dValue);
        annotation.SetName(CString(pszName));
        annotation.SetStartTime(odtStart);
        annotation.SetEndTime(odtEnd);
        pHost->QueueRecordingAnnotation(annotation);
    };
    // Only the line for channel 1 adds this annotation, so lines for further channels of a
    // recording do not repeat it.
    if (nChannel == 1)
        queue(9, CStaticTools::ToDouble(arrArgs[2], true), u"Indicate when call was recorded on Vocatra server.");
    if (nAgentChannel > 0)
        queue(10, static_cast<double>(nAgentChannel), u"Indicate agent on channel for Vocatra server based recording.");
}

void CKvSocket::ProcessCommandSTARTP(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host())
        pHost->OnStartRtpStream(Long(arrArgs[0]), Long(arrArgs[1]), static_cast<SHORT>(Long(arrArgs[2])));
}

void CKvSocket::ProcessCommandSTORTP(CStringArray& arrArgs)
{
    if (IVocatraLinkHost* pHost = Host()) pHost->OnStopRtpStream(Long(arrArgs[0]));
}
