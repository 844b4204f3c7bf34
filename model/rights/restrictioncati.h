// CRestrictionCati: the interviewer part of a rights profile, what an agent at a telephone interviewing
// client may do: internal and external calls (also in a pause), the pause he starts in, changing his
// outbound group and to which groups, how his workstation is chosen, what the client shows and allows,
// the numbers he may not dial, and (in the rights table, kind 17, option 1) which pauses he may take.
// A value inside its profile: built, copied, compared and written with it.
#pragma once

#include <memory>
#include <vector>

#include "model/agents/forbiddendestination.h"
#include "model/rights/restrictionobjectsettings.h"
#include "model/xml/xmlserializable.h"

// The XML base comes first: the framework calls the part's own readers and writers through member
// pointers of that base, which must find the object at its start.
class CRestrictionCati : public CXmlSerializable, public CRestrictionObjectSettings {
    friend class CRestrictionBase;

public:
    // The pause a holder starts in when his profile is left at its defaults.
    static constexpr LONG DEFAULT_STARTUP_PAUSE_ID = -2;

    CRestrictionCati();
    CRestrictionCati(const CRestrictionCati& other);
    CRestrictionCati& operator=(const CRestrictionCati& other);
    ~CRestrictionCati() override = default;

    bool IsEqualTo(const CRestrictionCati& other) const;
    bool operator==(const CRestrictionCati& other) const { return this == &other || IsEqualTo(other); }
    void CopyValuesFrom(const CRestrictionCati& other);

    // The table's catalogue: option 1 (view) on any kind; the objects of kind 17 (pauses).
    void GetOptions(SHORT nType, CRightsOptionRows& rows) const override;
    void GetObjects(SHORT nType, CRightsObjectRows& rows) const override;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionCati"; }
    // The table's child "RestrictionObjectSettings", forwarded.
    void WriteXmlObjectSettings(const XmlChildArgs& args) const override;
    void ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext) override;
    // The table's archive form; the part's own fields have none.
    void Serialize(CArchive& ar) override;

    virtual void AddOption(SHORT nType, CRightsOptionRows& rows, LONG nOption, UINT nNameId, bool bHasDefault,
                           bool bDefault) const;
    virtual void WriteAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool CompareAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry* pEntry,
                                                const CXmlAttributeSerializationEntry* pOtherEntry,
                                                const CXmlSerializable* pOther) const;
    virtual void WriteForbiddenDestinations(const XmlChildArgs& args) const;
    virtual void ReadForbiddenDestinations(const _tagXMLNode* pNode, UINT_PTR nContext);

    // Every pause allowed: kind 17 with its four flags set, option 1 granted on every pause.
    void SetDefaultObjectSettings();

    // Forbidden destinations, in the order held.
    void AddForbiddenDestination(std::shared_ptr<CForbiddenDestination> pDestination);
    INT_PTR GetForbiddenDestinationCount() const { return static_cast<INT_PTR>(m_arrForbiddenDestinations.size()); }
    std::shared_ptr<const CForbiddenDestination> GetForbiddenDestination(INT_PTR nIndex) const;
    std::shared_ptr<CForbiddenDestination> GetForbiddenDestinationForEdit(INT_PTR nIndex);
    void RemoveAllForbiddenDestinations() { m_arrForbiddenDestinations.clear(); }

    // Outbound groups the holder may change to (order not significant).
    INT_PTR GetAllowedOutboundGroupCount() const { return static_cast<INT_PTR>(m_arrAllowedOutboundGroupIds.size()); }
    // -1 for a position the list does not have.
    LONG GetAllowedOutboundGroupId(INT_PTR nIndex) const;
    bool IsOutboundGroupAllowed(LONG nGroupId) const;
    // Whether the holder may change to the outbound group (-1: to none), as its list of groups offers
    // them; whether the group exists is the caller's question.
    bool MayChangeToOutboundGroup(LONG nGroupId) const;
    // Whether the holder may dial a number, internal or external, in a pause or not.
    bool MayDial(bool bInPause) const;
    void AddAllowedOutboundGroupId(LONG nGroupId) { m_arrAllowedOutboundGroupIds.push_back(nGroupId); }
    void RemoveAllAllowedOutboundGroupIds() { m_arrAllowedOutboundGroupIds.clear(); }

    bool GetSendChangesToManager() const { return m_bSendChangesToManager; }
    void SetSendChangesToManager(bool b) { m_bSendChangesToManager = b; }
    bool GetAllowInternalCalls() const { return m_bAllowInternalCalls; }
    void SetAllowInternalCalls(bool b) { m_bAllowInternalCalls = b; }
    bool GetAllowExternalCalls() const { return m_bAllowExternalCalls; }
    void SetAllowExternalCalls(bool b) { m_bAllowExternalCalls = b; }
    bool GetAllowChangeOutboundGroup() const { return m_bAllowChangeOutboundGroup; }
    void SetAllowChangeOutboundGroup(bool b) { m_bAllowChangeOutboundGroup = b; }
    bool GetAllowChangeToAnyOutboundGroup() const { return m_bAllowChangeToAnyOutboundGroup; }
    void SetAllowChangeToAnyOutboundGroup(bool b) { m_bAllowChangeToAnyOutboundGroup = b; }
    bool GetAllowChangeToNoOutboundGroup() const { return m_bAllowChangeToNoOutboundGroup; }
    void SetAllowChangeToNoOutboundGroup(bool b) { m_bAllowChangeToNoOutboundGroup = b; }
    // 0: the holder starts available; any other value: in that pause.
    LONG GetStartupPauseId() const { return m_nStartupPauseId; }
    void SetStartupPauseId(LONG nPauseId) { m_nStartupPauseId = nPauseId; }
    bool GetAllowInternalCallsDuringPause() const { return m_bAllowInternalCallsDuringPause; }
    void SetAllowInternalCallsDuringPause(bool b) { m_bAllowInternalCallsDuringPause = b; }
    bool GetAllowExternalCallsDuringPause() const { return m_bAllowExternalCallsDuringPause; }
    void SetAllowExternalCallsDuringPause(bool b) { m_bAllowExternalCallsDuringPause = b; }
    bool GetShowCatiToolbar() const { return m_bShowCatiToolbar; }
    void SetShowCatiToolbar(bool b) { m_bShowCatiToolbar = b; }
    bool GetAllowSendMessage() const { return m_bAllowSendMessage; }
    void SetAllowSendMessage(bool b) { m_bAllowSendMessage = b; }
    bool GetClientHidesCati() const { return m_bClientHidesCati; }
    void SetClientHidesCati(bool b) { m_bClientHidesCati = b; }
    bool GetClientFullScreen() const { return m_bClientFullScreen; }
    void SetClientFullScreen(bool b) { m_bClientFullScreen = b; }
    // 0, 1 or 2; 1: the server does not choose the location from the client's computer name.
    LONG GetLocationSelectionMode() const { return m_nLocationSelectionMode; }
    void SetLocationSelectionMode(LONG nMode) { m_nLocationSelectionMode = nMode; }
    bool GetAllowManualAnonymization() const { return m_bAllowManualAnonymization; }
    void SetAllowManualAnonymization(bool b) { m_bAllowManualAnonymization = b; }
    bool GetAllowStartRecording() const { return m_bAllowStartRecording; }
    void SetAllowStartRecording(bool b) { m_bAllowStartRecording = b; }

private:
    std::vector<std::shared_ptr<CForbiddenDestination>> m_arrForbiddenDestinations;
    std::vector<LONG> m_arrAllowedOutboundGroupIds;
    bool m_bSendChangesToManager = false;
    bool m_bAllowInternalCalls = true;
    bool m_bAllowExternalCalls = false;
    bool m_bAllowChangeOutboundGroup = false;
    bool m_bAllowChangeToAnyOutboundGroup = false;
    bool m_bAllowChangeToNoOutboundGroup = false;
    LONG m_nStartupPauseId = DEFAULT_STARTUP_PAUSE_ID;
    bool m_bAllowInternalCallsDuringPause = true;
    bool m_bAllowExternalCallsDuringPause = false;
    bool m_bShowCatiToolbar = false;
    bool m_bAllowSendMessage = false;
    bool m_bClientHidesCati = false;
    bool m_bClientFullScreen = false;
    LONG m_nLocationSelectionMode = 2;
    bool m_bAllowManualAnonymization = false;
    bool m_bAllowStartRecording = true;
};
