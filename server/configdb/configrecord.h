// The record save that the object tables share: the row is found by its Id, added when missing (both time
// stamps, the new identity read back) or edited (the modification time), the Deleted column follows its
// rule and the kind writes its own columns. Database exceptions pass to the caller, which reports them
// under its own name.
#pragma once

#include <algorithm>
#include <vector>

#include "db/dialect.h"
#include "db/recordset.h"
#include "model/core/qelobject.h"
#include "platform/oledatetime.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"

struct CRecordSaveRule {
    bool m_bPositiveIdOnly = true;     // an object whose Id is 0 or below gets a new row
    bool m_bDeletedAlwaysSet = false;  // Deleted 1 whatever the object says (the default record)
    bool m_bSkipNewDeleted = false;    // a deleted object that has no row is not written
    bool m_bNewWhenIdNegative = false; // an object whose Id is below 0 gets a new row without a look-up
    bool m_bStampModification = true;  // an edited row takes the current time as its modification time
};

// The record save's rule for a kind with a default record.
inline CRecordSaveRule RecordSaveRule(bool bAllowIdZero)
{
    CRecordSaveRule rule;
    rule.m_bPositiveIdOnly = !bAllowIdZero;
    rule.m_bDeletedAlwaysSet = bAllowIdZero;
    return rule;
}

// The object table's shared columns in a binding.
template <class TQry>
struct CObjectColumns {
    const char16_t* m_pszIdColumn;
    LONG TQry::*m_pId;
    BOOL TQry::*m_pDeleted;
    COleDateTime TQry::*m_pCreated;
    COleDateTime TQry::*m_pModified;
};

// The object table's shared columns of the current row into the object, Name and Description included.
template <class TQry>
void ReadObjectRecord(const TQry& rs, CQelObject& object, const CObjectColumns<TQry>& columns)
{
    object.SetId(rs.*columns.m_pId);
    object.SetName(rs.m_Name);
    object.SetDeleted(rs.*columns.m_pDeleted != FALSE);
    object.SetDescription(rs.m_Description);
    object.SetDateModified(rs.*columns.m_pModified);
    object.SetDateCreated(rs.*columns.m_pCreated);
}

// The value of an integer column, or nDefault when the row holds NULL there.
template <class TQry>
LONG ValueOr(const TQry& rs, const LONG& member, LONG nDefault)
{
    return rs.IsFieldNull(&member) ? nDefault : member;
}

// False when the rule left the object unwritten.
template <class TQry, class FWrite>
bool SaveObjectRecord(TQry& rs, CQelObject& object, const CObjectColumns<TQry>& columns, const CRecordSaveRule& rule,
                      FWrite fnWrite)
{
    if (rule.m_bNewWhenIdNegative && object.GetId() < 0) {
        rs.m_strFilter = CString(u"(0=1)");
    } else {
        rs.m_strFilter.Format(u"[%s]=%ld", columns.m_pszIdColumn, object.GetId());
        if (rule.m_bPositiveIdOnly) rs.m_strFilter.AppendFormat(u" And [%s]>0", columns.m_pszIdColumn);
    }
    rs.Open();
    const bool bNew = rs.IsEOF();
    if (bNew && rule.m_bSkipNewDeleted && object.IsDeleted()) {
        rs.Close();
        return false;
    }
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    if (bNew) {
        rs.AddNew();
        rs.*columns.m_pCreated = odtNow;
        object.SetDateCreated(odtNow);
    } else {
        rs.Edit();
    }
    if (bNew || rule.m_bStampModification) {
        rs.*columns.m_pModified = odtNow;
        object.SetDateModified(odtNow);
    }
    rs.*columns.m_pDeleted = rule.m_bDeletedAlwaysSet || object.IsDeleted() ? TRUE : FALSE;
    fnWrite(rs);
    rs.Update();
    if (bNew) {
        // The identity the database gave the row.
        rs.MoveLast();
        object.SetId(rs.*columns.m_pId);
    }
    rs.Close();
    return true;
}

// Opens the binding until it holds a row, which may still be on its way from another connection: up to
// 11 opens, 100 ms apart. False, with the binding closed, when no row came.
template <class TQry>
bool OpenWhenRowArrives(TQry& rs)
{
    constexpr int kOpens = 11;
    constexpr DWORD kPauseMs = 100;
    for (int nOpen = 1;; ++nOpen) {
        rs.Open();
        if (!rs.IsEOF()) return true;
        rs.Close();
        if (nOpen == kOpens) return false;
        Sleep(kPauseMs);
    }
}

// The row of an object without time stamps, found by its Id (unless bPositiveIdOnly, a row with Id 0 or
// below is not found) and added when missing; a new row's identity becomes the object's Id. Database
// exceptions pass to the caller.
template <class TQry, class FWrite>
void SavePlainRecord(TQry& rs, CQelObject& object, const char16_t* pszIdColumn, LONG TQry::*pId, bool bPositiveIdOnly,
                     FWrite fnWrite)
{
    rs.m_strFilter.Format(u"[%s]=%ld", pszIdColumn, object.GetId());
    if (bPositiveIdOnly) rs.m_strFilter.AppendFormat(u" And [%s]>0", pszIdColumn);
    rs.Open();
    const bool bNew = rs.IsEOF();
    if (bNew)
        rs.AddNew();
    else
        rs.Edit();
    fnWrite(rs);
    rs.Update();
    if (bNew) {
        rs.MoveLast();
        object.SetId(rs.*pId);
    }
    rs.Close();
}

// Thrown to end a save whose part (an operation of its own) already reported its failure: the transaction
// is rolled back and nothing more is reported.
struct CReportedFailure {};

// Runs fnWork in one transaction of the connection: kept when it returns, rolled back when it throws (the
// exception then goes on). Rewrites of child rows run so, so that a failure keeps the rows as they were.
// Inside a transaction that is already open the work joins it: the outermost one keeps or drops it all.
template <class FWork>
void RunInTransaction(CDatabase& database, FWork fnWork)
{
    if (database.GetConnection().InTransaction()) {
        fnWork();
        return;
    }
    database.BeginTrans();
    try {
        fnWork();
        database.CommitTrans();
    } catch (...) {
        try {
            database.Rollback();
        } catch (...) {
            // The connection may be gone with the transaction; the first error is the one to report.
        }
        throw;
    }
}

// A statement with bracketed names, in the connection's dialect.
inline void ExecuteBracketed(CDatabase& database, const CString& strSql)
{
    database.ExecuteSQL(database.GetConnection().GetDialect().TranslateFragment(strSql));
}

// A flag as a binding's BOOL column.
inline BOOL AsBool(bool b)
{
    return b ? TRUE : FALSE;
}

// Replaces the child rows of one parent: strDelete removes them all, then one row is added per item
// (fnWrite assigns its columns) on a binding opened with strFilter, the parent's rows. Exceptions pass to
// the caller, which runs it inside the parent's transaction.
template <class TQry, class TItems, class FWrite>
void ReplaceChildRows(CDatabase& database, const CString& strDelete, const CString& strFilter, const TItems& items,
                      FWrite fnWrite)
{
    ExecuteBracketed(database, strDelete);
    if (items.empty()) return;
    TQry rs(&database);
    rs.m_strFilter = strFilter;
    rs.Open();
    for (const auto& item : items) {
        rs.AddNew();
        fnWrite(rs, item);
        rs.Update();
    }
    rs.Close();
}

// The items in order, each only at its first occurrence.
template <class T>
std::vector<T> FirstOccurrences(const std::vector<T>& items)
{
    std::vector<T> result;
    for (const T& item : items)
        if (std::find(result.begin(), result.end(), item) == result.end()) result.push_back(item);
    return result;
}
