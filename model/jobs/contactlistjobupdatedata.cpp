/*
 * Compares data update jobs and converts them to and from XML, property lists and a plain text of
 * field names. The list of names is the part that needs care: each form writes it differently, and
 * each reader replaces the old list instead of adding to it. The update type is stored beside the
 * names as its own value, so the XML and property list readers fill the list directly and leave
 * the type to its own entry.
 */
#include "model/jobs/contactlistjobupdatedata.h"

#include <algorithm>

#include "infra/xml/xmlnode.h"
#include "model/core/propertyfields.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

CString CContactListJobUpdateData::GetUpdateFieldsText() const
{
    CString strText;
    // Each name brings its own leading separator: Name and City give a carriage return, Name, a
    // carriage return, City. An empty list gives an empty text.
    for (const CString& strName : m_vecUpdateFields) strText += u'\r' + strName;
    // Only empty names at the end are affected; the leading separator stays.
    strText.TrimRight(u'\r');
    return strText;
}

void CContactListJobUpdateData::SetUpdateFieldsText(const CString& strText)
{
    CStringArray arrFields;
    CStaticTools::ReadStringSeparatorString(strText, u'\r', arrFields);
    std::vector<CString> vecFields;
    for (INT_PTR i = 0; i < arrFields.GetSize(); ++i) vecFields.push_back(arrFields[i]);
    // Going through SetUpdateFields also sets the update type to FieldUpdateSelected, even if the
    // text held no names.
    SetUpdateFields(std::move(vecFields));
}

bool CContactListJobUpdateData::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CContactListJobUpdateData*>(pOther);
    // The update type counts too: a job that changed only its update type is a change to store.
    if (!p || m_nAddCount != p->m_nAddCount || m_nFieldUpdateType != p->m_nFieldUpdateType || !IsJobPartEqual(*p) ||
        m_vecUpdateFields.size() != p->m_vecUpdateFields.size())
        return false;
    // The order of the names does not count. With sizes already equal, both directions are still
    // checked because of duplicates: A, A against A, B passes the first check, but B is not found
    // in the second.
    auto contains = [](const std::vector<CString>& vec, const CString& str) { return std::find(vec.begin(), vec.end(), str) != vec.end(); };
    return std::all_of(m_vecUpdateFields.begin(), m_vecUpdateFields.end(), [&](const CString& s) { return contains(p->m_vecUpdateFields, s); }) &&
           std::all_of(p->m_vecUpdateFields.begin(), p->m_vecUpdateFields.end(), [&](const CString& s) { return contains(m_vecUpdateFields, s); });
}

void CContactListJobUpdateData::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CJob::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"AddCount", m_nAddCount);
    DeclareXmlLong(pAttributes, u"FieldUpdateType", m_nFieldUpdateType);
    using Self = CContactListJobUpdateData;
    // The last function is the delta writer, which may leave the names out when they match those
    // of the other job.
    DeclareXmlChild(pChildren, u"UpdateFields", static_cast<XmlChildWriter>(&Self::WriteUpdateFieldsXml),
                    static_cast<XmlChildReader>(&Self::ReadUpdateFieldsXml),
                    static_cast<XmlChildWriter>(&Self::WriteUpdateFieldsDeltaXml), XML_CHILD_DIRECT | XML_CHILD_WRAP);
}

void CContactListJobUpdateData::WriteUpdateFieldsXml(const XmlChildArgs& args) const
{
    if (!args.pOut) return;
    // Names are escaped because they may hold characters that XML reserves, such as the ampersand
    // in R&D; the reader undoes this.
    for (const CString& strName : m_vecUpdateFields)
        args.pOut->AppendFormat(u"<%s>%s</%s>", u"UpdateField", XmlEscape(strName).GetString(), u"UpdateField");
}

void CContactListJobUpdateData::ReadUpdateFieldsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    (void)nContext;
    // Clearing comes before the null check, so a missing node gives an empty list and not the
    // previous names.
    m_vecUpdateFields.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text between the elements and elements of other names are passed over; the name is
        // matched without regard to case.
        if (pChild->m_nType != XML_NODE_ELEMENT || pChild->m_strName.ToString().CompareNoCase(u"UpdateField") != 0) continue;
        // The name is added directly, since SetUpdateFields would force the update type to
        // FieldUpdateSelected and override the FieldUpdateType attribute.
        m_vecUpdateFields.push_back(XmlUnescape(pChild->m_strValue));
    }
}

void CContactListJobUpdateData::WriteUpdateFieldsDeltaXml(const XmlChildArgs& args) const
{
    // Without another job of this kind to compare with, the cast gives null and the full list is
    // written.
    if (const auto* pOther = dynamic_cast<const CContactListJobUpdateData*>(args.pOther)) {
        const auto& a = m_vecUpdateFields;
        const auto& b = pOther->m_vecUpdateFields;
        // Names are compared position by position, ignoring case, so a new order counts as a
        // change here. The sizes must be compared first, because this form of std::equal would
        // otherwise read past the end of a shorter second list.
        const bool bSame = a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const CString& x, const CString& y) {
                               return x.CompareNoCase(y) == 0;
                           });
        if (bSame) return;
    }
    // A single changed name sends the whole list, which suits the reader, as it starts from an
    // empty one.
    WriteUpdateFieldsXml(args);
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

namespace {

// Numbering starts at 0, so the first name is kept under UpdateField0. The cast matches the
// argument to the 64-bit format.
CString UpdateFieldKey(size_t i)
{
    CString strKey;
    strKey.Format(u"UpdateField%lld", static_cast<long long>(i));
    return strKey;
}

}  // namespace

// After the job's own.
const propertyfields::SField CContactListJobUpdateData::s_arrPropertyFields[] = {
    Field<CContactListJobUpdateData, &CContactListJobUpdateData::m_nAddCount>(u"AddCount"),
    Field<CContactListJobUpdateData, &CContactListJobUpdateData::m_nFieldUpdateType>(u"FieldUpdateType"),
    // The count, then the names.
    Custom(
        u"UpdateFields",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const std::vector<CString>& vecFields = Self<CContactListJobUpdateData>(p).m_vecUpdateFields;
            // Two names are stored as UpdateFields = 2, UpdateField0 and UpdateField1.
            list.SetProperty(pszKey, static_cast<int32_t>(vecFields.size()));
            for (size_t i = 0; i < vecFields.size(); ++i)
                list.SetProperty(UpdateFieldKey(i), vecFields[i]);
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            std::vector<CString>& vecFields = Self<CContactListJobUpdateData>(p).m_vecUpdateFields;
            vecFields.clear();
            int32_t nCount = 0;
            list.GetProperty(pszKey, nCount);
            // The count comes from outside: a missing name reads as empty, but no more names are made than
            // the list holds entries, so a stated count cannot drive work beyond the text received.
            nCount = std::min(nCount, static_cast<int32_t>(list.GetCount()));
            // A negative count passes the limit above unchanged but runs no round, leaving the
            // list empty.
            for (int32_t i = 0; i < nCount; ++i) {
                // Declared inside the loop so that a missing key cannot repeat the name of the
                // round before.
                CString strName;
                list.GetProperty(UpdateFieldKey(static_cast<size_t>(i)), strName);
                vecFields.push_back(strName);
            }
        }),
};

void CContactListJobUpdateData::WriteProperties(CPropertyList& list) const
{
    CJob::WriteProperties(list);
    propertyfields::Write(list, *this, s_arrPropertyFields);
}

void CContactListJobUpdateData::ReadProperties(const CPropertyList& list)
{
    CJob::ReadProperties(list);
    propertyfields::Read(list, *this, s_arrPropertyFields);
}
