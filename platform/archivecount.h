// MFC's archive count form, in which collections write their element counts: a 16-bit count below
// 0xFFFF, else 0xFFFF and a 32-bit count below 0xFFFFFFFF, else 0xFFFFFFFF and a 64-bit count.
#pragma once

#include <cstdint>

class CArchive;

void WriteArchiveCount(CArchive& ar, uint64_t nCount);
// Throws CArchiveException::endOfFile when the data ends inside the count.
uint64_t ReadArchiveCount(CArchive& ar);
