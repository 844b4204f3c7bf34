// Hand-made MFC archive images: items appended in their archive byte forms, little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/types.h"

class CArchiveBytes {
public:
    CArchiveBytes& Raw(std::initializer_list<int> bytes)
    {
        for (int n : bytes) m_bytes.push_back(static_cast<BYTE>(n));
        return *this;
    }
    CArchiveBytes& Byte(int n) { return Le(static_cast<uint64_t>(n), 1); }
    CArchiveBytes& Word(int n) { return Le(static_cast<uint64_t>(n), 2); }
    CArchiveBytes& Long(int64_t n) { return Le(static_cast<uint64_t>(n), 4); }
    CArchiveBytes& Quad(uint64_t n) { return Le(n, 8); }
    CArchiveBytes& Double(double d)
    {
        uint64_t n = 0;
        std::memcpy(&n, &d, sizeof(n));
        return Le(n, 8);
    }
    // MFC's Unicode string: the tag, a one-byte length (short texts only), the UTF-16 units.
    CArchiveBytes& Text(const char16_t* psz)
    {
        const size_t nLength = std::char_traits<char16_t>::length(psz);
        Raw({0xFF, 0xFE, 0xFF}).Byte(static_cast<int>(nLength));
        for (size_t i = 0; i < nLength; ++i) Word(psz[i]);
        return *this;
    }
    // A date-time or a span: the status (0 valid, 2 null), then the double.
    CArchiveBytes& Time(int nStatus, double d = 0) { return Long(nStatus).Double(d); }

    const std::vector<BYTE>& Get() const { return m_bytes; }

private:
    CArchiveBytes& Le(uint64_t n, int nBytes)
    {
        for (int i = 0; i < nBytes; ++i) m_bytes.push_back(static_cast<BYTE>(n >> (8 * i)));
        return *this;
    }
    std::vector<BYTE> m_bytes;
};
