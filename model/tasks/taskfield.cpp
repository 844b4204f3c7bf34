/*
 * Copies, compares and maps to XML the two small value types of a task's state, and tests
 * contact-list field names against the names the system fills itself. Comparison in both types
 * runs through three entry points: Equals forwards to the virtual IsEqual, which casts and
 * forwards to the typed IsEqual that does the work. The data members are named separately in
 * operator=, the typed IsEqual and DefineXmlEntries, so a new member has to be added to all three.
 */
#include "model/tasks/taskfield.h"

#include <iterator>

#include "model/core/sametime.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"

// The base part is copied here because operator= leaves it alone; the members start at their
// defaults and are then assigned.
CTaskField::CTaskField(const CTaskField& other) : CXmlSerializable(other)
{
    *this = other;
}

CTaskField& CTaskField::operator=(const CTaskField& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_nFieldType = other.m_nFieldType;
    m_nQuestion = other.m_nQuestion;
    m_nCodeQuestion = other.m_nCodeQuestion;
    return *this;
}

bool CTaskField::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer and for an object of another class, and both then
    // compare unequal.
    auto p = dynamic_cast<const CTaskField*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskField::Equals(const CTaskField& other) const
{
    // Passing the address picks the virtual pointer overload; passing the reference would pick the
    // typed one and bypass an override in a derived class.
    return IsEqual(&other);
}

bool CTaskField::IsEqual(const CTaskField& other) const
{
    return this == &other || (m_strName == other.m_strName && m_nFieldType == other.m_nFieldType &&
                              m_nQuestion == other.m_nQuestion && m_nCodeQuestion == other.m_nCodeQuestion);
}

void CTaskField::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlLong(pAttributes, u"FieldType", m_nFieldType);
    // The question numbers pair two versions of a field in a difference.
    DeclareXmlLong(pAttributes, u"Question", m_nQuestion, XML_KEY);
    DeclareXmlLong(pAttributes, u"CodeQuestion", m_nCodeQuestion, XML_KEY);
}

CString CTaskField::GetFieldTypeText() const
{
    // The field type is the index, so the order of the ids is the mapping: type 2 loads string
    // 61297.
    static constexpr UINT kTypeTextIds[] = {61299, 61293, 61297, 62790};
    if (m_nFieldType < 0 || m_nFieldType >= static_cast<LONG>(std::size(kTypeTextIds))) {
        ASSERT(!"CTaskField::GetFieldTypeText: a field type of no kind");
        return CString();
    }
    return LoadStringText(kTypeTextIds[m_nFieldType]);
}

CTaskExport::CTaskExport()
{
    // A new export has no time yet; the null status makes GetFileName answer empty until a valid
    // time is assigned.
    m_odtCreationTimeUTC.SetStatus(COleDateTime::null);
}

CTaskExport::CTaskExport(const CTaskExport& other) : CXmlSerializable(other)
{
    *this = other;
}

CTaskExport& CTaskExport::operator=(const CTaskExport& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_odtCreationTimeUTC = other.m_odtCreationTimeUTC;
    m_bAnonymized = other.m_bAnonymized;
    return *this;
}

bool CTaskExport::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CTaskExport*>(pOther);
    return p && IsEqual(*p);
}

bool CTaskExport::Equals(const CTaskExport& other) const
{
    return IsEqual(&other);
}

bool CTaskExport::IsEqual(const CTaskExport& other) const
{
    return this == &other || (m_strName == other.m_strName && IsSameTime(m_odtCreationTimeUTC, other.m_odtCreationTimeUTC) &&
                              m_bAnonymized == other.m_bAnonymized);
}

void CTaskExport::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlDateTime(pAttributes, u"CreationTimeUTC", m_odtCreationTimeUTC);
    DeclareXmlBool(pAttributes, u"Anonymized", m_bAnonymized);
}

CString CTaskExport::GetFileName() const
{
    // A time that is not valid hides the name without clearing it: m_strName still holds it.
    return m_odtCreationTimeUTC.GetStatus() == COleDateTime::valid ? m_strName : CString();
}

namespace {

// Filled by the system for every contact, whatever fields the list has.
constexpr const char16_t* kAlwaysSystemFieldNames[] = {
    u"qelCallCount", u"qelLastCall",     u"qelContactId",       u"qelSeed",          u"qelAgent",
    u"qelTimeZoneId", u"qelAgentId",     u"qelCallId",          u"qelDerivation",    u"qelKeepIncompletes",
    u"qelAllowBlocked", u"qelLastCallResult", u"qelLastCallSubResult", u"qelLastCallTime", u"qelListId",
    u"qelTaskId",     u"qelTaskType",
};

}  // namespace

bool IsSystemFieldName(const CString& strName, bool bPhone, bool bEmail, bool bExternalId)
{
    for (const char16_t* pszName : kAlwaysSystemFieldNames) {
        if (strName.CompareNoCase(pszName) == 0)
            return true;
    }
    // These three names depend on the flags: "QELPHONE" is a system name with bPhone set and an
    // ordinary one without it.
    return (bPhone && strName.CompareNoCase(u"qelPhone") == 0) || (bEmail && strName.CompareNoCase(u"qelEmail") == 0) ||
           (bExternalId && strName.CompareNoCase(u"qelExternalUniqueId") == 0);
}
