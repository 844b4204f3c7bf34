/*
 * Asks an update service on the local machine to run a setup program, and recognises update
 * requests repeated within a minute. An update call first compares the setup's SHA-256 digest with
 * the configured list, then builds one text request and sends it over a loopback TCP connection.
 * The digest list is process-wide and must be set before the first update, since an empty list
 * refuses every setup. Success means that the connection stood and the request was passed to the
 * socket, not that the setup ran.
 */
#include "model/core/qxhubupdater.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/debug.h"
#include "platform/sha256.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"

namespace {

// Guards the digest list. It is held just long enough to copy the string, so splitting the list
// and hashing the file do not block a setter.
std::mutex s_mtxDigests;
CString s_strTrustedDigests;

CString DigestText(const CSha256::CDigest& digest)
{
    static const char16_t* s_pszHex = u"0123456789abcdef";
    std::u16string str;
    for (BYTE by : digest) {
        // High half first, so byte 0xA7 becomes a7. The digits must stay lower case to match the
        // list, which is lowered before the comparison.
        str += s_pszHex[by >> 4];
        str += s_pszHex[by & 15];
    }
    return CString(str.data(), static_cast<int>(str.size()));
}

// The trusted digests in lower case.
std::vector<CString> TrustedDigests()
{
    CString strList;
    {
        std::lock_guard<std::mutex> lock(s_mtxDigests);
        strList = s_strTrustedDigests;
    }
    std::vector<CString> arrDigests;
    int iStart = 0;
    // Tokenize sets iStart below 0 when no token is left, which ends the loop. The list "AB, cd"
    // gives ab and cd.
    for (CString strToken = strList.Tokenize(u" ,;\t", iStart); iStart >= 0;
         strToken = strList.Tokenize(u" ,;\t", iStart)) {
        strToken.MakeLower();
        arrDigests.push_back(strToken);
    }
    return arrDigests;
}

// The executable and the arguments of the own process.
bool GetOwnCommandLine(CString& strProgram, std::vector<CString>& arrArguments)
{
    char szPath[4096];
    ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (nLength <= 0)
        return false;
    // readlink writes no terminating zero, so the length it returned has to delimit the path.
    strProgram = CString::FromUtf8(std::string_view(szPath, static_cast<size_t>(nLength)));
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string strArgument;
    bool bFirst = true;
    // The arguments are separated by zero bytes. The first is the name the program was started
    // under and is skipped, because the path already comes from the exe link.
    while (std::getline(in, strArgument, '\0')) {
        if (!bFirst)
            arrArguments.push_back(CString::FromUtf8(strArgument));
        bFirst = false;
    }
    return true;
}

}  // namespace

void SetTrustedSetupDigests(const CString& strDigests)
{
    std::lock_guard<std::mutex> lock(s_mtxDigests);
    // Replaces the whole list. Each check reads it anew, so a change takes effect with the next
    // setup.
    s_strTrustedDigests = strDigests;
}

CString GetTrustedSetupDigests()
{
    std::lock_guard<std::mutex> lock(s_mtxDigests);
    return s_strTrustedDigests;
}

// ---- CQxhubUpdater ---------------------------------------------------------------------------------------

CQxhubUpdater::CQxhubUpdater(int nPort, DWORD dwPauseMs) : m_nPort(nPort), m_dwPause(dwPauseMs) {}

CQxhubUpdater::~CQxhubUpdater() = default;

bool CQxhubUpdater::IsTrustedSetup(const CString& strSetupPath, CString& strError)
{
    std::ifstream in(strSetupPath.ToUtf8(), std::ios::binary);
    if (!in) {
        strError.Format(u"Setup '%s' refused: it cannot be read.", strSetupPath.GetString());
        return false;
    }
    CSha256 sha;
    char buffer[65536];
    while (in) {
        // The last read usually comes up short and ends the loop, so gcount decides how much is
        // hashed: a file of 100000 bytes gives 65536 and then 34464.
        in.read(buffer, sizeof(buffer));
        sha.Update(buffer, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end sets only the eof and fail bits. The bad bit means a real read error, after
    // which the digest would cover just part of the file.
    if (in.bad()) {
        strError.Format(u"Setup '%s' refused: it cannot be read.", strSetupPath.GetString());
        return false;
    }
    CString strDigest = DigestText(sha.Final());
    for (const CString& strTrusted : TrustedDigests()) {
        if (strTrusted == strDigest)
            return true;
    }
    strError.Format(u"Setup '%s' refused: its SHA-256 digest %s is not one of the trusted digests (setting \"%S\").",
                    strSetupPath.GetString(), strDigest.GetString(), UPDATE_SETUP_DIGESTS_SETTING);
    return false;
}

// Form feeds separate the fields and a carriage return ends a command, so no argument may contain
// either. With | for the form feed, setup a.exe, arguments /q, delete, wait and session 3 give
// a.exe|S|D|L|/q|/sessionid:3/delete/wait/user:system/log. The options follow one another without
// a blank.
CString CQxhubUpdater::BuildRequest(const CString& strSetupPath, const CString& strSetupArgs,
                                    const CString& strAppToStartup, const CString& strAppToStartupArgs,
                                    bool bDeleteSetup, bool bWait, bool bHasSession, DWORD dwSessionId)
{
    CString strSession;
    if (bHasSession)
        strSession.Format(u"/sessionid:%lu", dwSessionId);
    CString strOptions = strSession;
    if (bDeleteSetup)
        strOptions += u"/delete";
    if (bWait)
        strOptions += u"/wait";
    strOptions += u"/user:system";
    strOptions += u"/log";

    CString strRequest = strSetupPath + u"\fS\f" + (bDeleteSetup ? u"D" : u"-") + u"\fL\f" + strSetupArgs + u"\f" +
                         strOptions + u"\r";
    // The second command starts the application and is left out when there is none. Empty
    // arguments are sent as one blank so that their field is not empty.
    if (!strAppToStartup.IsEmpty()) {
        strRequest += strAppToStartup + u"\fU\fR\fL\f" + (strAppToStartupArgs.IsEmpty() ? CString(u" ") : strAppToStartupArgs) +
                      u"\f" + strSession + u"\r";
    }
    return strRequest;
}

bool CQxhubUpdater::DoStandardUpdateWithStartUpArgs(const CString& strSetupPath, const CString& strSetupArgs,
                                                    const CString& strAppToStartup,
                                                    const CString& strAppToStartupArgs, CString& strError,
                                                    bool bDeleteSetup, bool bWait)
{
    // Deleting the setup may be requested only together with waiting for it.
    ASSERT(!bDeleteSetup || bWait);
    // A downloaded setup runs with the service's rights: only a trusted one goes out.
    if (!IsTrustedSetup(strSetupPath, strError))
        return false;
    DWORD dwSessionId = 0;
    // Without a session dwSessionId stays 0 and unused, and BuildRequest leaves the session option
    // out of both commands.
    bool bHasSession = GetSessionId(dwSessionId);
    CString strRequest = BuildRequest(strSetupPath, strSetupArgs, strAppToStartup, strAppToStartupArgs, bDeleteSetup,
                                      bWait, bHasSession, dwSessionId);
    return SendRequest(strRequest, strError);
}

bool CQxhubUpdater::DoStandardUpdate(const CString& strSetupPath, const CString& strSetupArgs, CString& strError,
                                     bool bDeleteSetup, bool bWait)
{
    CString strProgram;
    std::vector<CString> arrArguments;
    // If the own path cannot be read, strProgram stays empty and the request carries no start
    // command.
    GetOwnCommandLine(strProgram, arrArguments);
    CString strArguments;
    for (const CString& strArgument : arrArguments) {
        CString strQuoted;
        strQuoted.Format(u"\"%s\" ", strArgument.GetString());
        strArguments += strQuoted;
    }
    // Removes the blank after the last argument: -p and 80 become "-p" "80". Without arguments the
    // text stays empty.
    strArguments.TrimRight(u' ');
    return DoStandardUpdateWithStartUpArgs(strSetupPath, strSetupArgs, strProgram, strArguments, strError,
                                           bDeleteSetup, bWait);
}

bool CQxhubUpdater::DoStandardUpdateWithStartUp(const CString& strSetupPath, const CString& strSetupArgs,
                                                const CString& strAppToStartup, CString& strError,
                                                bool bDeleteSetup, bool bWait)
{
    return DoStandardUpdateWithStartUpArgs(strSetupPath, strSetupArgs, strAppToStartup, CString(u" "), strError,
                                           bDeleteSetup, bWait);
}

// Returns a connected socket that the caller must close, or -1 with strError set. Each caller
// passes its own texts: the socket format receives errno as a DWORD, the connect format the int
// result of connect(), and each must have exactly one matching placeholder.
int CQxhubUpdater::Connect(CString& strError, LPCTSTR pszSocketFormat, LPCTSTR pszConnectFormat) const
{
    int hSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (hSocket < 0) {
        strError.Format(pszSocketFormat, static_cast<DWORD>(errno));
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nResult = connect(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (nResult != 0) {
        strError.Format(pszConnectFormat, nResult);
        close(hSocket);
        return -1;
    }
    return hSocket;
}

bool CQxhubUpdater::SendRequest(const CString& strRequest, CString& strError)
{
    int hSocket = Connect(strError, u"Invalid Socket %lu. Program Aborted\n",
                          u"Could not connect to Qxhub Update Service: connect() error %d.\nUpdate aborted.");
    if (hSocket < 0)
        return false;
    std::string strBytes = Utf16ToAnsi(std::u16string_view(strRequest.GetString(), static_cast<size_t>(strRequest.GetLength())));
    // One send, its result unchecked: the service reads what arrives before the pause ends.
    (void)send(hSocket, strBytes.data(), strBytes.size(), MSG_NOSIGNAL);
    // Blocks the calling thread for m_dwPause milliseconds with the socket still open.
    Sleep(m_dwPause);
    close(hSocket);
    return true;
}

// Connects and closes again without sending a byte, so true shows only that something accepts
// connections on the port.
bool CQxhubUpdater::TestConnection(CString& strError)
{
    int hSocket = Connect(strError, u"Invalid socket: error %u.\n",
                          u"Could not connect to Qxhub Update Service: connect() error %d.\nUpdates will not work!.");
    if (hSocket < 0)
        return false;
    close(hSocket);
    return true;
}

bool CQxhubUpdater::GetSessionId(DWORD& dwSessionId)
{
    // The audit session of the login that started the process; 4294967295 means none.
    std::ifstream in("/proc/self/sessionid");
    unsigned long long nSession = 0;
    // The value is read into a wider type so that the marker for no session is recognised before
    // the cast to DWORD. On failure dwSessionId is unchanged.
    if (!(in >> nSession) || nSession >= 0xFFFFFFFFull)
        return false;
    dwSessionId = static_cast<DWORD>(nSession);
    return true;
}

// ---- CQxhubUpdateCounter -----------------------------------------------------------------------------------

bool CQxhubUpdateCounter::IsRepeatedUpdate(const CString& strKey)
{
    return IsRepeatedUpdate(strKey, CTimeTools::GetCurrentTimeUTC());
}

// Search and insertion happen under one write lock, so of two simultaneous calls with a new key
// only one gets false. A repeat does not renew the stored time: the minute runs from the first
// request.
bool CQxhubUpdateCounter::IsRepeatedUpdate(const CString& strKey, const COleDateTime& odtNowUtc)
{
    CWriteLockGuard guard(m_lock);
    // In whole milliseconds, so that exactly one minute is not lost to the rounding of day fractions.
    constexpr long long kKeptMs = 60 * 1000;
    for (auto it = m_mapLastRequests.begin(); it != m_mapLastRequests.end();) {
        // A DATE counts days, hence the factor of 86400000 milliseconds. A request at 10:00:00.000
        // is 60000 ms old at 10:01:00.000 and still counts; one millisecond later it is erased. An
        // entry later than the current time has a negative age and stays.
        long long nAgeMs = std::llround((static_cast<DATE>(odtNowUtc) - static_cast<DATE>(it->second)) * 86400000.0);
        if (nAgeMs > kKeptMs)
            it = m_mapLastRequests.erase(it);
        else
            ++it;
    }
    if (m_mapLastRequests.count(strKey) != 0)
        return true;
    m_mapLastRequests[strKey] = odtNowUtc;
    return false;
}
