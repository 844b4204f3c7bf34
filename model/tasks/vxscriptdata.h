// The case data of one VxScript interview: what it belongs to (task, interview, contact list, contact, last
// call), how far it got (screens, times, language, script revision) and the answers so far, one typed value
// per script variable and sub-variable. Exchanged with interviewer clients as one "VxCaseData" XML text.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "tevcmn/guid.h"

class CVxScriptData {
public:
    struct Response {
        CGuid m_guidVar;
        // 0: the variable has no sub-variables.
        LONG m_nSubVar = 0;
        // VT_BSTR, VT_I4 (VT_UI4 and VT_INT written as it), VT_R8 or VT_DATE.
        _variant_t m_varValue;
    };

    CVxScriptData() = default;
    virtual ~CVxScriptData() = default;

    // The document of the record; the times go under the local-time element names as they are. Responses
    // of other variant types are left out. Always true.
    bool ToXml(CString& strXml) const;
    // Adds the document's contents to the record (callers pass a fresh one): UTC times with their offsets,
    // else the local-time elements taken as the server's local time. False, the record untouched, for text
    // that does not parse or has no root "VxCaseData". No entity or document type is expanded.
    bool FromXml(const CString& strXml);

    CGuid m_guidInterviewID;
    CString m_strLastScreen;
    COleDateTime m_odtStartInterviewUTC{0.0};
    COleDateTime m_odtEndInterviewUTC{0.0};
    LONG m_nStartInterviewUTCOffset = 0;
    LONG m_nEndInterviewUTCOffset = 0;
    LONG m_nDuration = 0;
    CString m_strLanguage;
    CGuid m_guidRevisionID;
    std::vector<CString> m_lstHiddenScreens;
    std::vector<CString> m_lstLockedScreens;
    std::vector<Response> m_arrResponses;
    LONG m_nListID = 0;
    LONG m_nContactID = 0;
    LONG m_nTaskID = 0;
    SHORT m_nLastResult = 0;
    SHORT m_nLastSubResult = 0;
    LONG m_nLastAgentID = 0;
    LONG m_nLastCallID = 0;
};
