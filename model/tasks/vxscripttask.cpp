#include "model/tasks/vxscripttask.h"

#include <vector>

#include "model/core/stringtable.h"
#include "platform/memfile.h"

CString CVxScriptTaskBase::GetFileExtension() const
{
    return u".vxx";
}

CString CVxScriptTaskBase::GetKindDisplayName() const
{
    return LoadStringText(62456);
}

bool CVxScriptTaskBase::ReadTaskFile(int /*nFlag*/, const CString& strPath, CMemFile& file, CString& strError) const
{
    try {
        CFile script;
        CFileException error;
        // A script that cannot be opened is reported, so that no empty file is stored in its place.
        if (!script.Open(strPath, CFile::modeRead | CFile::typeBinary, &error)) {
            strError = error.GetErrorMessage().Left(256);
            return false;
        }
        const ULONGLONG nLength = script.GetLength();
        std::vector<BYTE> arrBytes(static_cast<size_t>(nLength));
        if (script.Read(arrBytes.data(), static_cast<UINT>(nLength)) != nLength) {
            strError = u"The file could not be read to its end";
            return false;
        }
        file.Write(arrBytes.data(), static_cast<UINT>(nLength));
        return true;
    } catch (const CFileException& e) {
        strError = e.GetErrorMessage().Left(256);
        return false;
    }
}
