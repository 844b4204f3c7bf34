// A web box: the call-me and chat entry of the web side. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CWeb : public CQelObject, public CLFObjectMapClass<CWeb, CWeb> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWeb, CWeb>::GetName;

    CWeb();
    CWeb(const CWeb& other) = default;
    ~CWeb() override = default;

    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWeb>;
