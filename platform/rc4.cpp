#include "platform/rc4.h"

#include <utility>

void CRc4::SetKey(const BYTE* pKey, size_t nKeyLength)
{
    for (int i = 0; i < 256; ++i)
        m_arrState[i] = static_cast<BYTE>(i);
    BYTE j = 0;
    for (size_t i = 0; i < 256; ++i) {
        j = static_cast<BYTE>(j + m_arrState[i] + pKey[i % nKeyLength]);
        std::swap(m_arrState[i], m_arrState[j]);
    }
    m_i = m_j = 0;
}

void CRc4::Process(const BYTE* pSource, BYTE* pTarget, size_t nLength)
{
    BYTE i = m_i, j = m_j;
    for (size_t n = 0; n < nLength; ++n) {
        i = static_cast<BYTE>(i + 1);
        j = static_cast<BYTE>(j + m_arrState[i]);
        std::swap(m_arrState[i], m_arrState[j]);
        pTarget[n] = pSource[n] ^ m_arrState[static_cast<BYTE>(m_arrState[i] + m_arrState[j])];
    }
    m_i = i;
    m_j = j;
}
