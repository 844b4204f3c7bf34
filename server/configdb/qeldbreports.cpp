// Reports with their filters and formulas, the report field types, and the report files stored in the
// reports' rows.
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/core/stringtable.h"
#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"
#include "platform/file.h"
#include "platform/timeutil.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryreports.h"
#include "server/configdb/qryreportsfieldtype.h"
#include "server/configdb/qryreportsfilter.h"
#include "server/configdb/qryreportsformula.h"
#include "tevcmn/timetools.h"

namespace {

// Ties the generic record save to [Reports]: the name of the key column, then the members for the
// key, the deletion flag and the two time stamps. SaveReport passes it to SaveObjectRecord, and
// the name, description and type are filled by the callback there.
const CObjectColumns<CQryReports> kReportColumns = {u"ReportID", &CQryReports::m_ReportID, &CQryReports::m_IsDeleted,
                                                    &CQryReports::m_CreationTime, &CQryReports::m_LastModificationTime};

// A filter's value asked for when the report runs keeps its question where the others keep their value.
constexpr int kValueAskedAtRun = 2;
// Value of the Type column for which UploadReport compresses the file and DownloadReport unpacks
// it; files of other types are stored byte for byte. Both directions have to test the same value,
// or a compressed file would be written out still compressed.
constexpr LONG kReportDefinition = 1;

// The field types of every installation, never stored; in the order in which they enter the registry.
struct CBuiltinFieldType {
    // Negative in each row of the table below. The Ids are fixed here, so nothing is looked up in
    // the database for them.
    LONG nId;
    // Resolved through LoadStringText at each load of the list; the resulting text becomes the
    // type's description.
    UINT nTextId;
    bool bNumeric;
    int nLength;
    const char16_t* pszMask;
    bool bEditBox;
    // Has the same role as the stored column IsAllowExtraOperators, which a stored type passes to
    // SetAEO.
    bool bAEO;
    // Has the same role as the stored column IsAllowMultiSelected, which a stored type passes to
    // SetAMS.
    bool bAMS;
};
// The order of the rows is the order of registration and not that of the Ids: -7, -8 and -9 come
// after -34. For the three single date and time types the length equals that of the mask, for
// example 10 for "99/99/9999" and 19 for "99/99/9999 99:99:99", while the "From ... till" types
// carry the length 0.
constexpr CBuiltinFieldType kBuiltinFieldTypes[] = {
    {-1, 62671, false, 10, u"99/99/9999", false, true, false},
    {-2, 61359, false, 8, u"99:99:99", false, true, false},
    {-3, 61298, false, 19, u"99/99/9999 99:99:99", false, true, false},
    {-4, 62753, false, 0, u"From 99/99/9999 99:99:99 till 99/99/9999 99:99:99", false, false, false},
    {-5, 62754, false, 0, u"From 99/99/9999 till 99/99/9999", false, false, false},
    {-6, 62687, false, 0, u"From 99:99:99 till 99:99:99", false, false, false},
    {-20, 62674, true, 0, u"", false, false, true},
    {-21, 62675, true, 0, u"", false, false, true},
    {-22, 62676, true, 0, u"", false, false, true},
    {-23, 63181, true, 0, u"", false, false, true},
    {-24, 62677, true, 0, u"", false, false, true},
    {-25, 62678, true, 0, u"", false, false, true},
    {-26, 62679, true, 0, u"", false, false, true},
    {-27, 62680, true, 0, u"", false, false, true},
    {-28, 62681, true, 0, u"", false, false, true},
    {-29, 62682, true, 0, u"", false, false, true},
    {-30, 62683, true, 0, u"", false, false, true},
    {-31, 62684, true, 0, u"", false, false, true},
    {-32, 62685, true, 0, u"", false, false, true},
    {-33, 62686, true, 0, u"", false, false, true},
    {-34, 63972, true, 0, u"", false, false, true},
    {-7, 61293, true, 0, u"", true, true, false},
    {-8, 61291, false, 0, u"", false, false, false},
    {-9, 61299, false, 0, u"", true, false, false},
    {-35, 62661, true, 0, u"", false, false, true},
    {-36, 62662, true, 0, u"", false, false, true},
    {-37, 62663, true, 0, u"", false, false, true},
    {-38, 62664, true, 0, u"", false, false, true},
    {-39, 62665, true, 0, u"", false, false, true},
};

// The texts of the file errors go into the messages at most 255 characters long.
CString FileErrorText(const CFileException& e)
{
    return e.GetErrorMessage().Left(255);
}

// Replaces a report's rows in one of its child tables: the old rows go and the new ones come in one
// transaction, so that a failure keeps them as they were. fnInsert writes the current entries (it is not
// called for none). Like the report's own save, it tests only the connected flag.
template <class FInsert>
bool RewriteReportRows(CQelDbODBC& db, const CReport& report, const char16_t* pszTable, int nCount, const char16_t* pszOperation,
                       FInsert fnInsert)
{
    // Without a connection the caller gets false and no log entry is made here.
    if (!db.IsConnected()) return false;
    try {
        // An exception from the DELETE or from fnInsert has to leave this lambda for the
        // transaction to be undone, so an insert callback must not swallow its errors.
        RunInTransaction(db.GetDatabase(), [&] {
            CString strSql;
            // A table name cannot be a bound parameter, so it is formatted into the text. The
            // callers pass literals for it, and the Id goes in as a number.
            strSql.Format(u"DELETE FROM [%s] WHERE [ReportID]=%d", pszTable, report.GetId());
            ExecuteBracketed(db.GetDatabase(), strSql);
            // With no entries the DELETE stands alone, which is how the removal of a report's last
            // filter or formula gets stored.
            if (nCount > 0) fnInsert(db.GetDatabase());
        });
        return true;
    } catch (...) {
        db.LogCaughtError(QelDbOperationName(pszOperation));
        return false;
    }
}

}  // namespace

// ---- Reports --------------------------------------------------------------------------------------------

bool CQelDbODBC::GetReportList()
{
    const CString strOperation = QelDbOperationName(u"GetReportList");
    if (!CheckConnection()) return false;
    try {
        // The registry is emptied after the connection check, so a call without a connection
        // leaves the previous list in place.
        CReport::EraseAll();
        // The list load and SaveReport, which do not touch m_ReportFile, pass false here;
        // UploadReport and DownloadReport, which need it, pass true.
        CQryReports rs(&m_database, false);
        // The row with the Id 0 is the default report. It is left out here and read on its own
        // below.
        rs.m_strFilter = CString(u"[IsDeleted]=0 And [ReportID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pReport = std::make_shared<CReport>();
            // Opens two further recordsets on the same database while rs still stands on its row,
            // so a list of 50 reports takes 100 child queries besides its own.
            UpdateReportFromQry(*pReport, rs);
            // The lock gives the report its run-time state, so the registry creates none.
            pReport->Lock();
            // Comes after UpdateReportFromQry, which has put the report's filters in place.
            pReport->UpdateFilterObjectTypes();
            CReport::Add(pReport, false);
        }
        rs.Close();

        // IsDeleted is not tested this time, because the default row is created with that flag set
        // to 1.
        rs.m_strFilter = CString(u"[ReportID]=0");
        rs.Open();
        auto pDefault = std::make_shared<CReport>();
        if (rs.IsEOF()) {
            rs.Close();
            // Both dialects take an explicit value for an identity column, so no identity switch is needed.
            ExecuteSQL(CString(u"INSERT INTO [Reports] ([ReportID],[IsDeleted]) VALUES (0,1)"), strOperation);
            // The Id has to be 0 before the save. Together with the argument true it makes
            // SaveReport look for the row just inserted and fill it with the values of a newly
            // constructed report.
            pDefault->SetId(0);
            SaveReport(*pDefault, true);
        } else {
            UpdateReportFromQry(*pDefault, rs);
            rs.Close();
        }
        pDefault->Lock();
        // The default report is held apart from the list: it is not passed to CReport::Add.
        CReport::SetDefaultObject(pDefault);
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Fills the report from the row on which rs stands, then reads its filters and formulas with one
// query each. It neither moves nor closes rs, and it catches nothing, so an error ends the load in
// GetReportList.
void CQelDbODBC::UpdateReportFromQry(CReport& report, CQryReports& rs)
{
    report.SetId(rs.m_ReportID);
    report.SetName(rs.m_Name);
    report.SetDescription(rs.m_Description);
    report.SetDateCreated(rs.m_CreationTime);
    report.SetDateModified(rs.m_LastModificationTime);
    // A NULL leaves the type with which the report was constructed.
    if (!rs.IsFieldNull(&rs.m_Type)) report.SetType(rs.m_Type);

    CReport::FilterArray arrFilters;
    CQryReportsFilter rsFilter(&m_database);
    rsFilter.FilterByReportID(report.GetId());
    // Restores the order in which SaveReportFilters numbered the entries; without the sort the
    // database could return them in any order.
    rsFilter.m_strSort = CString(u"[Sequence]");
    rsFilter.Open();
    for (; !rsFilter.IsEOF(); rsFilter.MoveNext()) {
        auto pFilter = std::make_shared<CReportFilter>();
        pFilter->SetTableName(rsFilter.m_TableName);
        pFilter->SetFieldName(rsFilter.m_FieldName);
        pFilter->SetOperator(rsFilter.m_IsOperator != FALSE);
        pFilter->SetFieldType(rsFilter.m_FieldType);
        pFilter->SetValueType(rsFilter.m_ValueType);
        pFilter->SetNumericValue(rsFilter.m_nValue1);
        pFilter->SetNumericValue2(rsFilter.m_nValue2);
        // One text column serves two purposes, and ValueType decides which. SaveReportFilters
        // makes the same choice when writing, so a change to one side needs the same change on the
        // other.
        if (rsFilter.m_ValueType == kValueAskedAtRun)
            pFilter->SetQuestion(rsFilter.m_strValue);
        else
            pFilter->SetStringValue(rsFilter.m_strValue);
        pFilter->SetComparisonOperator(rsFilter.m_ComparisonOperator);
        pFilter->SetFormulaName(rsFilter.m_strFormulaName);
        arrFilters.push_back(std::move(pFilter));
    }
    rsFilter.Close();
    report.SetFilters(arrFilters);
    // Cleared after SetFilters, so that filters fresh from the database count as unmodified
    // whatever the setter did to the flag. The formulas below follow the same order.
    report.SetFilterModified(false);

    CReport::FormulaArray arrFormulas;
    CQryReportsFormula rsFormula(&m_database);
    rsFormula.FilterByReportID(report.GetId());
    rsFormula.Open();
    for (; !rsFormula.IsEOF(); rsFormula.MoveNext()) {
        auto pFormula = std::make_shared<CReportFormula>(rsFormula.m_Formula);
        pFormula->SetValue(rsFormula.m_Value);
        pFormula->SetType(rsFormula.m_Type);
        pFormula->SetAskValue(rsFormula.m_AskValue != FALSE);
        // A NULL is skipped and keeps the prompt given by the constructor, while an empty text is
        // set as an empty prompt. SaveReportFormulas relies on this difference.
        if (!rsFormula.IsFieldNull(&rsFormula.m_Prompt)) pFormula->SetPrompt(rsFormula.m_Prompt);
        arrFormulas.push_back(std::move(pFormula));
    }
    rsFormula.Close();
    report.SetFormulas(arrFormulas);
    report.SetFormulasModified(false);
}

// Rebuilds the registry with the built-in types first and the stored ones after them, both in the
// same CReportFieldType form. The built-in types are registered before the query, so they do not
// depend on its rows.
bool CQelDbODBC::GetReportFieldTypeList()
{
    if (!CheckConnection()) return false;
    try {
        CReportFieldType::EraseAll();
        for (const CBuiltinFieldType& builtin : kBuiltinFieldTypes) {
            CReportFieldType::Add(std::make_shared<CReportFieldType>(builtin.nId, LoadStringText(builtin.nTextId), builtin.bNumeric,
                                                                     builtin.nLength, CString(builtin.pszMask), builtin.bEditBox,
                                                                     builtin.bAEO, builtin.bAMS),
                                  true);
        }
        CQryReportsFieldType rs(&m_database);
        rs.m_strFilter = CString(u"[IsDeleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Mask and Hint are not read: a stored type has neither.
            auto pType = std::make_shared<CReportFieldType>();
            pType->SetId(rs.m_TypeID);
            pType->SetDescription(rs.m_Description);
            pType->SetSQL(rs.m_SQLCommand);
            pType->SetLength(rs.m_Length);
            pType->SetNumeric(rs.m_IsNumeric != FALSE);
            pType->SetEditBox(rs.m_IsEditBox != FALSE);
            pType->SetAEO(rs.m_IsAllowExtraOperators != FALSE);
            pType->SetAMS(rs.m_IsAllowMultiSelected != FALSE);
            pType->SetDeleted(rs.m_IsDeleted != FALSE);
            CReportFieldType::Add(pType, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetReportFieldTypeList"));
        return false;
    }
}

// Writes the report's own row and nothing else; the filters and formulas have SaveReportFilters
// and SaveReportFormulas. It tests the connected flag directly and does not call CheckConnection
// as the list loads do.
bool CQelDbODBC::SaveReport(CReport& report, bool bAllowIdZero)
{
    if (!m_bConnected) return false;
    try {
        CQryReports rs(&m_database, false);
        // The Id and bAllowIdZero together set m_bPositiveIdOnly. An Id of 0 with bAllowIdZero
        // gives false, so row 0 can be matched; an Id of -3 gives true even with bAllowIdZero, and
        // so does any Id when bAllowIdZero is false.
        CRecordSaveRule rule;
        // A negative Id names no stored report: such a report always gets a row of its own.
        rule.m_bPositiveIdOnly = !bAllowIdZero || report.GetId() < 0;
        // IsDeleted follows the report, the default report's too.
        rule.m_bDeletedAlwaysSet = false;
        SaveObjectRecord(rs, report, kReportColumns, rule, [&](CQryReports& row) {
            row.m_Name = report.GetName();
            row.m_Description = report.GetDescription();
            row.m_Type = report.GetType();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveReport"));
        return false;
    }
}

// Stores the filters anew with their position as the Sequence. It needs a report whose Id is
// already that of its row, because the DELETE and each new row use that Id.
bool CQelDbODBC::SaveReportFilters(CReport& report)
{
    return RewriteReportRows(*this, report, u"ReportsFilter", report.GetFilterCount(), u"SaveReportFilters", [&](CDatabase& database) {
        CQryReportsFilter rs(&database);
        // The report's rows are gone: the binding opens on none of the table's rows.
        rs.FilterByReportID(report.GetId());
        rs.Open();
        for (int i = 0; i < report.GetFilterCount(); ++i) {
            const std::shared_ptr<CReportFilter> pFilter = report.GetFilterAt(i);
            // An empty entry is skipped but still uses up its number: with entries 0, empty and 2
            // the stored sequences are 0 and 2. The order survives, as the load sorts by the
            // number and does not use it as an index.
            if (!pFilter) continue;
            rs.AddNew();
            rs.m_Sequence = i;
            rs.m_ReportID = report.GetId();
            rs.m_TableName = pFilter->GetTableName();
            rs.m_FieldName = pFilter->GetFieldName();
            rs.m_IsOperator = pFilter->IsOperator() ? TRUE : FALSE;
            rs.m_FieldType = pFilter->GetFieldType();
            rs.m_ValueType = pFilter->GetValueType();
            rs.m_nValue1 = pFilter->GetNumericValue();
            rs.m_nValue2 = pFilter->GetNumericValue2();
            rs.m_strValue = pFilter->GetValueType() == kValueAskedAtRun ? pFilter->GetQuestion() : pFilter->GetStringValue();
            rs.m_ComparisonOperator = pFilter->GetComparisonOperator();
            rs.m_strFormulaName = pFilter->GetFormulaName();
            // A filter without a formula stores NULL here, unlike the prompt of a formula, which
            // is kept as an empty text.
            if (pFilter->GetFormulaName().IsEmpty()) rs.SetFieldNull(&rs.m_strFormulaName);
            rs.Update();
        }
        rs.Close();
    });
}

bool CQelDbODBC::SaveReportFormulas(CReport& report)
{
    return RewriteReportRows(*this, report, u"ReportsFormula", report.GetFormulaCount(), u"SaveReportFormulas", [&](CDatabase& database) {
        // A statement of its own rather than the binding: an empty Prompt is stored as an empty text, which
        // reads back as such, where a NULL would read back as the prompt of a new formula.
        CDbConnection& conn = database.GetConnection();
        // Prepared once and executed for each formula. TranslateFragment turns the bracketed names
        // into the dialect of the connection. The bind positions count from 0 in the order of the
        // column list, so 0 is ReportID and 5 is Prompt; a new column has to be added in both
        // places.
        auto pInsert = conn.Prepare(conn.GetDialect().TranslateFragment(
            CString(u"INSERT INTO [ReportsFormula] ([ReportID],[Formula],[Value],[Type],[AskValue],[Prompt]) VALUES (?,?,?,?,?,?)")));
        for (int i = 0; i < report.GetFormulaCount(); ++i) {
            const std::shared_ptr<CReportFormula> pFormula = report.GetFormulaAt(i);
            if (!pFormula) continue;
            pInsert->BindInt(0, report.GetId());
            pInsert->BindText(1, pFormula->GetName().view());
            pInsert->BindText(2, pFormula->GetValue().view());
            pInsert->BindInt(3, pFormula->GetType());
            pInsert->BindInt(4, pFormula->GetAskValue() ? 1 : 0);
            pInsert->BindText(5, pFormula->GetPrompt().view());
            pInsert->Execute();
        }
    });
}

// ---- Report files ---------------------------------------------------------------------------------------

bool CQelDbODBC::UploadReport(const CReport& report, const CString& strPath)
{
    const CString strOperation = QelDbOperationName(u"UploadReport");
    CAppLog* pLog = GetAppLog();
    CFile file;
    CFileException fileError;
    // The file is opened before the database is touched, so an unreadable path ends here with a
    // message and leaves the row as it was.
    if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary, &fileError)) {
        LogErrorId(IDS_REPORT_FILE_OPEN_ERROR, strPath, FileErrorText(fileError));
        return false;
    }
    try {
        CQryReports rs(&m_database, true);
        rs.FilterByReportID(report.GetId());
        // A false result means that no row with this Id could be opened. The upload does not
        // create one, so the report has to be saved first.
        if (!OpenWhenRowArrives(rs)) {
            if (pLog)
                pLog->LogError(u"Error while saving report file '%s' in database: Report with ID %d not found.", strPath,
                               report.GetId());
            return false;
        }
        rs.Edit();
        // This update does not go through SaveObjectRecord, so the time stamp is set by hand. It
        // reaches the row only: the report is const here and keeps its old date.
        rs.m_LastModificationTime = CTimeTools::GetCurrentTimeUTC();

        // Only the bytes that were read are stored, should the file yield fewer than its length.
        std::vector<BYTE> arrData(static_cast<size_t>(file.GetLength()));
        size_t nRead = 0;
        // Reads in pieces of at most 1,048,576 bytes, so the cast to UINT cannot overflow. A file
        // of 2,500,000 bytes takes two full pieces and one of 402,848.
        while (nRead < arrData.size()) {
            const UINT nChunk = static_cast<UINT>(std::min<size_t>(arrData.size() - nRead, 1u << 20));
            const UINT nGot = file.Read(arrData.data() + nRead, nChunk);
            // A read of zero bytes is the end of the file; without this test a file that shrank
            // after GetLength would keep the loop running forever.
            if (nGot == 0) break;
            nRead += nGot;
        }
        arrData.resize(nRead);
        file.Close();

        if (report.GetType() == kReportDefinition) {
            // Starts at the vector's own storage. On success ZipBuffer has replaced the pointer
            // with an array of its own and dwLength with the compressed size, and that array is
            // then released here with delete[].
            BYTE* pBuffer = arrData.data();
            DWORD dwLength = static_cast<DWORD>(arrData.size());
            // The size is tested first because dwLength holds 32 bits; for a larger file it would
            // already be cut off, and the short circuit keeps ZipBuffer from running on it.
            if (arrData.size() > 0xFFFFFFFFu || !CUtilities::ZipBuffer(pBuffer, dwLength, false, false)) {
                rs.Close();
                if (pLog)
                    pLog->LogError(u"Error while compressing report file '%s' when saving report %ld to database.", strPath,
                                   report.GetId());
                return false;
            }
            // The copy has to come before the delete[], after which pBuffer is no longer valid.
            arrData.assign(pBuffer, pBuffer + dwLength);
            delete[] pBuffer;
        }
        rs.m_ReportFile.m_hData = std::move(arrData);
        // Taken from m_hData because arrData has just been moved from and no longer tells the
        // length.
        rs.m_ReportFile.m_dwDataLength = rs.m_ReportFile.m_hData.size();
        // As with binary fields in MFC, new content has to be marked as changed and as not NULL by
        // hand for Update to write it.
        rs.SetFieldDirty(&rs.m_ReportFile);
        rs.SetFieldNull(&rs.m_ReportFile, FALSE);
        rs.Update();
        rs.Close();
        return true;
    } catch (const CFileException& e) {
        if (pLog) pLog->LogError(u"Error while saving report file '%s': %s", strPath, FileErrorText(e));
    } catch (...) {
        LogCaughtError(strOperation);
    }
    return false;
}

// Writes the stored file of a report to strPath, reversing the compression of UploadReport. True
// means that the content was unpacked where needed and written in full.
bool CQelDbODBC::DownloadReport(LONG nReportId, const CString& strPath)
{
    try {
        CQryReports rs(&m_database, true);
        rs.FilterByReportID(nReportId);
        rs.Open();
        if (rs.IsEOF()) return false;
        CFile file;
        // modeCreate empties an existing file. The row has been found by then, so an unknown Id
        // leaves a file at this path alone.
        if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
        const std::vector<BYTE>& arrStored = rs.m_ReportFile.m_hData;
        // Takes the smaller of the recorded length and the bytes present: a recorded 1000 with 800
        // bytes in the buffer gives 800, so nothing is read past the end.
        const size_t nStored = std::min(rs.m_ReportFile.m_dwDataLength, arrStored.size());
        if (nStored == 0) return false;
        bool bResult = true;
        std::vector<BYTE> arrUnpacked;
        const BYTE* pWrite = arrStored.data();
        size_t nWrite = nStored;
        // The type comes from the same row as the data, so the method needs no loaded CReport
        // object.
        if (rs.m_Type == kReportDefinition) {
            BYTE* pBuffer = const_cast<BYTE*>(arrStored.data());
            DWORD dwLength = static_cast<DWORD>(nStored);
            // When unpacking fails, pWrite and nWrite still describe the stored bytes. These are
            // written as they are, and the method returns false.
            bResult = nStored <= 0xFFFFFFFFu && CUtilities::UnzipBuffer(pBuffer, dwLength, false, false);
            if (bResult) {
                arrUnpacked.assign(pBuffer, pBuffer + dwLength);
                delete[] pBuffer;
                pWrite = arrUnpacked.data();
                nWrite = arrUnpacked.size();
            }
        }
        try {
            for (size_t nDone = 0; nDone < nWrite;) {
                const UINT nChunk = static_cast<UINT>(std::min<size_t>(nWrite - nDone, 1u << 20));
                file.Write(pWrite + nDone, nChunk);
                nDone += nChunk;
            }
            // Closed inside the inner try, so that an error which shows up only on closing is
            // logged as a write error with the path.
            file.Close();
        } catch (const CFileException& e) {
            if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"Error while writing data to report file '%s': %s", strPath, e.GetErrorMessage());
            return false;
        }
        rs.Close();
        return bResult;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"DownloadReport"));
        return false;
    }
}
