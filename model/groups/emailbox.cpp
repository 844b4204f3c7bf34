#include "model/groups/emailbox.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CEmailBox::CEmailBox() : CQelObject(static_cast<SHORT>(EObjectType::EmailBox))
{
    m_bUseSharedState = false;
}

CString CEmailBox::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"Address", m_strEmailAddress);
    list.SetProperty(u"Alarms", m_alarms.GetAlarmsString());
    return list.GetString();
}

bool CEmailBox::IsEqualTo(const CEmailBox& other) const
{
    return CQelObject::IsEqualTo(other) && m_strEmailAddress == other.m_strEmailAddress && m_strSender == other.m_strSender &&
           m_strSubject == other.m_strSubject && m_strAutoReplyMessage == other.m_strAutoReplyMessage &&
           m_strAutoReplySubject == other.m_strAutoReplySubject && m_nTaskId == other.m_nTaskId && m_nRouteId == other.m_nRouteId &&
           m_nPriority == other.m_nPriority && m_nMaxOverflowDepth == other.m_nMaxOverflowDepth &&
           m_nCheckOrder == other.m_nCheckOrder && m_bAutoReply == other.m_bAutoReply &&
           m_bOriginalMessage == other.m_bOriginalMessage && m_skillSettings.IsEqualTo(other.m_skillSettings) &&
           m_alarms == other.m_alarms;
}
