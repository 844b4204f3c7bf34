/*
 * Keeps the values of one web farm connection, passes commands to the farm through a link shared
 * by the whole process, and forwards run-time questions to a state object. A request first
 * registers the caller's window in that state and gets an id, then sends the command with the id.
 * The answer brings the id back; its result code becomes a text, the window is taken out of the
 * state, and a failure is posted to it. Lock offers a stored connection its state, and until the
 * object has one, requests send nothing and the state getters return neutral values. Without a
 * link the commands do nothing or return false.
 */
#include "model/groups/webconnection.h"

#include <atomic>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/core/stringtable.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// Not owned: nothing here deletes the link, so whoever installs it must keep it alive while calls
// can still run through it. The atomic covers the pointer, not the object behind it. Each caller
// loads it once into a local, so the null check and the call see the same pointer even if
// SetFarmLink runs in between.
std::atomic<IWebFarmLink*> s_pFarmLink{nullptr};

// The resource text is the format and must hold one string placeholder. strArgument goes in only
// as an argument, so a percent sign in a farm's detail is printed as it stands. GetString is
// needed because Format takes variable arguments, which cannot carry a CString object portably.
CString FormatText(UINT nId, const CString& strArgument)
{
    CString strText;
    strText.Format(LoadStringText(nId), strArgument.GetString());
    return strText;
}

// A list of invalid characters, each followed by a blank; a blank among them shows as the word.
CString SpreadCharacters(const CString& strDetail)
{
    const int nLength = strDetail.GetLength();
    // The buffer starts as all blanks, so the loop writes only the even positions and the odd ones
    // stay separators. For "<>" the length is 2, the buffer 4, and the result "< > ". An empty
    // detail gives an empty text.
    std::u16string text(static_cast<size_t>(2 * nLength), u' ');
    for (int i = 0; i < nLength; ++i) text[static_cast<size_t>(2 * i)] = strDetail[i];
    CString strSpread{std::move(text)};
    CString strSpace = LoadStringText(IDS_SPACE);
    // The pattern replaced below is two blanks, which takes a separator along with the character,
    // so the word brings a blank of its own.
    strSpace += u" ";
    strSpread.Replace(u"  ", strSpace.GetString());
    return strSpread;
}

}  // namespace

CWebConnection::CWebConnection() : CQelObject(static_cast<SHORT>(EObjectType::WebConnection)) {}

CWebConnection::CWebConnection(const CWebConnection& other)
    : CQelObject(other), CLFObjectMapClass<CWebConnection, CWebConnection>(other)
{
    CopyValues(other);
}

// Assigns the CQelObject part and the values; the registry base has no assignment here. The self
// check skips needless copying.
CWebConnection& CWebConnection::operator=(const CWebConnection& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

// The one list of fields behind both the copy constructor and the assignment. A new field must be
// added here, in IsEqualTo and in DefineXmlEntries; if it is missing here, copies silently keep
// the default or their old value.
void CWebConnection::CopyValues(const CWebConnection& o)
{
    m_strWebFarm = o.m_strWebFarm;
    m_strWebLiveLink = o.m_strWebLiveLink;
    m_strExtensionUrl = o.m_strExtensionUrl;
    m_bSupportsPrettyLinks = o.m_bSupportsPrettyLinks;
    m_nInterviewTimeOut = o.m_nInterviewTimeOut;
}

bool CWebConnection::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast yields null for a null pointer as well as for an object of another class, so both
    // compare as different.
    const auto* pConnection = dynamic_cast<const CWebConnection*>(pOther);
    return pConnection != nullptr && IsEqualTo(*pConnection);
}

bool CWebConnection::IsEqualTo(const CWebConnection& o) const
{
    // The own fields come first and the common part last; the first difference ends the
    // comparison. The base call must be qualified, because this method hides the base method of
    // the same name.
    return m_strWebLiveLink == o.m_strWebLiveLink && m_strWebFarm == o.m_strWebFarm && m_strExtensionUrl == o.m_strExtensionUrl &&
           m_bSupportsPrettyLinks == o.m_bSupportsPrettyLinks && m_nInterviewTimeOut == o.m_nInterviewTimeOut &&
           CQelObject::IsEqualTo(o);
}

void CWebConnection::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CWebConnection;
    // The common entries of the base are declared into the same two maps. The attribute names are
    // the XML format: TevraExtUrl holds the extension URL, and renaming any of them changes which
    // attribute is read and written.
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"WebFarm", m_strWebFarm);
    DeclareXmlString(pAttributes, u"WebLiveLink", m_strWebLiveLink);
    DeclareXmlString(pAttributes, u"TevraExtUrl", m_strExtensionUrl);
    DeclareXmlBool(pAttributes, u"SupportsPrettyLinks", m_bSupportsPrettyLinks);
    DeclareXmlInt(pAttributes, u"InterviewTimeOut", m_nInterviewTimeOut);
    // Written only; never read back and never a difference.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::WriteObjectStateXml), nullptr, nullptr,
                    XML_CHILD_SHARED);
}

void CWebConnection::WriteObjectStateXml(const XmlChildArgs& args) const
{
    // Without a shared list there is nowhere to put the state, so nothing is written.
    if (!args.pSharedList)
        return;
    // A copy of the published surveys: the link may change them while the text is written.
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        args.pSharedList->push_back(pState->CreateXmlSnapshot());
}

void CWebConnection::Lock()
{
    // Offered only: a connection that has its state keeps it.
    if (m_nId > 0)
        SetObjectState(std::make_shared<CWebConnectionSharedState>(m_nId));
    // Comes after the offer, so the state step is already done when the base locks. A connection
    // with Id 0 skips that step, since the state is built for a particular id.
    CQelObject::Lock();
}

// Beyond the common properties this text carries the farm and its link only; the extension URL,
// the short-link flag and the time-out are not in it.
CString CWebConnection::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"WebFarm", m_strWebFarm);
    list.SetProperty(u"WebLiveLink", m_strWebLiveLink);
    return list.GetString();
}

// ---- The farm ---------------------------------------------------------------------------------------------

void CWebConnection::SetFarmLink(IWebFarmLink* pLink)
{
    s_pFarmLink.store(pLink);
}

IWebFarmLink* CWebConnection::GetFarmLink()
{
    return s_pFarmLink.load();
}

bool CWebConnection::SendPublishSurvey(DWORD dwRequestId, LONG nSurveyId, const CString& strExternalName,
                                       const CString& strInternalName, const CString& strDescription,
                                       const std::shared_ptr<const CSurveyTask>& pTask, bool bOnline, bool bKeepIncompletes,
                                       bool bAllowBlocked, int32_t nFeedbackType, CString& strError) const
{
    // Without a link the result is false and strError keeps what the caller put in, so a caller
    // cannot rely on an error text being there.
    IWebFarmLink* pLink = s_pFarmLink.load();
    return pLink && pLink->SendPublishSurvey(*this, dwRequestId, nSurveyId, strExternalName, strInternalName, strDescription,
                                             pTask, bOnline, bKeepIncompletes, bAllowBlocked, nFeedbackType, strError);
}

void CWebConnection::SendChangeSurveyId(DWORD dwRequestId, LONG nFirstSurveyId, LONG nSecondSurveyId) const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->SendChangeSurveyId(*this, dwRequestId, nFirstSurveyId, nSecondSurveyId);
}

void CWebConnection::SendRemoveSurvey(DWORD dwRequestId, LONG nSurveyId) const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->SendRemoveSurvey(*this, dwRequestId, nSurveyId);
}

void CWebConnection::SendSurveyOnline(DWORD dwRequestId, LONG nSurveyId, bool bOnline) const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->SendSurveyOnline(*this, dwRequestId, nSurveyId, bOnline);
}

void CWebConnection::RequestSurveyList() const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->RequestSurveyList(*this);
}

void CWebConnection::Disconnect() const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->Disconnect(*this);
}

void CWebConnection::RequestLog() const
{
    if (IWebFarmLink* pLink = s_pFarmLink.load())
        pLink->RequestLog(*this);
}

bool CWebConnection::IsConnected() const
{
    IWebFarmLink* pLink = s_pFarmLink.load();
    return pLink && pLink->IsConnected(*this);
}

// ---- Requests and answers ---------------------------------------------------------------------------------

bool CWebConnection::RequestPublishSurvey(HWND hWnd, LONG nSurveyId, std::shared_ptr<const CSurveyTask> pTask, bool bOnline,
                                          bool bKeepIncompletes, bool bAllowBlocked, int32_t nFeedbackType, CString& strError) const
{
    // The state hands out the request id, so without it nothing can be sent; strError is not
    // touched on this path.
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    if (!pState)
        return false;
    // A null task is accepted here: name and description start out empty, and the description then
    // gets the replacement below.
    const CString strName = pTask ? pTask->GetName() : CString();
    CString strDescription = pTask ? pTask->GetDescription() : CString();
    if (strDescription.IsEmpty()) {
        // Without the shared app the id shown is -3. With supervisor 7 the inner text ends in
        // "(Supervisor ID 7)" and is then placed into the "added by" resource text.
        const int nSupervisorId = GetSharedApp() ? GetSharedApp()->GetCurrentSupervisorId() : -3;
        CString strUser;
        strUser.Format(u"%s (Supervisor ID %d)", LoadStringText(IDS_BUILTIN_USER_NAME).GetString(), nSupervisorId);
        strDescription = FormatText(IDS_WEB_ADDED_BY, strUser);
    }
    // Registered before sending, so the window can already be found if the answer arrives at once.
    // The id must be the one passed on, as the answer is matched by it alone.
    const DWORD dwRequestId = pState->AddRequest(hWnd);
    return SendPublishSurvey(dwRequestId, nSurveyId, strName, strName, strDescription, pTask, bOnline, bKeepIncompletes,
                             bAllowBlocked, nFeedbackType, strError);
}

void CWebConnection::RequestChangeSurveyId(HWND hWnd, LONG nFirstSurveyId, LONG nSecondSurveyId) const
{
    // AddRequest runs as an argument and so before the send, which gives the same order as in
    // RequestPublishSurvey. The two requests below work the same way.
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        SendChangeSurveyId(pState->AddRequest(hWnd), nFirstSurveyId, nSecondSurveyId);
}

void CWebConnection::RequestRemoveSurvey(HWND hWnd, LONG nSurveyId) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        SendRemoveSurvey(pState->AddRequest(hWnd), nSurveyId);
}

void CWebConnection::RequestSurveyOnline(HWND hWnd, LONG nSurveyId, bool bOnline) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        SendSurveyOnline(pState->AddRequest(hWnd), nSurveyId, bOnline);
}

bool CWebConnection::OnPublishSurveyAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const
{
    GetConnectionState();
    // Two texts are nested: GetErrorText gives the reason, and the outer text says which operation
    // failed. The test for 0 is needed because GetErrorText asserts on success.
    const CString strText = nCode != 0 ? FormatText(IDS_WEB_PUBLISH_FAILED, GetErrorText(nCode, strDetail)) : CString();
    return NotifyRequester(dwRequestId, nCode, strText, 0);
}

bool CWebConnection::OnChangeSurveyIdAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const
{
    const CString strText = nCode != 0 ? FormatText(IDS_WEB_CHANGE_ID_FAILED, GetErrorText(nCode, strDetail)) : CString();
    return NotifyRequester(dwRequestId, nCode, strText, 0);
}

bool CWebConnection::OnRemoveSurveyAnswer(DWORD dwRequestId, int nCode, const CString& strDetail) const
{
    GetConnectionState();
    const CString strText = nCode != 0 ? FormatText(IDS_WEB_REMOVE_FAILED, GetErrorText(nCode, strDetail)) : CString();
    return NotifyRequester(dwRequestId, nCode, strText, 0);
}

bool CWebConnection::OnSurveyOnlineAnswer(DWORD dwRequestId, bool bOnline, int nCode, const CString& strDetail) const
{
    GetConnectionState();
    CString strText;
    if (nCode != 0)
        strText.Format(LoadStringText(IDS_WEB_SET_ONLINE_FAILED), LoadStringText(bOnline ? IDS_WEB_ONLINE : IDS_WEB_OFFLINE).GetString(),
                       GetErrorText(nCode, strDetail).GetString());
    return NotifyRequester(dwRequestId, nCode, strText, 0);
}

bool CWebConnection::NotifyRequester(DWORD dwRequestId, int nCode, const CString& strText, LPARAM lParam) const
{
    // Starts as null so that a connection without state posts nothing.
    HWND hWnd = nullptr;
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->TakeRequest(dwRequestId, hWnd);
    // The window may have been closed between request and answer, hence the IsWindow test. Success
    // posts nothing, so the window hears only of failures.
    if (nCode != 0 && hWnd && ::IsWindow(hWnd)) {
        // The window owns the copy once the message is queued.
        auto* pText = new CString(strText);
        // If the post fails, no window will ever receive the pointer, so the text is freed here.
        // After a successful post it must not be touched any more.
        if (!::PostMessageW(hWnd, WM_WEBCONNECTION_REQUEST_FAILED, reinterpret_cast<WPARAM>(pText), lParam))
            delete pText;
    }
    // True even when nothing was posted, so the result does not tell whether a window was
    // informed.
    return true;
}

CString CWebConnection::GetErrorText(int nCode, const CString& strDetail)
{
    switch (nCode) {
    case 0:
        // A negated string literal is false, so this assertion fires whenever it is reached and
        // shows the literal as its message.
        ASSERT(!"GetErrorText for success");
        return CString();
    case 1: return FormatText(IDS_WEB_DESERIALIZATION_FAILED, strDetail);
    case 2: return FormatText(IDS_WEB_SURVEY_ID_IN_USE, strDetail);
    case 3: return FormatText(IDS_WEB_QEX_SAVE_ERROR, strDetail);
    case 4: return FormatText(IDS_WEB_DATABASE_ERROR, strDetail);
    case 5: return FormatText(IDS_WEB_UNKNOWN_ERROR_IN, strDetail);
    case 6: return LoadStringText(IDS_WEB_LOCKING_FAILED);
    case 7: return LoadStringText(IDS_WEB_CHECKSUM_INCORRECT);
    case 8:
    case 9:
        // Both codes share their texts, and the length of the detail picks singular or plural. A
        // detail of one blank is shown as the word for it, since it would be invisible in the
        // message; "<>" takes the plural text with "< > ". An empty detail also ends up in the
        // plural text.
        if (strDetail.GetLength() == 1) {
            CString strCharacter = strDetail;
            strCharacter.Replace(u" ", LoadStringText(IDS_SPACE).GetString());
            return FormatText(IDS_WEB_INVALID_CHARACTER, strCharacter);
        }
        return FormatText(IDS_WEB_INVALID_CHARACTERS, SpreadCharacters(strDetail));
    case 10: return LoadStringText(IDS_WEB_EXTERNAL_NAME_IN_USE);
    case 11: return LoadStringText(IDS_WEB_INTERNAL_NAME_IN_USE);
    case 12: return LoadStringText(IDS_WEB_NO_EMPTY_POSITION);
    case 13: return LoadStringText(IDS_WEB_NO_DIRECTORY);
    case 14: return FormatText(IDS_WEB_SURVEY_NOT_FOUND, strDetail);
    case 15: return FormatText(IDS_WEB_QUESTIONNAIRE_OPEN_ERROR, strDetail);
    case 16: return LoadStringText(IDS_WEB_NO_INTERVIEW_TABLE);
    case 101: return LoadStringText(IDS_WEB_CONNECTION_NOT_FOUND);
    default:
        // An unlisted code is reported in builds with assertions; otherwise the user still gets a
        // general text. A new farm code needs its own case here.
        ASSERT(!"GetErrorText for an unknown code");
        return LoadStringText(IDS_UNKNOWN_ERROR);
    }
}

// ---- Run-time state -----------------------------------------------------------------------------------------

std::shared_ptr<CWebConnectionSharedState> CWebConnection::GetConnectionState(bool bCheck) const
{
    // The returned pointer shares ownership, so the state stays alive while the caller works with
    // it. The result is null when there is no state or it is of another class, which is why
    // callers test it.
    std::shared_ptr<CQelObjectState> pState = GetState();
    if (bCheck)
        ASSERT(m_nId <= 0 || pState);
    return std::dynamic_pointer_cast<CWebConnectionSharedState>(pState);
}

// Const, like the setters below, because it changes the shared state and not the connection's own
// values.
void CWebConnection::ResetState() const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->Reset();
}

void CWebConnection::SetWebSurvey(const CWebLiveSurvey& survey) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->SetWebSurvey(survey);
}

void CWebConnection::UpdateWebSurvey(const CWebLiveSurvey& survey) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->UpdateWebSurvey(survey);
}

void CWebConnection::RemoveWebSurvey(LONG nSurveyId) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->RemoveWebSurvey(nSurveyId);
}

void CWebConnection::ClearWebSurveys() const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->ClearWebSurveys();
}

bool CWebConnection::HasWebSurvey(LONG nSurveyId) const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    return pState && pState->HasWebSurvey(nSurveyId);
}

size_t CWebConnection::GetWebSurveyCount() const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    // Zero stands both for no surveys and for no state; callers cannot tell the two apart.
    return pState ? pState->GetWebSurveyCount() : 0;
}

std::shared_ptr<CWebLiveSurvey> CWebConnection::GetWebSurvey(LONG nSurveyId) const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    return pState ? pState->GetWebSurvey(nSurveyId) : nullptr;
}

void CWebConnection::GetWebSurveys(std::vector<std::shared_ptr<CWebLiveSurvey>>& list) const
{
    // Without a state the list is left as it came in, not emptied, so a caller reusing a vector
    // must clear it first.
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->GetWebSurveys(list);
}

COleDateTime CWebConnection::GetStartTime() const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    // The default time stands in for a missing state, here and in GetLastActivityTime.
    return pState ? pState->GetStartTime() : COleDateTime();
}

void CWebConnection::SetStartTime(const COleDateTime& odt) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->SetStartTime(odt);
}

COleDateTime CWebConnection::GetLastActivityTime() const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    return pState ? pState->GetLastActivityTime() : COleDateTime();
}

void CWebConnection::SetLastActivityTime(const COleDateTime& odt) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->SetLastActivityTime(odt);
}

int64_t CWebConnection::GetMaxInterviews() const
{
    const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState();
    return pState ? pState->GetMaxInterviews() : 0;
}

void CWebConnection::SetMaxInterviews(int64_t n) const
{
    if (const std::shared_ptr<CWebConnectionSharedState> pState = GetConnectionState())
        pState->SetMaxInterviews(n);
}

// These match the extern template lines in the header, which stop other sources from instantiating
// the templates themselves. Dropping one here while its extern line stays can leave unresolved
// symbols at link time, so the two lists must change together.
template class CLFObjectMap<CWebConnection>;
template class CLFObjectMapAccess<CWebConnection>;
template class CLFObjectLoop<CWebConnection>;
template class CLFObjectEdit<CWebConnection>;
template class CLFObjectMapClassBase<CWebConnection, CWebConnection>;
template class CLFObjectMapClass<CWebConnection, CWebConnection>;
