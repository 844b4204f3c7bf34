// The installation's secrets and the socket base's values, set once at start: the stored-password
// passphrase (model/core/storedpassword.h) and the traffic pass phrase of the socket base come from the
// machine's profile (section Settings, readable by its owner only) or from a file it names, never from the
// program; without them the values of older installations stay in force, so that their stored passwords
// and peers keep working, and the start warns of it.
#pragma once

#include <vector>

#include "infra/sockets/socketsettings.h"
#include "platform/cstring.h"

// The machine profile's values (section Settings): the secret itself, or the path of a file whose first
// line is the secret.
inline constexpr const char16_t* PROFILE_STORED_PASSWORD_PASSPHRASE = u"StoredPasswordPassphrase";
inline constexpr const char16_t* PROFILE_STORED_PASSWORD_PASSPHRASE_FILE = u"StoredPasswordPassphraseFile";
inline constexpr const char16_t* PROFILE_TRAFFIC_PASS_PHRASE = u"TrafficPassPhrase";
inline constexpr const char16_t* PROFILE_TRAFFIC_PASS_PHRASE_FILE = u"TrafficPassPhraseFile";

struct CInstallationSecrets {
    CStringA m_strStoredPasswordPassphrase;
    CStringA m_strTrafficPassPhrase;
    bool m_bStoredPasswordDefault = true;  // the value built into older installations
    bool m_bTrafficDefault = true;
};

// Reads both from the open profile's machine part. Warnings (a secret in a file others may read, a secret
// left at its built-in value) go to arrWarnings. False, with the reason in strError, for a value that is
// not printable ASCII or a file that cannot be read: the start cannot go on with a secret it was not given.
bool ReadInstallationSecrets(CInstallationSecrets& secrets, std::vector<CString>& arrWarnings, CString& strError);

// The socket base's values for this process: the traffic pass phrase, the opening handshake's time-outs
// (1 s accepting, 3 s connecting), the limits of lines, blocks, refused lines, connections and unsent
// data and the beacon's rate from the profile (section Settings, the CIniFile values of the fields' names; a
// value that is absent keeps the socket base's default, one that is bad too, with a warning in arrWarnings), the
// machine identity's domain (none on this system) and the traffic logs' headers. Every field the socket
// base reads is filled here, the one place to extend when it gets more.
CSocketSettings MakeProcessSocketSettings(const CStringA& strTrafficPassPhrase, const CString& strProgramVersion,
                                          bool bGuiMode, std::vector<CString>& arrWarnings);

// Installs both secrets and the socket values: SetStoredPasswordPassphrase and SetSocketSettings. The
// warnings of the socket values go to arrWarnings.
void ApplyInstallationSecrets(const CInstallationSecrets& secrets, const CString& strProgramVersion, bool bGuiMode,
                              std::vector<CString>& arrWarnings);
