#include "server/sockets/servedfile.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "infra/sockets/asyncsocketex.h"

namespace servedfile {

std::filesystem::path ServedFile(const CString& strFolder, const CString& strRequested)
{
    namespace fs = std::filesystem;
    if (strFolder.IsEmpty() || strRequested.IsEmpty()) return {};
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(strFolder.ToUtf8()), ec);
    if (ec) return {};
    fs::path requested(strRequested.ToUtf8());
    if (requested.is_relative()) requested = folder / requested;
    const fs::path file = fs::weakly_canonical(requested, ec);
    if (ec || !fs::is_regular_file(file, ec)) return {};
    const fs::path relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return {};
    return file;
}

bool SendFile(CAsyncSocketEx& socket, LPCTSTR pszWord, const CString& strFolder, const CString& strRequested,
              const CString& strOptions)
{
    const std::filesystem::path file = ServedFile(strFolder, strRequested);
    std::ifstream stream;
    std::error_code ec;
    uintmax_t nSize = 0;
    if (!file.empty()) {
        nSize = std::filesystem::file_size(file, ec);
        if (!ec) stream.open(file, std::ios::binary);
    }
    if (file.empty() || ec || !stream || nSize > 0xFFFFFFFFu) {
        socket.SendFormatted(u"%s \f 0\r", pszWord);
        return false;
    }
    CSingleLock lock(&socket.GetSendLock(), TRUE);
    socket.SendFormatted(u"%s %s %u\r", pszWord, CAsyncSocketEx::EncodeParameter(strOptions),
                         static_cast<unsigned>(nSize));
    std::vector<char> arrPiece(static_cast<size_t>(std::min<uintmax_t>(nSize, SEND_PIECE)));
    for (uintmax_t nLeft = nSize; nLeft > 0;) {
        const std::streamsize nPiece = static_cast<std::streamsize>(std::min<uintmax_t>(nLeft, SEND_PIECE));
        if (!stream.read(arrPiece.data(), nPiece)) {
            socket.CloseConnection();
            return false;
        }
        socket.SendBytes(arrPiece.data(), static_cast<int>(nPiece));
        nLeft -= static_cast<uintmax_t>(nPiece);
    }
    return true;
}

}  // namespace servedfile
