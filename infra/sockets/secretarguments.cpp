#include "infra/sockets/secretarguments.h"

#include <algorithm>
#include <iterator>

#include "infra/sockets/socketcommand.h"

namespace secretarguments {

namespace {

struct CSecretForm {
    const char16_t* pszWord;
    int nCount;     // arguments of this form
    unsigned nMask;  // bit i: argument i is secret
};

constexpr unsigned Arg(int i)
{
    return 1u << i;
}

// By word, then count.
constexpr CSecretForm c_arrForms[] = {
    // API clients: request id, agent id, password, module name; the reply: request id, result, session
    // key, module id.
    {u"ALOGIN", 4, Arg(2)},
    // Interviewer client: agent key kind, agent key, location id, logon option, password, unused.
    {u"APPLGN", 6, Arg(4)},
    // Face-to-face client: name, old password, new password.
    {u"CHGPWD", 3, Arg(1) | Arg(2)},
    // Interviewer client and supervisor console: by, agent, old password, new password.
    {u"CHGPWD", 4, Arg(2) | Arg(3)},
    // Interviewer client and supervisor console: by, agent, password.
    {u"CHKPWD", 3, Arg(2)},
    // Face-to-face client: name, password, build number, unused.
    {u"CHKPWD", 4, Arg(1)},
    // API clients: request id, user name, password, module name (and renewable); the reply: request id,
    // result, session key, module id, agent id.
    {u"ULOGIN", 4, Arg(2)},
    {u"ULOGIN", 5, Arg(2)},
};

bool Before(const CSecretForm& form, const CString& strWord)
{
    return CString(form.pszWord).Compare(strWord) < 0;
}

}  // namespace

bool IsSecretWord(const CString& strWord)
{
    const auto it = std::lower_bound(std::begin(c_arrForms), std::end(c_arrForms), strWord, Before);
    return it != std::end(c_arrForms) && strWord == it->pszWord;
}

unsigned SecretArguments(const CString& strWord, int nCount)
{
    for (auto it = std::lower_bound(std::begin(c_arrForms), std::end(c_arrForms), strWord, Before);
         it != std::end(c_arrForms) && strWord == it->pszWord; ++it)
        if (it->nCount == nCount)
            return it->nMask;
    return 0;
}

CString MaskArguments(const CString& strParameters, unsigned nMask)
{
    if (nMask == 0 || strParameters.IsEmpty())
        return strParameters;
    CString strOut;
    const std::u16string_view text = strParameters.view();
    size_t nStart = 0;
    for (int i = 0;; ++i) {
        const size_t nBlank = text.find(u' ', nStart);
        const std::u16string_view arg = text.substr(nStart, nBlank == std::u16string_view::npos ? nBlank : nBlank - nStart);
        if (i > 0)
            strOut += u' ';
        const bool bSecret = nMask == ~0u || (i < 32 && (nMask & Arg(i)) != 0);
        strOut += bSecret ? CString(MASK) : CString(arg);
        if (nBlank == std::u16string_view::npos)
            break;
        nStart = nBlank + 1;
    }
    return strOut;
}

namespace {

int CountArguments(const CString& strParameters)
{
    if (strParameters.IsEmpty())
        return 0;
    const std::u16string_view text = strParameters.view();
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), u' '));
}

bool Accepts(const CSocketCommand& command, int nCount)
{
    switch (command.m_nCheck) {
    case CSocketCommand::check_minimum:
        return command.m_arrCounts.empty() || nCount >= command.m_arrCounts[0];
    case CSocketCommand::check_list:
        return std::find(command.m_arrCounts.begin(), command.m_arrCounts.end(), nCount) != command.m_arrCounts.end();
    default:
        return true;
    }
}

}  // namespace

CString LoggableParameters(const CString& strWord, const CString& strParameters, bool bFromClient, bool bReceived,
                           const CSocketCommand* pCommand)
{
    if (strParameters.IsEmpty() || !IsSecretWord(strWord))
        return strParameters;
    const int nCount = CountArguments(strParameters);
    unsigned nMask = SecretArguments(strWord, nCount);
    if (bFromClient && (!bReceived || !pCommand || !Accepts(*pCommand, nCount) || nMask == 0))
        nMask = ~0u;
    return MaskArguments(strParameters, nMask);
}

}  // namespace secretarguments
