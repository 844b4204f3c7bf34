// Account functions over the system's user database, in the shape of the Windows account functions the
// program was written against. An account is a user of the system (getpwnam, getpwuid), or for a SID a
// group too (getgrgid); its domain is this computer's name, which is also the workstation's LAN group,
// so that "<domain>\<name>" comes out the same from the account list and from a SID. An account's SID
// text is "S-1-22-1-<uid>" ("S-1-22-2-<gid>" for a group), the usual SID form of a Unix account.
//
// A Windows domain has no counterpart here: no domain controller is ever found, a SID of a Windows
// domain or computer is not found, and a name qualified by a domain is refused. Accounts are added and
// removed with the system's own tools (useradd, chpasswd, userdel, found on the PATH), which need root.
// All failures are plain false; nothing is logged.
#pragma once

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The account the process runs as (its effective user). Each out parameter may be null.
bool GetCurrentUserAccount(CString* pstrSid, CString* pstrUser, CString* pstrDomain);
// The account behind a SID text; the out parameters (each may be null) are left as they were when it
// is not found.
bool LookupAccountBySidString(LPCTSTR pszSid, CString* pstrUser, CString* pstrDomain);
// The user account with that uid, as LookupAccountBySidString gives it.
bool LookupUserAccount(DWORD dwUid, CString* pstrUser, CString* pstrDomain);
bool GetWorkstationInfo(CString* pstrComputer, CString* pstrDomain);
// True; the name stays empty, as no domain controller answers here.
bool GetDomainControllerName(CString& strName);
// The enabled accounts of people (IsEnabledUserAccount), in the user database's order.
bool GetUserAccounts(CStringArray& arrAccounts);
// A new account without a home folder. An empty password leaves it locked: nobody can log on with a
// password until one is set. A password holding a line break is refused (one line per account goes to
// chpasswd); an account whose password could not be set is removed again.
bool AddUserAccount(LPCTSTR pszName, LPCTSTR pszPassword);
// Only the account of a person (a uid in the people's range): root and the system's own accounts are
// never removed. The home folder stays.
bool DeleteUserAccount(LPCTSTR pszName);

// The uids of people's accounts: UID_MIN to UID_MAX of the login definitions (1000 to 60000 when the
// file does not say). Accounts below are the system's own (root, services), as Windows' built-in accounts.
struct CUserUidRange {
    DWORD m_dwMin = 1000;
    DWORD m_dwMax = 60000;
};
CUserUidRange ReadUserUidRange(const char* pszLoginDefs = "/etc/login.defs");
// A person's account that can log on: its uid in the range and a login shell other than nologin or false
// (the way an account is disabled here).
bool IsEnabledUserAccount(DWORD dwUid, const char* pszShell, const CUserUidRange& range);
