/*
 * Cuts received text twice: a stream into lines at carriage returns, then each line into its
 * command word and decoded arguments.
 */
#include "tools/lines/peerlines.h"

std::vector<CString> DecodePeerArguments(const CString& strLine)
{
    std::vector<CString> arrArgs;
    int nStart = strLine.Find(u' ');
    while (nStart >= 0) {
        const int nEnd = strLine.Find(u' ', nStart + 1);
        CString strArg = strLine.Mid(nStart + 1, nEnd < 0 ? strLine.GetLength() - nStart - 1 : nEnd - nStart - 1);
        if (strArg == u"\b") {
            strArg.Empty();
        } else {
            // Decoding follows the split, so a blank restored from a form feed cannot divide an
            // argument: "A x\fy" gives the single argument "x y". Two blanks in a row give an
            // empty argument.
            strArg.Replace(u'\f', u' ');
            strArg.Replace(u'\a', u'\r');
        }
        arrArgs.push_back(strArg);
        nStart = nEnd;
    }
    return arrArgs;
}

std::vector<CPeerLine> ReadPeerLines(const std::string& strStream)
{
    std::vector<CPeerLine> arrLines;
    size_t nStart = 0;
    for (size_t nEnd = strStream.find('\r'); nEnd != std::string::npos; nEnd = strStream.find('\r', nStart)) {
        const CString strLine = CString::FromUtf8(strStream.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        const int nBlank = strLine.Find(u' ');
        arrLines.push_back({nBlank < 0 ? strLine : strLine.Left(nBlank), DecodePeerArguments(strLine)});
    }
    return arrLines;
}
