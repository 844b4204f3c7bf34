// A pause reason, which an agent picks when going into a pause. Only the common object properties are
// stored. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CPause : public CQelObject, public CLFObjectMapClass<CPause, CPause> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CPause, CPause>::GetName;

    CPause();
    CPause(const CPause& other) = default;
    ~CPause() override = default;

    CString GetXmlClassName() const override { return u"Pause"; }
    // Keys Id, Name, Desc, Del; a key that is absent leaves its field as it was.
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CPause>;
extern template class CLFObjectMapAccess<CPause>;
extern template class CLFObjectLoop<CPause>;
extern template class CLFObjectEdit<CPause>;
extern template class CLFObjectMapClassBase<CPause, CPause>;
extern template class CLFObjectMapClass<CPause, CPause>;
