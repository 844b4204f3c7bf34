// IVocatraLinkHost: what the telephony server's command link (CVocatraSocketThread) asks of the
// application: settings, message texts, the reconnect, and the events of the telephony server.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "server/telephony/vocatraevents.h"

class CContact;
struct CPredictiveContactEntry;

class IVocatraLinkHost : public IVocatraEventHost {
public:
    virtual ~IVocatraLinkHost() = default;
    virtual CString GetVocatraHost() = 0;  // general text setting 100
    virtual UINT GetVocatraPort() = 0;     // general setting 101
    virtual LONG GetQelId() = 0;           // general setting 7
    virtual CString GetDatabaseIdentity() = 0;
    virtual LONG GetMaxStatisticsCallId() = 0;
    virtual LONG GetMaxStatisticsSessionId() = 0;
    virtual LONG GetMaxStatisticsSupervisorSessionId() = 0;
    virtual DWORD GetSlowProcessingWarningTime() = 0;  // general setting 23, milliseconds
    virtual CString GetMessageText(UINT nId) = 0;
    virtual void ReportErrorId(UINT nId) = 0;
    // The command socket closed: the application reconnects (main-thread message 1229).
    virtual void OnVocatraSocketClosed() = 0;
    // The "STARTS" reply named the file channel's port.
    virtual void OnFileChannelPort(int /*nPort*/) {}
    // The file channel's settings: general settings 108 and 109 as "hh:mm", the recordings folder
    // (general setting 36, expanded).
    virtual CString GetFileChannelStartTime() { return u"00:00"; }
    virtual CString GetFileChannelEndTime() { return u"23:59"; }
    virtual CString GetRecordingsFolder() = 0;
    // The program that converts a recording to another WAV format, found through the search path.
    virtual CString GetAudioConverter() { return u"ffmpeg"; }
    // What a predictive batch carries of the application: its copy of general setting 24, and per contact
    // the text of its category and its recording file.
    virtual LONG GetPredictiveDiallingValue() { return 30; }
    virtual void DescribePredictiveContact(LONG /*nGroupId*/, const CContact& /*contact*/,
                                           CPredictiveContactEntry& /*entry*/)
    {
    }
};
