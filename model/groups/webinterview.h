// A web interview: the server's record of one interview that a server of a web farm runs (respondent,
// survey and position, times, farm and server). Kept by the web connection's run-time state under the
// interview's key and replaced whole by a changed copy with each event, so a stored record is a value.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

namespace propertyfields {
struct SField;
}

class CWebInterview {
public:
    // The times start null.
    CWebInterview();
    CWebInterview(const CWebInterview& other) = default;
    CWebInterview& operator=(const CWebInterview& other) = default;
    virtual ~CWebInterview() = default;

    // The fourteen keys from "Seed" to "UTCOff"; with bMaskAddress the address goes out as "*****" (a
    // supervisor whose rights do not reach the survey).
    CString ToPropertyList(CString& strOut, bool bMaskAddress) const;
    // End, farm, server, code-question name, last state and hit count are not part of the text and stay.
    void FromPropertyList(const CString& strText);

    // One more hit, and the last entry now (UTC).
    void RegisterHit();
    void UpdateLastEntry();

    int32_t GetSeed() const { return m_nSeed; }
    void SetSeed(int32_t n) { m_nSeed = n; }
    const CGuid& GetGuid() const { return m_guid; }
    void SetGuid(const CGuid& guid) { m_guid = guid; }
    const CString& GetIPAddress() const { return m_strIPAddress; }
    void SetIPAddress(const CString& str) { m_strIPAddress = str; }
    int32_t GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(int32_t n) { m_nSurveyId = n; }
    // The respondent's contact; 0 when the respondent came without one.
    int32_t GetPanelId() const { return m_nPanelId; }
    void SetPanelId(int32_t n) { m_nPanelId = n; }
    const CString& GetBroker() const { return m_strBroker; }
    void SetBroker(const CString& str) { m_strBroker = str; }
    const CString& GetBrokerPanelId() const { return m_strBrokerPanelId; }
    void SetBrokerPanelId(const CString& str) { m_strBrokerPanelId = str; }
    int32_t GetListId() const { return m_nListId; }
    void SetListId(int32_t n) { m_nListId = n; }
    int32_t GetPosition() const { return m_nPosition; }
    void SetPosition(int32_t n) { m_nPosition = n; }
    // -1 or 0 when the interview has none.
    int32_t GetCodeQuestionPosition() const { return m_nCodeQuestionPosition; }
    void SetCodeQuestionPosition(int32_t n) { m_nCodeQuestionPosition = n; }
    const COleDateTime& GetStart() const { return m_odtStart; }
    void SetStart(const COleDateTime& odt) { m_odtStart = odt; }
    const COleDateTime& GetLastEntry() const { return m_odtLastEntry; }
    void SetLastEntry(const COleDateTime& odt) { m_odtLastEntry = odt; }
    const COleDateTime& GetEnd() const { return m_odtEnd; }
    void SetEnd(const COleDateTime& odt) { m_odtEnd = odt; }
    int32_t GetUTCOffset() const { return m_nUTCOffset; }
    void SetUTCOffset(int32_t n) { m_nUTCOffset = n; }
    const CString& GetWebFarm() const { return m_strWebFarm; }
    void SetWebFarm(const CString& str) { m_strWebFarm = str; }
    const CString& GetWebServer() const { return m_strWebServer; }
    void SetWebServer(const CString& str) { m_strWebServer = str; }
    const CString& GetCodeQuestionName() const { return m_strCodeQuestionName; }
    void SetCodeQuestionName(const CString& str) { m_strCodeQuestionName = str; }
    int32_t GetLastState() const { return m_nLastState; }
    void SetLastState(int32_t n) { m_nLastState = n; }
    int32_t GetHitCount() const { return m_nHitCount; }
    void SetHitCount(int32_t n) { m_nHitCount = n; }
    bool IsTest() const { return m_bTest; }
    void SetTest(bool b) { m_bTest = b; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    int32_t m_nSeed = 0;
    CGuid m_guid;
    CString m_strIPAddress;
    int32_t m_nSurveyId = -1;
    int32_t m_nPanelId = 0;
    CString m_strBroker;
    CString m_strBrokerPanelId;
    int32_t m_nListId = 0;
    int32_t m_nPosition = -1;
    int32_t m_nCodeQuestionPosition = -1;
    COleDateTime m_odtStart;
    COleDateTime m_odtLastEntry;
    COleDateTime m_odtEnd;
    int32_t m_nUTCOffset = 0;
    CString m_strWebFarm;
    CString m_strWebServer;
    CString m_strCodeQuestionName;
    int32_t m_nLastState = 0;
    int32_t m_nHitCount = 0;
    bool m_bTest = false;
};
