// The values the socket base takes from the configuration. The application fills them at start-up
// (MakeProcessSocketSettings, server/app/startupsecrets.h); a connection reads them when it starts.
// The defaults are the documented ones (docs/formats.md, "Connection limits"); the start takes the
// limits from the profile's values of the same names. Tests set shorter time-outs.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

// The traffic pass phrase older installations and their peers were built with; the start-up sets the
// installation's own.
inline constexpr const char* SOCKET_PASS_PHRASE_DEFAULT = "Hn4Qe7Wz2Lk9Tr5Vb8Xc1Mp6Gd3Jy0Sf";

struct CSocketSettings {
    // Secret of the traffic encryption: 32 ASCII characters, the same on both ends. Never logged.
    CStringA m_strPassPhrase = SOCKET_PASS_PHRASE_DEFAULT;
    // How long the opening handshake may take before the connection runs on with its defaults.
    DWORD m_dwAcceptHandshakeMs = 1000;
    DWORD m_dwConnectHandshakeMs = 3000;
    // A peer that sends a line longer than this (bytes before the terminator), or announces a data
    // block longer than m_nMaxBlockLength bytes, is disconnected with a logged reason.
    LONG m_nMaxLineLength = 16 * 1024 * 1024;
    LONG m_nMaxBlockLength = 256 * 1024 * 1024;
    // The same for a peer that connected to a listener and has not logged on (the connection's logged-on
    // flag): its longest line is a few hundred characters, and no data block is sent before a logon.
    LONG m_nMaxLineLengthBeforeLogon = 8 * 1024;
    // A peer that leaves more than this many bytes unread (queued here because the system would take
    // no more) is disconnected with a logged reason. One longest block with its line fits.
    LONGLONG m_nMaxSendQueueLength = 272LL * 1024 * 1024;
    // What the send queues of all connections together may hold; past it the connection with the most
    // bytes waiting (the slowest reader) is disconnected with a logged reason.
    LONGLONG m_nSendQueueBudget = 512LL * 1024 * 1024;
    // Lines the dispatcher refuses (unknown word, not allowed before the logon, wrong number of
    // arguments, a failed handler): the first ones of a connection are logged in full and the rest only
    // counted; a connection whose lines are refused this many times in a row is disconnected.
    LONG m_nLoggedRefusedLines = 10;
    LONG m_nMaxRefusedLinesInRow = 100;
    // Connections one listener keeps open in all, and those of one peer address that have not logged on
    // (clients behind a terminal server share one); a connection beyond either is closed as soon as it is
    // accepted.
    LONG m_nMaxConnectionsPerListener = 2000;
    LONG m_nMaxConnectionsPerAddress = 512;
    // Datagrams the discovery beacon answers per second from one address (up to as many at once).
    LONG m_nBeaconRequestsPerSecond = 5;
    // Domain part of the machine identity sent in the handshake (empty: none).
    CString m_strMachineDomain;
    // Traffic-log headers: the program's version text and whether it runs in its interactive mode.
    CString m_strProgramVersion;
    bool m_bGuiMode = false;
};

// The current settings (never null); a copy that stays valid while the caller holds it.
std::shared_ptr<const CSocketSettings> GetSocketSettings();
void SetSocketSettings(const CSocketSettings& settings);
