// What a contact search hands between the list database object (CContactListDB, which derives from these
// types) and the condition trees that clients build: result codes, the search context and the criteria.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "model/core/smartptr.h"
#include "platform/cstring.h"

class CBoundStatement;
class CContact;
class CContactListDB;

class CContactListFindTypes {
public:
    enum EFindResult : int {
        findOk = 0,
        findRowsDropped = 1,             // success, but a condition on an encrypted field dropped a row
        findListUnknown = 103,
        findNoAppointmentSettings = 104,
        findDatabaseError = 106,         // also: no connection
        findBadValue = 114,              // a value that does not parse as the field's type, or a type not compared
        findBadComparison = 115,
        findUnknownField = 301,
    };
    using CContactArray = std::vector<CSmartPtr<CContact>>;
    // A condition on an encrypted field, checked after decryption.
    struct SEncryptedCondition {
        CString strValue;
        int nCond = 0;
        bool bExpectHolds = true;
    };
    // The search context of one pass.
    struct SFindContext {
        // The options object's root group operator (0 AND, 1 OR, 2 NOT); -1 without one.
        int nRootOperator = -1;
        LONG nListId = 0;
        CContactListDB* pDb = nullptr;
        CString strQuotaOverride;
        // By field name, the first condition of each field.
        std::map<CString, SEncryptedCondition> encrypted;
        CString strText;
    };
    // The criteria of a search as a tree of conditions (findcontactconditions.h builds it): writes the whole
    // condition over the search's derived table with its values bound through st, sets the root operator in
    // the context, and may add encrypted-field conditions; 0, or an error code (114 for an empty group).
    class IFindCriteria {
    public:
        virtual ~IFindCriteria() = default;
        virtual int BuildCondition(CString& strWhere, SFindContext& context, CBoundStatement& st) const = 0;
    };
    using CFindContactOptionsPtr = std::shared_ptr<const IFindCriteria>;
};
