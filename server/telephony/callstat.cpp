/*
 * Converts a call statistics record to and from a text line and a packed binary image, and hands
 * it to the application's handler. The text form is positional: FormatLine writes the tokens that
 * ParseLine reads by index. The binary form passes through SerializeArchive, which packs what
 * StoreImage writes and unpacks what LoadImage reads, with a version byte deciding which later
 * fields are present. Both forms carry the extra call info as one string built from separators.
 * Writer and reader must change together, and the dialling mode travels in the binary form alone.
 */
#include "server/telephony/callstat.h"

#include <vector>

#include "infra/util/utilities.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Neither separator is escaped, so a key must not contain the key end and a value must not contain
// the value end, or the pairs come back split differently.
constexpr char16_t kExtraKeyEnd = u'\v';
constexpr char16_t kExtraValueEnd = u'\f';
// The dialling-mode byte of the binary form: a standard mode with its standard tag is its code alone.
constexpr BYTE kModeWithTag = 255;

struct SDialingModeName {
    SHORT nMode;
    const char16_t* pszName;
};
// Used for storing and for loading: a changed name alters which records get the one-byte form and
// which tag such a record receives when read. Codes must fit in a byte and differ from
// kModeWithTag.
constexpr SDialingModeName s_dialingModes[] = {
    {CallStat::DIALINGMODE_MANUAL, u"MANUAL"},       {CallStat::DIALINGMODE_PREVIEW, u"PREVIEW"},
    {CallStat::DIALINGMODE_PROGRESSIVE, u"PROGRESSIVE"}, {CallStat::DIALINGMODE_PREDICTIVE, u"PREDICTIVE"},
    {CallStat::DIALINGMODE_BROADCAST, u"BROADCAST"}, {CallStat::DIALINGMODE_CALLOUT, u"CALLOUT"},
    {CallStat::DIALINGMODE_IMPORT, u"IMPORT"},
};

LONG ToLong(const CString& strText)
{
    return CStaticTools::ToLong(strText.GetString());
}

SHORT ToShort(const CString& strText)
{
    // Keeps the low 16 bits, so the texts "65535" and "-1" both give -1.
    return static_cast<SHORT>(ToLong(strText));
}

bool IsOneOf(char16_t ch, const char16_t* pszSet)
{
    for (; *pszSet; ++pszSet) {
        if (ch == *pszSet)
            return true;
    }
    return false;
}

// Splits the trimmed line into its tokens: a quoted token runs to the next quote (or line end), any other
// to the next blank (or line end).
std::vector<CString> SplitLine(const CString& strLine)
{
    std::vector<CString> arrTokens;
    const std::u16string_view text(strLine.GetString(), static_cast<size_t>(strLine.GetLength()));
    size_t nPos = 0;
    while (nPos < text.size()) {
        const bool bQuoted = text[nPos] == u'"';
        if (bQuoted)
            ++nPos;
        // A blank ends an unquoted token but is kept inside quotes: 5 "a b" 7 gives the three
        // tokens 5, a b and 7.
        const char16_t* pszEnds = bQuoted ? u"\"\n\r" : u" \n\r";
        size_t nEnd = nPos;
        while (nEnd < text.size() && !IsOneOf(text[nEnd], pszEnds))
            ++nEnd;
        // Without an end character the rest of the text is the last token. A lone opening quote at
        // the very end adds no token.
        if (nEnd == text.size()) {
            if (nPos < text.size())
                arrTokens.emplace_back(CString(text.substr(nPos)));
            break;
        }
        // Two blanks in a row yield an empty token, which keeps later positions right when CLI or
        // DID is empty: "0", two blanks and "5" give "0", "" and "5".
        arrTokens.emplace_back(CString(text.substr(nPos, nEnd - nPos)));
        nPos = nEnd + 1;
        // The blank after a closing quote separates it from the next token.
        if (bQuoted && text[nEnd] == u'"' && nPos < text.size())
            ++nPos;
    }
    return arrTokens;
}

}  // namespace

CString CallStat::GetDialingModeName(SHORT nDialingMode)
{
    for (const SDialingModeName& mode : s_dialingModes) {
        if (mode.nMode == nDialingMode)
            return CString(mode.pszName);
    }
    // DIALINGMODE_NONE is not in the table and so ends here too; StoreImage and LoadImage
    // therefore test for it separately.
    return CString();
}

CallStat::CallStat() : m_odtTime(CTimeTools::GetCurrentTimeUTC()) {}

CallStat::CallStat(LONG nCallId, const COleDateTime& odtTime, LONG nUTCOffsetAgent, LONG nUTCOffsetRespondent)
    : m_nCallId(nCallId), m_odtTime(odtTime), m_nUTCOffsetAgent(nUTCOffsetAgent),
      m_nUTCOffsetRespondent(nUTCOffsetRespondent)
{
}

// The date and time come from one placeholder but form two tokens: 5 March 2024, 14:07:09 is
// written as 20240305 140709. The full line thus has 30 tokens, and the event is token 7, counted
// from 0.
CString CallStat::FormatLine() const
{
    CString strLine;
    // The GetString pointers refer to temporary strings that live until this statement ends, so
    // the arguments have to stay within the one call. Their order must match the placeholders, and
    // short values are cast to int for %d.
    strLine.Format(u" %ld %d %d %s %s %s %d %ld %ld \"%s\" %ld %ld %d %d %d %ld %ld %d %ld %ld \"%s\" %ld %d %ld %ld %d "
                   u"%d %ld \"%s\"\r",
                   m_nCallId, static_cast<int>(m_nCallType), m_bInbound ? 1 : 0, m_strCLI.GetString(),
                   m_strDID.GetString(), m_odtTime.Format(u"%Y%m%d %H%M%S").GetString(), static_cast<int>(m_nEvent),
                   m_nInboundGroupId, m_nAgentId, m_strExternalNumber.GetString(), m_nProjectId, m_nLocationId,
                   static_cast<int>(m_nDisconnectCause), static_cast<int>(m_nTaskResult),
                   static_cast<int>(m_nAOCPulses), m_nRouteId, m_nInboundNumberId, static_cast<int>(m_nTaskSubResult),
                   m_nOtherCallId, m_nBlackListId, m_strTag.GetString(), m_nTaskId,
                   static_cast<int>(m_nTelephonyChannel), m_nListId, m_nOutboundGroupId,
                   static_cast<int>(m_nUTCOffsetAgent), static_cast<int>(m_nUTCOffsetRespondent), m_nSessionIdAgent,
                   FormatExtraCallInfo(m_mapExtraCallInfo).GetString());
    return strLine;
}

void CallStat::ParseLine(const CString& strLine)
{
    CString strText(strLine);
    // Takes off the leading blank and the closing "\r" that FormatLine adds; a leading blank would
    // otherwise count as an empty first token and shift all the others.
    strText.Trim();
    const std::vector<CString> arrTokens = SplitLine(strText);
    const size_t nCount = arrTokens.size();
    // Tokens 0 to 17, up to the inbound number id, are the required part of the line.
    if (nCount < 18)
        return;
    m_nCallId = ToLong(arrTokens[0]);
    m_nCallType = ToShort(arrTokens[1]);
    m_bInbound = ToLong(arrTokens[2]) != 0;
    m_strCLI = arrTokens[3];
    m_strDID = arrTokens[4];
    const CString& strDate = arrTokens[5];
    const CString& strTime = arrTokens[6];
    // The fixed offsets used for year, month, day, hour, minute and second below depend on these
    // exact lengths.
    if (strDate.GetLength() != 8 || strTime.GetLength() != 6)
        return;
    m_odtTime.SetDateTime(ToLong(strDate.Mid(0, 4)), ToLong(strDate.Mid(4, 2)), ToLong(strDate.Mid(6, 2)),
                          ToLong(strTime.Mid(0, 2)), ToLong(strTime.Mid(2, 2)), ToLong(strTime.Mid(4, 2)));
    m_nEvent = ToShort(arrTokens[7]);
    m_nInboundGroupId = ToLong(arrTokens[8]);
    m_nAgentId = ToLong(arrTokens[9]);
    m_strExternalNumber = arrTokens[10];
    m_nProjectId = ToLong(arrTokens[11]);
    m_nLocationId = ToLong(arrTokens[12]);
    m_nDisconnectCause = ToShort(arrTokens[13]);
    m_nTaskResult = ToShort(arrTokens[14]);
    m_nAOCPulses = ToShort(arrTokens[15]);
    m_nRouteId = ToLong(arrTokens[16]);
    m_nInboundNumberId = ToLong(arrTokens[17]);
    // From here each token is optional and tested by its own count. A line with 20 tokens sets
    // fields up to m_nOtherCallId and leaves m_nBlackListId alone. New tokens belong at the end,
    // since inserting one would shift the meaning of those after it.
    if (nCount > 18) m_nTaskSubResult = ToShort(arrTokens[18]);
    if (nCount > 19) m_nOtherCallId = ToLong(arrTokens[19]);
    if (nCount > 20) m_nBlackListId = ToLong(arrTokens[20]);
    if (nCount > 21) m_strTag = arrTokens[21];
    if (nCount > 22) m_nTaskId = ToLong(arrTokens[22]);
    if (nCount > 23) m_nTelephonyChannel = ToShort(arrTokens[23]);
    if (nCount > 24) m_nListId = ToLong(arrTokens[24]);
    if (nCount > 25) m_nOutboundGroupId = ToLong(arrTokens[25]);
    if (nCount > 26) m_nUTCOffsetAgent = ToLong(arrTokens[26]);
    if (nCount > 27) m_nUTCOffsetRespondent = ToLong(arrTokens[27]);
    if (nCount > 28) m_nSessionIdAgent = ToLong(arrTokens[28]);
    if (nCount > 29) ParseExtraCallInfo(arrTokens[29], m_mapExtraCallInfo);
}

// The pairs A=1 and B=2 become A, \v, 1, \f, B, \v, 2, \f. The value end also follows the last
// pair, because ParseExtraCallInfo drops a pair without it. An empty map gives an empty string.
CString CallStat::FormatExtraCallInfo(const CExtraCallInfo& mapExtraCallInfo)
{
    CString strText;
    for (const auto& [strKey, strValue] : mapExtraCallInfo) {
        strText += strKey;
        strText += kExtraKeyEnd;
        strText += strValue;
        strText += kExtraValueEnd;
    }
    return strText;
}

void CallStat::ParseExtraCallInfo(const CString& strText, CExtraCallInfo& mapExtraCallInfo)
{
    int nPos = 0;
    for (;;) {
        const int nKeyEnd = strText.Find(kExtraKeyEnd, nPos);
        if (nKeyEnd < 0)
            return;
        const int nValueEnd = strText.Find(kExtraValueEnd, nKeyEnd + 1);
        if (nValueEnd < 0)
            return;
        // For A, \v, 1, \f, B the key end is at 1 and the value end at 3, which stores A=1 and
        // moves nPos to 4; B has no key end, so the loop stops. A repeated key keeps its last
        // value.
        mapExtraCallInfo[strText.Mid(nPos, nKeyEnd - nPos)] = strText.Mid(nKeyEnd + 1, nValueEnd - nKeyEnd - 1);
        nPos = nValueEnd + 1;
    }
}

void CallStat::StoreImage(CArchive& ar) const
{
    // Writes CURRENT_VERSION and not m_nVersion, so a record loaded from an older layout is stored
    // again in the current one. The casts fix the width of each field in the image.
    ar << static_cast<BYTE>(CURRENT_VERSION) << static_cast<int32_t>(m_nCallId) << static_cast<WORD>(m_nCallType)
       << static_cast<BYTE>(m_bInbound ? 1 : 0);
    // The direction decides which ids are stored. An outbound record carries no project id and an
    // inbound one no outbound group id; after loading, such fields keep the value they had in the
    // target object.
    if (m_bInbound) {
        ar << static_cast<int32_t>(m_nRouteId) << static_cast<int32_t>(m_nInboundNumberId)
           << static_cast<int32_t>(m_nBlackListId) << static_cast<int32_t>(m_nInboundGroupId)
           << static_cast<int32_t>(m_nProjectId);
    } else {
        ar << static_cast<int32_t>(m_nListId) << static_cast<int32_t>(m_nOutboundGroupId);
    }
    ar << m_strCLI << m_strDID << m_odtTime << static_cast<WORD>(m_nEvent) << static_cast<int32_t>(m_nAgentId)
       << m_strExternalNumber << static_cast<int32_t>(m_nLocationId) << static_cast<WORD>(m_nDisconnectCause)
       << static_cast<WORD>(m_nAOCPulses) << static_cast<int32_t>(m_nOtherCallId);
    const CString strStandardTag = GetDialingModeName(m_nDialingMode);
    // Three forms are possible. Mode 4 with the tag PREDICTIVE is the single byte 4; mode 4 with
    // another tag is 255, the mode as a word and then the tag; no mode and no tag is the single
    // byte 0.
    if (m_nDialingMode == DIALINGMODE_NONE && m_strTag.IsEmpty()) {
        ar << static_cast<BYTE>(DIALINGMODE_NONE);
    } else if (!strStandardTag.IsEmpty() && m_strTag == strStandardTag) {
        ar << static_cast<BYTE>(m_nDialingMode);
    } else {
        ar << kModeWithTag << static_cast<WORD>(m_nDialingMode) << m_strTag;
    }
    ar << static_cast<int32_t>(m_nTaskId) << static_cast<WORD>(m_nTaskResult) << static_cast<WORD>(m_nTaskSubResult)
       << static_cast<WORD>(m_nTelephonyChannel) << static_cast<int32_t>(m_nUTCOffsetAgent)
       << static_cast<int32_t>(m_nUTCOffsetRespondent) << static_cast<int32_t>(m_nSessionIdAgent);
    // For inbound calls the list id stands here and not in the block near the start, where
    // outbound calls have it. LoadImage expects it in this place from version 3 on.
    if (m_bInbound)
        ar << static_cast<int32_t>(m_nListId);
    ar << FormatExtraCallInfo(m_mapExtraCallInfo);
}

// Reads the fields in the order StoreImage writes them. Version 1 brought the outbound group, 2
// the UTC offsets and agent session, 3 the list id of inbound calls and 4 the extra call info;
// what an older record lacks stays unchanged. Any new field needs a higher version and a test
// here.
void CallStat::LoadImage(CArchive& ar)
{
    BYTE by = 0;
    WORD w = 0;
    int32_t n = 0;
    // Reading through an int32_t takes four bytes from the archive whatever the width of LONG.
    auto readLong = [&](LONG& nField) {
        ar >> n;
        nField = n;
    };
    auto readShort = [&](SHORT& nField) {
        ar >> w;
        // The cast restores negative values: a task result of -1 is stored as 65535 and becomes -1
        // again.
        nField = static_cast<SHORT>(w);
    };

    ar >> by;
    m_nVersion = static_cast<signed char>(by);
    readLong(m_nCallId);
    readShort(m_nCallType);
    ar >> by;
    m_bInbound = by != 0;
    if (m_bInbound) {
        readLong(m_nRouteId);
        readLong(m_nInboundNumberId);
        readLong(m_nBlackListId);
        readLong(m_nInboundGroupId);
        readLong(m_nProjectId);
    } else {
        readLong(m_nListId);
        if (m_nVersion >= 1)
            readLong(m_nOutboundGroupId);
    }
    ar >> m_strCLI >> m_strDID >> m_odtTime;
    readShort(m_nEvent);
    readLong(m_nAgentId);
    ar >> m_strExternalNumber;
    readLong(m_nLocationId);
    readShort(m_nDisconnectCause);
    readShort(m_nAOCPulses);
    readLong(m_nOtherCallId);
    ar >> by;
    if (by == kModeWithTag) {
        readShort(m_nDialingMode);
        ar >> m_strTag;
    } else if (by == DIALINGMODE_NONE || !GetDialingModeName(by).IsEmpty()) {
        m_nDialingMode = by;
        m_strTag = GetDialingModeName(by);
    }
    readLong(m_nTaskId);
    readShort(m_nTaskResult);
    readShort(m_nTaskSubResult);
    readShort(m_nTelephonyChannel);
    if (m_nVersion >= 2) {
        readLong(m_nUTCOffsetAgent);
        readLong(m_nUTCOffsetRespondent);
        readLong(m_nSessionIdAgent);
    }
    if (m_bInbound && m_nVersion >= 3)
        readLong(m_nListId);
    if (m_nVersion >= 4) {
        CString strExtra;
        ar >> strExtra;
        ParseExtraCallInfo(strExtra, m_mapExtraCallInfo);
    }
}

void CallStat::SerializeArchive(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The image is built in memory first because packing needs all of it at once. The inner
        // block ends arImage before GetData is called, since an archive can hold buffered bytes
        // until it is closed.
        CMemFile file;
        {
            CArchive arImage(&file, CArchive::store);
            StoreImage(arImage);
        }
        std::vector<BYTE> arrImage = file.GetData();
        DWORD dwLength = static_cast<DWORD>(arrImage.size());
        BYTE* pBuffer = arrImage.data();
        // Takes pBuffer and dwLength as input and output: afterwards they describe the packed
        // array, which this method deletes, and no longer the data owned by arrImage.
        CUtilities::RunLengthEncode(pBuffer, dwLength, false);
        ar.Write(pBuffer, dwLength);
        delete[] pBuffer;
        return;
    }

    const ULONGLONG nLength = ar.GetFile()->GetLength();
    std::vector<BYTE> arrPacked(static_cast<size_t>(nLength));
    // The file length is just the size to ask for; the vector is then cut to the number of bytes
    // the archive delivered, so no filler bytes reach the decoder.
    arrPacked.resize(ar.Read(arrPacked.data(), static_cast<UINT>(arrPacked.size())));
    DWORD dwLength = static_cast<DWORD>(arrPacked.size());
    BYTE* pBuffer = arrPacked.data();
    // Packed data cut off inside a run ended early as much as short data does.
    if (!CUtilities::RunLengthDecode(pBuffer, dwLength, false))
        throw CArchiveException(CArchiveException::endOfFile);
    CMemFile file(pBuffer, dwLength);
    delete[] pBuffer;
    CArchive arImage(&file, CArchive::load);
    LoadImage(arImage);
}

SHORT CallStat::Dispatch(ICallStatHandler* pHandler) const
{
    if (!pHandler)
        return 0;
    // The blacklist field goes out as two arguments: an id of 12 is handed on as 12 and false, the
    // special id -1 as 0 and true. The handler's result is returned unchanged.
    return pHandler->OnCallStat(m_nCallId, m_nOtherCallId, m_nCallType, m_bInbound, m_nEvent, m_strCLI, m_strDID,
                                m_odtTime, m_nUTCOffsetAgent, m_nUTCOffsetRespondent, m_nInboundGroupId, m_nAgentId,
                                m_strExternalNumber, m_nProjectId, m_nLocationId, m_nDisconnectCause, m_nTaskResult,
                                m_nTaskSubResult, m_nAOCPulses, m_nRouteId, m_nInboundNumberId, GetBlackListIdValue(),
                                IsMaxIncomingCallsReached(), m_strTag, m_nTaskId, m_nTelephonyChannel, m_nListId,
                                m_nDialingMode, m_nOutboundGroupId, m_nSessionIdAgent, m_mapExtraCallInfo);
}
