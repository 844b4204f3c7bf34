/*
 * Converts between Windows language identifiers and locale names, using fixed tables shared by
 * both directions. An identifier holds a primary language number in its low 10 bits and a
 * sub-language above them; the tables pair the first with a language code and the second with a
 * territory. Going to a tag needs a row for both parts, otherwise the result is empty. Going from
 * a name needs only a known language, because an unlisted territory falls back to sub-language 1.
 * The user's default comes from the locale environment variables through that second conversion.
 */
#include "platform/langid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct CLanguage {
    const char* pszCode;  // ISO 639-1
    WORD wPrimary;
};

// Row order matters where codes share a number: with sr above hr, 0x041A would give an empty
// string instead of hr-HR, as sr has no default territory.
const CLanguage s_languages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F},
    {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"mt", 0x3A}, {"ga", 0x3C}, {"ms", 0x3E},
    {"kk", 0x3F}, {"sw", 0x41}, {"cy", 0x52}, {"gl", 0x56}, {"lb", 0x6E},
};

// Sub-languages other than the default (1) of languages spoken in several territories.
struct CTerritory {
    const char* pszLanguage;
    const char* pszTerritory;
    WORD wSub;
};

// Searched in both directions, unlike the default table, which only serves identifier to tag.
// Spanish for ES is in both, so 0x040A and 0x0C0A both give es-ES, while es_ES gives 0x0C0A.
const CTerritory s_territories[] = {
    {"en", "GB", 2}, {"en", "AU", 3}, {"en", "CA", 4}, {"en", "NZ", 5}, {"en", "IE", 6}, {"en", "ZA", 7},
    {"de", "CH", 2}, {"de", "AT", 3}, {"de", "LU", 4}, {"de", "LI", 5}, {"fr", "BE", 2}, {"fr", "CA", 3},
    {"fr", "CH", 4}, {"fr", "LU", 5}, {"nl", "BE", 2}, {"it", "CH", 2}, {"pt", "PT", 2}, {"es", "MX", 2},
    {"es", "ES", 3}, {"sv", "FI", 2}, {"zh", "CN", 2}, {"zh", "HK", 3}, {"zh", "SG", 4},
};

// The territory of each language's default sub-language (1).
const CTerritory s_defaultTerritories[] = {
    {"ar", "SA", 1}, {"bg", "BG", 1}, {"ca", "ES", 1}, {"zh", "TW", 1}, {"cs", "CZ", 1}, {"da", "DK", 1},
    {"de", "DE", 1}, {"el", "GR", 1}, {"en", "US", 1}, {"es", "ES", 1}, {"fi", "FI", 1}, {"fr", "FR", 1},
    {"he", "IL", 1}, {"hu", "HU", 1}, {"is", "IS", 1}, {"it", "IT", 1}, {"ja", "JP", 1}, {"ko", "KR", 1},
    {"nl", "NL", 1}, {"nb", "NO", 1}, {"pl", "PL", 1}, {"pt", "BR", 1}, {"rm", "CH", 1}, {"ro", "RO", 1},
    {"ru", "RU", 1}, {"hr", "HR", 1}, {"sk", "SK", 1}, {"sq", "AL", 1}, {"sv", "SE", 1}, {"th", "TH", 1},
    {"tr", "TR", 1}, {"ur", "PK", 1}, {"id", "ID", 1}, {"uk", "UA", 1}, {"be", "BY", 1}, {"sl", "SI", 1},
    {"et", "EE", 1}, {"lv", "LV", 1}, {"lt", "LT", 1}, {"fa", "IR", 1}, {"vi", "VN", 1}, {"hy", "AM", 1},
    {"az", "AZ", 1}, {"eu", "ES", 1}, {"mk", "MK", 1}, {"af", "ZA", 1}, {"ka", "GE", 1}, {"fo", "FO", 1},
    {"hi", "IN", 1}, {"mt", "MT", 1}, {"ms", "MY", 1}, {"kk", "KZ", 1}, {"sw", "KE", 1}, {"cy", "GB", 1},
    {"gl", "ES", 1}, {"lb", "LU", 1},
};

}  // namespace

// For example, 0x0807 splits into primary 0x07 and sub-language 2, which gives de-CH; 0x0407 has
// sub-language 1 and gets de-DE from the default table.
std::string LocaleTagFromLangId(LANGID wLanguage)
{
    const WORD wPrimary = PRIMARYLANGID(wLanguage);
    const WORD wSub = static_cast<WORD>(wLanguage >> 10);
    // The first code of a primary language is its own (nb before nn and no, hr before sr and bs).
    const CLanguage* pLanguage = nullptr;
    for (const CLanguage& language : s_languages) {
        if (language.wPrimary == wPrimary) {
            pLanguage = &language;
            break;
        }
    }
    // Must precede the territory search, which dereferences pLanguage.
    if (!pLanguage || wSub == 0) return std::string();
    const auto findIn = [&](const auto& territories) -> const CTerritory* {
        for (const CTerritory& territory : territories)
            if (territory.wSub == wSub && std::strcmp(territory.pszLanguage, pLanguage->pszCode) == 0) return &territory;
        return nullptr;
    };
    const CTerritory* pTerritory = findIn(s_territories);
    if (!pTerritory) pTerritory = findIn(s_defaultTerritories);
    return pTerritory ? std::string(pLanguage->pszCode) + "-" + pTerritory->pszTerritory : std::string();
}

// Matching is case-sensitive. For example, de_CH.UTF-8 is cut to de_CH, then split into de and CH,
// giving 0x0807.
LANGID LangIdFromLocaleName(const char* pszLocale)
{
    std::string strLocale = pszLocale ? pszLocale : "";
    // Drops an encoding or modifier suffix. With neither present, find_first_of returns npos and
    // the minimum keeps the full length.
    strLocale.resize(std::min(strLocale.find_first_of(".@"), strLocale.size()));
    if (strLocale.empty() || strLocale == "C" || strLocale == "POSIX")
        return LANGID_ENGLISH_US;
    const size_t nSeparator = strLocale.find_first_of("_-");
    const std::string strLanguage = strLocale.substr(0, nSeparator);
    const std::string strTerritory = nSeparator == std::string::npos ? std::string() : strLocale.substr(nSeparator + 1);
    for (const CLanguage& language : s_languages) {
        if (strLanguage != language.pszCode)
            continue;
        // Stays 1 when the territory is absent or unlisted, so de, de_DE and zh_TW all get the
        // default sub-language.
        WORD wSub = 1;
        for (const CTerritory& territory : s_territories)
            if (strLanguage == territory.pszLanguage && strTerritory == territory.pszTerritory)
                wSub = territory.wSub;
        return MAKELANGID(language.wPrimary, wSub);
    }
    return LANGID_NEUTRAL;
}

LANGID GetUserDefaultLangID()
{
    // The order follows POSIX precedence. An empty variable counts as unset, but the first
    // non-empty one decides, even if its language is unknown and the result is LANGID_NEUTRAL.
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue && *pszValue)
            return LangIdFromLocaleName(pszValue);
    }
    return LANGID_ENGLISH_US;
}
