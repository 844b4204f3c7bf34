// CQuotaImpact: how much one quota category counts in each node (token) of a survey's quota tree, as
// exact fractions. The visible values are the counted shares, the internal values the shares used for
// distances and next best categories, the fraction lines describe the subtree the category touches for
// the reached-share walk. An impact is a plain value: the engine computes it, and a holder either owns
// it or shares a cached, never-changed one.
#pragma once

#include <map>
#include <vector>

#include "model/quota/fraction.h"
#include "platform/cstring.h"

class CQuotaImpact {
public:
    // Token to fraction, iterated in ascending token. A token never holds a zero fraction through Set.
    class Vector {
    public:
        using Map = std::map<int, CFraction>;

        Vector() = default;
        Vector(const Vector&) = default;
        Vector& operator=(const Vector&) = default;
        virtual ~Vector() = default;

        // A fraction with numerator 0 removes the token instead.
        void Set(int nToken, const CFraction& fraction);
        // 0/1 for a token that is absent.
        const CFraction& Get(int nToken) const;
        bool Has(int nToken) const { return m_map.count(nToken) != 0; }
        // Every entry of other (only those not below 0 unless bIncludeNegative) added to, or subtracted
        // from, the token's fraction here; an absent token is inserted as f, or -f.
        void Add(const Vector& other, bool bIncludeNegative);
        void Subtract(const Vector& other, bool bIncludeNegative);
        void MultiplyBy(LONG n);
        void RemoveAll() { m_map.clear(); }
        bool IsEmpty() const { return m_map.empty(); }
        int GetCount() const { return static_cast<int>(m_map.size()); }
        // One "\r\n\t-> token %d: impact %ld/%ld" per token.
        CString Dump() const;

        Map::const_iterator begin() const { return m_map.begin(); }
        Map::const_iterator end() const { return m_map.end(); }
        bool operator==(const Vector& other) const;

    private:
        void Combine(const Vector& other, bool bIncludeNegative, int nSign);

        Map m_map;
    };

    // One line of the touched subtree. nType: 1 a question, 2 a response; 0 while new.
    struct FractionItem {
        int nToken = -1;
        int nParentToken = -1;
        int nType = 0;
        CFraction fraction;
    };
    using FractionList = std::vector<FractionItem>;

    CQuotaImpact() = default;
    CQuotaImpact(const CQuotaImpact&) = default;
    CQuotaImpact& operator=(const CQuotaImpact&) = default;
    virtual ~CQuotaImpact() = default;

    // One "\r\n\t-> type: %d, token %ld, parent token: %ld, fraction: %ld/%ld" per line.
    CString DumpFractions() const;

    Vector m_VisibleValue;
    Vector m_InternalValue;
    FractionList m_FractionValue;
};
