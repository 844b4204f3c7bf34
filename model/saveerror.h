// Result codes of an object update (0: saved) and the text the user is shown for each.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum ESaveError : int {
    SAVEERROR_NONE = 0,
    SAVEERROR_2 = 2,  // the list is running: saved, some options disabled
    SAVEERROR_DELETED = 103,
    SAVEERROR_105 = 105,  // object in use
    SAVEERROR_106 = 106,  // database error
    SAVEERROR_126 = 126,  // file too large
    SAVEERROR_201 = 201,  // survey reloaded too recently
    SAVEERROR_LOCKED = 502,
    SAVEERROR_NAME_IN_USE = 601,
};

// String-table ids of the texts, kept with the texts for callers that name them.
enum : UINT {
    IDS_SAVEERROR_DELETED = 57647,
    IDS_SAVEERROR_NAME_IN_USE = 57646,
    IDS_SAVEERROR_LOCKED = 57654,
    IDS_SAVEERROR_NO_EDIT_RIGHTS = 57655,
    IDS_SAVEERROR_UNKNOWN = 57656,
    IDS_SAVEERROR_NO_DELETE_RIGHTS = 57658,
    IDS_SAVEERROR_LIST_RUNNING = 63220,
    IDS_SAVEERROR_DATABASE = 63275,
    IDS_SAVEERROR_RELOAD_BLOCKED = 63276,
    IDS_SAVEERROR_LOCKED_BY = 64426,
    IDS_SAVEERROR_IN_USE = 64510,
    IDS_SAVEERROR_FILE_TOO_LARGE = 64641,
};

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONEXCLAMATION = 0x30;

// The text of a string-table id above; empty for any other id.
CString LoadSaveErrorString(UINT nId);

// The text shown for a save result: empty for 0 (nothing to show). pnId and pnType, when given, get the
// text's string id and the message-box type.
CString GetSaveErrorText(int nCode, const CString& strName, const CString& strOtherName, UINT* pnId = nullptr,
                         UINT* pnType = nullptr);
