#include "server/sockets/catisocketbase.h"

#include <chrono>

#include "infra/log/applog.h"
#include "model/settings/settings.h"

CSocketCommandMap CCatiSocketBase::s_commandMap;

CCatiSocketBase::CCatiSocketBase(bool bEncryptFromStart) : CAsyncSocketEx(bEncryptFromStart, false)
{
    m_nCloseMessage = WM_SOCKET_CLOSE;
}

void CCatiSocketBase::InitCommandMap()
{
    s_commandMap.FillOnce([this](CSocketCommandMap& map) {
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        // The block length is the fifth argument of a recording and the second of a trace file.
        map.SetAt(u"SNDSRE", CSocketCommand(&CCatiSocketBase::ProcessCommandSNDSRE, 4, true, CSocketCommand::check_list, {6}));
        map.SetAt(u"SNDLOG", CSocketCommand(&CCatiSocketBase::ProcessCommandSNDLOG, 1, true, CSocketCommand::check_list, {2}));
    });
}

bool CCatiSocketBase::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                      bool& bContinue)
{
    const auto tStart = std::chrono::steady_clock::now();
    const bool bRan = CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    const auto nMs = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count());
    if (nMs > static_cast<unsigned long long>(CSettings::GetSlowProcessingWarningTime()))
        if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, u"Cati command %s takes %llu ms", strCommand, nMs);
    return bRan;
}

void CCatiSocketBase::SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }

CString CCatiSocketBase::GetLogLineFormat() const
{
    const LONG nAgentId = m_nAgentId.load();
    if (nAgentId < 1) return CString(u"??? : %s : %s\r\n");
    CString strFormat;
    strFormat.Format(u"%03d : %%s : %%s\r\n", static_cast<int>(nAgentId));
    return strFormat;
}

void CCatiSocketBase::ProcessCommandSNDSRE(CStringArray& /*arrArgs*/, BYTE* /*pBlock*/, LONG /*nLength*/) {}

void CCatiSocketBase::ProcessCommandSNDLOG(CStringArray& /*arrArgs*/, BYTE* /*pBlock*/, LONG /*nLength*/) {}
