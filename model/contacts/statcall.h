// CStatCall: one call as the statistics database keeps it (ids, start and length, result, numbers, list,
// task, inbound number, disconnect cause, recording file, the agents who took part and the groups it
// passed through), as the call search hands it out; CStatLiveCall: the same for a call in progress, with
// its current state and when that began. Their outward forms are the XML elements "StatCall" and
// "StatLiveCall" (children "TimeDetails", "InterviewDetails", "ContactDetails" and "Agents") and an
// archive form; the live record's state is in neither the archive form nor the comparison.
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CArchive;

// One agent's part in a call.
class CStatCallAgentEntry : public CXmlSerializable {
public:
    CStatCallAgentEntry() = default;
    CStatCallAgentEntry(const CStatCallAgentEntry& other);
    CStatCallAgentEntry& operator=(const CStatCallAgentEntry& other);
    ~CStatCallAgentEntry() override = default;

    void Serialize(CArchive& ar) override;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Agent"; }
    virtual bool Equals(const CStatCallAgentEntry& other) const { return IsEqual(&other); }
    bool IsEqualTo(const CStatCallAgentEntry& other) const;
    bool operator==(const CStatCallAgentEntry& other) const { return IsEqualTo(other); }

    LONG AgentId = 0;
    LONG OffsetAgent = 0;       // UTC offset of the agent's local time at the start of the call, seconds
    LONG OffsetRespondent = 0;  // the same for the respondent
    CString HostName;           // the workstation of the agent's session
    CString IPAddress;
    LONG LocationId = 0;
};

class CStatCall : public CXmlSerializable {
public:
    CStatCall() { StartTime.SetStatus(COleDateTime::null); }
    CStatCall(const CStatCall& other);
    CStatCall& operator=(const CStatCall& other);
    ~CStatCall() override = default;

    void Serialize(CArchive& ar) override;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"StatCall"; }

    virtual bool Equals(const CStatCall& other) const { return IsEqual(&other); }
    virtual void WriteAgentsXml(const XmlChildArgs& args) const;
    virtual void WriteInterviewDetailsXml(const XmlChildArgs& args) const;
    virtual void WriteContactDetailsXml(const XmlChildArgs& args) const;
    virtual void WriteTimeDetailsXml(const XmlChildArgs& args) const;
    virtual void ReadAgentsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadInterviewDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadContactDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadTimeDetailsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    // Every field of the record; dates equal within half a second.
    bool IsEqualTo(const CStatCall& other) const;
    bool operator==(const CStatCall& other) const { return IsEqualTo(other); }

    LONG CallId = 0;
    CString ExternalCallId;
    COleDateTime StartTime;  // UTC, null when unknown
    LONG TotalTime = 0;      // seconds
    SHORT Result = -1;
    SHORT SubResult = -1;
    CString CLI;
    CString DID;
    CString RecordingFileLocation;
    LONG ListId = 0;
    LONG TaskId = 0;
    bool Inbound = false;
    LONG InboundNumberId = 0;
    int DisconnectCause = 0;
    std::vector<CStatCallAgentEntry> Agents;  // in the order received
    std::vector<LONG> InboundGroups;
    std::vector<LONG> OutboundGroups;
};

class CStatLiveCall : public CStatCall {
public:
    CStatLiveCall() = default;
    CStatLiveCall(const CStatLiveCall& other) = default;
    CStatLiveCall& operator=(const CStatLiveCall& other) = default;
    ~CStatLiveCall() override = default;

    // The call part only.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"StatLiveCall"; }
    bool Equals(const CStatCall& other) const override { return IsEqual(&other); }

    SHORT Status = 0;  // the live call's state code; 0 until its producer sets it
    COleDateTime StatusStartTime{0.0};  // UTC
};

// Adapters that write and read one child element of a call record straight from and into the record.
class CStatCallTimeSerializer : public CXmlSerializable {
public:
    explicit CStatCallTimeSerializer(CStatCall* pCall) : m_pCall(pCall) {}
    ~CStatCallTimeSerializer() override { m_pCall = nullptr; }
    CStatCallTimeSerializer(const CStatCallTimeSerializer&) = delete;
    CStatCallTimeSerializer& operator=(const CStatCallTimeSerializer&) = delete;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TimeDetails"; }
    virtual bool Equals(const CStatCallTimeSerializer& other) const { return IsEqual(&other); }

private:
    CStatCall* m_pCall;
};

class CStatCallInterviewSerializer : public CXmlSerializable {
public:
    explicit CStatCallInterviewSerializer(CStatCall* pCall) : m_pCall(pCall) {}
    ~CStatCallInterviewSerializer() override { m_pCall = nullptr; }
    CStatCallInterviewSerializer(const CStatCallInterviewSerializer&) = delete;
    CStatCallInterviewSerializer& operator=(const CStatCallInterviewSerializer&) = delete;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"InterviewDetails"; }
    virtual bool Equals(const CStatCallInterviewSerializer& other) const { return IsEqual(&other); }

private:
    CStatCall* m_pCall;
};

class CStatCallContactSerializer : public CXmlSerializable {
public:
    explicit CStatCallContactSerializer(CStatCall* pCall) : m_pCall(pCall) {}
    ~CStatCallContactSerializer() override { m_pCall = nullptr; }
    CStatCallContactSerializer(const CStatCallContactSerializer&) = delete;
    CStatCallContactSerializer& operator=(const CStatCallContactSerializer&) = delete;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ContactDetails"; }
    virtual bool Equals(const CStatCallContactSerializer& other) const { return IsEqual(&other); }

private:
    CStatCall* m_pCall;
};
