/*
 * Sorts SQLSTATEs into the classes callers branch on and builds the exception that carries state,
 * class and texts. The constructor derives the class from the state; ThrowDbRefused then overrides
 * it, because a refusal may carry a state that would classify differently.
 */
#include "db/dberror.h"

namespace {

bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

DbErrorClass ClassifySqlState(std::u16string_view s)
{
    // Whole codes are tested before their prefix: below the 42 test, 42P01 would come out as
    // Syntax, just as 22001 would come out as Data below the 22 test.
    if (s == u"42P01" || s == u"42703" || s == u"42883" || s == u"42S02" || s == u"42S22" || s == u"3F000")
        return DbErrorClass::UndefinedObject;
    if (StartsWith(s, u"42")) return DbErrorClass::Syntax;
    if (StartsWith(s, u"23")) return DbErrorClass::Integrity;
    if (s == u"22001" || s == u"22003") return DbErrorClass::Overflow;
    if (StartsWith(s, u"22")) return DbErrorClass::Data;
    if (s == u"40001" || s == u"40P01" || s == u"55P03") return DbErrorClass::Retry;
    if (s == u"25P02" || s == u"40000" || StartsWith(s, u"2D")) return DbErrorClass::TransactionAborted;
    // The prefix is 57P rather than 57, which leaves 57014 for the timeout test below.
    if (StartsWith(s, u"08") || StartsWith(s, u"57P")) return DbErrorClass::Connection;
    if (s == u"57014" || s == u"HYT00" || s == u"HYT01") return DbErrorClass::Timeout;
    if (s == u"HY008") return DbErrorClass::Cancelled;
    if (s == u"58P01") return DbErrorClass::DatabaseLost;
    if (s == u"XX001" || s == u"XX002") return DbErrorClass::Damaged;
    if (s == u"25006") return DbErrorClass::ReadOnly;
    return DbErrorClass::Other;
}

// The class is computed from the member, as strState has been moved from by then; this needs
// m_strSqlState declared before m_eClass.
CDBException::CDBException(CString strState, LONG nNativeError, CString strMessage, CString strOrigin)
    : CDBExceptionBase(std::move(strMessage)),
      m_strSqlState(std::move(strState)),
      m_nNativeError(nNativeError),
      m_strOrigin(std::move(strOrigin)),
      m_eClass(ClassifySqlState(m_strSqlState.str()))
{
    std::u16string s = u"State:";
    s += m_strSqlState.str();
    s += u",Native:";
    s += CString::FromUtf8(std::to_string(m_nNativeError)).str();
    s += u",Origin:";
    s += m_strOrigin.str();
    m_strStateNativeOrigin = CString(std::move(s));
    m_strWhat = m_strSqlState.ToUtf8() + ": " + m_strError.ToUtf8();
}

void ThrowDbRefused(const char16_t* pszState, const CString& strMessage)
{
    CDBException e(CString(pszState), 0, strMessage, CString(u"[qel]"));
    e.m_eClass = DbErrorClass::Refused;
    throw e;
}
