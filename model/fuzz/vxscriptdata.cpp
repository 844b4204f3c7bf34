// VxScript case data as interviewer clients send it (UTF-8 XML). Whatever the text holds, reading ends; what
// was read is written as a document that reads back with the same texts, screens and responses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/tasks/vxscriptdata.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

bool SameResponses(const CVxScriptData& a, const CVxScriptData& b)
{
    if (a.m_arrResponses.size() != b.m_arrResponses.size())
        return false;
    for (size_t i = 0; i < a.m_arrResponses.size(); ++i) {
        const CVxScriptData::Response& x = a.m_arrResponses[i];
        const CVxScriptData::Response& y = b.m_arrResponses[i];
        if (!(x.m_guidVar == y.m_guidVar) || x.m_nSubVar != y.m_nSubVar || x.m_varValue.vt != y.m_varValue.vt)
            return false;
        if (x.m_varValue.vt == VT_BSTR && x.m_varValue.GetString() != y.m_varValue.GetString())
            return false;
        if (x.m_varValue.vt == VT_I4 && x.m_varValue.lVal != y.m_varValue.lVal)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CVxScriptData data;
    if (!data.FromXml(CString::FromUtf8(std::string(reinterpret_cast<const char*>(pData), nSize))))
        return 0;
    CString strXml;
    Check(data.ToXml(strXml));
    CVxScriptData again;
    Check(again.FromXml(strXml));
    Check(again.m_strLastScreen == data.m_strLastScreen && again.m_strLanguage == data.m_strLanguage);
    Check(again.m_lstHiddenScreens == data.m_lstHiddenScreens && again.m_lstLockedScreens == data.m_lstLockedScreens);
    Check(again.m_nTaskID == data.m_nTaskID && again.m_nLastResult == data.m_nLastResult &&
          again.m_nLastCallID == data.m_nLastCallID && again.m_guidInterviewID == data.m_guidInterviewID);
    Check(SameResponses(data, again));
    return 0;
}
