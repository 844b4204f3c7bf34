// Records the statistics writer stores that no other area builds: an interview session, a supervisor
// action, a sent mail and its bounce, and the results of the recording-processing reads.
#pragma once

#include <memory>
#include <set>

#include "platform/cstring.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CRecording;

// One interview session: a row of [Statistic_AgentInterviewSession].
struct CStatInterview {
    LONG m_nTaskId = 0;
    GUID m_guidInterview{};
    COleDateTime m_odtReceived;
    COleDateTime m_odtEnd;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nUTCOffsetRespondent = 0;
    LONG m_nDuration = 0;
    LONG m_nAgentId = 0;
    LONG m_nResult = 0;
    LONG m_nSubResult = 0;
    LONG m_nSource = 0;
    LONG m_nCallId = 0;
    CString m_strDeviceId;
};

// One supervisor action: a row of [Statistic_SupervisorActions].
struct CStatSupervisorAction {
    LONG m_nSupervisorId = 0;
    LONG m_nSource = 0;
    LONG m_nSourceId = 0;
    LONG m_nObjectType = 0;
    LONG m_nObjectId = 0;
    COleDateTime m_odtTimeUTC;
    LONG m_nAction = 0;
    // XML text.
    CString m_strActionData;
};

// A sent mail: the columns of [Statistic_Mail] in their order.
struct CStatMailEntry {
    CString m_strEmailAddress;
    LONG m_nSurveyId = 0;
    LONG m_nListId = 0;
    // 0 when the type is -3.
    LONG m_nContactId = 0;
    LONG m_nType = 0;
    COleDateTime m_odtTime;
    CString m_strSmtpUsed;
    CString m_strSender;
    CString m_strSubject;
    CString m_strMailResult;
    COleDateTime m_odtBouncedTime;
    CString m_strBouncedReason;
    CString m_strBouncedMail;
    CString m_strCc;
    CString m_strBcc;
    CString m_strReplyTo;
};

// The bounce of a sent mail.
struct CStatMailUpdate {
    LONG m_nSurveyId = 0;
    LONG m_nContactId = 0;
    LONG m_nType = 0;
    COleDateTime m_odtBouncedTime;
    CString m_strBouncedReason;
    CString m_strBouncedMail;
};

// A recording a speech job instance still has to process, with the technologies already done for it.
struct CStatRecordingToProcess {
    std::shared_ptr<CRecording> m_pRecording;
    std::set<int> m_setTechnologiesDone;
};

// One segment of a recorded call.
struct CStatRecordingSegment {
    LONG m_nType = 0;
    CString m_strName;
    COleDateTime m_odtStart;
    COleDateTime m_odtEnd;
};
