// Call-result templates in the configuration database: one table holds every template, a header row (result
// and sub-result -1, the name as description) and one row per result; the standard template (TemplateId -1)
// has no header, and every load first completes it with the built-in results it lacks.
#include <array>
#include <memory>

#include "model/callresults/callresulttemplate.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrycallresultstemplates.h"
#include "tevcmn/statictools.h"

namespace {

using Result = CCallResultSettings::Result;

// The built-in results the standard template must hold, in entry order, with the texts and flags that a
// missing one is added with.
struct CStandardEntry {
    LONG nResult;
    LONG nSubResult;
    const char16_t* pszDescription;
    bool bShowOnCati;
};
constexpr std::array<CStandardEntry, 32> kStandardEntries = {{
    {0, 0, u"Success", true},
    {1, 0, u"No tone", true},
    {2, 0, u"Busy", true},
    {3, 0, u"No answer", true},
    {4, 0, u"Hang up", true},
    {5, 0, u"Answering machine", true},
    {6, 0, u"Person absent", true},
    {7, 0, u"Refused", true},
    {8, 0, u"Wrong address", true},
    {9, 0, u"Appointment", true},
    {10, 0, u"Quota reached", false},
    {11, 0, u"Fax or modem", true},
    {12, 0, u"Duplicate", true},
    {13, 0, u"Not in target", true},
    {14, 0, u"Cannot communicate", false},
    {15, 0, u"Client disconnection", false},
    {16, 0, u"Undefined telco result", false},
    {17, 0, u"User-defined 1", true},
    {18, 0, u"User-defined 2", true},
    {19, 0, u"User-defined 3", true},
    {20, 0, u"User-defined 4", true},
    {21, 0, u"User-defined 5", true},
    {22, 0, u"Abandoned by dialler", false},
    {23, 0, u"Nuisance call", false},
    {24, 0, u"Refused by agent", false},
    {25, 0, u"Agent Phone Unavailable", false},
    {26, 0, u"Phone Network Out Of Order", false},
    {27, 0, u"Phone Number Changed", false},
    {28, 0, u"Call Rejected", false},
    {9, 1, u"Call back now", true},
    {9, 2, u"Cati to web", true},
    {9, 3, u"Cati to web (with mail)", true},
}};

// The entry a stored result stands for, or -1 for a result outside the built-in ones.
int StandardEntryOf(LONG nResult, LONG nSubResult)
{
    if (nSubResult == 0 && nResult >= 0 && nResult <= 28) return static_cast<int>(nResult);
    if (nResult == 9 && nSubResult >= 1 && nSubResult <= 3) return static_cast<int>(28 + nSubResult);
    return -1;
}

Result ResultOfRow(const CQryCallResultsTemplates& rs)
{
    return Result(rs.m_Result, rs.m_SubResult, rs.m_Description, rs.m_ShowOnCati != FALSE, rs.m_DropCall != FALSE);
}

void WriteRow(CQryCallResultsTemplates& rs, LONG nTemplateId, const Result& result)
{
    rs.AddNew();
    rs.m_TemplateId = nTemplateId;
    rs.m_Result = result.m_nResult;
    rs.m_SubResult = result.m_nSubResult;
    rs.m_Description = result.m_strDescription;
    rs.m_ShowOnCati = result.m_bShowOnCati ? TRUE : FALSE;
    rs.m_DropCall = result.m_bDropCall ? TRUE : FALSE;
    rs.Update();
}

}  // namespace

bool CQelDbODBC::ReadAndCheckStandardCallResultTemplate()
{
    try {
        auto pTemplate = std::make_shared<CCallResultTemplate>();
        CCallResultSettings::ResultArray arrResults;
        std::array<bool, kStandardEntries.size()> present{};
        CQryCallResultsTemplates rs(&m_database);
        rs.m_strFilter = CString(u"[TemplateId] = -1");
        rs.m_strSort = CString(u"[Result] ASC, [SubResult] ASC");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            arrResults.Add(ResultOfRow(rs));
            const int nEntry = StandardEntryOf(rs.m_Result, rs.m_SubResult);
            if (nEntry >= 0) present[static_cast<size_t>(nEntry)] = true;
        }
        // The missing built-in results are stored in entry order; the row values reach the database bound.
        for (size_t i = 0; i < kStandardEntries.size(); ++i) {
            if (present[i]) continue;
            const CStandardEntry& entry = kStandardEntries[i];
            const Result result(entry.nResult, entry.nSubResult, CString(entry.pszDescription), entry.bShowOnCati, false);
            WriteRow(rs, -1, result);
            arrResults.Add(result);
        }
        rs.Close();
        pTemplate->SetResults(arrResults);
        SetStandardCallResultTemplate(pTemplate);
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"ReadAndCheckStandardCallResultTemplate"));
        return false;
    }
}

bool CQelDbODBC::GetCallResultsTemplateList()
{
    if (!ReadAndCheckStandardCallResultTemplate()) return false;
    try {
        CCallResultTemplate::EraseAll();
        CQryCallResultsTemplates rs(&m_database);
        rs.m_strFilter = CString(u"[TemplateId]>=0");
        rs.m_strSort = CString(u"[TemplateId] ASC, [Result] ASC, [SubResult] ASC");
        rs.Open();
        std::shared_ptr<CCallResultTemplate> pTemplate;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (!pTemplate || pTemplate->GetTemplateId() != rs.m_TemplateId) {
                if (pTemplate) CCallResultTemplate::Add(pTemplate, true);
                // The header row sorts first in its group.
                pTemplate = std::make_shared<CCallResultTemplate>();
                pTemplate->SetTemplateId(rs.m_TemplateId);
                pTemplate->SetName(rs.m_Description);
                continue;
            }
            pTemplate->AddOrReplaceResult(ResultOfRow(rs));
        }
        if (pTemplate) CCallResultTemplate::Add(pTemplate, true);
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetCallResultsTemplateList"));
        return false;
    }
}

bool CQelDbODBC::SaveCallResultsTemplate(CCallResultTemplate& callResultTemplate, bool /*bAllowIdZero*/)
{
    try {
        // The rows are replaced in one transaction, so that a failure keeps the template as it was stored.
        RunInTransaction(m_database, [&] {
            if (callResultTemplate.GetTemplateId() < 0) {
                CRecordset max(&m_database);
                max.Open(CRecordset::forwardOnly, u"SELECT MAX([TemplateId]) As MaxId FROM [CallResultsTemplates]");
                CDbValue value;
                max.GetFieldValue(0, value);
                max.Close();
                // An empty table gives NULL, which reads as an empty text: the conversion makes it 0.
                callResultTemplate.SetTemplateId(CStaticTools::ToLong(CString(value.AsText())) + 1);
            } else {
                CString strDelete;
                strDelete.Format(u"DELETE FROM [CallResultsTemplates] WHERE [TemplateId]=%ld", callResultTemplate.GetTemplateId());
                m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strDelete));
            }
            if (callResultTemplate.IsDeleted()) return;
            CQryCallResultsTemplates rs(&m_database);
            rs.m_strFilter.Format(u"[TemplateId] = %ld", callResultTemplate.GetTemplateId());
            rs.Open();
            WriteRow(rs, callResultTemplate.GetTemplateId(), Result(-1, -1, callResultTemplate.GetName(), true, false));
            CCallResultSettings::ResultArray arrOwn;
            callResultTemplate.GetResultsInForce(arrOwn, false);
            for (INT_PTR i = 0; i < arrOwn.GetSize(); ++i) WriteRow(rs, callResultTemplate.GetTemplateId(), arrOwn[i]);
            rs.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveCallResultsTemplate"));
        return false;
    }
}
