// Local-time columns of older list, call and e-mail tables filled into their UTC and offset columns.
// LST files are SQLite files here, so both kinds take the same statements; names are quoted by the
// connection's dialect and the range bounds go as parameters.
#include "db/dbconnection.h"
#include "infra/log/applog.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/timetools.h"

namespace {

// Fills empty UTC and offset columns from a local-time column, one stretch of constant UTC offset
// at a time. ConvertFieldToUTC and SetUTCOffsetField both hand a callback to ForEachOffsetRange,
// which gets the oldest and newest local time from GetDateTimeRange and has CTimeTools cut that
// span into stretches. For each stretch the matching ForRange method builds one UPDATE, and
// RunRangeUpdate executes it. The local column is only read, so the two conversions do not depend
// on each other's order.
CString Quote(const CADODatabase::ConnectionPtr& pConnection, const CString& strName)
{
    return pConnection->GetDbConnection().GetDialect().QuoteIdentifier(strName);
}

// pszFormat must take four strings in this order: two names, then the error's source and
// description.
void LogComError(LPCTSTR pszFormat, const CString& strA, const CString& strB, const _com_error& e)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(pszFormat, strA, strB, e.Source(), e.Description());
}

// One UPDATE over the rows whose local time lies in the stretch.
void RunRangeUpdate(const CADODatabase::ConnectionPtr& pConnection, const CString& strSql, const COleDateTime& odtStart,
                    const COleDateTime& odtEnd)
{
    // strSql must contain exactly two placeholders, the start of the stretch first and the end
    // second, because the parameters are bound by position.
    CADOConnection connection(pConnection);
    CADOCommand cmd(false);
    cmd.SetCommand(strSql, false);
    cmd.AddParameter(ado::adDBTimeStamp, -1);
    cmd.AddParameter(ado::adDBTimeStamp, -1);
    cmd.SetParameterDateTime(0, odtStart);
    cmd.SetParameterDateTime(1, odtEnd);
    cmd.Execute(connection);
}

}  // namespace

// Returns true only when both bounds were read and are valid dates. The bounds are reset first, so
// after a failed query they do not keep values from the caller.
bool CContactListDB::GetDateTimeRange(const ConnectionPtr& pConnection, bool, const CString& strTable,
                                      const CString& strField, COleDateTime& odtMin, COleDateTime& odtMax)
{
    odtMin = odtMax = CTimeTools::m_odtNull;
    try {
        const CString strColumn = Quote(pConnection, strField);
        auto pRs = std::make_shared<ado::Recordset>();
        // MIN and MAX skip NULLs, so rows without a local time do not affect the span. On an empty
        // table the query still returns one row, with both columns NULL.
        pRs->Open(CString(u"SELECT MIN(") + strColumn + u"), MAX(" + strColumn + u") FROM " + Quote(pConnection, strTable),
                  pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly);
        if (!pRs->IsEOF()) {
            odtMin = GetFieldDateTime(*pRs, 0, CTimeTools::m_odtNull);
            odtMax = GetFieldDateTime(*pRs, 1, CTimeTools::m_odtNull);
        }
    } catch (const _com_error& e) {
        LogComError(u"Database error reading date/time range for %s.%s : [%s] %s", strTable, strField, e);
        return false;
    }
    return odtMin.GetStatus() == COleDateTime::valid && odtMax.GetStatus() == COleDateTime::valid;
}

// Calls fn once per stretch, in the order CTimeTools delivers them. Without a valid span it
// returns false before any callback, so no UPDATE is run.
template <class Fn>
bool CContactListDB::ForEachOffsetRange(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                                        const CString& strLocalField, Fn fn)
{
    COleDateTime odtMin, odtMax;
    if (!GetDateTimeRange(pConnection, bLst, strTable, strLocalField, odtMin, odtMax)) return false;
    std::vector<CTimeTools::TIME_OFFSET_RANGE> arrRanges;
    CTimeTools::GetUTCOffsetRanges(odtMin, odtMax, arrRanges);
    for (const CTimeTools::TIME_OFFSET_RANGE& range : arrRanges) fn(range);
    return true;
}

// Range offsets are in minutes while the UPDATE works in seconds, hence the factor 60: an offset
// of 60 is passed on as 3600.
bool CContactListDB::ConvertFieldToUTC(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                                       const CString& strUTCField, const CString& strLocalField)
{
    return ForEachOffsetRange(pConnection, bLst, strTable, strLocalField, [&](const auto& range) {
        ConvertFieldToUTCForRange(pConnection, bLst, strTable, strUTCField, strLocalField, range.odtStart, range.odtEnd,
                                  range.nOffset * 60);
    });
}

// Stores the offset that applied at each row's local time, in seconds and with its sign unchanged,
// so rows on either side of a clock change get different values.
bool CContactListDB::SetUTCOffsetField(const ConnectionPtr& pConnection, bool bLst, const CString& strTable,
                                       const CString& strLocalField, const CString& strOffsetField)
{
    return ForEachOffsetRange(pConnection, bLst, strTable, strLocalField, [&](const auto& range) {
        SetUTCOffsetFieldForRange(pConnection, bLst, strTable, strLocalField, strOffsetField, range.odtStart,
                                  range.odtEnd, range.nOffset * 60);
    });
}

// nOffset is local time minus UTC in seconds, so it is subtracted to get UTC.
bool CContactListDB::ConvertFieldToUTCForRange(const ConnectionPtr& pConnection, bool, const CString& strTable,
                                               const CString& strUTCField, const CString& strLocalField,
                                               const COleDateTime& odtStart, const COleDateTime& odtEnd, LONG nOffset)
{
    try {
        const CDbDialect& dialect = pConnection->GetDbConnection().GetDialect();
        const CString strUTC = dialect.QuoteIdentifier(strUTCField), strLocal = dialect.QuoteIdentifier(strLocalField);
        CString strShift;
        // The sign is turned here: 3600 becomes "-3600" and 14:00 local is stored as 13:00 UTC,
        // while -18000 becomes "18000" and 14:00 is stored as 19:00.
        strShift.Format(u"%ld", -nOffset);
        // The IS NULL test leaves filled rows alone, so the conversion can be repeated. BETWEEN
        // includes both ends; a row matching two stretches keeps the value from the first. Rows
        // with a NULL local time match no stretch and stay NULL.
        RunRangeUpdate(pConnection,
                       CString(u"UPDATE ") + dialect.QuoteIdentifier(strTable) + u" SET " + strUTC + u"=" +
                           dialect.DateAdd(u"second", strShift, strLocal) + u" WHERE " + strUTC + u" IS NULL AND " +
                           strLocal + u" BETWEEN ? AND ?",
                       odtStart, odtEnd);
    } catch (const _com_error& e) {
        // Logs directly because this message carries three names, one more than LogComError takes.
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Database error converting datetime value to UTC (%s: %s -> %s) : [%s] %s", strTable,
                           strLocalField, strUTCField, e.Source(), e.Description());
    }
    return true;
}

// Writes the same constant to every row of the stretch, so it is right only if the offset does not
// change between odtStart and odtEnd.
bool CContactListDB::SetUTCOffsetFieldForRange(const ConnectionPtr& pConnection, bool, const CString& strTable,
                                               const CString& strLocalField, const CString& strOffsetField,
                                               const COleDateTime& odtStart, const COleDateTime& odtEnd, LONG nOffset)
{
    try {
        const CString strOffset = Quote(pConnection, strOffsetField);
        CString strValue;
        // Unlike the UTC conversion, the sign is kept: 3600 is stored as 3600, and subtracting it
        // from the local time gives UTC.
        strValue.Format(u"%ld", nOffset);
        // The local column only selects the rows here; as above, offsets already present are not
        // overwritten.
        RunRangeUpdate(pConnection,
                       CString(u"UPDATE ") + Quote(pConnection, strTable) + u" SET " + strOffset + u"=" + strValue +
                           u" WHERE " + strOffset + u" IS NULL AND " + Quote(pConnection, strLocalField) +
                           u" BETWEEN ? AND ?",
                       odtStart, odtEnd);
    } catch (const _com_error& e) {
        LogComError(u"Database error updating UCT offset (%s: %s) : [%s] %s", strTable, strOffsetField, e);
    }
    return true;
}
