#include "model/contacts/callbackoptions.h"

CCallbackOptions::CCallbackOptions(const CCallbackOptions& other) : CXmlSerializable(other), m_arrShifts(other.GetShifts()) {}

CCallbackOptions& CCallbackOptions::operator=(const CCallbackOptions& other)
{
    if (this != &other)
        SetShifts(other.GetShifts());
    return *this;
}

bool CCallbackOptions::IsEqual(const CXmlSerializable* pOther) const
{
    const CCallbackOptions* pOptions = dynamic_cast<const CCallbackOptions*>(pOther);
    if (pOptions == nullptr)
        return false;
    if (pOptions == this)
        return true;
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
