// Windows language ids (LANGID: primary language in the low 10 bits, sub-language above) for the user's
// language, which here is the locale's (LC_ALL, LC_MESSAGES, LANG, the first one set).
#pragma once

#include <string>

#include "platform/types.h"

typedef WORD LANGID;

constexpr LANGID MAKELANGID(WORD wPrimary, WORD wSub) { return static_cast<LANGID>((wSub << 10) | wPrimary); }
constexpr WORD PRIMARYLANGID(LANGID wLanguage) { return wLanguage & 0x3FF; }

constexpr LANGID LANGID_NEUTRAL = 0x0000;
constexpr LANGID LANGID_ENGLISH_US = 0x0409;

// "de_CH.UTF-8", "pt_BR", "fr", "C": English (United States) for the C and POSIX locales and none, the
// neutral language for a language this table does not know. A territory the table does not list for
// the language gives its default sub-language.
LANGID LangIdFromLocaleName(const char* pszLocale);
LANGID GetUserDefaultLangID();
// The locale's tag, ISO 639 language and ISO 3166 territory ("en-GB", "pt-BR"); empty for a language
// this table does not know and for a neutral or unknown sub-language.
std::string LocaleTagFromLangId(LANGID wLanguage);
