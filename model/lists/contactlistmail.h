// CContactListMail: one mail of a contact list's mail campaign (the invitation or a numbered reminder): the
// template path, the subject, the dynamic filter script and the attached files. A plain value.
//
// Attachments keep their order everywhere (adding appends, copies keep the order), so the order in which
// they were stored is the order in which they are read and written again; equality ignores the order.
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactBase;
class CPropertyList;

struct CContactListMailAttachment {
    CString m_strPath;
    // A text file personalised per contact; otherwise attached as it is.
    bool m_bDynamic = false;

    bool operator==(const CContactListMailAttachment& other) const = default;
};

class CContactListMail : public CXmlSerializable {
public:
    CContactListMail() = default;
    CContactListMail(const CContactListMail& other) = default;
    CContactListMail& operator=(const CContactListMail& other) = default;
    ~CContactListMail() override = default;

    const CString& GetTemplatePath() const { return m_strTemplatePath; }
    void SetTemplatePath(const CString& strPath) { m_strTemplatePath = strPath; }
    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& strSubject) { m_strSubject = strSubject; }
    // A mail can be sent: it has a template and a subject.
    bool IsValid() const { return !m_strTemplatePath.IsEmpty() && !m_strSubject.IsEmpty(); }
    const CString& GetDynamicFilterScript() const { return m_strDynamicFilterScript; }
    void SetDynamicFilterScript(const CString& strScript) { m_strDynamicFilterScript = strScript; }

    INT_PTR GetAttachmentCount() const { return static_cast<INT_PTR>(m_vecAttachments.size()); }
    const CContactListMailAttachment& GetAttachment(INT_PTR nIndex) const
    {
        return m_vecAttachments.at(static_cast<size_t>(nIndex));
    }
    void AddAttachment(const CString& strPath, bool bDynamic) { m_vecAttachments.push_back({strPath, bDynamic}); }
    void RemoveAllAttachments() { m_vecAttachments.clear(); }

    // The texts exactly, and the same attachments in any order.
    bool IsEqual(const CContactListMail& other) const;
    bool operator==(const CContactListMail& other) const { return IsEqual(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool Equals(const CContactListMail& other) const { return IsEqual(other); }

    // Element "MailTemplate" unless the owner names it otherwise; the attachments never count in a
    // difference.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"MailTemplate"; }
    virtual void WriteAttachmentsXml(const XmlChildArgs& args) const;
    virtual void ReadAttachmentsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    // Keys behind the owner's prefix: "Templ", "Subj", "DFlt", "AttCount", "Att%d" ("path|D" or "path|S").
    void ToPropertyList(CPropertyList& list, const CString& strPrefix) const;
    void FromPropertyList(const CPropertyList& list, const CString& strPrefix);
    // The same as a text of its own, with the prefix "IM0_" of the invitation or "RM<n>_" of reminder n.
    CString GetPropertyListString(int nMailType, int nMailNumber) const;
    void SetFromPropertyListString(const CString& strText, int nMailType, int nMailNumber);

    // Every "[name]" whose name is a field of the contact's list (letter case aside) becomes the contact's
    // value of that field as text; other brackets stay. True when something was replaced.
    static bool ReplaceFields(CString& strText, const CContactBase& contact);

private:
    CString m_strTemplatePath;
    CString m_strSubject;
    CString m_strDynamicFilterScript;
    std::vector<CContactListMailAttachment> m_vecAttachments;
};
