/*
 * Builds command entries, stores them by word and copies arguments for static handlers. The tables
 * own their entries, so copying commands duplicates each one and the source may change or go
 * afterwards.
 */
#include "infra/sockets/socketcommand.h"

#include <cstring>

CSocketCommand::CSocketCommand(int nKind, bool bRequiresLogon, int nCheck, std::initializer_list<int> counts)
    : m_nKind(nKind), m_bRequiresLogon(bRequiresLogon), m_nCheck(nCheck)
{
    for (int n : counts) {
        // A negative value ends the list: {2, 4, -1, 6} keeps 2 and 4.
        if (n < 0)
            break;
        m_arrCounts.push_back(n);
    }
}

CSocketArgumentCopies::CSocketArgumentCopies(const CStringArray& arrArgs)
{
    for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i) {
        const CString& str = arrArgs[i];
        auto p = std::make_unique<TCHAR[]>(static_cast<size_t>(str.GetLength()) + 1);
        std::memcpy(p.get(), str.GetString(), (static_cast<size_t>(str.GetLength()) + 1) * sizeof(TCHAR));
        // The raw pointer is taken before the move empties p; it stays valid because moving the
        // owner does not move the characters.
        m_arrPointers.push_back(p.get());
        m_arrCopies.push_back(std::move(p));
    }
}

const CSocketCommand* CSocketCommandMap::Lookup(const CString& strWord) const
{
    auto it = m_map.find(strWord);
    return it == m_map.end() ? nullptr : it->second.get();
}

void CSocketCommandMap::SetAt(LPCTSTR pszWord, const CSocketCommand& command)
{
    m_map[CString(pszWord)] = std::make_unique<CSocketCommand>(command);
}

void CSocketCommandMap::CopyCommands(const CSocketCommandMap& source)
{
    for (const auto& [strWord, pCommand] : source.m_map)
        m_map[strWord] = std::make_unique<CSocketCommand>(*pCommand);
}
