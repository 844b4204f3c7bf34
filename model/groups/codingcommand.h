// One coding change to one answer of one interview. The same record is the coding client's input, the
// applied change (with the answer's previous value) and the statistics row of the coding operation.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "tevcmn/statictools.h"

class CCodingCommand : public CObject {
public:
    // Kind of the new value.
    enum EDataType : SHORT { CLOSED = 0, NUMERIC = 1, DATE_TIME = 2, OPEN = 3 };

    CCodingCommand() = default;
    ~CCodingCommand() override = default;

    // "Survey", "Interview", "Question", "DataType", "LoopIds", then the value key of the data type only.
    // Type, operation Id, group, time and previous value never come from a client.
    void SetFromPropertyList(const CString& strText);
    // The new value as stored in the statistics: closed codes joined by ';', a number in "%.15g" with a
    // point, a date as "%Y-%m-%d %H:%M:%S", an open text as it stands; empty for any other data type.
    CString GetDataText() const;
    void SetDataFromText(SHORT nDataType, const CString& strText);
    // Appends one "Command" element; several can follow one another.
    void AddToMarkup(CString& strMarkup) const;

    SHORT GetType() const { return m_nType; }
    void SetType(SHORT nType) { m_nType = nType; }
    LONG GetOperationId() const { return m_nOpID; }
    void SetOperationId(LONG nOpID) { m_nOpID = nOpID; }
    LONG GetInterviewId() const { return m_nIntID; }
    void SetInterviewId(LONG nIntID) { m_nIntID = nIntID; }
    const CLongArray& GetLoopIds() const { return m_arrLoopIds; }
    CLongArray& GetLoopIds() { return m_arrLoopIds; }
    LONG GetQuestionId() const { return m_nQuestionID; }
    void SetQuestionId(LONG nQuestionID) { m_nQuestionID = nQuestionID; }
    SHORT GetDataType() const { return m_nDataType; }
    const CLongArray& GetClosed() const { return m_arrClosed; }
    const COleDateTime& GetDate() const { return m_odtDate; }
    const CString& GetOpen() const { return m_strOpen; }
    double GetNum() const { return m_dNum; }
    LONG GetSurveyId() const { return m_nSurveyID; }
    void SetSurveyId(LONG nSurveyID) { m_nSurveyID = nSurveyID; }
    LONG GetGroupId() const { return m_nGroupID; }
    void SetGroupId(LONG nGroupID) { m_nGroupID = nGroupID; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    void SetTime(const COleDateTime& odtTime) { m_odtTime = odtTime; }
    const CString& GetDataBefore() const { return m_strDataBefore; }
    void SetDataBefore(const CString& strDataBefore) { m_strDataBefore = strDataBefore; }

private:
    SHORT m_nType = 1;
    LONG m_nOpID = -1;
    LONG m_nIntID = -1;
    CLongArray m_arrLoopIds;
    LONG m_nQuestionID = -1;
    SHORT m_nDataType = -1;
    CLongArray m_arrClosed;
    COleDateTime m_odtDate;
    CString m_strOpen;
    double m_dNum = 0;
    LONG m_nSurveyID = -1;
    LONG m_nGroupID = -1;
    COleDateTime m_odtTime;
    CString m_strDataBefore;
};
