/*
 * Brings the configuration database in line with its declarations, on a connection opened for the
 * run. RunCreateAndCheckScript sets the password source and then calls Run, which hands the
 * connection to the engine. The engine calls back into the overrides here: OnDefaultRow may extend
 * a default row, and AfterIndexes converts the two older settings.
 */
#include "server/configdb/createandcheck.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "db/dbconnection.h"
#include "db/dberror.h"
#include "db/dbtext.h"
#include "db/dialect.h"
#include "infra/log/applog.h"
#include "platform/timeutil.h"
#include "server/base/qelmessages.h"
#include "server/base/splashwindow.h"
#include "server/configdb/configschema.h"
#include "server/configdb/qeldbodbc.h"

namespace {

CString ConfigIntText(int64_t n) { return CString::FromUtf8(std::to_string(n)); }

// Columns and indexes are handed over as they are declared; the default rows are rebuilt one by
// one because the engine's row also carries a kind, here DEFAULT_DATA for each.
CSchemaDecls ConfigDecls()
{
    CSchemaDecls decls;
    decls.m_columns = GetConfigColumnDecls();
    decls.m_indexes = GetConfigIndexDecls();
    for (const CConfigDataDecl& d : GetConfigDataDecls())
        decls.m_data.push_back({d.m_pszTable, d.m_pszRelatedTable, d.m_nDataId, CSchemaDataDecl::DEFAULT_DATA, d.m_pszFields, d.m_pszValues});
    decls.m_pszScriptName = CConfigDbCreateAndCheck::kScriptName;
    decls.m_banner = {CString(u"****************************************"), CString(u"*          Qel tables checked          *"),
                      CString(u"****************************************")};
    return decls;
}

}  // namespace

// CAppSchemaCheckLog is the first base, so that part of *this is constructed before the engine's
// constructor receives it; m_db is not bound until afterwards.
CConfigDbCreateAndCheck::CConfigDbCreateAndCheck(CQelDbODBC& db) : CSchemaCheck(ConfigDecls(), *this), m_db(db) {}

void CConfigDbCreateAndCheck::LogDbException(const CDBException& e, const CString& strScriptName) { m_db.LogDbException(e, strScriptName); }

bool CConfigDbCreateAndCheck::Run()
{
    if (!m_db.CheckConnection()) return false;
    return CSchemaCheck::Run(m_db.GetDatabase().GetConnection());
}

void CConfigDbCreateAndCheck::OnDefaultRow(const CSchemaDataDecl& data, std::vector<CString>& fields, std::vector<CDbValue>& values)
{
    if (!DbEqualsNoCase(data.m_pszTable, u"Agents") || !m_passwordSource) return;
    const auto name = std::find_if(fields.begin(), fields.end(), [](const CString& f) { return DbEqualsNoCase(f.view(), u"Name"); });
    if (name == fields.end()) return;
    // fields and values run in parallel: the position of Name among the fields is also the
    // position of the account's name among the values.
    const CString strPassword = m_passwordSource(CString(values[static_cast<size_t>(name - fields.begin())].AsText()));
    if (strPassword.IsEmpty()) return;
    // Both lists grow together, otherwise the columns and values of the row would no longer match.
    fields.emplace_back(u"EncryptedPassword");
    values.emplace_back(strPassword.str());
}

void CConfigDbCreateAndCheck::AfterIndexes()
{
    if (!HasTable(CString(u"GeneralSettings"))) return;
    // The recording-exchange times were kept in local time under 106 and 107; 108 and 109 hold them in UTC.
    const std::time_t now = static_cast<std::time_t>(GetWallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds to add to a local time to get UTC: one hour east of UTC, tm_gmtoff is 3600, so -3600
    // is added and 12:00 becomes 11:00.
    const int64_t nUtcMinusLocal = -static_cast<int64_t>(local.tm_gmtoff);
    const CString strTable = Q(CString(u"GeneralSettings"));
    const CString strId = Q(CString(u"ID"));
    for (const auto& [nOld, nNew] : {std::pair<int, int>{106, 108}, std::pair<int, int>{107, 109}}) {
        bool bOld = false, bNew = false;
        {
            // One prepared count serves both Ids by binding again; the inner scope releases it
            // before the insert is prepared.
            auto pCount = Connection().Prepare(CString(u"SELECT count(*) FROM ") + strTable + u" WHERE " + strId + u" = ?");
            pCount->BindInt(0, nOld);
            pCount->Execute();
            bOld = pCount->Fetch() && pCount->GetInt(0) > 0;
            pCount->BindInt(0, nNew);
            pCount->Execute();
            bNew = pCount->Fetch() && pCount->GetInt(0) > 0;
        }
        // Converts only when the old row exists and the new one does not, so a repeated run
        // neither shifts a time twice nor overwrites a newer value. The old row stays.
        if (!bOld || bNew) continue;
        try {
            BeginChanges();
            auto pInsert = Connection().Prepare(
                CString(u"INSERT INTO ") + strTable + u" (" + strId + u", " + Q(CString(u"Description")) + u", " +
                Q(CString(u"Value")) + u", " + Q(CString(u"StringValue")) + u", " + Q(CString(u"DateTimeValue")) + u") SELECT ?, " +
                Q(CString(u"Description")) + u", " + Q(CString(u"Value")) + u", " + Q(CString(u"StringValue")) + u", " +
                Dialect().DateAdd(CString(u"second"), CString(u"CAST(? AS integer)"), Q(CString(u"DateTimeValue"))) + u" FROM " +
                strTable + u" WHERE " + strId + u" = ?");
            // Bound in the order of the question marks in the text: new Id, seconds to add, old
            // Id.
            pInsert->BindInt(0, nNew);
            pInsert->BindInt(1, nUtcMinusLocal);
            pInsert->BindInt(2, nOld);
            pInsert->Execute();
            CountChange();
        } catch (const CDBException& e) {
            FailWith(e, CString(u"FAILED: General setting ") + ConfigIntText(nNew) + u" not added from setting " + ConfigIntText(nOld) + u".");
        }
    }
}

bool RunCreateAndCheckScript(CSplashWindow* pSplashWindow, std::function<CString(const CString&)> passwordSource)
{
    const CString strText(u"Running QELCreateAndCheck.sql");
    if (CAppLog* pLog = GetAppLog()) pLog->LogWarning(u"%s", strText);
    if (pSplashWindow) pSplashWindow->AddText(strText, false);
    auto pDb = std::make_shared<CQelDbODBC>(false, false, true);
    if (!pDb->IsConnected()) return false;  // the instance has reported why
    CConfigDbCreateAndCheck check(*pDb);
    // Must come before Run, since the default rows ask for their passwords during the run.
    check.SetInitialPasswordSource(std::move(passwordSource));
    return check.Run();
}
