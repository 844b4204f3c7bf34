#include "model/tasks/vbscripttask.h"

#include "infra/util/stdiofileex.h"
#include "model/core/stringtable.h"
#include "platform/memfile.h"

CString CVBScriptTaskBase::GetFileExtension() const
{
    return u".sqx";
}

CString CVBScriptTaskBase::GetKindDisplayName() const
{
    return LoadStringText(62454);
}

bool CVBScriptTaskBase::ReadTaskFile(int /*nFlag*/, const CString& strPath, CMemFile& file, CString& strError) const
{
    try {
        CStdioFileEx script;
        CFileException error;
        if (!script.Open(strPath, CFile::modeRead | CFile::typeText, &error)) {
            strError = error.GetErrorMessage().Left(256);
            return false;
        }
        static const char16_t s_szLineEnd[] = u"\r\n";
        CString strLine;
        while (script.ReadString(strLine)) {
            file.Write(strLine.GetString(), static_cast<UINT>(strLine.GetLength() * sizeof(char16_t)));
            file.Write(s_szLineEnd, 2 * sizeof(char16_t));
        }
        return true;
    } catch (const CFileException& e) {
        strError = e.GetErrorMessage().Left(256);
        return false;
    }
}
