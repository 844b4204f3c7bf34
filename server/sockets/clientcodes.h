// What the interviewer and face-to-face connections' sources share: answer codes, the rights they test,
// the per-type settings of the interviewer connections and the forms of property values.
#pragma once

#include "model/settings/settingids.h"
#include "platform/types.h"

class CTask;

namespace clientcodes {

// The logon answer for an agent who is logged on elsewhere.
constexpr int LOGON_ALREADY = 6;
// The right to view an object.
constexpr LONG RIGHT_VIEW = 1;
// The bytes of a file sent in one piece.
constexpr UINT ATTACHMENT_PIECE = 10240;
// The application id of a script task of the second kind.
constexpr int APPLICATION_VXSCRIPT = 11;
// Per-type settings of the interviewer connections: index 0 for connection type 1, 1 for type 2.
constexpr int c_arrRequirePassword[] = {GS_CATI_SOCKET_1_REQUIRE_PASSWORD, GS_CATI_SOCKET_2_REQUIRE_PASSWORD};

// A number as the 32-bit integer of a property list.
inline int32_t L(LONG n)
{
    return static_cast<int32_t>(n);
}

// The script task's own application id, APPLICATION_VXSCRIPT, or 0 for the other kinds.
int ApplicationIdOf(const CTask& task);

}  // namespace clientcodes
