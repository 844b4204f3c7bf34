// The socket receive path on any bytes: decryption, decompression, framing, encoding detection and
// dispatch with every handler kind. The first byte chooses the layers: bit 0 encryption, bit 1
// compression, bit 2 a fixed 8-bit peer, bit 3 the harness itself compresses (and, with bit 0,
// encrypts) the rest so that valid streams reach the framing too; bits 4 to 7 give the size of the
// pieces the rest is fed in. Any sanitizer report or crash is a failure.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "infra/sockets/socketsettings.h"
#include "platform/cryptkey.h"
#include "platform/zstream.h"

namespace {

class CFuzzSocket : public CAsyncSocketEx {
public:
    CFuzzSocket(bool bEncryption, bool bCompression, bool b8Bit) : CAsyncSocketEx(bEncryption, bCompression)
    {
        if (b8Bit) {
            m_bDetectEncoding = false;
            m_bWideText = false;
            m_nCharWidth = 1;
        }
        InitCommandMap();
    }
    CSocketCommandMap* GetCommandMap() override { return &s_map; }
    void InitCommandMap() override
    {
        s_map.FillOnce([this](CSocketCommandMap& map) {
            CAsyncSocketEx::InitCommandMap();
            map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
            map.SetAt(u"ARGSXX", CSocketCommand(&CFuzzSocket::OnArgs, false, CSocketCommand::check_minimum, {1}));
            map.SetAt(u"LOGONX", CSocketCommand(&CFuzzSocket::OnArgs, true, CSocketCommand::check_none, {}));
            map.SetAt(u"WAITXX", CSocketCommand(&CFuzzSocket::OnWait, false, CSocketCommand::check_list, {1}));
            map.SetAt(u"TEXTXX", CSocketCommand(&CFuzzSocket::OnText, false));
            map.SetAt(u"BLOCKX", CSocketCommand(&CFuzzSocket::OnBlock, 0, false, CSocketCommand::check_list, {1, 2}));
        });
    }
    void OnArgs(CStringArray& arrArgs)
    {
        for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i)
            m_nChars += static_cast<size_t>(arrArgs[i].GetLength());
        if (arrArgs.GetSize() > 0 && arrArgs[0] == u"logon")
            SetLoggedOn(true);
    }
    // Waits for as many payload bytes as the argument says, then takes them.
    void OnWait(CStringArray& arrArgs, UINT nLineLength, bool& bWait)
    {
        const int nWant = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(arrArgs[0].GetLength()) * 7, 5000));
        const int nBehind = GetReceivedFill() - static_cast<int>(nLineLength) - (IsWideText() ? 2 : 1);
        if (nBehind < nWant) {
            bWait = true;
            return;
        }
        m_nChars += GetReceivedData()[nLineLength] + static_cast<size_t>(nWant);
        RemoveReceivedBytes(static_cast<int>(nLineLength) + nWant);
    }
    void OnText(const CString& str) { m_nChars += static_cast<size_t>(str.GetLength()); }
    void OnBlock(CStringArray&, BYTE* pBlock, LONG nLength)
    {
        for (LONG i = 0; i < nLength; ++i)
            m_nChars += pBlock[i];
    }

    size_t m_nChars = 0;

private:
    static CSocketCommandMap s_map;
};
CSocketCommandMap CFuzzSocket::s_map;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    static bool s_bSettings = [] {
        CSocketSettings settings;
        settings.m_nMaxLineLength = 4096;
        settings.m_nMaxBlockLength = 4096;
        SetSocketSettings(settings);
        return true;
    }();
    (void)s_bSettings;
    const uint8_t nMode = pData[0];
    const bool bEncryption = (nMode & 1) != 0, bCompression = (nMode & 2) != 0;
    std::vector<BYTE> arrInput(pData + 1, pData + nSize);
    if (nMode & 8) {
        std::vector<BYTE> arrPacked;
        if (bCompression) {
            CDeflateStream deflate;
            deflate.Init();
            deflate.Compress(arrInput.data(), arrInput.size(), arrPacked);
        } else {
            arrPacked = arrInput;
        }
        if (bEncryption) {
            const CStringA strPass = GetSocketSettings()->m_strPassPhrase;
            CRc4 rc4;
            InitRc4FromPassPhrase(rc4, strPass.GetString(), static_cast<size_t>(strPass.GetLength()));
            rc4.Process(arrPacked.data(), arrPacked.size());
        }
        arrInput.swap(arrPacked);
    }
    CFuzzSocket socket(bEncryption, bCompression, (nMode & 4) != 0);
    const size_t nPiece = (static_cast<size_t>(nMode >> 4) + 1) * 7;
    for (size_t nPos = 0; nPos < arrInput.size(); nPos += nPiece) {
        const size_t n = std::min(nPiece, arrInput.size() - nPos);
        socket.InjectReceivedBytes(arrInput.data() + nPos, static_cast<int>(n));
    }
    return 0;
}
