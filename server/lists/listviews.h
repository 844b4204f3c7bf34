// CContactListDBView: the views of one contact-list database over all its lists, for reporting across
// lists: TevLists_NoDerivation (a contact with every derived number as a column of its own), TevLists (the
// number the contact's derivation dials, with the trigger UpdateViewTevLists that writes an update of the
// view back into the list tables), TevCalls and TevEmails; one UNION ALL branch per list. Each view is
// headed by the program's version and the ids of the lists it covers; the header of TevCalls says whether
// anything has to be done.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/ado/adoconnection.h"
#include "platform/cstring.h"

class CContactList;
class CContactListBase;
class CDbDialect;

class CContactListDBView {
public:
    // Field kinds of GetFieldColumn: a role (2 telephone, 3 e-mail, 4 caller id) or a derived number.
    static constexpr int KIND_DERIVED = 5;

    // The connection stays open: it belongs to the caller.
    explicit CContactListDBView(std::shared_ptr<CADOConnection> pConnection);
    virtual ~CContactListDBView() = default;

    // The four views and the trigger made current for the lists; true when nothing had to be done or
    // every step succeeded. Database errors of the header read pass to the caller.
    bool VerifyViews(const std::vector<LONG>& arrListIds);
    // Empty when the view is not there.
    CString GetViewDefinition(const CString& strView);
    bool ViewExists(const CString& strView);
    // The header's version agrees with the program's in its first three numbers.
    bool IsSameVersion(const CString& strDefinition) const;
    // Every requested id is among the header's, which are given back.
    static bool ContainsLists(const CString& strDefinition, const std::vector<LONG>& arrRequested, std::vector<LONG>& arrParsed);
    bool VerifyViewListsNoDerivation();
    bool VerifyViewLists();
    bool VerifyViewCalls();
    bool VerifyViewEmails();
    bool DropView(const CString& strView);
    // The field's column in a branch, "NULL" when the list has none; a derived number takes its position.
    static CString GetFieldColumn(const CContactListBase& list, int nKind, int nPosition = -1);

    // The program's version the header names (the running program's unless a test gives another).
    void SetProgramVersion(const CString& strVersion) { m_strVersion = strVersion; }
    const CString& GetHeader() const { return m_strHeader; }
    const std::vector<LONG>& GetIncludedIds() const { return m_arrIncluded; }

private:
    const CDbDialect& Dialect() const;
    // The view's statement: the header, the branches joined by UNION ALL; the view is made anew.
    bool WriteView(const CString& strView, const std::vector<CString>& arrBranches);
    // A step over the included lists: the branch of each (empty: none), the view written, errors logged.
    bool BuildView(const CString& strView, const std::function<CString(LONG nId, const CContactList* pList, LONG nOffset)>& fnBranch);
    bool VerifyTrigger();
    void LogError(const CString& strFormat, const CString& strArgument, const _com_error& e);

    std::shared_ptr<CADOConnection> m_pConnection;
    std::vector<LONG> m_arrRequested;
    CString m_strHeader;
    std::vector<LONG> m_arrIncluded;
    LONG m_nDerivationWidth = 0;
    CString m_strVersion;
};
