// Conversions between UTF-16 and the 8-bit encodings at the system's edges: UTF-8 for Linux and
// SQLite, the "ANSI code page" (a process setting, 1252 by default) for 8-bit peers and files.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

// Invalid input becomes U+FFFD: a lone surrogate in UTF-16, and in UTF-8 each maximal ill-formed
// subsequence (an overlong form, an encoded surrogate, a truncated sequence) gives one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view sv);
std::string Utf16ToUtf8(std::u16string_view sv);

// The ANSI code page of the process, by its Windows number. Only single-byte, ASCII-compatible code
// pages are accepted, since 8-bit peers send one byte per character: 1252 (the default, built in) and
// those the C library can convert (1250..1258, 28591.., 437, 850, 866, 20866, ...). Returns false and
// keeps the current page for any other (65001, 932, 936, 949, 950, unknown numbers).
bool SetAnsiCodePage(UINT nCodePage);
UINT GetAnsiCodePage();

// Every byte maps to one UTF-16 unit (1252's five unassigned bytes map to the C1 controls, as on
// Windows; unassigned bytes of other pages to U+FFFD). A character the code page cannot hold becomes chReplacement; a surrogate pair is one
// character and gives one replacement.
std::u16string AnsiToUtf16(std::string_view sv);
std::string Utf16ToAnsi(std::u16string_view sv, char chReplacement = '?');
void AppendAnsiToUtf16(std::u16string& strOut, std::string_view sv);
void AppendUtf16ToAnsi(std::string& strOut, std::u16string_view sv, char chReplacement = '?');
