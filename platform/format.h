// printf-style formatting with the rules of a Unicode Windows build, made type-safe: every argument is
// captured with its real type, and the conversion's length modifier decides the width it is read at,
// as a varargs call on Windows would ("%ld" reads 32 bits, "%I64d" and "%lld" 64).
//
// Strings: "%s" and "%S" (also "%hs", "%ls", "%ws") print any string argument; its own type says
// whether it is UTF-16 or 8-bit text, and 8-bit text goes through the ANSI code page. A null string
// pointer prints "(null)". "%c" is a UTF-16 unit, "%C"/"%hc" an 8-bit character (the other way round
// in 8-bit output); a char or char16_t argument keeps its own width. "%p" prints 16 upper-case hex
// digits. Floating point: C forms, locale-independent ('.' always), two-digit exponents, "inf"/"nan"
// ("INF"/"NAN" for the upper-case conversions), never a sign on a NaN.
//
// Faults are defined, never undefined: a conversion without an argument prints nothing; an argument
// of the wrong kind (a string for "%d", a number for "%s", an integer for "%f") prints "(?)"; an
// invalid conversion and "%n" are copied to the output as they stand; extra arguments are ignored.
// Width and precision are capped at kFormatMaxWidth.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

constexpr int kFormatMaxWidth = 1 << 20;

class CFormatArg {
public:
    enum class Kind : uint8_t { Int, Double, Pointer, Wide, Narrow };
    enum class CharKind : uint8_t { None, Narrow, Wide };  // a char / char16_t argument

    Kind m_kind = Kind::Int;
    CharKind m_charKind = CharKind::None;
    size_t m_nLength = 0;  // string length; kUnknownLength for a NUL-terminated pointer
    union {
        uint64_t m_nBits;  // integers: the value sign- or zero-extended to 64 bits
        double m_dbl;
        const void* m_ptr;
        const char16_t* m_pszWide;
        const char* m_pszNarrow;
    };

    static constexpr size_t kUnknownLength = SIZE_MAX;

    CFormatArg() : m_nBits(0) {}
    static CFormatArg Int(uint64_t nBits, CharKind charKind = CharKind::None)
    {
        CFormatArg a;
        a.m_nBits = nBits;
        a.m_charKind = charKind;
        return a;
    }
    static CFormatArg Double(double d)
    {
        CFormatArg a;
        a.m_kind = Kind::Double;
        a.m_dbl = d;
        return a;
    }
    static CFormatArg Pointer(const void* p)
    {
        CFormatArg a;
        a.m_kind = Kind::Pointer;
        a.m_ptr = p;
        return a;
    }
    static CFormatArg Wide(const char16_t* p, size_t n)
    {
        CFormatArg a;
        a.m_kind = Kind::Wide;
        a.m_pszWide = p;
        a.m_nLength = n;
        return a;
    }
    static CFormatArg Narrow(const char* p, size_t n)
    {
        CFormatArg a;
        a.m_kind = Kind::Narrow;
        a.m_pszNarrow = p;
        a.m_nLength = n;
        return a;
    }
};

namespace formatdetail {
template <class>
inline constexpr bool kAlwaysFalse = false;
template <class T>
concept HasWideView = requires(const T& t) { { t.view() } -> std::same_as<std::u16string_view>; };
template <class T>
concept HasNarrowView = requires(const T& t) { { t.view() } -> std::same_as<std::string_view>; };
}  // namespace formatdetail

template <class T>
CFormatArg MakeFormatArg(const T& v)
{
    using U = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_array_v<T>) {
        return MakeFormatArg(static_cast<const std::remove_extent_t<T>*>(v));
    } else if constexpr (std::is_same_v<U, bool>) {
        return CFormatArg::Int(v ? 1 : 0);
    } else if constexpr (std::is_same_v<U, char>) {
        return CFormatArg::Int(static_cast<uint64_t>(static_cast<int64_t>(v)), CFormatArg::CharKind::Narrow);
    } else if constexpr (std::is_same_v<U, char16_t>) {
        return CFormatArg::Int(v, CFormatArg::CharKind::Wide);
    } else if constexpr (std::is_same_v<U, wchar_t> || std::is_same_v<U, char8_t> || std::is_same_v<U, char32_t>) {
        static_assert(formatdetail::kAlwaysFalse<T>, "wchar_t, char8_t and char32_t text cannot be formatted");
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (std::is_signed_v<U>)
            return CFormatArg::Int(static_cast<uint64_t>(static_cast<int64_t>(v)));
        else
            return CFormatArg::Int(static_cast<uint64_t>(v));
    } else if constexpr (std::is_enum_v<U>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_floating_point_v<U>) {
        return CFormatArg::Double(static_cast<double>(v));
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return CFormatArg::Pointer(nullptr);
    } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) {
        return CFormatArg::Wide(v, CFormatArg::kUnknownLength);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return CFormatArg::Narrow(v, CFormatArg::kUnknownLength);
    } else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        static_assert(!std::is_same_v<P, wchar_t> && !std::is_same_v<P, char8_t> && !std::is_same_v<P, char32_t>,
                      "wchar_t, char8_t and char32_t text cannot be formatted");
        return CFormatArg::Pointer(reinterpret_cast<const void*>(v));
    } else if constexpr (formatdetail::HasWideView<U>) {
        std::u16string_view sv = v.view();
        return CFormatArg::Wide(sv.data(), sv.size());
    } else if constexpr (formatdetail::HasNarrowView<U>) {
        std::string_view sv = v.view();
        return CFormatArg::Narrow(sv.data(), sv.size());
    } else if constexpr (std::is_convertible_v<const U&, std::u16string_view>) {
        std::u16string_view sv = v;
        return CFormatArg::Wide(sv.data(), sv.size());
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        std::string_view sv = v;
        return CFormatArg::Narrow(sv.data(), sv.size());
    } else {
        static_assert(formatdetail::kAlwaysFalse<T>, "this type cannot be formatted");
    }
}

// The captured arguments of one call: a view, valid for the full expression that made it.
class CFormatArgs {
public:
    CFormatArgs() = default;
    CFormatArgs(const CFormatArg* pArgs, int nArgs) : m_pArgs(pArgs), m_nArgs(nArgs) {}
    int GetCount() const { return m_nArgs; }
    const CFormatArg* GetArgs() const { return m_pArgs; }
    const CFormatArg* Get(int i) const { return i < m_nArgs ? &m_pArgs[i] : nullptr; }

private:
    const CFormatArg* m_pArgs = nullptr;
    int m_nArgs = 0;
};

template <size_t N>
class CFormatArgList {
public:
    template <class... Args>
    explicit CFormatArgList(const Args&... args) : m_args{MakeFormatArg(args)...} {}
    operator CFormatArgs() const { return CFormatArgs(m_args, static_cast<int>(N)); }

private:
    CFormatArg m_args[N > 0 ? N : 1];
};

// Captures a call's arguments, e.g. for a function of one's own that forwards to FormatV:
//   template <class... A> void Log(LPCTSTR psz, const A&... a) { LogV(psz, MakeFormatArgs(a...)); }
template <class... Args>
CFormatArgList<sizeof...(Args)> MakeFormatArgs(const Args&... args)
{
    return CFormatArgList<sizeof...(Args)>(args...);
}

// The engine: appends the formatted text to strOut.
void FormatAppendV(std::u16string& strOut, std::u16string_view svFormat, CFormatArgs args);
void FormatAppendV(std::string& strOut, std::string_view svFormat, CFormatArgs args);

// True when the format text or a string argument points into [pBegin, pEnd): formatting into that
// buffer would then overwrite its own input.
bool FormatInputOverlaps(const void* pBegin, const void* pEnd, const void* pFormat, CFormatArgs args);
