/*
 * Gives the interviewer client another set of lines that carry a data block. The constructor fills
 * a static command map, and IsBlockLine picks the received lines that the inherited dispatch sends
 * on to the socket base instead of queueing them as plain lines. ProcessCommandListBlock handles
 * the words whose block length lies in a property list; the other words use the inherited
 * ProcessCommandBlock.
 */
#include "tools/capi/capiclient.h"

#include "tevcmn/propertylist.h"

CSocketCommandMap CCapiClient::s_commandMap;

namespace {

struct SBlockWord {
    const char16_t* pszWord;
    int nArguments;
    int nLengthIndex;  // -1: in the property list of the first argument
};
constexpr SBlockWord c_arrBlockWords[] = {
    {u"UPDATE", 2, 1}, {u"SURRES", 4, 2}, {u"SNDMSG", 4, 3}, {u"SURUPD", 1, -1}, {u"SURPRT", 1, -1},
};

// Counts one more than the spaces, so "a b" gives 2 and "a  b", with an empty argument between,
// gives 3.
int CountArguments(const CString& strParameters)
{
    int nArguments = strParameters.IsEmpty() ? 0 : 1;
    for (int i = 0; i < strParameters.GetLength(); ++i)
        if (strParameters[i] == u' ') ++nArguments;
    return nArguments;
}

}  // namespace

CCapiClient::CCapiClient()
{
    m_strLocalParty = u"TevraFexa";
    // A virtual call in the base constructor reaches only the base's version, so this class has to
    // fill its own map here.
    InitCommandMap();
}

void CCapiClient::InitCommandMap()
{
    s_commandMap.FillOnce([this](CSocketCommandMap& map) {
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        for (const SBlockWord& word : c_arrBlockWords) {
            if (word.nLengthIndex >= 0)
                map.SetAt(word.pszWord, CSocketCommand(&CCapiClient::ProcessCommandBlock, word.nLengthIndex, false,
                                                       CSocketCommand::check_list, {word.nArguments}));
            else
                map.SetAt(word.pszWord, CSocketCommand(&CCapiClient::ProcessCommandListBlock, false,
                                                       CSocketCommand::check_list, {word.nArguments}));
        }
    });
}

bool CCapiClient::IsBlockLine(const CString& strWord, const CString& strParameters) const
{
    const int nArguments = CountArguments(strParameters);
    for (const SBlockWord& word : c_arrBlockWords)
        if (strWord == word.pszWord && nArguments == word.nArguments) return true;
    return false;
}

void CCapiClient::ProcessCommandListBlock(CStringArray& arrArgs, UINT nLineLength, bool& bWait)
{
    CPropertyList list;
    list.SetString(arrArgs[0]);
    const LONG nLength = GetBlockWord() == u"SURUPD" ? list.GetPropertyLong(u"FileSize", 0)
                                                     : list.GetPropertyLong(u"PartLength", 0);
    // The block starts one character past the line. With a line length of 40, a character width of
    // 2 and a block of 100, it starts at 42 and 142 bytes must have arrived. Until then nothing is
    // kept or removed, so the line can be processed again in full.
    const int nStart = static_cast<int>(nLineLength) + m_nCharWidth;
    if (GetReceivedFill() < nStart + nLength) {
        bWait = true;
        return;
    }
    KeepBlock(GetBlockWord() + u" " + EncodeParameter(arrArgs[0]),
              std::string(reinterpret_cast<const char*>(GetReceivedData() + nStart), static_cast<size_t>(nLength)));
    RemoveReceivedBytes(static_cast<int>(nLineLength) + static_cast<int>(nLength));
}

void CCapiClient::SendLogon(const CString& strName, const CString& strPassword, LONG nBuild)
{
    CString strLine;
    strLine.Format(u"CHKPWD %s %s %ld 0", EncodeParameter(strName), EncodeParameter(strPassword), nBuild);
    Send(strLine);
}
