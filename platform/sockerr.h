// Winsock error numbers as the system logs them, and the mapping from Linux errno.
//
// Sockets report failures through GetLastError() with the Winsock numbers, so log lines such as
// "SOCKET ACCEPT FAILED with error %d" keep printing the familiar values (10035 would block, 10054 reset,
// 10061 refused ...). An errno without a Winsock counterpart becomes WSA_ERRNO_BASE + errno: outside the
// Winsock range, so it never poses as a Winsock error of another meaning, and the errno is still
// readable in the last digits.
#pragma once

#include "platform/lasterror.h"
#include "platform/types.h"

constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEBADF = 10009;
constexpr DWORD WSAEACCES = 10013;
constexpr DWORD WSAEFAULT = 10014;
constexpr DWORD WSAEINVAL = 10022;
constexpr DWORD WSAEMFILE = 10024;
// WSAEWOULDBLOCK 10035 and the other codes the logs show most are in platform/lasterror.h.
constexpr DWORD WSAEINPROGRESS = 10036;
constexpr DWORD WSAEALREADY = 10037;
constexpr DWORD WSAENOTSOCK = 10038;
constexpr DWORD WSAEDESTADDRREQ = 10039;
constexpr DWORD WSAEMSGSIZE = 10040;
constexpr DWORD WSAEPROTOTYPE = 10041;
constexpr DWORD WSAENOPROTOOPT = 10042;
constexpr DWORD WSAEPROTONOSUPPORT = 10043;
constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
constexpr DWORD WSAEOPNOTSUPP = 10045;
constexpr DWORD WSAEPFNOSUPPORT = 10046;
constexpr DWORD WSAEAFNOSUPPORT = 10047;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETDOWN = 10050;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAENETRESET = 10052;
constexpr DWORD WSAENOBUFS = 10055;
constexpr DWORD WSAEISCONN = 10056;
constexpr DWORD WSAESHUTDOWN = 10058;
constexpr DWORD WSAETOOMANYREFS = 10059;
constexpr DWORD WSAELOOP = 10062;
constexpr DWORD WSAENAMETOOLONG = 10063;
constexpr DWORD WSAEHOSTDOWN = 10064;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSATRY_AGAIN = 11002;
constexpr DWORD WSANO_RECOVERY = 11003;

constexpr DWORD WSA_ERRNO_BASE = 20000;

// 0 for 0. EAGAIN and EINPROGRESS are both WSAEWOULDBLOCK: a non-blocking connect in progress reports
// would-block on Windows too.
DWORD WsaErrorFromErrno(int nErrno);
// getaddrinfo results (EAI_*) to the name-resolution codes.
DWORD WsaErrorFromGai(int nGaiError);
