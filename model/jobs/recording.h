// A call recording. Kept in its own registry; recordings never clash by name.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CRecording : public CQelObject, public CLFObjectMapClass<CRecording, CRecording> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CRecording, CRecording>::GetName;
    using CQelObject::ValidateAgainst;

    CRecording();
    CRecording(const CRecording& other) = default;
    ~CRecording() override = default;

    // The check the recording registry asks: never a clash, and the code is left alone. Asked through
    // CQelObject, a recording still applies the plain name rule.
    bool ValidateAgainst(const CRecording& candidate, int& nError) const;
    static constexpr lfobjectmap::CClashRule<CRecording> kClash{lfobjectmap::EClash::Never};
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CRecording>;
extern template class CLFObjectMapAccess<CRecording>;
extern template class CLFObjectLoop<CRecording>;
extern template class CLFObjectEdit<CRecording>;
extern template class CLFObjectMapClassBase<CRecording, CRecording>;
extern template class CLFObjectMapClass<CRecording, CRecording>;
