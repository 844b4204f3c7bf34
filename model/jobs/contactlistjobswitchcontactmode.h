// A contact-list job that switches contacts between the telephone and the web channel. Kept in the job
// registry and in its own view of it.
#pragma once

#include "model/jobs/job.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"

namespace propertyfields {
struct SField;
}

// Holds the direction of the switch and the conditions that pick contacts, separately for the web
// and the telephone side. Its comparison covers these settings and the job part, and its working
// copies are made by CJob::CreateCopy through the copy constructor.
class CContactListJobSwitchContactMode : public CJob, public CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>::GetName;
    static constexpr bool kListsAscending = true;

    // These numbers are written to XML and property lists as they are, so renumbering them would
    // change the meaning of jobs already stored.
    enum ESwitchContactModeType : LONG { SwitchWebToTelephony = 0, SwitchTelephonyToWeb = 1 };
    // Bits of TelIncludeOptions.
    enum ETelIncludeOptions : LONG { TelIncludeNotCalled = 1, TelIncludeCalled = 2, TelIncludeCalledWithResults = 4 };

    // The job type given here is what leads CJob::CreateCopy back to this class; a mismatch would
    // make its cast fail.
    CContactListJobSwitchContactMode() : CJob(EObjectType::ContactListJobSwitchContactMode, JOBTYPE_LIST_SWITCH_CONTACT_MODE) {}
    CContactListJobSwitchContactMode(const CContactListJobSwitchContactMode& other) = default;
    ~CContactListJobSwitchContactMode() override = default;

    LONG GetSwitchContactModeType() const { return m_nSwitchContactModeType; }
    // Expects one of the ESwitchContactModeType values; the number is kept as given.
    void SetSwitchContactModeType(LONG nType) { m_nSwitchContactModeType = nType; }
    // Minutes since a contact's last web activity.
    LONG GetTimeSinceLastActivity() const { return m_nTimeSinceLastActivity; }
    void SetTimeSinceLastActivity(LONG nMinutes) { m_nTimeSinceLastActivity = nMinutes; }
    bool IsWebIncludeMailedNoReply() const { return m_bWebIncludeMailedNoReply; }
    void SetWebIncludeMailedNoReply(bool bInclude) { m_bWebIncludeMailedNoReply = bInclude; }
    bool IsWebIncludeAbandoned() const { return m_bWebIncludeAbandoned; }
    void SetWebIncludeAbandoned(bool bInclude) { m_bWebIncludeAbandoned = bInclude; }
    LONG GetTelIncludeOptions() const { return m_nTelIncludeOptions; }
    // Replaces the whole set of bits. Not-called and called contacts together are 1 | 2 = 3; to
    // add a single bit, combine it with the current options first.
    void SetTelIncludeOptions(LONG nOptions) { m_nTelIncludeOptions = nOptions; }
    const CCallResultPairs& GetTelIncludeCalledResults() const { return m_telIncludeCalledResults; }
    CString GetCalledResultsText() const { return CallResultPairsToText(m_telIncludeCalledResults); }
    // The results are changed only through this text form, which the XML reader and the property
    // list table use too. It must stay the inverse of GetCalledResultsText, or a stored job would
    // not read back as it was.
    void SetCalledResultsText(const CString& strText) { CallResultPairsFromText(strText, m_telIncludeCalledResults); }

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ListJobSwitchContactMode"; }
    // Forwards to IsEqual, so a change in any compared setting is seen through either call.
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void WriteProperties(CPropertyList& list) const override;
    void ReadProperties(const CPropertyList& list) override;
    void WriteCalledResults(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void ReadCalledResults(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    bool CompareCalledResults(const CXmlAttributeSerializationEntry* pEntry, const CXmlAttributeSerializationEntry* pOtherEntry,
                              const CXmlSerializable* pOther) const;

private:
    // An array of unknown size can be declared while its element type is still incomplete, so the
    // full field definition is needed only in the source file.
    static const propertyfields::SField s_arrPropertyFields[];
    // A new job switches from web to telephony until told otherwise.
    LONG m_nSwitchContactModeType = SwitchWebToTelephony;
    LONG m_nTimeSinceLastActivity = 0;
    bool m_bWebIncludeMailedNoReply = false;
    bool m_bWebIncludeAbandoned = false;
    // A new job starts with the single bit 2 set, so neither contacts not yet called nor the
    // restriction to given results is selected.
    LONG m_nTelIncludeOptions = TelIncludeCalled;
    CCallResultPairs m_telIncludeCalledResults;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>;
// These declarations pair with the instantiations in job.cpp and must change together with them.
extern template class CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>;
extern template class CLFObjectLoop<CContactListJobSwitchContactMode>;
extern template class CLFObjectEdit<CContactListJobSwitchContactMode>;
extern template class CLFObjectMapClassBase<CContactListJobSwitchContactMode, CContactListJobSwitchContactMode>;
