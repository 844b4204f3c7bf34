// Objects that entry points and projects refer to, put into their registries by the tests: routes, skills
// with their defaults and survey tasks, each named after its Id.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/taskstate.h"

namespace reffixture {

template <class T>
std::shared_ptr<T> Named(LONG nId, const char16_t* pszKind, bool bDeleted)
{
    auto pObject = std::make_shared<T>();
    pObject->SetId(nId);
    CString strName;
    strName.Format(u"%s %ld", pszKind, nId);
    pObject->SetName(strName);
    pObject->SetDeleted(bDeleted);
    return pObject;
}

inline void AddRoute(LONG nId, bool bDeleted)
{
    EXPECT_TRUE(CRoute::Add(Named<CRoute>(nId, u"Route", bDeleted), true));
}

inline void AddSkill(LONG nId, SHORT nMinimum, SHORT nWeight, bool bDynamic = false, bool bDeleted = false)
{
    auto pSkill = Named<CSkill>(nId, u"Skill", bDeleted);
    pSkill->SetDefaultMinimum(nMinimum);
    pSkill->SetDefaultWeight(nWeight);
    pSkill->SetDynamic(bDynamic);
    EXPECT_TRUE(CSkill::Add(pSkill, true));
}

// The fields go into the stored task's run-time state, where the task's field list lives.
inline void AddSurveyTask(LONG nId, bool bDeleted, const std::vector<CString>& vecFieldNames = {})
{
    auto pTask = Named<CSurveyTask>(nId, u"Task", bDeleted);
    EXPECT_TRUE(CSurveyTask::Add(pTask, true));
    if (vecFieldNames.empty()) return;
    auto pFields = std::make_shared<CTaskFieldArray>();
    for (const CString& strName : vecFieldNames) {
        auto pField = std::make_shared<CTaskField>();
        pField->m_strName = strName;
        pFields->Add(pField);
    }
    const std::shared_ptr<const CTask> pStored = CTasks::GetObject(nId);
    ASSERT_TRUE(pStored && pStored->GetTaskState());
    pStored->GetTaskState()->SetFields(pFields);
}

}  // namespace reffixture
