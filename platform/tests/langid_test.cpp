/*
 * Checks the mapping between POSIX locale names and Windows language ids in both directions, and
 * the choice of the user's language from the environment. The first two tests are plain tables,
 * with a round trip through both functions at the end of the second. The last test changes
 * process-wide environment variables, so it saves them first and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/langid.h"

namespace {

TEST(LangId, LocaleNamesGiveWindowsLanguageIds)
{
    // Encoding and modifier suffixes are ignored. An unlisted country falls back to the language's
    // default, so de_BE gives the id of de_DE, while an unknown language gives the neutral id.
    struct {
        const char* pszLocale;
        LANGID wExpected;
    } const cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_CH", 0x0807},     {"de_AT.ISO-8859-1", 0x0C07},
        {"de", 0x0407},          {"de_BE", 0x0407},     {"en_US.UTF-8", 0x0409},
        {"en_GB@euro", 0x0809},  {"en_AU", 0x0C09},     {"fr_FR", 0x040C},
        {"fr_CA", 0x0C0C},       {"nl_BE", 0x0813},     {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},       {"es_ES", 0x0C0A},     {"zh_CN", 0x0804},
        {"sv_SE", 0x041D},       {"C", 0x0409},         {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},       {"", 0x0409},          {"xx_YY", LANGID_NEUTRAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.pszLocale), c.wExpected) << c.pszLocale;
    EXPECT_EQ(LangIdFromLocaleName(nullptr), LANGID_ENGLISH_US);
    // The low ten bits hold the language and the bits above them the sub-language: 0x0C07 is
    // sub-language 3 of language 7.
    EXPECT_EQ(PRIMARYLANGID(0x0C07), 0x07);
}

// The tags use a hyphen where locale names use an underscore, so the round trip at the end also
// needs LangIdFromLocaleName to accept the hyphen.
TEST(LangId, LanguageIdsGiveLocaleTags)
{
    struct {
        LANGID wLanguage;
        const char* pszTag;
    } const cases[] = {
        {0x0809, "en-GB"}, {0x0409, "en-US"}, {0x0407, "de-DE"}, {0x0807, "de-CH"}, {0x0416, "pt-BR"},
        {0x0816, "pt-PT"}, {0x0C0A, "es-ES"}, {0x0414, "nb-NO"}, {0x0804, "zh-CN"}, {0x0404, "zh-TW"},
        // Neutral sub-language, an unknown sub-language, an unknown language, none.
        {0x0009, ""},      {0x7C09, ""},      {0x0428, ""},      {0x0000, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LocaleTagFromLangId(c.wLanguage), c.pszTag) << c.wLanguage;
    // Every tag read back gives its id.
    for (const LANGID wLanguage : {0x0809, 0x0C07, 0x0C0C, 0x0813, 0x041D})
        EXPECT_EQ(LangIdFromLocaleName(LocaleTagFromLangId(wLanguage).c_str()), wLanguage) << wLanguage;
}

TEST(LangId, UserLanguageFollowsTheLocaleVariablesInTheirOrder)
{
    const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Optional keeps an unset variable apart from an empty one. The text is copied because a later
    // setenv may invalidate what getenv returned.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* p = std::getenv(names[i]))
            saved[i] = p;

    // Null stands for an unset variable. The empty LC_ALL in the second case is passed over, so
    // LC_MESSAGES decides.
    struct {
        const char* pszAll;
        const char* pszMessages;
        const char* pszLang;
        LANGID wExpected;
    } const cases[] = {
        {"nl_NL.UTF-8", "fr_FR", "de_DE", 0x0413},
        {"", "fr_FR.UTF-8", "de_DE", 0x040C},
        {nullptr, nullptr, "de_CH.UTF-8", 0x0807},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const auto& c : cases) {
        const char* const values[] = {c.pszAll, c.pszMessages, c.pszLang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(GetUserDefaultLangID(), c.wExpected) << c.wExpected;
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

}  // namespace
