// CIniFile: typed access to the server's own values in its profile: log paths and debug level, the
// monitoring endpoint, the configuration-database connection, the last installed setup, the peers it
// trusts (the addresses agent-monitoring services may connect from, the failed password checks after
// which a client connection is closed), what a peer's connection may cost (docs/formats.md, "Connection
// limits"), and the
// administration window's view and colour preferences (several of them taken over once into user
// settings, the table's user-setting column). One table gives every value its section, name, type,
// default, range, write-back and whether the program writes it.
#pragma once

#include <cstddef>

#include "infra/ini/inifilebase.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CIniFile : public CIniFileBase {
public:
    ~CIniFile() override;

    enum EType { Text, Integer, Boolean, Colour };
    enum EValue {
        LatestInstalledSetup,
        LanguageId,
        LocationId,
        LogFile,
        DebugFile,
        DebugLevel,
        MonitoringApiPort,
        MonitoringApiLocalOnly,
        VisualiseDataMaxNrInterviews,
        QueueChartRefreshRate,
        CallViewRefreshRate,
        ProfileId,
        AlarmsViewTop,
        AlarmsViewLimit,
        RecordingsViewTop,
        RecordingsViewLimit,
        MessagesViewTop,
        MessagesViewLimit,
        MDISnapActive,
        MDISnapWidth,
        MDISnapOnByDefault,
        ShowTrayIcon,
        OverviewInboundGroup,
        OverviewExternalNumber,
        OverviewProject,
        OverviewAgent,
        OverviewLocation,
        OverviewExit,
        QueueChartAvailable,
        QueueChartPause,
        QueueChartBusy,
        QueueChartOtherGroup,
        QueueChartOutbound,
        QueueChartInactive,
        QueueChartOccupied,
        QueueChartEmpty,
        CallbackOption,
        MainDatabase,
        AppointmentSpan,
        MailSenderPath,
        TestMailAddress,
        ShowNTAccount,
        VBScriptEditorPath,
        AgentMonitoringServiceAddresses,
        PasswordFailuresBeforeClose,
        MaxLineLengthBeforeLogon,
        MaxLineLength,
        MaxBlockLength,
        LoggedRefusedLines,
        MaxRefusedLinesInRow,
        MaxConnectionsPerListener,
        MaxConnectionsPerAddress,
        MaxSendQueueLength,
        SendQueueBudget,
        BeaconRequestsPerSecond,
        ValueCount
    };

    struct CValueInfo {
        EValue nValue;
        LPCTSTR pszSection;  // "" for the profile key itself
        LPCTSTR pszName;
        EType nType;
        LPCTSTR pszDefault;  // texts
        LONG nDefault;       // numbers, booleans and colours
        LONG nMinimum;
        LONG nMaximum;
        bool bWriteBack;
        bool bSetter;
        int nUserSetting;  // the user setting that takes the value over; 0 for none
    };
    static const CValueInfo& GetInfo(EValue nValue);

    // The getter of a value of that type (a boolean or colour read as an integer gives its number); a
    // mismatched type gives the default of the asked type.
    static CString GetText(EValue nValue);
    static LONG GetInt(EValue nValue);
    static bool GetBool(EValue nValue);
    // A number whose every value counts (0 among them, often "off"): a stored value that is no number
    // (dword:) or lies outside the value's range gives the default, with the text that says so in
    // strWarning; no stored value gives the default without one.
    static LONG GetCheckedInt(EValue nValue, CString& strWarning);
    // False for a value the program does not write, or when the write fails.
    static bool SetText(EValue nValue, const CString& strValue);
    static bool SetInt(EValue nValue, LONG nNumber);
    static bool SetBool(EValue nValue, bool bFlag);

    // Colours by index: Overview 0 InboundGroup to 5 Exit; Queue Chart 0 Available to 7 Empty. An index
    // outside them reads as 0 and writes nothing.
    static DWORD GetOverviewColour(int nIndex);
    static bool SetOverviewColour(int nIndex, DWORD dwColour);
    static DWORD GetQueueChartColour(int nIndex);
    static bool SetQueueChartColour(int nIndex, DWORD dwColour);

    // No shell file-type registry exists here; true, as the registration is in every case.
    static bool RegisterScriptFileType();
};
