/*
 * Typed access to the program's settings, driven by one table. A row of s_values holds a setting's
 * section, name, type, default, range and flags; the getters and setters take an EValue, fetch its
 * row through GetInfo and pass the row's data on to the functions that read and write the profile.
 * A call that does not fit the row's type or flags gets a neutral answer (empty text, 0, false or
 * the default) instead of a conversion. The colours of the overview and the queue chart are also
 * reached by index, through two lists that lead back to the same rows. GetCheckedInt stands apart:
 * it queries the stored values itself and explains a refused one in a warning.
 */
#include "server/base/inifile.h"

#include "platform/debug.h"

namespace {

// Upper limit of the rows that set none of their own. In the table the value itself is the index,
// so the rows must stand in the order of EValue. The number columns mean nothing for Text rows,
// and Boolean rows use only the default, as zero or not zero.
constexpr LONG kMaxInt = 2147483647;
// White is 0xFFFFFF, which is 16777215, so every colour of three bytes lies within the range from
// 0 to this limit.
constexpr LONG kMaxColour = 16777216;  // one above white

using V = CIniFile;
// clang-format off
const CIniFile::CValueInfo s_values[] = {
    // value                          section            name                            type         text default  number  min   max           write  setter user
    {V::LatestInstalledSetup,         u"Settings",        u"LatestInstalledSetup",         V::Text,    u"0", 0,        0,    0,            false, false, 0},
    {V::LanguageId,                   u"",                u"LanguageId",                   V::Integer, u"",  0,        0,    kMaxInt,      false, true,  0},
    {V::LocationId,                   u"Settings",        u"LocationId",                   V::Integer, u"",  0,        0,    kMaxInt,      true,  true,  0},
    {V::LogFile,                      u"Settings",        u"LogFile",                      V::Text,    u"",  0,        0,    0,            true,  true,  0},
    {V::DebugFile,                    u"Settings",        u"DebugFile",                    V::Text,    u"",  0,        0,    0,            true,  true,  0},
    {V::DebugLevel,                   u"Settings",        u"DebugLevel",                   V::Integer, u"",  2,        0,    kMaxInt,      true,  true,  0},
    {V::MonitoringApiPort,            u"Settings",        u"MonitoringApiPort",            V::Integer, u"",  9999,     0,    kMaxInt,      true,  true,  0},
    {V::MonitoringApiLocalOnly,       u"Settings",        u"MonitoringApiLocalOnly",       V::Boolean, u"",  1,        0,    0,            true,  true,  0},
    {V::VisualiseDataMaxNrInterviews, u"Settings",        u"VisualiseDataMaxNrInterviews", V::Integer, u"",  250,      0,    kMaxInt,      true,  false, 0},
    {V::QueueChartRefreshRate,        u"Queue Chart",     u"RefreshRate",                  V::Integer, u"",  1000,     100,  10000000,     true,  false, 0},
    {V::CallViewRefreshRate,          u"Call View",       u"RefreshRate",                  V::Integer, u"",  0,        0,    10000000,     true,  false, 0},
    {V::ProfileId,                    u"Settings",        u"ProfileId",                    V::Integer, u"",  0,        0,    kMaxInt,      true,  true,  0},
    {V::AlarmsViewTop,                u"Alarms",          u"ViewTop",                      V::Boolean, u"",  1,        0,    0,            true,  true,  0},
    {V::AlarmsViewLimit,              u"Alarms",          u"ViewLimit",                    V::Integer, u"",  100,      1,    10000,        true,  true,  0},
    {V::RecordingsViewTop,            u"Recordings View", u"ViewTop",                      V::Boolean, u"",  1,        0,    0,            true,  true,  0},
    {V::RecordingsViewLimit,          u"Recordings View", u"ViewLimit",                    V::Integer, u"",  100,      1,    10000,        true,  true,  0},
    {V::MessagesViewTop,              u"Messages View",   u"ViewTop",                      V::Boolean, u"",  1,        0,    0,            true,  true,  650},
    {V::MessagesViewLimit,            u"Messages View",   u"ViewLimit",                    V::Integer, u"",  100,      1,    10000,        true,  true,  651},
    {V::MDISnapActive,                u"Options",         u"MDISnapActive",                V::Boolean, u"",  0,        0,    0,            true,  true,  500},
    {V::MDISnapWidth,                 u"Options",         u"MDISnapWidth",                 V::Integer, u"",  15,       2,    100,          true,  true,  501},
    {V::MDISnapOnByDefault,           u"Options",         u"MDISnapOnByDefault",           V::Boolean, u"",  0,        0,    0,            true,  true,  502},
    {V::ShowTrayIcon,                 u"Alarms",          u"ShowTrayIcon",                 V::Boolean, u"",  1,        0,    0,            true,  true,  525},
    {V::OverviewInboundGroup,         u"Overview",        u"InboundGroup",                 V::Colour,  u"",  16744703, 0,    kMaxColour,   true,  true,  700},
    {V::OverviewExternalNumber,       u"Overview",        u"ExternalNumber",               V::Colour,  u"",  8421440,  0,    kMaxColour,   true,  true,  701},
    {V::OverviewProject,              u"Overview",        u"Project",                      V::Colour,  u"",  8454016,  0,    kMaxColour,   true,  true,  702},
    {V::OverviewAgent,                u"Overview",        u"Agent",                        V::Colour,  u"",  8454143,  0,    kMaxColour,   true,  true,  703},
    {V::OverviewLocation,             u"Overview",        u"Location",                     V::Colour,  u"",  33023,    0,    kMaxColour,   true,  true,  704},
    {V::OverviewExit,                 u"Overview",        u"Exit",                         V::Colour,  u"",  2113791,  0,    kMaxColour,   true,  true,  705},
    {V::QueueChartAvailable,          u"Queue Chart",     u"Available",                    V::Colour,  u"",  49152,    0,    kMaxColour,   true,  true,  750},
    {V::QueueChartPause,              u"Queue Chart",     u"Pause",                        V::Colour,  u"",  65535,    0,    kMaxColour,   true,  true,  751},
    {V::QueueChartBusy,               u"Queue Chart",     u"Busy",                         V::Colour,  u"",  255,      0,    kMaxColour,   true,  true,  752},
    {V::QueueChartOtherGroup,         u"Queue Chart",     u"Other group",                  V::Colour,  u"",  3381759,  0,    kMaxColour,   true,  true,  753},
    {V::QueueChartOutbound,           u"Queue Chart",     u"Outbound",                     V::Colour,  u"",  16711680, 0,    kMaxColour,   true,  true,  754},
    {V::QueueChartInactive,           u"Queue Chart",     u"Inactive",                     V::Colour,  u"",  12632256, 0,    kMaxColour,   true,  true,  755},
    {V::QueueChartOccupied,           u"Queue Chart",     u"Occupied",                     V::Colour,  u"",  255,      0,    kMaxColour,   true,  true,  756},
    {V::QueueChartEmpty,              u"Queue Chart",     u"Empty",                        V::Colour,  u"",  14803425, 0,    kMaxColour,   true,  true,  757},
    {V::CallbackOption,               u"Settings",        u"CallbackOption",               V::Text,    u"",  0,        0,    0,            true,  false, 0},
    {V::MainDatabase,                 u"Settings",        u"MainDatabase",                 V::Text,    u"",  0,        0,    0,            false, false, 0},
    {V::AppointmentSpan,              u"Settings",        u"AppointmentSpan",              V::Integer, u"",  30,       0,    kMaxInt,      true,  true,  800},
    {V::MailSenderPath,               u"SMTP",            u"MailSenderPath",               V::Text,    u"",  0,        0,    0,            true,  false, 0},
    {V::TestMailAddress,              u"SMTP",            u"TestMailAddress",              V::Text,    u"",  0,        0,    0,            true,  true,  0},
    {V::ShowNTAccount,                u"Settings",        u"ShowNTAccount",                V::Boolean, u"",  1,        0,    0,            true,  false, 0},
    {V::VBScriptEditorPath,           u"Settings",        u"VBScriptEditorPath",           V::Text,    u"c:\\ZT5K\\qel\\VBScriptEditor.exe", 0, 0, 0, true, false, 0},
    // Addresses or host names separated by blanks, commas or semicolons; empty: the loopback addresses and
    // the telephony server's host.
    {V::AgentMonitoringServiceAddresses, u"Settings",     u"AgentMonitoringServiceAddresses", V::Text, u"", 0,      0,    0,            false, false, 0},
    // 0: never closed.
    {V::PasswordFailuresBeforeClose,  u"Settings",        u"PasswordFailuresBeforeClose",  V::Integer, u"",  10,       0,    kMaxInt,      false, false, 0},
    // The socket base's limits (infra/sockets/socketsettings.h, with the same defaults), read at the start
    // by GetCheckedInt; 0 switches a cap, the budget, the run of refused lines and the beacon's rate off.
    {V::MaxLineLengthBeforeLogon,     u"Settings",        u"MaxLineLengthBeforeLogon",     V::Integer, u"",  8192,      0,   kMaxInt,      false, false, 0},
    {V::MaxLineLength,                u"Settings",        u"MaxLineLength",                V::Integer, u"",  16777216,  0,   kMaxInt,      false, false, 0},
    {V::MaxBlockLength,               u"Settings",        u"MaxBlockLength",               V::Integer, u"",  268435456, 0,   kMaxInt,      false, false, 0},
    {V::LoggedRefusedLines,           u"Settings",        u"LoggedRefusedLines",           V::Integer, u"",  10,        0,   kMaxInt,      false, false, 0},
    {V::MaxRefusedLinesInRow,         u"Settings",        u"MaxRefusedLinesInRow",         V::Integer, u"",  100,       0,   kMaxInt,      false, false, 0},
    {V::MaxConnectionsPerListener,    u"Settings",        u"MaxConnectionsPerListener",    V::Integer, u"",  2000,      0,   kMaxInt,      false, false, 0},
    {V::MaxConnectionsPerAddress,     u"Settings",        u"MaxConnectionsPerAddress",     V::Integer, u"",  512,       0,   kMaxInt,      false, false, 0},
    {V::MaxSendQueueLength,           u"Settings",        u"MaxSendQueueLength",           V::Integer, u"",  285212672, 0,   kMaxInt,      false, false, 0},
    {V::SendQueueBudget,              u"Settings",        u"SendQueueBudget",              V::Integer, u"",  536870912, 0,   kMaxInt,      false, false, 0},
    {V::BeaconRequestsPerSecond,      u"Settings",        u"BeaconRequestsPerSecond",      V::Integer, u"",  5,         0,   kMaxInt,      false, false, 0},
};
// clang-format on
static_assert(_countof(s_values) == CIniFile::ValueCount);

// The position in this list is the index that GetOverviewColour and SetOverviewColour take, from 0
// for the inbound group to 5 for the exit. Moving an entry changes which colour a caller's index
// means; the order of EValue has no part in it.
const CIniFile::EValue s_overviewColours[] = {V::OverviewInboundGroup, V::OverviewExternalNumber, V::OverviewProject,
                                              V::OverviewAgent,        V::OverviewLocation,       V::OverviewExit};
// Indexes 0 to 7 of the queue chart's colours, under the same rule: new entries belong at the end,
// or the existing indexes shift.
const CIniFile::EValue s_queueChartColours[] = {V::QueueChartAvailable,  V::QueueChartPause,    V::QueueChartBusy,
                                                V::QueueChartOtherGroup, V::QueueChartOutbound, V::QueueChartInactive,
                                                V::QueueChartOccupied,   V::QueueChartEmpty};

// A colour of a list by its index; an index outside the list reads as 0 and writes nothing.
template <size_t N>
DWORD GetColour(const CIniFile::EValue (&arrColours)[N], int nIndex)
{
    // N comes from the array, so the accepted range grows with the list. Index 2 of the overview
    // list leads to OverviewProject, which is 8454016 by default; index 6 gives 0. As 0 is also
    // black, the result does not tell a bad index from a stored black.
    return nIndex >= 0 && static_cast<size_t>(nIndex) < N ? static_cast<DWORD>(CIniFile::GetInt(arrColours[nIndex])) : 0;
}

// False stands for an index outside the list as well as for a write that SetInt refuses or that
// fails. The index is tested before the array is touched, because && stops at the first false.
template <size_t N>
bool SetColour(const CIniFile::EValue (&arrColours)[N], int nIndex, DWORD dwColour)
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) < N && CIniFile::SetInt(arrColours[nIndex], static_cast<LONG>(dwColour));
}

// Counts everything but Text as a number, so Boolean and Colour rows pass too. A type added to
// EType would count as a number here unless it is excluded.
bool IsNumber(CIniFile::EType nType)
{
    return nType != CIniFile::Text;
}

}  // namespace

CIniFile::~CIniFile() = default;

const CIniFile::CValueInfo& CIniFile::GetInfo(EValue nValue)
{
    // The size check below the table finds a missing row but not two swapped ones; comparing the
    // row's own nValue finds those. ValueCount is the number of rows and no setting, so it must
    // not be passed.
    ASSERT(nValue >= 0 && nValue < ValueCount && s_values[nValue].nValue == nValue);
    return s_values[nValue];
}

// Gives the text of a Text row, and an empty string for rows of other types, whose numbers are not
// turned into text.
CString CIniFile::GetText(EValue nValue)
{
    const CValueInfo& info = GetInfo(nValue);
    if (info.nType != Text) return CString();
    if (nValue == LatestInstalledSetup) {
        // The installation's value: the machine's part only, never written.
        CString strValue;
        // The user's part is not asked, so an entry there cannot hide the installed value. If the
        // machine's part has none, the row's default "0" is returned.
        return RegQueryString(MachineRoot, info.pszSection, info.pszName, strValue) ? strValue : CString(info.pszDefault);
    }
    // The row decides about writing back: bWriteBack is false for MainDatabase, for example, and
    // true for LogFile.
    return GetSettingString(info.pszSection, info.pszName, info.pszDefault, info.bWriteBack);
}

// Serves Integer, Boolean and Colour rows. Text rows give 0, which is also a valid number for many
// settings, so the caller has to know the type.
LONG CIniFile::GetInt(EValue nValue)
{
    const CValueInfo& info = GetInfo(nValue);
    if (info.nType == Text) return 0;
    // The default is kept as a number in the table and turned into a flag here:
    // MonitoringApiLocalOnly has 1, so it reads as true and comes back as 1 when nothing is
    // stored.
    if (info.nType == Boolean) return GetSettingBool(info.pszSection, info.pszName, info.nDefault != 0, info.bWriteBack) ? 1 : 0;
    // Colours take this way as well, with 0 to kMaxColour as their range. The limits go along with
    // the default: QueueChartRefreshRate passes 1000, 100 and 10000000.
    return GetSettingInt(info.pszSection, info.pszName, info.nDefault, info.nMinimum, info.nMaximum, info.bWriteBack);
}

// Reads an Integer row strictly: a stored value of the wrong type or outside the range is answered
// with the default and a warning, not adjusted. It calls no writing function, so the profile stays
// as it is.
LONG CIniFile::GetCheckedInt(EValue nValue, CString& strWarning)
{
    const CValueInfo& info = GetInfo(nValue);
    // Emptied before anything else, so that afterwards a text in strWarning means a refused value,
    // and no text from an earlier call can be mistaken for one.
    strWarning.Empty();
    // Boolean, Colour and Text rows are not looked up at all: they give their default without a
    // warning.
    if (info.nType != Integer) return info.nDefault;
    CString strKey = GetKeyPath();
    // LanguageId has no section, and its value lies directly under the key path; adding the
    // backslash anyway would leave the path with an empty last part.
    if (*info.pszSection) strKey += CString(u"\\") + info.pszSection;
    // The user's part goes before the machine's, and the first one that holds the value decides.
    // Only an absent value leads on to the next.
    for (ERoot nRoot : {UserRoot, MachineRoot}) {
        CProfileValue value;
        if (!RegQueryValueAt(nRoot, strKey, info.pszName, value)) continue;
        DWORD dwNumber = 0;
        // Only a stored number: the registry's reading of a short text as one would make "5" 53.
        if (value.m_dwType == REG_DWORD && NumberOf(value, dwNumber)) {
            // A stored number above 2147483647 cannot get through: whatever the cast makes of it
            // lies outside the range, since no Integer row has a minimum below 0 or a maximum
            // above kMaxInt.
            const LONG nNumber = static_cast<LONG>(dwNumber);
            if (nNumber >= info.nMinimum && nNumber <= info.nMaximum) return nNumber;
        }
        // Names the profile file of the part where the value was found, so the reader knows which
        // of the two to correct.
        strWarning.Format(u"%s\\%s in the profile '%s' is not a number from %ld to %ld (dword:): the default %ld holds",
                          info.pszSection, info.pszName, GetProfileFile(nRoot).GetString(), info.nMinimum, info.nMaximum,
                          info.nDefault);
        // Ends the search at the refused value: with 70000 in the user's part for a row that
        // allows 10000, a valid 200 in the machine's part is not used, and the default holds.
        return info.nDefault;
    }
    // Neither part has the value. That is the normal case for a setting nobody changed, so
    // strWarning stays empty.
    return info.nDefault;
}

// Stricter than GetInt: only Boolean rows are read, and an Integer row gives false even when its
// number is not 0.
bool CIniFile::GetBool(EValue nValue)
{
    const CValueInfo& info = GetInfo(nValue);
    if (info.nType != Boolean) return false;
    return GetSettingBool(info.pszSection, info.pszName, info.nDefault != 0, info.bWriteBack);
}

bool CIniFile::SetText(EValue nValue, const CString& strValue)
{
    const CValueInfo& info = GetInfo(nValue);
    // bSetter is separate from bWriteBack: MailSenderPath has write-back but no setter, so it is
    // refused here, while LogFile has both and can be set.
    if (!info.bSetter || info.nType != Text) return false;
    return SetSettingString(info.pszSection, info.pszName, strValue);
}

// Counterpart of GetInt for the same three types. The result is false without any write when the
// row has no setter, as with QueueChartRefreshRate, or holds text.
bool CIniFile::SetInt(EValue nValue, LONG nNumber)
{
    const CValueInfo& info = GetInfo(nValue);
    if (!info.bSetter || !IsNumber(info.nType)) return false;
    // Any number but 0 is stored as true, so a 5 written here is read back by GetInt as 1.
    if (info.nType == Boolean) return SetSettingBool(info.pszSection, info.pszName, nNumber != 0);
    // The row's minimum and maximum are not passed along here; they take part when the value is
    // read.
    return SetSettingInt(info.pszSection, info.pszName, nNumber);
}

bool CIniFile::SetBool(EValue nValue, bool bFlag)
{
    const CValueInfo& info = GetInfo(nValue);
    // Integer and Colour rows are refused even if they have a setter; their numbers go through
    // SetInt.
    if (!info.bSetter || info.nType != Boolean) return false;
    return SetSettingBool(info.pszSection, info.pszName, bFlag);
}

DWORD CIniFile::GetOverviewColour(int nIndex)
{
    return GetColour(s_overviewColours, nIndex);
}

bool CIniFile::SetOverviewColour(int nIndex, DWORD dwColour)
{
    // The overview colours all have a setter in the table, so an index from 0 to 5 reaches the
    // write; any other gives false.
    return SetColour(s_overviewColours, nIndex, dwColour);
}

DWORD CIniFile::GetQueueChartColour(int nIndex)
{
    return GetColour(s_queueChartColours, nIndex);
}

bool CIniFile::SetQueueChartColour(int nIndex, DWORD dwColour)
{
    return SetColour(s_queueChartColours, nIndex, dwColour);
}

bool CIniFile::RegisterScriptFileType()
{
    return true;
}
