// A group of keywords that the speech analytics looks for in recordings: either a leaf that holds keyword
// variants (a pronunciation per language) or a composite that names other groups, never both. Kept in its
// own registry.
#pragma once

#include <vector>

#include "model/core/qelobject.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CSpeechKeywordVariant {
public:
    CSpeechKeywordVariant() = default;
    CSpeechKeywordVariant(const CString& strLanguageId, const CString& strPhoneme, double dConfidenceThreshold)
        : m_strLanguageId(strLanguageId), m_strPhoneme(strPhoneme), m_dConfidenceThreshold(dConfidenceThreshold)
    {
    }

    const CString& GetLanguageId() const { return m_strLanguageId; }
    const CString& GetPhoneme() const { return m_strPhoneme; }
    double GetConfidenceThreshold() const { return m_dConfidenceThreshold; }
    bool operator==(const CSpeechKeywordVariant& other) const = default;

private:
    CString m_strLanguageId;
    CString m_strPhoneme;
    double m_dConfidenceThreshold = 0.0;
};

class CSpeechKeywordGroup : public CQelObject, public CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup>::GetName;

    CSpeechKeywordGroup();
    CSpeechKeywordGroup(const CSpeechKeywordGroup& other) = default;
    ~CSpeechKeywordGroup() override = default;

    const std::vector<LONG>& GetKeywordGroupIds() const { return m_vecKeywordGroupIds; }
    const std::vector<CSpeechKeywordVariant>& GetKeywordVariants() const { return m_vecKeywordVariants; }
    // Refused (false) while the group holds variants.
    bool AddKeywordGroupId(LONG nGroupId);
    // Refused (false) while the group names other groups.
    bool AddKeywordVariant(const CSpeechKeywordVariant& variant);
    void ClearKeywordGroupIds() { m_vecKeywordGroupIds.clear(); }
    void ClearKeywordVariants() { m_vecKeywordVariants.clear(); }

    // An unnamed candidate is not checked against the stored ones.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override;
    static constexpr lfobjectmap::CClashRule<CSpeechKeywordGroup> kClash{lfobjectmap::EClash::NameOnly};
    CString ToPropertyList() const override;

private:
    std::vector<LONG> m_vecKeywordGroupIds;
    std::vector<CSpeechKeywordVariant> m_vecKeywordVariants;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CSpeechKeywordGroup>;
extern template class CLFObjectMapAccess<CSpeechKeywordGroup>;
extern template class CLFObjectLoop<CSpeechKeywordGroup>;
extern template class CLFObjectEdit<CSpeechKeywordGroup>;
extern template class CLFObjectMapClassBase<CSpeechKeywordGroup, CSpeechKeywordGroup>;
extern template class CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup>;
