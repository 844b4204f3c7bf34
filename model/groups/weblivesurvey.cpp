/*
 * Copies and compares published surveys and builds the links that start them. Each link begins
 * with the connection's extension URL, continues with an action and its parameters, and is
 * finished by EndLink with the optional ones. The object's lock is held just long enough to read a
 * member, never during the connection lookup. CompareValues decides whether the run-time state
 * takes an incoming survey as a change.
 */
#include "model/groups/weblivesurvey.h"

#include <memory>
#include <string>

#include "model/contacts/contact.h"
#include "model/groups/webconnection.h"
#include "tevcmn/crypter.h"

namespace {

// bExists tells a missing connection from one whose extension URL is empty; the returned text
// alone could not.
CString ExtensionUrl(LONG nWebConnectionId, bool& bExists)
{
    const std::shared_ptr<const CWebConnection> pConnection = CWebConnection::GetObject(nWebConnectionId, false);
    bExists = pConnection != nullptr;
    return pConnection ? pConnection->GetExtensionUrl() : CString();
}

// Both parts start with "&", so the link must already contain "?" and a first parameter. The
// question "Q1&2" with bTest set adds "&FromQuestion=Q1%262&Test=true".
void EndLink(CString& strLink, bool bTest, const CString& strFromQuestion)
{
    if (!strFromQuestion.IsEmpty())
        strLink.AppendFormat(u"&FromQuestion=%s", CWebLiveSurvey::UrlEscape(strFromQuestion).GetString());
    if (bTest)
        strLink += u"&Test=true";
}

// The text goes into one query value: everything that could end the value or start another parameter
// ("&", "=", "#", ...) is escaped, so only letters, digits and "-_." stay as they are.
bool IsSafe(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
           ch == '.';
}

}  // namespace

// The lock base is built fresh instead of copied. A new value member must be added here, in
// operator= and in CompareValues, or copies lose it and changes to it go unnoticed.
CWebLiveSurvey::CWebLiveSurvey(const CWebLiveSurvey& other)
    : CLockObject(), CXmlSerializable(other), m_strName(other.m_strName), m_strDescription(other.m_strDescription),
      m_bOnline(other.m_bOnline), m_nSurveyId(other.m_nSurveyId)
{
}

CWebLiveSurvey& CWebLiveSurvey::operator=(const CWebLiveSurvey& other)
{
    if (this != &other) {
        m_strName = other.m_strName;
        m_strDescription = other.m_strDescription;
        m_bOnline = other.m_bOnline;
        m_nSurveyId = other.m_nSurveyId;
    }
    return *this;
}

bool CWebLiveSurvey::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for another type, so both compare as
    // unequal.
    const auto* pSurvey = dynamic_cast<const CWebLiveSurvey*>(pOther);
    return pSurvey != nullptr && CompareValues(*pSurvey);
}

bool CWebLiveSurvey::CompareValues(const CWebLiveSurvey& other) const
{
    return this == &other || (m_strName == other.m_strName && m_strDescription == other.m_strDescription &&
                              m_bOnline == other.m_bOnline && m_nSurveyId == other.m_nSurveyId);
}

// The description and survey id are not written, although CompareValues counts a difference in
// them as a change.
void CWebLiveSurvey::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr&) const
{
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlBool(pAttributes, u"Online", m_bOnline);
}

CString CWebLiveSurvey::GetStartSurveyLink(LONG nWebConnectionId, bool bTest, const CString& strFromQuestion) const
{
    bool bExists = false;
    const CString strBase = ExtensionUrl(nWebConnectionId, bExists);
    if (!bExists)
        return CString();
    CString strLink;
    {
        CReadLockGuard guard(GetLock());
        // For a survey named Cars the result is the base followed by
        // "?Action=StartSurvey&SurveyName=Cars".
        strLink.Format(u"%s?Action=StartSurvey&SurveyName=%s", strBase.GetString(), m_strName.GetString());
    }
    EndLink(strLink, bTest, strFromQuestion);
    return strLink;
}

CString CWebLiveSurvey::GetDoPanelLink(LONG nWebConnectionId, const CContactBase& contact, bool bTest,
                                       const CString& strFromQuestion) const
{
    CString strSurvey;
    {
        // The coded id is taken out first, so the lock is free again before the connection is
        // looked up.
        CReadLockGuard guard(GetLock());
        strSurvey = CCrypter::CodeNumber16(m_nSurveyId, 0);
    }
    bool bExists = false;
    const CString strBase = ExtensionUrl(nWebConnectionId, bExists);
    CString strLink;
    // PanelId joins two coded numbers with "@": the contact's id, then the id of its list.
    strLink.Format(u"%s?Action=DoPanel&Survey=%s&PanelId=%s@%s", strBase.GetString(), strSurvey.GetString(),
                   CCrypter::CodeNumber16(contact.GetId(), 0).GetString(), CCrypter::CodeNumber16(contact.GetListId(), 0).GetString());
    EndLink(strLink, bTest, strFromQuestion);
    return strLink;
}

CString CWebLiveSurvey::GetDoExternalPanelLink(LONG nWebConnectionId, const CString& strBroker, const CString& strBrokerPanelId,
                                               bool bTest, const CString& strFromQuestion) const
{
    bool bExists = false;
    const CString strBase = ExtensionUrl(nWebConnectionId, bExists);
    CString strLink;
    strLink.Format(u"%s?Action=DoExternalPanel&SurveyName=%s&Broker=%s&BrokerPanelId=%s", strBase.GetString(),
                   m_strName.GetString(), strBroker.GetString(), strBrokerPanelId.GetString());
    EndLink(strLink, bTest, strFromQuestion);
    return strLink;
}

CString CWebLiveSurvey::UrlEscape(const CString& strText)
{
    const std::string text = strText.ToUtf8();
    std::u16string out;
    // Room for the worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        if (IsSafe(ch)) {
            out += static_cast<char16_t>(ch);
            continue;
        }
        static const char16_t s_digits[] = u"0123456789ABCDEF";
        // char may be signed: without the cast a byte such as 0xC3 could turn negative and index
        // outside the digits. "é" is the bytes C3 A9 in UTF-8 and becomes "%C3%A9".
        const auto by = static_cast<unsigned char>(ch);
        out += u'%';
        out += s_digits[by >> 4];
        out += s_digits[by & 0x0F];
    }
    return CString(std::move(out));
}
