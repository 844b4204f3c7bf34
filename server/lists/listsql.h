// Statement text over one list's tables and the statements that bind their values: what the list's
// operations build at run time, where every value from a caller is a parameter.
#pragma once

#include <functional>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/dialect.h"
#include "model/contacts/contactcategory.h"
#include "platform/oledatetime.h"

// Statement text over the list table {L} and the e-mail table {M}; every other {name} is a quoted column.
// A number as statement text: numbers may stand in the text, other values are bound.
inline CString SqlNumber(LONG n)
{
    CString str;
    str.Format(u"%ld", n);
    return str;
}

// Ids as statement text: numbers joined by commas.
inline CString SqlNumberList(const std::vector<LONG>& arrIds)
{
    CString str;
    for (LONG n : arrIds) str += (str.IsEmpty() ? CString() : CString(u",")) + SqlNumber(n);
    return str;
}

// The category column of the skill or the quota categories, for CListSql.
inline const char16_t* SqlCategoryColumn(bool bSkill) { return bSkill ? u"{TevSkillCategory}" : u"{TevQuotaCategory}"; }

class CListSql {
public:
    CListSql(const CDbDialect& dialect, const CString& strList, const CString& strEmail)
        : m_dialect(dialect), m_strList(dialect.QuoteIdentifier(strList)), m_strEmail(dialect.QuoteIdentifier(strEmail))
    {
    }
    CString operator()(const CString& strText) const
    {
        const std::u16string& s = strText.str();
        std::u16string out;
        for (size_t i = 0; i < s.size(); ++i) {
            const size_t nEnd = s[i] == u'{' ? s.find(u'}', i) : std::u16string::npos;
            if (nEnd == std::u16string::npos) {
                out += s[i];
                continue;
            }
            const std::u16string strName = s.substr(i + 1, nEnd - i - 1);
            out += strName == u"L" ? m_strList.str() : strName == u"M" ? m_strEmail.str()
                                                                        : m_dialect.QuoteIdentifier(CString(strName)).str();
            i = nEnd;
        }
        return CString(std::move(out));
    }
    const CString& List() const { return m_strList; }
    const CDbDialect& Dialect() const { return m_dialect; }

private:
    const CDbDialect& m_dialect;
    CString m_strList;
    CString m_strEmail;
};

// A statement with its parameters, bound in marker order when it runs.
class CBoundStatement {
public:
    CString m_strText;
    void AddTime(const COleDateTime& odt)
    {
        m_binders.push_back({ado::adDBTimeStamp, -1, [odt](CADOCommand& cmd, SHORT n) { cmd.SetParameterDateTime(n, odt); }});
    }
    void AddLong(LONG nValue)
    {
        m_binders.push_back({ado::adInteger, -1, [nValue](CADOCommand& cmd, SHORT n) { cmd.SetParameterLong(n, nValue); }});
    }
    void AddInt64(LONGLONG nValue)
    {
        m_binders.push_back({ado::adBigInt, -1, [nValue](CADOCommand& cmd, SHORT n) { cmd.SetParameterInt64(n, nValue); }});
    }
    void AddText(const CString& strValue)
    {
        m_binders.push_back({ado::adVarWChar, 4000, [strValue](CADOCommand& cmd, SHORT n) { cmd.SetParameterString(n, strValue); }});
    }
    void AddDouble(double dValue)
    {
        m_binders.push_back({ado::adDouble, -1, [dValue](CADOCommand& cmd, SHORT n) { cmd.SetParameterDouble(n, dValue); }});
    }
    void AddCategory(const CContactCategory& category)
    {
        m_binders.push_back({ado::adVarBinary, 128, [category](CADOCommand& cmd, SHORT n) { cmd.SetParameter(n, category.ToVariant()); }});
    }
    // The other statement's values follow this one's.
    void Append(const CBoundStatement& other) { m_binders.insert(m_binders.end(), other.m_binders.begin(), other.m_binders.end()); }
    // Builds the command; it stays valid while the statement lives.
    CADOCommand& Prepare()
    {
        m_cmd.SetCommand(m_strText, false);
        for (const SBinder& b : m_binders) m_cmd.AddParameter(b.eType, b.nSize);
        for (size_t i = 0; i < m_binders.size(); ++i) m_binders[i].fnBind(m_cmd, static_cast<SHORT>(i));
        return m_cmd;
    }

private:
    struct SBinder {
        ado::DataTypeEnum eType;
        LONGLONG nSize;
        std::function<void(CADOCommand&, SHORT)> fnBind;
    };
    std::vector<SBinder> m_binders;
    CADOCommand m_cmd{false};
};

