// The values of an agent's row in [Statistic_Agent] as the agent entry of a live call and its call give
// them: durations in whole seconds at the end time by the rule of the call's row, the start time that of
// the entry's processing timer, the call id as held (the store writes its absolute value).
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

class CKvCall;
class CKvCallAgent;

struct CStatAgentRow {
    LONG m_nCallId = 0;
    bool m_bInbound = false;
    LONG m_nDialingMode = 0;
    LONG m_nAgentId = 0;
    bool m_bAgentDisconnected = false;
    COleDateTime m_odtStartUTC;
    LONG m_nUTCOffsetAgent = 0;
    LONG m_nUTCOffsetRespondent = 0;
    LONG m_nRingingTime = 0;
    LONG m_nSpeakingTime = 0;
    LONG m_nOnHoldTime = 0;
    LONG m_nClericalTime = 0;
    LONG m_nProcessingTime = 0;
    LONG m_nTaskId = 0;
    SHORT m_nTaskResult = 0;
    SHORT m_nTaskSubResult = 0;
    LONG m_nListId = 0;
    bool m_bDiversionOnBusy = false;
    bool m_bDiversionOnNoAnswer = false;
    bool m_bDiversionOnAgentPaused = false;
    bool m_bOverflowNoMember = false;
    LONG m_nSessionIdAgent = 0;
};

// Served by the live call record (server/telephony/kvcallstatrow.cpp).
CStatAgentRow MakeStatAgentRow(const CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtEnd);
