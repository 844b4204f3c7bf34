// CSocketSendBuffer: bytes a socket could not hand to the system yet, and how many of them went out.
#pragma once

#include <memory>

#include "platform/types.h"

class CSocketSendBuffer {
public:
    // nLength at least 1; the bytes are copied.
    CSocketSendBuffer(const BYTE* pData, LONG nLength);

    LONG m_nLength;
    std::unique_ptr<BYTE[]> m_pData;
    LONG m_nSent = 0;
};
