// The reading of what a peer received as lines of the server's line protocols (supervisor consoles, API
// clients, interviewer clients): every line ends with a carriage return, the command word comes first and
// the arguments follow, one blank apart. Each text argument arrives encoded: a lone backspace is the empty
// text, a form feed stands for a blank and a bell for a carriage return.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"

// The arguments of one line (without its carriage return), split at blanks and decoded.
std::vector<CString> DecodePeerArguments(const CString& strLine);

struct CPeerLine {
    CString strWord;
    std::vector<CString> arrArgs;
};

// The complete lines of a received stream (UTF-8) in arrival order; a last line without its carriage
// return has not arrived yet and is left out.
std::vector<CPeerLine> ReadPeerLines(const std::string& strStream);
