/*
 * Answers account questions from the passwd and group databases and changes accounts by running
 * the system's tools. Lookups by SID text or by uid meet in LookupAccount, which pairs the name
 * found with the host name as domain. LookupEntry drives the reentrant database calls and their
 * growing buffer, for single lookups and the enumeration alike. Adding and deleting check the name
 * first, since it ends up on a command line, and deleting also checks the uid range.
 */
#include "infra/util/nttools.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "infra/util/utilities.h"

namespace {

constexpr DWORD kToolTimeoutMs = 60000;
constexpr DWORD kUserSidKind = 1;   // S-1-22-1-<uid>
constexpr DWORD kGroupSidKind = 2;  // S-1-22-2-<gid>

// The computer's name: the host name up to its first dot.
bool GetComputerNameText(CString& strName)
{
    char szHost[256] = {};
    if (gethostname(szHost, sizeof(szHost) - 1) != 0)
        return false;
    std::string strHost(szHost);
    strHost = strHost.substr(0, strHost.find('.'));
    if (strHost.empty())
        return false;
    strName = CString::FromUtf8(strHost);
    return true;
}

// Runs a reentrant user-database lookup with a buffer that grows while the entry does not fit.
template <class Entry, class Lookup>
bool LookupEntry(Entry& entry, std::vector<char>& buffer, Lookup lookup)
{
    // The buffer belongs to the caller because the entry's strings point into it: it must outlive
    // every use of them.
    if (buffer.size() < 1024)
        buffer.resize(1024);
    for (;;) {
        Entry* pResult = nullptr;
        const int nError = lookup(&entry, buffer.data(), buffer.size(), &pResult);
        // ERANGE means the buffer was too small. It doubles from 1024 to at most 1048576 bytes;
        // ERANGE at that size is a failure like any other error. An entry that does not exist can
        // come back as no error with a null result.
        if (nError == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return nError == 0 && pResult != nullptr;
    }
}

bool FindAccountName(DWORD dwKind, DWORD dwId, CString& strName)
{
    std::vector<char> buffer;
    if (dwKind == kUserSidKind) {
        passwd pw{};
        if (!LookupEntry(pw, buffer, [dwId](passwd* p, char* b, size_t n, passwd** r) {
                return getpwuid_r(static_cast<uid_t>(dwId), p, b, n, r);
            }))
            return false;
        strName = CString::FromUtf8(pw.pw_name);
        return true;
    }
    group gr{};
    if (!LookupEntry(gr, buffer, [dwId](group* p, char* b, size_t n, group** r) {
            return getgrgid_r(static_cast<gid_t>(dwId), p, b, n, r);
        }))
        return false;
    strName = CString::FromUtf8(gr.gr_name);
    return true;
}

// Decimal digits only, within 32 bits.
bool ParseDecimal(std::u16string_view sv, DWORD& dwValue)
{
    // At most ten digits keep the sum far inside 64 bits, so the range check after the loop sees
    // the true value: 4294967295 passes, 4294967296 does not.
    if (sv.empty() || sv.size() > 10)
        return false;
    uint64_t nValue = 0;
    for (char16_t ch : sv) {
        if (ch < u'0' || ch > u'9')
            return false;
        nValue = nValue * 10 + static_cast<uint64_t>(ch - u'0');
    }
    if (nValue > 0xFFFFFFFFu)
        return false;
    dwValue = static_cast<DWORD>(nValue);
    return true;
}

// "S-1-22-<kind>-<id>" of a Unix account; any other text (a Windows SID among them) is none.
bool ParseAccountSid(const CString& strSid, DWORD& dwKind, DWORD& dwId)
{
    std::u16string_view sv = strSid.view();
    static constexpr std::u16string_view s_prefix = u"-1-22-";
    if (sv.size() < 1 + s_prefix.size() || (sv[0] != u'S' && sv[0] != u's') || sv.substr(1, s_prefix.size()) != s_prefix)
        return false;
    sv.remove_prefix(1 + s_prefix.size());
    // For S-1-22-1-1000 the rest is 1-1000: kind 1, id 1000. A further dash lands in the id part,
    // where ParseDecimal refuses it. The outputs count only when the result is true, as the kind
    // may be set before the id fails.
    const size_t nDash = sv.find(u'-');
    if (nDash == std::u16string_view::npos || !ParseDecimal(sv.substr(0, nDash), dwKind) ||
        !ParseDecimal(sv.substr(nDash + 1), dwId))
        return false;
    return dwKind == kUserSidKind || dwKind == kGroupSidKind;
}

bool LookupAccount(DWORD dwKind, DWORD dwId, CString* pstrUser, CString* pstrDomain)
{
    CString strName;
    CString strDomain;
    // Both texts must be there before an out parameter is written, so a failure leaves them alone.
    if (!FindAccountName(dwKind, dwId, strName) || !GetComputerNameText(strDomain))
        return false;
    if (pstrUser)
        *pstrUser = strName;
    if (pstrDomain)
        *pstrDomain = strDomain;
    return true;
}

// A name the account tools can only take as a name: no option ('-' first), no domain ('\'), nothing
// that ends a line or a field of the user database.
bool IsPlainAccountName(const CString& strName)
{
    if (strName.IsEmpty() || strName[0] == u'-')
        return false;
    for (char16_t ch : strName.view())
        if (ch < 0x20 || ch == 0x7F || ch == u'\\' || ch == u':' || ch == u'/' || ch == u',')
            return false;
    return true;
}

// The tool's options, then the name, which can no longer be read as an option.
bool RunAccountTool(LPCTSTR pszToolAndOptions, const CString& strName)
{
    CString strOutput;
    const CString strCommand = CString(pszToolAndOptions) + u" -- " + CUtilities::QuoteArgument(strName);
    return CUtilities::RunProgram(strCommand, CString(), strOutput, kToolTimeoutMs) == 0;
}

}  // namespace

bool LookupUserAccount(DWORD dwUid, CString* pstrUser, CString* pstrDomain)
{
    return LookupAccount(kUserSidKind, dwUid, pstrUser, pstrDomain);
}

bool GetCurrentUserAccount(CString* pstrSid, CString* pstrUser, CString* pstrDomain)
{
    const DWORD dwUid = static_cast<DWORD>(geteuid());
    CString strUser;
    CString strDomain;
    if (!LookupUserAccount(dwUid, &strUser, &strDomain))
        return false;
    // The form ParseAccountSid reads: uid 1000 gives S-1-22-1-1000, which leads back to this
    // account.
    if (pstrSid)
        pstrSid->Format(u"S-1-22-%u-%u", kUserSidKind, dwUid);
    if (pstrUser)
        *pstrUser = strUser;
    if (pstrDomain)
        *pstrDomain = strDomain;
    return true;
}

bool LookupAccountBySidString(LPCTSTR pszSid, CString* pstrUser, CString* pstrDomain)
{
    DWORD dwKind = 0;
    DWORD dwId = 0;
    if (!pszSid || !ParseAccountSid(CString(pszSid), dwKind, dwId))
        return false;
    return LookupAccount(dwKind, dwId, pstrUser, pstrDomain);
}

bool GetWorkstationInfo(CString* pstrComputer, CString* pstrDomain)
{
    CString strComputer;
    if (!GetComputerNameText(strComputer))
        return false;
    if (pstrComputer)
        *pstrComputer = strComputer;
    if (pstrDomain)
        *pstrDomain = strComputer;
    return true;
}

bool GetDomainControllerName(CString& /*strName*/)
{
    // The parameter is not touched, so a caller that tests for an empty name must pass in an empty
    // string.
    return true;
}

CUserUidRange ReadUserUidRange(const char* pszLoginDefs)
{
    CUserUidRange range;
    // A file that cannot be opened ends the loop at once, and the defaults of CUserUidRange stand.
    std::ifstream in(pszLoginDefs);
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::istringstream line(strLine);
        std::string strKey;
        unsigned long long nValue = 0;
        // Passes over blank lines, comments, values that do not start with a number and numbers
        // beyond 32 bits. The key is known to be non-empty when its first character is read. When
        // a key occurs twice, the last one wins.
        if (!(line >> strKey) || strKey[0] == '#' || !(line >> nValue) || nValue > 0xFFFFFFFFu)
            continue;
        if (strKey == "UID_MIN")
            range.m_dwMin = static_cast<DWORD>(nValue);
        else if (strKey == "UID_MAX")
            range.m_dwMax = static_cast<DWORD>(nValue);
    }
    return range;
}

bool IsEnabledUserAccount(DWORD dwUid, const char* pszShell, const CUserUidRange& range)
{
    if (dwUid < range.m_dwMin || dwUid > range.m_dwMax)
        return false;
    // Only the part after the last slash counts, so /usr/sbin/nologin and /bin/false both disable.
    // A null or empty shell compares as an empty text and leaves the account enabled.
    const char* pszBase = pszShell ? std::strrchr(pszShell, '/') : nullptr;
    pszBase = pszBase ? pszBase + 1 : (pszShell ? pszShell : "");
    return std::strcmp(pszBase, "nologin") != 0 && std::strcmp(pszBase, "false") != 0;
}

bool GetUserAccounts(CStringArray& arrAccounts)
{
    arrAccounts.RemoveAll();
    const CUserUidRange range = ReadUserUidRange();
    // The user database has one enumeration per process.
    static std::mutex s_mutex;
    // setpwent, the getpwent_r calls and endpwent share one position, so the lock has to span them
    // all; a second enumeration in between would make this one miss or repeat entries.
    std::lock_guard<std::mutex> lock(s_mutex);
    setpwent();
    std::vector<char> buffer;
    passwd pw{};
    // Up to the end, or an error: the accounts found until then stay.
    while (LookupEntry(pw, buffer, [](passwd* p, char* b, size_t n, passwd** r) { return getpwent_r(p, b, n, r); }))
        if (IsEnabledUserAccount(static_cast<DWORD>(pw.pw_uid), pw.pw_shell, range))
            arrAccounts.Add(CString::FromUtf8(pw.pw_name));
    endpwent();
    return true;
}

bool AddUserAccount(LPCTSTR pszName, LPCTSTR pszPassword)
{
    // No domain controller is found here, so the account is always one of this computer.
    const CString strName(pszName);
    const CString strPassword(pszPassword);
    if (!IsPlainAccountName(strName) || strPassword.Find(u'\n') >= 0 || strPassword.Find(u'\r') >= 0)
        return false;
    if (!RunAccountTool(u"useradd -M", strName))
        return false;
    if (strPassword.IsEmpty())
        return true;
    CString strOutput;
    // chpasswd splits at the first colon; the name cannot hold one, so a colon in the password
    // stays part of it. The password goes in as input and stays off the command line, which other
    // processes can list.
    const std::string strInput = (strName + u":" + strPassword + u"\n").ToUtf8();
    if (CUtilities::RunProgramWithInput(u"chpasswd", CString(), strInput, strOutput, kToolTimeoutMs) == 0)
        return true;
    // The account exists by now without the wanted password. The outcome of userdel is not looked
    // at, as the caller gets false either way.
    RunAccountTool(u"userdel", strName);
    return false;
}

bool DeleteUserAccount(LPCTSTR pszName)
{
    const CString strName(pszName);
    if (!IsPlainAccountName(strName))
        return false;
    passwd pw{};
    std::vector<char> buffer;
    const std::string strUtf8 = strName.ToUtf8();
    if (!LookupEntry(pw, buffer, [&strUtf8](passwd* p, char* b, size_t n, passwd** r) {
            return getpwnam_r(strUtf8.c_str(), p, b, n, r);
        }))
        return false;
    const CUserUidRange range = ReadUserUidRange();
    // With the default range 999 and 60001 are refused, 1000 and 60000 pass. The shell plays no
    // part, so a disabled account can be deleted although GetUserAccounts does not list it.
    if (pw.pw_uid < range.m_dwMin || pw.pw_uid > range.m_dwMax)
        return false;
    return RunAccountTool(u"userdel", strName);
}
