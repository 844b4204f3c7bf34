// Conversions between UTF-16 and the 8-bit encodings at the system's edges: UTF-8 for Linux and
// SQLite, the "ANSI code page" (a process setting, 1252 by default) for 8-bit peers and files.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

// Invalid input (lone surrogates, bad UTF-8 sequences) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view sv);
std::string Utf16ToUtf8(std::u16string_view sv);

// The ANSI code page of the process. Only single-byte code pages are accepted: 8-bit peers send one
// byte per character. Returns false for a code page this build has no table for.
bool SetAnsiCodePage(UINT nCodePage);
UINT GetAnsiCodePage();

// Characters the code page cannot hold become chReplacement.
std::u16string AnsiToUtf16(std::string_view sv);
std::string Utf16ToAnsi(std::u16string_view sv, char chReplacement = '?');
