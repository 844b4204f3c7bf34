// API authentication tokens, object groups and the notifications other programs leave for the server.
#include <memory>

#include "model/rights/authenticationtoken.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryauthenticationtokens.h"
#include "server/configdb/qryexternalnotifications.h"
#include "server/configdb/qryobjectgroup.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

// ---- Authentication tokens ------------------------------------------------------------------------------

bool CQelDbODBC::GetAuthenticationTokenList()
{
    if (!CheckConnection()) return false;
    try {
        // Cleared only after the connection check: without a connection the tokens in memory stay
        // as they are. If the read fails later, the list holds just those added up to then.
        CAuthenticationToken::RemoveAllTokens();
        CQryAuthenticationTokens rs(&m_database);
        // A token that was saved as deleted keeps its row but is no longer loaded.
        rs.m_strFilter = CString(u"[Deleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pToken = std::make_shared<CAuthenticationToken>();
            pToken->SetToken(rs.m_Token);
            pToken->SetDescription(rs.m_Description);
            pToken->SetUserId(rs.m_AgentID);
            pToken->SetModuleId(rs.m_ModuleID);
            pToken->SetCreationTime(rs.m_CreationDateUTC);
            pToken->SetExpirationTime(rs.m_ExpirationDateUTC);
            pToken->SetDeleted(rs.m_Deleted != FALSE);
            CAuthenticationToken::AddToken(pToken);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetAuthenticationTokenList"));
        return false;
    }
}

// Inserts or updates, with the token text as the key: a known text has its row rewritten, an
// unknown one gets a new row.
bool CQelDbODBC::SaveAuthenticationToken(CAuthenticationToken& token)
{
    if (!CheckConnection()) return false;
    try {
        CQryAuthenticationTokens rs(&m_database);
        // The token text comes from a client: it is bound, never written into the filter.
        rs.m_strFilter = CString(u"[Token] = ?");
        rs.m_filterParams = {CDbValue(token.GetToken().str())};
        rs.Open();
        if (rs.IsEOF()) {
            rs.AddNew();
            // The time is set on the caller's token, from which the row is filled below. For an
            // existing row the creation time the token already carries is written back.
            token.SetCreationTime(CTimeTools::GetCurrentTimeUTC());
        } else {
            rs.Edit();
        }
        rs.m_Token = token.GetToken();
        rs.m_Description = token.GetDescription();
        rs.m_AgentID = token.GetUserId();
        rs.m_ModuleID = token.GetModuleId();
        rs.m_CreationDateUTC = token.GetCreationTime();
        // Only a valid date is stored. A null or invalid one becomes NULL in the column, which
        // also clears an expiration time stored earlier.
        if (token.GetExpirationTime().GetStatus() == COleDateTime::valid)
            rs.m_ExpirationDateUTC = token.GetExpirationTime();
        else
            rs.SetFieldNull(&rs.m_ExpirationDateUTC);
        // Deletion is a mark on the row, not a removal of it.
        rs.m_Deleted = token.IsDeleted() ? TRUE : FALSE;
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveAuthenticationToken"));
        return false;
    }
}

// ---- Object groups --------------------------------------------------------------------------------------

bool CQelDbODBC::SaveObjectGroup(LONG nObjectGroupId, const std::vector<LONG>& objectIds)
{
    if (!CheckConnection()) return false;
    try {
        // The old members go and the new ones come together: a failure keeps the group as it was.
        RunInTransaction(m_database, [&] {
            CString strSql;
            strSql.Format(u"DELETE FROM [ObjectGroup] WHERE [ObjectGroupID]=%ld", nObjectGroupId);
            m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
            // This leaves only the lambda: an empty list ends with the group's rows deleted, and
            // the save still returns true.
            if (objectIds.empty()) return;
            CQryObjectGroup rs(&m_database);
            rs.Open();
            for (LONG nObjectId : objectIds) {
                rs.AddNew();
                rs.m_ObjectGroupID = nObjectGroupId;
                rs.m_ObjectID = nObjectId;
                rs.Update();
            }
            rs.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveObjectGroup"));
        return false;
    }
}

// Returns the highest group id in use, 0 for an empty table and -1 for a missing connection or a
// failed query. With groups 5 and 8 stored it gives 8, so a caller must test for -1 before
// counting on from the result.
LONG CQelDbODBC::GetMaxObjectGroupId()
{
    if (!CheckConnection()) return -1;
    try {
        CRecordset rs(&m_database);
        // MAX without grouping yields one row even for an empty table, so the end-of-file test
        // below is not what detects that case.
        rs.Open(CRecordset::forwardOnly, u"SELECT MAX([ObjectGroupID]) FROM [ObjectGroup]");
        LONG nMax = -1;
        if (!rs.IsEOF()) {
            CDbValue value;
            rs.GetFieldValue(0, value);
            // An empty table gives NULL, which reads as an empty text: the conversion makes it 0.
            nMax = CStaticTools::ToLong(CString(value.AsText()));
        }
        rs.Close();
        return nMax;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"GetMaxObjectGroupId"));
        return -1;
    }
}

// Appends to what objectIds already holds, so a caller that wants just this group passes an empty
// vector. Nothing is caught here: a database error reaches the caller as an exception.
void CQelDbODBC::GetObjectGroup(LONG nObjectGroupId, std::vector<LONG>& objectIds)
{
    CQryObjectGroup rs(&m_database);
    rs.m_strFilter.Format(u"[ObjectGroupID] = %ld", nObjectGroupId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) objectIds.push_back(rs.m_ObjectID);
    rs.Close();
}

// ---- External notifications -----------------------------------------------------------------------------

bool CQelDbODBC::GetFirstExternalNotificationAndRemove(CExternalNotification& notification)
{
    if (!CheckConnection()) return false;
    try {
        CQryExternalNotifications rs(&m_database);
        rs.Open();
        if (rs.IsEOF()) {
            rs.Close();
            return false;
        }
        // The fields are copied while the row is still current; the delete comes after. If the
        // delete throws, the result is false although the notification is already filled.
        notification.m_strSource = rs.m_Source;
        notification.m_strMessage = rs.m_Message;
        notification.m_nType = rs.m_Type;
        notification.m_odtTime = rs.m_Time;
        rs.Delete();
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"GetFirstExternalNotificationAndRemove"));
        return false;
    }
}
