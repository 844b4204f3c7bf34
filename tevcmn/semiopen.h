// One semi-open answer category: a text that interviewers typed for a closed question's "other, please
// specify" response, kept beside the question's own responses.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CSemiOpen {
public:
    // States of a category.
    static constexpr int STATE_NEW = 0;
    static constexpr int STATE_STORED = 1;

    CSemiOpen() = default;
    CSemiOpen(LONG lQuestionCode, LONG lCodeInDB, const CString& strText)
        : m_lQuestionCode(lQuestionCode), m_lCodeInDB(lCodeInDB), m_strText(strText)
    {
    }
    virtual ~CSemiOpen() = default;

    LONG GetQuestionCode() const { return m_lQuestionCode; }
    // The response code the category has in the survey data.
    LONG GetCodeInDB() const { return m_lCodeInDB; }
    // The response code the category was coded into; 0 while it is not.
    LONG GetCodeInto() const { return m_lCodeInto; }
    void SetCodeInto(LONG lCode) { m_lCodeInto = lCode; }
    int GetState() const { return m_nState; }
    void SetState(int nState) { m_nState = nState; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    const COleDateTime& GetTimeCreated() const { return m_odtTimeCreated; }
    void SetTimeCreated(const COleDateTime& odt) { m_odtTimeCreated = odt; }
    const CString& GetText() const { return m_strText; }

    LONG m_lQuestionCode = 0;
    LONG m_lCodeInDB = 0;
    LONG m_lCodeInto = 0;
    int m_nState = STATE_NEW;
    LONG m_nAgentId = 0;
    // UTC.
    COleDateTime m_odtTimeCreated;
    CString m_strText;
};
