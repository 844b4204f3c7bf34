// Command table, dispatch, argument escaping and the base commands of CAsyncSocketEx.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "infra/log/applog.h"
#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/secretarguments.h"
#include "infra/sockets/socketsettings.h"
#include "platform/timeutil.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

// Takes one received command line, looks its word up in a table and runs the handler found there,
// after checking logon, argument count and escaping. DispatchCommand works by handler kind: it
// removes the line before the call, leaves it buffered while a handler waits for more data, or
// lets StartBinaryBlock gather a binary block behind it. Refused lines are counted by
// NoteRefusedLine, which also decides whether the error reports further down are written. The rest
// implements commands for clock comparison, time synchronisation and heartbeats, whose senders and
// receivers must agree on the text formats built here. The waiting state, the block state and the
// refusal counters live in the connection and carry over from one dispatch to the next.
CSocketCommandMap CAsyncSocketEx::s_commandMap;

// Lookups go through this method rather than straight to s_commandMap, and the callers here accept
// a null result: without a map every word counts as unknown.
CSocketCommandMap* CAsyncSocketEx::GetCommandMap()
{
    return &s_commandMap;
}

void CAsyncSocketEx::InitCommandMap()
{
    // The counts are read by SplitArguments: with check_list the number of arguments must be one
    // of those listed, so {0, 1} allows none or one; with check_minimum the first entry is the
    // least number, so {2} allows two or more; check_none skips the test. Handlers that index
    // their arguments rely on these entries, so change both together.
    s_commandMap.FillOnce([](CSocketCommandMap& map) {
        map.SetAt(u"CURTIM", CSocketCommand(&CAsyncSocketEx::ProcessCommandCURTIM, false, CSocketCommand::check_list, {1}));
        map.SetAt(u"CNPROP", CSocketCommand(&CAsyncSocketEx::ProcessCommandCNPROP, false, CSocketCommand::check_none, {}));
        map.SetAt(u"TTSYNC", CSocketCommand(&CAsyncSocketEx::ProcessCommandTTSYNC, false, CSocketCommand::check_list, {0, 1}));
        map.SetAt(u"HEARTB", CSocketCommand(&CAsyncSocketEx::ProcessCommandHEARTB, false, CSocketCommand::check_minimum, {2}));
    });
}

// Returns true when a handler was called or a block was started or continued, false when the line
// was refused. bContinue is written only by the kinds that can wait and by StartBinaryBlock;
// otherwise the caller's value stands. Handlers may throw, and nothing is caught here.
bool CAsyncSocketEx::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                     bool& bContinue)
{
    const CSocketCommandMap* pMap = GetCommandMap();
    // Read before it is cleared: the old value tells whether the previous dispatch ended in a
    // wait, which decides below whether the kept arguments may be used again.
    const bool bWasWaiting = m_bWaitingForData;
    m_bWaitingForData = false;
    const CSocketCommand* pCommand = pMap ? pMap->Lookup(strCommand) : nullptr;
    const int nLine = static_cast<int>(nLineLength);
    if (!pCommand) {
        RemoveReceivedBytes(nLine);
        // An unknown word can be text of whatever length, so the report gets at most 16 characters
        // of it and 128 of its parameters. The parameters are made loggable before they are cut,
        // so the masking sees them whole.
        if (NoteRefusedLine())
            OnUnknownCommand(strCommand.Left(16), MakeLoggableParameters(strCommand, strParameters, true).Left(128));
        return false;
    }
    if (pCommand->m_bRequiresLogon && !m_bLoggedOn) {
        RemoveReceivedBytes(nLine);
        if (NoteRefusedLine())
            OnCommandNotAllowed(strCommand, MakeLoggableParameters(strCommand, strParameters, true));
        return false;
    }
    // Kinds 2 and 3 take the parameter text undivided: no splitting, no count check and no
    // unescaping. They therefore count as accepted here, while the other kinds must pass
    // SplitArguments first.
    if (pCommand->m_nKind == 2 || pCommand->m_nKind == 3)
        NoteAcceptedLine();
    if (pCommand->m_nKind == 2) {
        RemoveReceivedBytes(nLine);
        (this->*pCommand->m_pfnText)(CString(strParameters));
        return true;
    }
    // The waiting kinds leave the line in the buffer and pass its length to the handler. Setting
    // bWait stops the caller's loop, and the same line is dispatched again later.
    if (pCommand->m_nKind == 3) {
        bool bWait = false;
        (this->*pCommand->m_pfnTextWait)(strParameters, nLineLength, bWait);
        bContinue = !bWait;
        m_bWaitingForData = bWait;
        return true;
    }
    // A line seen again because its handler waits takes the arguments it was given the first time.
    const bool bKept = bWasWaiting && m_waiting.bArgs && m_waiting.nLine == nLine;
    // arrArgs refers either to the kept arguments or to the fresh local ones. Kept ones were
    // already counted and unescaped, so the split is skipped for them; whatever a waiting handler
    // changed in them is still there the next time.
    CStringArray arrLocal;
    CStringArray& arrArgs = bKept ? m_waiting.arrArgs : arrLocal;
    if (!bKept && !SplitArguments(*pCommand, strCommand, strParameters, arrLocal)) {
        RemoveReceivedBytes(nLine);
        return false;
    }
    NoteAcceptedLine();
    bool bWait = false;
    // Compared after the call to see whether the handler removed received bytes itself. If it did,
    // the buffer no longer starts with the same line, and its arguments must not be kept for the
    // next one.
    const ULONG nRemovals = m_nRemovals;
    switch (pCommand->m_nKind) {
    case 0:
        RemoveReceivedBytes(nLine);
        (this->*pCommand->m_pfnArgs)(arrArgs);
        break;
    case 1:
        (this->*pCommand->m_pfnArgsWait)(arrArgs, nLineLength, bWait);
        break;
    case 4: {
        RemoveReceivedBytes(nLine);
        CSocketArgumentCopies copies(arrArgs);
        pCommand->m_pfnStatic(pCommand->m_pContext, copies.Get(), copies.Count());
        break;
    }
    case 5: {
        // A static handler that waits is given the same copies again on the next call; new ones
        // are made only for a line seen for the first time.
        if (!bKept || !m_waiting.pCopies)
            m_waiting.pCopies = std::make_unique<CSocketArgumentCopies>(arrArgs);
        // A local owns the copies during the call, so a change to m_waiting made meanwhile cannot
        // free what the handler is reading. They go back only if it waits and are freed at the end
        // of this case otherwise.
        std::unique_ptr<CSocketArgumentCopies> pCopies = std::move(m_waiting.pCopies);
        // The last number is how many bytes are buffered behind the line and its one-character
        // terminator: with 100 bytes filled, a line of 20 and a character width of 1 it is 79.
        pCommand->m_pfnStaticWait(pCommand->m_pContext, pCopies->Get(), pCopies->Count(), nLineLength,
                                  m_nFill - m_nCharWidth - nLine, bWait);
        if (bWait) {
            m_waiting.pCopies = std::move(pCopies);
            m_waiting.bHeld = true;
        }
        break;
    }
    // StartBinaryBlock sets bContinue and m_bWaitingForData itself, so this case returns before
    // the shared wait handling below, which would not apply to it.
    case 6:
        StartBinaryBlock(*pCommand, arrArgs, nLineLength, bContinue);
        return true;
    default:
        break;
    }
    if (pCommand->m_nKind == 1 || pCommand->m_nKind == 5) {
        bContinue = !bWait;
        m_bWaitingForData = bWait;
        // Kept while the line stays, for the next time it is seen.
        if (bWait && !bKept && nRemovals == m_nRemovals) {
            // Only a first wait gets here. On later ones arrArgs already is m_waiting.arrArgs and
            // arrLocal is empty, so moving it again would lose the arguments.
            m_waiting.nLine = nLine;
            m_waiting.arrArgs = std::move(arrLocal);
            m_waiting.bArgs = true;
            m_waiting.bHeld = true;
        }
    }
    return true;
}

bool CAsyncSocketEx::SplitArguments(const CSocketCommand& command, const CString& strCommand,
                                    const CString& strParameters, CStringArray& arrArgs)
{
    arrArgs.SetSize(8);  // room for the usual arguments: the split below keeps it and need not grow
    CStaticTools::LireChaineSeparateurString(strParameters, u' ', arrArgs);
    const int nReceived = static_cast<int>(arrArgs.GetSize());
    // Counting comes before unescaping, and a failure is reported with the text as received. The
    // line stays in the buffer here; DispatchCommand removes it when this returns false.
    if (command.m_nCheck == CSocketCommand::check_minimum) {
        const int nMinimum = command.m_arrCounts.empty() ? 0 : command.m_arrCounts[0];
        if (nReceived < nMinimum) {
            if (NoteRefusedLine())
                OnWrongParameterCount(strCommand, MakeLoggableParameters(strCommand, strParameters, true), nMinimum,
                                      nReceived);
            return false;
        }
    } else if (command.m_nCheck == CSocketCommand::check_list) {
        bool bAllowed = false;
        for (int n : command.m_arrCounts)
            bAllowed = bAllowed || n == nReceived;
        if (!bAllowed) {
            // A single allowed count can be named in the report. With several, such as {0, 1}, -1
            // selects the wording without an expected number.
            const int nExpected = command.m_arrCounts.size() == 1 ? command.m_arrCounts[0] : -1;
            if (NoteRefusedLine())
                OnWrongParameterCount(strCommand, MakeLoggableParameters(strCommand, strParameters, true), nExpected,
                                      nReceived);
            return false;
        }
    }
    // Unescaping must follow the split: a form feed that has become a space would otherwise be
    // taken for a separator.
    for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i)
        DecodeParameter(arrArgs.ElementAt(i));
    return true;
}

// Reverses EncodeParameter on one argument, in place. A lone backspace stands for an empty
// argument and is tested first, as it is the whole text and not a replaced character.
void CAsyncSocketEx::DecodeParameter(CString& strText)
{
    if (strText == u"\b") {
        strText.Empty();
        return;
    }
    for (char16_t& ch : strText.str()) {
        if (ch == u'\f')
            ch = u' ';
        else if (ch == u'\a')
            ch = u'\r';
    }
}

// Runs once per dispatch of the same line until the block is complete. The first run allocates
// m_pBlock and takes what is already buffered; on later runs m_pBlock is set, so the length is not
// read again. In between, ReceiveIntoBuffer writes new bytes straight into the block.
void CAsyncSocketEx::StartBinaryBlock(const CSocketCommand& command, const CStringArray& arrArgs, UINT nLineLength,
                                      bool& bContinue)
{
    const int nLine = static_cast<int>(nLineLength);
    int nBlockInBuffer = 0;  // block bytes still between the line and the bytes behind the block
    if (!m_pBlock) {
        // Stays -1 when the command's length index lies outside the arguments received, so a
        // missing length ends in the same exception as a negative one.
        LONG nLength = -1;
        if (command.m_nLengthIndex >= 0 && command.m_nLengthIndex < arrArgs.GetSize())
            nLength = CStaticTools::ToLong(arrArgs[command.m_nLengthIndex]);
        // No block can follow a negative length: the command fails as a throwing handler does, and the
        // connection stays.
        if (nLength < 0)
            throw std::length_error("invalid data block length " + std::to_string(nLength));
        // Before its logon a peer sends no block; what it announces is held to its line limit.
        const LONG nMax = IsPeerTrusted() ? GetSocketSettings()->m_nMaxBlockLength : GetMaxLineLength();
        // Checked before the allocation, so an announced length cannot claim memory beyond the
        // limit. The line is dropped and the loop stopped, with the protocol error set.
        if (nLength > nMax) {
            CString strReason;
            strReason.Format(u"ERROR - DATA BLOCK REFUSED (length %ld, maximum %ld)", nLength, nMax);
            SetProtocolError(strReason);
            RemoveReceivedBytes(nLine);
            bContinue = false;
            return;
        }
        m_pBlock.reset(new BYTE[static_cast<size_t>(nLength) + 1]);
        m_nBlockExpected = nLength;
        m_nBlockReceived = 0;
        // The block begins right after the line's terminator. With a line of 30, a character width
        // of 1 and 131 bytes filled, 100 bytes are behind it. A block of 40 takes 40 and leaves 60
        // for the next lines; a block of 500 takes all 100, m_nFill drops to 31, and 400 are still
        // to come.
        const int nBehind = m_nFill - nLine - m_nCharWidth;
        const int nTake = static_cast<int>(std::max<LONGLONG>(std::min<LONGLONG>(nBehind, nLength), 0));
        if (nTake > 0) {
            std::memcpy(m_pBlock.get(), GetReceivedData() + nLine + m_nCharWidth, static_cast<size_t>(nTake));
            m_nBlockReceived = nTake;
            // Bytes behind a complete block stay where they are and leave with the line below, so
            // nothing is moved per block.
            if (nTake == nBehind)
                m_nFill -= nTake;
            else
                nBlockInBuffer = nTake;
        }
    }
    // A block of length 0 is complete at once, so its handler runs on the first dispatch.
    // nBlockInBuffer is nonzero only when the first run found the whole block and more behind it,
    // so an unfinished block never leaves its bytes in the line buffer.
    if (m_nBlockReceived >= m_nBlockExpected) {
        RemoveReceivedBytes(nLine + nBlockInBuffer);
        // The block state is taken out of the members before the handler runs, so the next block
        // starts fresh even if the handler throws. The handler only borrows the pointer: the
        // memory is freed when this method returns.
        std::unique_ptr<BYTE[]> pBlock = std::move(m_pBlock);
        const LONG nLength = m_nBlockExpected;
        m_nBlockExpected = 0;
        m_nBlockReceived = 0;
        CStringArray arrCopy;
        for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i)
            arrCopy.Add(arrArgs[i]);
        (this->*command.m_pfnBlock)(arrCopy, pBlock.get(), nLength);
        return;
    }
    // The line stays at the front of the buffer, so the next dispatch finds the same command and
    // continues the block.
    bContinue = false;
    m_bWaitingForData = true;
}

// ---- refused lines ---------------------------------------------------------------------------------

bool CAsyncSocketEx::NoteRefusedLine()
{
    // Keeps two counts: m_nRefusedInRow leads to the protocol error, m_nRefusedLines limits the
    // logging. The result tells the caller whether to write its own report. The protocol error is
    // set either way, so a quiet log does not hide the limit from the connection.
    const auto pSettings = GetSocketSettings();
    ++m_nRefusedLines;
    ++m_nRefusedInRow;
    const LONG nMaxInRow = pSettings->m_nMaxRefusedLinesInRow;
    // A maximum of 0 or less turns this limit off.
    if (nMaxInRow > 0 && m_nRefusedInRow >= static_cast<ULONG>(nMaxInRow)) {
        CString strReason;
        strReason.Format(u"ERROR - %lu REFUSED LINES IN A ROW (maximum %ld)", m_nRefusedInRow, nMaxInRow);
        SetProtocolError(strReason);
    }
    const ULONG nLogged = static_cast<ULONG>(std::max<LONG>(0, pSettings->m_nLoggedRefusedLines));
    if (m_nRefusedLines <= nLogged)
        return true;
    if (m_nRefusedLines == nLogged + 1) {
        CString strText;
        strText.Format(u"ERROR - MORE THAN %lu REFUSED LINES: FURTHER ONES ARE COUNTED, NOT LOGGED", nLogged);
        LogInput(strText);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Socket %s: %s", GetEndpointDescription(), strText);
    }
    return false;
}

bool CAsyncSocketEx::IsWordRefused(const CString& strCommand)
{
    // The same two tests as in DispatchCommand, without counting, logging or removing anything.
    // Keep them in step, or a word would be judged differently here than when it is dispatched.
    const CSocketCommandMap* pMap = GetCommandMap();
    const CSocketCommand* pCommand = pMap ? pMap->Lookup(strCommand) : nullptr;
    return !pCommand || (pCommand->m_bRequiresLogon && !m_bLoggedOn);
}

CString CAsyncSocketEx::MakeLoggableParameters(const CString& strCommand, const CString& strParameters, bool bReceived)
{
    if (!secretarguments::IsSecretWord(strCommand))
        return strParameters;
    // Only a received line is matched with this side's command table; for a sent one no command
    // entry is passed on. The equality below holds for lines received on an accepted connection
    // and for lines sent on a dialled one, which are the two views of the same direction.
    const CSocketCommandMap* pMap = bReceived ? GetCommandMap() : nullptr;
    // Passwords travel from the connecting side to the accepting one.
    return secretarguments::LoggableParameters(strCommand, strParameters, bReceived == m_bAccepted, bReceived,
                                               pMap ? pMap->Lookup(strCommand) : nullptr);
}

// ---- error reports ---------------------------------------------------------------------------------

void CAsyncSocketEx::OnUnknownCommand(const CString& strCommand, const CString& strParameters)
{
    // The word and parameters come from the peer, so they pass through MakeLogSafeText once and
    // the result serves both logs.
    const CString strWord = MakeLogSafeText(strCommand), strParams = MakeLogSafeText(strParameters);
    LogInputFormatted(u"ERROR - UNKNOWN COMMAND %s RECEIVED (Parameters: %s).", strWord, strParams);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Socket %s: ERROR - UNKNOWN COMMAND %s RECEIVED (Parameters: %s).", GetEndpointDescription(),
                       strWord, strParams);
}

void CAsyncSocketEx::OnCommandNotAllowed(const CString& strCommand, const CString& strParameters)
{
    const CString strWord = MakeLogSafeText(strCommand), strParams = MakeLogSafeText(strParameters);
    LogInputFormatted(u"ERROR - COMMAND %s NOT ALLOWED (Parameters: %s).", strWord, strParams);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Socket %s: ERROR - COMMAND %s NOT ALLOWED (Parameters: %s).", GetEndpointDescription(),
                       strWord, strParams);
}

void CAsyncSocketEx::OnWrongParameterCount(const CString& strCommand, const CString& strParameters, int nExpected,
                                           int nReceived)
{
    const CString strWord = MakeLogSafeText(strCommand), strParams = MakeLogSafeText(strParameters);
    CAppLog* pLog = GetAppLog();
    // A negative number means that the command allows several counts, so none is named. Otherwise
    // nExpected is the minimum, or the one exact count of a check_list command.
    if (nExpected < 0) {
        LogInputFormatted(u"ERROR - COMMAND %s RECEIVED WITH INCORRECT NR OF PARAMETERS (Received %d, Parameters: %s).",
                          strWord, nReceived, strParams);
        if (pLog)
            pLog->LogDebug(1, u"Socket %s: ERROR - COMMAND %s RECEIVED WITH INCORRECT NR OF PARAMETERS (Received %d, Parameters: %s).",
                           GetEndpointDescription(), strWord, nReceived, strParams);
        return;
    }
    LogInputFormatted(u"ERROR - COMMAND %s RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum %ld, Received %d, Parameters: %s).",
                      strWord, static_cast<LONG>(nExpected), nReceived, strParams);
    if (pLog)
        pLog->LogDebug(1, u"Socket %s: ERROR - COMMAND %s RECEIVED WITH INCORRECT NR OF PARAMETERS (Expected minimum %d, Received %d, Parameters: %s).",
                       GetEndpointDescription(), strWord, nExpected, nReceived, strParams);
}

void CAsyncSocketEx::OnCommandException(const CString& strCommand, const CString& strParameters, const CString& strError)
{
    const CString strWord = MakeLogSafeText(strCommand), strParams = MakeLogSafeText(strParameters);
    // Cut to 255 characters first, so a long exception text cannot swell the log entry.
    const CString strErr = MakeLogSafeText(strError.Left(255));
    LogInputFormatted(u"ERROR - EXCEPTION WHILE PROCESSING COMMAND %s (Parameters: %s). Error: %s", strWord, strParams,
                      strErr);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Socket %s: ERROR - EXCEPTION WHILE PROCESSING COMMAND %s (Parameters: %s). Error: %s",
                       GetEndpointDescription(), strWord, strParams, strErr);
}

void CAsyncSocketEx::OnHeartbeatDelay(UINT nMilliseconds)
{
    // A delay of exactly 1000 ms is still passed over; 1001 is logged.
    if (nMilliseconds <= 1000)
        return;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Socket %s: HEARTBEAT DELAY of %d ms!", GetEndpointDescription(), static_cast<int>(nMilliseconds));
}

// ---- escaping and times ----------------------------------------------------------------------------

CString CAsyncSocketEx::EncodeParameter(const CString& strText)
{
    // Arguments are separated by spaces, so an empty one would leave nothing to be seen on the
    // line. A lone backspace takes its place.
    if (strText.IsEmpty())
        return CString(u"\b");
    CString strOut = strText;
    // A space would split the argument and a carriage return would end the line, so both travel as
    // other control characters: "Main St" is sent as "Main", a form feed and "St".
    for (char16_t& ch : strOut.str()) {
        if (ch == u' ')
            ch = u'\f';
        else if (ch == u'\r')
            ch = u'\a';
    }
    return strOut;
}

CString CAsyncSocketEx::FormatCurrentTime()
{
    SYSTEMTIME st;
    // Date and time are UTC, and the shift at the end only tells how far local time is from it; it
    // is not added to the hours. SetPeerTime reads the text the same way, so both must change
    // together.
    GetSystemTime(&st);
    const LONG nShift = CStaticTools::GetTimeShiftUTC();
    // The remainder has the sign of the shift, and the sign is already printed with the hours, so
    // the minutes are made positive: -210 gives -3 and -30, written as "-03:30".
    const LONG nMinutes = nShift % 60;
    CString str;
    str.Format(u"%04u-%02u-%02uT%02u:%02u:%02u%+03ld:%02ld", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
               st.wSecond, static_cast<LONG>(nShift / 60), static_cast<LONG>(nMinutes < 0 ? -nMinutes : nMinutes));
    return str;
}

bool CAsyncSocketEx::GetMachineIdentity(CString& strIdentity)
{
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts
    // it.
    char szHost[256] = {};
    if (gethostname(szHost, sizeof szHost - 1) != 0 || szHost[0] == 0)
        return false;
    std::string strName(szHost);
    // Keeps the part before the first dot, or the whole name if there is none, then at most 15
    // bytes with a to z raised: "db-server.example.org" becomes "DB-SERVER". Other bytes stay as
    // they are.
    strName = strName.substr(0, strName.find('.'));
    if (strName.size() > 15)
        strName.resize(15);
    for (char& ch : strName)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    strIdentity = GetSocketSettings()->m_strMachineDomain + u"\\" + CString::FromUtf8(strName);
    return true;
}

namespace {

// Digits at [nFirst, nFirst + nCount) as a number; false when one is not a digit.
bool ReadDigits(const CString& str, int nFirst, int nCount, LONGLONG& nValue)
{
    nValue = 0;
    for (int i = nFirst; i < nFirst + nCount; ++i) {
        // The length test comes first, so a text that is too short fails here instead of being
        // read past its end. On failure nValue holds only the digits read so far.
        if (i >= str.GetLength() || str[i] < u'0' || str[i] > u'9')
            return false;
        nValue = nValue * 10 + (str[i] - u'0');
    }
    return true;
}

// Counts in steps of 100 nanoseconds, UTC; hence the divisors 10000000 for seconds and 10000 for
// milliseconds in the callers.
ULONGLONG CurrentFileTime()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FileTimeToUInt64(ft);
}

}  // namespace

void CAsyncSocketEx::SetPeerTime(const CString& strTimeText)
{
    // "YYYY-MM-DDTHH:MM:SS+HH:MM"; a text of another form is not recorded. The offset's minutes are
    // the last two characters (the colon before them is no digit).
    LONGLONG nYear, nMonth, nDay, nHour, nMinute, nSecond, nOffHours, nOffMinutes;
    if (!ReadDigits(strTimeText, 0, 4, nYear) || !ReadDigits(strTimeText, 5, 2, nMonth) ||
        !ReadDigits(strTimeText, 8, 2, nDay) || !ReadDigits(strTimeText, 11, 2, nHour) ||
        !ReadDigits(strTimeText, 14, 2, nMinute) || !ReadDigits(strTimeText, 17, 2, nSecond) ||
        !ReadDigits(strTimeText, 20, 2, nOffHours) || !ReadDigits(strTimeText, 23, 2, nOffMinutes))
        return;
    // Within the text: the reads above succeeded up to index 24.
    const char16_t chSign = strTimeText[19];
    if (chSign != u'+' && chSign != u'-')
        return;
    SYSTEMTIME stPeer{};
    stPeer.wYear = static_cast<WORD>(nYear);
    stPeer.wMonth = static_cast<WORD>(nMonth);
    stPeer.wDay = static_cast<WORD>(nDay);
    stPeer.wHour = static_cast<WORD>(nHour);
    stPeer.wMinute = static_cast<WORD>(nMinute);
    stPeer.wSecond = static_cast<WORD>(nSecond);
    FILETIME ftPeer;
    // Also rejects digits that form no date, such as month 13.
    if (!SystemTimeToFileTime(&stPeer, &ftPeer))
        return;
    const LONGLONG nNowSeconds = static_cast<LONGLONG>(CurrentFileTime() / 10000000ULL);
    const LONGLONG nPeerSeconds = static_cast<LONGLONG>(FileTimeToUInt64(ftPeer) / 10000000ULL);
    // Both sides are UTC, so the zone offset plays no part here. Positive when this machine's
    // clock is ahead of the peer's.
    LONGLONG nOffset = nNowSeconds - nPeerSeconds;
    // Keeps the cast to LONG below from losing digits of a far-off date.
    if (nOffset > INT32_MAX || nOffset < INT32_MIN)
        return;
    m_nPeerClockOffset = static_cast<LONG>(nOffset);
    const LONG nSign = chSign == u'-' ? -1 : 1;
    m_nPeerUtcOffset = nSign * static_cast<LONG>(nOffHours * 60 + nOffMinutes);
    m_nPeerTimeDifference =
        static_cast<LONGLONG>(m_nPeerUtcOffset - CStaticTools::GetTimeShiftUTC()) * 60 + m_nPeerClockOffset;
    // Set only after all checks passed. A later text that is rejected changes nothing, so the
    // values of the last good one remain.
    m_bPeerTimeDifferenceSet = true;
}

bool CAsyncSocketEx::GetPeerTimeDifference(LONGLONG& nSeconds) const
{
    // nSeconds is written in either case; it means something only when the result is true.
    nSeconds = m_nPeerTimeDifference;
    return m_bPeerTimeDifferenceSet;
}

// ---- base commands ---------------------------------------------------------------------------------

void CAsyncSocketEx::ProcessCommandCURTIM(CStringArray& arrArgs)
{
    // The command table demands exactly one argument, so index 0 exists.
    SetPeerTime(arrArgs[0]);
}

void CAsyncSocketEx::ProcessCommandTTSYNC(CStringArray& arrArgs)
{
    // Without an argument the peer is asking for this side's data; with one it is delivering its
    // own. The answer carries an argument, so it does not set off another answer.
    if (arrArgs.GetSize() == 0)
        SendTimeSync();
    else
        SetTimeSyncData(arrArgs[0]);
}

void CAsyncSocketEx::ProcessCommandHEARTB(CStringArray& arrArgs)
{
    if (arrArgs.GetSize() < 2)
        return;
    // A request is answered with the peer's own time text, unchanged, and the flag 0, so the
    // exchange ends after one reply. The peer can then measure the round trip on its own clock
    // alone.
    if (CStaticTools::ToBool(arrArgs[0])) {
        SendHeartbeat(arrArgs[1], false);
        return;
    }
    const CString& strTime = arrArgs[1];
    LONGLONG nHigh, nLow;
    // The time is two halves of ten digits each. Ten digits can reach 9999999999, beyond 32 bits,
    // and such a low half would spill into the high one when they are joined.
    if (strTime.GetLength() != 20 || !ReadDigits(strTime, 0, 10, nHigh) || !ReadDigits(strTime, 10, 10, nLow) ||
        nHigh > 0xFFFFFFFFLL || nLow > 0xFFFFFFFFLL)
        return;
    const ULONGLONG nSent = (static_cast<ULONGLONG>(nHigh) << 32) | static_cast<ULONGLONG>(nLow);
    const ULONGLONG nNow = CurrentFileTime();
    // A clock set back since the time was sent gives 0 instead of wrapping to a huge unsigned
    // value. The result is in milliseconds and is capped below to fit a UINT.
    const ULONGLONG nDelay = nNow > nSent ? (nNow - nSent) / 10000 : 0;
    OnHeartbeatDelay(nDelay > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<UINT>(nDelay));
}

void CAsyncSocketEx::SendHeartbeat(const CString& strTimeText, bool bRequestReply)
{
    // A given time is echoed as it stands; an empty one means this side's current time.
    if (!strTimeText.IsEmpty()) {
        SendFormatted(u"HEARTB %d %s\r", bRequestReply ? 1 : 0, strTimeText);
        return;
    }
    const ULONGLONG nNow = CurrentFileTime();
    // Both halves are padded to ten digits because ProcessCommandHEARTB accepts only a text of
    // exactly 20.
    SendFormatted(u"HEARTB %d %010lu%010lu\r", bRequestReply ? 1 : 0, static_cast<DWORD>(nNow >> 32),
                  static_cast<DWORD>(nNow & 0xFFFFFFFFu));
}

void CAsyncSocketEx::SendTimeSync()
{
    SendFormatted(u"TTSYNC %s\r", CTimeTools::GetSyncData());
}

void CAsyncSocketEx::RequestTimeSync()
{
    // The answer comes later as a TTSYNC with data and ends in SetTimeSyncData, which ignores it
    // on an accepted connection.
    SendLine(u"TTSYNC\r");
}

void CAsyncSocketEx::SendCurrentTime()
{
    SendFormatted(u"CURTIM %s\r", FormatCurrentTime());
}

void CAsyncSocketEx::SetTimeSyncData(const CString& strData)
{
    // The server takes its time synchronisation only from a peer it dialled itself (the telephony
    // server); data from a peer that connected to it could shift the whole installation's clock.
    if (m_bAccepted) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Socket %s: time synchronisation data from a connecting peer ignored.",
                           GetEndpointDescription());
        return;
    }
    CTimeTools::SetSyncData(strData);
}
