// CRestrictionManagement: the management part of a rights profile, what a supervisor or administrator
// may see and do: per object kind (create, delete, view and edit the default object) and per object
// (view, edit and the kind's further options), a set of flags for features that belong to no single
// object, the interviewing environments enabled for the holder, and a mode: the per-object rights are
// kept per object kind (0) or follow the outbound group each object belongs to (1). It carries the
// supervisor-console part. It answers the rights questions of the whole server.
#pragma once

#include <set>
#include <vector>

#include "model/rights/restrictionobjectsettings.h"
#include "model/rights/restrictionsupervisor.h"
#include "model/xml/xmlserializable.h"

// The XML base comes first: the framework calls the part's own readers and writers through member
// pointers of that base, which must find the object at its start.
class CRestrictionManagement : public CXmlSerializable, public CRestrictionObjectSettings {
    friend class CRestrictionBase;

public:
    // The right codes beyond view (1) and edit (2).
    enum : LONG {
        OPTION_SEND_MESSAGE = 3,
        OPTION_SEE_IN = 4,
        OPTION_LISTEN_IN = 5,
        OPTION_LISTEN_IN_PARTICIPATION = 6,
        OPTION_RECORDING = 7,
        OPTION_ANALYSE_LIVE_DATA = 8,
        OPTION_MODIFY_INTERVIEWS = 9,
        OPTION_DELETE_INTERVIEWS = 10,
        OPTION_MODIFY_CONTACT_FIELDS = 11,
    };
    // The modes of ObjectRestrictionType.
    enum : int { RESTRICT_BY_OBJECT_TYPE = 0, RESTRICT_BY_OUTBOUND_GROUP = 1 };

    // The ids of a call record that the rights decide on, blanked (-1) where the holder may not see them.
    struct CCallReferences {
        std::vector<LONG> arrAgentIds;  // one per agent entry
        std::vector<LONG> arrInboundGroupIds;
        std::vector<LONG> arrOutboundGroupIds;
        LONG nTaskId = -1;
        LONG nInboundNumberId = -1;
        LONG nContactListId = -1;
    };

    CRestrictionManagement() = default;
    CRestrictionManagement(const CRestrictionManagement& other) = default;
    CRestrictionManagement& operator=(const CRestrictionManagement& other) = default;
    ~CRestrictionManagement() override = default;

    // The mode, the flags, the supervisor part and the rights table.
    virtual bool IsEqualTo(const CRestrictionManagement& other) const;
    bool operator==(const CRestrictionManagement& other) const { return this == &other || IsEqualTo(other); }

    // Listings (model/rights/restrictionmanagementlists.cpp).
    void GetOptions(SHORT nType, CRightsOptionRows& rows) const override;
    void GetObjects(SHORT nType, CRightsObjectRows& rows) const override;
    // The objects of the kind on which the holder has the option.
    void GetAllowedObjectIds(LONG nOption, SHORT nType, std::set<LONG>& setIds) const;
    // Whether the holder has the option on every one of the objects (Id 0: the kind's default object).
    bool AreObjectsAllowed(LONG nOption, SHORT nType, const std::vector<LONG>& arrIds) const;
    virtual void AddOption(SHORT nType, CRightsOptionRows& rows, LONG nOption, UINT nNameId, bool bHasDefault,
                           bool bDefault) const;

    bool GetAllowNew(SHORT nType) const override;
    bool GetAllowDelete(SHORT nType) const override;
    bool GetAllowViewDefault(SHORT nType) const override;
    bool GetAllowEditDefault(SHORT nType) const override;
    bool HasRight(LONG nOption, SHORT nType, LONG nId) const override;
    bool IsObjectAllowed(SHORT nType, LONG nId) const { return HasRight(OPTION_VIEW, nType, nId); }
    bool IsObjectEditable(SHORT nType, LONG nId) const { return HasRight(OPTION_EDIT, nType, nId); }
    // Whether a call record may be shown to the holder; blanks what he may not see.
    virtual bool IsCallVisible(CCallReferences& call) const;

    // Gives a new object the rights that objects the holder creates get; true when the table changed.
    bool AdjustForNewObject(SHORT nType, LONG nId);
    // Takes over from another version every kind this version has not defined.
    void FillUndefinedFrom(const CRestrictionManagement& other);
    // A change of mode marks every kind as defined.
    void SetObjectRestrictionType(int nMode);
    int GetObjectRestrictionType() const { return m_nObjectRestrictionType; }

    // The archive form: the mode, the 19 flags, then the rights table (not the supervisor part).
    void Serialize(CArchive& ar) override;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionManagement"; }
    void WriteXmlObjectSettings(const XmlChildArgs& args) const override;
    void ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext) override;
    virtual void ReadSupervisorXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteSupervisorXml(const XmlChildArgs& args) const;

    const CRestrictionSupervisor& GetSupervisor() const { return m_supervisor; }
    CRestrictionSupervisor& GetSupervisor() { return m_supervisor; }

    bool GetAllowGeneralChanges() const { return m_bAllowGeneralChanges; }
    void SetAllowGeneralChanges(bool b) { m_bAllowGeneralChanges = b; }
    bool GetAllowChangeLoggingSettings() const { return m_bAllowChangeLoggingSettings; }
    void SetAllowChangeLoggingSettings(bool b) { m_bAllowChangeLoggingSettings = b; }
    bool GetAllowViewLoggingSettings() const { return m_bAllowViewLoggingSettings; }
    void SetAllowViewLoggingSettings(bool b) { m_bAllowViewLoggingSettings = b; }
    bool GetAllowStopAnyReport() const { return m_bAllowStopAnyReport; }
    void SetAllowStopAnyReport(bool b) { m_bAllowStopAnyReport = b; }
    bool GetAllowViewAlarms() const { return m_bAllowViewAlarms; }
    void SetAllowViewAlarms(bool b) { m_bAllowViewAlarms = b; }
    bool GetAllowViewRecordings() const { return m_bAllowViewRecordings; }
    void SetAllowViewRecordings(bool b) { m_bAllowViewRecordings = b; }
    bool GetAllowDeleteRecordings() const { return m_bAllowDeleteRecordings; }
    void SetAllowDeleteRecordings(bool b) { m_bAllowDeleteRecordings = b; }
    bool GetAllowViewLiveCalls() const { return m_bAllowViewLiveCalls; }
    void SetAllowViewLiveCalls(bool b) { m_bAllowViewLiveCalls = b; }
    bool GetAllowViewWebConnections() const { return m_bAllowViewWebConnections; }
    void SetAllowViewWebConnections(bool b) { m_bAllowViewWebConnections = b; }
    bool GetAllowViewEditModules() const { return m_bAllowViewEditModules; }
    void SetAllowViewEditModules(bool b) { m_bAllowViewEditModules = b; }
    bool GetAllowViewAuthTokens() const { return m_bAllowViewAuthTokens; }
    void SetAllowViewAuthTokens(bool b) { m_bAllowViewAuthTokens = b; }
    bool GetAllowEditAuthTokens() const { return m_bAllowEditAuthTokens; }
    void SetAllowEditAuthTokens(bool b) { m_bAllowEditAuthTokens = b; }
    bool GetAllowViewEditDatabaseConnectionConfigurations() const
    {
        return m_bAllowViewEditDatabaseConnectionConfigurations;
    }
    void SetAllowViewEditDatabaseConnectionConfigurations(bool b)
    {
        m_bAllowViewEditDatabaseConnectionConfigurations = b;
    }
    bool GetAllowDirectAccessData() const { return m_bAllowDirectAccessData; }
    void SetAllowDirectAccessData(bool b) { m_bAllowDirectAccessData = b; }
    bool GetEnvironmentEnableCapi() const { return m_bEnvironmentEnableCapi; }
    void SetEnvironmentEnableCapi(bool b) { m_bEnvironmentEnableCapi = b; }
    bool GetEnvironmentEnableInbound() const { return m_bEnvironmentEnableInbound; }
    void SetEnvironmentEnableInbound(bool b) { m_bEnvironmentEnableInbound = b; }
    bool GetEnvironmentEnableOutbound() const { return m_bEnvironmentEnableOutbound; }
    void SetEnvironmentEnableOutbound(bool b) { m_bEnvironmentEnableOutbound = b; }
    bool GetEnvironmentEnableWeb() const { return m_bEnvironmentEnableWeb; }
    void SetEnvironmentEnableWeb(bool b) { m_bEnvironmentEnableWeb = b; }
    bool GetEnvironmentEnableCoding() const { return m_bEnvironmentEnableCoding; }
    void SetEnvironmentEnableCoding(bool b) { m_bEnvironmentEnableCoding = b; }

    // The general settings every holder may view, in the order the set is built.
    static constexpr LONG ALWAYS_VIEWABLE_SETTINGS[] = {7, 2, 19, 81, 82, 83, 84, 86, 85};
    static bool IsAlwaysViewableSetting(LONG nSettingId);

private:
    // Creating and deleting share their rules but for recordings, which only the flag lets delete.
    bool GetAllowNewOrDelete(SHORT nType, bool bDelete) const;

    struct CFlag {
        bool CRestrictionManagement::*pmFlag;
        LPCTSTR pszXmlName;
    };
    // The 19 flags in field order (the archive's order) with their XML attributes.
    static const std::vector<CFlag>& FlagTable();

    int m_nObjectRestrictionType = RESTRICT_BY_OBJECT_TYPE;
    bool m_bAllowGeneralChanges = false;
    bool m_bAllowChangeLoggingSettings = false;
    bool m_bAllowViewLoggingSettings = false;
    bool m_bAllowStopAnyReport = false;
    bool m_bAllowViewAlarms = false;
    bool m_bAllowViewRecordings = false;
    bool m_bAllowDeleteRecordings = false;
    bool m_bAllowViewLiveCalls = false;
    bool m_bAllowViewWebConnections = false;
    bool m_bAllowViewEditModules = false;
    bool m_bAllowViewAuthTokens = false;
    bool m_bAllowEditAuthTokens = false;
    bool m_bAllowViewEditDatabaseConnectionConfigurations = false;
    bool m_bAllowDirectAccessData = false;
    bool m_bEnvironmentEnableCapi = true;
    bool m_bEnvironmentEnableInbound = true;
    bool m_bEnvironmentEnableOutbound = true;
    bool m_bEnvironmentEnableWeb = true;
    bool m_bEnvironmentEnableCoding = true;
    CRestrictionSupervisor m_supervisor;
};
