// CData: one block of bytes with its length and CRC-32 under a lock of its own, so that several threads
// can read, replace and copy it (a task's cached file data). An empty holder has no bytes, length 0 and
// CRC 0.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/synch.h"
#include "platform/types.h"

class CFile;
class CMemFile;

class CData : public CObject {
public:
    CData() = default;
    CData(const CData& other);
    ~CData() override;
    virtual CData& operator=(const CData& other);

    void Clear();
    // Takes this holder's lock, then the other's: two holders must not be copied into each other from
    // two threads at once.
    void Copy(const CData& other);
    // Takes over the memory file's bytes; the file is left empty.
    void LoadFromMemFile(CMemFile& file);
    // The bytes at the file's current position.
    void WriteTo(CFile& file);
    bool HasData();
    DWORD GetCrc();
    LONG GetLength();

private:
    mutable CCriticalSection m_cs;
    std::vector<BYTE> m_arrBytes;
    LONG m_nLength = 0;
    DWORD m_nCrc = 0;
};
