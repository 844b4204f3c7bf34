#include "model/groups/groupscriptdialog.h"

#include <algorithm>

#include "infra/script/scriptengine.h"
#include "model/contacts/callbackscript.h"
#include "model/core/stringtable.h"

namespace {

// Field kinds, which are also the indexes of their pictures.
enum EFieldKind { kAgent, kLocation, kApi, kGroup, kSystem };

constexpr UINT kImageIds[] = {148, 243, 404, 570, 484};

// A test value per variable of the field list.
struct STestValue {
    LPCTSTR pszVariable;
    bool bNumber;
    LPCTSTR pszText;
};
constexpr STestValue kTestValues[] = {
    {u"varAgentID", true, nullptr},
    {u"varAgentName", false, u"Agent"},
    {u"varLocationID", true, nullptr},
    {u"varLocationName", false, u"Location"},
    {u"varAPIToken", false, u"S-00000000-0000-0000-0000-000000000000"},
    {u"varGroupID", true, nullptr},
    {u"varGroupName", false, u"Group"},
    {u"varGroupType", false, u"GroupType"},
    {u"varEventName", false, u"Event"},
    {u"varComputerName", false, u"ComputerName"},
};
constexpr LONG kTestNumber = 123;

bool IsLineEnd(char16_t ch)
{
    return ch == u'\n' || ch == u'\r' || ch == 0x2028 || ch == 0x2029;
}

// The script with its one-line string literals replaced by "***" and its apostrophe comments removed,
// so that brackets in them are not taken for placeholders. The same as the replacements of the
// expressions "[^"\n]+" and '.* applied in that order, in linear time.
CString ScanCopy(const CString& strScript)
{
    const std::u16string_view text = strScript.view();
    std::u16string literalsOut;
    literalsOut.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != u'"') {
            literalsOut += text[i++];
            continue;
        }
        size_t k = i + 1;
        while (k < text.size() && text[k] != u'"' && text[k] != u'\n') ++k;
        if (k > i + 1 && k < text.size() && text[k] == u'"') {
            literalsOut += u"***";
            i = k + 1;
        } else if (k == i + 1) {
            literalsOut += text[i++];  // "" matches nothing here; the second quote may open a literal
        } else {
            literalsOut.append(text.substr(i, k - i));  // no closing quote on the line: no quote before k either
            i = k;
        }
    }
    std::u16string out;
    out.reserve(literalsOut.size());
    for (size_t i = 0; i < literalsOut.size(); ++i) {
        if (literalsOut[i] != u'\'') {
            out += literalsOut[i];
            continue;
        }
        while (i + 1 < literalsOut.size() && !IsLineEnd(literalsOut[i + 1])) ++i;
    }
    return CString(std::move(out));
}

}  // namespace

void CGroupScriptDialog::LoadParameterImages()
{
    m_arrImages.clear();
    for (UINT nId : kImageIds) m_arrImages.push_back(LoadPngBitmap(nId, false, 0, 0));
}

void CGroupScriptDialog::GetParameters(std::vector<CCallbackScriptParameter>& arrParameters) const
{
    static const struct {
        LPCTSTR pszName;
        int nKind;
        bool bHeading;
    } kFields[] = {
        {u"Agent", kAgent, true},         {u"Agent.ID", kAgent, false},       {u"Agent.Name", kAgent, false},
        {u"Location", kLocation, true},   {u"Location.ID", kLocation, false}, {u"Location.Name", kLocation, false},
        {u"API", kApi, true},             {u"Group", kGroup, true},           {u"Group.ID", kGroup, false},
        {u"Group.Name", kGroup, false},   {u"Group.Type", kGroup, false},     {u"System", kSystem, true},
        {u"Event.Name", kSystem, false},  {u"ComputerName", kSystem, false},
    };
    for (const auto& field : kFields) {
        arrParameters.emplace_back(field.pszName, field.nKind, field.bHeading);
        if (field.nKind != kApi) continue;
        // The API heading is followed by one token entry per module; Ids 1 to 3 are the system's own
        // modules, which take no tokens.
        for (const SModule& module : m_arrModules) {
            if (module.bDeleted || (module.nId >= 1 && module.nId <= 3)) continue;
            CString strName;
            strName.Format(u"APIToken(%s)", module.strName.GetString());
            arrParameters.emplace_back(strName, kApi, false);
        }
    }
}

const std::vector<CGroupScriptDialog::SPlaceholderSymbol>& CGroupScriptDialog::GetPlaceholderSymbols()
{
    static const std::vector<SPlaceholderSymbol> kSymbols = {
        {u"[Agent.", u"]", 0xFF0080}, {u"[Location.", u"]", 0xFF0080}, {u"[Group.", u"]", 0xFF0080},
        {u"[APIToken", u"]", 0xFF0080}, {u"[Event", u"]", 0xFF0080},   {u"[ComputerName", u"]", 0xFF0080},
    };
    return kSymbols;
}

bool CGroupScriptDialog::CheckScript(bool bRun, CString& strMessage) const
{
    std::vector<CCallbackScriptParameter> arrParameters;
    GetParameters(arrParameters);
    const CString strScript = m_strScript;

    // Placeholders outside string literals and comments.
    const CString strScan = ScanCopy(strScript);
    const std::u16string_view scan = strScan.view();
    std::vector<size_t> nextClose(scan.size() + 1, std::u16string_view::npos);
    for (size_t i = scan.size(); i-- > 0;) nextClose[i] = scan[i] == u']' ? i : nextClose[i + 1];
    std::vector<CString> arrUnknown;
    for (size_t nOpen = scan.find(u'['); nOpen != std::u16string_view::npos; nOpen = scan.find(u'[', nOpen + 1)) {
        const size_t nClose = nextClose[nOpen];
        if (nClose == std::u16string_view::npos) {
            const LONG nLine = static_cast<LONG>(std::count(scan.begin(), scan.begin() + static_cast<std::ptrdiff_t>(nOpen), u'\n')) + 1;
            strMessage.Format(LoadStringText(IDS_SCRIPT_ERROR_AT_LINE).GetString(), u"'[' without ']'", nLine);
            return false;
        }
        const CString strName(scan.substr(nOpen + 1, nClose - nOpen - 1));
        const bool bKnown = std::any_of(arrParameters.begin(), arrParameters.end(), [&](const CCallbackScriptParameter& p) {
            return !p.IsHeader() && p.GetName() == strName;
        });
        if (!bKnown && std::find(arrUnknown.begin(), arrUnknown.end(), strName) == arrUnknown.end())
            arrUnknown.push_back(strName);
    }
    if (!arrUnknown.empty()) {
        CString strNames;
        for (size_t i = 0; i < arrUnknown.size(); ++i) strNames += (i ? CString(u", ") : CString()) + arrUnknown[i];
        strMessage.Format(LoadStringText(IDS_SCRIPT_UNKNOWN_FIELDS).GetString(), strNames.GetString());
        return false;
    }
    if (!bRun) return true;

    // Test run: each variable declared once with its test value, the placeholders replaced by them.
    CString strDeclarations;
    for (const STestValue& value : kTestValues) {
        strDeclarations += value.bNumber ? CCallbackScript::DeclareLong(value.pszVariable, -1, kTestNumber)
                                         : CCallbackScript::DeclareString(value.pszVariable, -1, value.pszText);
    }
    CString strRewritten = strScript;
    for (const CCallbackScriptParameter& parameter : arrParameters) {
        const CString strPlaceholder = CString(u"[") + parameter.GetName() + u"]";
        const bool bToken = parameter.GetName().Left(8) == u"APIToken";
        strRewritten.Replace(strPlaceholder, bToken ? CString(u"varAPIToken") : parameter.GetVariableName());
    }
    CString strRun;
    strRun.Format(u"%s\n%s", strDeclarations.GetString(), strRewritten.GetString());

    CScriptEngine engine(u"VBScript");
    engine.Init();
    engine.EnableSiteWindow(true);
    if (engine.Execute(strRun)) return true;
    const CScriptEngine::ScriptError& error = engine.GetScriptError();
    if (error.Line < 1) {
        strMessage.Format(LoadStringText(IDS_SCRIPT_RUN_ERROR_CODE).GetString(), error.Code);
        return false;
    }
    const LONG nDeclarationLines = static_cast<LONG>(std::count(strDeclarations.view().begin(), strDeclarations.view().end(), u'\n'));
    CString strLineText = error.LineText;
    strLineText.Trim();
    strMessage.Format(LoadStringText(IDS_SCRIPT_RUN_ERROR).GetString(), static_cast<LONG>(error.Line - 1 - nDeclarationLines),
                      static_cast<LONG>(error.Column), strLineText.GetString(), error.Description.GetString(), error.Code);
    return false;
}
