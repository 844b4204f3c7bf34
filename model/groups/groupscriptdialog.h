// The group event script editor's own operations: the placeholders an inbound or outbound group's
// script may use ([Agent.ID], [APIToken(module)], ...), their pictures and colouring, and the check that
// finds unknown placeholders and, on request, test-runs the script with test values. The window itself
// comes with the administration GUI; these operations need none.
#pragma once

#include <memory>
#include <vector>

#include "infra/image/pngimage.h"
#include "model/contacts/callbackscriptparameter.h"
#include "platform/cstring.h"

class CGroupScriptDialog {
public:
    // An API module as the module registry lists it.
    struct SModule {
        LONG nId;
        CString strName;
        bool bDeleted;
    };
    // One class of placeholder colouring: text from the opening to the closing text.
    struct SPlaceholderSymbol {
        LPCTSTR pszOpen;
        LPCTSTR pszClose;
        DWORD crColor;
    };

    explicit CGroupScriptDialog(std::vector<SModule> arrModules = {}) : m_arrModules(std::move(arrModules)) {}

    // The pictures of the five field kinds (agent, location, API, group, system), in image-index order.
    void LoadParameterImages();
    const std::vector<std::unique_ptr<CPixelBitmap>>& GetParameterImages() const { return m_arrImages; }
    // The field list: headings and placeholders, one APIToken(name) per module that is not deleted and
    // is not one of the system's own (Ids 1 to 3).
    void GetParameters(std::vector<CCallbackScriptParameter>& arrParameters) const;
    static const std::vector<SPlaceholderSymbol>& GetPlaceholderSymbols();
    // Gives the symbol classes to a script editor (SetParameterQuotes and SetSymbolColor by class index).
    template <class TEditor>
    void SetupParameterColours(TEditor& editor) const
    {
        const std::vector<SPlaceholderSymbol>& symbols = GetPlaceholderSymbols();
        for (size_t i = 0; i < symbols.size(); ++i) {
            editor.SetParameterQuotes(static_cast<int>(i), symbols[i].pszOpen, symbols[i].pszClose);
            editor.SetSymbolColor(static_cast<int>(i), symbols[i].crColor, 0);
        }
    }
    // True when every placeholder names a field and, with bRun, the script runs without error on the
    // test values; otherwise false with the text of the error box in strMessage.
    bool CheckScript(bool bRun, CString& strMessage) const;

    CString m_strScript;

private:
    std::vector<SModule> m_arrModules;
    std::vector<std::unique_ptr<CPixelBitmap>> m_arrImages;
};
