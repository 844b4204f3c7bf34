/*
 * Holds three column tables that are fixed at compile time and hands them out as spans. The first
 * describes the fixed columns of a contact table by name, type, size and copy rule, the second
 * names those read for a contact, and the third describes a call row. While compiling, the names
 * of the second are looked up in the first, so a misspelt or removed column stops the build
 * instead of failing in a query. The spans point at the tables themselves, so callers have nothing
 * to free.
 */
#include "server/lists/listcolumns.h"

#include <string_view>

namespace listcolumns {
namespace {

// The size is 1024 for the text columns and 128 for the two category columns; the other types have
// a fixed length and carry 0. The last value is true for four columns: TevPriority,
// TevQuotaCategory, TevSkillCategory and TevOrderPriority.
constexpr SFixedColumn kFixedColumns[] = {
    {u"TevInterview", ado::adInteger, 0, false},
    {u"TevSurveyId", ado::adInteger, 0, false},
    {u"TevSurveyPosition", ado::adInteger, 0, false},
    {u"TevSurveyInterviewId", ado::adInteger, 0, false},
    {u"TevSurveyInterviewState", ado::adInteger, 0, false},
    {u"TevTaskInterviewGuid", ado::adGUID, 0, false},
    {u"TevAppManual", ado::adBoolean, 0, false},
    {u"TevAppTimeUTC", ado::adDBTimeStamp, 0, false},
    {u"TevAppImportance", ado::adInteger, 0, false},
    {u"TevAppMessage", ado::adVarWChar, 1024, false},
    {u"TevAppAgentId", ado::adInteger, 0, false},
    {u"TevAppForAgentOnly", ado::adBoolean, 0, false},
    {u"TevCallAcknowledgementMessage", ado::adVarWChar, 1024, false},
    {u"TevPriority", ado::adDouble, 0, true},
    {u"TevCallNow", ado::adBoolean, 0, false},
    {u"TevQuotaCategory", ado::adVarBinary, 128, true},
    {u"TevSkillCategory", ado::adVarBinary, 128, true},
    {u"TevQuotaReached", ado::adBoolean, 0, false},
    {u"TevOrderPriority", ado::adDouble, 0, true},
    {u"TevDoNotCallListId", ado::adInteger, 0, false},
    {u"TevDoNotMailListId", ado::adInteger, 0, false},
    {u"TevInterviewFiltered", ado::adBoolean, 0, false},
    {u"TevTimeZoneId", ado::adInteger, 0, false},
    {u"TevMode", ado::adSmallInt, 0, false},
    {u"TevInCall", ado::adBoolean, 0, false},
    {u"TevDerivation", ado::adInteger, 0, false},
    {u"TevLastRecoverUTC", ado::adDBTimeStamp, 0, false},
    {u"TevIsOverCallback", ado::adBoolean, 0, false},
    {u"TevCallCount", ado::adInteger, 0, false},
    {u"TevTimeAvailableUTC", ado::adDBTimeStamp, 0, false},
    {u"TevShiftAvailable", ado::adInteger, 0, false},
    {u"TevLastTelephonyResponseUTC", ado::adDBTimeStamp, 0, false},
    {u"TevLastTelephonyResponseUTCOffsetAgent", ado::adInteger, 0, false},
    {u"TevLastTelephonyResponseUTCOffsetRespondent", ado::adInteger, 0, false},
    {u"TevLastTelephonyShift", ado::adInteger, 0, false},
    {u"TevLastTelephonyShiftPercentage", ado::adInteger, 0, false},
    {u"TevLastTelephonyResult", ado::adInteger, 0, false},
    {u"TevLastTelephonySubResult", ado::adInteger, 0, false},
    {u"TevTelephonyWorkingPriority", ado::adDouble, 0, false},
    {u"TevCallbackMinutesSuspended", ado::adInteger, 0, false},
    {u"TevLastWebResponseUTC", ado::adDBTimeStamp, 0, false},
    {u"TevLastWebResponseUTCOffsetRespondent", ado::adInteger, 0, false},
    {u"TevLastWebResult", ado::adInteger, 0, false},
    {u"TevWebWorkingPriority", ado::adDouble, 0, false},
};

// Five fixed columns are left out: TevInterview, TevOrderPriority, TevInCall, TevIsOverCallback
// and TevShiftAvailable. The order differs from that of the table above, so a position in one must
// not be used in the other.
constexpr const char16_t* kContactColumns[] = {
    u"TevPriority", u"TevDoNotCallListId", u"TevDoNotMailListId", u"TevInterviewFiltered", u"TevQuotaCategory",
    u"TevSkillCategory", u"TevMode", u"TevTimeZoneId", u"TevSurveyId", u"TevSurveyPosition", u"TevSurveyInterviewId",
    u"TevSurveyInterviewState", u"TevTaskInterviewGuid", u"TevAppManual", u"TevAppTimeUTC", u"TevAppImportance",
    u"TevAppMessage", u"TevAppAgentId", u"TevAppForAgentOnly", u"TevLastTelephonyResult", u"TevLastTelephonySubResult",
    u"TevLastTelephonyResponseUTC", u"TevLastTelephonyResponseUTCOffsetAgent",
    u"TevLastTelephonyResponseUTCOffsetRespondent", u"TevLastTelephonyShift", u"TevLastTelephonyShiftPercentage",
    u"TevTelephonyWorkingPriority", u"TevTimeAvailableUTC", u"TevLastWebResult", u"TevLastWebResponseUTC",
    u"TevLastWebResponseUTCOffsetRespondent", u"TevWebWorkingPriority", u"TevDerivation", u"TevLastRecoverUTC",
    u"TevCallNow", u"TevQuotaReached", u"TevCallCount", u"TevCallAcknowledgementMessage",
    u"TevCallbackMinutesSuspended"};

// TevInterview, TevDerivation and TevLastRecoverUTC have the same names as columns of the contact
// table, but these entries stand on their own and the compile-time check does not cover them.
constexpr SFixedColumn kCallColumns[] = {
    {u"TevInterview", ado::adInteger, 0, false},       {u"TevTimeUTC", ado::adDBTimeStamp, 0, false},
    {u"TevUTCOffsetAgent", ado::adInteger, 0, false},  {u"TevUTCOffsetRespondent", ado::adInteger, 0, false},
    {u"TevShift", ado::adInteger, 0, false},           {u"TevState", ado::adSmallInt, 0, false},
    {u"TevSubState", ado::adSmallInt, 0, false},       {u"AgentID", ado::adInteger, 0, false},
    {u"CallID", ado::adInteger, 0, false},             {u"TevTelephone", ado::adVarWChar, 255, false},
    {u"TevDerivation", ado::adInteger, 0, false},      {u"TevLastRecoverUTC", ado::adDBTimeStamp, 0, false},
};

// The view compares characters, where comparing two pointers would test just the addresses. Upper
// and lower case are distinct.
constexpr bool IsFixedColumn(std::u16string_view name)
{
    for (const SFixedColumn& c : kFixedColumns)
        if (name == c.pszName) return true;
    return false;
}

constexpr bool ReadsOnlyFixedColumns()
{
    for (const char16_t* psz : kContactColumns)
        if (!IsFixedColumn(psz)) return false;
    return true;
}
// Checks the names alone; a change of type, size or order passes unnoticed.
static_assert(ReadsOnlyFixedColumns(), "the contact reader reads a column the table does not have");

}  // namespace

std::span<const SFixedColumn> FixedColumns() { return kFixedColumns; }
std::span<const char16_t* const> ContactColumns() { return kContactColumns; }
std::span<const SFixedColumn> CallColumns() { return kCallColumns; }

}  // namespace listcolumns
