/*
 * Copies the given bytes into an array it owns; a zero or negative length becomes one zero byte.
 */
#include "infra/sockets/socketsendbuffer.h"

#include <cstring>

CSocketSendBuffer::CSocketSendBuffer(const BYTE* pData, LONG nLength)
    : m_nLength(nLength > 0 ? nLength : 1), m_pData(new BYTE[static_cast<size_t>(m_nLength)])
{
    if (nLength > 0)
        std::memcpy(m_pData.get(), pData, static_cast<size_t>(nLength));
    else
        m_pData[0] = 0;
}
