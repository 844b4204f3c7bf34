/*
 * Collects the installation's two secrets and its connection limits and puts them into effect.
 * ReadInstallationSecrets fills the structure from the machine profile, from files it names or
 * from built-in defaults; ApplyInstallationSecrets then sets the stored-password passphrase and
 * builds the socket settings around the traffic pass phrase. Doubts go into a list of warnings
 * that both calls extend, and the start can go on; an unusable secret gives an error text and
 * false.
 */
#include "server/app/startupsecrets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "infra/ini/inifilebase.h"
#include "model/core/storedpassword.h"
#include "server/base/inifile.h"

namespace {

bool IsPrintableAscii(const std::string& str)
{
    // An empty text is refused too, so a secret that is present but blank is an error and not a
    // reason to use the default.
    if (str.empty()) return false;
    // Space to tilde is allowed. A tab is refused, and so is an accented letter, whose UTF-8 bytes
    // lie above 0x7E.
    for (unsigned char ch : str)
        if (ch < 0x20 || ch > 0x7E) return false;
    return true;
}

// Read by others than its owner: group or other bits set.
bool IsReadableByOthers(const std::string& strPath)
{
    struct stat st {};
    // Any group or other bit counts, not just reading: 0640 leaves 040 and is reported, 0600
    // leaves 0. A file that cannot be queried gives false and so no warning.
    return stat(strPath.c_str(), &st) == 0 && (st.st_mode & 0077) != 0;
}

// One secret: the profile's value, else the first line of the file it names, else the default.
bool ReadSecret(const char16_t* pszValue, const char16_t* pszFileValue, const char* pszName, const char* pszDefault,
                CStringA& strSecret, bool& bDefault, std::vector<CString>& arrWarnings, CString& strError)
{
    CString strValue, strFile;
    std::string strText;
    CString strWhere;
    // The value wins over the file entry, which is not even looked up when the value is found.
    // From then on the source is fixed: a bad text ends in an error, never in a fall back to the
    // next source.
    if (CIniFileBase::RegQueryString(CIniFileBase::MachineRoot, u"Settings", pszValue, strValue)) {
        strText = strValue.ToUtf8();
        strWhere = CIniFileBase::GetProfileFile(CIniFileBase::MachineRoot);
    } else if (CIniFileBase::RegQueryString(CIniFileBase::MachineRoot, u"Settings", pszFileValue, strFile)) {
        std::ifstream in(strFile.ToUtf8(), std::ios::binary);
        // Only the first line is read, so further lines may hold notes. An empty file fails here,
        // while an empty first line gets through and is refused by the character check.
        if (!in || !std::getline(in, strText)) {
            strError.Format(u"The %S cannot be read from the file '%s' (Settings\\%s of the machine profile): %S", pszName,
                            strFile.GetString(), pszFileValue, std::strerror(errno ? errno : EIO));
            return false;
        }
        // A file with "\r\n" line ends would otherwise fail the check for printable characters, as
        // "\r" is 0x0D.
        if (!strText.empty() && strText.back() == '\r') strText.pop_back();
        strWhere = strFile;
    } else {
        // The default returns early: it has no file whose rights could be tested, and its warning
        // tells where to set a value.
        strSecret = CStringA(pszDefault);
        bDefault = true;
        CString strWarning;
        strWarning.Format(u"The %S is the value built into the program, which anyone with the program knows: set "
                          u"Settings\\%s (or Settings\\%s, a file that holds it) in the machine profile '%s', readable by "
                          u"its owner only",
                          pszName, pszValue, pszFileValue, CIniFileBase::GetProfileFile(CIniFileBase::MachineRoot).GetString());
        arrWarnings.push_back(strWarning);
        return true;
    }
    if (!IsPrintableAscii(strText)) {
        strError.Format(u"The %S in '%s' is not a text of printable ASCII characters", pszName, strWhere.GetString());
        return false;
    }
    // For a value from the profile this tests the profile file itself, otherwise the file the
    // profile names. Open rights give a warning and the secret is still used.
    if (IsReadableByOthers(strWhere.ToUtf8())) {
        CString strWarning;
        strWarning.Format(u"'%s' holds the %S and can be read by other users: make it readable by its owner only", strWhere.GetString(),
                          pszName);
        arrWarnings.push_back(strWarning);
    }
    strSecret = CStringA(strText.c_str());
    // Also true when the profile or the file spells out the built-in value, so the flag tells what
    // the secret is and not where it came from.
    bDefault = strSecret == CStringA(pszDefault);
    std::fill(strText.begin(), strText.end(), '\0');
    return true;
}

// The profile's value of each limit and the field it sets.
struct CConnectionLimit {
    CIniFile::EValue nValue;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*pfnSet)(CSocketSettings& settings, LONG nValue);
};
// A limit takes effect only through a row here: a new field in the socket settings without one
// keeps the value the structure gives it.
const CConnectionLimit s_limits[] = {
    {CIniFile::MaxLineLengthBeforeLogon, [](CSocketSettings& s, LONG n) { s.m_nMaxLineLengthBeforeLogon = n; }},
    {CIniFile::MaxLineLength, [](CSocketSettings& s, LONG n) { s.m_nMaxLineLength = n; }},
    {CIniFile::MaxBlockLength, [](CSocketSettings& s, LONG n) { s.m_nMaxBlockLength = n; }},
    {CIniFile::LoggedRefusedLines, [](CSocketSettings& s, LONG n) { s.m_nLoggedRefusedLines = n; }},
    {CIniFile::MaxRefusedLinesInRow, [](CSocketSettings& s, LONG n) { s.m_nMaxRefusedLinesInRow = n; }},
    {CIniFile::MaxConnectionsPerListener, [](CSocketSettings& s, LONG n) { s.m_nMaxConnectionsPerListener = n; }},
    {CIniFile::MaxConnectionsPerAddress, [](CSocketSettings& s, LONG n) { s.m_nMaxConnectionsPerAddress = n; }},
    {CIniFile::MaxSendQueueLength, [](CSocketSettings& s, LONG n) { s.m_nMaxSendQueueLength = n; }},
    {CIniFile::SendQueueBudget, [](CSocketSettings& s, LONG n) { s.m_nSendQueueBudget = n; }},
    {CIniFile::BeaconRequestsPerSecond, [](CSocketSettings& s, LONG n) { s.m_nBeaconRequestsPerSecond = n; }},
};

}  // namespace

bool ReadInstallationSecrets(CInstallationSecrets& secrets, std::vector<CString>& arrWarnings, CString& strError)
{
    // The second secret is read only if the first succeeded, so the error text belongs to the one
    // that failed and the structure may then be half filled. The names passed here appear in the
    // messages, with the hint in brackets.
    return ReadSecret(PROFILE_STORED_PASSWORD_PASSPHRASE, PROFILE_STORED_PASSWORD_PASSPHRASE_FILE,
                      "stored-password passphrase (a change makes the stored passwords unreadable)",
                      STORED_PASSWORD_PASSPHRASE_DEFAULT, secrets.m_strStoredPasswordPassphrase,
                      secrets.m_bStoredPasswordDefault, arrWarnings, strError) &&
           ReadSecret(PROFILE_TRAFFIC_PASS_PHRASE, PROFILE_TRAFFIC_PASS_PHRASE_FILE,
                      "traffic pass phrase (its peers need the same)", SOCKET_PASS_PHRASE_DEFAULT,
                      secrets.m_strTrafficPassPhrase, secrets.m_bTrafficDefault, arrWarnings, strError);
}

CSocketSettings MakeProcessSocketSettings(const CStringA& strTrafficPassPhrase, const CString& strProgramVersion, bool bGuiMode,
                                          std::vector<CString>& arrWarnings)
{
    // The handshake time-outs are the socket base's documented values, as the struct gives them; the
    // limits are the profile's, and what this process adds is set here.
    CSocketSettings settings;
    for (const CConnectionLimit& limit : s_limits) {
        // Declared inside the loop so that each limit starts with an empty text; otherwise one
        // limit's warning could be listed again for the next.
        CString strWarning;
        // The returned number is stored whether or not there is a warning, so the warning alone
        // never stops the start.
        limit.pfnSet(settings, CIniFile::GetCheckedInt(limit.nValue, strWarning));
        if (!strWarning.IsEmpty()) arrWarnings.push_back(strWarning);
    }
    // Set after the limits, but independent of them: no row of the table touches the fields set
    // from here on.
    settings.m_strPassPhrase = strTrafficPassPhrase;
    // A Linux machine belongs to no Windows domain or workgroup: the identity has no domain part.
    settings.m_strMachineDomain.Empty();
    settings.m_strProgramVersion = strProgramVersion;
    settings.m_bGuiMode = bGuiMode;
    return settings;
}

void ApplyInstallationSecrets(const CInstallationSecrets& secrets, const CString& strProgramVersion, bool bGuiMode,
                              std::vector<CString>& arrWarnings)
{
    // Nothing is checked here, so call this only after ReadInstallationSecrets returned true.
    SetStoredPasswordPassphrase(secrets.m_strStoredPasswordPassphrase);
    // The settings are built completely before they are handed over, so the socket code gets
    // limits, pass phrase and version in one piece.
    SetSocketSettings(MakeProcessSocketSettings(secrets.m_strTrafficPassPhrase, strProgramVersion, bGuiMode, arrWarnings));
}
