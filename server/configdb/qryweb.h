// CQryWeb: the binding of [WebBoxes]: the web boxes with their chat and call-me channels.
#pragma once

#include "server/configdb/configbinding.h"

// Holds one web box at a time, with a Chat and a CallMe member for each channel setting; take care
// to read both from the same channel.
class CQryWeb : public CConfigBinding {
public:
    explicit CQryWeb(CDatabase* pDatabase);
    ~CQryWeb() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_WebBoxID = 0;
    CString m_WebBoxName;
    CString m_Description;
    CString m_Subject;
    LONG m_ChatRouteID = 0;
    LONG m_CallMeRouteID = 0;
    LONG m_ChatPriority = 0;
    LONG m_CallMePriority = 0;
    CString m_ChatSkillWeights;
    CString m_CallMeSkillWeights;
    CString m_ChatSkillMinimums;
    CString m_CallMeSkillMinimums;
    LONG m_ChatScriptID = 0;
    LONG m_CallMeScriptID = 0;
    LONG m_ChatMaxOverflowDepth = 0;
    LONG m_CallMeMaxOverflowDepth = 0;
    // Nothing in this class filters on this flag, so callers that want just the live boxes must
    // test it.
    BOOL m_Deleted = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    LONG m_CallBackListID = 0;
};
