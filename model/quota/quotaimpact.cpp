/*
 * Implements the arithmetic and the text dumps of impacts held as sorted maps from token to
 * fraction. Adding and subtracting share one merge routine that differs only in sign. Setting a
 * zero removes the token, while reading an absent token yields zero, so both look alike to a
 * reader.
 */
#include "model/quota/quotaimpact.h"

namespace {
// Lets Get return a reference for an absent token too.
const CFraction s_fracZero;
}  // namespace

void CQuotaImpact::Vector::Set(int nToken, const CFraction& fraction)
{
    if (fraction.GetNumerator() == 0)
        m_map.erase(nToken);
    else
        m_map.insert_or_assign(nToken, fraction);
}

const CFraction& CQuotaImpact::Vector::Get(int nToken) const
{
    const auto it = m_map.find(nToken);
    return it == m_map.end() ? s_fracZero : it->second;
}

void CQuotaImpact::Vector::Combine(const Vector& other, bool bIncludeNegative, int nSign)
{
    for (const auto& [nToken, fraction] : other.m_map) {
        // The filter looks at the source fraction, before the sign is applied: subtracting 1/2 may
        // still insert -1/2.
        if (!bIncludeNegative && fraction < 0)
            continue;
        const auto [it, bInserted] = m_map.try_emplace(nToken, nSign < 0 ? -fraction : fraction);
        if (bInserted)
            continue;
        // A result of 0 stays as an entry, unlike in Set: after 1/2 - 1/2, Has is still true.
        if (nSign < 0)
            it->second -= fraction;
        else
            it->second += fraction;
    }
}

void CQuotaImpact::Vector::Add(const Vector& other, bool bIncludeNegative) { Combine(other, bIncludeNegative, 1); }

void CQuotaImpact::Vector::Subtract(const Vector& other, bool bIncludeNegative) { Combine(other, bIncludeNegative, -1); }

void CQuotaImpact::Vector::MultiplyBy(LONG n)
{
    for (auto& entry : m_map) entry.second.MultiplyBy(n);
}

CString CQuotaImpact::Vector::Dump() const
{
    CString strText;
    for (const auto& [nToken, fraction] : m_map)
        strText.AppendFormat(u"\r\n\t-> token %d: impact %ld/%ld", nToken, static_cast<long>(fraction.GetNumerator()),
                             static_cast<long>(fraction.GetDenominator()));
    return strText;
}

bool CQuotaImpact::Vector::operator==(const Vector& other) const
{
    // Equal sizes keep itOther from running past its end in the lockstep loop.
    if (m_map.size() != other.m_map.size())
        return false;
    for (auto it = m_map.begin(), itOther = other.m_map.begin(); it != m_map.end(); ++it, ++itOther)
        if (it->first != itOther->first || it->second != itOther->second)
            return false;
    return true;
}

CString CQuotaImpact::DumpFractions() const
{
    CString strText;
    for (const FractionItem& item : m_FractionValue)
        strText.AppendFormat(u"\r\n\t-> type: %d, token %ld, parent token: %ld, fraction: %ld/%ld", item.nType,
                             static_cast<long>(item.nToken), static_cast<long>(item.nParentToken),
                             static_cast<long>(item.fraction.GetNumerator()),
                             static_cast<long>(item.fraction.GetDenominator()));
    return strText;
}
