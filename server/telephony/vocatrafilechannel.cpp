/*
 * Keeps the file link to the telephony server open and serves the peer's requests on it: sending a
 * recording, storing an uploaded file and appending one wave file to another. The thread's Connect
 * creates the socket; after the handshake the socket sends STARTS, and the peer's own STARTS sets
 * m_bStarted, which is what counts as connected. A closing socket tells the thread, which connects
 * again, paced by a time limit and a retry timer. m_csSocket guards the thread's m_pSocket, and a
 * socket also holds itself through m_pSelf until it is closed.
 */
#include "server/telephony/vocatrafilechannel.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "infra/log/applog.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "infra/util/utilities.h"
#include "server/base/wavfile.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/statictools.h"

CSocketCommandMap CVocatraFileSocket::s_commandMap;

namespace {

constexpr DWORD c_nAlreadyConnected = 10056;

void LogDebug1(LPCTSTR pszFormat, const CString& a, const CString& b, const CString& c)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, pszFormat, a, b, c);
}

CString SystemErrorText(int nErrno)
{
    return CString::FromUtf8(std::strerror(nErrno)).Left(256);
}

}  // namespace

// ---- socket ----------------------------------------------------------------------------------------

CVocatraFileSocket::CVocatraFileSocket(CVocatraFileSocketThread* pOwner, IVocatraLinkHost* pHost)
    : CAsyncSocketEx(false, true), m_pOwner(pOwner), m_pHost(pHost)
{
    m_strLocalParty = u"Qel";
    m_strPeerParty = u"Vocatra";
    m_strLogLineFormat = u"%s [FILE] : %s\r\n";
    m_bDetectEncoding = false;
    m_bWideText = false;
    m_nCharWidth = 1;
    m_bTimeSyncSender = false;
}

void CVocatraFileSocket::InitCommandMap()
{
    // The base class's map must be filled before it is copied. An entry set after the copy takes
    // the place of a base command of the same name.
    s_commandMap.FillOnce([this](CSocketCommandMap& map) {
        CAsyncSocketEx::InitCommandMap();
        map.CopyCommands(*CAsyncSocketEx::GetCommandMap());
        map.SetAt(u"STARTS", CSocketCommand(&CVocatraFileSocket::ProcessCommandSTARTS, false, CSocketCommand::check_list, {1}));
        map.SetAt(u"REQFIL", CSocketCommand(&CVocatraFileSocket::ProcessCommandREQFIL, true, CSocketCommand::check_list, {3}));
        // The number in braces is the parameter count the handler relies on, since it indexes
        // arrArgs without a test of its own: WAVAPP reads up to arrArgs[5] and so needs 6.
        map.SetAt(u"WAVAPP", CSocketCommand(&CVocatraFileSocket::ProcessCommandWAVAPP, true, CSocketCommand::check_list, {6}));
        map.SetAt(u"UPFILE",
                  CSocketCommand(&CVocatraFileSocket::ProcessCommandUPFILE, 4, true, CSocketCommand::check_list, {5}));
    });
}

void CVocatraFileSocket::GetConnectionProperties(bool& bEncryption, bool& bCompression)
{
    bEncryption = false;
    bCompression = true;
}

void CVocatraFileSocket::OnConnect(int nErrorCode)
{
    CAsyncSocketEx::OnConnect(nErrorCode);
    m_bDetectEncoding = false;
    m_bWideText = false;
    m_nCharWidth = 1;
    // A failed attempt goes back to the thread, whose time limit decides whether anything happens
    // now or at a later timer tick. The call stays last, because Connect may drop this very
    // socket.
    if (nErrorCode != 0)
        if (CVocatraFileSocketThread* pOwner = m_pOwner)
            pOwner->Connect();
}

// Announces this side; the folder is encoded because a path may hold blanks. The link does not
// count as started yet, as that takes the peer's STARTS. Without a host nothing is sent.
void CVocatraFileSocket::OnHandshakeEnd(bool /*bComplete*/)
{
    if (!m_pHost)
        return;
    SendFormatted(u"STARTS %d %ld %s %s %s\r", 2, static_cast<long>(m_pHost->GetQelId()),
                  m_pHost->GetFileChannelStartTime(), m_pHost->GetFileChannelEndTime(),
                  EncodeParameter(m_pHost->GetRecordingsFolder()));
}

void CVocatraFileSocket::OnClose(int nErrorCode)
{
    // OnSocketClosed makes the thread release its pointer and m_pSelf is reset below, so this
    // local one keeps the object alive until the method returns.
    std::shared_ptr<CVocatraFileSocket> pKeep = m_pSelf;
    m_bStarted = false;
    if (CVocatraFileSocketThread* pOwner = m_pOwner)
        pOwner->OnSocketClosed();
    CAsyncSocketEx::OnClose(nErrorCode);
    m_pSelf.reset();
}

void CVocatraFileSocket::CloseWithoutReconnect()
{
    // With the owner gone first, an OnClose caused by CloseConnection finds nobody to call and no
    // new connection is started. This is what sets a deliberate close apart from a lost link.
    m_pOwner = nullptr;
    std::shared_ptr<CVocatraFileSocket> pKeep = m_pSelf;
    if (m_hSocket != INVALID_SOCKET)
        CloseConnection();
    m_pSelf.reset();  // a socket that never connected holds itself too
}

bool CVocatraFileSocket::DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                                         bool& bContinue)
{
    const ULONGLONG nStart = GetTickCount64();
    const bool bResult = CAsyncSocketEx::DispatchCommand(nLineLength, strCommand, strParameters, bContinue);
    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    if (nElapsed > 10000)
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Vocatra File Socket command %s takes %llu ms", strCommand, nElapsed);
    return bResult;
}

void CVocatraFileSocket::OnUnknownCommand(const CString& strCommand, const CString& strParameters)
{
    CAsyncSocketEx::OnUnknownCommand(strCommand, strParameters);
    LogDebug1(u"%s %s %s", u"CVocatraFileSocket::OnCommandNotFound", strCommand, strParameters);
}

void CVocatraFileSocket::OnCommandNotAllowed(const CString& strCommand, const CString& strParameters)
{
    CAsyncSocketEx::OnCommandNotAllowed(strCommand, strParameters);
    LogDebug1(u"%s %s %s", u"CVocatraFileSocket::OnCommandNotAllowed", strCommand, strParameters);
}

void CVocatraFileSocket::OnWrongParameterCount(const CString& strCommand, const CString& strParameters, int nExpected,
                                               int nReceived)
{
    CAsyncSocketEx::OnWrongParameterCount(strCommand, strParameters, nExpected, nReceived);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"%s %s %s %ld %ld", CString(u"CVocatraFileSocket::OnCommandInvalidArgumentCount"), strCommand,
                       strParameters, static_cast<long>(nExpected), static_cast<long>(nReceived));
}

void CVocatraFileSocket::OnCommandException(const CString& strCommand, const CString& strParameters,
                                            const CString& strError)
{
    CAsyncSocketEx::OnCommandException(strCommand, strParameters, strError);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"%s %s %s %s", CString(u"CVocatraFileSocket::OnProcessCommandError"), strCommand,
                       strParameters, strError);
}

void CVocatraFileSocket::ProcessCommandSTARTS(CStringArray& arrArgs)
{
    if (CStaticTools::ToLong(arrArgs[0]) != 1) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Vocatra File Socket Communication version not equal");
        return;
    }
    SetLoggedOn(true);
    m_bStarted = true;
    if (CVocatraFileSocketThread* pOwner = m_pOwner)
        pOwner->OnConnected();
}

// Turns a path from the peer into a full path inside the recordings folder, or an empty string
// when it leads outside, is empty or no folder is known; callers test for empty. It works on the
// text alone, so the file need not exist yet, as for an upload.
CString CVocatraFileSocket::ConfinePath(const CString& strPath)
{
    namespace fs = std::filesystem;
    const CString strFolder = m_pHost ? m_pHost->GetRecordingsFolder() : CString();
    if (strFolder.IsEmpty() || strPath.IsEmpty())
        return CString();
    const fs::path root = fs::path(strFolder.ToUtf8()).lexically_normal();
    fs::path path(strPath.ToUtf8());
    if (path.is_relative())
        path = root / path;
    path = path.lexically_normal();
    // With the folder /rec, "a/../b.wav" becomes /rec/b.wav and gives "b.wav", which is accepted,
    // whereas "../x.wav" becomes /x.wav and gives "../x.wav", which is refused. An absolute path
    // is accepted if it lies below the folder.
    const fs::path rel = path.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..")
        return CString();
    return CString::FromUtf8(path.string());
}

void CVocatraFileSocket::ProcessCommandREQFIL(CStringArray& arrArgs)
{
    const LONG nRequest = CStaticTools::ToLong(arrArgs[0]);
    const CString& strPath = arrArgs[1];
    const CString& strEcho = arrArgs[2];
    // A refusal has the same five fields as a success, with 0 as the second, the error text in
    // place of the echo and length 0, so no bytes follow it.
    auto fail = [&](const CString& strError) {
        SendFormatted(u"TXFILE %ld 0 %s %s 0\r", static_cast<long>(nRequest), EncodeParameter(strPath),
                      EncodeParameter(strError));
    };
    CString strError;
    const CString strLocal = ConfinePath(strPath);
    std::error_code ec;
    if (strLocal.IsEmpty() || !std::filesystem::is_regular_file(strLocal.ToUtf8(), ec)) {
        strError.Format(u"File Not Found (%s)", strPath);
        fail(strError);
        return;
    }
    std::ifstream file(strLocal.ToUtf8(), std::ios::binary);
    if (!file) {
        fail(SystemErrorText(errno));
        return;
    }
    file.seekg(0, std::ios::end);
    const LONGLONG nLength = static_cast<LONGLONG>(file.tellg());
    file.seekg(0);
    if (nLength > MAX_FILE_LENGTH) {
        strError.Format(u"File too big (%s)", strPath);
        fail(strError);
        return;
    }
    // The header and the bytes behind it stay together on the wire.
    CSingleLock lock(&GetSendLock(), TRUE);
    SendFormatted(u"TXFILE %ld 1 %s %s %lu\r", static_cast<long>(nRequest), EncodeParameter(strPath),
                  EncodeParameter(strEcho), static_cast<unsigned long>(nLength));
    std::vector<char> arrBlock(BLOCK_LENGTH);
    // Blocks go out until the announced length is used up: two and a half times BLOCK_LENGTH makes
    // two full blocks and a half one, and an empty file sends the header only.
    for (LONGLONG nLeft = nLength; nLeft > 0;) {
        const int nBlock = static_cast<int>(std::min<LONGLONG>(nLeft, BLOCK_LENGTH));
        file.read(arrBlock.data(), nBlock);
        SendBytes(arrBlock.data(), nBlock);
        nLeft -= nBlock;
    }
}

// Stores the block that came with the command, replacing a file of the same path. The answer's
// text is the path on success or for a refused block, and a system error text when the path or the
// writing fails.
void CVocatraFileSocket::ProcessCommandUPFILE(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    const LONG nRequest = CStaticTools::ToLong(arrArgs[0]);
    const LONG nData = CStaticTools::ToLong(arrArgs[1]);
    const CString& strPath = arrArgs[3];
    auto answer = [&](const CString& strText, LONG nOk) {
        SendFormatted(u"TXQRES %ld %ld %s %ld\r", static_cast<long>(nRequest), static_cast<long>(nData),
                      EncodeParameter(strText), static_cast<long>(nOk));
    };
    if (nData != 1 || nLength <= 0 || !pBlock) {
        answer(strPath, 0);
        return;
    }
    const CString strLocal = ConfinePath(strPath);
    if (strLocal.IsEmpty()) {
        answer(SystemErrorText(EACCES), 0);
        return;
    }
    const std::filesystem::path path(strLocal.ToUtf8());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // ENOENT can mean a missing folder, so the folders are created and the file is opened once
    // more. An error in creating them shows in the second open, which is tested below.
    if (!file && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        file.open(path, std::ios::binary | std::ios::trunc);
    }
    if (!file) {
        answer(SystemErrorText(errno), 0);
        return;
    }
    file.write(reinterpret_cast<const char*>(pBlock), nLength);
    // Written data may still sit in the stream's buffer; the flush brings out an error such as a
    // full disk before success is reported.
    file.flush();
    if (!file) {
        answer(SystemErrorText(errno), 0);
        return;
    }
    answer(strPath, 1);
}

void CVocatraFileSocket::ProcessCommandWAVAPP(CStringArray& arrArgs)
{
    const LONG nRequest = CStaticTools::ToLong(arrArgs[0]);
    const CString strError = AppendWave(arrArgs[1], arrArgs[2], CStaticTools::ToLong(arrArgs[3]),
                                        CStaticTools::ToLong(arrArgs[4]), arrArgs[5] != u"0");
    SendFormatted(u"TXQRES %ld 0 %s %d\r", static_cast<long>(nRequest), EncodeParameter(strError),
                  strError.IsEmpty() ? 1 : 0);
}

CString CVocatraFileSocket::AppendWave(const CString& strTarget, const CString& strSource, LONG nOffsetMs,
                                       LONG nDurationMs, bool bDeleteSource)
{
    namespace fs = std::filesystem;
    CString strError;
    // Both files lie in the recordings folder, and no quote can end a path on the converter's command line.
    const CString strT = ConfinePath(strTarget);
    const CString strS = ConfinePath(strSource);
    if (strT.IsEmpty() || strS.IsEmpty() || strT.Find(u'"') >= 0 || strS.Find(u'"') >= 0) {
        strError.Format(u"Error during append wave file %s with %s: %s", strTarget, strSource, SystemErrorText(EACCES));
        return strError;
    }
    const fs::path pathT(strT.ToUtf8());
    const fs::path pathS(strS.ToUtf8());
    std::error_code ec;
    // There is no target yet and the whole source is wanted, so moving or copying the file is
    // enough and no samples are read. With an offset of 500 or a duration other than -1 the wave
    // route below is taken even for a missing target.
    if (!fs::exists(pathT, ec) && nOffsetMs == 0 && nDurationMs == -1) {
        if (bDeleteSource) {
            fs::rename(pathS, pathT, ec);
            if (ec) strError.Format(u"Error %d during rename from %s to %s", ec.value(), strSource, strTarget);
        } else {
            fs::copy_file(pathS, pathT, fs::copy_options::none, ec);
            if (ec) strError.Format(u"Error %d during copy from %s to %s", ec.value(), strSource, strTarget);
        }
        return strError;
    }
    try {
        CWavFile target(strT);
        target.ReadFile();
        CWavFile source(strS);
        source.ReadFile();
        // It is the target that is converted, to the format of the source: a 16-bit mono source at
        // 16000 Hz gives -ac 1, pcm_s16le and -ar 16000. A target without data needs no
        // conversion.
        if (target.HasData() && (target.GetChannels() != source.GetChannels() ||
                                 target.GetBitsPerSample() != source.GetBitsPerSample() ||
                                 target.GetSampleRate() != source.GetSampleRate())) {
            // The old recording is kept beside the converted one.
            const CString strOrig = strT + u"_orig";
            // The converter cannot read and write one file, so the old recording moves aside first
            // and leaves its name to the result; an _orig file from an earlier conversion is
            // removed for it.
            fs::remove(strOrig.ToUtf8(), ec);
            fs::rename(pathT, strOrig.ToUtf8(), ec);
            CString strCommand;
            strCommand.Format(u"\"%s\" -y -i \"%s\" -ac %d -acodec %s -ar %lu \"%s\"",
                              m_pHost ? m_pHost->GetAudioConverter() : CString(u"ffmpeg"), strOrig,
                              static_cast<int>(source.GetChannels()),
                              source.GetBitsPerSample() == 8 ? u"pcm_u8" : u"pcm_s16le",
                              static_cast<unsigned long>(source.GetSampleRate()), strT);
            CString strOutput;
            const int nExit = CUtilities::RunProgram(strCommand, CString(), strOutput, INFINITE);
            if (nExit != 0)
                if (CAppLog* pLog = GetAppLog())
                    pLog->LogError(u"RunProgram %s ExitCode: %d. Output: %s", strCommand, nExit, strOutput);
            target = CWavFile(strT);
            target.ReadFile();
        }
        target.Append(source, nOffsetMs, nDurationMs);
        // The target is written before the source goes, so that a failed write loses nothing.
        target.Write();
        // remove also returns false, with ec clear, when the file was already gone, hence the
        // ENOENT. The error is returned although the append itself has been written.
        if (bDeleteSource && !fs::remove(pathS, ec))
            strError.Format(u"Error %d during remove file %s", ec ? ec.value() : ENOENT, strSource);
    } catch (const CWavFileException& e) {
        strError.Format(u"Error during append wave file %s with %s: %s", strTarget, strSource, e.GetErrorMessage());
    }
    return strError;
}

// ---- thread ----------------------------------------------------------------------------------------

CVocatraFileSocketThread::CVocatraFileSocketThread(IVocatraLinkHost* pHost, const CString& strHost, int nPort)
    : m_pHost(pHost), m_strHost(strHost), m_nPort(nPort)
{
    // The destructor waits on m_hThread, so the object must outlive its thread and not delete
    // itself. CreateThread comes last because InitInstance may run at once and uses the members.
    m_bAutoDelete = FALSE;
    CreateThread();
}

CVocatraFileSocketThread::~CVocatraFileSocketThread() { Stop(); }

void CVocatraFileSocketThread::Stop()
{
    // A wait of zero only asks whether the thread still runs, so a second Stop does nothing. Stop
    // must not be called on the thread itself, which would then wait for its own end.
    if (m_nThreadID != 0 && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT) {
        PostThreadMessage(WM_QUIT, 0, 0);
        WaitForSingleObject(m_hThread, INFINITE);
    }
}

BOOL CVocatraFileSocketThread::InitInstance()
{
    Connect();
    return TRUE;
}

int CVocatraFileSocketThread::ExitInstance()
{
    if (m_nRetryTimer != 0) {
        ::KillTimer(m_nRetryTimer);
        m_nRetryTimer = 0;
    }
    m_bStopping = true;
    {
        CSingleLock lock(&m_csSocket, TRUE);
        if (std::shared_ptr<CVocatraFileSocket> pSocket = std::move(m_pSocket))
            pSocket->CloseWithoutReconnect();
    }
    return CWinThread::ExitInstance();
}

BOOL CVocatraFileSocketThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_TIMER && wParam == m_nRetryTimer && m_nRetryTimer != 0) {
        CSingleLock lock(&m_csSocket, TRUE);
        // Once the link is started the timer ends itself; the zero lets Connect set a new one
        // later. Connect takes m_csSocket again while it is held here, which a critical section
        // allows on the same thread.
        if (m_pSocket && m_pSocket->m_bStarted) {
            ::KillTimer(m_nRetryTimer);
            m_nRetryTimer = 0;
        } else {
            Connect();
        }
        return TRUE;
    }
    if (nMsg == WM_VOCATRA_FILE_RECONNECT) {
        Reconnect();
        return TRUE;
    }
    return CWinThread::OnThreadMessage(nMsg, wParam, lParam);
}

void CVocatraFileSocketThread::Connect()
{
    CSingleLock lock(&m_csSocket, TRUE);
    const ULONGLONG nNow = GetTickCount64() / 1000;
    // An attempt needs an unstarted link and more than 3 whole seconds since the last one: after
    // an attempt at second 100, second 103 is too early and 104 is accepted. m_bAttempted lets the
    // very first through.
    if (!(m_pSocket && m_pSocket->m_bStarted) && (!m_bAttempted || nNow - m_nLastAttempt > 3)) {
        if (!m_pSocket) {
            m_pSocket = std::make_shared<CVocatraFileSocket>(this, m_pHost);
            // The socket holds itself so that it outlives the release of the thread's pointer;
            // OnClose and CloseWithoutReconnect undo this, without which it would never be freed.
            m_pSocket->m_pSelf = m_pSocket;
            m_pSocket->Create(0, SOCK_STREAM, FD_ALL_EVENTS, nullptr);
        }
        if (m_pSocket->m_bConnectError) {
            std::shared_ptr<CVocatraFileSocket> pOld = std::move(m_pSocket);
            pOld->CloseWithoutReconnect();
        } else if (!m_pSocket->Connect(m_strHost, static_cast<UINT>(m_nPort)) && GetLastError() == c_nAlreadyConnected) {
            // Still connected but not started, for example after a STARTS with another version.
            // The socket is dropped and, as this counts as an attempt, a fresh one is made by a
            // later call.
            std::shared_ptr<CVocatraFileSocket> pOld = std::move(m_pSocket);
            pOld->CloseWithoutReconnect();
        }
        m_nLastAttempt = nNow;
        m_bAttempted = true;
    }
    // Set even when the attempt was refused as too early, so that there is a next try.
    if (m_nRetryTimer == 0)
        m_nRetryTimer = ::SetTimer(0, RETRY_MS);
}

void CVocatraFileSocketThread::Reconnect()
{
    {
        CSingleLock lock(&m_csSocket, TRUE);
        if (m_pSocket && m_pSocket->m_bStarted) {
            std::shared_ptr<CVocatraFileSocket> pOld = std::move(m_pSocket);
            pOld->CloseWithoutReconnect();
        }
    }
    if (!m_bStopping)
        Connect();
}

// Ends in a new connection, not a lasting disconnect. A call from another thread is posted as a
// message, because the socket and the retry timer are handled on the link's own thread.
void CVocatraFileSocketThread::Disconnect()
{
    if (GetCurrentThreadId() == m_nThreadID)
        Reconnect();
    else
        PostThreadMessage(WM_VOCATRA_FILE_RECONNECT, 0, 0);
}

void CVocatraFileSocketThread::OnSocketClosed()
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Vocatra File Socket Closed");
    CSingleLock lock(&m_csSocket, TRUE);
    m_pSocket.reset();
    Connect();
}

void CVocatraFileSocketThread::OnConnected()
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Vocatra File Socket Connected");
}

bool CVocatraFileSocketThread::IsConnected()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket && m_pSocket->m_bStarted;
}

bool CVocatraFileSocketThread::HasConnectError()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket && m_pSocket->m_bConnectError;
}

CString CVocatraFileSocketThread::GetConnectErrorText()
{
    CSingleLock lock(&m_csSocket, TRUE);
    return m_pSocket ? m_pSocket->m_strConnectErrorText : m_strEmpty;
}

void CVocatraFileSocketThread::SendCommandV(LPCTSTR pszFormat, CFormatArgs args)
{
    ASSERT(CString(pszFormat).Right(1) == u"\r");
    CSingleLock lock(&m_csSocket, TRUE);
    if (m_pSocket)
        m_pSocket->SendFormattedV(pszFormat, std::move(args));
}

// Goes to the current socket and is not remembered here, so without a socket the call has no
// effect. The same holds for SetOutputLogFile.
void CVocatraFileSocketThread::SetInputLogFile(const CString& strPath)
{
    CSingleLock lock(&m_csSocket, TRUE);
    if (m_pSocket)
        m_pSocket->SetInputLogFile(strPath);
}

void CVocatraFileSocketThread::SetOutputLogFile(const CString& strPath)
{
    CSingleLock lock(&m_csSocket, TRUE);
    if (m_pSocket)
        m_pSocket->SetOutputLogFile(strPath);
}
