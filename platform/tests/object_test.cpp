/*
 * Checks run-time class information: a small hierarchy is declared with the DECLARE and IMPLEMENT
 * macro pairs, then objects are made through the class records and asked for their kind. Each
 * created object goes straight into a unique_ptr, because the creation calls hand back a raw
 * pointer that the caller must delete. Lookups accept narrow and wide names, and a failed lookup
 * gives null.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/object.h"

namespace {

class CAnimal : public CObject {
    DECLARE_DYNAMIC(CAnimal)
};
IMPLEMENT_DYNAMIC(CAnimal, CObject)

class CDog : public CAnimal {
    DECLARE_DYNCREATE(CDog)
};
IMPLEMENT_DYNCREATE(CDog, CAnimal)

class CPuppy : public CDog {
    DECLARE_DYNCREATE(CPuppy)
};
IMPLEMENT_DYNCREATE(CPuppy, CDog)

class CCat : public CAnimal {
    DECLARE_SERIAL(CCat)
};
IMPLEMENT_SERIAL(CCat, CAnimal, 1)

TEST(CObjectTest, CreatesByNameAndChecksKinds)
{
    std::unique_ptr<CObject> pPuppy(CRuntimeClass::CreateObject("CPuppy"));
    ASSERT_NE(pPuppy, nullptr);
    EXPECT_STREQ(pPuppy->GetRuntimeClass()->m_lpszClassName, "CPuppy");
    EXPECT_NE(dynamic_cast<CPuppy*>(pPuppy.get()), nullptr);

    // IsKindOf is true for the object's own class and for its bases up to CObject; CCat only
    // shares the base CAnimal with CPuppy, so it gives false.
    struct Row {
        const CRuntimeClass* pClass;
        bool bKind;
    } const rows[] = {
        {RUNTIME_CLASS(CPuppy), true}, {RUNTIME_CLASS(CDog), true}, {RUNTIME_CLASS(CAnimal), true},
        {RUNTIME_CLASS(CObject), true}, {RUNTIME_CLASS(CCat), false},
    };
    for (const Row& row : rows) EXPECT_EQ(pPuppy->IsKindOf(row.pClass), row.bKind) << row.pClass->m_lpszClassName;

    std::unique_ptr<CObject> pDog(CRuntimeClass::CreateObject(u"CDog"));  // wide name
    ASSERT_NE(pDog, nullptr);
    EXPECT_TRUE(pDog->IsKindOf(RUNTIME_CLASS(CAnimal)));
    EXPECT_FALSE(pDog->IsKindOf(RUNTIME_CLASS(CPuppy)));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CPuppy, pDog.get()), nullptr);
}

TEST(CObjectTest, RegistryLookupAndSchema)
{
    EXPECT_EQ(CRuntimeClass::FromName("CDog"), RUNTIME_CLASS(CDog));
    EXPECT_EQ(CRuntimeClass::FromName(u"CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CAnimal"), RUNTIME_CLASS(CAnimal));
    EXPECT_EQ(CRuntimeClass::FromName("cdog"), nullptr);   // names are case-sensitive
    // A name with a character outside ASCII is simply not found.
    EXPECT_EQ(CRuntimeClass::FromName(u"CD\u00f6g"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CAnimal"), nullptr);  // no factory
    EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);

    // Creation here goes through the class record itself, without a search by name.
    std::unique_ptr<CObject> pCat(RUNTIME_CLASS(CCat)->CreateObject());
    ASSERT_NE(pCat, nullptr);
    EXPECT_TRUE(pCat->IsSerializable());
    EXPECT_EQ(pCat->GetRuntimeClass()->m_wSchema, 1u);
    EXPECT_EQ(RUNTIME_CLASS(CCat)->m_pBaseClass, RUNTIME_CLASS(CAnimal));
    std::unique_ptr<CObject> pDog(new CDog);
    EXPECT_FALSE(pDog->IsSerializable());
}

}  // namespace
