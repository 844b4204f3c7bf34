// List events: the SQL statements an administrator wrote for an event of a contact list, run with the
// event's values on the event's ODBC data source by one process-wide thread, one request at a time in
// posting order, failures logged.
//
// A placeholder ("[List.Email]") never splices a value into the statement as text. An integer value (ids,
// codes, numbers of an integer field) is written as its decimal digits, which cannot change what the
// statement does. Any other value becomes a bound parameter: a placeholder outside a literal is replaced
// by a parameter marker, and a literal that holds placeholders ('%[List.Email]%') becomes one parameter
// holding the literal's text with the values put in. Inside a quoted name the values go in as text with
// the name's quote doubled; comments keep their placeholders. The log shows the text as it would read
// with the values written in (texts with "'" doubled).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "db/dbvalue.h"
#include "model/lists/contactlistevent.h"
#include "platform/cstring.h"
#include "platform/winthread.h"

namespace listevents {

constexpr UINT WM_LISTEVENTS_EXECUTE = 1125;

struct SPlaceholderValue {
    CString strText;  // the value as text (inside literals, and for the log)
    CDbValue value;   // as it is bound
    bool bInteger = false;
};
// Placeholder (with its brackets) to value; of two entries for one placeholder the first holds.
using CPlaceholderValues = std::vector<std::pair<CString, SPlaceholderValue>>;

// The values of one occurrence: the kind's values taken from the array in their order while it has more
// (mail number, result code, sub-result code, the three bounce texts, the respondent's UTC offset in
// seconds), and the respondent's time by that offset or by the contact's time zone.
CContactListEvent::EventValues MakeEventValues(int nEventType, const CContactBase& contact, const std::vector<_variant_t>* pValues,
                                               const COleDateTime& odtEventUtc);
// The values of the event's placeholders for the contact, in the order they are looked up.
void CollectValues(LONG nListId, const CContactBase& contact, const CContactListEvent::EventValues& values, CPlaceholderValues& arrValues);
// The check's sample values for the kind.
void CollectSamples(LONG nListId, int nEventType, CPlaceholderValues& arrValues);

// The statements of a text: for a file database ("ACCESS") each one ends at ";\r\n", else ";\n", else the
// end of the text, trimmed, empty ones dropped; for any other database at every ";" outside literals,
// quoted names and comments.
std::vector<CString> SplitStatements(const CString& strText, bool bAccess);

struct SStatement {
    CString strSql;
    std::vector<CDbValue> arrParameters;
};
// One statement with its placeholders replaced. bBind false (the check): the values are written as
// quoted literals instead of parameters.
SStatement BuildStatement(const CString& strStatement, const CPlaceholderValues& arrValues, bool bBind);

class CContactListEventsExecutionThread : public CWinThread {
public:
    // The payload of message 1125: the text as the event holds it, with the values its placeholders get.
    struct Request {
        LONG nListId = 0;
        LONG nContactId = 0;
        LONG nEventType = 0;
        CString strConnect;
        CString strStatements;
        CPlaceholderValues arrValues;
    };

    CContactListEventsExecutionThread();
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    // Message 1125: wParam 0, lParam the request, which this frees; a missing request is ignored.
    void OnExecute(WPARAM wParam, LPARAM lParam);
};

// At the application's exit: asks the execution thread to end once it has run what was queued before, and
// waits for it. A later event starts a new one.
void StopListEventsExecutionThread();

// The list's event run for the contact, in the form the list's event delegation installs.
void ExecuteEvent(const CContactListEvent& event, LONG nListId, const CContactBase& contact, const std::vector<_variant_t>* pValues,
                  const COleDateTime& odtEventUtc);
// Makes the lists run their events through ExecuteEvent.
void InstallEventExecutor();

}  // namespace listevents
