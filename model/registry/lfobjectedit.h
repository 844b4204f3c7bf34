// Copy-on-write edit handle of a registry-kept kind. The caller changes a private working copy and
// saves it; a save that lost a race against another writer reloads the newest version into a fresh
// working copy and answers false, so the change is applied again inside the caller's loop:
//
//     CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nId));
//     if (edit == nullptr)
//         return;
//     do { edit->m_nLevel = 3; } while (!edit.Save(true));
//
// After more than kMaxFailures consecutive failures Save gives up and answers true, which bounds the
// loop. The handle keeps three versions: the working copy, the base version it was made from (the
// version Replace expects in the registry; empty for a new object) and the previous version, the one the
// last successful Save replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <typeinfo>

#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/types.h"

// How the handle reaches a kind's registry and copies its versions: by default through the kind's own
// class side (T::Exists, T::GetObject, T::Add, T::Replace) and its copy constructor. The base kinds of
// views (jobs, job links, tasks) specialise it: their class side is a CLFFilterBaseObjectMapClass, and a
// copy is made as the version's own derived kind.
template <class T>
struct CLFObjectEditTraits {
    using Access = T;
    static std::shared_ptr<T> Copy(const std::shared_ptr<const T>& pVersion)
    {
        return pVersion ? std::make_shared<T>(*pVersion) : nullptr;
    }
};

namespace lfobjectmap {
// The text form of an object in error reports. A kind whose own text form takes a flag (the rights
// profiles) is asked with the flag clear, since its generic form is empty.
template <class T>
CString TextForm(const T& object)
{
    if constexpr (requires { object.ToPropertyList(false); })
        return object.ToPropertyList(false);
    else
        return object.ToPropertyList();
}
}  // namespace lfobjectmap

template <class T>
class CLFObjectEdit {
public:
    using CTraits = CLFObjectEditTraits<T>;
    using CAccess = typename CTraits::Access;
    static constexpr int kMaxFailures = 20;

    CLFObjectEdit() = default;
    explicit CLFObjectEdit(std::shared_ptr<const T> pCurrent) { SetCurrent(std::move(pCurrent)); }
    ~CLFObjectEdit()
    {
        m_pPrevious.reset();
        m_pBase.reset();
        m_pWorking.reset();
    }
    CLFObjectEdit(const CLFObjectEdit&) = default;
    CLFObjectEdit& operator=(const CLFObjectEdit&) = default;

    // Edits a copy of pCurrent; nothing to edit when it is empty.
    void SetCurrent(std::shared_ptr<const T> pCurrent)
    {
        m_nFailures = 0;
        m_pBase = std::move(pCurrent);
        m_pPrevious.reset();
        m_pWorking = CTraits::Copy(m_pBase);
    }
    // Edits pObject itself (a new object, or one whose Id is stored: its save then replaces the stored
    // version).
    void SetWorkingCopy(std::shared_ptr<T> pObject)
    {
        m_nFailures = 0;
        m_pWorking = std::move(pObject);
        RefreshBase();
        m_pPrevious.reset();
    }
    void RefreshBase()
    {
        m_pBase = m_pWorking ? CAccess::GetObject(lfobjectmap::IdOf(*m_pWorking), false) : nullptr;
    }

    T* operator->() const { return m_pWorking.get(); }
    T& operator*() const { return *m_pWorking; }
    bool HasObject() const { return m_pWorking != nullptr; }
    friend bool operator==(const CLFObjectEdit& edit, std::nullptr_t) { return edit.m_pWorking == nullptr; }
    const std::shared_ptr<T>& GetWorking() const { return m_pWorking; }
    const std::shared_ptr<const T>& GetBase() const { return m_pBase; }
    int GetFailures() const { return m_nFailures; }

    // The version that the last successful Save replaced (empty after adding a new object). Asking when
    // none is held is a caller's fault: it is reported.
    std::shared_ptr<const T> GetPrevious() const;
    bool Save(bool bCreateState);
    // Completes strMessage with the kind, the working copy's text and the call stack, and writes it as
    // one error line.
    void LogObjectError(CString& strMessage) const
    {
        CString strWorking;
        if (m_pWorking)
            strWorking = lfobjectmap::TextForm(*m_pWorking);
        lfobjectmap::ReportEditFailure(strMessage, typeid(T), m_pWorking ? &strWorking : nullptr);
    }

private:
    void LogObjectError(LPCTSTR pszMessage) const
    {
        CString strMessage(pszMessage);
        LogObjectError(strMessage);
    }

    std::shared_ptr<T> m_pWorking;
    std::shared_ptr<const T> m_pBase;
    std::shared_ptr<const T> m_pPrevious;
    LONG m_nFailures = 0;
};

template <class T>
std::shared_ptr<const T> CLFObjectEdit<T>::GetPrevious() const
{
    if (!m_pPrevious) {
        ASSERT(!"CLFObjectEdit::GetPrevious: no previous version");
        if (lfobjectmap::IsCheckBuild())
            LogObjectError(u"Previous pointer is requested while it doens't exists! Request happens before save or "
                           u"save never succeeded!");
    }
    return m_pPrevious;
}

template <class T>
bool CLFObjectEdit<T>::Save(bool bCreateState)
{
    if (!m_pWorking) {
        ASSERT(!"CLFObjectEdit::Save without a working copy");
        return false;
    }
    const LONG nId = lfobjectmap::IdOf(*m_pWorking);
    bool bResult = false;
    if (CAccess::Exists(nId) || m_pBase)
        bResult = CAccess::Replace(m_pBase, m_pWorking);
    else
        bResult = CAccess::Add(m_pWorking, bCreateState);
    if (bResult) {
        m_nFailures = 0;
    } else if (++m_nFailures > kMaxFailures) {
        ASSERT(!"CLFObjectEdit::Save: repeated failures");
        if (lfobjectmap::IsCheckBuild())
            LogObjectError(u"Saving of an object repeatedly failed!");
        m_pPrevious = m_pBase;
        return true;
    }
    m_pPrevious.reset();
    // A stored new object is reloaded whatever its Id, so the working copy is never the stored version.
    if (m_pBase || bResult) {
        if (bResult)
            m_pPrevious = m_pBase;
        m_pBase = CAccess::GetObject(nId, false);
        ASSERT(m_pBase != nullptr);
        m_pWorking = CTraits::Copy(m_pBase);
        return bResult;
    }
    if (lfobjectmap::IsCheckBuild())
        LogObjectError(u"Save of an new object failed! Continuing as is!");
    return false;
}
