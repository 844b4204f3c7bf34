// Where a list's request thread sends its answers to web-interviewing servers: the panel data ("REPADA")
// and the unsubscribe pages ("UNSUBT") go through the web connection's socket of the name the request
// came on. The web-interviewing link installs the sender; without one the answers are dropped.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

namespace listwebanswers {

class IWebAnswers {
public:
    virtual ~IWebAnswers() = default;
    // A line ending in a carriage return.
    virtual void SendToSocket(LONG nWebConnectionId, const CString& strSocketName, const CString& strLine) = 0;
    // "UNSUBT" with the six values, the last the text's length in bytes, then the text's UTF-16 bytes.
    virtual void SendUnsubscribeAnswer(LONG nWebConnectionId, const CString& strSocketName, LONG nReference, LONG nListId,
                                       LONG nContactId, LONG nCode, LONG nTaskId, const CString& strText) = 0;
};

void Install(IWebAnswers* pAnswers);
IWebAnswers* Get();

}  // namespace listwebanswers
