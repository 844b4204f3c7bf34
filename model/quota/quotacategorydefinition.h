// CQuotaCategoryDefinition: the category definition a survey's quota keeps, rebuilt from the quota tree
// and the questionnaire, with a counter that moves whenever the questions or the numeric ranges change
// (clients compare it to know when to fetch the definition again).
#pragma once

#include <atomic>

#include "model/contacts/contactcategorydefinition.h"

class CQuotaQel;

class CQuotaCategoryDefinition : public CContactCategoryDefinition {
public:
    CQuotaCategoryDefinition() = default;
    CQuotaCategoryDefinition(const CQuotaCategoryDefinition& other);
    CQuotaCategoryDefinition& operator=(const CQuotaCategoryDefinition& other);
    ~CQuotaCategoryDefinition() override = default;

    LONG GetChangeCounter() const { return m_nChangeCounter.load(); }

    // The questions of the quota tree and of the survey's skill requirements, the tree's numeric ranges.
    // False when the survey, its questionnaire or (in the object-lock time-out) its survey lock is missing;
    // the ranges may then already be taken over.
    bool UpdateFromQuota(const CQuotaQel& quota, bool& bDefinitionChanged, bool& bRangesChanged);

private:
    std::atomic<LONG> m_nChangeCounter{0};
};
