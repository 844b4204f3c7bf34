// The callback options of a survey task, a project or a contact list. So far they hold the callback shift
// plan, which the configuration database stores in its own tables; the per-result settings, the callback
// script and the unused-contact rules come with the contact objects. Held by shared pointer and replaced
// copy-on-write; the plan is read and replaced under the options' own lock.
#pragma once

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

private:
    mutable CReaderWriterLock m_lock;
    CShiftArray m_arrShifts;
};
