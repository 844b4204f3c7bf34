// CContactListMail: one mail of a contact list's mail campaign (the invitation or a numbered reminder): the
// template path, the subject, the dynamic filter script and the attached files. A plain value.
//
// Attachments keep their order everywhere (adding appends, copies keep the order), so the order in which
// they were stored is the order in which they are read and written again; equality ignores the order.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct CContactListMailAttachment {
    CString m_strPath;
    // A text file personalised per contact; otherwise attached as it is.
    bool m_bDynamic = false;

    bool operator==(const CContactListMailAttachment& other) const = default;
};

class CContactListMail {
public:
    const CString& GetTemplatePath() const { return m_strTemplatePath; }
    void SetTemplatePath(const CString& strPath) { m_strTemplatePath = strPath; }
    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& strSubject) { m_strSubject = strSubject; }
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

private:
    CString m_strTemplatePath;
    CString m_strSubject;
    CString m_strDynamicFilterScript;
    std::vector<CContactListMailAttachment> m_vecAttachments;
};
