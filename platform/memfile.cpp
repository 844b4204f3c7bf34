/*
 * Implements file reads, writes and seeks over a byte vector and one shared position. Close drops
 * the bytes and leaves Read, Write and Seek throwing.
 */
#include "platform/memfile.h"

#include <algorithm>
#include <cstring>

CMemFile::CMemFile(UINT /*nGrowBytes*/) {}

CMemFile::CMemFile(const BYTE* pData, UINT nSize)
{
    if (pData && nSize)
        m_arrData.assign(pData, pData + nSize);
}

CMemFile::~CMemFile() = default;

void CMemFile::Close()
{
    m_arrData.clear();
    m_arrData.shrink_to_fit();
    m_nPosition = 0;
    m_bOpen = false;
}

void CMemFile::Abort()
{
    Close();
}

CFile* CMemFile::Duplicate() const
{
    ThrowError(CFileException::genericException, 0);
}

UINT CMemFile::Read(void* pBuffer, UINT nCount)
{
    if (!m_bOpen)
        ThrowError(CFileException::invalidFile, 0);
    // A position past the end is caught here, so the subtraction below cannot wrap.
    if (m_nPosition >= m_arrData.size() || nCount == 0)
        return 0;
    const size_t nRead = std::min<size_t>(nCount, m_arrData.size() - m_nPosition);
    std::memcpy(pBuffer, m_arrData.data() + m_nPosition, nRead);
    m_nPosition += nRead;
    return static_cast<UINT>(nRead);
}

void CMemFile::Write(const void* pBuffer, UINT nCount)
{
    if (!m_bOpen)
        ThrowError(CFileException::invalidFile, 0);
    if (nCount == 0)
        return;
    // Writing 2 bytes at position 10 of a 4-byte file makes it 12 long, with zeros in bytes 4 to
    // 9. The resize may move the data, so data() is taken afterwards.
    if (m_arrData.size() < m_nPosition + nCount)
        m_arrData.resize(m_nPosition + nCount);
    std::memcpy(m_arrData.data() + m_nPosition, pBuffer, nCount);
    m_nPosition += nCount;
}

ULONGLONG CMemFile::Seek(LONGLONG lOffset, UINT nFrom)
{
    if (!m_bOpen)
        ThrowError(CFileException::invalidFile, 0);
    const LONGLONG nBase = nFrom == current ? static_cast<LONGLONG>(m_nPosition)
                           : nFrom == end   ? static_cast<LONGLONG>(m_arrData.size())
                                            : 0;
    // Rejected before the cast to size_t, with the position unchanged; a target past the end is
    // allowed and does not grow the file.
    if (nBase + lOffset < 0)
        ThrowError(CFileException::badSeek, 0);
    m_nPosition = static_cast<size_t>(nBase + lOffset);
    return m_nPosition;
}

ULONGLONG CMemFile::GetLength() const
{
    return m_arrData.size();
}

ULONGLONG CMemFile::GetPosition() const
{
    return m_nPosition;
}
