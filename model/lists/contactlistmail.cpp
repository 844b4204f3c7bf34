#include "model/lists/contactlistmail.h"

#include <algorithm>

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
