/*
 * Builds the list of placeholders a group script may contain and checks a script against it.
 * CheckScript fetches the list from GetParameters, rejects an unclosed bracket or an unknown name,
 * and on request runs the script as VBScript behind declarations that hold test values. The
 * modules given to the constructor decide which token placeholders exist, and m_strScript has to
 * be filled before the check.
 */
#include "model/groups/groupscriptdialog.h"

#include <algorithm>

#include "infra/script/scriptengine.h"
#include "model/contacts/callbackscript.h"
#include "model/core/stringtable.h"

namespace {

// Field kinds, which are also the indexes of their pictures.
enum EFieldKind { kAgent, kLocation, kApi, kGroup, kSystem };

// Kept in the order of EFieldKind: a field's kind is the index of its picture, so a new kind needs
// its Id at the same position here.
constexpr UINT kImageIds[] = {148, 243, 404, 570, 484};

// A test value per variable of the field list.
struct STestValue {
    LPCTSTR pszVariable;
    bool bNumber;
    LPCTSTR pszText;
};
// Each name has to match the variable that CheckScript puts in place of a placeholder, otherwise
// that placeholder runs without its test value. Numbers carry no text because they take
// kTestNumber.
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

}  // namespace

void CGroupScriptDialog::LoadParameterImages()
{
    // Without this a second call would append another set instead of replacing the first.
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
        // Entries are appended and the vector is not cleared, so a caller who wants just this list
        // passes an empty one.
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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The position in the list is the class index that SetupParameterColours gives to the
    // editor.
    static const std::vector<SPlaceholderSymbol> kSymbols = {
        {u"[Agent.", u"]", 0xFF0080}, {u"[Location.", u"]", 0xFF0080}, {u"[Group.", u"]", 0xFF0080},
        {u"[APIToken", u"]", 0xFF0080}, {u"[Event", u"]", 0xFF0080},   {u"[ComputerName", u"]", 0xFF0080},
    };
    return kSymbols;
}

// strMessage is written only when the result is false; on success it keeps what the caller had in
// it.
bool CGroupScriptDialog::CheckScript(bool bRun, CString& strMessage) const
{
    std::vector<CCallbackScriptParameter> arrParameters;
    GetParameters(arrParameters);
    const CString strScript = m_strScript;

    // Placeholders outside string literals and comments.
    std::vector<CString> arrNames;
    LONG nLine = 0;
    if (!CCallbackScript::FindPlaceholders(strScript, arrNames, nLine)) {
        strMessage.Format(LoadStringText(IDS_SCRIPT_ERROR_AT_LINE).GetString(), u"'[' without ']'", nLine);
        return false;
    }
    std::vector<CString> arrUnknown;
    for (const CString& strName : arrNames) {
        // Headings are passed over, so a heading's name alone does not make a placeholder known.
        // The comparison takes the whole name, so a token placeholder must name its module
        // exactly.
        const bool bKnown = std::any_of(arrParameters.begin(), arrParameters.end(), [&](const CCallbackScriptParameter& p) {
            return !p.IsHeader() && p.GetName() == strName;
        });
        // A name used several times is reported once.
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
        // The module name follows the first 8 characters, as in APIToken(Shop), so only those are
        // compared. The tokens of all modules share the one test variable.
        const bool bToken = parameter.GetName().Left(8) == u"APIToken";
        strRewritten.Replace(strPlaceholder, bToken ? CString(u"varAPIToken") : parameter.GetVariableName());
    }
    CString strRun;
    // The line break in the format keeps the script's first line apart from the declarations. If
    // these contain 20 line breaks, 21 lines precede the script, which is the offset handed to
    // FormatRunError below.
    strRun.Format(u"%s\n%s", strDeclarations.GetString(), strRewritten.GetString());

    CScriptEngine engine(u"VBScript");
    engine.Init();
    engine.EnableSiteWindow(true);
    if (engine.Execute(strRun)) return true;
    // The declarations' lines and the line that parts them from the script come first.
    strMessage = CCallbackScript::FormatRunError(
        engine, 1 + static_cast<LONG>(std::count(strDeclarations.view().begin(), strDeclarations.view().end(), u'\n')));
    return false;
}
