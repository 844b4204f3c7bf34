// The telephony server's statistics events: call-statistics records as a text line ("STATIS"), one binary
// record ("DSTATI") or a batch ("BDSTAT"), each confirmed once the application has taken it; a call's task
// result and finished listen-in sessions for the statistics writer; and the predictive-dialling figures
// of the outbound groups. A record is confirmed only after it was handed on, so that a record lost with
// the connection stays the telephony server's to send again.
#include <iterator>
#include <memory>

#include "infra/log/applog.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "server/stats/stattelephony.h"
#include "server/telephony/callstat.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatrasocketthread.h"
#include "server/telephony/kvfields.h"
#include "tevcmn/statictools.h"

namespace {

using kvfields::Long;
using kvfields::Short;

// A 16-bit big-endian count.
UINT ReadCount(const BYTE* p)
{
    // The high byte comes first, so 0x01 0x2C gives 300. The caller must already know that two
    // bytes are there.
    return static_cast<UINT>(p[0]) << 8 | p[1];
}

// DDMMYYYYHHMMSS; any other text, or a date that does not exist, gives no time.
COleDateTime ReadListenInTime(const CString& strText)
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    if (strText.GetLength() != 14)
        return odt;
    auto field = [&](int nStart, int nCount) { return static_cast<int>(Long(strText.Mid(nStart, nCount))); };
    COleDateTime odtRead;
    // SetDateTime answers 0 for a date it accepts. The text has the day first and the call wants
    // the year first: "31122024235900" is passed as 2024, 12, 31, 23, 59, 0. Reading into a second
    // object keeps the status of a refused date out of the result, which then stays null.
    if (odtRead.SetDateTime(field(4, 4), field(2, 2), field(0, 2), field(8, 2), field(10, 2), field(12, 2)) == 0)
        odt = odtRead;
    return odt;
}

}  // namespace

// Adds the fraction of the step to the level: level 2 with step 3 gives 2.4. The steps are not
// evenly spaced, so the table cannot be replaced by a division. A step outside 0 to 6 gives the
// level alone.
double CKvSocket::ToPredictiveIntensity(SHORT nLevel, SHORT nStep)
{
    static constexpr double c_arrFractions[] = {0.0, 0.1, 0.2, 0.4, 0.6, 0.8, 0.9};
    if (nStep < 0 || nStep >= static_cast<SHORT>(std::size(c_arrFractions)))
        return nLevel;
    return nLevel + c_arrFractions[nStep];
}

// Fills the caller's record from the bytes and returns what Dispatch made of it. The record
// belongs to the caller because the answer line still needs its call id and event afterwards.
// Shared by the single and the batch command; the batch goes on only after a 0.
SHORT CKvSocket::ProcessBinaryRecord(const BYTE* pData, UINT nLength, CallStat& stat)
{
    CMemFile file(pData, nLength);
    try {
        CArchive ar(&file, CArchive::load);
        stat.SerializeArchive(ar);
    } catch (const std::exception&) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"%s", CString(u"Error during serialize of callStat."));
    }
    IVocatraLinkHost* pHost = Host();
    return stat.Dispatch(pHost ? pHost->GetCallStatHandler() : nullptr);
}

void CKvSocket::ProcessCommandSTATIS(const CString& strParameters)
{
    CallStat stat;
    stat.ParseLine(strParameters);
    IVocatraLinkHost* pHost = Host();
    const SHORT nResult = stat.Dispatch(pHost ? pHost->GetCallStatHandler() : nullptr);
    SendFormatted(u"STATIS %ld %ld %ld\r", static_cast<LONG>(nResult), stat.GetCallId(),
                  static_cast<LONG>(stat.GetEvent()));
}

void CKvSocket::ProcessCommandDSTATI(CStringArray& /*arrArgs*/, UINT nLineLength, bool& bWait)
{
    // Counts the bytes behind the command line and its one-byte end: a fill of 50 with a line of 6
    // leaves 43. It is signed, so a buffer that ends early gives a small or negative number and
    // takes the waiting branch.
    const int nAfter = GetReceivedFill() - static_cast<int>(nLineLength) - 1;
    if (nAfter < 2) {
        bWait = true;
        return;
    }
    const BYTE* pRecord = GetReceivedData() + nLineLength + 1;
    const UINT nLength = ReadCount(pRecord);
    // At least 2 at this point, so the cast cannot turn a negative number into a huge one. A
    // record of 300 bytes needs 302 here, its count included. Waiting leaves the buffer as it is,
    // with nothing dispatched or answered yet.
    if (static_cast<UINT>(nAfter) < 2 + nLength) {
        bWait = true;
        return;
    }
    bWait = false;
    CallStat stat;
    const SHORT nResult = ProcessBinaryRecord(pRecord + 2, nLength, stat);
    SendFormatted(u"DSTATI %ld %ld %ld\r", static_cast<LONG>(nResult), stat.GetCallId(),
                  static_cast<LONG>(stat.GetEvent()));
    // Must stay last: pRecord points into the receive buffer, and the record is read from there.
    RemoveReceivedBytes(static_cast<int>(nLineLength + 2 + nLength));
}

void CKvSocket::ProcessCommandBDSTAT(CStringArray& arrArgs, UINT nLineLength, bool& bWait)
{
    const int nAfter = GetReceivedFill() - static_cast<int>(nLineLength) - 1;
    if (nAfter < 2) {
        bWait = true;
        return;
    }
    const BYTE* pAfter = GetReceivedData() + nLineLength + 1;
    UINT nHeader = 0;
    UINT nBlock = 0;
    // The block comes in two forms: its size is named as an argument, or a two-byte count precedes
    // it. nHeader holds the size of that count, so the later offsets fit both forms. A named size
    // of zero or less makes an empty block, for which the loop does not run.
    if (arrArgs.GetSize() >= 1) {
        const LONG nNamed = Long(arrArgs[0]);
        nBlock = nNamed > 0 ? static_cast<UINT>(nNamed) : 0;
    } else {
        nHeader = 2;
        nBlock = ReadCount(pAfter);
    }
    if (static_cast<ULONGLONG>(nAfter) < static_cast<ULONGLONG>(nHeader) + nBlock) {
        bWait = true;
        return;
    }
    bWait = false;
    const BYTE* pBlock = pAfter + nHeader;
    CallStat summary;
    LONG nApplied = 0;
    SHORT nResult = 0;
    UINT nOffset = 0;
    // Each round steps over one count and its record: two records of 3 bytes make a block of 10,
    // with offsets 0, 5 and 10. The first result other than 0 stops the batch.
    while (nOffset < nBlock && nResult == 0) {
        // A count or a record that reaches past the block ends the batch: nothing beyond it is read.
        if (nBlock - nOffset < 2)
            break;
        const UINT nLength = ReadCount(pBlock + nOffset);
        // Written as a subtraction because the check above has ensured that at least 2 bytes
        // remain, so the unsigned value cannot wrap below zero.
        if (nBlock - nOffset - 2 < nLength)
            break;
        CallStat stat;
        nResult = ProcessBinaryRecord(pBlock + nOffset + 2, nLength, stat);
        nOffset += nLength + 2;
        // The record that stopped the batch is not counted: results 0, 0, 5 are answered with 2
        // applied and result 5.
        if (nResult == 0)
            ++nApplied;
        // The answer names the first record that has a call id; one with id 0 is replaced by the
        // next.
        if (summary.GetCallId() == 0)
            summary = stat;
    }
    SendFormatted(u"DBSTAT %ld %ld %ld %ld\r", nApplied, static_cast<LONG>(nResult), summary.GetCallId(),
                  static_cast<LONG>(summary.GetEvent()));
    // The whole block goes, even when the loop stopped early, so the records behind the stop are
    // not looked at again here.
    RemoveReceivedBytes(static_cast<int>(nLineLength + nHeader + nBlock));
}

void CKvSocket::ProcessCommandSTARES(CStringArray& arrArgs)
{
    // Both numbers travel in the message parameters themselves, so there is no object whose
    // ownership has to pass. Needs two arguments.
    if (IVocatraLinkHost* pHost = Host())
        pHost->PostToStatisticsWriter(WM_STAT_UPDATE_TASK_RESULT, static_cast<WPARAM>(Long(arrArgs[0])),
                                      static_cast<LPARAM>(Long(arrArgs[1])));
}

void CKvSocket::ProcessCommandSTALIS(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    if (!pHost)
        return;
    auto pIds = std::make_unique<CStatListenInIds>();
    auto pTimes = std::make_unique<CStatListenInTimes>();
    pIds->CallId = Long(arrArgs[0]);
    pIds->SupervisorId = Long(arrArgs[1]);
    pIds->ListenToAgentId = Long(arrArgs[2]);
    pIds->ListenToCallId = Long(arrArgs[3]);
    pIds->ApiSessionId = Long(arrArgs[6]);
    pIds->AgentSessionId = Long(arrArgs[7]);
    LONG nSessionId = -1;
    LONG nUtcOffset = 0;
    // When the supervisor is not found, the session id and the offset keep the defaults of their
    // structures; the record is posted all the same.
    if (pHost->GetSupervisorListenInInfo(pIds->SupervisorId, nSessionId, nUtcOffset)) {
        // A session of an API client acting for the supervisor is not the supervisor's own.
        if (pIds->ApiSessionId < 1)
            pIds->SupervisorSessionId = nSessionId;
        pTimes->UtcOffsetSupervisor = nUtcOffset;
    }
    if (pHost->GetAgentUtcOffset(pIds->ListenToAgentId, nUtcOffset))
        pTimes->UtcOffsetAgent = nUtcOffset;
    pTimes->StartTime = ReadListenInTime(arrArgs[4]);
    pTimes->EndTime = ReadListenInTime(arrArgs[5]);
    // One message carries both objects, so they change owner together. After a successful post
    // they are the receiver's and must not be touched here; if the post fails, the unique pointers
    // delete them.
    if (pHost->PostToStatisticsWriter(WM_STAT_SAVE_LISTEN_IN_STAT, reinterpret_cast<WPARAM>(pIds.get()),
                                      reinterpret_cast<LPARAM>(pTimes.get()))) {
        pIds.release();
        pTimes.release();
    }
}

void CKvSocket::ProcessCommandPDSTAT(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    const LONG nGroupId = Long(arrArgs[0]);
    if (!pHost || !m_pOwner || !pHost->OutboundGroupExists(nGroupId))
        return;
    CPredictiveStat sample;
    // Yields the start and end time of the sample. It comes after the group check, so an unknown
    // group closes no interval. Without a closed interval neither the writer nor the group gets
    // any figures.
    if (!m_pOwner->ClosePredictiveInterval(nGroupId, sample.m_odtStartTime, sample.m_odtEndTime))
        return;
    sample.m_nOutboundGroupId = nGroupId;
    // The line carries two level and step pairs: arguments 3 and 4 go into the sample, while 1 and
    // 2 go to the group separately below.
    sample.m_dPredictiveIntensity = ToPredictiveIntensity(Short(arrArgs[3]), Short(arrArgs[4]));
    sample.m_nMaxTotalDialingNumbers = Long(arrArgs[7]);
    sample.m_dPercentageNuisance = CStaticTools::ToDouble(arrArgs[8], true);
    sample.m_dPercentageAbandonned = CStaticTools::ToDouble(arrArgs[9], true);
    // The writer gets a copy of its own on the heap, because the sample is still needed after the
    // post, when the copy may already be gone.
    auto pCopy = std::make_unique<CPredictiveStat>(sample);
    if (pHost->PostToStatisticsWriter(WM_STAT_SAVE_PREDICTIVE_STAT, reinterpret_cast<WPARAM>(pCopy.get()), 0))
        pCopy.release();
    // Not tied to the post: the group gets its figures even if the writer did not take the copy.
    pHost->SetPredictiveStatistics(nGroupId, sample, ToPredictiveIntensity(Short(arrArgs[1]), Short(arrArgs[2])),
                                   Short(arrArgs[5]), Short(arrArgs[6]));
}

void CKvSocket::ProcessCommandPDCSTA(CStringArray& arrArgs)
{
    IVocatraLinkHost* pHost = Host();
    const LONG nGroupId = Long(arrArgs[0]);
    if (!pHost || !pHost->OutboundGroupExists(nGroupId))
        return;
    // Updates the group's figures between samples: no interval is closed and nothing goes to the
    // statistics writer, so this may come at any time without changing the period of the next
    // PDSTAT sample.
    pHost->SetPredictiveCounters(nGroupId, ToPredictiveIntensity(Short(arrArgs[1]), Short(arrArgs[2])),
                                 Short(arrArgs[3]), Short(arrArgs[4]));
}
