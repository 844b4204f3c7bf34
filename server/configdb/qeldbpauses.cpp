// Pause reasons, blacklist entries and predefined messages in the configuration database: one table each,
// no default record and no child rows. Only pauses keep time stamps.
#include <memory>

#include "model/agents/blacklist.h"
#include "model/agents/pause.h"
#include "model/messages/predefinedmessage.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryblacklist.h"
#include "server/configdb/qrypause.h"
#include "server/configdb/qrypredefinedmessage.h"

namespace {

// The key, the deleted flag and the two time stamps are named here for SaveObjectRecord, which is
// why the callback in SavePause fills in nothing but the name and the description.
const CObjectColumns<CQryPause> kPauseColumns = {u"PauseID", &CQryPause::m_PauseID, &CQryPause::m_Deleted,
                                                 &CQryPause::m_CreationTime, &CQryPause::m_LastModificationTime};

// Empties the kind's registry and registers one object per undeleted row, whatever its Id.
template <class T, class TQry, class FCopy>
bool LoadUndeletedRows(CQelDbODBC& db, const char16_t* pszOperation, FCopy fnCopy)
{
    // Tested before the registry is emptied, so that a lost connection leaves the objects already
    // registered in place.
    if (!db.CheckConnection()) return false;
    try {
        // From here on a failure does not bring the old objects back: the registry then holds the
        // rows read up to the error, or none, and the caller learns of it through the false
        // result.
        T::EraseAll();
        TQry rs(&db.GetDatabase());
        rs.m_strFilter = CString(u"[Deleted]=0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pObject = std::make_shared<T>();
            // The object is filled before it is added, so that it enters the registry with its Id
            // already set.
            fnCopy(*pObject, rs);
            T::Add(pObject, true);
        }
        rs.Close();
        return true;
    } catch (...) {
        // The name passed in is that of the calling method, so the report tells which of the three
        // lists failed.
        db.ReportCaughtError(QelDbOperationName(pszOperation));
        return false;
    }
}

}  // namespace

bool CQelDbODBC::GetPauseList()
{
    return LoadUndeletedRows<CPause, CQryPause>(*this, u"GetPauseList", [](CPause& pause, CQryPause& rs) {
        pause.SetId(rs.m_PauseID);
        pause.SetName(rs.m_Name);
        pause.SetDescription(rs.m_Description);
        pause.SetDateCreated(rs.m_CreationTime);
        pause.SetDateModified(rs.m_LastModificationTime);
    });
}

bool CQelDbODBC::SavePause(CPause& pause, bool /*bAllowIdZero*/)
{
    if (!m_bConnected) return false;
    try {
        CQryPause rs(&m_database);
        CRecordSaveRule rule;
        // False lets a pause with Id 0 through, whatever the caller passes for the unused
        // parameter; SaveProject passes the same value when it writes the default project.
        rule.m_bPositiveIdOnly = false;
        SaveObjectRecord(rs, pause, kPauseColumns, rule, [&](CQryPause& row) {
            row.m_Name = pause.GetName();
            row.m_Description = pause.GetDescription();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SavePause"));
        return false;
    }
}

bool CQelDbODBC::GetBlackListList()
{
    return LoadUndeletedRows<CBlackList, CQryBlackList>(*this, u"GetBlackListList", [](CBlackList& entry, CQryBlackList& rs) {
        entry.SetId(rs.m_ID);
        entry.SetCLI(rs.m_CLI);
        entry.SetDID(rs.m_DID);
        entry.SetDescription(rs.m_Description);
    });
}

bool CQelDbODBC::SaveBlackList(CBlackList& entry, bool /*bAllowIdZero*/)
{
    if (!CheckConnection()) return false;
    try {
        // [ID] is the table's identity: a new row gets it from the database (an Id written into it would
        // collide with the identities the database hands out later) and the entry takes it back.
        CQryBlackList rs(&m_database);
        // No column description is used here, unlike for pauses, so the callback has to write the
        // deleted flag itself.
        SavePlainRecord(rs, entry, u"ID", &CQryBlackList::m_ID, false, [&](CQryBlackList& row) {
            row.m_CLI = entry.GetCLI();
            row.m_DID = entry.GetDID();
            row.m_Description = entry.GetDescription();
            // A deleted entry keeps its row with the flag set; the filter of LoadUndeletedRows
            // then leaves it out of the next load.
            row.m_Deleted = entry.IsDeleted() ? TRUE : FALSE;
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveBlackList"));
        return false;
    }
}

bool CQelDbODBC::GetPredefinedMessageList()
{
    return LoadUndeletedRows<CPredefinedMessage, CQryPredefinedMessage>(
        *this, u"GetPredefinedMessageList", [](CPredefinedMessage& message, CQryPredefinedMessage& rs) {
            message.SetId(rs.m_MessageID);
            message.SetName(rs.m_Name);
            message.SetText(rs.m_Text);
        });
}

bool CQelDbODBC::SavePredefinedMessage(CPredefinedMessage& message, bool /*bAllowIdZero*/)
{
    if (!CheckConnection()) return false;
    try {
        CQryPredefinedMessage rs(&m_database);
        // As for the blacklist, the key column and its member are handed over apart from the
        // callback, which must not set the key itself.
        SavePlainRecord(rs, message, u"MessageID", &CQryPredefinedMessage::m_MessageID, false, [&](CQryPredefinedMessage& row) {
            row.m_Name = message.GetName();
            row.m_Text = message.GetText();
            row.m_Deleted = message.IsDeleted() ? TRUE : FALSE;
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SavePredefinedMessage"));
        return false;
    }
}
