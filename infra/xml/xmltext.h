// The name or value of a node or attribute of the XML node tree. A parse leaves it a view into the one
// copy of the text that the parse made (terminated in place, so GetString works as on a CString); it
// becomes a text of its own only when it is set. It reads like a CString: GetString, the conversion to
// LPCTSTR, view, comparisons. Setting it copies the new text, except a view of the same parse's copy,
// which stays a view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

class CXmlArena;

// Packed to 12 bytes: the nodes and attributes of a parse are many, and each holds two.
#pragma pack(push, 4)
class CXmlText {
public:
    CXmlText() noexcept = default;
    // A copy is a text of its own, wherever the original lies.
    CXmlText(const CXmlText& other) { Assign(other.view()); }
    CXmlText(CXmlText&& other);
    explicit CXmlText(std::u16string_view sv) { Assign(sv); }
    ~CXmlText() { Release(); }

    CXmlText& operator=(const CXmlText& other);
    CXmlText& operator=(CXmlText&& other) { return *this = static_cast<const CXmlText&>(other); }
    CXmlText& operator=(const CString& str) { Assign(str.view()); return *this; }
    CXmlText& operator=(LPCTSTR psz) { Assign(psz ? std::u16string_view(psz) : std::u16string_view()); return *this; }
    CXmlText& operator=(std::u16string_view sv) { Assign(sv); return *this; }

    // Longest text a name or value holds.
    static constexpr size_t MAX_LENGTH = (size_t{1} << 30) - 1;

    LPCTSTR GetString() const noexcept { return m_psz; }
    operator LPCTSTR() const noexcept { return m_psz; }
    std::u16string_view view() const noexcept { return {m_psz, Length()}; }
    int GetLength() const noexcept { return static_cast<int>(Length()); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    // Copies, for callers that want a string of their own.
    std::u16string str() const { return std::u16string(view()); }
    CString ToString() const { return CString(view()); }

    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;

    friend bool operator==(const CXmlText& a, const CXmlText& b) { return a.view() == b.view(); }
    friend bool operator==(const CXmlText& a, const CString& b) { return a.view() == b.view(); }
    friend bool operator==(const CXmlText& a, LPCTSTR b) { return a.view() == std::u16string_view(b ? b : u""); }
    friend bool operator==(const CXmlText& a, std::u16string_view b) { return a.view() == b; }

    // For the tree's own code: whether the holder lies in the arena of a parse, and the arena.
    bool IsInArena() const noexcept { return (m_nBits & IN_ARENA) != 0; }
    // Placed objects lie in slots of SLOT bytes that start with their arena's address (CXmlArena).
    static constexpr uintptr_t SLOT = 1024;
    CXmlArena* Arena() const noexcept
    {
        if (!IsInArena()) return nullptr;
        return *reinterpret_cast<CXmlArena* const*>(reinterpret_cast<uintptr_t>(this) & ~(SLOT - 1));
    }
    // The holder was placed in an arena.
    void MarkPlaced() noexcept { m_nBits |= IN_ARENA; }
    // A view of a parse's copy; the range is terminated (or will be before the parse returns).
    void SetView(LPCTSTR p, size_t nLength) noexcept
    {
        Release();
        m_psz = p;
        m_nBits = (m_nBits & IN_ARENA) | static_cast<uint32_t>(nLength);
    }

private:
    enum : uint32_t {
        OWNED = 0x80000000u,     // m_psz is a block of its own
        IN_ARENA = 0x40000000u,  // the holder lies in an arena: so do texts set on it
        LENGTH = 0x3FFFFFFFu,
    };
    size_t Length() const noexcept { return m_nBits & LENGTH; }
    void Assign(std::u16string_view sv);
    void Release() noexcept
    {
        if (m_nBits & OWNED) ReleaseOwned();
    }
    void ReleaseOwned() noexcept;

    LPCTSTR m_psz = u"";
    uint32_t m_nBits = 0;  // the length, and the flags
};
#pragma pack(pop)
static_assert(sizeof(CXmlText) == 12);

// Readable values in test failure messages.
void PrintTo(const CXmlText& text, std::ostream* pOut);
