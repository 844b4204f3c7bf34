// The one-time take-over of the values an older installation kept in its profile into the general
// settings (CQelApp::MigrateLegacyRegistrySettings).
#include "model/core/storedpassword.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"

namespace {

enum EType { B, I, T };
// How a value becomes its setting's.
enum EConversion {
    Plain,
    // Whole-number division: 2500 becomes 2 and 999 becomes 0.
    DivideBy1000,
    TimesThirty,
    PlusOne,
    // Used for the API port: setting 180 gets the port and 181 gets 0, which
    // CListenSocketThread::CreateListener turns down as a port, so the second API listener does
    // not open.
    AndZeroBeside,   // the second target is set to 0
    Encrypted,       // a password, stored in its encrypted form
    HoursAndMinutes  // hours of this value times 60 plus the minutes of Settings\GroupIntervalMinutes
};

// One row per conversion, not per old value: ListSortDelay has three rows, so 5000 is stored as 5
// in setting 24, as 150000 in 25 and unchanged in 501.
struct CLegacyValue {
    LPCTSTR pszSection;
    LPCTSTR pszName;
    EType nType;
    int nTarget;
    int nSecondTarget;  // 0 for none
    EConversion nConversion;
};

// In the order of migration.
const CLegacyValue s_values[] = {
    {u"Settings", u"IsCheckVxWatch", B, 80, 0, Plain},
    {u"Settings", u"FindNumberMaxResults", I, 2, 0, Plain},
    {u"Settings", u"IsKeepAgentUnEncryptedPasswords", B, 8, 0, Plain},
    {u"Settings", u"IsInbound", B, 81, 0, Plain},
    {u"Settings", u"IsOutbound", B, 82, 0, Plain},
    {u"Settings", u"IsCapi", B, 83, 0, Plain},
    {u"Settings", u"IsCoding", B, 84, 0, Plain},
    {u"Settings", u"IsVocatra", B, 85, 0, Plain},
    {u"Settings", u"QelId", I, 7, 0, Plain},
    {u"Settings", u"LogFile", T, 15, 0, Plain},
    {u"Settings", u"DaysOfLogging", I, 16, 0, Plain},
    {u"Settings", u"TimeBetweenAlarmChecks", I, 10, 0, Plain},
    {u"Settings", u"NewObjectDepth", I, 11, 0, Plain},
    {u"Settings", u"HoldAutomaticDial", I, 12, 0, Plain},
    {u"SLA View", u"RefreshRate", I, 13, 0, Plain},
    {u"Settings", u"TimeOut", I, 21, 0, Plain},
    {u"Settings", u"CriticalTimeOut", I, 22, 0, Plain},
    {u"Settings", u"UnresponsiveTimeOut", I, 23, 0, Plain},
    {u"Settings", u"ListSortDelay", I, 24, 0, DivideBy1000},
    {u"Settings", u"ListSortDelay", I, 25, 0, TimesThirty},
    {u"Settings", u"IsAllowListenInParticipation", B, 14, 0, Plain},
    {u"AgentSocket", u"Port", I, 150, 0, Plain},
    {u"AgentSocket", u"PortEncrypted", I, 151, 0, Plain},
    {u"AgentSocket", u"RequestPassword", B, 154, 158, Plain},
    {u"AgentSocket", u"InputTracePath", T, 152, 0, Plain},
    {u"AgentSocket", u"OutputTracePath", T, 153, 0, Plain},
    {u"AgentSocket", u"TimerUpdate", I, 155, 0, Plain},
    {u"CapiAgentSocket", u"Port", I, 160, 0, Plain},
    {u"CapiAgentSocket", u"PortEncrypted", I, 161, 0, Plain},
    {u"CapiAgentSocket", u"InputTracePath", T, 162, 0, Plain},
    {u"CapiAgentSocket", u"OutputTracePath", T, 163, 0, Plain},
    {u"CapiAgentSocket", u"RequestPassword", B, 164, 167, Plain},
    {u"SupervisorSocket", u"Port", I, 110, 0, Plain},
    {u"SupervisorSocket", u"PortEncrypted", I, 111, 0, Plain},
    {u"SupervisorSocket", u"DataPort", I, 112, 0, Plain},
    {u"SupervisorSocket", u"DataPortEncrypted", I, 113, 0, Plain},
    {u"SupervisorSocket", u"InputTracePath", T, 114, 0, Plain},
    {u"SupervisorSocket", u"OutputTracePath", T, 115, 0, Plain},
    {u"SupervisorSocket", u"RequestPassword", B, 116, 123, Plain},
    {u"SupervisorSocket", u"SecsBetweenSurveyUpdate", I, 117, 0, Plain},
    {u"SupervisorSocket", u"SecsBetweenListUpdate", I, 118, 0, Plain},
    {u"SupervisorSocket", u"SecsBetweenAgentUpdate", I, 119, 0, Plain},
    {u"SupervisorSocket", u"Synchronisation", I, 120, 0, Plain},
    {u"KvSocket", u"RemoteHost", T, 100, 0, Plain},
    {u"KvSocket", u"RemotePort", I, 101, 0, Plain},
    {u"KvSocket", u"InputTracePath", T, 102, 0, Plain},
    {u"KvSocket", u"OutputTracePath", T, 103, 0, Plain},
    {u"KvSocket", u"MessageDelay", I, 104, 0, Plain},
    {u"WebSocket", u"Port", I, 170, 0, Plain},
    {u"WebSocket", u"PortEncrypted", I, 171, 0, Plain},
    {u"WebSocket", u"InputTracePath", T, 172, 0, Plain},
    {u"WebSocket", u"OutputTracePath", T, 173, 0, Plain},
    {u"WebSocket", u"InterviewDieAfter", I, 174, 0, Plain},
    {u"WebSocket", u"IsAutoReconnect", B, 175, 0, Plain},
    {u"ApiSocket", u"Port", I, 180, 181, AndZeroBeside},
    {u"ApiSocket", u"InputTracePath", T, 182, 0, Plain},
    {u"ApiSocket", u"OutputTracePath", T, 183, 0, Plain},
    {u"AgentSocket", u"RequestPassword", B, 184, 188, Plain},
    {u"ApiSocket", u"DisconnectMinutes", I, 821, 822, Plain},
    {u"ReportingServiceSocket", u"Port", I, 190, 0, Plain},
    {u"ReportingServiceSocket", u"InputTracePath", T, 192, 0, Plain},
    {u"ReportingServiceSocket", u"OutputTracePath", T, 193, 0, Plain},
    {u"TSPSocket", u"Port", I, 200, 0, Plain},
    {u"Stats", u"IsAgent", B, 301, 0, Plain},
    {u"Stats", u"IsCall", B, 302, 0, Plain},
    {u"Stats", u"IsNumber", B, 303, 0, Plain},
    {u"Stats", u"IsInbound", B, 304, 0, Plain},
    {u"Stats", u"IsLocation", B, 305, 0, Plain},
    {u"Stats", u"IsOutbound", B, 306, 0, Plain},
    {u"Stats", u"IsProject", B, 307, 0, Plain},
    {u"Stats", u"IsRoute", B, 308, 0, Plain},
    {u"Stats", u"IsSession", B, 309, 0, Plain},
    {u"Stats", u"IsSessionSupervisor", B, 310, 0, Plain},
    {u"Stats", u"IsTransfer", B, 311, 0, Plain},
    {u"Stats", u"IsWebInterview", B, 312, 0, Plain},
    {u"Stats", u"IsWebInterviewSession", B, 313, 0, Plain},
    {u"Stats", u"IsWebInterviewEvent", B, 314, 0, Plain},
    {u"Stats", u"IsWebInterviewAllEvents", B, 321, 0, Plain},
    {u"Stats", u"IsPause", B, 315, 0, Plain},
    {u"Stats", u"IsKeyIn", B, 316, 0, Plain},
    {u"Stats", u"IsMessages", B, 317, 0, Plain},
    {u"Stats", u"IntervalBetweenSessionSaves", I, 350, 0, Plain},
    {u"Stats", u"SessionByOutboundTask", B, 351, 0, Plain},
    {u"Settings", u"ResourceCacheSize", I, 403, 0, Plain},
    {u"Settings", u"IsZipSurveyExport", B, 404, 0, Plain},
    {u"Settings", u"SurveyBackupZipLevel", I, 405, 0, Plain},
    {u"WebSocket", u"SecsBetweenquotaToDoUpdate", I, 176, 0, Plain},
    {u"Settings", u"ListSortDelay", I, 501, 0, Plain},
    {u"Settings", u"ListFilePath", T, 503, 0, Plain},
    {u"Settings", u"WriteCallHistory", B, 504, 0, Plain},
    {u"ListDB", u"ListsRunning", T, 505, 0, Plain},
    {u"ListDB", u"IsRestartListsAtStartup", B, 506, 0, Plain},
    {u"SMTP", u"LogFilePath", T, 600, 0, Plain},
    {u"SMTP", u"Address", T, 601, 0, Plain},
    {u"SMTP", u"Port", I, 602, 0, Plain},
    {u"SMTP", u"Username", T, 603, 0, Plain},
    {u"SMTP", u"Password", T, 604, 0, Encrypted},
    {u"SMTP", u"SSL", B, 605, 0, Plain},
    {u"SMTP", u"MaxConnections", I, 606, 0, Plain},
    {u"SMTP", u"MailsPerGroup", I, 607, 0, Plain},
    {u"SMTP", u"GroupIntervalHours", I, 608, 0, HoursAndMinutes},
    {u"SMTP", u"FromAddress", T, 609, 0, Plain},
    {u"SMTP", u"ReplyToAddress", T, 610, 0, Plain},
    {u"SMTP", u"IncludePlainTextAlternative", B, 611, 0, Plain},
    {u"SMTP", u"AddMessageAsAttachment", B, 612, 0, Plain},
    {u"POP3", u"Interval", I, 650, 0, Plain},
    {u"POP3", u"CheckBouncedEmails", B, 651, 0, Plain},
    {u"POP3", u"ReturnPathPrefix", T, 652, 0, Plain},
    {u"POP3", u"ReturnPathSuffix", T, 653, 0, Plain},
    {u"POP3", u"DelUnrMailTrsh", I, 654, 0, Plain},
    {u"POP3", u"Address", T, 655, 0, Plain},
    {u"POP3", u"Port", I, 656, 0, Plain},
    {u"POP3", u"Username", T, 657, 0, Plain},
    {u"POP3", u"Password", T, 658, 0, Encrypted},
    {u"POP3", u"SSL", B, 659, 0, Plain},
    {u"Virtual File System", u"RootPath", T, 70, 0, Plain},
    {u"Virtual File System", u"DefaultListPath", T, 71, 0, Plain},
    {u"Virtual File System", u"DefaultTaskPath", T, 72, 0, Plain},
    {u"AutoUpdater", u"CATI update arguments", T, 701, 0, Plain},
    {u"AutoUpdater", u"CATI update style", I, 702, 0, Plain},
    {u"AutoUpdater", u"TevraFexa update arguments", T, 711, 0, Plain},
    {u"AutoUpdater", u"TevraFexa update style", I, 712, 0, Plain},
    {u"AutoUpdater", u"FexaForCE update path", T, 720, 0, Plain},
    {u"AutoUpdater", u"Supervisor update arguments", T, 731, 0, Plain},
    {u"AutoUpdater", u"Supervisor update style", I, 732, 0, Plain},
    {u"AutoUpdater", u"ReportingService update arguments", T, 741, 0, Plain},
    {u"CallCenter", u"LastCall", I, 17, 0, PlusOne},
};

// The setters leave a setting that holds the value already untouched.
void SetInt(int nId, LONG nValue)
{
    if (CSettings::GetInt(nId) != nValue) CSettings::SetInt(nId, nValue);
}

void SetBool(int nId, bool bValue)
{
    if (CSettings::GetBool(nId) != bValue) CSettings::SetBool(nId, bValue);
}

void SetString(int nId, const CString& strValue)
{
    // For a password both sides are encrypted forms, since MigrateValue encrypts before it calls
    // this.
    if (CSettings::GetString(nId) != strValue) CSettings::SetString(nId, strValue);
}

// Takes over one row. Whatever goes wrong, a missing value, an unreadable one or a failed
// encryption, ends this row without a message, leaves its settings as they are and lets the
// remaining rows go on.
void MigrateValue(const CLegacyValue& value)
{
    const int arrTargets[] = {value.nTarget, value.nSecondTarget};
    switch (value.nType) {
    case B: {
        // A value found but not readable as a number is not taken over.
        bool bValue = false;
        bool bRead = false;
        // Two separate answers: the return value tells whether the value was found, bRead whether
        // it could be read. Without the second test an unreadable value would be stored as false.
        if (!CGeneralSetting::ReadLegacyRegistryBool(value.pszSection, value.pszName, bValue, &bRead) || !bRead) return;
        for (int nId : arrTargets)
            if (nId != 0) SetBool(nId, bValue);
        return;
    }
    case I: {
        LONG nValue = 0;
        bool bRead = false;
        if (!CGeneralSetting::ReadLegacyRegistryInt(value.pszSection, value.pszName, nValue, &bRead) || !bRead) return;
        // Each conversion starts from the profile's number and not from the current setting, so
        // taking the values over again does not add up: a LastCall of 41 gives 42 every time.
        switch (value.nConversion) {
        case DivideBy1000: nValue /= 1000; break;
        case TimesThirty: nValue *= 30; break;
        case PlusOne: nValue += 1; break;
        case HoursAndMinutes: {
            LONG nMinutes = 0;
            // Hours and minutes count only together. If the minutes are missing or unreadable, the
            // hours are dropped too and setting 608 keeps its value, instead of getting an
            // interval that is too short.
            if (!CGeneralSetting::ReadLegacyRegistryInt(u"Settings", u"GroupIntervalMinutes", nMinutes, &bRead) || !bRead) return;
            // 2 hours and 15 minutes become 135.
            nValue = nValue * 60 + nMinutes;
            break;
        }
        // Plain and AndZeroBeside keep the number as read; the latter matters only for the second
        // target below.
        default: break;
        }
        SetInt(value.nTarget, nValue);
        // DisconnectMinutes puts the same number into 821 and 822. With AndZeroBeside the second
        // target is overwritten with 0 even if it held something else.
        if (value.nSecondTarget != 0) SetInt(value.nSecondTarget, value.nConversion == AndZeroBeside ? 0 : nValue);
        return;
    }
    case T: {
        CString strValue;
        // Text needs no parsing, so there is no bRead here: a string that is found is taken as it
        // is.
        if (!CGeneralSetting::ReadLegacyRegistryString(value.pszSection, value.pszName, strValue)) return;
        if (value.nConversion == Encrypted) {
            CString strStored;
            // When encryption fails the row is given up, so the plain password is never written
            // into the setting.
            if (!EncryptString(strValue, strStored)) return;
            strValue = strStored;
        }
        SetString(value.nTarget, strValue);
        return;
    }
    }
}

}  // namespace

// Changes the loaded general settings first and saves the whole list once at the end, so the
// values and the mark that they were taken over go to the database through the same call.
void CQelApp::MigrateLegacyRegistrySettings()
{
    // No two rows write the same setting and no conversion reads one, so the order of the rows
    // does not affect the result.
    for (const CLegacyValue& value : s_values) MigrateValue(value);
    // Set whatever became of the single rows: once this is saved, a value that was skipped as
    // missing or unreadable counts as dealt with. It has to come before the save, or the mark
    // would not be stored with the values.
    CSettings::SetBool(GS_SETTINGS_IMPORTED_FROM_REGISTRY, true);
    // A failed save leaves the mark unset in the database: the next start takes the values over again.
    std::shared_ptr<IQelDb> pDb = CreateConfigDb(true, true);
    // A failure is only logged; this run carries on with the values already in the loaded
    // settings.
    if (!pDb->SaveGeneralSettingList())
        LogError(u"%s: the general settings could not be saved", u"CQelApp::MigrateLegacyRegistrySettings");
}
