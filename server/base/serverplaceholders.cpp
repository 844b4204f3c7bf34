/*
 * Replaces address placeholders in a text in place and looks up only what the text asks for. The
 * host name is fetched when a host placeholder occurs, and settings are read when a port
 * placeholder occurs. The kind of peer selects up to two setting numbers from a table, and the
 * values of those settings become the ports.
 */
#include "server/base/serverplaceholders.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include "model/settings/settings.h"
#include "tevcmn/statictools.h"

namespace {

const char16_t* const HOST_NAME = u"%QelHostname%";
const char16_t* const HOST_IP = u"%QelIP%";
const char16_t* const PORT = u"%QelPort%";
const char16_t* const SECURE_PORT = u"%QelSecurePort%";

struct CKindPorts {
    SHORT nKind;
    int nFirst;
    int nSecond;
};
// These are setting numbers, not ports; a 0 means the kind has no second setting.
// PLACEHOLDER_SELF_UPDATE has no row, so both of its numbers come out as 0.
const CKindPorts s_ports[] = {
    {PLACEHOLDER_SUPERVISOR, 110, 111},       {PLACEHOLDER_CATI, 150, 151},
    {PLACEHOLDER_WEB, 170, 171},              {PLACEHOLDER_AGENT_MONITORING, 250, 0},
    {PLACEHOLDER_EXPORT_SERVICE, 210, 211},   {PLACEHOLDER_CAPI, 160, 161},
    {PLACEHOLDER_REPORTING_SERVICE, 190, 191}, {PLACEHOLDER_RECORDING_MANAGEMENT, 230, 0},
};

bool Contains(const CString& strText, LPCTSTR pszPlaceholder)
{
    // A placeholder at the very first character counts too.
    return CStaticTools::FindCaseInsensitive(strText, pszPlaceholder) >= 0;
}

CString FirstIPv4Address(const CStringA& strHost)
{
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(strHost.GetString(), nullptr, &hints, &pResult) != 0 || !pResult) return CString();
    CString strAddress;
    char szAddress[INET_ADDRSTRLEN] = {};
    const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
    if (inet_ntop(AF_INET, &pAddress->sin_addr, szAddress, sizeof(szAddress))) strAddress = CString::FromUtf8(szAddress);
    // The result list is ours to free; the address has been copied out as text by now.
    freeaddrinfo(pResult);
    return strAddress;
}

}  // namespace

void GetServerPlaceholderPortSettings(SHORT nKind, int& nFirst, int& nSecond)
{
    nFirst = nSecond = 0;
    for (const CKindPorts& ports : s_ports) {
        if (ports.nKind != nKind) continue;
        nFirst = ports.nFirst;
        nSecond = ports.nSecond;
    }
}

void ExpandServerPlaceholders(CString& strText, SHORT nKind)
{
    const bool bHostName = Contains(strText, HOST_NAME);
    const bool bHostIp = Contains(strText, HOST_IP);
    if (bHostName || bHostIp) {
        // Zeroed and passed one byte short, so that a name cut to fit still ends in a terminator.
        char szHost[260] = {};
        if (gethostname(szHost, sizeof(szHost) - 1) != 0) szHost[0] = '\0';
        const CStringA strHost(szHost);
        if (bHostName) CStaticTools::ReplaceCaseInsensitive(strText, HOST_NAME, CString::FromUtf8(szHost));
        if (bHostIp) {
            const CString strAddress = FirstIPv4Address(strHost);
            if (!strAddress.IsEmpty()) CStaticTools::ReplaceCaseInsensitive(strText, HOST_IP, strAddress);
        }
    }
    const bool bPort = Contains(strText, PORT);
    const bool bSecurePort = Contains(strText, SECURE_PORT);
    if (!bPort && !bSecurePort) return;
    int nFirstSetting = 0, nSecondSetting = 0;
    GetServerPlaceholderPortSettings(nKind, nFirstSetting, nSecondSetting);
    // -1 marks a missing setting and fails the tests for > 0 below. Kind 4 has settings 250 and 0,
    // so its secure port placeholder stays in the text.
    const LONG nFirst = nFirstSetting ? CSettings::GetInt(nFirstSetting) : -1;
    const LONG nSecond = nSecondSetting ? CSettings::GetInt(nSecondSetting) : -1;
    if (bPort && nFirst > 0) CStaticTools::ReplaceCaseInsensitive(strText, PORT, CStaticTools::ToString(static_cast<int32_t>(nFirst)));
    if (bSecurePort && nSecond > 0)
        CStaticTools::ReplaceCaseInsensitive(strText, SECURE_PORT, CStaticTools::ToString(static_cast<int32_t>(nSecond)));
}
