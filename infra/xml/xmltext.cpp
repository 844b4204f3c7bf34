#include "infra/xml/xmltext.h"

#include <cstring>
#include <ostream>
#include <new>
#include <stdexcept>

#include "infra/xml/xmlarena.h"
#include "platform/textcase.h"

static_assert(CXmlText::SLOT == CXmlArena::SLOT);

CXmlText::CXmlText(CXmlText&& other)
{
    // Only a plain text of its own can change hands; anything else is copied.
    if ((other.m_nBits & (OWNED | IN_ARENA)) == OWNED) {
        m_psz = other.m_psz;
        m_nBits = other.m_nBits;
        other.m_psz = u"";
        other.m_nBits = 0;
        return;
    }
    Assign(other.view());
}

CXmlText& CXmlText::operator=(const CXmlText& other)
{
    if (&other == this) return *this;
    // A view of the text this holder's own parse copied stays a view.
    if (!(other.m_nBits & OWNED) && !other.IsEmpty()) {
        CXmlArena* pArena = Arena();
        if (pArena && pArena->HoldsText(other.m_psz)) {
            SetView(other.m_psz, other.Length());
            return *this;
        }
    }
    Assign(other.view());
    return *this;
}

// The new text is made before the old one goes: sv may lie in it.
void CXmlText::Assign(std::u16string_view sv)
{
    if (sv.empty()) {
        SetView(u"", 0);
        return;
    }
    // As a string that cannot grow further: no parsed text is this long, as the parse refuses those.
    if (sv.size() > LENGTH) throw std::length_error("XML text too long");
    CXmlArena* pArena = Arena();
    char16_t* pNew = pArena ? pArena->AllocateText(sv.size())
                            : static_cast<char16_t*>(::operator new((sv.size() + 1) * sizeof(char16_t)));
    std::memcpy(pNew, sv.data(), sv.size() * sizeof(char16_t));
    pNew[sv.size()] = 0;
    Release();
    m_psz = pNew;
    m_nBits = (m_nBits & IN_ARENA) | OWNED | static_cast<uint32_t>(sv.size());
}

void CXmlText::ReleaseOwned() noexcept
{
    if (CXmlArena* pArena = Arena())
        pArena->FreeText(m_psz);
    else
        ::operator delete(const_cast<char16_t*>(m_psz));
    m_nBits &= ~uint32_t{OWNED};
}

int CXmlText::Compare(LPCTSTR psz) const
{
    return view().compare(psz ? std::u16string_view(psz) : std::u16string_view());
}

int CXmlText::CompareNoCase(LPCTSTR psz) const
{
    return CompareNoCase16(view(), psz ? std::u16string_view(psz) : std::u16string_view());
}

void PrintTo(const CXmlText& text, std::ostream* pOut) { PrintTo(text.ToString(), pOut); }
