// The supervisor-console lines the server sends through a supervisor's agent: per line the sender's name,
// the format, which connection carries it and whether its texts are escaped. One table, so that a line's
// form is written once and can be checked against the protocol as a whole.
#pragma once

#include <cstddef>

#include "platform/types.h"

enum class EConsoleConnection {
    Console,        // the console connection
    DataOrConsole,  // the console's data channel when it has one, else the console
};

enum class EConsoleLine {
    AgentUpdate, OutboundGroupUpdate, InboundGroupUpdate, CapiGroupUpdate, CodingGroupUpdate, InboundNumberUpdate,
    EmailBoxUpdate, ContactListUpdate, ProjectUpdate, RouteUpdate, RightsProfileUpdate, SkillUpdate, SlaUpdate,
    ReportUpdate, TimeZoneSetUpdate, WebConnectionUpdate, TaskObjectUpdate, LocationUpdate, PauseUpdate,
    PredefinedMessageUpdate, BlacklistUpdate, GeneralSettingUpdate, RecordingUpdate, WorkspaceUpdate, ModuleUpdate,
    ReportFieldTypeUpdate, JobLinkUpdate, JobScheduleUpdate, ConnectionConfigurationUpdate, JobUpdate,
    DefaultAgent, DefaultOutboundGroup, DefaultInboundGroup, DefaultCapiGroup, DefaultCodingGroup,
    DefaultInboundNumber, DefaultEmailBox, DefaultContactList, DefaultProject, DefaultRoute, DefaultRightsProfile,
    DefaultSkill, DefaultSla, DefaultReport, DefaultTimeZoneSet, DefaultWebConnection, DefaultSurveyTask,
    DefaultVBScriptTask, DefaultVxScriptTask,
    CallResultTemplates, MailingOptions, ObjectNames,
    FullReloadStart, FullReloadEnd, LocationsReloadStart, LocationsReloadEnd, ProjectsReloadStart, ProjectsReloadEnd,
    GeneralAlarms, GeneralPauses,
    LogonResult, AgentState, TaskState, ListState, ListInfo, SlaValues, InboundGroupEvent, NoRights, PermissionError,
    LockRequestResult, MailingCheck, NextCallStats, NextCallStatArrays, TextLine,
    FoundCalls, FoundContacts, FoundOutboundStats, UpdateOutboundStats, CallHistory, FoundInterviews, Interview,
    SurveyUnlock, SurveyMonitorData, WebLog, CallDetails, ListStatistics, VxScriptInterview, VxScriptInterviewNone,
    FileContent, CallRecordingFile,
    QuotaTree, QuotaUpdate, QuotaUpdateResult, QuotaListRequest, QuotaListEntry, QuotaListNote, QuotaAvailability,
    ListenInParameters, ListenInPrivate, ListenInStop, ListenInAgentResult, ListenInResult, RecordingError,
    RecordingResult,
    MessageList, MessageState, MessageUpdate, TestMailResult, MessageSend,
    ReportRunResult, ReportMonitorEntry, ReportMonitorEnd, ReportFollowUp, ReportChangeFile,
    TaskPackageResult, PackageImportResult, TaskExportResult, TaskImportResult, ListExportResult, SurveyRelease,
    WebInterview, WebInterviewEnd, WebPanelConfig, WebPanelList, WebPanelAdd, WebPanelChangeId, WebPanelRemove,
    WebPanelSwitch,
    Count
};

struct CConsoleLine {
    EConsoleLine nLine;
    LPCTSTR pszSender;
    LPCTSTR pszFormat;  // ends with the carriage return
    EConsoleConnection nConnection;
    bool bEscaped;      // the texts go out escaped as socket arguments
};

const CConsoleLine& GetConsoleLine(EConsoleLine nLine);
// The whole table, in the order of EConsoleLine.
const CConsoleLine* GetConsoleLines(size_t& nCount);
