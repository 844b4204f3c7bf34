// CCallbackScript: a contact list's (or, in the administration, a task's or project's) callback script,
// ready to run after the normal callback settings were applied to a contact whose call result was
// written back. Scripts name values by placeholders ([Contact.Phone], [Result.CallBackTime], ...); a
// preparation replaces them by VBScript variable names and keeps an engine with the System object, and
// each run puts the declarations of the variables used in front of the script, runs it and applies what
// the script may change to the contact (callbackscriptrun.cpp).
//
// The declaration writers also serve the group event scripts (checked in the administration and sent to
// the interviewer clients), and the placeholder scan serves their check.
//
// An instance belongs to one thread (the list's worker, or the dialog's). Every run is held to the
// engine's own time limit.
#pragma once

#include <memory>
#include <vector>

#include "model/contacts/callbackscriptparameter.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/variant.h"

class CCall;
class CCallbackOptions;
class CCallbackScriptObjectSystem;
class CContactBase;
class CQelObject;
class CScriptEngine;

class CCallbackScript {
public:
    using OwnerPtr = std::shared_ptr<const CQelObject>;

    // Variable groups, in table order; a variable's code is group * 1000 + its index in the group.
    enum EGroup { GROUP_CONTACT = 0, GROUP_LIST_FIELDS = 1, GROUP_CALL_HISTORY = 2, GROUP_FULL_CALL_HISTORY = 3,
                  GROUP_CONFIGURATION = 4, GROUP_RESULT = 5 };

    // Owner by id and object type (10 a contact list, 71 to 73 a task), looked up when needed.
    CCallbackScript(LONG nOwnerId, SHORT nOwnerType);
    // The owner itself (may be empty: no owner).
    explicit CCallbackScript(OwnerPtr pOwner);
    CCallbackScript(const CCallbackScript&) = delete;
    CCallbackScript& operator=(const CCallbackScript&) = delete;
    virtual ~CCallbackScript();

    // Back to unprepared, without engine.
    void SetOwner(LONG nOwnerId, SHORT nOwnerType);
    void SetOwner(OwnerPtr pOwner);
    // The owner given as an object, else the registry's current version of the owner by id and type.
    OwnerPtr GetOwner() const;
    LONG GetOwnerId() const { return m_nOwnerId; }
    SHORT GetOwnerType() const { return m_nOwnerType; }
    bool IsPrepared() const { return m_bPrepared; }

    // The callback options in force for a contact list, task or project; a shared default for any other
    // owner, empty without one.
    static std::shared_ptr<const CCallbackOptions> GetCallbackOptions(const OwnerPtr& pOwner);
    // Prepares the script of the owner's options in force; false (error text untouched) without owner or
    // options.
    bool PrepareFromCallbackOptions(CString& strError);
    // Checks the placeholders, replaces them and creates the engine. A text that fails the check leaves the
    // last preparation's program in place (but unprepared).
    bool Prepare(const CString& strScript, CString& strError);
    // Runs the prepared script for the contact and its calls (oldest first) and applies the variables the
    // script may change. A failed conversion leaves what was applied before it.
    bool Run(CContactBase& contact, const std::vector<CCall>& arrHistory, CString& strError);
    // A contact and one call to try a script on (the administration dialog's test run).
    static void MakeTestData(const OwnerPtr& pOwner, CContactBase& contact, std::vector<CCall>& arrHistory);
    // The comment lines a new script starts from.
    static const CString& GetDefaultScript();

    // ---- Variables and program text (callbackscript.cpp) ---------------------------------------------------
    static void GetParameters(const OwnerPtr& pOwner, std::vector<CCallbackScriptParameter>& arrParameters);
    // The owner's field names with their data-type codes (those of the list fields): a contact list's own
    // fields, a project's parameters (text); nothing for another owner.
    static void GetFieldNames(const OwnerPtr& pOwner, std::vector<CString>& arrNames, std::vector<int>& arrTypes);
    // Every placeholder name is one of the variables (letter case ignored); the error text says which are
    // not, or that a "[" has no "]".
    static bool CheckPlaceholders(const CString& strScript, const OwnerPtr& pOwner, CString& strError);
    // The bracketed names of a script in order of appearance, skipping one-line string literals and
    // apostrophe comments; false, with the 1-based line of the "[", when one has no "]" after it.
    static bool FindPlaceholders(const CString& strScript, std::vector<CString>& arrNames, LONG& nUnclosedLine);
    // The declarations of the variables the last preparation found used, in their order.
    void BuildDeclarations(const CContactBase& contact, const std::vector<CCall>& arrHistory, CString& strDeclarations) const;
    // The program run: "Option Explicit", the declarations, the script.
    static CString BuildProgram(const CString& strDeclarations, const CString& strScript);
    // The text of the engine's last error, its line counted in the author's script: nLinesBefore lines of
    // the program came before the script's first.
    static CString FormatRunError(const CScriptEngine& engine, LONG nLinesBefore);
    const CString& GetScriptText() const { return m_strScript; }
    const std::vector<CString>& GetUsedNames() const { return m_arrUsedNames; }
    const std::vector<int>& GetUsedCodes() const { return m_arrUsedCodes; }
    const std::vector<int>& GetReadBackCodes() const { return m_arrReadBackCodes; }

    // Declaration writers. nIndex -1: "\nDim name\nname = value"; else the array element
    // "\nname(index) = value".
    static CString DeclareLong(LPCTSTR pszName, LONG nIndex, LONG nValue);
    // The text as a VBScript string literal: quotes doubled, line ends and tabs as vbCrLf, vbCr, vbLf and
    // vbTab joined with "&".
    static CString DeclareString(LPCTSTR pszName, LONG nIndex, LPCTSTR pszValue);
    // "dateserial(...) + timeserial(...)"; a null or invalid date declares the scalar without a value and
    // writes no element.
    static CString DeclareDate(LPCTSTR pszName, LONG nIndex, const COleDateTime& odtValue);
    static CString DeclareBool(LPCTSTR pszName, LONG nIndex, bool bValue);
    // Eight decimals with a decimal point.
    static CString DeclareDouble(LPCTSTR pszName, LONG nIndex, double dValue);
    // By the variant's type; Empty and Null declare the scalar without a value, and a type without a
    // script form (currency, decimal, byte, ...) declares nothing.
    static CString DeclareVariant(LPCTSTR pszName, LONG nIndex, const _variant_t& value);

private:
    static CString EscapeString(LPCTSTR pszValue);
    static CString Assignment(LPCTSTR pszName, LONG nIndex, const CString& strValue);
    bool CreateEngine(CString& strError);
    void ReleaseEngine();
    // Applies one read-back variable; false, with the error text, when its value does not convert.
    bool ApplyValue(CContactBase& contact, size_t nReadBack, const _variant_t& value, LONG nZoneBefore,
                    const CString& strZoneNameBefore, const OwnerPtr& pOwner, CString& strError) const;
    // The callback time from the shift the script chose; false without callback options.
    static bool RecomputeCallbackTime(CContactBase& contact, const OwnerPtr& pOwner);

    LONG m_nOwnerId = -1;
    SHORT m_nOwnerType = -1;
    OwnerPtr m_pOwner;
    std::unique_ptr<CScriptEngine> m_pEngine;
    std::unique_ptr<CCallbackScriptObjectSystem> m_pSystem;
    bool m_bPrepared = false;
    CString m_strScript;
    std::vector<CString> m_arrUsedNames;
    std::vector<int> m_arrUsedCodes;
    std::vector<CString> m_arrReadBackNames;
    std::vector<int> m_arrReadBackCodes;
};
