// CCallDetails: a snapshot of one call for display and enquiry (how it was dialled and ended, its phase
// times, its agents and groups, its task and interview, its contact with the list's fields). A plain
// value made on request, filled by one thread after the other (the live call, or the statistics database
// and then the contact list), masked by the requester's rights and sent as property-list text or XML.
// It has no lock and is never copied.
//
// The times, the interview and the contact travel as child elements of the XML form through three view
// serializers that hold only a pointer to the record.
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "tevcmn/guid.h"

class CArchive;
class CCallDetails;

// One agent who took part in the call.
class CCallDetailsAgentEntry : public CXmlSerializable {
public:
    CCallDetailsAgentEntry() = default;
    CCallDetailsAgentEntry(const CCallDetailsAgentEntry& other) = default;
    CCallDetailsAgentEntry& operator=(const CCallDetailsAgentEntry& other) = default;
    ~CCallDetailsAgentEntry() override = default;

    // Every field; the texts case-sensitively.
    bool IsEqualTo(const CCallDetailsAgentEntry& other) const;
    bool operator==(const CCallDetailsAgentEntry& other) const { return IsEqualTo(other); }

    void Serialize(CArchive& ar) override;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Agent"; }
    virtual bool Equals(const CXmlSerializable* pOther) const { return IsEqual(pOther); }

    // -1 once the requester's rights hide the agent.
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG n) { m_nAgentId = n; }
    // UTC offsets of the agent's and the respondent's local time, in seconds.
    LONG GetOffsetAgent() const { return m_nOffsetAgent; }
    void SetOffsetAgent(LONG n) { m_nOffsetAgent = n; }
    LONG GetOffsetRespondent() const { return m_nOffsetRespondent; }
    void SetOffsetRespondent(LONG n) { m_nOffsetRespondent = n; }
    // The workstation and location of the agent's session.
    const CString& GetHostName() const { return m_strHostName; }
    void SetHostName(const CString& str) { m_strHostName = str; }
    const CString& GetIPAddress() const { return m_strIPAddress; }
    void SetIPAddress(const CString& str) { m_strIPAddress = str; }
    LONG GetLocationId() const { return m_nLocationId; }
    void SetLocationId(LONG n) { m_nLocationId = n; }
    bool IsDisconnectedByAgent() const { return m_bDisconnectedByAgent; }
    void SetDisconnectedByAgent(bool b) { m_bDisconnectedByAgent = b; }

private:
    LONG m_nAgentId = 0;
    LONG m_nOffsetAgent = 0;
    LONG m_nOffsetRespondent = 0;
    CString m_strHostName;
    CString m_strIPAddress;
    LONG m_nLocationId = 0;
    bool m_bDisconnectedByAgent = false;
};

// Element "TimeDetails": the record's start, phase durations and the contact's recovery time.
class CCallDetailsTimeSerializer : public CXmlSerializable {
public:
    explicit CCallDetailsTimeSerializer(CCallDetails* pDetails) : m_pDetails(pDetails) {}
    ~CCallDetailsTimeSerializer() override { m_pDetails = nullptr; }

    bool IsEqualTo(const CCallDetailsTimeSerializer& other) const;
    bool operator==(const CCallDetailsTimeSerializer& other) const { return IsEqualTo(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TimeDetails"; }
    virtual bool Equals(const CXmlSerializable* pOther) const { return IsEqual(pOther); }

private:
    CCallDetails* m_pDetails;
};

// Element "InterviewDetails": the task and the contact's interview.
class CCallDetailsInterviewSerializer : public CXmlSerializable {
public:
    explicit CCallDetailsInterviewSerializer(CCallDetails* pDetails) : m_pDetails(pDetails) {}
    ~CCallDetailsInterviewSerializer() override { m_pDetails = nullptr; }

    bool IsEqualTo(const CCallDetailsInterviewSerializer& other) const;
    bool operator==(const CCallDetailsInterviewSerializer& other) const { return IsEqualTo(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"InterviewDetails"; }
    virtual bool Equals(const CXmlSerializable* pOther) const { return IsEqual(pOther); }

private:
    CCallDetails* m_pDetails;
};

// Element "ContactDetails" with its "Fields" child: the contact, its list and the list's field values.
class CCallDetailsContactSerializer : public CXmlSerializable {
public:
    explicit CCallDetailsContactSerializer(CCallDetails* pDetails) : m_pDetails(pDetails) {}
    ~CCallDetailsContactSerializer() override { m_pDetails = nullptr; }

    // The field values and the external-id index take no part.
    bool IsEqualTo(const CCallDetailsContactSerializer& other) const;
    bool operator==(const CCallDetailsContactSerializer& other) const { return IsEqualTo(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ContactDetails"; }
    virtual bool Equals(const CXmlSerializable* pOther) const { return IsEqual(pOther); }
    // One "Field" element per field, appended to args.pOut.
    virtual void WriteFields(const XmlChildArgs& args) const;
    // Rebuilds the record's fields from the "Fields" node; malformed elements are passed over.
    virtual void ReadFields(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    CCallDetails* m_pDetails;
};

namespace propertyfields {
struct SField;
}

class CCallDetails : public CXmlSerializable {
    friend class CCallDetailsTimeSerializer;
    friend class CCallDetailsInterviewSerializer;
    friend class CCallDetailsContactSerializer;

public:
    static constexpr int STATUS_ENDED = 3;
    static constexpr int DIALING_METHOD_IVR = 6;  // an interview continued on the IVR
    static constexpr int CONTACT_STATUS_IN_CALL = 5;
    static constexpr int CONTACT_MODE_IN_CALL = 1;

    CCallDetails();
    CCallDetails(const CCallDetails&) = delete;
    CCallDetails& operator=(const CCallDetails&) = delete;
    ~CCallDetails() override = default;

    // Field by field; the two times within half a second, texts case-sensitively, agents and group ids
    // position by position.
    bool IsEqualTo(const CCallDetails& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CallDetails"; }
    virtual bool Equals(const CXmlSerializable* pOther) const { return IsEqual(pOther); }
    // The child entries of the XML form.
    virtual void WriteAgents(const XmlChildArgs& args) const;
    virtual void WriteInterviewDetails(const XmlChildArgs& args) const;
    virtual void WriteContactDetails(const XmlChildArgs& args) const;
    virtual void WriteTimeDetails(const XmlChildArgs& args) const;
    virtual void ReadAgents(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadTimeDetails(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadContactDetails(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadInterviewDetails(const _tagXMLNode* pNode, UINT_PTR nContext);

    // The short-key text supervisors receive (docs/formats.md gives the value forms).
    CString ToPropertyList() const;
    // Reads such a text into this record: the agents are resized to the text's count, the group ids
    // replaced when the text has them, the fields appended.
    void FromPropertyList(const CString& strText);

    // The position of the last agent entry with a positive id (one the viewer may see), or -1.
    int FindLastAgentIndex() const;

    // 3 once the call has ended (always so for a record from the statistics database).
    int GetStatus() const { return m_nStatus; }
    void SetStatus(int n) { m_nStatus = n; }
    bool IsInbound() const { return m_bInbound; }
    void SetInbound(bool b) { m_bInbound = b; }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG n) { m_nCallId = n; }
    const CString& GetExternalCallId() const { return m_strExternalCallId; }
    void SetExternalCallId(const CString& str) { m_strExternalCallId = str; }
    const CString& GetDID() const { return m_strDID; }
    void SetDID(const CString& str) { m_strDID = str; }
    const CString& GetCLI() const { return m_strCLI; }
    void SetCLI(const CString& str) { m_strCLI = str; }
    const CString& GetRecordingFileLocation() const { return m_strRecordingFileLocation; }
    void SetRecordingFileLocation(const CString& str) { m_strRecordingFileLocation = str; }
    LONG GetDialingMethod() const { return m_nDialingMethod; }
    void SetDialingMethod(LONG n) { m_nDialingMethod = n; }
    // -1 while the call has no result / no disconnect cause.
    SHORT GetResult() const { return m_nResult; }
    void SetResult(SHORT n) { m_nResult = n; }
    SHORT GetSubResult() const { return m_nSubResult; }
    void SetSubResult(SHORT n) { m_nSubResult = n; }
    SHORT GetDisconnectCause() const { return m_nDisconnectCause; }
    void SetDisconnectCause(SHORT n) { m_nDisconnectCause = n; }
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }  // UTC
    void SetStartTime(const COleDateTime& odt) { m_odtStartTime = odt; }

    // Whole seconds.
    int GetNumberEnteringTime() const { return m_nNumberEnteringTime; }
    void SetNumberEnteringTime(int n) { m_nNumberEnteringTime = n; }
    int GetQueueTime() const { return m_nQueueTime; }
    void SetQueueTime(int n) { m_nQueueTime = n; }
    int GetScenarioTime() const { return m_nScenarioTime; }
    void SetScenarioTime(int n) { m_nScenarioTime = n; }
    int GetRingingTime() const { return m_nRingingTime; }
    void SetRingingTime(int n) { m_nRingingTime = n; }
    int GetSpeakingTime() const { return m_nSpeakingTime; }
    void SetSpeakingTime(int n) { m_nSpeakingTime = n; }
    int GetClericalTime() const { return m_nClericalTime; }
    void SetClericalTime(int n) { m_nClericalTime = n; }
    int GetProcessingTime() const { return m_nProcessingTime; }
    void SetProcessingTime(int n) { m_nProcessingTime = n; }
    int GetOnHoldTime() const { return m_nOnHoldTime; }
    void SetOnHoldTime(int n) { m_nOnHoldTime = n; }
    int GetCallTime() const { return m_nCallTime; }
    void SetCallTime(int n) { m_nCallTime = n; }
    int GetTotalTime() const { return m_nTotalTime; }
    void SetTotalTime(int n) { m_nTotalTime = n; }

    LONG GetInboundNumberId() const { return m_nInboundNumberId; }
    void SetInboundNumberId(LONG n) { m_nInboundNumberId = n; }
    std::vector<CCallDetailsAgentEntry>& GetAgents() { return m_arrAgents; }
    const std::vector<CCallDetailsAgentEntry>& GetAgents() const { return m_arrAgents; }
    std::vector<LONG>& GetInboundGroupIds() { return m_arrInboundGroupIds; }
    const std::vector<LONG>& GetInboundGroupIds() const { return m_arrInboundGroupIds; }
    std::vector<LONG>& GetOutboundGroupIds() { return m_arrOutboundGroupIds; }
    const std::vector<LONG>& GetOutboundGroupIds() const { return m_arrOutboundGroupIds; }
    // An XML document whose root's children are the single items, or empty.
    const CString& GetExtraInfo() const { return m_strExtraInfo; }
    void SetExtraInfo(const CString& str) { m_strExtraInfo = str; }

    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    // 0 survey task, 1 VBScript task, 2 VxScript task, -1 none.
    int GetTaskType() const { return m_nTaskType; }
    void SetTaskType(int n) { m_nTaskType = n; }
    LONG GetSurveyInterviewId() const { return m_nSurveyInterviewId; }
    void SetSurveyInterviewId(LONG n) { m_nSurveyInterviewId = n; }
    bool IsInterviewFiltered() const { return m_bInterviewFiltered; }
    void SetInterviewFiltered(bool b) { m_bInterviewFiltered = b; }
    const CGuid& GetInterviewId() const { return m_guidInterviewId; }
    void SetInterviewId(const CGuid& guid) { m_guidInterviewId = guid; }

    // The contact part.
    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG n) { m_nListId = n; }
    LONG GetContactId() const { return m_nContactId; }
    void SetContactId(LONG n) { m_nContactId = n; }
    int GetContactStatus() const { return m_nContactStatus; }
    void SetContactStatus(int n) { m_nContactStatus = n; }
    int GetContactMode() const { return m_nContactMode; }
    void SetContactMode(int n) { m_nContactMode = n; }
    int GetDerivation() const { return m_nDerivation; }
    void SetDerivation(int n) { m_nDerivation = n; }
    const COleDateTime& GetLastRecoverTime() const { return m_odtLastRecoverTime; }
    void SetLastRecoverTime(const COleDateTime& odt) { m_odtLastRecoverTime = odt; }
    // The list's fields in list order with the contact's values; the two arrays have one length.
    const std::vector<CString>& GetFieldNames() const { return m_arrFieldNames; }
    const std::vector<COleVariant>& GetFieldValues() const { return m_arrFieldValues; }
    void AddField(const CString& strName, const COleVariant& value);
    void RemoveAllFields();
    // Positions in the field arrays, -1 none.
    int GetExternalUniqueIdFieldIndex() const { return m_nExternalUniqueIdFieldIndex; }
    void SetExternalUniqueIdFieldIndex(int n) { m_nExternalUniqueIdFieldIndex = n; }
    int GetPhoneNumberFieldIndex() const { return m_nPhoneNumberFieldIndex; }
    void SetPhoneNumberFieldIndex(int n) { m_nPhoneNumberFieldIndex = n; }
    int GetEmailAddressFieldIndex() const { return m_nEmailAddressFieldIndex; }
    void SetEmailAddressFieldIndex(int n) { m_nEmailAddressFieldIndex = n; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    int m_nStatus = 0;
    bool m_bInbound = false;
    LONG m_nCallId = 0;
    CString m_strExternalCallId;
    CString m_strDID;
    CString m_strCLI;
    CString m_strRecordingFileLocation;
    LONG m_nDialingMethod = 0;
    SHORT m_nResult = -1;
    SHORT m_nSubResult = -1;
    SHORT m_nDisconnectCause = -1;
    COleDateTime m_odtStartTime;
    int m_nNumberEnteringTime = 0;
    int m_nQueueTime = 0;
    int m_nScenarioTime = 0;
    int m_nRingingTime = 0;
    int m_nSpeakingTime = 0;
    int m_nClericalTime = 0;
    int m_nProcessingTime = 0;
    int m_nOnHoldTime = 0;
    int m_nCallTime = 0;
    int m_nTotalTime = 0;
    LONG m_nInboundNumberId = 0;
    std::vector<CCallDetailsAgentEntry> m_arrAgents;
    std::vector<LONG> m_arrInboundGroupIds;
    std::vector<LONG> m_arrOutboundGroupIds;
    CString m_strExtraInfo;
    LONG m_nTaskId = 0;
    int m_nTaskType = -1;
    LONG m_nSurveyInterviewId = 0;
    bool m_bInterviewFiltered = false;
    CGuid m_guidInterviewId;
    LONG m_nListId = 0;
    LONG m_nContactId = 0;
    int m_nContactStatus = 0;
    int m_nContactMode = 0;
    int m_nDerivation = 0;
    COleDateTime m_odtLastRecoverTime;
    std::vector<CString> m_arrFieldNames;
    std::vector<COleVariant> m_arrFieldValues;
    int m_nExternalUniqueIdFieldIndex = -1;
    int m_nPhoneNumberFieldIndex = -1;
    int m_nEmailAddressFieldIndex = -1;
};
