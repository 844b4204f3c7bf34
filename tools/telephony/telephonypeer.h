// A stand-in for the telephony server: it listens on 127.0.0.1 for the server's command channel and
// speaks the telephony server's side of it.
//
// The protocol: 8-bit text lines, each ended by a carriage return, a command word and blank-separated
// arguments. The connecting side opens with "CNPROP <time> [<identity>]", RC4-encrypted with the MD5
// digest of the shared pass phrase; this side answers "CNPROP <time> 0 0" the same way (no encryption,
// no compression from then on) and the connecting side acknowledges with "CNPROP". The server then
// greets with "STARTS <id> 10 <database identity> <max call id> <max session id> <max supervisor session
// id>", which this side answers with the scripted "STARTS" reply ("STARTS <x> <code> [<flag> [<file
// channel port>]]"). This side asks for heartbeats with "BEATRE" (the server answers "HBEATS"); "NEWSES <request id> <agent id>"
// is answered by "NEWSES <request id> <agent id> <session id>", "NEWCID <request id> " by "NEWCID
// <request id> <call id>".
//
// As the file channel's stand-in (SetFileChannel) the same opening exchange is followed by the server's
// "STARTS 2 <id> <hh:mm> <hh:mm> <recordings folder>", answered by the scripted reply ("STARTS 1"
// accepts); the server answers "REQFIL <request id> <path> <echo>" with "TXFILE <request id> 1 <path>
// <echo> <length>" and the file's bytes, or "TXFILE <request id> 0 <path> <error> 0", and "UPFILE
// <request id> <data flag> <x> <path> <length>" with its bytes by "TXQRES <request id> <data flag> <path
// or error> <1 or 0>". Every other line is recorded for the test to read, and scripted lines (dial
// results, agent states, call statistics) go out when the test sends them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CTelephonyPeerLine {
    int nConnection = 0;  // 1 for the first connection the peer accepted
    std::string strLine;  // without its carriage return
    std::string strPayload;  // the bytes behind a "TXFILE" line
    std::string Word() const { return strLine.substr(0, strLine.find(' ')); }
    std::vector<std::string> Args() const;
    // For the words of supervision, recording, predictive dialling and the TSP link that the server
    // sends: whether the line carries the number of fields the command table gives the word ("PDLGNN":
    // four, then ten per contact its third field counts). True for any other word.
    bool HasTableFieldCount() const;
};

class CTelephonyPeer {
public:
    explicit CTelephonyPeer(std::string strPassPhrase) : m_strPassPhrase(std::move(strPassPhrase)) {}
    ~CTelephonyPeer() { Stop(); }
    CTelephonyPeer(const CTelephonyPeer&) = delete;
    CTelephonyPeer& operator=(const CTelephonyPeer&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port, see GetPort). False when it cannot.
    bool Start(uint16_t nPort = 0);
    void Stop();
    uint16_t GetPort() const { return m_nPort; }

    // The reply to the greeting, without its carriage return; empty: no reply.
    void SetStartsReply(const std::string& strReply);
    void SetNextSessionId(long nId);
    void SetNextCallId(long nId);
    // When false, "NEWSES" and "NEWCID" are recorded and not answered.
    void SetAnswerRequests(bool bAnswer);
    // Lines the peer answers by itself, as a telephony server does: the handler is given each line the
    // server sends (after the peer's own answers, on the peer's thread) and returns the lines to send
    // back, without their carriage returns. None: the test sends what it wants.
    using LineHandler = std::function<std::vector<std::string>(const CTelephonyPeerLine&)>;
    void SetLineHandler(LineHandler fnHandler);
    // Plays the file channel's side instead of the command channel's.
    void SetFileChannel() { m_bFileChannel = true; m_strStartsReply = "STARTS 1"; }

    // Sends a line (the carriage return is added) or raw bytes on the current connection.
    bool Send(const std::string& strLine);
    bool SendBytes(const std::string& strBytes);
    // Closes the current connection, as a telephony server that went away.
    void DropConnection();

    // Waits until a line with the word arrived (the nSkip-th one with it, counted from 0) or the time-out
    // passed; false on time-out.
    bool WaitForLine(const std::string& strWord, CTelephonyPeerLine& line, int nTimeoutMs, size_t nSkip = 0);
    // Waits until nCount connections have completed the opening exchange.
    bool WaitForConnections(int nCount, int nTimeoutMs);
    std::vector<CTelephonyPeerLine> GetLines();

private:
    void Serve();
    void ServeConnection(int hSocket, int nConnection);
    bool Handshake(int hSocket, std::string& strRest);
    void OnLine(int hSocket, int nConnection, const CTelephonyPeerLine& line);
    bool SendOn(int hSocket, const std::string& strBytes);

    std::string m_strPassPhrase;
    int m_hListen = -1;
    int m_hWake[2] = {-1, -1};
    uint16_t m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<CTelephonyPeerLine> m_arrLines;
    int m_hCurrent = -1;
    int m_nConnections = 0;
    int m_nHandshakes = 0;
    std::string m_strStartsReply = "STARTS 1 0";
    long m_nNextSessionId = 1000;
    long m_nNextCallId = 5000;
    bool m_bAnswerRequests = true;
    bool m_bFileChannel = false;
    LineHandler m_fnHandler;
};
