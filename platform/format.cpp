// Kept as our own: Format follows the MSVC printf rules of a Unicode build (%s wide, %S narrow, a
// 32-bit %ld, %I64d), which no C or C++ library implements.
#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/codepage.h"

namespace {

// Integer widths a length modifier selects, as a varargs call on 64-bit Windows reads them.
enum class Length : uint8_t { Default, Char, Short, Long, LongLong, Int32, Int64, Wide };

// One parsed conversion. nWidth is never negative, since ParseSpec turns a negative '*' width into
// bLeft and its positive value.
struct Spec {
    bool bLeft = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bAlt = false;
    bool bZero = false;
    int nWidth = 0;
    int nPrecision = -1;  // -1: none given
    Length length = Length::Default;
    char chConv = 0;
};

// Printed in place of the whole field when the argument's kind does not fit the conversion; the
// argument is still used up.
constexpr char kMismatch[] = "(?)";
constexpr char kNull[] = "(null)";

constexpr char kDigits2[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Long falls to the default of 32 bits, as do Int32, Wide and no modifier at all.
int IntBits(Length length)
{
    switch (length) {
    case Length::Char: return 8;
    case Length::Short: return 16;
    case Length::LongLong:
    case Length::Int64: return 64;
    default: return 32;
    }
}

template <class Ch>
void PutAscii(std::basic_string<Ch>& out, const char* p, size_t n)
{
    if constexpr (std::is_same_v<Ch, char>) {
        out.append(p, n);
    } else {
        size_t nOld = out.size();
        out.resize(nOld + n);
        Ch* pOut = out.data() + nOld;
        // The cast to unsigned char keeps a byte above 127 from being sign-extended into a wrong
        // 16-bit unit.
        for (size_t i = 0; i < n; ++i) pOut[i] = static_cast<unsigned char>(p[i]);
    }
}

// Pads to the field width: blanks before (or zeros after the sign or prefix when zero-padding), or
// blanks after when left-justified. nZeros are leading zeros that belong to the value (precision).
template <class Ch, class PutBody>
void PutField(std::basic_string<Ch>& out, const Spec& spec, std::string_view svPrefix, size_t nZeros, size_t nBody,
              bool bZeroPad, PutBody&& putBody)
{
    // The padding is settled from nBody before putBody runs. For "%08d" with -42 the prefix is
    // "-", the body has 2 digits and nTotal is 3, so 5 zeros go between them: "-0000042".
    size_t nTotal = svPrefix.size() + nZeros + nBody;
    size_t nWidth = static_cast<size_t>(spec.nWidth);
    size_t nPad = nWidth > nTotal ? nWidth - nTotal : 0;
    // Left-justifying overrules the zero flag, since zeros after the digits would change the
    // value.
    if (spec.bLeft) bZeroPad = false;
    if (!spec.bLeft && !bZeroPad && nPad) out.append(nPad, Ch(' '));
    if (!svPrefix.empty()) PutAscii(out, svPrefix.data(), svPrefix.size());
    if (bZeroPad) nZeros += nPad;
    if (nZeros) out.append(nZeros, Ch('0'));
    putBody();
    if (spec.bLeft && nPad) out.append(nPad, Ch(' '));
}

template <class Ch>
void PutAsciiField(std::basic_string<Ch>& out, const Spec& spec, std::string_view svPrefix, std::string_view svBody,
                   bool bZeroPad)
{
    PutField(out, spec, svPrefix, 0, svBody.size(), bZeroPad, [&] { PutAscii(out, svBody.data(), svBody.size()); });
}

// Writes the digits backwards from the end of the buffer, then adds sign, prefix and precision
// zeros through PutField. The longest case, a 64-bit value in octal, takes 22 digits, so 24 are
// enough.
template <class Ch>
void PutInteger(std::basic_string<Ch>& out, const Spec& spec, uint64_t nMagnitude, char chSign)
{
    char buf[24];
    char* pEnd = buf + sizeof(buf);
    char* p = pEnd;
    uint64_t n = nMagnitude;
    switch (spec.chConv) {
    case 'x':
    case 'X': {
        const char* pszHex = spec.chConv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do *--p = pszHex[n & 0xF];
        while (n >>= 4);
        break;
    }
    case 'o':
        do *--p = static_cast<char>('0' + (n & 7));
        while (n >>= 3);
        break;
    default:
        while (n >= 100) {
            p -= 2;
            // Two digits at a time: 1234 leaves 34, whose pair starts at offset 68 of the table,
            // and then 12 is copied from offset 24.
            std::memcpy(p, kDigits2 + (n % 100) * 2, 2);
            n /= 100;
        }
        if (n >= 10) {
            p -= 2;
            std::memcpy(p, kDigits2 + n * 2, 2);
        } else {
            *--p = static_cast<char>('0' + n);
        }
    }
    size_t nDigits = static_cast<size_t>(pEnd - p);
    // An explicit precision of 0 prints no digits for the value 0, as in C.
    if (spec.nPrecision == 0 && nMagnitude == 0) nDigits = 0;
    char szPrefix[3];
    size_t nPrefix = 0;
    if (chSign) szPrefix[nPrefix++] = chSign;
    if (spec.bAlt && nMagnitude != 0 && (spec.chConv == 'x' || spec.chConv == 'X')) {
        szPrefix[nPrefix++] = '0';
        szPrefix[nPrefix++] = spec.chConv;
    }
    size_t nPrecision = spec.nPrecision > 0 ? static_cast<size_t>(spec.nPrecision) : 0;
    // For "%#.5x" with 255 the digits are "ff", so 3 zeros follow the prefix: "0x000ff".
    size_t nZeros = nPrecision > nDigits ? nPrecision - nDigits : 0;
    // In octal '#' means a leading zero, added only where none is there yet: 8 gives "010", and 0
    // stays "0". With precision 0 the value 0 has no digits and still prints "0".
    if (spec.bAlt && spec.chConv == 'o' && nZeros == 0 && (nDigits == 0 || *p != '0')) nZeros = 1;
    // A given precision switches the zero flag off for integers, so "%08.3d" with 5 is padded with
    // blanks before "005".
    PutField(out, spec, std::string_view(szPrefix, nPrefix), nZeros, nDigits, spec.bZero && spec.nPrecision < 0,
             [&] { PutAscii(out, pEnd - nDigits, nDigits); });
}

// The C forms of the floating-point conversions, independent of the process locale.
template <class Ch>
void PutDouble(std::basic_string<Ch>& out, const Spec& spec, double dbl)
{
    bool bUpper = spec.chConv >= 'A' && spec.chConv <= 'Z';
    char chConv = static_cast<char>(bUpper ? spec.chConv - 'A' + 'a' : spec.chConv);
    char szPrefix[3];
    size_t nPrefix = 0;
    if (std::isnan(dbl)) {
        PutAsciiField(out, spec, {}, bUpper ? "NAN" : "nan", false);
        return;
    }
    // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
    if (std::signbit(dbl))
        szPrefix[nPrefix++] = '-';
    else if (spec.bPlus)
        szPrefix[nPrefix++] = '+';
    else if (spec.bSpace)
        szPrefix[nPrefix++] = ' ';
    // The sign now lives in the prefix, so zero padding can go between it and the digits; to_chars
    // must not write it again.
    dbl = std::fabs(dbl);
    if (std::isinf(dbl)) {
        PutAsciiField(out, spec, std::string_view(szPrefix, nPrefix), bUpper ? "INF" : "inf", false);
        return;
    }
    // to_chars writes hexadecimal without "0x", so the prefix supplies it.
    if (chConv == 'a') {
        szPrefix[nPrefix++] = '0';
        szPrefix[nPrefix++] = bUpper ? 'X' : 'x';
    }

    int nPrecision = spec.nPrecision;
    std::chars_format fmt = std::chars_format::fixed;
    if (chConv == 'e') fmt = std::chars_format::scientific;
    if (chConv == 'a') fmt = std::chars_format::hex;
    if (chConv == 'g') {
        // %g picks f or e from the exponent; with '#' trailing zeros stay, which to_chars cannot do.
        int nP = nPrecision < 0 ? 6 : (nPrecision == 0 ? 1 : nPrecision);
        fmt = std::chars_format::general;
        nPrecision = nP;
        if (spec.bAlt) {
            std::string strExp(static_cast<size_t>(nP) + 16, '\0');
            char* pExp = strExp.data();
            // The exponent is read from the rounded text, not from the value: 999999.9 with 6
            // digits rounds to 1.00000e+06, so scientific form is chosen although the value itself
            // is below a million.
            auto res = std::to_chars(pExp, pExp + strExp.size(), dbl, std::chars_format::scientific, nP - 1);
            const char* pE = res.ec == std::errc()
                                 ? static_cast<const char*>(std::memchr(pExp, 'e', static_cast<size_t>(res.ptr - pExp)))
                                 : nullptr;
            int nExp = 0;
            // from_chars accepts a minus sign but no plus sign, so a '+' is skipped.
            if (pE) std::from_chars(pE + (pE[1] == '+' ? 2 : 1), res.ptr, nExp);
            if (nP > nExp && nExp >= -4) {
                fmt = std::chars_format::fixed;
                // Leaves nP significant digits in all: 100 with "%#g" has exponent 2, so 6 - 1 - 2
                // = 3 decimals give "100.000".
                nPrecision = nP - 1 - nExp;
            } else {
                fmt = std::chars_format::scientific;
                nPrecision = nP - 1;
            }
        }
    } else if (nPrecision < 0 && chConv != 'a') {
        // 'a' keeps -1, which below selects the to_chars call without a precision, the shortest
        // form that is still exact.
        nPrecision = 6;
    }

    // Fixed notation of the largest double has 309 digits before the point.
    char bufSmall[400];
    std::string strLarge;
    char* pBuf = bufSmall;
    size_t nBuf = sizeof(bufSmall) - 2;  // room for a '.' inserted by '#'
    // Covers 309 digits, the point and the decimals with some to spare. Precisions up to 58 fit
    // the stack buffer (340 + 58 = 398); larger ones go to strLarge.
    size_t nNeed = 340 + static_cast<size_t>(nPrecision > 0 ? nPrecision : 0);
    if (nNeed > nBuf) {
        strLarge.resize(nNeed + 2);
        pBuf = strLarge.data();
        nBuf = nNeed;
    }
    std::to_chars_result res = nPrecision < 0 ? std::to_chars(pBuf, pBuf + nBuf, dbl, fmt)
                                              : std::to_chars(pBuf, pBuf + nBuf, dbl, fmt, nPrecision);
    if (res.ec != std::errc()) {
        PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
        return;
    }
    size_t nLen = static_cast<size_t>(res.ptr - pBuf);
    if (spec.bAlt && !std::memchr(pBuf, '.', nLen)) {
        // '#' keeps the decimal point: before the exponent, or at the end.
        char* pExp = nullptr;
        for (char* q = pBuf; q < pBuf + nLen; ++q)
            if (*q == 'e' || *q == 'p') {
                pExp = q;
                break;
            }
        size_t nAt = pExp ? static_cast<size_t>(pExp - pBuf) : nLen;
        // Moves the exponent one place right to make room: "3e+00" becomes "3.e+00", and "3"
        // becomes "3.". The two bytes held back from nBuf make this fit even when the buffer is
        // full.
        std::memmove(pBuf + nAt + 1, pBuf + nAt, nLen - nAt);
        pBuf[nAt] = '.';
        ++nLen;
    }
    if (bUpper)
        for (size_t i = 0; i < nLen; ++i)
            if (pBuf[i] >= 'a' && pBuf[i] <= 'z') pBuf[i] = static_cast<char>(pBuf[i] - 'a' + 'A');
    // Unlike for integers, the zero flag works together with a precision here.
    PutAsciiField(out, spec, std::string_view(szPrefix, nPrefix), std::string_view(pBuf, nLen), spec.bZero);
}

template <class C>
size_t BoundedLength(const C* psz, size_t nLength, int nPrecision)
{
    size_t nMax = nPrecision < 0 ? SIZE_MAX : static_cast<size_t>(nPrecision);
    if (nLength != CFormatArg::kUnknownLength) return nLength < nMax ? nLength : nMax;
    // The limit is tested before the character is read, so with a precision the text needs no
    // terminating zero within that many characters.
    size_t n = 0;
    while (n < nMax && psz[n]) ++n;
    return n;
}

// The argument as 64 bits: an integer's value or a pointer's address. A double gives 0, so callers
// have to rule that kind out first.
uint64_t AddressBits(const CFormatArg& arg)
{
    switch (arg.m_kind) {
    case CFormatArg::Kind::Int: return arg.m_nBits;
    case CFormatArg::Kind::Pointer: return reinterpret_cast<uintptr_t>(arg.m_ptr);
    case CFormatArg::Kind::Wide: return reinterpret_cast<uintptr_t>(arg.m_pszWide);
    case CFormatArg::Kind::Narrow: return reinterpret_cast<uintptr_t>(arg.m_pszNarrow);
    default: return 0;
    }
}

template <class Ch>
void PutString(std::basic_string<Ch>& out, const Spec& spec, const CFormatArg& arg)
{
    // A null pointer, and the integer 0 (NULL), print as "(null)"; an empty view with no data is empty.
    bool bString = arg.m_kind == CFormatArg::Kind::Wide || arg.m_kind == CFormatArg::Kind::Narrow;
    // A character argument with value 0 is not taken for NULL; it prints as a mismatch like other
    // integers.
    bool bNull = arg.m_kind != CFormatArg::Kind::Double && arg.m_charKind == CFormatArg::CharKind::None &&
                 AddressBits(arg) == 0 && (!bString || arg.m_nLength == CFormatArg::kUnknownLength);
    if (!bString && !bNull) {
        PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
        return;
    }
    if (bNull) {
        // The precision cuts this text too: "%.3s" with a null pointer prints "(nu".
        PutAsciiField(out, spec, {}, std::string_view(kNull, BoundedLength(kNull, 6, spec.nPrecision)), spec.bZero);
        return;
    }
    // The argument's own kind decides between wide and narrow text, so %s and %S give the same
    // result here.
    if (arg.m_kind == CFormatArg::Kind::Wide) {
        std::u16string_view sv(arg.m_pszWide, BoundedLength(arg.m_pszWide, arg.m_nLength, spec.nPrecision));
        if constexpr (std::is_same_v<Ch, char16_t>) {
            PutField(out, spec, {}, 0, sv.size(), spec.bZero, [&] { out.append(sv); });
        } else {
            // The precision has already counted UTF-16 units, while the field width counts the
            // converted bytes.
            std::string str = Utf16ToAnsi(sv);
            PutField(out, spec, {}, 0, str.size(), spec.bZero, [&] { out.append(str); });
        }
        return;
    }
    std::string_view sv(arg.m_pszNarrow, BoundedLength(arg.m_pszNarrow, arg.m_nLength, spec.nPrecision));
    if constexpr (std::is_same_v<Ch, char16_t>)
        PutField(out, spec, {}, 0, sv.size(), spec.bZero, [&] { AppendAnsiToUtf16(out, sv); });
    else
        PutField(out, spec, {}, 0, sv.size(), spec.bZero, [&] { out.append(sv); });
}

template <class Ch>
void PutChar(std::basic_string<Ch>& out, const Spec& spec, const CFormatArg& arg)
{
    if (arg.m_kind != CFormatArg::Kind::Int) {
        PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
        return;
    }
    constexpr bool kWideOut = std::is_same_v<Ch, char16_t>;
    bool bWide;
    // The argument's own character type comes first, then the length modifier, then the letter:
    // 'c' means the width of the output and 'C' the other one.
    if (arg.m_charKind != CFormatArg::CharKind::None)
        bWide = arg.m_charKind == CFormatArg::CharKind::Wide;
    else if (spec.length == Length::Short || spec.length == Length::Char)
        bWide = false;
    else if (spec.length == Length::Long || spec.length == Length::Wide)
        bWide = true;
    else
        bWide = (spec.chConv == 'c') == kWideOut;
    PutField(out, spec, {}, 0, 1, spec.bZero, [&] {
        if (bWide) {
            char16_t ch = static_cast<char16_t>(arg.m_nBits);
            if constexpr (kWideOut)
                out += ch;
            else
                AppendUtf16ToAnsi(out, std::u16string_view(&ch, 1));
        } else {
            char ch = static_cast<char>(arg.m_nBits);
            if constexpr (kWideOut)
                AppendAnsiToUtf16(out, std::string_view(&ch, 1));
            else
                out += ch;
        }
    });
}

template <class Ch>
void PutConversion(std::basic_string<Ch>& out, const Spec& spec, const CFormatArg& arg)
{
    switch (spec.chConv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        if (arg.m_kind != CFormatArg::Kind::Int && arg.m_kind != CFormatArg::Kind::Pointer) {
            PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
            return;
        }
        uint64_t nBits = AddressBits(arg);
        // Shifting up and back keeps only the bits the length modifier selects. "%hhd" with 200
        // shifts by 56 and gives -56, because the signed shift copies the top bit down; the
        // unsigned shift for "%hhu" gives 200.
        int nShift = 64 - IntBits(spec.length);
        if (spec.chConv == 'd' || spec.chConv == 'i') {
            int64_t n = static_cast<int64_t>(nBits << nShift) >> nShift;
            char chSign = n < 0 ? '-' : (spec.bPlus ? '+' : (spec.bSpace ? ' ' : 0));
            // Negating as unsigned is defined even for the smallest 64-bit integer, whose
            // magnitude does not fit int64_t.
            uint64_t nMagnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
            PutInteger(out, spec, nMagnitude, chSign);
        } else {
            PutInteger(out, spec, nShift ? (nBits << nShift) >> nShift : nBits, 0);
        }
        return;
    }
    case 'p': {
        if (arg.m_kind == CFormatArg::Kind::Double) {
            PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
            return;
        }
        char buf[16];
        uint64_t n = AddressBits(arg);
        // Prints all 16 digits in upper case with leading zeros and no "0x".
        for (int i = 15; i >= 0; --i, n >>= 4) buf[i] = "0123456789ABCDEF"[n & 0xF];
        PutAsciiField(out, spec, {}, std::string_view(buf, 16), false);
        return;
    }
    case 'c':
    case 'C':
        PutChar(out, spec, arg);
        return;
    case 's':
    case 'S':
        PutString(out, spec, arg);
        return;
    default:
        if (arg.m_kind != CFormatArg::Kind::Double) {
            PutAscii(out, kMismatch, sizeof(kMismatch) - 1);
            return;
        }
        PutDouble(out, spec, arg.m_dbl);
    }
}

template <class Ch>
int ParseNumber(const Ch*& p, const Ch* pEnd)
{
    int n = 0;
    for (; p < pEnd && *p >= Ch('0') && *p <= Ch('9'); ++p) {
        n = n * 10 + static_cast<int>(*p - Ch('0'));
        // Clamped after each digit, so a long run of digits cannot overflow n. Without any digit
        // the result is 0, which makes "%.f" mean precision 0.
        if (n > kFormatMaxWidth) n = kFormatMaxWidth;
    }
    return n;
}

// A '*' takes a 32-bit int argument; anything else counts as absent.
int StarArgument(const CFormatArgs& args, int& iArg)
{
    // The index moves on even when the argument is absent or of the wrong kind, so later
    // conversions keep their places.
    const CFormatArg* pArg = args.Get(iArg++);
    if (!pArg || pArg->m_kind != CFormatArg::Kind::Int) return 0;
    int64_t n = static_cast<int32_t>(static_cast<uint32_t>(pArg->m_nBits));
    if (n > kFormatMaxWidth) return kFormatMaxWidth;
    // The lower limit also lets ParseSpec negate the result without overflow.
    if (n < -kFormatMaxWidth) return -kFormatMaxWidth;
    return static_cast<int>(n);
}

template <class Ch>
bool IsConversion(Ch ch)
{
    // Tested before the cast to char, which would keep only the low byte: U+0164 would pass as 'd'
    // (0x64).
    if (ch > Ch(127)) return false;
    // strchr also finds the terminating zero of its text, so a zero character is ruled out
    // separately.
    return std::strchr("diuxXocCsSpfFeEgGaA", static_cast<char>(ch)) != nullptr && ch != Ch(0);
}

// Parses one conversion after its '%'; returns false for an invalid one (p then stands after the
// text to copy as it is).
template <class Ch>
bool ParseSpec(const Ch*& p, const Ch* pEnd, Spec& spec, const CFormatArgs& args, int& iArg)
{
    for (; p < pEnd; ++p) {
        if (*p == Ch('-')) spec.bLeft = true;
        else if (*p == Ch('+')) spec.bPlus = true;
        else if (*p == Ch(' ')) spec.bSpace = true;
        else if (*p == Ch('#')) spec.bAlt = true;
        else if (*p == Ch('0')) spec.bZero = true;
        else break;
    }
    if (p < pEnd && *p == Ch('*')) {
        ++p;
        int n = StarArgument(args, iArg);
        if (n < 0) {
            spec.bLeft = true;
            n = -n;
        }
        spec.nWidth = n;
    } else {
        spec.nWidth = ParseNumber(p, pEnd);
    }
    if (p < pEnd && *p == Ch('.')) {
        ++p;
        if (p < pEnd && *p == Ch('*')) {
            ++p;
            int n = StarArgument(args, iArg);
            // A negative '*' precision counts as none given, unlike a negative width, which means
            // left-justified.
            spec.nPrecision = n < 0 ? -1 : n;
        } else {
            spec.nPrecision = ParseNumber(p, pEnd);
        }
    }
    if (p < pEnd) {
        Ch ch = *p;
        auto next = [&](Ch c) { return p + 1 < pEnd && p[1] == c; };
        if (ch == Ch('h')) {
            spec.length = next(Ch('h')) ? Length::Char : Length::Short;
            p += spec.length == Length::Char ? 2 : 1;
        } else if (ch == Ch('l')) {
            spec.length = next(Ch('l')) ? Length::LongLong : Length::Long;
            p += spec.length == Length::LongLong ? 2 : 1;
        } else if (ch == Ch('L') || ch == Ch('j') || ch == Ch('z') || ch == Ch('t')) {
            spec.length = Length::Int64;
            ++p;
        } else if (ch == Ch('w')) {
            spec.length = Length::Wide;
            ++p;
        } else if (ch == Ch('I')) {
            ++p;
            // 'I' alone means 64 bits, the pointer size on 64-bit Windows; only "I32" narrows it.
            spec.length = Length::Int64;
            if (p + 1 < pEnd && p[0] == Ch('6') && p[1] == Ch('4')) {
                p += 2;
            } else if (p + 1 < pEnd && p[0] == Ch('3') && p[1] == Ch('2')) {
                spec.length = Length::Int32;
                p += 2;
            }
        }
    }
    if (p >= pEnd) return false;
    // Steps over the character even when it is no conversion, so the caller copies it along with
    // the rest.
    Ch ch = *p++;
    if (!IsConversion(ch)) return false;
    spec.chConv = static_cast<char>(ch);
    return true;
}

// Copies plain text up to the next '%', parses what follows and prints it with the next argument.
// It appends to out while still reading the format and arguments, so none of them may lie in out's
// own buffer.
template <class Ch>
void FormatEngine(std::basic_string<Ch>& out, std::basic_string_view<Ch> svFormat, const CFormatArgs& args)
{
    out.reserve(out.size() + svFormat.size() + 8 * static_cast<size_t>(args.GetCount()));
    const Ch* p = svFormat.data();
    const Ch* pEnd = p + svFormat.size();
    int iArg = 0;
    while (p < pEnd) {
        const Ch* pPercent = std::char_traits<Ch>::find(p, static_cast<size_t>(pEnd - p), Ch('%'));
        if (!pPercent) {
            out.append(p, static_cast<size_t>(pEnd - p));
            break;
        }
        out.append(p, static_cast<size_t>(pPercent - p));
        p = pPercent + 1;
        if (p < pEnd && *p == Ch('%')) {
            out += Ch('%');
            ++p;
            continue;
        }
        Spec spec;
        if (!ParseSpec(p, pEnd, spec, args, iArg)) {
            // An invalid conversion appears as written, from its '%' on: "%y" stays "%y", and a
            // '%' at the very end stays too. Arguments its '*' has taken remain used.
            out.append(pPercent, static_cast<size_t>(p - pPercent));
            continue;
        }
        // A conversion without an argument left prints nothing.
        if (const CFormatArg* pArg = args.Get(iArg++)) PutConversion(out, spec, *pArg);
    }
}

}  // namespace

void FormatAppendV(std::u16string& strOut, std::u16string_view svFormat, CFormatArgs args)
{
    FormatEngine(strOut, svFormat, args);
}

void FormatAppendV(std::string& strOut, std::string_view svFormat, CFormatArgs args)
{
    FormatEngine(strOut, svFormat, args);
}

// True if the format or a string argument starts in [pBegin, pEnd), a buffer that appending could
// move or overwrite. An empty range contains nothing.
bool FormatInputOverlaps(const void* pBegin, const void* pEnd, const void* pFormat, CFormatArgs args)
{
    auto inside = [&](const void* p) {
        // std::less gives a total order even for pointers into unrelated objects, where the
        // built-in comparison is unspecified.
        return std::less_equal<const void*>()(pBegin, p) && std::less<const void*>()(p, pEnd);
    };
    if (inside(pFormat)) return true;
    for (int i = 0; i < args.GetCount(); ++i) {
        const CFormatArg& arg = args.GetArgs()[i];
        if (arg.m_kind == CFormatArg::Kind::Wide && inside(arg.m_pszWide)) return true;
        if (arg.m_kind == CFormatArg::Kind::Narrow && inside(arg.m_pszNarrow)) return true;
    }
    return false;
}
