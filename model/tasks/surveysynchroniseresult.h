// CSurveySynchroniseResult: the outcome of one transfer of survey data (an import from a survey file, an
// export into one, an export by the export service). It travels from the worker that did the transfer to
// the main thread, and between processes and to supervisors as its property-list text.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CSurveySynchroniseResult {
public:
    // Result codes 0 (success) to 12 are known; 3 also stands for a result no transfer filled, 4 for a
    // failure with a fixed message.
    static constexpr int RESULT_SUCCESS = 0;
    static constexpr int RESULT_NOT_FILLED = 3;
    static constexpr int RESULT_FIXED_FAILURE = 4;
    static constexpr int RESULT_LAST = 12;

    // Starts at the current UTC time, result code 3.
    CSurveySynchroniseResult();
    CSurveySynchroniseResult(const CSurveySynchroniseResult& other) = default;
    CSurveySynchroniseResult& operator=(const CSurveySynchroniseResult& other) = default;
    virtual ~CSurveySynchroniseResult();

    // "SID", "RES", "ERR" and "OUT" (each only when not empty), "NRC", "STT", "TIM", "INT", "ANO". The
    // requester is not part of the text.
    CString ToString() const;
    // False, the result unchanged, for a text without "SID"; absent keys read as 0, empty or false.
    bool FromString(const CString& strText);
    // The message for the user, of the export or the import; false for an unknown result code (the
    // failure message all the same).
    bool GetMessageText(CString& strText, bool bExport) const;

    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG n) { m_nSurveyId = n; }
    int GetResultCode() const { return m_nResultCode; }
    void SetResultCode(int n) { m_nResultCode = n; }
    const CString& GetErrorText() const { return m_strErrorText; }
    void SetErrorText(const CString& str) { m_strErrorText = str; }
    // The survey file of an import, the export file of the export service.
    const CString& GetOutputText() const { return m_strOutputText; }
    void SetOutputText(const CString& str) { m_strOutputText = str; }
    LONG GetRecordCount() const { return m_nRecordCount; }
    void SetRecordCount(LONG n) { m_nRecordCount = n; }
    // The supervisor who asked, -3 the local administration, -1 nobody.
    LONG GetRequester() const { return m_nRequester; }
    void SetRequester(LONG n) { m_nRequester = n; }
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    void SetStartTime(const COleDateTime& odt) { m_odtStartTime = odt; }
    // Milliseconds from the command-line tool, whole seconds from the export service.
    LONG GetDuration() const { return m_nDuration; }
    void SetDuration(LONG n) { m_nDuration = n; }
    // Set on an import whose result the administration shows no message for.
    bool GetIntFlag() const { return m_bIntFlag; }
    void SetIntFlag(bool b) { m_bIntFlag = b; }
    // The export service's anonymized flag, passed on as it came.
    bool GetAnoFlag() const { return m_bAnoFlag; }
    void SetAnoFlag(bool b) { m_bAnoFlag = b; }

private:
    LONG m_nSurveyId = -1;
    int m_nResultCode = RESULT_NOT_FILLED;
    CString m_strErrorText;
    CString m_strOutputText;
    LONG m_nRecordCount = 0;
    LONG m_nRequester = -1;
    COleDateTime m_odtStartTime;
    LONG m_nDuration = 0;
    bool m_bIntFlag = false;
    bool m_bAnoFlag = false;
};
