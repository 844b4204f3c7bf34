// The frame of the ADO statistics store that its operations share: the recorded form of a failure, the
// version number, file and field transfers for attachments, the id map of an import, and the upgrade
// steps not built yet.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "db/ado/ado.h"
#include "db/dbvalue.h"
#include "platform/comerror.h"
#include "platform/file.h"
#include "server/base/qelmessages.h"
#include "server/stats/statado.h"
#include "tevcmn/statictools.h"

namespace {

constexpr const char16_t* ADO_FILE_TO_VARIANT = u"CStatADO::FileToVariant";
constexpr const char16_t* ADO_READ_FILE_FROM_FIELD = u"CStatADO::ReadFileFromField";

// Logs the exception being handled as the file transfers of attachments do: a file error with its message
// cut as the message buffer holds it, then the operation; nothing is closed.
void LogFileTransferFailure(const char16_t* pszOperation)
{
    constexpr int nMessageBuffer = 255;
    try {
        throw;
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(pszOperation), e.Source(), e.Description());
    } catch (const CFileException& e) {
        LogErrorId(IDS_ERROR_IN_FUNCTION, e.GetErrorMessage().Left(nMessageBuffer - 1), CString(pszOperation));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(pszOperation));
    }
}

}  // namespace

void CStatADO::RecordFailureAndClose(const char16_t* pszOperation, const _com_error& e, const CADOCommand& command)
{
    SetLastError(e.Error(), FormatMessageId(IDS_STAT_COMMAND_ERROR, CString(pszOperation), e.Source(), e.Description(),
                                            command.GetFullQuery()));
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(4, u"%s", GetLastErrorText());
    CloseDatabaseAndAllTablesNow();
}

int CStatADO::VersionToNumber(const CString& strVersion)
{
    CLongArray arrParts;
    CStaticTools::LireChaineSeparateurLong(strVersion, u'.', arrParts);
    if (arrParts.GetSize() != 4) return -1;
    // In 32-bit arithmetic, unsigned so that a part too large wraps instead of overflowing.
    const uint32_t n = static_cast<uint32_t>(arrParts[0]) * 1000000u + static_cast<uint32_t>(arrParts[1]) * 10000u +
                       static_cast<uint32_t>(arrParts[2]) * 100u + static_cast<uint32_t>(arrParts[3]);
    return static_cast<int>(n);
}

_variant_t CStatADO::FileToVariant(CFile* pFile)
{
    if (!pFile) return _variant_t();
    try {
        pFile->SeekToBegin();
        std::vector<BYTE> bytes(static_cast<size_t>(pFile->GetLength()));
        size_t nRead = 0;
        while (nRead < bytes.size()) {
            const size_t nWanted = std::min<size_t>(bytes.size() - nRead, 1u << 30);
            const UINT nChunk = pFile->Read(bytes.data() + nRead, static_cast<UINT>(nWanted));
            if (nChunk == 0) break;
            nRead += nChunk;
        }
        // A file cut short while it was read gives what it still held.
        bytes.resize(nRead);
        return _variant_t(std::move(bytes));
    } catch (...) {
        LogFileTransferFailure(ADO_FILE_TO_VARIANT);
    }
    return _variant_t();
}

bool CStatADO::ReadFileFromField(const ado::Field& field, CFile* pFile)
{
    try {
        const CDbValue& value = field.GetValue();
        // A null value has no bytes, and a value of another type is no byte array.
        if (value.GetType() != DbType::Blob || value.AsBlob().empty() || !pFile) return false;
        const std::vector<BYTE>& bytes = value.AsBlob();
        pFile->Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return true;
    } catch (...) {
        LogFileTransferFailure(ADO_READ_FILE_FROM_FIELD);
    }
    return false;
}

int GetMappedObjectId(int nObjectType, int nId, const std::map<int, std::map<int, int>>& mapIds)
{
    const auto itType = mapIds.find(nObjectType);
    if (itType == mapIds.end()) return -1;
    const auto itId = itType->second.find(nId);
    return itId == itType->second.end() ? -1 : itId->second;
}

bool CStatADO::VerifyDatabase_UpdateUTC() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateUTCRange(const COleDateTime&, const COleDateTime&, int) { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateUTCColumn(const CString&, const CString&, const CString&, const COleDateTime&,
                                              const COleDateTime&, int)
{
    return NotSupported();
}

bool CStatADO::VerifyDatabase_UpdateUTCOffsetColumn(const CString&, const CString&, const CString&, const COleDateTime&,
                                                    const COleDateTime&, int)
{
    return NotSupported();
}

bool CStatADO::VerifyDatabase_UpdateSessionId() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateJobInstance543() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateAnnotation545() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateRecordingProcessingStatus546() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateRecordingProcessingStatus551() { return NotSupported(); }

bool CStatADO::VerifyDatabase_UpdateRecordedConversations546() { return NotSupported(); }
