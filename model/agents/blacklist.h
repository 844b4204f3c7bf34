// A blacklist entry: a calling number (kept in the name) paired with a dialled number. Kept in its own
// registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CBlackList : public CQelObject, public CLFObjectMapClass<CBlackList, CBlackList> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CBlackList, CBlackList>::GetName;

    CBlackList();
    CBlackList(const CBlackList& other) = default;
    ~CBlackList() override = default;

    CString ToPropertyList() const override;

    // The calling number is the entry's name.
    CString GetCLI() const { return GetName(); }
    void SetCLI(const CString& strCLI) { SetName(strCLI); }
    const CString& GetDID() const { return m_strDID; }
    void SetDID(const CString& strDID) { m_strDID = strDID; }

private:
    CString m_strDID;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CBlackList>;
