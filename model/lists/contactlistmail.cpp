/*
 * Holds one mail's texts and attachments and moves them between three outside forms: XML, a
 * property list and plain text. XML goes through the entries declared in DefineXmlEntries, which
 * hand the attachments to a writer and a reader of their own. Property lists use keys behind a
 * prefix, and the string versions wrap that same pair of methods with a prefix built from mail
 * kind and number, so a text reads back only under the kind and number it was written with. Both
 * readers empty the attachment vector before they fill it. ReplaceFields stands apart: it uses no
 * mail and fills a contact's values into any text.
 */
#include "model/lists/contactlistmail.h"

#include <algorithm>

#include "infra/xml/xmlnode.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// "%cM%d_": I for the invitation, R for a reminder; empty for any other kind.
CString MailPrefix(int nMailType, int nMailNumber)
{
    // Kind 1 with number 3 gives "RM3_". The empty result is the signal to both string methods
    // that there is nothing to write or read; MAILTYPE_NONE (-2) of the mailing parameters ends
    // here too.
    if (nMailType != 0 && nMailType != 1) {
        ASSERT(!"CContactListMail: unknown mail kind");
        return CString();
    }
    CString strPrefix;
    strPrefix.Format(u"%cM%d_", nMailType == 0 ? u'I' : u'R', nMailNumber);
    return strPrefix;
}

}  // namespace

bool CContactListMail::IsEqual(const CContactListMail& other) const
{
    if (this == &other) return true;
    if (m_strTemplatePath != other.m_strTemplatePath || m_strSubject != other.m_strSubject ||
        m_strDynamicFilterScript != other.m_strDynamicFilterScript || m_vecAttachments.size() != other.m_vecAttachments.size())
        return false;
    return std::all_of(m_vecAttachments.begin(), m_vecAttachments.end(), [&](const CContactListMailAttachment& a) {
        return std::find(other.m_vecAttachments.begin(), other.m_vecAttachments.end(), a) != other.m_vecAttachments.end();
    });
}

// The cast yields null both for a null pointer and for an object of another class, so either one
// compares as unequal instead of failing.
bool CContactListMail::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CContactListMail*>(pOther);
    return p && IsEqual(*p);
}

void CContactListMail::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"TemplatePath", m_strTemplatePath);
    DeclareXmlString(pAttributes, u"Subject", m_strSubject);
    DeclareXmlString(pAttributes, u"DynamicFilterScript", m_strDynamicFilterScript);
    using Self = CContactListMail;
    // The casts turn pointers to this class's members into the general reader and writer types.
    // That is valid as long as they are called on an object that really is a CContactListMail. As
    // both methods are virtual, a derived class's override is the one that runs.
    DeclareXmlChild(pChildren, u"Attachments", static_cast<XmlChildWriter>(&Self::WriteAttachmentsXml),
                    static_cast<XmlChildReader>(&Self::ReadAttachmentsXml),
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_DIRECT | XML_CHILD_WRAP);
}

void CContactListMail::WriteAttachmentsXml(const XmlChildArgs& args) const
{
    if (!args.pOut) return;
    // The path is free text and must be escaped, or a quote or ampersand in it would break the
    // element. The reader undoes this with XmlUnescape and expects exactly these two attributes,
    // so a third one written here would make it drop the attachment.
    for (const CContactListMailAttachment& a : m_vecAttachments)
        args.pOut->AppendFormat(u"<%s %s=\"%s\" %s=\"%s\" />", u"Attachment", u"Path", XmlEscape(a.m_strPath).GetString(),
                                u"Dynamic", a.m_bDynamic ? u"true" : u"false");
}

void CContactListMail::ReadAttachmentsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    (void)nContext;
    // Cleared before the null test, so a missing node leaves the mail without attachments rather
    // than with its old ones.
    m_vecAttachments.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        if (pChild->m_arrAttributes.size() != 2) {
            ASSERT(!"attachment without exactly two attributes");
            continue;
        }
        // Starts with an empty path and not dynamic; the attributes then overwrite these values.
        CContactListMailAttachment attachment;
        bool bKnown = true;
        // From the last to the first, so that of two attributes of one name the first one holds.
        std::vector<const _tagXMLAttr*> vecAttrs(pChild->m_arrAttributes.begin(), pChild->m_arrAttributes.end());
        // Names match in any letter case, but the value must be exactly "true"; "True" or "1"
        // reads as not dynamic. One unknown attribute name drops the whole attachment, while the
        // other elements are still read.
        for (auto it = vecAttrs.rbegin(); it != vecAttrs.rend(); ++it) {
            const _tagXMLAttr* pAttr = *it;
            if (pAttr->m_strName.CompareNoCase(u"Path") == 0)
                attachment.m_strPath = XmlUnescape(pAttr->m_strValue);
            else if (pAttr->m_strName.CompareNoCase(u"Dynamic") == 0)
                attachment.m_bDynamic = pAttr->m_strValue == u"true";
            else
                bKnown = false;
        }
        if (bKnown) m_vecAttachments.push_back(std::move(attachment));
    }
}

void CContactListMail::ToPropertyList(CPropertyList& list, const CString& strPrefix) const
{
    list.SetProperty(strPrefix + u"Templ", m_strTemplatePath);
    list.SetProperty(strPrefix + u"Subj", m_strSubject);
    list.SetProperty(strPrefix + u"DFlt", m_strDynamicFilterScript);
    // The count tells the reader how many "Att" keys to ask for, starting at 0. Two attachments
    // behind "IM0_" give "IM0_AttCount" = 2, "IM0_Att0" and "IM0_Att1".
    list.SetProperty(strPrefix + u"AttCount", static_cast<int64_t>(m_vecAttachments.size()));
    for (size_t i = 0; i < m_vecAttachments.size(); ++i) {
        CString strKey, strValue;
        strKey.Format(u"%sAtt%d", strPrefix.GetString(), static_cast<int>(i));
        strValue.Format(u"%s|%c", m_vecAttachments[i].m_strPath.GetString(), m_vecAttachments[i].m_bDynamic ? u'D' : u'S');
        list.SetProperty(strKey, strValue);
    }
}

void CContactListMail::FromPropertyList(const CPropertyList& list, const CString& strPrefix)
{
    // The reads have to happen in every build. MFC's VERIFY keeps its expression in release
    // builds, where ASSERT would drop it and the three texts would never be loaded.
    VERIFY(list.GetProperty(strPrefix + u"Templ", m_strTemplatePath));
    VERIFY(list.GetProperty(strPrefix + u"Subj", m_strSubject));
    VERIFY(list.GetProperty(strPrefix + u"DFlt", m_strDynamicFilterScript));
    m_vecAttachments.clear();
    // With a count of zero or below, the loop does not run and the mail ends up without
    // attachments.
    int32_t nCount = 0;
    list.GetProperty(strPrefix + u"AttCount", nCount);
    for (int32_t i = 0; i < nCount; ++i) {
        CString strKey, strValue;
        strKey.Format(u"%sAtt%d", strPrefix.GetString(), static_cast<int>(i));
        // The writer writes every position; a missing one ends the attachments read.
        if (!list.GetProperty(strKey, strValue)) {
            ASSERT(!"CContactListMail::FromPropertyList: attachment missing");
            break;
        }
        // The search runs from the end because the path itself may hold a bar: "a|b.txt|D" splits
        // at 7 into the path "a|b.txt" and the mark "D". A value without any bar is taken whole as
        // the path and is not dynamic.
        const int nBar = strValue.ReverseFind(u'|');
        CContactListMailAttachment attachment;
        attachment.m_strPath = nBar < 0 ? strValue : strValue.Left(nBar);
        // The length test comes before the access to nBar + 1, so a value ending in its bar is
        // never read past the end. Exactly one character must follow the bar, and any mark but "D"
        // means not dynamic.
        attachment.m_bDynamic = nBar >= 0 && strValue.GetLength() == nBar + 2 && strValue[nBar + 1] == u'D';
        m_vecAttachments.push_back(std::move(attachment));
    }
}

CString CContactListMail::GetPropertyListString(int nMailType, int nMailNumber) const
{
    const CString strPrefix = MailPrefix(nMailType, nMailNumber);
    if (strPrefix.IsEmpty()) return CString();
    CPropertyList list;
    ToPropertyList(list, strPrefix);
    return list.GetString();
}

void CContactListMail::SetFromPropertyListString(const CString& strText, int nMailType, int nMailNumber)
{
    const CString strPrefix = MailPrefix(nMailType, nMailNumber);
    // An unknown kind leaves the mail as it was, attachments included.
    if (strPrefix.IsEmpty()) return;
    const CPropertyList list(strText, false);
    FromPropertyList(list, strPrefix);
}

bool CContactListMail::ReplaceFields(CString& strText, const CContactBase& contact)
{
    // The shared pointer keeps the list alive for the whole loop. Without a list no name can be
    // looked up, and the text stays untouched.
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(contact.GetListId());
    if (!pList) return false;
    bool bReplaced = false;
    CString strResult;
    int nAt = 0;
    // Left to right over the original text, so that a value holding brackets is never read as a name.
    for (;;) {
        const int nOpen = strText.Find(u'[', nAt);
        // No closing bracket after this opening one means that none follows any later one either,
        // so the search can end. The rest of the text is added after the loop.
        const int nClose = nOpen < 0 ? -1 : strText.Find(u']', nOpen + 1);
        if (nClose < 0) break;
        INT_PTR nIndex = -1;
        if (pList->FindField(strText.Mid(nOpen + 1, nClose - nOpen - 1), nIndex)) {
            strResult += strText.Mid(nAt, nOpen - nAt) + contact.GetFieldValueText(nIndex, false);
            bReplaced = true;
            nAt = nClose + 1;
        } else {
            // Only the text up to and including the bracket is copied, and the search goes on
            // right behind it, so an inner name still gets its chance. In "[x[Name]", "x[Name" is
            // no field; the next round starts at 1, finds "Name" and gives "[x" plus the value.
            strResult += strText.Mid(nAt, nOpen + 1 - nAt);
            nAt = nOpen + 1;
        }
    }
    if (!bReplaced) return false;
    strText = strResult + strText.Mid(nAt);
    return true;
}
