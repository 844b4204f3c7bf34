// The quota batches the configuration-database thread collects and writes: the contact categories of a
// survey with the quota tokens each counts in, and the (survey, token) pairs whose running counts are to
// be saved. Ordered sets, so that an item queued twice is held once and the batches go out in order of
// survey, category and tokens.
#pragma once

#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/types.h"

// (survey Id, quota category, quota tokens)
using CQuotaCategoryMapping = std::tuple<LONG, CContactCategory, std::vector<int>>;
using CQuotaCategoryMappingSet = std::set<CQuotaCategoryMapping>;
// (survey Id, quota token)
using CQuotaRunningCountSet = std::set<std::pair<LONG, int>>;
// A survey's category mapping as read back: the tokens of each category.
using CQuotaCategoryMap = std::map<CContactCategory, std::vector<int>>;
