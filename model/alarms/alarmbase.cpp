/*
 * Lets an alarm's code decide how the alarm is titled, formatted and stored: FindAlarmKind looks
 * the code up in the table of kinds for GetTitle, FormatAmount, ToPropertyList and
 * GetStatisticsRow. The value is the stored number or, once m_bValFromRunning is set, the timer's
 * duration at the moment of the call. Property lists carry stored members for exchange, while the
 * statistics row takes the resolved title and the computed value.
 */
#include "model/alarms/alarmbase.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/alarms/alarmclock.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

constexpr EAlarmValueFormat NONE = ALARM_VALUE_NONE;
constexpr EAlarmValueFormat TIME = ALARM_VALUE_TIME;
constexpr EAlarmValueFormat PERCENT = ALARM_VALUE_PERCENT;
constexpr EAlarmValueFormat NUMBER = ALARM_VALUE_NUMBER;
constexpr EAlarmValueFormat DAYS = ALARM_VALUE_DAYS;
constexpr EAlarmValueFormat BYTES = ALARM_VALUE_BYTES;
constexpr EAlarmObject NO_OBJECT = ALARM_OBJECT_NONE;
constexpr EAlarmObject AGENT = ALARM_OBJECT_AGENT;
constexpr EAlarmObject IN_GROUP = ALARM_OBJECT_INBOUND_GROUP;
constexpr EAlarmObject OUT_GROUP = ALARM_OBJECT_OUTBOUND_GROUP;
constexpr EAlarmObject IN_NUMBER = ALARM_OBJECT_INBOUND_NUMBER;
constexpr EAlarmObject EMAIL_BOX = ALARM_OBJECT_EMAIL_BOX;
constexpr EAlarmObject SURVEY = ALARM_OBJECT_SURVEY;
constexpr EAlarmObject SOURCE = ALARM_OBJECT_SOURCE_TEXT;

// Ascending by code (checked below). Titles come from the string table by id.
constexpr SAlarmKind kAlarmKinds[] = {
    {1, 62559, nullptr, TIME, AGENT, false},
    {2, 62555, nullptr, TIME, AGENT, false},
    {3, 62554, nullptr, TIME, AGENT, false},
    {4, 62557, nullptr, TIME, AGENT, false},
    {6, 62556, nullptr, TIME, AGENT, false},
    {8, 62549, nullptr, TIME, IN_GROUP, false},
    {9, 62550, nullptr, TIME, IN_GROUP, false},
    {10, 62551, nullptr, PERCENT, IN_GROUP, false},
    {11, 62553, nullptr, PERCENT, IN_GROUP, false},
    {12, 62552, nullptr, NUMBER, IN_GROUP, false},
    {14, 62556, nullptr, TIME, AGENT, true},
    {50, 0, nullptr, DAYS, SOURCE, true},
    {51, 0, nullptr, NONE, SOURCE, true},
    {52, 0, nullptr, NONE, SOURCE, true},
    {53, 0, nullptr, NONE, SOURCE, true},
    {54, 0, nullptr, NONE, SOURCE, true},
    {55, 0, nullptr, NONE, SOURCE, true},
    {56, 0, nullptr, NONE, SOURCE, true},
    {57, 0, nullptr, NUMBER, SOURCE, true},
    {58, 0, nullptr, NONE, SOURCE, true},
    {59, 0, nullptr, NONE, SOURCE, true},
    {80, IDS_ALARM_WEB_CONNECTIONS, nullptr, NUMBER, NO_OBJECT, false},
    {81, IDS_ALARM_WEB_VERSION, nullptr, NONE, NO_OBJECT, true},
    {82, 0, nullptr, NONE, SURVEY, true},
    {83, IDS_ALARM_WEB_INSTANCES, nullptr, NONE, NO_OBJECT, true},
    {84, 0, nullptr, NONE, SURVEY, true},
    {90, IDS_MESSAGE_CHECK_LOG, nullptr, NONE, NO_OBJECT, false},
    {91, IDS_ALARM_MEMORY, nullptr, BYTES, NO_OBJECT, false},
    {93, IDS_ALARM_DATABASE_TIME, nullptr, NONE, NO_OBJECT, false},
    {94, IDS_ALARM_DATABASE_SLOW, nullptr, NONE, NO_OBJECT, false},
    {95, IDS_ALARM_UPDATE_LOOP, nullptr, NONE, NO_OBJECT, false},
    {101, 62485, nullptr, TIME, AGENT, false},
    {102, 62519, nullptr, TIME, AGENT, false},
    {103, 62520, nullptr, TIME, AGENT, false},
    {104, 62521, nullptr, TIME, AGENT, false},
    {105, 62534, nullptr, TIME, AGENT, false},
    {106, 62535, nullptr, TIME, AGENT, false},
    {107, 62536, nullptr, TIME, AGENT, false},
    {108, 62535, nullptr, TIME, AGENT, true},
    {109, 63961, nullptr, TIME, AGENT, false},
    {208, 62522, nullptr, TIME, IN_GROUP, false},
    {209, 62523, nullptr, TIME, IN_GROUP, false},
    {210, 62537, nullptr, PERCENT, IN_GROUP, false},
    {211, 62539, nullptr, PERCENT, IN_GROUP, false},
    {212, 62538, nullptr, NUMBER, IN_GROUP, false},
    {311, 62563, nullptr, PERCENT, OUT_GROUP, false},
    {312, 62564, nullptr, NUMBER, OUT_GROUP, false},
    {401, 62578, nullptr, TIME, IN_NUMBER, false},
    {402, 62579, nullptr, TIME, IN_NUMBER, false},
    {403, 62577, nullptr, TIME, IN_NUMBER, false},
    {404, 62576, nullptr, TIME, IN_NUMBER, false},
    {410, 62575, nullptr, TIME, IN_NUMBER, false},
    {413, 62580, nullptr, NUMBER, IN_NUMBER, false},
    {501, 57638, nullptr, TIME, EMAIL_BOX, false},
    {502, 57639, nullptr, TIME, EMAIL_BOX, false},
    {503, 62548, nullptr, NUMBER, EMAIL_BOX, false},
    {601, 0, nullptr, NONE, SOURCE, true},
    {701, 0, u"ReportingService isseus", NONE, SOURCE, true},
    {750, 0, u"Export Service issues", NONE, SOURCE, true},
    {801, 64275, nullptr, NONE, AGENT, false},
    {802, 64276, nullptr, NONE, AGENT, false},
    {803, 64280, nullptr, TIME, AGENT, false},
    {804, 64321, nullptr, NONE, AGENT, false},
    {805, 64322, nullptr, NONE, AGENT, false},
    {806, 64323, nullptr, TIME, AGENT, false},
    {807, 64369, nullptr, TIME, AGENT, false},
};

constexpr bool IsAscending()
{
    for (size_t i = 1; i < std::size(kAlarmKinds); ++i) {
        // Using >= rejects equal codes as well as falling ones, so a kind added twice or in the
        // wrong place stops the build instead of making the binary search miss entries.
        if (kAlarmKinds[i - 1].nCode >= kAlarmKinds[i].nCode)
            return false;
    }
    return true;
}
static_assert(IsAscending(), "the alarm kinds must be in ascending code order");

// Whole seconds of a value, truncated, as a span.
COleDateTimeSpan SecondsSpan(double dSeconds)
{
    // The span is built from days, hence the division by 86400. Truncating first keeps a fraction
    // from counting towards the next second: 59.9 becomes 59 seconds, not 60.
    return COleDateTimeSpan(std::trunc(dSeconds) / 86400.0);
}

}  // namespace

const SAlarmKind* FindAlarmKind(LONG nCode)
{
    const SAlarmKind* pEnd = std::end(kAlarmKinds);
    const SAlarmKind* pFound = std::lower_bound(std::begin(kAlarmKinds), pEnd, nCode,
                                                [](const SAlarmKind& kind, LONG nKey) { return kind.nCode < nKey; });
    // The search stops at the first code not below nCode, so 5 lands on kind 6 and the equality
    // test turns it into null. The end test must come first: 900 lands on pEnd, which points past
    // the table. A found pointer refers to the static table and stays valid while the program
    // runs.
    return pFound != pEnd && pFound->nCode == nCode ? pFound : nullptr;
}

CAlarmBase::CAlarmBase()
    : CQelObject(static_cast<SHORT>(EObjectType::Alarm)), m_timerRunning(GetAlarmTimeUtc())
{
    m_bUseSharedState = false;
}

CAlarmBase::CAlarmBase(const CAlarmBase& other) : CQelObject(other)
{
    CopyAlarmMembers(other);
}

CAlarmBase& CAlarmBase::operator=(const CAlarmBase& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyAlarmMembers(other);
    }
    return *this;
}

// The copy constructor and the assignment both rely on this list, and CAlarm's defaulted copies go
// through them. A member added to the class must be added here too; otherwise the copy that
// PostUpdate hands to the writer would hold the member's default instead of the alarm's value.
void CAlarmBase::CopyAlarmMembers(const CAlarmBase& other)
{
    m_nCode = other.m_nCode;
    m_nCallId = other.m_nCallId;
    m_nObjectId = other.m_nObjectId;
    m_strSource = other.m_strSource;
    m_dThreshold = other.m_dThreshold;
    m_dValue = other.m_dValue;
    m_bAcknowledged = other.m_bAcknowledged;
    m_odtTime = other.m_odtTime;
    m_nUTCOff = other.m_nUTCOff;
    m_bValFromRunning = other.m_bValFromRunning;
    m_timerRunning = other.m_timerRunning;
}

bool CAlarmBase::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    (void)candidate;
    nError = 0;
    return false;
}

void CAlarmBase::SetValue(double dValue)
{
    if (!m_bValFromRunning)
        m_dValue = dValue;
}

CString CAlarmBase::GetTitle() const
{
    if (!m_strName.IsEmpty())
        return m_strName;
    const SAlarmKind* pKind = FindAlarmKind(m_nCode);
    if (pKind == nullptr) {
        ASSERT(!"GetTitle: unknown alarm code");
        return CString();
    }
    // Id 0 selects the literal, as for code 701. Kind 50 has neither, so CString must accept a
    // null pointer here.
    CString strTitle = pKind->nTitleId != 0 ? LoadStringText(pKind->nTitleId) : CString(pKind->pszTitle);
    // Format runs just for titles with the placeholder, so a percent sign in another title is not
    // read as a format.
    if (strTitle.Find(u"%s") >= 0) {
        CString strFilled;
        strFilled.Format(strTitle, m_strName.GetString());
        return strFilled;
    }
    return strTitle;
}

// m_dValue is not updated from the timer, so the two can differ: ToPropertyList sends m_dValue
// beside the timer's text, while GetStatisticsRow stores the result of this method.
double CAlarmBase::GetValue() const
{
    // The whole running time, also once the timer has stopped: the last row of an ended alarm keeps it.
    if (m_bValFromRunning)
        return m_timerRunning.GetDurationAt(GetAlarmTimeUtc()).GetTotalSeconds();
    return m_dValue;
}

CString CAlarmBase::FormatAmount(double dAmount) const
{
    const SAlarmKind* pKind = FindAlarmKind(m_nCode);
    if (pKind == nullptr) {
        ASSERT(!"FormatAmount: unknown alarm code");
        return CString();
    }
    CString str;
    switch (pKind->nFormat) {
    case ALARM_VALUE_TIME:
        return SecondsSpan(dAmount).Format(u"%M:%S");
    case ALARM_VALUE_DAYS:
        // 90061.5 seconds are one day, one hour, one minute and one second: "1 Day(s) 01:01:01".
        return SecondsSpan(dAmount).Format(u"%D Day(s) %H:%M:%S");
    case ALARM_VALUE_PERCENT:
        // Three significant digits, padded to a width of three: 87.456 gives "87.5%", and 5 gets
        // two spaces in front. The doubled percent sign prints one.
        str.Format(u"%3.3g%%", dAmount);
        return str;
    case ALARM_VALUE_NUMBER:
        str.Format(u"%.3g", dAmount);
        return str;
    case ALARM_VALUE_BYTES: {
        // Megabytes in 64 bits, so that 2048 MB and more do not wrap.
        const LONGLONG nMegabytes = dAmount > 0 ? static_cast<LONGLONG>(dAmount) : 0;
        // A negative amount has become 0 by now; cast to unsigned it would turn into a huge size.
        // The fraction is dropped as well: 512.7 gives 512 * 1048576 = 536870912 bytes.
        return CStaticTools::FormatBytes(static_cast<ULONGLONG>(nMegabytes) * 1048576ULL);
    }
    // With every format listed and no default label, a compiler can warn when a new enumerator has
    // no case.
    case ALARM_VALUE_NONE:
        break;
    }
    return CString(u"---");
}

void CAlarmBase::SetTimeNow()
{
    m_odtTime = GetAlarmTimeUtc();
}

CString CAlarmBase::ToPropertyList() const
{
    const SAlarmKind* pKind = FindAlarmKind(m_nCode);
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"CallId", static_cast<int32_t>(m_nCallId));
    list.SetProperty(u"Code", static_cast<int32_t>(m_nCode));
    list.SetProperty(u"Acknowledged", m_bAcknowledged);
    list.SetProperty(u"Threshold", m_dThreshold);
    list.SetProperty(u"Value", m_dValue);
    list.SetProperty(u"Time", m_odtTime, false);
    list.SetProperty(u"UTCOff", static_cast<int32_t>(m_nUTCOff));
    // For kinds without bTitleSent the reader falls back to GetTitle, which works from the code.
    // The name is sent as stored, not as GetTitle resolves it, and an unknown code sends no title.
    if (pKind != nullptr && pKind->bTitleSent)
        list.SetProperty(u"Title", m_strName);
    list.SetProperty(u"Source", m_strSource);
    list.SetProperty(u"Deleted", m_bDeleted);
    list.SetProperty(u"ValFromRunning", m_bValFromRunning);
    if (m_bValFromRunning)
        list.SetProperty(u"Running", m_timerRunning.ToPropertyListString());
    return list.GetString();
}

void CAlarmBase::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"Id", m_nId);
    list.GetProperty(u"CallId", m_nCallId);
    list.GetProperty(u"Code", m_nCode);
    list.GetProperty(u"Acknowledged", m_bAcknowledged);
    list.GetProperty(u"Threshold", m_dThreshold);
    list.GetProperty(u"Value", m_dValue);
    list.GetProperty(u"Time", m_odtTime, false);
    list.GetProperty(u"UTCOff", m_nUTCOff);
    // Relies on Code having been read above, since GetTitle finds the standard title by it: a list
    // with code 91 and no Title gets the text of IDS_ALARM_MEMORY. A name the object already has
    // is kept, because GetTitle returns it first.
    if (!list.GetProperty(u"Title", m_strName))
        m_strName = GetTitle();
    list.GetProperty(u"Source", m_strSource);
    list.GetProperty(u"Deleted", m_bDeleted);
}

CAlarmStatisticsRow CAlarmBase::GetStatisticsRow() const
{
    CAlarmStatisticsRow row;
    row.m_nAlarmId = m_nId;
    row.m_nAlarmCode = m_nCode;
    row.m_odtTime = m_odtTime;
    // NO_UTC_OFFSET marks a missing offset; the row expresses it as the null flag with 0, so the
    // marker value stays out of the column. An offset of 60 gives false and 60.
    row.m_bUTCOffsetAgentNull = m_nUTCOff == NO_UTC_OFFSET;
    row.m_nUTCOffsetAgent = row.m_bUTCOffsetAgentNull ? 0 : m_nUTCOff;
    row.m_strName = GetTitle();
    row.m_nCallId = m_nCallId;
    row.m_dValue = GetValue();
    row.m_dThreshold = m_dThreshold;
    row.m_bAcknowledged = m_bAcknowledged;
    row.m_bDeleted = m_bDeleted;
    const SAlarmKind* pKind = FindAlarmKind(m_nCode);
    // The kind picks the column for m_nObjectId: code 101 with object 17 sets m_nAgentId to 17 and
    // leaves the other ids 0. An unknown code counts as having no object, so a null pKind is not
    // dereferenced.
    switch (pKind != nullptr ? pKind->nObject : ALARM_OBJECT_NONE) {
    case ALARM_OBJECT_AGENT: row.m_nAgentId = m_nObjectId; break;
    case ALARM_OBJECT_INBOUND_GROUP: row.m_nInboundGroupId = m_nObjectId; break;
    case ALARM_OBJECT_OUTBOUND_GROUP: row.m_nOutboundGroupId = m_nObjectId; break;
    case ALARM_OBJECT_INBOUND_NUMBER: row.m_nInboundNumberId = m_nObjectId; break;
    case ALARM_OBJECT_EMAIL_BOX: row.m_nEmailBoxId = m_nObjectId; break;
    case ALARM_OBJECT_SURVEY: row.m_nSurveyId = m_nObjectId; break;
    case ALARM_OBJECT_SOURCE_TEXT: row.m_strSource = m_strSource; break;
    case ALARM_OBJECT_NONE: break;
    }
    return row;
}
