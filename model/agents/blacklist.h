// A blacklist entry: a calling number (kept in the name) paired with a dialled number. The telephony
// server screens inbound calls against the list itself; this server keeps it. Kept in its own registry;
// no run-time state. Its XML is the root's ("UnknownObject", without the DID) and so is its equality,
// while operator!= tells every change that must reach the telephony server.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CBlackList : public CQelObject, public CLFObjectMapClass<CBlackList, CBlackList> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CBlackList, CBlackList>::GetName;

    // Id 0, not -1.
    CBlackList();
    CBlackList(const CBlackList& other) = default;
    CBlackList& operator=(const CBlackList& other);
    ~CBlackList() override = default;

    // "Id", "CLI", "DID", "Description", "Deleted": the CLI travels under its own key, not as "Name".
    CString ToPropertyList() const override;
    // A key that is absent leaves its member unchanged.
    void FromPropertyList(const CString& strText) override;
    // Id, CLI, DID, deleted flag or description differ (case-sensitive); the dates do not count.
    bool operator!=(const CBlackList& other) const;

    // The calling number is the entry's name.
    CString GetCLI() const { return GetName(); }
    void SetCLI(const CString& strCLI) { SetName(strCLI); }
    const CString& GetDID() const { return m_strDID; }
    void SetDID(const CString& strDID) { m_strDID = strDID; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strDID;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CBlackList>;
extern template class CLFObjectMapAccess<CBlackList>;
extern template class CLFObjectLoop<CBlackList>;
extern template class CLFObjectEdit<CBlackList>;
extern template class CLFObjectMapClassBase<CBlackList, CBlackList>;
extern template class CLFObjectMapClass<CBlackList, CBlackList>;
