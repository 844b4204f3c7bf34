// A web connection: one web farm, the group of web-interviewing servers that connect to this server,
// with what the farm reports about itself (its interviewing link, its extension URL, whether it takes
// short links, its interview time-out). Kept in its own registry; every version of a stored connection
// shares its run-time state (web interviews, published surveys, waiting requests, times).
#pragma once

#include <memory>
#include <vector>

#include "model/core/qelobject.h"
#include "model/groups/webconnectionsharedstate.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"
#include "platform/window.h"

class CGuid;
class CSurveyTask;
struct CWebInterviewRequest;
class CWebConnection;

// Posted to a window whose request the farm refused: wParam a heap CString the window shows and frees.
constexpr UINT WM_WEBCONNECTION_REQUEST_FAILED = 1691;

// What talks to the farm's servers; the web link installs it. Without it no server is connected.
class IWebFarmLink {
public:
    virtual ~IWebFarmLink() = default;
    // False when no server of the farm is connected (strError untouched) or the survey cannot be sent.
    virtual bool SendPublishSurvey(const CWebConnection& connection, DWORD dwRequestId, LONG nSurveyId, const CString& strExternalName,
                                   const CString& strInternalName, const CString& strDescription,
                                   const std::shared_ptr<const CSurveyTask>& pTask, bool bOnline, bool bKeepIncompletes,
                                   bool bAllowBlocked, int32_t nFeedbackType, CString& strError) = 0;
    virtual void SendChangeSurveyId(const CWebConnection& connection, DWORD dwRequestId, LONG nFirstSurveyId, LONG nSecondSurveyId) = 0;
    virtual void SendRemoveSurvey(const CWebConnection& connection, DWORD dwRequestId, LONG nSurveyId) = 0;
    virtual void SendSurveyOnline(const CWebConnection& connection, DWORD dwRequestId, LONG nSurveyId, bool bOnline) = 0;
    virtual void RequestSurveyList(const CWebConnection& connection) = 0;
    virtual void Disconnect(const CWebConnection& connection) = 0;
    virtual void RequestLog(const CWebConnection& connection) = 0;
    virtual bool IsConnected(const CWebConnection& connection) = 0;
    // "UPDINT": an interview stored here goes to the farm's server; nothing when the connection has no
    // socket. SendInterview and UpdateInterview send the same line.
    virtual void SendInterview(const CWebConnection& /*connection*/, LONG /*nSurveyId*/, LONG /*nSeed*/,
                               const CGuid& /*guid*/, const std::vector<BYTE>& /*arrBytes*/, bool /*bCompleted*/,
                               LONG /*nListId*/, LONG /*nContactId*/)
    {
    }
    virtual void UpdateInterview(const CWebConnection& /*connection*/, LONG /*nSurveyId*/, LONG /*nSeed*/,
                                 const CGuid& /*guid*/, const std::vector<BYTE>& /*arrBytes*/, bool /*bCompleted*/,
                                 LONG /*nListId*/, LONG /*nContactId*/)
    {
    }
    // The web socket named in the request answers the server's interview submission.
    virtual void AnswerInterviewRequest(const CWebConnection& /*connection*/, const CWebInterviewRequest& /*request*/) {}
    // "FRAUDS": the survey's fraud-detection thresholds to each web socket of the connection.
    virtual void SendFraudDetectionState(const CWebConnection& /*connection*/, LONG /*nSurveyId*/) {}
};

class CWebConnection : public CQelObject, public CLFObjectMapClass<CWebConnection, CWebConnection> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWebConnection, CWebConnection>::GetName;

    CWebConnection();
    CWebConnection(const CWebConnection& other);
    CWebConnection& operator=(const CWebConnection& other);
    ~CWebConnection() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"WebConnection"; }
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    // A stored connection (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
    // The values, not the run-time state or the dates.
    bool IsEqualTo(const CWebConnection& other) const;
    bool operator==(const CWebConnection& other) const { return IsEqualTo(other); }

    // The farm's identity as its servers report it (compared exactly); stored as the connection's GUID.
    const CString& GetWebFarm() const { return m_strWebFarm; }
    void SetWebFarm(const CString& str) { m_strWebFarm = str; }
    // The base link of the farm's interviewing application; short survey links are built on it.
    const CString& GetWebLiveLink() const { return m_strWebLiveLink; }
    void SetWebLiveLink(const CString& str) { m_strWebLiveLink = str; }
    // The farm's extension endpoint; the survey start and panel links are built on it.
    const CString& GetExtensionUrl() const { return m_strExtensionUrl; }
    void SetExtensionUrl(const CString& str) { m_strExtensionUrl = str; }
    bool GetSupportsPrettyLinks() const { return m_bSupportsPrettyLinks; }
    void SetSupportsPrettyLinks(bool b) { m_bSupportsPrettyLinks = b; }
    // -1 when the farm reported none.
    int32_t GetInterviewTimeOut() const { return m_nInterviewTimeOut; }
    void SetInterviewTimeOut(int32_t n) { m_nInterviewTimeOut = n; }

    // The web link; null removes it.
    static void SetFarmLink(IWebFarmLink* pLink);
    static IWebFarmLink* GetFarmLink();

    // ---- Talking to the farm (through the web link) ----
    bool SendPublishSurvey(DWORD dwRequestId, LONG nSurveyId, const CString& strExternalName, const CString& strInternalName,
                           const CString& strDescription, const std::shared_ptr<const CSurveyTask>& pTask, bool bOnline,
                           bool bKeepIncompletes, bool bAllowBlocked, int32_t nFeedbackType, CString& strError) const;
    void SendChangeSurveyId(DWORD dwRequestId, LONG nFirstSurveyId, LONG nSecondSurveyId) const;
    void SendRemoveSurvey(DWORD dwRequestId, LONG nSurveyId) const;
    void SendSurveyOnline(DWORD dwRequestId, LONG nSurveyId, bool bOnline) const;
    void RequestSurveyList() const;
    void Disconnect() const;
    void RequestLog() const;
    bool IsConnected() const;

    // ---- Requests on behalf of a window, answered by the farm later ----
    // Both names are the task's Name; an empty description becomes "Added by <user> (Supervisor ID n)".
    bool RequestPublishSurvey(HWND hWnd, LONG nSurveyId, std::shared_ptr<const CSurveyTask> pTask, bool bOnline,
                              bool bKeepIncompletes, bool bAllowBlocked, int32_t nFeedbackType, CString& strError) const;
    void RequestChangeSurveyId(HWND hWnd, LONG nFirstSurveyId, LONG nSecondSurveyId) const;
    void RequestRemoveSurvey(HWND hWnd, LONG nSurveyId) const;
    void RequestSurveyOnline(HWND hWnd, LONG nSurveyId, bool bOnline) const;
    // The farm's answers (code 0 is success); each returns true.
    bool OnPublishSurveyAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const;
    bool OnChangeSurveyIdAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const;
    bool OnRemoveSurveyAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const;
    bool OnSurveyOnlineAnswer(DWORD dwRequestId, bool bOnline, int nCode, const CString& strDetail) const;
    // Takes the request out; a failure is posted to its window when that still exists.
    bool NotifyRequester(DWORD dwRequestId, int nCode, const CString& strText, LPARAM lParam) const;
    // The text of a farm result code.
    static CString GetErrorText(int nCode, const CString& strDetail);

    // ---- The run-time state; without it the neutral answers ----
    void ResetState() const;
    void SetWebSurvey(const CWebLiveSurvey& survey) const;
    void UpdateWebSurvey(const CWebLiveSurvey& survey) const;
    void RemoveWebSurvey(LONG nSurveyId) const;
    void ClearWebSurveys() const;
    bool HasWebSurvey(LONG nSurveyId) const;
    size_t GetWebSurveyCount() const;
    std::shared_ptr<CWebLiveSurvey> GetWebSurvey(LONG nSurveyId) const;
    void GetWebSurveys(std::vector<std::shared_ptr<CWebLiveSurvey>>& list) const;
    COleDateTime GetStartTime() const;
    void SetStartTime(const COleDateTime& odt) const;
    COleDateTime GetLastActivityTime() const;
    void SetLastActivityTime(const COleDateTime& odt) const;
    int64_t GetMaxInterviews() const;
    void SetMaxInterviews(int64_t n) const;
    // A stored connection without its state is a programming error, reported when bCheck.
    std::shared_ptr<CWebConnectionSharedState> GetConnectionState(bool bCheck = true) const;

    void WriteObjectStateXml(const XmlChildArgs& args) const;

private:
    void CopyValues(const CWebConnection& other);

    CString m_strWebFarm;
    CString m_strWebLiveLink;
    CString m_strExtensionUrl;
    bool m_bSupportsPrettyLinks = false;
    int32_t m_nInterviewTimeOut = -1;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWebConnection>;
extern template class CLFObjectMapAccess<CWebConnection>;
extern template class CLFObjectLoop<CWebConnection>;
extern template class CLFObjectEdit<CWebConnection>;
extern template class CLFObjectMapClassBase<CWebConnection, CWebConnection>;
extern template class CLFObjectMapClass<CWebConnection, CWebConnection>;
