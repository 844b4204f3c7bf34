// A group of keywords that the speech analytics looks for in recordings. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CSpeechKeywordGroup : public CQelObject, public CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup>::GetName;

    CSpeechKeywordGroup();
    CSpeechKeywordGroup(const CSpeechKeywordGroup& other) = default;
    ~CSpeechKeywordGroup() override = default;

    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CSpeechKeywordGroup> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CSpeechKeywordGroup>;
