// A contact list's event script: SQL statements run on an ODBC data source (empty: the list's own
// database) when an event of its kind happens to a contact. The kind is also the list's slot (0 to 9).
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/oledatetime.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/window.h"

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

class CContactBase;
class _variant_t;

class CContactListEvent : public CContactListEventBase {
public:
    using CContactListEventBase::CContactListEventBase;
    explicit CContactListEvent(const CContactListEventBase& other) : CContactListEventBase(other) {}
    CContactListEvent& operator=(const CContactListEventBase& other)
    {
        CContactListEventBase::operator=(other);
        return *this;
    }

    // Which values an event of the kind carries (and so which placeholders it fills).
    struct SValueFlags {
        bool bMailNumber = false;
        bool bCallAndAgent = false;
        bool bResultCode = false;
        bool bSubResultCode = false;
        bool bBounce = false;             // DSN status, bounce reason, bounce mail
        bool bRespondentOffset = false;   // the respondent's UTC offset in seconds
    };
    static SValueFlags GetValueFlags(int nEventType);

    // The values of one occurrence.
    struct EventValues {
        LONG nEventType = 0;
        CString strEventName;
        COleDateTime odtEvent;            // UTC
        COleDateTime odtRespondentEvent;  // the respondent's local time
        LONG nResultCode = -1;
        LONG nSubResultCode = -1;
        LONG nMailNumber = -1;
        CString strDsnStatus;
        CString strBounceReason;
        CString strBounceMail;
    };

    // One bracketed token: the index of its "[" and one past its "]"; (-1, -1) is none.
    struct ParameterPosition {
        LONG nBegin = -1;
        LONG nEnd = -1;
        bool IsNone() const { return nBegin < 0; }
    };
    // Every "[" opens a token that ends at the next "]"; the scan goes on after each token's "[". The first
    // "[" without a later "]" is returned (its index, the text's length); else none.
    static ParameterPosition FindPlaceholders(const CString& strText, std::vector<ParameterPosition>& arrPositions);
    // Every "'" doubled.
    static CString QuoteValue(const CString& strText);

    // ---- Defined by the server (server/lists/listevents.cpp) --------------------------------------------
    // Fills the event's values and hands its statements to the list-events execution thread.
    void Execute(LONG nListId, const CContactBase& contact, const std::vector<_variant_t>* pValues, const COleDateTime& odtEventUtc) const;
    // The text with the occurrence's values put in, as it is logged: numbers in digits, texts with every
    // "'" doubled. (What runs gets the texts as bound values instead.)
    static void ReplacePlaceholders(LONG nListId, const CContactBase& contact, CString& strText, const EventValues& values);
    // The text as the check runs it: the kind's placeholders replaced with sample values, texts as quoted
    // literals.
    static void ReplacePlaceholdersWithSamples(LONG nListId, int nEventType, CString& strText);
    // The check of the event code editor and the supervisors' "CHKACS": placeholders against the kind's
    // catalogue, then the statements with sample values on the data source.
    static bool Verify(LONG nListId, int nEventType, const CString& strText, const CString& strDSN, CString& strError, LONG& nErrorBegin,
                       LONG& nErrorEnd);

    // The outcome of a check as the asking window gets it (lParam); the window deletes it.
    struct VerifyResult {
        BOOL bSuccess = FALSE;
        LONG nErrorBegin = -1;
        LONG nErrorEnd = -1;
        CString strError;
    };
    // Verify, its outcome sent to the window synchronously: nMessage with wParam and a new VerifyResult.
    // Freed here when no window takes it.
    static void VerifyAndNotify(LONG nListId, int nEventType, const CString& strText, const CString& strDSN, UINT nMessage, HWND hWnd,
                                WPARAM wParam);
};
