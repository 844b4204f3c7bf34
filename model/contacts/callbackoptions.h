// The callback options of a survey task, a project or a contact list: the per-call-result settings, the
// callback script, the unused-contact rules and the callback shift plan (which the configuration database
// stores in its own tables). Held by shared pointer and replaced copy-on-write; the plan is read and
// replaced under the options' own lock.
#pragma once

#include <array>

#include "infra/threads/readerwriterlock.h"
#include "model/agents/shift.h"
#include "model/xml/xmlserializable.h"

class CCallbackOptions : public CXmlSerializable {
public:
    CCallbackOptions() = default;
    CCallbackOptions(const CCallbackOptions& other);
    CCallbackOptions& operator=(const CCallbackOptions& other);
    ~CCallbackOptions() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    CString GetXmlClassName() const override { return u"CallbackOptions"; }

    // A copy of the plan, taken under the reader lock.
    CShiftArray GetShifts() const;
    // Replaces the plan under the writer lock.
    void SetShifts(const CShiftArray& arrShifts);

    // The per-call-result settings of the results 1 to 29 in their stored text form: one entry
    // "%d:%d:%d:%d:%d:%d;" per result, the result code first. Reading takes the entries of six whole
    // numbers whose code is 1 to 29 and leaves the other results at 0.
    void ReadResultSettings(const CString& strText);
    CString WriteResultSettings() const;

    const CString& GetCallbackScript() const { return m_strCallbackScript; }
    void SetCallbackScript(const CString& str) { m_strCallbackScript = str; }
    bool GetNoFreshCallsOutsideShifts() const { return m_bNoFreshCallsOutsideShifts; }
    void SetNoFreshCallsOutsideShifts(bool b) { m_bNoFreshCallsOutsideShifts = b; }
    bool GetForceUnusedContacts() const { return m_bForceUnusedContacts; }
    void SetForceUnusedContacts(bool b) { m_bForceUnusedContacts = b; }
    double GetForceUnusedContactsLevel() const { return m_dForceUnusedContactsLevel; }
    // Clamped into 0 to 1.
    void SetForceUnusedContactsLevel(double d);

private:
    static constexpr size_t kResults = 29;
    // The five settings of each result 1 to 29, by result.
    using ResultSettings = std::array<std::array<LONG, 5>, kResults>;
    // The values, the plan excepted.
    void CopyValuesFrom(const CCallbackOptions& other);

    mutable CReaderWriterLock m_lock;
    CShiftArray m_arrShifts;
    ResultSettings m_arrResultSettings{};
    CString m_strCallbackScript;
    bool m_bNoFreshCallsOutsideShifts = true;
    bool m_bForceUnusedContacts = false;
    double m_dForceUnusedContactsLevel = 0.1;
};
