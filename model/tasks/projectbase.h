// The shared part of a project: the telephony settings of an interactive-voice-response application, the
// task that serves its calls, its callback options, the parameters it declares and the routes that follow
// it, with their XML ("IVRProject") and property-list forms. The server's CProject adds the registry, the
// run-time state and the task check.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/qelobject.h"
#include "model/core/stdarray.h"
#include "model/registry/atomicsharedptr.h"
#include "model/tasks/projectparameter.h"
#include "platform/cstring.h"

class CCallbackOptions;
class CQuestionnaireCompatibilityCheckResultList;
class CReaderWriterLock;
class CTaskField;
using CTaskFieldArray = CStdArray<std::shared_ptr<const CTaskField>>;

class CProjectBase : public CQelObject {
public:
    CProjectBase();
    // Deep copies of the callback options and the parameters: no two versions share a mutable part.
    CProjectBase(const CProjectBase& other);
    CProjectBase& operator=(const CProjectBase& other);
    ~CProjectBase() override;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"IVRProject"; }
    bool Equals(const CQelObject& other) const override { return IsEqual(&other); }
    void FromPropertyList(const CString& strText) override;
    CString ToPropertyList() const override;

    // Every project field, parameters and next routes included; not the common object values.
    virtual void CopyProjectFields(const CProjectBase& other);
    // Whether the task may serve the project; failures append their lines to strMessage.
    virtual bool CheckTaskCompatibility(LONG nTaskId, CString& strMessage) const = 0;
    virtual void WriteCallbackOptionsXml(const XmlChildArgs& args) const;
    virtual void ReadCallbackOptionsXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteParametersXml(const XmlChildArgs& args) const;
    virtual void ReadParametersXml(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteNextRouteIdsXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadNextRouteIdsXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

    // The stored values (not the dates); parameters and next routes in any order.
    bool IsEqualTo(const CProjectBase& other) const;

    // -1 (and nothing added) for an empty pointer, else the new position.
    int64_t AddParameter(std::shared_ptr<const CProjectParameter> pParameter);
    int64_t GetParameterCount() const;
    // Never empty: a position out of range or an empty entry gives a default parameter (a fault).
    std::shared_ptr<const CProjectParameter> GetParameter(int64_t nIndex) const;
    int64_t AddNextRouteId(LONG nRouteId);
    // The caller's list is emptied first.
    void GetNextRouteIds(std::vector<LONG>& vecRouteIds) const;

    // True when every field names a parameter exactly; each one that does not appends message 63920 and
    // "\r\n" to pstrMessage and a result of type 22 to pResults, where they are given.
    bool CheckTaskFields(const CTaskFieldArray& arrFields, CString* pstrMessage = nullptr,
                         CQuestionnaireCompatibilityCheckResultList* pResults = nullptr) const;
    // The same for the stored project of that Id; false, and nothing written, when there is none.
    static bool CheckTaskFieldsOfProject(LONG nProjectId, const CTaskFieldArray& arrFields,
                                         CString* pstrMessage = nullptr,
                                         CQuestionnaireCompatibilityCheckResultList* pResults = nullptr);
    // The task check with a text of its own: on failure the lines go to pstrMessage, or to a message box
    // when that is null.
    bool CheckCompatibility(LONG nTaskId, CString* pstrMessage = nullptr) const;

    LONG GetVxDesignProjectId() const { return m_nVxDesignProjectId; }
    void SetVxDesignProjectId(LONG n) { m_nVxDesignProjectId = n; }
    LONG GetMaxSimultaneousCalls() const { return m_nMaxSimultaneousCalls; }
    void SetMaxSimultaneousCalls(LONG n) { m_nMaxSimultaneousCalls = n; }
    LONG GetNoAnswerTime() const { return m_nNoAnswerTime; }
    void SetNoAnswerTime(LONG n) { m_nNoAnswerTime = n; }
    bool GetDetectAnsweringMachine() const { return m_bDetectAnsweringMachine; }
    void SetDetectAnsweringMachine(bool b) { m_bDetectAnsweringMachine = b; }
    bool GetFaxDetection() const { return m_bFaxDetection; }
    void SetFaxDetection(bool b) { m_bFaxDetection = b; }
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG n) { m_nTaskId = n; }
    // May be empty; the project then writes no callback settings.
    std::shared_ptr<const CCallbackOptions> GetCallbackOptions() const { return m_pCallbackOptions.load(); }
    void SetCallbackOptions(std::shared_ptr<const CCallbackOptions> pOptions);

private:
    LONG m_nVxDesignProjectId = 0;
    LONG m_nMaxSimultaneousCalls = 30;
    LONG m_nNoAnswerTime = 30;
    bool m_bDetectAnsweringMachine = false;
    bool m_bFaxDetection = false;
    LONG m_nTaskId = 0;
    // Guards m_vecParameters; re-entrant for its holder.
    std::unique_ptr<CReaderWriterLock> m_pParameterLock;
    std::vector<std::shared_ptr<const CProjectParameter>> m_vecParameters;
    std::vector<LONG> m_vecNextRouteIds;
    atomic_shared_ptr<CCallbackOptions> m_pCallbackOptions;
};
