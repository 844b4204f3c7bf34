// What a quota category says about one question: its kind and the codes (or range index) it decodes to.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CResponseFromCategory {
public:
    enum : LONG { TYPE_NONE = 0, TYPE_SINGLE = 1, TYPE_MULTIPLE = 2, TYPE_NUMERIC = 3 };
    // In arrResponses: a response the category does not know.
    static constexpr LONG UNKNOWN = -1;

    // "Type: %ld; Responses: " then " none", or the values separated by ", ".
    CString ToText() const;

    LONG nType = TYPE_NONE;
    std::vector<LONG> arrResponses;
};
