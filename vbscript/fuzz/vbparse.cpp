// The VBScript parser and interpreter on any text: parsed as a code block and as an expression, then
// run by an engine with tight limits. A compile error without position, number or text, a position
// outside the text, or any sanitizer report is a failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vbscript/activescript.h"
#include "vbscript/vblexer.h"
#include "vbscript/vbparser.h"
#include "vbscript/vbscriptengine.h"

namespace {

// Aborts instead of using assert, so the checks also hold in a build with NDEBUG; the fuzzer
// records the abort as a crash with its input.
void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void CheckCompileError(const CVbError& error, std::u16string_view text)
{
    Check(error.bCompile && error.nNumber > 0 && !error.strDescription.IsEmpty());
    const std::vector<std::u16string_view> lines = CVbLexer::SplitLines(text);
    Check(error.nLine >= 0 && static_cast<size_t>(error.nLine) < lines.size());
    // A column equal to the line's length is allowed, since an error may lie just past the last
    // character: "x = (1 + 2" lacks its ')' at column 10 of a 10-character line.
    Check(error.nColumn >= 0 && static_cast<size_t>(error.nColumn) <= lines[static_cast<size_t>(error.nLine)].size());
}

class CSite final : public IActiveScriptSite {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceOf(static_cast<IActiveScriptSite*>(this), riid, {IID_IActiveScriptSite}, ppv);
    }
    // The site lives on the fuzz function's stack, so the counts are fixed and Release never
    // deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
    HRESULT GetItemInfo(LPCTSTR, DWORD, IUnknown**, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetDocVersionString(CString*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const _variant_t*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError* pError) override
    {
        EXCEPINFO ei;
        Check(SUCCEEDED(pError->GetExceptionInfo(&ei)));
        // A runtime failure is a normal outcome for random text; a report that carries neither
        // kind of code is not.
        Check(ei.wCode != 0 || ei.scode != 0);
        return S_OK;
    }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString text = CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(pData), nSize));
    // Becomes true only when the text parses as code, and nothing else is run. The handlers take
    // CVbError alone, so an exception of another type ends the process and shows up as a crash.
    bool bCode = false;
    try {
        CVbParser::ParseCode(text.view());
        bCode = true;
    } catch (const CVbError& error) {
        CheckCompileError(error, text.view());
    }
    try {
        CVbParser::ParseExpression(text.view());
    } catch (const CVbError& error) {
        CheckCompileError(error, text.view());
    }
    if (!bCode) return 0;

    CSite site;
    IActiveScript* pScript = CreateVBScriptEngine();
    void* p = nullptr;
    pScript->QueryInterface(IID_IActiveScriptParse, &p);
    auto* pParse = static_cast<IActiveScriptParse*>(p);
    pScript->QueryInterface(IID_IActiveScriptRunLimits, &p);
    auto* pLimits = static_cast<IActiveScriptRunLimits*>(p);
    // Both limits are set before the text reaches the engine, so that an endless loop or a growing
    // string cannot stall the fuzzer.
    pLimits->SetTimeLimit(20);
    pLimits->SetMemoryLimit(8u << 20);
    pParse->InitNew();
    pScript->SetScriptSite(&site);
    pParse->ParseScriptText(text, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    pScript->SetScriptState(SCRIPTSTATE_CONNECTED);
    pScript->SetScriptState(SCRIPTSTATE_INITIALIZED);
    pLimits->Release();
    pParse->Release();
    pScript->Release();
    return 0;
}
