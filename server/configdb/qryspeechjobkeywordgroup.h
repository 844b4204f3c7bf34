// CQrySpeechJobKeywordGroup: the binding of [dbo].[SpeechJobKeyWordGroup]: the keyword groups a speech job looks for.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobKeywordGroup : public CConfigBinding {
public:
    explicit CQrySpeechJobKeywordGroup(CDatabase* pDatabase);
    ~CQrySpeechJobKeywordGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechKeyWordGroupID = 0;
    LONG m_SpeechJobID = 0;
};
