// The callback shifts: a shift is one named set of weekly time windows (nodes) in which contacts may be
// called back. Value objects, held by the callback options of lists, tasks and projects; no Id, registry or
// edit lock of their own.
#pragma once

#include "model/core/stdarray.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// One weekly window: on Weekday (0 Monday to 6 Sunday) from StartTime to EndTime, minutes of the day.
class CShiftNode : public CXmlSerializable {
public:
    CShiftNode() = default;
    CShiftNode(SHORT nWeekday, LONG nStartTime, LONG nEndTime);
    CShiftNode(SHORT nShiftNumber, SHORT nWeekday, LONG nStartTime, LONG nEndTime);
    CShiftNode(const CShiftNode& other) = default;
    CShiftNode& operator=(const CShiftNode& other) = default;
    ~CShiftNode() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Weekday, start and end; the shift number is not part of the node's XML.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ShiftNode"; }
    virtual bool Equals(const CShiftNode& other) const { return IsEqual(&other); }
    bool IsEqualTo(const CShiftNode& other) const;

    // The next start of the window from odtFrom, at whole minutes: a window of that day that is running or
    // still to come gives that day's start, even when the start has passed. Calendar arithmetic only: the
    // caller passes the time in the zone the window is meant in.
    COleDateTime GetNextStart(const COleDateTime& odtFrom) const;

    SHORT GetShiftNumber() const { return m_nShiftNumber; }
    void SetShiftNumber(SHORT nShiftNumber) { m_nShiftNumber = nShiftNumber; }
    SHORT GetWeekday() const { return m_nWeekday; }
    void SetWeekday(SHORT nWeekday) { m_nWeekday = nWeekday; }
    LONG GetStartTime() const { return m_nStartTime; }
    void SetStartTime(LONG nStartTime) { m_nStartTime = nStartTime; }
    LONG GetEndTime() const { return m_nEndTime; }
    // An end of 0 stands for midnight at the end of the day.
    void SetEndTime(LONG nEndTime) { m_nEndTime = nEndTime == 0 ? 1440 : nEndTime; }

private:
    SHORT m_nShiftNumber = 0;  // the number of the shift that holds the node
    SHORT m_nWeekday = 0;
    LONG m_nStartTime = 0;
    LONG m_nEndTime = 1439;
};

class CShift : public CXmlSerializable {
public:
    CShift() = default;
    explicit CShift(SHORT nShiftNumber) : m_nShiftNumber(nShiftNumber) {}
    CShift(const CShift& other) = default;
    CShift& operator=(const CShift& other) = default;
    ~CShift() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    // "ShiftNumber" (a key), "Description", "LastResort" and the "ShiftNodes" wrapper.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Shift"; }
    virtual bool Equals(const CShift& other) const { return IsEqual(&other); }
    // Number, description, last-resort flag and the nodes pairwise in order.
    bool IsEqualTo(const CShift& other) const;
    // The order of shifts by number.
    static int CompareNumber(const CShift& first, const CShift& second)
    {
        return first.m_nShiftNumber - second.m_nShiftNumber;
    }

    // With an "Ids" filter only the nodes of the shift numbers listed.
    virtual void WriteShiftNodesXml(const XmlChildArgs& args) const;
    // Replaces the nodes; each read node takes the shift's number.
    virtual void ReadShiftNodesXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    SHORT GetShiftNumber() const { return m_nShiftNumber; }
    // Also renumbers every node of the shift.
    void SetShiftNumber(SHORT nShiftNumber);
    const CString& GetDescription() const { return m_strDescription; }
    void SetDescription(const CString& strDescription) { m_strDescription = strDescription; }
    bool IsLastResort() const { return m_bLastResort; }
    void SetLastResort(bool bLastResort) { m_bLastResort = bLastResort; }

    INT_PTR GetShiftNodeCount() const { return m_arrShiftNodes.GetSize(); }
    const CShiftNode& GetShiftNode(INT_PTR nIndex) const { return m_arrShiftNodes.GetAt(nIndex); }
    const CStdArray<CShiftNode>& GetShiftNodes() const { return m_arrShiftNodes; }
    // Appends a copy that takes the shift's number.
    void AddShiftNode(const CShiftNode& node);
    void RemoveAllShiftNodes() { m_arrShiftNodes.RemoveAll(); }

    // "description\rflag\r" then "weekday:start:end;" per node, the form a callback plan's text holds.
    CString ToText() const;
    // Read nodes are appended with shift number -1. A text of fewer parts than description, flag and nodes
    // changes nothing, except the form ToText gives a shift without nodes.
    void FromText(const CString& strText);

private:
    SHORT m_nShiftNumber = -1;
    CString m_strDescription;
    bool m_bLastResort = false;
    CStdArray<CShiftNode> m_arrShiftNodes;
};

using CShiftArray = CStdArray<CShift>;
