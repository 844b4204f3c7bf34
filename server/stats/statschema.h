// The statistics tables as their bindings see them: each table's text and its columns in binding order, each
// with its binding type. Both forms of a statistics binding (the CRecordset exchange with bracketed names
// and the ADO exchange with plain names) take a column's type, length and key from here, so the two forms
// cannot disagree with each other or with the table.
#pragma once

#include <span>
#include <string_view>

enum class StatBind { Long, Int, Bool, Text, DateTime, Double, Blob };

// How the ADO side treats a key column: Identity is numbered by the database and only read there; Numbered
// is numbered by the server and written by the CRecordset side, but only read on the ADO side.
enum class StatKey { None, Identity, Numbered };

struct CStatColumnDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszColumn;
    StatBind m_eBind;
    int m_nLength;  // Text: the most characters bound; 0 for the other types
    StatKey m_eKey;
};

struct CStatTableDecl {
    const char16_t* m_pszTable;
    const char16_t* m_pszText;  // what GetDefaultSQL answers
    std::span<const CStatColumnDecl> m_columns;
};

// Every statistics table that has a binding, in no particular order.
std::span<const CStatTableDecl> GetStatTableDecls();
// The declaration of one table by its exact name; null when it has none.
const CStatTableDecl* FindStatTableDecl(std::u16string_view table);
