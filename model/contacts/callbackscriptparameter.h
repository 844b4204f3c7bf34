// One entry of a script's variable table: a placeholder name such as "Contact.Phone" (or, for a header
// entry, the name of the group it opens), its group and whether it is a header. Scripts name the
// entries in square brackets; before a run each is replaced by its VBScript variable name.
#pragma once

#include "platform/cstring.h"

class CCallbackScriptParameter {
public:
    CCallbackScriptParameter(const CString& strName, int nGroup, bool bHeader)
        : m_strName(strName), m_nGroup(nGroup), m_bHeader(bHeader)
    {
    }

    const CString& GetName() const { return m_strName; }
    int GetGroup() const { return m_nGroup; }
    bool IsHeader() const { return m_bHeader; }
    // "var" and the name without ".", "[" and "]" ("Contact.ID" gives varContactID); a name holding
    // ".arr" gives "arr" and the name without it. In group 1 (list fields) only letters, digits and
    // "_" are kept.
    CString GetVariableName() const;

private:
    CString m_strName;
    int m_nGroup;
    bool m_bHeader;
};
