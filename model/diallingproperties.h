// How the contacts of a task or outbound group are dialled: the method, brief mode and the preview,
// telephony and predictive parameters. Its XML is "DialingSettings" with the blocks "PreviewSettings",
// "TelephonySettings" and "PredictiveSettings", each written by a serializer that works on the members.
#pragma once

#include "model/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CDiallingProperties : public CXmlSerializable {
public:
    CDiallingProperties() = default;
    CDiallingProperties(const CDiallingProperties& other) = default;
    CDiallingProperties& operator=(const CDiallingProperties& other) = default;
    ~CDiallingProperties() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"DialingSettings"; }
    virtual bool IsTelephonyEqual(const CDiallingProperties& other) const;
    virtual bool IsPreviewEqual(const CDiallingProperties& other) const;
    virtual bool IsPredictiveEqual(const CDiallingProperties& other) const;

    LONG m_nDialingMethod = 1;  // manual until the general settings say otherwise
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
};
