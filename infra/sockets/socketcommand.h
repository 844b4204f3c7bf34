// CSocketCommand: how one command word of a socket class is checked and handed to its handler.
// CSocketCommandMap: a class's table from command word (exact, case-sensitive) to its entry.
//
// The handler kind follows from the handler's signature:
//   0  void ProcessCommandXXXXXX(CStringArray& args)                                  decoded arguments
//   1  void ProcessCommandXXXXXX(CStringArray& args, UINT nLineLength, bool& bWait)   + payload behind the line
//   2  void ProcessCommandXXXXXX(const CString& strParameters)                        raw parameter text
//   3  void ProcessCommandXXXXXX(const CString& strParameters, UINT nLineLength, bool& bWait)
//   4  static void Fn(void* pContext, LPTSTR* ppArgs, int nCount)                     argument copies
//   5  static void Fn(void* pContext, LPTSTR* ppArgs, int nCount, UINT nLineLength, int nAfter, bool& bWait)
//   6  void ProcessCommandXXXXXX(CStringArray& args, BYTE* pBlock, LONG nLength)      + binary block whose
//      length is the argument at the length index
// Handlers of kinds 1, 3 and 5 remove the line and its payload themselves (RemoveReceivedBytes) or set
// bWait to see the same line again when more bytes have arrived.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CAsyncSocketEx;

class CSocketCommand {
public:
    enum ECheck { check_none = 0, check_minimum = 1, check_list = 2 };

    typedef void (CAsyncSocketEx::*PFN_ARGS)(CStringArray& arrArgs);
    typedef void (CAsyncSocketEx::*PFN_ARGS_WAIT)(CStringArray& arrArgs, UINT nLineLength, bool& bWait);
    typedef void (CAsyncSocketEx::*PFN_TEXT)(const CString& strParameters);
    typedef void (CAsyncSocketEx::*PFN_TEXT_WAIT)(const CString& strParameters, UINT nLineLength, bool& bWait);
    typedef void (CAsyncSocketEx::*PFN_BLOCK)(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    typedef void (*PFN_STATIC)(void* pContext, LPTSTR* ppArgs, int nCount);
    typedef void (*PFN_STATIC_WAIT)(void* pContext, LPTSTR* ppArgs, int nCount, UINT nLineLength, int nAfter,
                                    bool& bWait);

    // Kinds 0 to 3 and 6 take a member function of the socket class T (derived from CAsyncSocketEx).
    template <class T>
    CSocketCommand(void (T::*pfn)(CStringArray&), bool bRequiresLogon, int nCheck, std::initializer_list<int> counts)
        : CSocketCommand(0, bRequiresLogon, nCheck, counts)
    {
        m_pfnArgs = static_cast<PFN_ARGS>(pfn);
    }
    template <class T>
    CSocketCommand(void (T::*pfn)(CStringArray&, UINT, bool&), bool bRequiresLogon, int nCheck,
                   std::initializer_list<int> counts)
        : CSocketCommand(1, bRequiresLogon, nCheck, counts)
    {
        m_pfnArgsWait = static_cast<PFN_ARGS_WAIT>(pfn);
    }
    template <class T>
    CSocketCommand(void (T::*pfn)(const CString&), bool bRequiresLogon)
        : CSocketCommand(2, bRequiresLogon, check_none, {})
    {
        m_pfnText = static_cast<PFN_TEXT>(pfn);
    }
    template <class T>
    CSocketCommand(void (T::*pfn)(const CString&, UINT, bool&), bool bRequiresLogon)
        : CSocketCommand(3, bRequiresLogon, check_none, {})
    {
        m_pfnTextWait = static_cast<PFN_TEXT_WAIT>(pfn);
    }
    template <class T>
    CSocketCommand(void (T::*pfn)(CStringArray&, BYTE*, LONG), int nLengthIndex, bool bRequiresLogon, int nCheck,
                   std::initializer_list<int> counts)
        : CSocketCommand(6, bRequiresLogon, nCheck, counts)
    {
        m_pfnBlock = static_cast<PFN_BLOCK>(pfn);
        m_nLengthIndex = nLengthIndex;
    }
    CSocketCommand(PFN_STATIC pfn, void* pContext, bool bRequiresLogon, int nCheck, std::initializer_list<int> counts)
        : CSocketCommand(4, bRequiresLogon, nCheck, counts)
    {
        m_pfnStatic = pfn;
        m_pContext = pContext;
    }
    CSocketCommand(PFN_STATIC_WAIT pfn, void* pContext, bool bRequiresLogon, int nCheck,
                   std::initializer_list<int> counts)
        : CSocketCommand(5, bRequiresLogon, nCheck, counts)
    {
        m_pfnStaticWait = pfn;
        m_pContext = pContext;
    }

    int m_nKind;
    bool m_bRequiresLogon;
    int m_nCheck;
    std::vector<int> m_arrCounts;  // read up to the first negative value
    PFN_STATIC m_pfnStatic = nullptr;
    PFN_STATIC_WAIT m_pfnStaticWait = nullptr;
    PFN_ARGS m_pfnArgs = nullptr;
    PFN_ARGS_WAIT m_pfnArgsWait = nullptr;
    PFN_TEXT m_pfnText = nullptr;
    PFN_TEXT_WAIT m_pfnTextWait = nullptr;
    PFN_BLOCK m_pfnBlock = nullptr;
    void* m_pContext = nullptr;
    int m_nLengthIndex = -1;

private:
    CSocketCommand(int nKind, bool bRequiresLogon, int nCheck, std::initializer_list<int> counts);
};

// Kinds 4 and 5: separately allocated zero-terminated copies of the decoded arguments.
class CSocketArgumentCopies {
public:
    explicit CSocketArgumentCopies(const CStringArray& arrArgs);
    LPTSTR* Get() { return m_arrPointers.empty() ? nullptr : m_arrPointers.data(); }
    int Count() const { return static_cast<int>(m_arrPointers.size()); }

private:
    std::vector<std::unique_ptr<TCHAR[]>> m_arrCopies;
    std::vector<LPTSTR> m_arrPointers;
};

class CSocketCommandMap {
public:
    CSocketCommandMap() = default;
    CSocketCommandMap(const CSocketCommandMap&) = delete;
    CSocketCommandMap& operator=(const CSocketCommandMap&) = delete;

    // Null when the word is unknown.
    const CSocketCommand* Lookup(const CString& strWord) const;
    // A word already present is replaced.
    void SetAt(LPCTSTR pszWord, const CSocketCommand& command);
    void CopyCommands(const CSocketCommandMap& source);
    bool IsEmpty() const { return m_map.empty(); }
    size_t GetCount() const { return m_map.size(); }

    // Runs fnFill once, under the table's own lock, while the table is empty; other threads that come
    // meanwhile wait and then find it filled. The lock is recursive, so a fill may nest its bases' fills.
    template <class F>
    void FillOnce(F fnFill)
    {
        std::lock_guard lock(m_mtxFill);
        if (m_bFilled)
            return;
        fnFill(*this);
        m_bFilled = true;
    }

private:
    std::unordered_map<CString, std::unique_ptr<CSocketCommand>> m_map;
    std::recursive_mutex m_mtxFill;
    bool m_bFilled = false;
};
