// A running list whose external data is a list file, on both backends: a contact handed out with its
// dynamic fields as the source holds them now (or with result -1 when they cannot be read), a panel-data
// answer from the same refresh, and an agent's change of a contact written and exported by the worker.
#include <gtest/gtest.h>

#include "infra/sockets/asyncsocketex.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/listcallend.h"
#include "server/lists/listthreads.h"
#include "server/tests/listsourcefixture.h"
#include "server/tests/webanswerssink.h"
#include "tevcmn/propertylist.h"

namespace {

class ListContactUpdatesTest : public CListSourceTest {
protected:
    void SetUp() override
    {
        listthreads::InstallThreadFactory();
        CListSourceTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        AddSurveyForRunningLists();
    }
    void TearDown() override
    {
        if (m_pList) m_pList->StopThreads(true);
        CContactListState::SetThreadFactory(nullptr);
        CListSourceTest::TearDown();
    }

    // Fields 1 (Name) and 3 (Secret) as asked, the list's flags to match; then contacts 1 and 2 from source
    // rows 5 and 6 ("Ann" and "Bob"), the higher id the higher priority, and the list's threads ready.
    void Start(bool bDynamic, bool bExported)
    {
        std::vector<CContactListField> fields = DefaultFields();
        fields[1].SetDynamic(bDynamic);
        fields[1].SetExported(bExported);
        m_pList->SetFields(fields, false);
        m_pList->SetUsingDynamicFields(bDynamic);
        m_pList->SetExportingFields(bExported);
        CTestListDB& db = Open();
        SourceRow(5, "Ann");
        Seed(db, {6}, "Bob");
        Exec(U("UPDATE \"TevList7\" SET \"TevPriority\"=\"TevInterview\""));
        m_pDb.reset();
        ASSERT_TRUE(m_pList->EnsureRequestThreadStarted(true, 60));
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
    }
    int Next(CSmartPtr<CContact>& pContact)
    {
        CContactRequestParams request;
        request.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
        request.nReservationKind = CContactRequestParams::RESERVE_SELECTING;
        return CContactList::RequestNextContact({7}, false, request, pContact);
    }
    // Both threads handle their messages in order: answered, these have handled what came before.
    void Sync()
    {
        ASSERT_EQ(0u, m_pList->SendToRequestThread(listmessages::WM_LISTREQUEST_WAKE, 0, 0, 60));
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    }
    CString Name(int nId) { return CString(Column(nId, "Name").AsText()); }
};

TEST_P(ListContactUpdatesTest, AContactIsHandedOutWithItsDynamicFieldsAsTheSourceHoldsThemNow)
{
    Start(true, false);
    Source(U("UPDATE \"TevListe\" SET \"Name\"='Bob Lee' WHERE \"ExtId\"=6"));
    CSmartPtr<CContact> pContact;
    ASSERT_EQ(SELECT_FOUND, Next(pContact));
    EXPECT_EQ(2, pContact->GetId());
    EXPECT_EQ(U("Bob Lee"), pContact->GetFieldValue(1).GetString());
    Sync();
    EXPECT_EQ(U("Bob Lee"), Name(2)) << "the list keeps the value it handed out";
    EXPECT_TRUE(m_pList->IsSelectingContact(2));

    // The source no longer has the next contact: it is handed out as it stands, with result -1.
    Source(U("DELETE FROM \"TevListe\" WHERE \"ExtId\"=5"));
    ASSERT_EQ(SELECT_DYNAMIC_FIELDS_FAILED, Next(pContact));
    ASSERT_TRUE(pContact.Get());
    EXPECT_EQ(1, pContact->GetId());
    EXPECT_EQ(U("Ann"), pContact->GetFieldValue(1).GetString());
    EXPECT_TRUE(m_pList->IsSelectingContact(1));
}

TEST_P(ListContactUpdatesTest, APanelDataAnswerGivesTheDynamicFieldsAsTheSourceHoldsThemNow)
{
    Start(true, false);
    Source(U("UPDATE \"TevListe\" SET \"Name\"='Ann Lee' WHERE \"ExtId\"=5"));
    ASSERT_TRUE(AddFarmConnection(3));
    CWebAnswersSink sink;
    listwebanswers::Install(&sink);
    ASSERT_TRUE(PostPanelDataRequest(*m_pList, 1, 3, u"Name=&qelContactId="));
    Sync();
    listwebanswers::Install(nullptr);
    CWebConnection::EraseAll();
    CPropertyList expected;
    expected.SetProperty(u"Name", CString(u"Ann Lee"));
    expected.SetProperty(u"qelContactId", static_cast<int32_t>(1));
    EXPECT_EQ(std::vector<std::string>{"3 web1 REPADA 12 7 1 0 " + CAsyncSocketEx::EncodeParameter(expected.GetString()).ToUtf8() + "\r"},
              sink.Lines());
    // The worker wrote the refreshed value into the list.
    EXPECT_EQ(U("Ann Lee"), Name(1));
}

TEST_P(ListContactUpdatesTest, AnAgentsChangeIsWrittenAndItsExportedFieldsGoBackToTheSource)
{
    Start(false, true);
    ASSERT_TRUE(m_pList->IsExportingToExternalData());
    CContact contact;
    ASSERT_TRUE(listcallend::ReadContactForCall(*m_pList, 1, contact));
    contact.SetFieldValue(1, _variant_t(U("Zed")));
    m_pList->PostContactUpdate(contact, false);
    Sync();
    EXPECT_EQ(U("Zed"), Name(1));
    EXPECT_EQ(U("Zed"), SourceText(U("SELECT \"Name\" FROM \"TevListe\" WHERE \"ExtId\"=5")));
    EXPECT_EQ(U("Bob"), SourceText(U("SELECT \"Name\" FROM \"TevListe\" WHERE \"ExtId\"=6")));
}

TEST_P(ListContactUpdatesTest, DynamicFieldsPostedToTheWorkerAreWrittenIntoTheList)
{
    Start(true, false);
    CContact contact;
    ASSERT_TRUE(listcallend::ReadContactForCall(*m_pList, 2, contact));
    contact.SetFieldValue(1, _variant_t(U("Bea")));
    ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_UPDATE_DYNAMIC_FIELDS,
                                          reinterpret_cast<WPARAM>(new CContactCell(new CContact(contact))), 0));
    Sync();
    EXPECT_EQ(U("Bea"), Name(2));
    EXPECT_EQ(U("Ann"), Name(1));
}

QEL_INSTANTIATE_BACKENDS(ListContactUpdatesTest);

}  // namespace
