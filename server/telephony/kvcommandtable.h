// The command words the telephony server sends on the command channel, with how the socket base checks
// each before its handler runs. One row per word, in the order the map is filled.
#pragma once

#include <span>

enum class EKvHandlerKind { list, text, list_payload };

struct SKvCommandRow {
    const char16_t* pszWord;
    EKvHandlerKind eKind;
    bool bRequiresLogon;
    int nCheck;   // CSocketCommand::ECheck: none (any count), minimum, exact list
    int nCount;   // the count checked; -1 with no check
};

std::span<const SKvCommandRow> GetKvCommandTable();
