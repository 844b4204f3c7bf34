// The thread messages of the statistics writer (CStatDBThread), WM_USER+1 to WM_USER+68. The ids 1040,
// 1047, 1048 and 1074 are unused. Posters build the records a message carries on the heap and give
// them up when the post succeeds; the handler frees them or hands them on, whatever the outcome.
#pragma once

#include "platform/types.h"

// WM_USER is 1024, so this first id is WM_USER+1. WM_STAT_FIRST takes its value from here, and an
// id below it would lie outside the writer's band. Each number is written out, so adding or
// removing a message shifts no other.
inline constexpr UINT WM_STAT_DELETE_CALL = 1025;
inline constexpr UINT WM_STAT_SAVE_CALL_STAT = 1026;
inline constexpr UINT WM_STAT_SAVE_AGENT_STAT = 1027;
inline constexpr UINT WM_STAT_SAVE_INBOUND_GROUP_STAT = 1028;
inline constexpr UINT WM_STAT_SAVE_LOCATION_STAT = 1029;
inline constexpr UINT WM_STAT_SAVE_PROJECT_STAT = 1030;
inline constexpr UINT WM_STAT_SAVE_NUMBER_STAT = 1031;
inline constexpr UINT WM_STAT_SAVE_TRANSFER_STAT = 1032;
inline constexpr UINT WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME = 1033;
inline constexpr UINT WM_STAT_SAVE_TRANSFER_MC_STAT = 1034;
inline constexpr UINT WM_STAT_SAVE_ROUTE_STAT = 1035;
// The last of the call messages, 1025 to 1036, which have a handler function of their own,
// HandleCallStatMessage.
inline constexpr UINT WM_STAT_SAVE_OUTBOUND_GROUP_STAT = 1036;
inline constexpr UINT WM_STAT_SAVE_PAUSE_STAT = 1037;
inline constexpr UINT WM_STAT_SAVE_SESSION = 1038;
inline constexpr UINT WM_STAT_SAVE_ALARM = 1039;
inline constexpr UINT WM_STAT_SAVE_SESSION_SUPERVISOR = 1041;
inline constexpr UINT WM_STAT_GET_ALARM_LIST = 1042;
inline constexpr UINT WM_STAT_GET_RECORDING_LIST = 1043;
inline constexpr UINT WM_STAT_SAVE_RECORDING = 1044;
inline constexpr UINT WM_STAT_SAVE_KEY_IN_STAT = 1045;
inline constexpr UINT WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP = 1046;
inline constexpr UINT WM_STAT_SAVE_WEB_INTERVIEW_STAT = 1049;
// A message separate from WM_STAT_SAVE_RECORDING (1044); the id in the name keeps the two apart.
inline constexpr UINT WM_STAT_SAVE_RECORDING_1050 = 1050;
inline constexpr UINT WM_STAT_SAVE_MESSAGE_STAT = 1051;
inline constexpr UINT WM_STAT_GET_MESSAGE_LIST = 1052;
inline constexpr UINT WM_STAT_GET_MESSAGE = 1053;
inline constexpr UINT WM_STAT_SET_MESSAGE_READ = 1054;
inline constexpr UINT WM_STAT_SAVE_SESSION_API = 1055;
inline constexpr UINT WM_STAT_DELETE_MESSAGES = 1056;
inline constexpr UINT WM_STAT_SAVE_CODING_STAT = 1057;
inline constexpr UINT WM_STAT_GET_CODING_SESSIONS = 1058;
inline constexpr UINT WM_STAT_GET_CODING_COMMANDS = 1059;
inline constexpr UINT WM_STAT_GET_CODING_AGENTS = 1060;
inline constexpr UINT WM_STAT_UPDATE_TASK_RESULT = 1061;
// The thread's start-up message: the constructor hands it to the base class, and OnThreadMessage
// takes it before DispatchStatMessage sees it. If it is still queued when the thread ends, it is
// skipped, as there is no record to save.
inline constexpr UINT WM_STAT_INITIALIZE = 1062;
inline constexpr UINT WM_STAT_SAVE_SEE_IN_STAT = 1063;
inline constexpr UINT WM_STAT_SAVE_LISTEN_IN_STAT = 1064;
inline constexpr UINT WM_STAT_FIND_CALLS = 1065;
inline constexpr UINT WM_STAT_GET_CALL_DETAILS = 1066;
inline constexpr UINT WM_STAT_SAVE_PREDICTIVE_STAT = 1067;
inline constexpr UINT WM_STAT_GET_PREDICTIVE_STATS = 1068;
inline constexpr UINT WM_STAT_GET_OUTBOUND_STATS = 1069;
inline constexpr UINT WM_STAT_SAVE_STAT_INTERVIEW = 1070;
inline constexpr UINT WM_STAT_RECREATE_STORED_PROCEDURES = 1071;
// Sent rather than posted, so its sender waits for the answer. OnMessageDropped leaves it
// unwritten, because the sender keeps the alarm when the thread ends first; WM_STAT_SAVE_ALARM
// (1039) has no such exception there.
inline constexpr UINT WM_STAT_SAVE_ALARM_1072 = 1072;
inline constexpr UINT WM_STAT_SAVE_ANNOTATION = 1073;
inline constexpr UINT WM_STAT_EXECUTE_QUERY = 1075;
inline constexpr UINT WM_STAT_FIND_LAST_JOB_INSTANCES = 1076;
inline constexpr UINT WM_STAT_SAVE_STAT_SUPERVISOR_ACTION = 1077;
inline constexpr UINT WM_STAT_SAVE_STAT_APPOINTMENT = 1078;
inline constexpr UINT WM_STAT_SAVE_SURVEY_FEEDBACK = 1079;
inline constexpr UINT WM_STAT_FIND_SURVEY_FEEDBACK = 1080;
inline constexpr UINT WM_STAT_GET_SURVEY_FEEDBACK_FILE = 1081;
inline constexpr UINT WM_STAT_SAVE_JOB_SCHEDULE_STATE = 1082;
inline constexpr UINT WM_STAT_LOAD_JOB_SCHEDULE_STATES = 1083;
inline constexpr UINT WM_STAT_SAVE_RTP_STREAM_REQUEST_RESULTS = 1084;
inline constexpr UINT WM_STAT_DELETE_RECORDING = 1085;
inline constexpr UINT WM_STAT_SAVE_STAT_APPOINTMENT_1086 = 1086;
inline constexpr UINT WM_STAT_RESUME_SPEECH_JOB_INSTANCES = 1087;
inline constexpr UINT WM_STAT_GET_RECORDINGS_TO_PROCESS = 1088;
inline constexpr UINT WM_STAT_GET_RECORDING_SEGMENTS_FOR_CALL = 1089;
inline constexpr UINT WM_STAT_SET_RECORDINGS_TO_ABORTED_FOR_JOB_INSTANCE_AND_TECHNOLOGY = 1090;
inline constexpr UINT WM_STAT_SAVE_EMAIL_ENTRY = 1091;
// The end of the band, WM_USER+68. An id added after it must also become the value of
// WM_STAT_LAST.
inline constexpr UINT WM_STAT_UPDATE_EMAIL_ENTRY = 1092;

// The first and last id of the writer's message band.
inline constexpr UINT WM_STAT_FIRST = WM_STAT_DELETE_CALL;
// Inclusive, like WM_STAT_FIRST: PreTranslateMessage compares with both ends and restarts the idle
// countdown for each id between them, the unused ones too. WM_TIMER and WM_QUIT have numbers below
// WM_USER, so the thread's own timers do not prolong its life.
inline constexpr UINT WM_STAT_LAST = WM_STAT_UPDATE_EMAIL_ENTRY;
