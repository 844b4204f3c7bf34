// A desktop event record (event type, agent, time) with its property-list text. The server keeps the
// class in its object model but neither makes, sends nor reads one.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

namespace propertyfields {
struct SField;
}

class CFexaEvent : public CObject {
public:
    CFexaEvent() = default;
    CFexaEvent(const CFexaEvent& other) : CObject(), m_nType(other.m_nType), m_nAgentId(other.m_nAgentId), m_odtTime(other.m_odtTime) {}
    CFexaEvent& operator=(const CFexaEvent& other) = default;
    ~CFexaEvent() override = default;

    // "Type", "AgentId" and "Time".
    CString ToPropertyString() const;
    // A key that is absent leaves its field as it was.
    void FromPropertyString(const CString& strText);

    SHORT GetType() const { return m_nType; }
    void SetType(SHORT nType) { m_nType = nType; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    void SetTime(const COleDateTime& odtTime) { m_odtTime = odtTime; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    SHORT m_nType = -1;
    LONG m_nAgentId = -1;
    COleDateTime m_odtTime{0.0};
};
