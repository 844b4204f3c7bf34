// CArchiveVersion: the archive the file forms of the imported models are written through. Each form
// carries its own format version in its header, so the archive itself adds nothing to the bytes. The
// caller closes the archive before it closes or uses the file.
#pragma once

#include "platform/archive.h"
#include "platform/file.h"

class CArchiveVersion : public CArchive {
public:
    // The buffer size is accepted for the callers that pass one: every write goes to the file at once.
    CArchiveVersion(CFile* pFile, UINT nMode, int nBufSize = 4096) : CArchive(pFile, nMode) { (void)nBufSize; }

    void Flush()
    {
        if (IsStoring() && GetFile()) GetFile()->Flush();
    }
    void Close() { Flush(); }
};
