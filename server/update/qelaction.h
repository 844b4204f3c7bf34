// One undoable administration edit: the version of an object that the next execution restores. Executing
// the action writes that version to the configuration database and its registry and keeps in exchange
// the version it replaced, so the same action serves Undo and Redo alternately.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

class CQelObject;

enum EActionType : SHORT {
    ACTIONTYPE_AGENT = 0,
    ACTIONTYPE_OUTBOUNDGROUP = 1,
    ACTIONTYPE_INBOUNDGROUP = 2,
    ACTIONTYPE_INBOUNDGROUP_MEMBERS = 3,
    ACTIONTYPE_INBOUNDNUMBER = 4,
    ACTIONTYPE_CONTACTLIST = 5,
    ACTIONTYPE_TASK = 6,
    ACTIONTYPE_SKILL = 7,
    ACTIONTYPE_ROUTE = 8,
    ACTIONTYPE_PROJECT = 9,
    ACTIONTYPE_RESTRICTION = 10,
    ACTIONTYPE_EMAILBOX = 12,
    ACTIONTYPE_WEB = 13,
    ACTIONTYPE_GENERALSETTING = 14,
    ACTIONTYPE_BLACKLIST = 15,
    ACTIONTYPE_SLA = 16,
    ACTIONTYPE_PREDEFINEDMESSAGE = 17,
    ACTIONTYPE_CAPIGROUP = 18,
    ACTIONTYPE_CAPIGROUP_MEMBERS = 19,
    ACTIONTYPE_REPORT = 20,
    ACTIONTYPE_CODINGGROUP = 21,
    ACTIONTYPE_CODINGGROUP_MEMBERS = 22,
};

class CQelAction {
public:
    // The action holds the only reference to the object; nValue is the edited object's Id, widened with
    // its sign.
    CQelAction(SHORT nKind, std::shared_ptr<CQelObject> pObject, ULONGLONG nValue);
    CQelAction(SHORT nKind, std::shared_ptr<CQelObject> pObject, const std::vector<ULONGLONG>* pValues);
    virtual ~CQelAction();
    CQelAction(const CQelAction&) = delete;
    CQelAction& operator=(const CQelAction&) = delete;

    SHORT GetKind() const { return m_nKind; }
    CQelObject* GetObject() const { return m_pObject.get(); }
    // 0 for an index the action does not hold.
    ULONGLONG GetValue(size_t nIndex) const { return nIndex < m_arrValues.size() ? m_arrValues[nIndex] : 0; }
    // The exchange of the kind and its follow-up; true when it took place or the kind has none.
    bool Execute();
    bool RefersTo(SHORT nKind, int nId) const;

private:
    template <class T>
    friend struct CActionStep;

    SHORT m_nKind;
    std::shared_ptr<CQelObject> m_pObject;
    std::vector<ULONGLONG> m_arrValues;
};
