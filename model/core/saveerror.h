// Result codes of an object update (0: saved) and the text the user is shown for each.
#pragma once

#include "model/core/stringtable.h"
#include "platform/cstring.h"
#include "platform/types.h"

enum ESaveError : int {
    SAVEERROR_NONE = 0,
    SAVEERROR_2 = 2,  // the list is running: saved, some options disabled
    SAVEERROR_101 = 101,  // preset by callers: nothing decided yet
    SAVEERROR_DELETED = 103,
    SAVEERROR_105 = 105,  // object in use
    SAVEERROR_106 = 106,  // database error
    SAVEERROR_107 = 107,  // XML not readable
    SAVEERROR_110 = 110,  // a referenced object is missing or a value is not acceptable
    SAVEERROR_111 = 111,  // source, agent or rights profile unknown; may not view, may not create
    SAVEERROR_112 = 112,  // change not allowed
    SAVEERROR_114 = 114,  // a new object submitted as deleted, or a kind not handled
    SAVEERROR_115 = 115,  // a default object submitted as deleted; an outbound group not acceptable
    SAVEERROR_126 = 126,  // file too large
    SAVEERROR_201 = 201,  // survey reloaded too recently
    SAVEERROR_LOCKED = 502,
    SAVEERROR_NAME_IN_USE = 601,
    SAVEERROR_602 = 602,  // the Windows account is another agent's
};

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONQUESTION = 0x20;
// Answers of message boxes and task dialogs.
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;

// The text shown for a save result: empty for 0 (nothing to show). pnId and pnType, when given, get the
// text's string id and the message-box type.
CString GetSaveErrorText(int nCode, const CString& strName, const CString& strOtherName, UINT* pnId = nullptr,
                         UINT* pnType = nullptr);
