// A contact-list job that updates the list's data from its external source. Kept in the job registry and
// in its own view of it.
#pragma once

#include <vector>

#include "model/jobs/job.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CContactListJobUpdateData : public CJob, public CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>::GetName;
    static constexpr bool kListsAscending = true;

    // Which fields of existing contacts are updated.
    enum EFieldUpdateType : LONG {
        FieldUpdateNone = -1,
        FieldUpdateAll = 0,
        FieldUpdateDynamic = 1,
        FieldUpdateExport = 2,
        FieldUpdateSelected = 3,  // the fields named in UpdateFields
    };

    CContactListJobUpdateData() : CJob(EObjectType::ContactListJobUpdateData, JOBTYPE_LIST_UPDATE_DATA) {}
    CContactListJobUpdateData(const CContactListJobUpdateData& other) = default;
    ~CContactListJobUpdateData() override = default;

    // -1 adds no new contact, 0 all remaining ones, a positive number at most that many.
    LONG GetAddCount() const { return m_nAddCount; }
    void SetAddCount(LONG nAddCount) { m_nAddCount = nAddCount; }
    LONG GetFieldUpdateType() const { return m_nFieldUpdateType; }
    void SetFieldUpdateType(LONG nType) { m_nFieldUpdateType = nType; }
    const std::vector<CString>& GetUpdateFields() const { return m_vecUpdateFields; }
    // Names the fields to update: the update type becomes FieldUpdateSelected.
    void SetUpdateFields(std::vector<CString> vecFields)
    {
        m_nFieldUpdateType = FieldUpdateSelected;
        m_vecUpdateFields = std::move(vecFields);
    }
    void GetUpdateFields(std::vector<CString>& vecFields) const { vecFields = m_vecUpdateFields; }
    // Each name preceded by a carriage return (trailing ones removed).
    CString GetUpdateFieldsText() const;
    // The same from a text of names separated by carriage returns.
    void SetUpdateFieldsText(const CString& strText);

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"JobListUpdateData"; }
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void WriteProperties(CPropertyList& list) const override;
    void ReadProperties(const CPropertyList& list) override;
    virtual void WriteUpdateFieldsXml(const XmlChildArgs& args) const;
    virtual void ReadUpdateFieldsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteUpdateFieldsDeltaXml(const XmlChildArgs& args) const;

private:
    static const propertyfields::SField s_arrPropertyFields[];
    LONG m_nAddCount = 0;
    std::vector<CString> m_vecUpdateFields;
    LONG m_nFieldUpdateType = FieldUpdateAll;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>;
extern template class CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>;
extern template class CLFObjectLoop<CContactListJobUpdateData>;
extern template class CLFObjectEdit<CContactListJobUpdateData>;
extern template class CLFObjectMapClassBase<CContactListJobUpdateData, CContactListJobUpdateData>;
