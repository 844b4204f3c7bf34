// CMemFile: a CFile whose content lives in memory. It owns its bytes (a buffer given to the constructor is
// copied, not adopted), grows on writes past the end and has no path.
#pragma once

#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/types.h"

class CMemFile : public CFile {
public:
    // nGrowBytes is accepted for the callers that pass it; the buffer grows as needed.
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(const BYTE* pData, UINT nSize);
    ~CMemFile() override;

    void Close() override;
    void Abort() override;
    // A memory file has no second handle: throws CFileException. Copy the bytes with GetData instead.
    CFile* Duplicate() const override;
    UINT Read(void* pBuffer, UINT nCount) override;
    void Write(const void* pBuffer, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOffset, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;
    void Flush() override {}
    bool IsOpen() const override { return m_bOpen; }

    const std::vector<BYTE>& GetData() const { return m_arrData; }
    // Takes the bytes as the file's whole content, positioned at its beginning.
    void SetData(std::vector<BYTE> arrData)
    {
        m_arrData = std::move(arrData);
        m_nPosition = 0;
    }

private:
    std::vector<BYTE> m_arrData;
    size_t m_nPosition = 0;
    bool m_bOpen = true;
};
