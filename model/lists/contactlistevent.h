// A contact list's event script: SQL statements run on an ODBC data source (empty: the list's own
// database) when an event of its kind happens to a contact. The kind is also the list's slot (0 to 9).
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CPropertyList;

enum EContactListEventType : int {
    EventContactDelivered = 0,
    EventCallResult = 1,
    EventInvitationSent = 2,
    EventInvitationFailed = 3,
    EventReminderSent = 4,
    EventReminderFailed = 5,
    EventWebMailSent = 6,
    EventMailBounced = 7,
    EventContactResult = 8,
    EventUnsubscribed = 9,
};

enum EContactListEventParameterGroup : int { ParameterGroupSystem = 0, ParameterGroupList = 1, ParameterGroupListFields = 2 };

// One entry of the parameter catalogue: a parameter (written in a script between brackets) or a group
// heading.
struct CContactListEventParameter {
    CContactListEventParameter(const CString& strName, int nGroup, int bHeading)
        : m_strName(strName), m_nGroup(nGroup), m_bHeading(bHeading)
    {
    }
    CString m_strName;
    int m_nGroup;
    int m_bHeading;
};

class CContactListEventBase : public CXmlSerializable {
public:
    static constexpr LONG EVENT_SLOT_COUNT = 10;

    CContactListEventBase() = default;
    explicit CContactListEventBase(int nEventType) : m_nEventType(nEventType) {}
    CContactListEventBase(const CContactListEventBase& other) = default;
    CContactListEventBase& operator=(const CContactListEventBase& other) = default;
    ~CContactListEventBase() override = default;

    LONG GetEventType() const { return m_nEventType; }
    void SetEventType(LONG nType) { m_nEventType = nType; }
    const CString& GetDSN() const { return m_strDSN; }
    void SetDSN(const CString& strDSN) { m_strDSN = strDSN; }
    const CString& GetActionDescription() const { return m_strActionDescription; }
    void SetActionDescription(const CString& strDescription) { m_strActionDescription = strDescription; }
    const CString& GetActionCode() const { return m_strActionCode; }
    void SetActionCode(const CString& strCode) { m_strActionCode = strCode; }

    // The kind and the three texts, case-sensitively.
    bool IsEqual(const CContactListEventBase& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Event"; }
    virtual bool Equals(const CContactListEventBase& other) const { return IsEqual(other); }

    // Keys "Event", "DSN", "Descr" and "Code" behind the prefix.
    void ToPropertyList(CPropertyList& list, const CString& strPrefix) const;
    // False (nothing changed) when none of the four keys is present.
    bool FromPropertyList(const CPropertyList& list, const CString& strPrefix);

    // Empty for a kind outside 0 to 9.
    static CString GetEventTypeName(int nEventType);
    static bool IsMailEventType(int nEventType);
    // Appends the parameters a script of the kind may use on the list; the editor's variant (bEditor)
    // leaves out those only the server fills.
    static void GetEventParameters(LONG nListId, int nEventType, std::vector<CContactListEventParameter>& vecParameters,
                                   bool bEditor);

private:
    LONG m_nEventType = 0;
    CString m_strDSN;
    CString m_strActionDescription;
    CString m_strActionCode;
};

class CContactListEvent : public CContactListEventBase {
public:
    using CContactListEventBase::CContactListEventBase;
};
