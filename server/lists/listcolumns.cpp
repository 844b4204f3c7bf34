#include "server/lists/listcolumns.h"

#include <string_view>

namespace listcolumns {
namespace {

using namespace ado;

constexpr SFixedColumn kFixedColumns[] = {
    {u"TevInterview", adInteger, 0, false},
    {u"TevSurveyId", adInteger, 0, false},
    {u"TevSurveyPosition", adInteger, 0, false},
    {u"TevSurveyInterviewId", adInteger, 0, false},
    {u"TevSurveyInterviewState", adInteger, 0, false},
    {u"TevTaskInterviewGuid", adGUID, 0, false},
    {u"TevAppManual", adBoolean, 0, false},
    {u"TevAppTimeUTC", adDBTimeStamp, 0, false},
    {u"TevAppImportance", adInteger, 0, false},
    {u"TevAppMessage", adVarWChar, 1024, false},
    {u"TevAppAgentId", adInteger, 0, false},
    {u"TevAppForAgentOnly", adBoolean, 0, false},
    {u"TevCallAcknowledgementMessage", adVarWChar, 1024, false},
    {u"TevPriority", adDouble, 0, true},
    {u"TevCallNow", adBoolean, 0, false},
    {u"TevQuotaCategory", adVarBinary, 128, true},
    {u"TevSkillCategory", adVarBinary, 128, true},
    {u"TevQuotaReached", adBoolean, 0, false},
    {u"TevOrderPriority", adDouble, 0, true},
    {u"TevDoNotCallListId", adInteger, 0, false},
    {u"TevDoNotMailListId", adInteger, 0, false},
    {u"TevInterviewFiltered", adBoolean, 0, false},
    {u"TevTimeZoneId", adInteger, 0, false},
    {u"TevMode", adSmallInt, 0, false},
    {u"TevInCall", adBoolean, 0, false},
    {u"TevDerivation", adInteger, 0, false},
    {u"TevLastRecoverUTC", adDBTimeStamp, 0, false},
    {u"TevIsOverCallback", adBoolean, 0, false},
    {u"TevCallCount", adInteger, 0, false},
    {u"TevTimeAvailableUTC", adDBTimeStamp, 0, false},
    {u"TevShiftAvailable", adInteger, 0, false},
    {u"TevLastTelephonyResponseUTC", adDBTimeStamp, 0, false},
    {u"TevLastTelephonyResponseUTCOffsetAgent", adInteger, 0, false},
    {u"TevLastTelephonyResponseUTCOffsetRespondent", adInteger, 0, false},
    {u"TevLastTelephonyShift", adInteger, 0, false},
    {u"TevLastTelephonyShiftPercentage", adInteger, 0, false},
    {u"TevLastTelephonyResult", adInteger, 0, false},
    {u"TevLastTelephonySubResult", adInteger, 0, false},
    {u"TevTelephonyWorkingPriority", adDouble, 0, false},
    {u"TevCallbackMinutesSuspended", adInteger, 0, false},
    {u"TevLastWebResponseUTC", adDBTimeStamp, 0, false},
    {u"TevLastWebResponseUTCOffsetRespondent", adInteger, 0, false},
    {u"TevLastWebResult", adInteger, 0, false},
    {u"TevWebWorkingPriority", adDouble, 0, false},
};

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

constexpr SFixedColumn kCallColumns[] = {
    {u"TevInterview", adInteger, 0, false},       {u"TevTimeUTC", adDBTimeStamp, 0, false},
    {u"TevUTCOffsetAgent", adInteger, 0, false},  {u"TevUTCOffsetRespondent", adInteger, 0, false},
    {u"TevShift", adInteger, 0, false},           {u"TevState", adSmallInt, 0, false},
    {u"TevSubState", adSmallInt, 0, false},       {u"AgentID", adInteger, 0, false},
    {u"CallID", adInteger, 0, false},             {u"TevTelephone", adVarWChar, 255, false},
    {u"TevDerivation", adInteger, 0, false},      {u"TevLastRecoverUTC", adDBTimeStamp, 0, false},
};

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
static_assert(ReadsOnlyFixedColumns(), "the contact reader reads a column the table does not have");

}  // namespace

std::span<const SFixedColumn> FixedColumns() { return kFixedColumns; }
std::span<const char16_t* const> ContactColumns() { return kContactColumns; }
std::span<const SFixedColumn> CallColumns() { return kCallColumns; }

}  // namespace listcolumns
