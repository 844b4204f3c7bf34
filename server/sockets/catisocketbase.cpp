#include "server/sockets/catisocketbase.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "platform/timeutil.h"
#include "server/base/serverservices.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

CSocketCommandMap CCatiSocketBase::s_commandMap;

namespace {

constexpr int kRecordingOfTask = 0;
constexpr int kRecordingOfCall = 1;

// The warning time is read once per process: later changes reach it only after a restart.
ULONGLONG SlowCommandWarningMs()
{
    static const ULONGLONG s_nMs = static_cast<ULONGLONG>(std::max<LONG>(0, CSettings::GetSlowProcessingWarningTime()));
    return s_nMs;
}

// The first entry of the zip archive the client sent; null when it is none or the entry does not unpack.
std::unique_ptr<BYTE[]> UnzipUpload(BYTE* pBlock, LONG nLength, DWORD& dwUnpacked)
{
    BYTE* pData = pBlock;
    dwUnpacked = static_cast<DWORD>(nLength);
    if (!CUtilities::UnzipBuffer(pData, dwUnpacked, false, false)) return nullptr;
    return std::unique_ptr<BYTE[]>(pData);
}

// What a client's file name may name: its last component (everything up to the last "\" or "/" goes).
CString LastComponent(const CString& strName)
{
    const int nCut = std::max(strName.ReverseFind(u'\\'), strName.ReverseFind(u'/'));
    return strName.Mid(nCut + 1);
}

// The agent a softphone names its trace after: the digits behind the first "Norvale_Kivo_Agent" (in any
// letter case) that a white-space character follows; -1 when the name holds none. Read by hand in one
// pass: the name comes from the client and may be of any length.
int AgentOfTraceName(const CString& strName)
{
    static constexpr std::u16string_view c_svPrefix = u"norvale_kivo_agent";
    const std::u16string_view sv = strName.view();
    const auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; };
    const auto isDigit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    const auto isSpace = [](char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); };
    for (size_t nAt = 0; nAt + c_svPrefix.size() <= sv.size(); ++nAt) {
        size_t n = 0;
        while (n < c_svPrefix.size() && lower(sv[nAt + n]) == c_svPrefix[n]) ++n;
        if (n < c_svPrefix.size()) continue;
        const size_t nDigits = nAt + n;
        size_t nEnd = nDigits;
        while (nEnd < sv.size() && isDigit(sv[nEnd])) ++nEnd;
        if (nEnd > nDigits && nEnd < sv.size() && isSpace(sv[nEnd]))
            return CStaticTools::ToInt(CString(sv.substr(nDigits, nEnd - nDigits)));
        nAt = nEnd - 1;  // no prefix starts among the digits just read
    }
    return -1;
}

COleDateTime RecordingTime(const CString& strText)
{
    COleDateTime odt;
    if (CPropertyList::TextToDateTime(strText, odt) && odt.GetStatus() == COleDateTime::valid) return odt;
    if (CStaticTools::IsDateTime(strText, odt) && odt.GetStatus() == COleDateTime::valid) return odt;
    return CTimeTools::GetCurrentTimeUTC();
}

}  // namespace

CCatiSocketBase::CCatiSocketBase(bool bEncryptFromStart) : CAsyncSocketEx(bEncryptFromStart, false)
{
    // Interviewer clients speak 16-bit text from their first byte: nothing is guessed from it.
    m_bDetectEncoding = false;
    m_nCloseMessage = WM_SOCKET_CLOSE;
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"Cati";
    SetInputLogFile(CSettings::GetCatiSocketInputLogPath(true));
    SetOutputLogFile(CSettings::GetCatiSocketOutputLogPath(true));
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
    const ULONGLONG nLimit = SlowCommandWarningMs();
    const ULONGLONG nStart = GetTickCount64();
    const bool bRan = CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    const ULONGLONG nMs = GetTickCount64() - nStart;
    if (nMs > nLimit)
        if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(1, u"Cati command %s takes %llu ms", strCommand, static_cast<unsigned long long>(nMs));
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

void CCatiSocketBase::ProcessCommandSNDSRE(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    const LONG nType = CStaticTools::ToLong(arrArgs[0]);
    const LONG nObjectId = CStaticTools::ToLong(arrArgs[1]);
    const CString strFileName = arrArgs[2];
    const COleDateTime odtTime = RecordingTime(arrArgs[3]);
    const DWORD dwChecksum = CStaticTools::ToDWORD(arrArgs[5]);
    CAppLog* pLog = GetAppLog();
    const DWORD dwComputed = CStaticTools::GetChecksumForMemory(pBlock, static_cast<size_t>(nLength));
    if (dwComputed != dwChecksum) {
        if (pLog)
            pLog->LogError(u"Unable to process recording data (type %ld) for object %ld: Invalid checksum (calculated %lu - should be %lu)",
                           nType, nObjectId, dwComputed, dwChecksum);
        return;
    }
    DWORD dwUnpacked = 0;
    const std::unique_ptr<BYTE[]> pData = UnzipUpload(pBlock, nLength, dwUnpacked);
    if (!pData) {
        if (pLog) pLog->LogError(u"Unable to process recording data (type %ld) for object %ld: Invalid zip-file", nType, nObjectId);
        return;
    }
    const CString strName = LastComponent(strFileName);
    IClientRequests* pRequests = ClientRequests();
    if (nType == kRecordingOfTask) {
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nObjectId);
        if (!pTask) {
            if (pLog) pLog->LogError(u"Unable to process recording data (type %ld) for object %ld: Invalid task", nType, nObjectId);
            return;
        }
        if (pRequests) pRequests->AddTaskStereoRecord(*pTask, GetAgentId(), strName, pData.get(), static_cast<LONG>(dwUnpacked));
    } else if (nType == kRecordingOfCall) {
        if (pRequests && pRequests->SaveAgentStereoRecording(GetAgentId(), nObjectId, CString(), odtTime, strName, pData.get(),
                                                        static_cast<LONG>(dwUnpacked), GetActionSourceId()))
            SendFormatted(u"SNDSRE %ld %ld %s\r", nType, nObjectId, EncodeParameter(strFileName));
    }
}

void CCatiSocketBase::ProcessCommandSNDLOG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    IClientRequests* pRequests = ClientRequests();
    const CString strFolder = pRequests ? pRequests->GetAgentLogFolder(true) : CString();
    if (nLength < 1 || strFolder.IsEmpty()) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(2, u"INFO - Trying to save agent softphone trace but the path qel settings is not valid...");
        return;
    }
    const CString strFileName = arrArgs[0];
    int nAgent = static_cast<int>(GetAgentId());
    // The softphone names its traces after its agent.
    if (const int nNamed = AgentOfTraceName(strFileName); nNamed >= 0) nAgent = nNamed;
    DWORD dwUnpacked = 0;
    const std::unique_ptr<BYTE[]> pData = UnzipUpload(pBlock, nLength, dwUnpacked);
    if (!pData) return;
    const CString strName = LastComponent(strFileName);
    // Only a plain name of a file inside the agent's folder.
    if (strName.IsEmpty() || strName == u"." || strName == u"..") return;
    CString strAgentFolder;
    strAgentFolder.Format(u"%sAgent %d/", strFolder.GetString(), nAgent);
    try {
        const std::filesystem::path folder(strAgentFolder.ToUtf8());
        std::filesystem::create_directories(folder);
        std::ofstream file(folder / strName.ToUtf8(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pData.get()), static_cast<std::streamsize>(dwUnpacked));
    } catch (...) {
        // A trace that cannot be written is dropped without a word, as the client expects no answer.
    }
}
