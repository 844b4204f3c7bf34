#include "model/contacts/callbackoptions.h"

#include <algorithm>

#include "model/blocks/alarmtext.h"

CCallbackOptions::CCallbackOptions(const CCallbackOptions& other) : CXmlSerializable(other), m_arrShifts(other.GetShifts())
{
    CopyValuesFrom(other);
}

CCallbackOptions& CCallbackOptions::operator=(const CCallbackOptions& other)
{
    if (this != &other) {
        SetShifts(other.GetShifts());
        CopyValuesFrom(other);
    }
    return *this;
}

void CCallbackOptions::CopyValuesFrom(const CCallbackOptions& other)
{
    m_arrResultSettings = other.m_arrResultSettings;
    m_strCallbackScript = other.m_strCallbackScript;
    m_bNoFreshCallsOutsideShifts = other.m_bNoFreshCallsOutsideShifts;
    m_bForceUnusedContacts = other.m_bForceUnusedContacts;
    m_dForceUnusedContactsLevel = other.m_dForceUnusedContactsLevel;
}

void CCallbackOptions::SetForceUnusedContactsLevel(double d)
{
    m_dForceUnusedContactsLevel = std::clamp(d, 0.0, 1.0);
}

void CCallbackOptions::ReadResultSettings(const CString& strText)
{
    m_arrResultSettings = {};
    alarmtext::ForEachEntry(strText, 6, [this](const LONG* pValues) {
        if (pValues[0] < 1 || pValues[0] > static_cast<LONG>(kResults)) return;
        std::copy(pValues + 1, pValues + 6, m_arrResultSettings[static_cast<size_t>(pValues[0] - 1)].begin());
    });
}

CString CCallbackOptions::WriteResultSettings() const
{
    CString strText;
    for (size_t i = 0; i < kResults; ++i) {
        const std::array<LONG, 5>& values = m_arrResultSettings[i];
        strText.AppendFormat(u"%d:%d:%d:%d:%d:%d;", static_cast<int>(i + 1), values[0], values[1], values[2], values[3], values[4]);
    }
    return strText;
}

bool CCallbackOptions::IsEqual(const CXmlSerializable* pOther) const
{
    const CCallbackOptions* pOptions = dynamic_cast<const CCallbackOptions*>(pOther);
    if (pOptions == nullptr)
        return false;
    if (pOptions == this)
        return true;
    if (m_arrResultSettings != pOptions->m_arrResultSettings || m_strCallbackScript != pOptions->m_strCallbackScript ||
        m_bNoFreshCallsOutsideShifts != pOptions->m_bNoFreshCallsOutsideShifts ||
        m_bForceUnusedContacts != pOptions->m_bForceUnusedContacts ||
        m_dForceUnusedContactsLevel != pOptions->m_dForceUnusedContactsLevel)
        return false;
    const CShiftArray arrMine = GetShifts();
    const CShiftArray arrOther = pOptions->GetShifts();
    if (arrMine.GetSize() != arrOther.GetSize())
        return false;
    for (INT_PTR i = 0; i < arrMine.GetSize(); ++i) {
        if (!arrMine[i].IsEqualTo(arrOther[i]))
            return false;
    }
    return true;
}

CShiftArray CCallbackOptions::GetShifts() const
{
    CReadLockGuard guard(m_lock);
    return m_arrShifts;
}

void CCallbackOptions::SetShifts(const CShiftArray& arrShifts)
{
    CWriteLockGuard guard(m_lock);
    m_arrShifts = arrShifts;
}
