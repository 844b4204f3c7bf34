// Copy-on-write edit handle of a registry-kept kind. The caller changes a private working copy and
// saves it; a save that lost a race against another writer reloads the newest version into a fresh
// working copy and answers false, so the change is applied again inside the caller's loop:
//
//     CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nId));
//     do { edit->m_nLevel = 3; } while (!edit.Save(false));
//
// After more than kMaxFailures consecutive failures Save gives up and answers true, which bounds the
// loop. T offers the class-level Exists, GetObject, Add and Replace of its registry or view binding.
#pragma once

#include <memory>
#include <typeinfo>

#include "model/LFObjectMap.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/types.h"

template <class T>
class CLFObjectEdit {
public:
    static constexpr int kMaxFailures = 20;

    CLFObjectEdit() : m_pWorking(std::make_shared<T>()) {}
    explicit CLFObjectEdit(std::shared_ptr<const T> pCurrent) { SetCurrent(std::move(pCurrent)); }
    ~CLFObjectEdit()
    {
        m_pSaved.reset();
        m_pPrevious.reset();
        m_pWorking.reset();
    }
    CLFObjectEdit(const CLFObjectEdit&) = default;
    CLFObjectEdit& operator=(const CLFObjectEdit&) = default;

    // Edits a copy of pCurrent, or a new object when it is empty.
    void SetCurrent(std::shared_ptr<const T> pCurrent)
    {
        m_nFailures = 0;
        m_pPrevious = std::move(pCurrent);
        m_pSaved.reset();
        m_pWorking = MakeCopy(m_pPrevious);
    }
    // Edits pObject itself; a stored Id makes the next save a replacement of the stored version.
    void SetObject(std::shared_ptr<T> pObject)
    {
        m_nFailures = 0;
        m_pWorking = pObject ? std::move(pObject) : std::make_shared<T>();
        ReloadPrevious();
        m_pSaved.reset();
    }
    void ReloadPrevious() { m_pPrevious = m_pWorking ? T::GetObject(m_pWorking->GetId(), false) : nullptr; }

    T* operator->() const { return m_pWorking.get(); }
    T& operator*() const { return *m_pWorking; }
    bool HasObject() const { return m_pWorking != nullptr; }
    const std::shared_ptr<T>& GetWorking() const { return m_pWorking; }
    const std::shared_ptr<const T>& GetPrevious() const { return m_pPrevious; }
    const std::shared_ptr<const T>& GetSaved() const { return m_pSaved; }
    int GetFailures() const { return m_nFailures; }

    bool Save(bool bCreateState);
    // Writes strMessage with the kind, the working copy's text and the call stack as one error line.
    void LogObjectError(const CString& strMessage) const
    {
        CString strText = strMessage;
        CString strWorking;
        if (m_pWorking)
            strWorking = m_pWorking->ToPropertyList();
        lfobjectmap::ReportEditFailure(strText, typeid(T), m_pWorking ? &strWorking : nullptr);
    }

private:
    static std::shared_ptr<T> MakeCopy(const std::shared_ptr<const T>& pVersion)
    {
        return pVersion ? std::make_shared<T>(*pVersion) : std::make_shared<T>();
    }

    std::shared_ptr<T> m_pWorking;
    std::shared_ptr<const T> m_pPrevious;
    std::shared_ptr<const T> m_pSaved;
    LONG m_nFailures = 0;
};

template <class T>
bool CLFObjectEdit<T>::Save(bool bCreateState)
{
    if (!m_pWorking)
        m_pWorking = std::make_shared<T>();
    const LONG nId = m_pWorking->GetId();
    bool bResult = false;
    if (T::Exists(nId) || m_pPrevious)
        bResult = T::Replace(m_pPrevious, m_pWorking);
    else
        bResult = T::Add(m_pWorking, bCreateState);
    if (bResult) {
        m_nFailures = 0;
    } else if (++m_nFailures > kMaxFailures) {
        ASSERT(!"CLFObjectEdit::Save: repeated failures");
        if (lfobjectmap::IsCheckBuild())
            LogObjectError(u"Saving of an object repeatedly failed!");
        m_pSaved = m_pPrevious;
        return true;
    }
    m_pSaved.reset();
    // A stored new object is reloaded whatever its Id, so the working copy is never the stored version.
    if (m_pPrevious || bResult) {
        if (bResult)
            m_pSaved = m_pPrevious;
        m_pPrevious = T::GetObject(nId, false);
        ASSERT(m_pPrevious != nullptr);
        m_pWorking = MakeCopy(m_pPrevious);
        return bResult;
    }
    if (lfobjectmap::IsCheckBuild())
        LogObjectError(u"Save of an new object failed! Continuing as is!");
    return false;
}
