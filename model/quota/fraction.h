// CFraction: the exact rational number of the quota engine. Every arithmetic result is reduced, with the
// sign on the numerator and a positive denominator (zero is 0/1); construction and copies keep the two
// values as given, so 2/4 stays 2/4 until it takes part in arithmetic. Comparisons cross-multiply and
// never divide. Inline and free of heap memory: fractions are made and dropped in the engine's inner loops.
//
// Products and sums are formed in 128 bits and reduced there, so an intermediate may exceed 64 bits as
// long as the reduced result fits (a result that does not is a debug assertion). A zero divisor is never
// used: dividing by a zero fraction or by the integer 0 is a debug assertion and leaves the value as it was.
#pragma once

#include <concepts>

#include "platform/debug.h"
#include "platform/types.h"

class CFraction {
public:
    CFraction(LONGLONG nNumerator = 0, LONGLONG nDenominator = 1) : m_nNumerator(nNumerator), m_nDenominator(nDenominator)
    {
        ASSERT(nDenominator != 0);
    }
    CFraction(const CFraction&) = default;
    CFraction& operator=(const CFraction&) = default;
    virtual ~CFraction() = default;

    LONGLONG GetNumerator() const { return m_nNumerator; }
    LONGLONG GetDenominator() const { return m_nDenominator; }

    // Never negative; Gcd(x, 0) is |x| and Gcd(0, 0) is 0.
    static LONGLONG Gcd(LONGLONG a, LONGLONG b) { return static_cast<LONGLONG>(Gcd128(a, b)); }

    CFraction& operator+=(const CFraction& other) { return AddScaled(other, 1); }
    CFraction& operator-=(const CFraction& other) { return AddScaled(other, -1); }
    CFraction& operator*=(const CFraction& other)
    {
        Store(Wide(m_nNumerator) * other.m_nNumerator, Wide(m_nDenominator) * other.m_nDenominator);
        return *this;
    }
    CFraction& operator/=(const CFraction& other)
    {
        if (other.m_nNumerator == 0) {
            ASSERT(!"CFraction: division by zero");
            return *this;
        }
        Store(Wide(m_nNumerator) * other.m_nDenominator, Wide(m_nDenominator) * other.m_nNumerator);
        return *this;
    }
    CFraction& MultiplyBy(LONGLONG n)
    {
        Store(Wide(m_nNumerator) * n, m_nDenominator);
        return *this;
    }
    CFraction& DivideBy(LONGLONG n)
    {
        if (n == 0) {
            ASSERT(!"CFraction: division by zero");
            return *this;
        }
        Store(m_nNumerator, Wide(m_nDenominator) * n);
        return *this;
    }

    CFraction operator-() const { return CFraction(-m_nNumerator, m_nDenominator); }
    CFraction Abs() const
    {
        return CFraction(m_nNumerator < 0 ? -m_nNumerator : m_nNumerator, m_nDenominator < 0 ? -m_nDenominator : m_nDenominator);
    }
    // Exchanges the two values without reducing.
    CFraction& Invert()
    {
        const LONGLONG n = m_nNumerator;
        m_nNumerator = m_nDenominator;
        m_nDenominator = n;
        return *this;
    }

    explicit operator double() const
    {
        ASSERT(m_nDenominator != 0);
        return static_cast<double>(m_nNumerator) / static_cast<double>(m_nDenominator);
    }

    // Exact while both denominators are positive, which holds for every reduced fraction.
    static int Compare(const CFraction& a, const CFraction& b)
    {
        const __int128 l = Wide(a.m_nNumerator) * b.m_nDenominator;
        const __int128 r = Wide(a.m_nDenominator) * b.m_nNumerator;
        return l < r ? -1 : (l > r ? 1 : 0);
    }

private:
    static __int128 Wide(LONGLONG n) { return static_cast<__int128>(n); }
    static __int128 Gcd128(__int128 a, __int128 b)
    {
        if (a < 0) a = -a;
        if (b < 0) b = -b;
        if (a < b) {
            const __int128 t = a;
            a = b;
            b = t;
        }
        while (b > 0) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        return a;
    }

    CFraction& AddScaled(const CFraction& other, int nSign)
    {
        // Over the least common multiple of the denominators, which keeps the products small.
        __int128 g = Gcd128(m_nDenominator, other.m_nDenominator);
        if (g == 0) g = 1;
        const __int128 a = m_nDenominator / g;
        const __int128 b = other.m_nDenominator / g;
        Store(Wide(m_nNumerator) * b + nSign * (Wide(other.m_nNumerator) * a), a * b * g);
        return *this;
    }

    // Reduces, moves the sign to the numerator and stores.
    void Store(__int128 n, __int128 d)
    {
        const __int128 g = Gcd128(n, d);
        if (g > 1) {
            n /= g;
            d /= g;
        }
        if (d < 0) {
            n = -n;
            d = -d;
        }
        const __int128 nMax = static_cast<__int128>(INT64_MAX);
        ASSERT(n <= nMax && n >= -nMax && d <= nMax);
        m_nNumerator = static_cast<LONGLONG>(n);
        m_nDenominator = static_cast<LONGLONG>(d);
    }

    LONGLONG m_nNumerator;
    LONGLONG m_nDenominator;
};

inline CFraction operator+(CFraction a, const CFraction& b) { return a += b; }
inline CFraction operator-(CFraction a, const CFraction& b) { return a -= b; }
inline CFraction operator*(CFraction a, const CFraction& b) { return a *= b; }
inline CFraction operator/(CFraction a, const CFraction& b) { return a /= b; }
inline CFraction operator+(CFraction a, LONGLONG n) { return a += CFraction(n); }
inline CFraction operator-(CFraction a, LONGLONG n) { return a -= CFraction(n); }
inline CFraction operator*(CFraction a, LONGLONG n) { return a.MultiplyBy(n); }
inline CFraction operator/(CFraction a, LONGLONG n) { return a.DivideBy(n); }
inline CFraction operator+(LONGLONG n, const CFraction& b) { return CFraction(n) += b; }
inline CFraction operator-(LONGLONG n, const CFraction& b) { return CFraction(n) -= b; }
inline CFraction operator*(LONGLONG n, CFraction b) { return b.MultiplyBy(n); }
inline CFraction operator/(LONGLONG n, const CFraction& b) { return CFraction(n) /= b; }
// With a double the fraction is converted first and the floating-point operation decides (a template, so
// that an integer operand takes the exact integer forms).
inline double operator+(const CFraction& a, std::floating_point auto d) { return static_cast<double>(a) + d; }
inline double operator-(const CFraction& a, std::floating_point auto d) { return static_cast<double>(a) - d; }
inline double operator*(const CFraction& a, std::floating_point auto d) { return static_cast<double>(a) * d; }
inline double operator/(const CFraction& a, std::floating_point auto d) { return static_cast<double>(a) / d; }
inline double operator+(std::floating_point auto d, const CFraction& b) { return d + static_cast<double>(b); }
inline double operator-(std::floating_point auto d, const CFraction& b) { return d - static_cast<double>(b); }
inline double operator*(std::floating_point auto d, const CFraction& b) { return d * static_cast<double>(b); }
inline double operator/(std::floating_point auto d, const CFraction& b) { return d / static_cast<double>(b); }

inline bool operator==(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) == 0; }
inline bool operator!=(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) != 0; }
inline bool operator<(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) < 0; }
inline bool operator<=(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) <= 0; }
inline bool operator>(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) > 0; }
inline bool operator>=(const CFraction& a, const CFraction& b) { return CFraction::Compare(a, b) >= 0; }
inline bool operator==(const CFraction& a, LONGLONG n) { return a == CFraction(n); }
inline bool operator!=(const CFraction& a, LONGLONG n) { return a != CFraction(n); }
inline bool operator<(const CFraction& a, LONGLONG n) { return a < CFraction(n); }
inline bool operator<=(const CFraction& a, LONGLONG n) { return a <= CFraction(n); }
inline bool operator>(const CFraction& a, LONGLONG n) { return a > CFraction(n); }
inline bool operator>=(const CFraction& a, LONGLONG n) { return a >= CFraction(n); }
inline bool operator==(LONGLONG n, const CFraction& b) { return CFraction(n) == b; }
inline bool operator!=(LONGLONG n, const CFraction& b) { return CFraction(n) != b; }
inline bool operator<(LONGLONG n, const CFraction& b) { return CFraction(n) < b; }
inline bool operator<=(LONGLONG n, const CFraction& b) { return CFraction(n) <= b; }
inline bool operator>(LONGLONG n, const CFraction& b) { return CFraction(n) > b; }
inline bool operator>=(LONGLONG n, const CFraction& b) { return CFraction(n) >= b; }
