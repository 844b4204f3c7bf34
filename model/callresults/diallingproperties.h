// How the contacts of a task or outbound group are dialled: the method, brief mode and the preview,
// telephony and predictive parameters. Its XML is "DialingSettings" with the blocks "PreviewSettings",
// "TelephonySettings" and "PredictiveSettings", each written by a serializer that works on the members.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Dialling methods.
enum EDialingMethod : LONG {
    DIALING_MANUAL_PREVIEW = 0,  // the agent dials, after picking the contact from a preview
    DIALING_MANUAL = 1,          // the agent dials the contact the system hands
    DIALING_PREVIEW = 2,         // the telephony server dials what the agent picked
    DIALING_PROGRESSIVE = 3,     // the telephony server dials the contact the system hands
    DIALING_PREDICTIVE = 4,      // the telephony server asks for contacts in batches
};

namespace propertyfields {
struct SField;
}

class CDiallingProperties : public CXmlSerializable {
public:
    // Where the default method comes from: the general settings' loaded flag and whether the
    // telephony server is used (general setting 85). A null member keeps that answer with the settings;
    // tests put other answers in place.
    struct CSettingsSource {
        bool (*pfnAreSettingsLoaded)() = nullptr;
        bool (*pfnIsTelephonyServerUsed)() = nullptr;
    };
    static void SetSettingsSource(const CSettingsSource& source);

    // Method 3 once the settings are loaded and the telephony server is used, else 1.
    CDiallingProperties();
    CDiallingProperties(const CDiallingProperties& other) = default;
    CDiallingProperties& operator=(const CDiallingProperties& other) = default;
    ~CDiallingProperties() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"DialingSettings"; }
    virtual bool IsTelephonyEqual(const CDiallingProperties& other) const;
    virtual bool IsPreviewEqual(const CDiallingProperties& other) const;
    virtual bool IsPredictiveEqual(const CDiallingProperties& other) const;

    // The 22 short keys: "DM", "BM", "MVC", ...
    CString ToPropertyListString() const;
    // A key that is missing keeps its field.
    void FromPropertyListString(const CString& strText);

    // 3 when the telephony server is used, else 1; the settings-loaded flag is not asked.
    void SetDefaultDialingMethod();
    // From the three legacy database flags; without the telephony server only 0 or 1 result.
    void SetDialingMethodFromFlags(bool bManualSelection, bool bUseTelephony, bool bPredictive);
    bool IsPredictive() const { return m_nDialingMethod == DIALING_PREDICTIVE; }
    bool UsesTelephony() const { return m_nDialingMethod != DIALING_MANUAL_PREVIEW && m_nDialingMethod != DIALING_MANUAL; }
    bool IsManualSelection() const
    {
        return m_nDialingMethod == DIALING_MANUAL_PREVIEW || m_nDialingMethod == DIALING_PREVIEW;
    }
    // "manual with preview", ... as logs name a method; "unknown" for any other value.
    static CString GetDialingMethodLogName(LONG nMethod);
    // The name shown to users ("Manual dialing with preview", ...); empty for any other value.
    static CString GetDialingMethodName(LONG nMethod);

    LONG GetDialingMethod() const { return m_nDialingMethod; }
    void SetDialingMethod(LONG nMethod) { m_nDialingMethod = nMethod; }
    bool GetBrief() const { return m_bBrief; }
    void SetBrief(bool b) { m_bBrief = b; }
    LONG GetMaxVisibleCalls() const { return m_nMaxVisibleCalls; }
    void SetMaxVisibleCalls(LONG n) { m_nMaxVisibleCalls = n; }
    bool GetAllowFindNumber() const { return m_bAllowFindNumber; }
    void SetAllowFindNumber(bool b) { m_bAllowFindNumber = b; }
    bool GetAllowRefuseNumber() const { return m_bAllowRefuseNumber; }
    void SetAllowRefuseNumber(bool b) { m_bAllowRefuseNumber = b; }
    bool GetAllowChangeNumber() const { return m_bAllowChangeNumber; }
    void SetAllowChangeNumber(bool b) { m_bAllowChangeNumber = b; }
    int GetMaxSimultaneousCalls() const { return m_nMaxSimultaneousCalls; }
    void SetMaxSimultaneousCalls(int n) { m_nMaxSimultaneousCalls = n; }
    LONG GetNuisanceCeiling() const { return m_nNuisanceCeiling; }
    void SetNuisanceCeiling(LONG n) { m_nNuisanceCeiling = n; }
    double GetMaxNuisanceCallLevel() const { return m_dMaxNuisanceCallLevel; }
    void SetMaxNuisanceCallLevel(double d) { m_dMaxNuisanceCallLevel = d; }
    double GetMaxAbandonedCallLevel() const { return m_dMaxAbandonedCallLevel; }
    void SetMaxAbandonedCallLevel(double d) { m_dMaxAbandonedCallLevel = d; }
    LONG GetOptimalWrapUpTime() const { return m_nOptimalWrapUpTime; }
    void SetOptimalWrapUpTime(LONG n) { m_nOptimalWrapUpTime = n; }
    bool GetDetectAnsweringMachine() const { return m_bDetectAnsweringMachine; }
    void SetDetectAnsweringMachine(bool b) { m_bDetectAnsweringMachine = b; }
    bool GetFaxDetection() const { return m_bFaxDetection; }
    void SetFaxDetection(bool b) { m_bFaxDetection = b; }
    bool GetTriggersEnabled() const { return m_bTriggersEnabled; }
    void SetTriggersEnabled(bool b) { m_bTriggersEnabled = b; }
    bool GetGroupBased() const { return m_bGroupBased; }
    void SetGroupBased(bool b) { m_bGroupBased = b; }
    const CString& GetNuisanceMessage() const { return m_strNuisanceMessage; }
    void SetNuisanceMessage(const CString& str) { m_strNuisanceMessage = str; }
    bool GetNuisanceMessageInterruptable() const { return m_bNuisanceMessageInterruptable; }
    void SetNuisanceMessageInterruptable(bool b) { m_bNuisanceMessageInterruptable = b; }
    const CString& GetAnsweringMachineMessage() const { return m_strAnsweringMachineMessage; }
    void SetAnsweringMachineMessage(const CString& str) { m_strAnsweringMachineMessage = str; }
    LONG GetNoAnswerTime() const { return m_nNoAnswerTime; }
    void SetNoAnswerTime(LONG n) { m_nNoAnswerTime = n; }
    bool GetRecordWholeInterview() const { return m_bRecordWholeInterview; }
    void SetRecordWholeInterview(bool b) { m_bRecordWholeInterview = b; }
    bool GetRecordWholeInterviewInStereo() const { return m_bRecordWholeInterviewInStereo; }
    void SetRecordWholeInterviewInStereo(bool b) { m_bRecordWholeInterviewInStereo = b; }
    bool GetAllowInterruptRecording() const { return m_bAllowInterruptRecording; }
    void SetAllowInterruptRecording(bool b) { m_bAllowInterruptRecording = b; }

    LONG m_nDialingMethod = DIALING_MANUAL;
    bool m_bBrief = false;
    // preview
    LONG m_nMaxVisibleCalls = 10;
    bool m_bAllowFindNumber = true;
    bool m_bAllowRefuseNumber = false;
    bool m_bAllowChangeNumber = false;
    // predictive
    int m_nMaxSimultaneousCalls = 15;
    LONG m_nNuisanceCeiling = 5;
    double m_dMaxNuisanceCallLevel = 0.01;
    double m_dMaxAbandonedCallLevel = 0.1;
    LONG m_nOptimalWrapUpTime = 5;
    bool m_bDetectAnsweringMachine = true;
    bool m_bFaxDetection = true;  // no XML attribute
    bool m_bTriggersEnabled = true;
    bool m_bGroupBased = false;
    CString m_strNuisanceMessage;
    bool m_bNuisanceMessageInterruptable = false;
    CString m_strAnsweringMachineMessage;
    // telephony
    LONG m_nNoAnswerTime = 30;
    bool m_bRecordWholeInterview = false;
    bool m_bRecordWholeInterviewInStereo = false;
    bool m_bAllowInterruptRecording = false;

private:
    static const propertyfields::SField s_arrPropertyFields[];
};
