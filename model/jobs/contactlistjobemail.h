// A contact-list job that sends a mail campaign. Kept in the job registry and in its own view of it.
#pragma once

#include "model/jobs/job.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"

// Joins the job part from CJob with the class side that reaches the filtered view of e-mail jobs.
// The XML form, the property list form and the comparison each combine the inherited job part with
// the mailing parameters, so a value added to those parameters must be covered by their own
// comparison and conversions as well.
class CContactListJobEmail : public CJob, public CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail>::GetName;
    static constexpr bool kListsAscending = true;

    // The object type and job type are fixed together here. CJob::CreateCopy picks the class to
    // copy from the job type, so this pair must stay in step with its switch.
    CContactListJobEmail() : CJob(EObjectType::ContactListJobEmail, JOBTYPE_LIST_EMAIL) {}
    // CJob::CreateCopy builds its copies through this constructor, so a new member is carried into
    // a working copy as long as its own copy is sufficient.
    CContactListJobEmail(const CContactListJobEmail& other) = default;
    ~CContactListJobEmail() override = default;

    const CContactListMailingParameters& GetMailingParameters() const { return m_mailingParameters; }
    // Changes through this reference act on the job at once, so use it on a working copy and not
    // on a version others may be reading.
    CContactListMailingParameters& GetMailingParameters() { return m_mailingParameters; }
    void SetMailingParameters(const CContactListMailingParameters& parameters) { m_mailingParameters = parameters; }

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"JobListEmail"; }
    // Leads to the same full comparison as IsEqual, so the two cannot disagree.
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void WriteProperties(CPropertyList& list) const override;
    void ReadProperties(const CPropertyList& list) override;
    // "EmailType": 0 the invitation, else the reminder's number.
    virtual void WriteEmailType(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadEmailType(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    // "MinTimeSinceLastCall": whole minutes.
    virtual void WriteMinTimeSinceLastCall(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadMinTimeSinceLastCall(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    // "TelIncludeSettings": 0 no telephony contacts, 1 all, 2 those with the filter results.
    virtual void WriteTelIncludeSettings(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    // Takes over only whether telephony contacts are included; the results to filter by come from
    // the next pair.
    virtual void ReadTelIncludeSettings(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteTelIncludeResults(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadTelIncludeResults(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

private:
    CContactListMailingParameters m_mailingParameters;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobEmail, CJobs, CContactListJobEmail>;
// The matching instantiations stand at the end of job.cpp. A declaration here without its
// counterpart there would leave users of the template with unresolved symbols.
extern template class CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail>;
extern template class CLFObjectLoop<CContactListJobEmail>;
extern template class CLFObjectEdit<CContactListJobEmail>;
extern template class CLFObjectMapClassBase<CContactListJobEmail, CContactListJobEmail>;
