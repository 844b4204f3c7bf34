#include "model/settings/databaseconnectionconfiguration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "db/connectstring.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

constexpr const char16_t* c_pszMask = u"***";

// The password of a connection string is the value of its last "Password" or "PWD" key (any letter
// case), as the patterns
//     .*;?\s*(Password|PWD)\s*=\s*([^;]*?)\s*(?:(?:;.*)|$)     (replacing; bOneBlank off)
//     .*;?\s?(Password|PWD)\s?=\s?([^;]*?)\s?(?:(?:;.*)|$)     (extracting; bOneBlank on)
// match the whole string, with '.' taking line ends too: otherwise a line end anywhere in the text
// would hide the password from the mask and leave it readable. Matched by hand, in one pass from the end: a backtracking expression engine
// needs stack in proportion to the text, and these strings come from clients.
struct CPasswordMatch {
    size_t nKey = 0;
    size_t nValue = 0;
    size_t nLength = 0;
};

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

size_t KeyLengthAt(std::u16string_view sv, size_t nPos)
{
    auto startsWith = [&](std::u16string_view key) {
        if (sv.size() - nPos < key.size())
            return false;
        for (size_t i = 0; i < key.size(); ++i) {
            char16_t ch = sv[nPos + i];
            if (ch >= u'A' && ch <= u'Z')
                ch = static_cast<char16_t>(ch - u'A' + u'a');
            if (ch != key[i])
                return false;
        }
        return true;
    };
    if (startsWith(u"password"))
        return 8;
    return startsWith(u"pwd") ? 3 : 0;
}

bool MatchPassword(std::u16string_view sv, bool bOneBlank, CPasswordMatch& match)
{
    const size_t nMaxBlanks = bOneBlank ? 1 : std::u16string_view::npos;
    auto skipBlanks = [&](size_t& nPos) {
        for (size_t n = 0; n < nMaxBlanks && nPos < sv.size() && IsBlank(sv[nPos]); ++n)
            ++nPos;
    };
    for (size_t k = sv.size(); k-- > 0;) {
        size_t nKeyLength = KeyLengthAt(sv, k);
        if (nKeyLength == 0)
            continue;
        size_t i = k + nKeyLength;
        skipBlanks(i);
        if (i >= sv.size() || sv[i] != u'=')
            continue;
        ++i;
        skipBlanks(i);
        size_t nSemicolon = sv.find(u';', i);
        size_t nSegmentEnd = nSemicolon == std::u16string_view::npos ? sv.size() : nSemicolon;
        size_t e = nSegmentEnd;
        for (size_t n = 0; n < nMaxBlanks && e > i && IsBlank(sv[e - 1]); ++n)
            --e;
        match.nKey = k;
        match.nValue = i;
        match.nLength = e - i;
        return true;
    }
    return false;
}

CString WithQuotesIfBlank(const CString& strPassword)
{
    return strPassword.Find(u' ') < 0 ? strPassword : u"\"" + strPassword + u"\"";
}

// The length of a quoted value at nPos: '"' or '\'' up to the same quote, '{' up to the '}' that is not
// doubled (the quoting of ODBC strings); 0 when the value is not quoted or not closed.
size_t QuotedLength(std::u16string_view sv, size_t nPos)
{
    const char16_t chOpen = sv[nPos];
    if (chOpen == u'"' || chOpen == u'\'') {
        size_t nClose = sv.find(chOpen, nPos + 1);
        return nClose == std::u16string_view::npos ? 0 : nClose - nPos + 1;
    }
    if (chOpen != u'{')
        return 0;
    const size_t nEnd = FindConnectStringBraceEnd(sv, nPos);
    return nEnd == std::u16string_view::npos ? 0 : nEnd - nPos;
}

// Masks the value of every password key, from the last to the first. Not MaskConnectStringPassword,
// which rebuilds the string as the driver manager parses it: here the text stays as it was but for the
// masks (RestorePasswords compares it with the edited one), and a password is what ExtractPassword
// would find. A quoted value that holds a ';' is masked up to its closing quote or brace, so no part of
// it stays readable.
std::u16string MaskAll(const std::u16string& str)
{
    std::u16string strOut;
    size_t nEnd = str.size();
    CPasswordMatch m;
    while (MatchPassword(std::u16string_view(str).substr(0, nEnd), false, m)) {
        size_t nLength = m.nLength;
        if (nLength > 0)
            nLength = std::max(nLength, QuotedLength(std::u16string_view(str).substr(0, nEnd), m.nValue));
        strOut.insert(0, str, m.nValue + nLength, nEnd - m.nValue - nLength);
        strOut.insert(0, u"***");
        strOut.insert(0, str, m.nKey, m.nValue - m.nKey);
        nEnd = m.nKey;
    }
    strOut.insert(0, str, 0, nEnd);
    return strOut;
}

bool RestoreOne(CString& strEdited, const CString& strStored)
{
    if (strEdited == CDatabaseConnectionConfiguration::MaskPassword(strStored)) {
        strEdited = strStored;
        return true;
    }
    CString strPassword;
    return !(CDatabaseConnectionConfiguration::ExtractPassword(strEdited, strPassword) && strPassword == c_pszMask);
}

struct CSpecial {
    LONG nType;
    LONG nId;
    const char16_t* pszName;
};
const CSpecial s_arrSpecial[] = {
    {1, 1, u"Main"},   {2, 2, u"Statistics"}, {3, 12, u"Lists"},  {4, 3, u"Surveys (Legacy)"},
    {5, 10, u"Surveys"}, {6, 11, u"VxScript"}, {7, 4, u"PDStat"}, {8, 5, u"Reports"},
};

const CSpecial* FindSpecial(LONG nType)
{
    for (const CSpecial& special : s_arrSpecial) {
        if (special.nType == nType)
            return &special;
    }
    return nullptr;
}

}  // namespace

CDatabaseConnectionConfiguration::CDatabaseConnectionConfiguration() : CQelObject(kObjectType)
{
    m_bUseSharedState = false;
}

CDatabaseConnectionConfiguration::CDatabaseConnectionConfiguration(const CDatabaseConnectionConfiguration& other)
    : CQelObject(other), CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>(other),
      m_nType(other.m_nType), m_strConnectionString(other.m_strConnectionString),
      m_strConnectionStringReports(other.m_strConnectionStringReports)
{
}

CDatabaseConnectionConfiguration& CDatabaseConnectionConfiguration::operator=(const CDatabaseConnectionConfiguration& other)
{
    if (this == &other)
        return *this;
    CQelObject::operator=(other);
    m_nType = other.m_nType;
    m_strConnectionString = other.m_strConnectionString;
    m_strConnectionStringReports = other.m_strConnectionStringReports;
    return *this;
}

CQelObject& CDatabaseConnectionConfiguration::CopyFrom(const CQelObject& other)
{
    if (auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(&other))
        return *this = *p;
    return CQelObject::CopyFrom(other);
}

bool CDatabaseConnectionConfiguration::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && CQelObject::IsEqual(pOther) && m_nType == p->m_nType &&
           m_strConnectionString == p->m_strConnectionString &&
           m_strConnectionStringReports == p->m_strConnectionStringReports;
}

void CDatabaseConnectionConfiguration::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                        const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    using Self = CDatabaseConnectionConfiguration;
    DeclareXmlCustomAttribute(pAttributes, u"ConnectionString", static_cast<XmlAttributeWriter>(&Self::WriteConnectionString),
                              static_cast<XmlAttributeReader>(&Self::ReadConnectionString),
                              static_cast<XmlAttributeComparer>(&Self::CompareConnectionString));
    DeclareXmlCustomAttribute(pAttributes, u"ConnectionStringReports",
                              static_cast<XmlAttributeWriter>(&Self::WriteConnectionStringReports),
                              static_cast<XmlAttributeReader>(&Self::ReadConnectionStringReports),
                              static_cast<XmlAttributeComparer>(&Self::CompareConnectionStringReports));
}

void CDatabaseConnectionConfiguration::WriteConnectionString(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"ConnectionString", XmlEscape(MaskPassword(m_strConnectionString)));
}

void CDatabaseConnectionConfiguration::ReadConnectionString(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    m_strConnectionString = XmlUnescape(strValue);
}

bool CDatabaseConnectionConfiguration::CompareConnectionString(const CXmlAttributeSerializationEntry*,
                                                               const CXmlAttributeSerializationEntry*,
                                                               const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && m_strConnectionString == p->m_strConnectionString;
}

void CDatabaseConnectionConfiguration::WriteConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                    CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"ConnectionStringReports", XmlEscape(MaskPassword(m_strConnectionStringReports)));
}

void CDatabaseConnectionConfiguration::ReadConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                   const CString& strValue)
{
    m_strConnectionStringReports = XmlUnescape(strValue);
}

bool CDatabaseConnectionConfiguration::CompareConnectionStringReports(const CXmlAttributeSerializationEntry*,
                                                                      const CXmlAttributeSerializationEntry*,
                                                                      const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CDatabaseConnectionConfiguration*>(pOther);
    return p && m_strConnectionStringReports == p->m_strConnectionStringReports;
}

CString CDatabaseConnectionConfiguration::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Desc", m_strDescription);
    list.SetProperty(u"Del", m_bDeleted);
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    list.SetProperty(u"Str", MaskPassword(m_strConnectionString));
    list.SetProperty(u"StrRep", MaskPassword(m_strConnectionStringReports));
    return list.GetString();
}

void CDatabaseConnectionConfiguration::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Desc", m_strDescription);
    list.GetProperty(u"Del", m_bDeleted);
    list.GetProperty(u"Type", m_nType);
    list.GetProperty(u"Str", m_strConnectionString);
    list.GetProperty(u"StrRep", m_strConnectionStringReports);
}

LONG CDatabaseConnectionConfiguration::GetSpecialId(LONG nType)
{
    const CSpecial* pSpecial = FindSpecial(nType);
    return pSpecial ? pSpecial->nId : -1;
}

CString CDatabaseConnectionConfiguration::GetSpecialName(LONG nType)
{
    const CSpecial* pSpecial = FindSpecial(nType);
    return pSpecial ? CString(pSpecial->pszName) : CString();
}

LONG CDatabaseConnectionConfiguration::GetDefaultId(LONG nType)
{
    ASSERT(nType != 0);
    const CSpecial* pSpecial = FindSpecial(nType);
    if (!pSpecial)
        return -1;
    if (ExistsNotDeleted(pSpecial->nId))
        return pSpecial->nId;
    LONG nFound = -1;
    for (Loop loop(false); loop.HasNext();) {
        std::shared_ptr<const CDatabaseConnectionConfiguration> p = loop.GetNext();
        if (p && p->m_nType == nType && (nFound == -1 || p->GetId() < nFound))
            nFound = p->GetId();
    }
    return nFound;
}

bool CDatabaseConnectionConfiguration::ExtractPassword(const CString& strConnection, CString& strPassword)
{
    CPasswordMatch m;
    if (!MatchPassword(strConnection.view(), true, m))
        return false;
    CString strFound(strConnection.view().substr(m.nValue, m.nLength));
    if (strFound.GetLength() > 1 && strFound[0] == u'"' && strFound[strFound.GetLength() - 1] == u'"')
        strFound = strFound.Mid(1, strFound.GetLength() - 2);
    strPassword = strFound;
    return true;
}

bool CDatabaseConnectionConfiguration::ReplacePassword(CString& strConnection, const CString& strPassword,
                                                       bool bAppendWhenMissing)
{
    CString strNew = WithQuotesIfBlank(strPassword);
    CPasswordMatch m;
    if (MatchPassword(strConnection.view(), false, m)) {
        strConnection.str().replace(m.nValue, m.nLength, strNew.str());
        return true;
    }
    if (!bAppendWhenMissing)
        return false;
    CString strLower(strConnection);
    strLower.MakeLower();
    const char16_t* pszKey = strLower.Find(u"dsn=") >= 0 || strLower.Find(u"driver=") >= 0 ? u"PWD" : u"Password";
    strConnection.AppendFormat(u";%s=%s", pszKey, strNew);
    return true;
}

CString CDatabaseConnectionConfiguration::MaskPassword(const CString& strConnection)
{
    return CString(MaskAll(strConnection.str()));
}

bool CDatabaseConnectionConfiguration::RestorePasswords(const CDatabaseConnectionConfiguration& stored)
{
    bool bMain = RestoreOne(m_strConnectionString, stored.m_strConnectionString);
    bool bReports = RestoreOne(m_strConnectionStringReports, stored.m_strConnectionStringReports);
    return bMain && bReports;
}

template class CLFObjectMap<CDatabaseConnectionConfiguration>;
