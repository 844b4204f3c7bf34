// Traffic logs of CAsyncSocketEx: one input and one output log per connection, shared by name.
#include <map>
#include <memory>
#include <mutex>

#include "infra/sockets/asyncsocketex.h"
#include "infra/log/logfile.h"
#include "infra/sockets/socketsettings.h"
#include "tevcmn/timetools.h"

namespace {

// Maps a name, as it read when the log was opened, to the log object that connections share.
// Opening and closing hold m_mtx for their whole run, so two connections that open the same name
// at once cannot create two objects for it.
struct CLogTable {
    std::mutex m_mtx;
    std::map<CString, std::shared_ptr<CLogFile>> m_map;
};

CLogTable& GetLogTable()
{
    static CLogTable* s_pTable = new CLogTable;  // lives until the process ends
    return *s_pTable;
}

// One line of a traffic log: the time of day (UTC) and the text, in the socket's line format.
CString FormatTrafficLine(const CString& strLineFormat, const CString& strText)
{
    const SYSTEMTIME st = CTimeTools::GetCurrentSystemTimeUTC();
    CString strTime;
    strTime.Format(u"%02hu:%02hu:%02hu.%03hu", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    CString strLine;
    // The format has to take two strings, the time first and the text second; at 42 ms past
    // 9:05:07 the time reads 09:05:07.042.
    strLine.Format(strLineFormat, strTime, strText);
    return strLine;
}

// The log object follows the socket's rule for names that are switched off (blanks only, or ";" after
// leading blanks), so that it creates no file for them either.
void RenameTrafficLog(CLogFile& log, const CString& strName)
{
    const bool bActive = CAsyncSocketEx::IsLogFileNameActive(strName);
    // Switching off comes before the new name and switching on after it, so the log is not enabled
    // here while it carries a name that is switched off.
    if (!bActive)
        log.Enable(false);
    log.SetFileName(strName);
    if (bActive)
        log.Enable(true);
}

CString WithoutCarriageReturns(const CString& str)
{
    // Line feeds stay: "ABC\r\n" becomes "ABC\n".
    if (str.Find(u'\r') < 0)
        return str;
    CString strOut;
    strOut.str().reserve(str.view().size());
    for (char16_t ch : str.view())
        if (ch != u'\r')
            strOut += ch;
    return strOut;
}

}  // namespace

bool CAsyncSocketEx::IsLogFileNameActive(const CString& strName)
{
    // Trimming a copy makes "  ;in.log" count as switched off, while "in;.log" stays active.
    CString str = strName;
    str.Trim();
    return !str.IsEmpty() && str[0] != u';';
}

void CAsyncSocketEx::SetInputLogFile(const CString& strName)
{
    m_strInputLogName = strName;
    if (m_pInputLog)
        RenameTrafficLog(*m_pInputLog, strName);
}

void CAsyncSocketEx::SetOutputLogFile(const CString& strName)
{
    m_strOutputLogName = strName;
    if (m_pOutputLog)
        RenameTrafficLog(*m_pOutputLog, strName);
}

void CAsyncSocketEx::OpenLogFiles()
{
    CLogTable& table = GetLogTable();
    std::lock_guard lock(table.m_mtx);
    for (bool bInput : {true, false}) {
        const CString& strName = bInput ? m_strInputLogName : m_strOutputLogName;
        std::shared_ptr<CLogFile>& pLog = bInput ? m_pInputLog : m_pOutputLog;
        // Names are compared as plain text. When both directions have the same new name, the input
        // pass creates the log and the output pass finds it, so the header describes the input
        // direction.
        auto it = table.m_map.find(strName);
        if (it != table.m_map.end()) {
            pLog = it->second;
            continue;
        }
        auto pNew = std::make_shared<CLogFile>(strName);
        pNew->SetHeader(GetDescription(bInput), true);
        // A switched-off name gets an object in the table too, but a disabled one, so pLog is set
        // in either case.
        pNew->Enable(IsLogFileNameActive(strName));
        pNew->SetFilePeriod(1440);
        // The callback holds a copy of the line format instead of the socket, because the shared
        // log may outlive the connection that created it.
        pNew->SetLostLinesFormat([strFormat = GetLogLineFormat()](UINT nLost) {
            return FormatTrafficLine(strFormat, CLogFile::FormatLostLines(nLost));
        });
        pLog = pNew;
        table.m_map[strName] = std::move(pNew);
    }
}

void CAsyncSocketEx::CloseAllLogFiles()
{
    CLogTable& table = GetLogTable();
    std::lock_guard lock(table.m_mtx);
    // Sockets hold shared pointers of their own, so clearing the table need not destroy a log; the
    // explicit Close does not wait for them. A later OpenLogFiles creates new objects.
    for (auto& [strName, pLog] : table.m_map)
        pLog->Close();
    table.m_map.clear();
}

void CAsyncSocketEx::LogInput(const CString& strText)
{
    // Testing the socket's own name first spares a switched-off direction the checking and
    // formatting of its text.
    if (IsLogFileNameActive(m_strInputLogName))
        WriteTrafficLine(m_pInputLog.get(), strText);
}

void CAsyncSocketEx::LogOutput(const CString& strText)
{
    if (IsLogFileNameActive(m_strOutputLogName))
        WriteTrafficLine(m_pOutputLog.get(), strText);
}

void CAsyncSocketEx::WriteTrafficLine(CLogFile* pLog, const CString& strText)
{
    if (strText.IsEmpty() || !pLog)
        return;
    // The control character check sees the text as it came; it lets carriage returns pass, and
    // they are taken out afterwards.
    pLog->Write(FormatTrafficLine(GetLogLineFormat(), WithoutCarriageReturns(MakeLogSafeText(strText))));
}

CString CAsyncSocketEx::MakeLogSafeText(const CString& strText)
{
    for (char16_t ch : strText.view()) {
        const bool bControl = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
        if (!bControl)
            continue;
        const bool bAllowed = ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r' || ch == u'\b' ||
                              ch == u'\a';
        // One forbidden character replaces the whole text: "A", 0x02, "B" is logged as "<invalid
        // string>", and so is text with 0x85.
        if (!bAllowed)
            return CString(u"<invalid string>");
    }
    return strText;
}

CString CAsyncSocketEx::GetDescription(bool bInput)
{
    // Without both party names the result is empty, and OpenLogFiles then sets an empty header.
    if (m_strLocalParty.IsEmpty() || m_strPeerParty.IsEmpty())
        return CString();
    CString str;
    if (bInput)
        str.Format(u"Socket from %s to %s", m_strPeerParty, m_strLocalParty);
    else
        str.Format(u"Socket from %s to %s", m_strLocalParty, m_strPeerParty);
    const auto pSettings = GetSocketSettings();
    str.AppendFormat(u" - QEL v%s", pSettings->m_strProgramVersion);
    str += u" (64-bit)";
    if (!pSettings->m_bGuiMode)
        str += u", Running as an NT service";
    return str;
}

CString CAsyncSocketEx::GetLocalAddressText()
{
    CString strAddress;
    UINT nPort = 0;
    if (m_hSocket == INVALID_SOCKET || !GetSockName(strAddress, nPort))
        return CString();
    strAddress.AppendFormat(u":%hu", static_cast<USHORT>(nPort));
    return strAddress;
}

CString CAsyncSocketEx::GetPeerAddressText()
{
    CString strAddress;
    UINT nPort = 0;
    if (m_hSocket == INVALID_SOCKET || !GetPeerName(strAddress, nPort))
        return CString();
    strAddress.AppendFormat(u":%hu", static_cast<USHORT>(nPort));
    return strAddress;
}

CString CAsyncSocketEx::GetEndpointDescription()
{
    CString str;
    // Without an open socket the address texts are empty, which gives "A () <-> B ()" for the
    // parties A and B.
    str.Format(u"%s (%s) <-> %s (%s)", m_strLocalParty, GetLocalAddressText(), m_strPeerParty, GetPeerAddressText());
    return str;
}
