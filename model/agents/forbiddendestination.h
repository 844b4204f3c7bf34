// A destination number that the interviewers under one rights profile may not dial (kept in the name,
// with a free text in the description). It lives in its profile's interviewer part, not in a registry,
// and has no object-type code of its own.
#pragma once

#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CForbiddenDestination : public CQelObject {
public:
    CForbiddenDestination() = default;
    // Id, number, description and the deleted flag only: the copy has its own null dates, no edit-lock
    // token and no state.
    CForbiddenDestination(const CForbiddenDestination& other);
    CForbiddenDestination& operator=(const CForbiddenDestination& other);
    ~CForbiddenDestination() override = default;

    CString GetXmlClassName() const override { return u"ForbiddenDestination"; }
};
