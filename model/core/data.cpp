/*
 * Keeps a byte block, its length and its checksum in step under one lock, so that a change
 * replaces all three together. The copy constructor and assignment both go through Copy. Each
 * getter locks for itself, so two calls in a row may describe different blocks if another thread
 * replaces the data between them.
 */
#include "model/core/data.h"

#include <utility>

#include "platform/file.h"
#include "platform/memfile.h"
#include "tevcmn/crc32.h"

CData::CData(const CData& other) : CObject()
{
    Copy(other);
}

CData::~CData()
{
    Clear();
}

CData& CData::operator=(const CData& other)
{
    if (&other != this) Copy(other);
    return *this;
}

void CData::Clear()
{
    CSingleLock lock(&m_cs, TRUE);
    m_arrBytes.clear();
    // clear alone keeps the capacity; this asks for the memory back as well.
    m_arrBytes.shrink_to_fit();
    m_nLength = 0;
    m_nCrc = 0;
}

void CData::Copy(const CData& other)
{
    if (&other == this) return;
    CSingleLock lock(&m_cs, TRUE);
    CSingleLock lockOther(&other.m_cs, TRUE);
    m_arrBytes = other.m_arrBytes;
    m_nLength = other.m_nLength;
    m_nCrc = other.m_nCrc;
}

void CData::LoadFromMemFile(CMemFile& file)
{
    Clear();
    CSingleLock lock(&m_cs, TRUE);
    std::vector<BYTE> arrBytes = file.GetData();
    file.SetData({});
    // The length is a 32-bit count; a longer block is cut to what it can say.
    if (arrBytes.size() > 0x7FFFFFFF) arrBytes.resize(0x7FFFFFFF);
    m_arrBytes = std::move(arrBytes);
    m_nLength = static_cast<LONG>(m_arrBytes.size());
    // Taken after the cut, so the checksum covers just the bytes kept.
    m_nCrc = m_arrBytes.empty() ? 0 : CCrc32::CalcCrc32(m_arrBytes.data(), m_arrBytes.size());
}

void CData::WriteTo(CFile& file)
{
    CSingleLock lock(&m_cs, TRUE);
    if (m_nLength > 0) file.Write(m_arrBytes.data(), static_cast<UINT>(m_nLength));
}

bool CData::HasData()
{
    CSingleLock lock(&m_cs, TRUE);
    return !m_arrBytes.empty();
}

DWORD CData::GetCrc()
{
    CSingleLock lock(&m_cs, TRUE);
    return m_nCrc;
}

LONG CData::GetLength()
{
    CSingleLock lock(&m_cs, TRUE);
    return m_nLength;
}
