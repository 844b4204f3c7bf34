/*
 * Resolves a requested path against a folder and streams the file to a peer. SendFile asks
 * ServedFile for the resolved path, announces the size and hands the socket a reader that supplies
 * the bytes on demand.
 */
#include "server/sockets/servedfile.h"

#include <fstream>
#include <memory>
#include <system_error>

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
    // Compares whole path components: for folder /srv/up, the file /srv/up2/a gives ../up2/a and
    // is refused, though a plain text prefix would match.
    if (relative.empty() || *relative.begin() == "..") return {};
    return file;
}

bool SendFile(CAsyncSocketEx& socket, LPCTSTR pszWord, const CString& strFolder, const CString& strRequested,
              const CString& strOptions)
{
    const std::filesystem::path file = ServedFile(strFolder, strRequested);
    // Shared with the reader below, so the open stream outlives this function.
    auto pStream = std::make_shared<std::ifstream>();
    std::error_code ec;
    uintmax_t nSize = 0;
    if (!file.empty()) {
        nSize = std::filesystem::file_size(file, ec);
        if (!ec) pStream->open(file, std::ios::binary);
    }
    // The size is announced as an unsigned 32-bit number, so 0xFFFFFFFF bytes is the largest file
    // accepted.
    if (file.empty() || ec || !*pStream || nSize > 0xFFFFFFFFu) {
        socket.SendFormatted(u"%s \f 0\r", pszWord);
        return false;
    }
    CString strLine;
    strLine.Format(u"%s %s %u\r", pszWord, CAsyncSocketEx::EncodeParameter(strOptions), static_cast<unsigned>(nSize));
    // The file leaves in pieces as the peer reads, so that slow peers do not hold many files in memory.
    socket.SendLineAndSource(strLine, static_cast<LONGLONG>(nSize), [pStream](BYTE* pBuffer, int nLength) {
        pStream->read(reinterpret_cast<char*>(pBuffer), nLength);
        return static_cast<int>(pStream->gcount());
    });
    return true;
}

}  // namespace servedfile
