// How every presenter of settings orders and groups them by name: settings sorted by their whole names
// in natural order, ignoring case; each '|' level below the root is a group, order prefixes (up to and
// including a level's first '~') sort but are never shown, and levels that differ only in their prefix
// are one group.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

namespace settingnames {

// Natural order ignoring case: runs of digits compare by value (leading zeros skipped, and blanks
// before them), digits sort before any other character, other characters by their upper-case code.
// Negative, 0 or positive.
int Compare(const CString& strA, const CString& strB);
// The level without its order prefix.
CString StripOrderPrefix(const CString& strLevel);

struct CGroup {
    struct CEntry {
        CString strLabel;
        LONG nId;
    };
    CString strName;
    std::vector<std::unique_ptr<CGroup>> children;
    std::vector<CEntry> settings;

    CGroup* FindChild(const CString& strName) const;
};

struct CNamedSetting {
    LONG nId;
    CString strName;
};

// The tree under a root group of the given name, the settings in natural order of their names.
std::unique_ptr<CGroup> BuildTree(std::vector<CNamedSetting> settings, const CString& strRootName);

}  // namespace settingnames
