// The mail channel of a list on both backends: which contacts are due for the invitation and a reminder
// (mail history of the current cycle, soft-bounce retry delays, failed and hard-bounced mails, web results,
// categories, test mails, held contacts), the counts per category, and the records of sent, bounced, read
// and answered mails with the reads the mode-switch job makes.
#include <gtest/gtest.h>

#include <set>

#include "model/contacts/contact.h"
#include "model/lists/mailingoptions.h"
#include "platform/timeutil.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listmailingtest {

namespace {

CContactCategory Cat(int n)
{
    CContactCategory c;
    const BYTE b = static_cast<BYTE>(n);
    c.SetBytes(&b, 1);
    return c;
}

class ListMailingTest : public CListDbTest {
protected:
    // Fields 0 ExtId, 1 Name, 2 Phone, 3 Secret (encrypted), 4 Mail (e-mail address).
    std::vector<CContactListField> Fields() const override
    {
        std::vector<CContactListField> fields = DefaultFields();
        fields.push_back(Field("Mail", 10, 80, 3));
        return fields;
    }
    CTestListDB& OpenMail()
    {
        CMailingOptions options = m_pList->GetMailingOptions();
        options.SetBounceRetryDelays({24, 48});
        m_pList->SetMailingOptions(options);
        CTestListDB& db = Open();
        bool bChanged = false;
        EXPECT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
        Exec(U("DELETE FROM \"TevEmail7\""));
        return db;
    }
    CString Bytes(int n) const
    {
        CString str;
        str.Format(m_bPg ? u"'\\x%02x'::bytea" : u"X'%02x'", n);
        return str;
    }
    CString Time(double dHoursAgo) const { return U("'") + CTimeTools::Format(Now() - COleDateTimeSpan(dHoursAgo / 24)) + u"'"; }
    static COleDateTime Now() { return CTimeTools::GetCurrentTimeUTC(); }
    // A contact in quota category 1 unless told otherwise; mode NULL.
    void Contact(int nId, const char* pszExtra = "", int nCategory = 1)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Phone\",\"Mail\",\"TevOrderPriority\",\"TevQuotaCategory\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u",'55500" + Num(nId) + u"','c" + Num(nId) + u"@example.org'," + Num(100 - nId) + u"," + Bytes(nCategory) + u")");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    // A mail row; recover is a SQL time or NULL.
    void Mail(int nId, int nType, int nState, double dHoursAgo, const CString& strRecover = U("NULL"))
    {
        Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\",\"TevLastRecoverUTC\") VALUES (") +
             Num(nId) + u"," + Num(nType) + u"," + Num(nState) + u"," + Time(dHoursAgo) + u"," + strRecover + u")");
    }
    // Every contact the selection would hand out one after the other, each held once chosen.
    std::set<LONG> Due(int nType, bool bTest = false, const std::vector<CContactCategory>& cats = {Cat(1)},
                       bool bTelephony = false, const CString* pResults = nullptr)
    {
        std::set<LONG> ids;
        std::vector<LONG> held;
        CContact contact;
        while (m_pDb->GetContactForEmail(&cats, nType, COleDateTimeSpan(1, 0, 0, 0), bTelephony, pResults, contact, bTest, Now(), held)) {
            if (!ids.insert(contact.GetId()).second) break;
            held.push_back(contact.GetId());
        }
        return ids;
    }
    CString Scalar(const CString& strSql)
    {
        const CDbValue v = Value(strSql);
        return v.IsNull() ? U("NULL") : CString(v.AsText());
    }
    CTestClock m_clock{2026, 3, 10, 12, 0, 0};
};

TEST_P(ListMailingTest, InvitationFollowsTheCurrentCycleBouncesAndResults)
{
    CTestListDB& db = OpenMail();
    Contact(1);                                                  // never mailed
    Contact(2);  Mail(2, 0, 0, 30);                              // invited
    Contact(3);  Mail(3, 0, 2, 5);                               // failed to send: due again
    Contact(4);  Mail(4, 0, 5, 5);                               // hard bounce: never again in this cycle
    Contact(5);  Mail(5, 0, 6, 10);                              // soft bounce 10 h ago: waits 24 h
    Contact(6, "\"TevLastRecoverUTC\"='2026-03-01 00:00:00'");   // a mail of the cycle before
    Mail(6, 0, 0, 300, U("NULL"));
    Contact(7, "\"TevLastWebResult\"=1002,\"TevLastWebResponseUTC\"='2026-03-09 00:00:00'");
    Contact(8, "\"TevLastWebResult\"=1001,\"TevLastWebResponseUTC\"='2026-03-09 00:00:00'");  // abandoned: still due
    Contact(9, "\"TevMode\"=1");                                 // telephony
    Contact(10, "", 2);                                          // another category
    Contact(11, "\"TevDoNotMailListId\"=3");
    Contact(12, "\"TevPriority\"=0");
    EXPECT_EQ((std::set<LONG>{1, 3, 6, 8}), Due(0));
    EXPECT_EQ((std::set<LONG>{1, 3, 6, 8, 10}), Due(0, false, {Cat(1), Cat(2)}));
    // Without categories none qualifies; a test mail ignores categories, history and web results.
    CContact contact;
    EXPECT_FALSE(db.GetContactForEmail(nullptr, 0, COleDateTimeSpan(), false, nullptr, contact, false, Now()));
    EXPECT_EQ((std::set<LONG>{1, 2, 3, 4, 5, 6, 7, 8, 10}), Due(0, true, {}));

    // Telephony contacts are included when asked, narrowed by their last result; pieces that are no number
    // never reach the statement.
    const CString strOther(u"4000,x);DROP TABLE \"TevList7\";--");
    EXPECT_EQ(1U, Due(0, false, {Cat(1)}, true).count(9));
    EXPECT_EQ(0U, Due(0, false, {Cat(1)}, true, &strOther).count(9));
    EXPECT_EQ(U("1"), Scalar(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\"=9")));

    // The contact is read with its fields.
    Exec(U("DELETE FROM \"TevList7\" WHERE \"TevInterview\"<>1"));
    CContact again;
    ASSERT_TRUE(db.GetContactForEmail(nullptr, 0, COleDateTimeSpan(), false, nullptr, again, true, Now()));
    EXPECT_EQ(U("c1@example.org"), again.GetFieldValue(4).GetString());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListMailingTest, SoftBouncesWaitTheRetryDelayOfTheirCount)
{
    OpenMail();
    Contact(1);  Mail(1, 0, 6, 10);
    EXPECT_TRUE(Due(0).empty());
    m_clock.Advance(15 * 3600 * 1000U);  // 25 hours after the sending
    EXPECT_EQ((std::set<LONG>{1}), Due(0));
    // The new invitation bounces too: the row of the cycle moves on, the 24 hours count again.
    Exec(U("UPDATE \"TevEmail7\" SET \"TevTimeUTC\"=") + Time(1) + U(" WHERE \"TevInterview\"=1"));
    EXPECT_TRUE(Due(0).empty());

    // Soft bounces in two cycles: 48 hours after the earlier one; in three cycles: never.
    Contact(2, "\"TevLastRecoverUTC\"='2026-03-05 00:00:00'");
    Mail(2, 0, 6, 40);
    Mail(2, 0, 6, 30, U("'2026-03-05 00:00:00'"));
    EXPECT_TRUE(Due(0).count(2) == 0);
    m_clock.Advance(9 * 3600 * 1000U);
    EXPECT_TRUE(Due(0).count(2) == 1);
    Contact(3, "\"TevLastRecoverUTC\"='2026-03-06 00:00:00'");
    Mail(3, 0, 6, 400);
    Mail(3, 0, 6, 300, U("'2026-03-05 00:00:00'"));
    Mail(3, 0, 6, 200, U("'2026-03-06 00:00:00'"));
    m_clock.AdvanceNs(1000LL * 3600 * 1000000000LL);
    EXPECT_TRUE(Due(0).count(3) == 0);
}

TEST_P(ListMailingTest, ReminderFollowsTheSentMailBeforeItAfterTheDelay)
{
    OpenMail();
    for (int n = 1; n <= 6; ++n) Contact(n, "\"TevMode\"=2");
    Mail(1, 0, 0, 50);  Mail(1, 1, 0, 30);   // reminder 1 sent 30 h ago: due for reminder 2
    Mail(2, 0, 0, 50);  Mail(2, 1, 0, 10);   // too recent
    Mail(3, 0, 0, 50);  Mail(3, 1, 2, 30);   // reminder 1 failed
    Mail(4, 0, 0, 50);  Mail(4, 1, 0, 30);  Mail(4, 2, 0, 1);  // has reminder 2
    Mail(5, 0, 0, 50);  Mail(5, 1, 0, 30);  Mail(5, 2, 2, 1);  // reminder 2 failed: due again
    Mail(6, 0, 0, 50);  Mail(6, 1, 0, 30, U("'2026-03-01 00:00:00'"));  // reminder 1 of another cycle
    EXPECT_EQ((std::set<LONG>{1, 5}), Due(2));
    // Reminder 1: a failed one is due again, and so is one recorded in another cycle.
    EXPECT_EQ((std::set<LONG>{3, 6}), Due(1));
}

TEST_P(ListMailingTest, CategorySizesCountTheContactsStillToMail)
{
    CTestListDB& db = OpenMail();
    Contact(1);
    Contact(2, "", 2);
    Contact(3, "", 2);
    Contact(4);  Mail(4, 0, 0, 50);
    Contact(5, "\"Mail\"=NULL");               // no address
    Contact(6, "\"TevLastWebResult\"=0");      // completed
    Contact(7, "\"TevMode\"=1");
    std::map<CContactCategory, LONG> sizes;
    ASSERT_TRUE(db.GetQuotaCategorySizeMailing(0, COleDateTimeSpan(1, 0, 0, 0), false, {}, sizes));
    EXPECT_EQ((std::map<CContactCategory, LONG>{{Cat(1), 1}, {Cat(2), 2}}), sizes);

    // Reminder 1: web mode and an invitation sent over the delay ago.
    Exec(U("UPDATE \"TevList7\" SET \"TevMode\"=2 WHERE \"TevInterview\" IN (1,4)"));
    Mail(1, 0, 0, 2);
    ASSERT_TRUE(db.GetQuotaCategorySizeMailing(1, COleDateTimeSpan(1, 0, 0, 0), false, {}, sizes));
    EXPECT_EQ((std::map<CContactCategory, LONG>{{Cat(1), 1}}), sizes);
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListMailingTest, SentBouncedReadAndAnsweredMailsAreRecorded)
{
    CTestListDB& db = OpenMail();
    Contact(1);
    Contact(2, "\"TevMode\"=1");
    CContact contact;
    ASSERT_TRUE(db.GetContact(1, contact));
    const COleDateTime odtSent = Now();
    ASSERT_TRUE(db.UpdateContactEmailInfo(contact, 0, odtSent, 0));
    EXPECT_EQ(U("2"), ColumnText(1, "TevMode"));
    EXPECT_EQ(U("c1@example.org"), Scalar(U("SELECT \"TevEmail\" FROM \"TevEmail7\" WHERE \"TevInterview\"=1")));
    // The same type again rewrites the row of the cycle.
    ASSERT_TRUE(db.UpdateContactEmailInfo(contact, 0, odtSent + COleDateTimeSpan(0, 1, 0, 0), 6));
    EXPECT_EQ(U("1"), Scalar(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevInterview\"=1")));
    EXPECT_EQ(U("6"), Scalar(U("SELECT \"TevState\" FROM \"TevEmail7\" WHERE \"TevInterview\"=1")));
    // A telephony contact keeps its mode.
    ASSERT_TRUE(db.GetContact(2, contact));
    ASSERT_TRUE(db.UpdateContactEmailInfo(contact, 0, odtSent, 0));
    EXPECT_EQ(U("1"), ColumnText(2, "TevMode"));

    // Only the latest mail of the type bounces; none of the type: a report and false.
    Mail(2, 1, 0, 20);
    Mail(2, 1, 0, 10, U("'2026-03-01 00:00:00'"));
    ASSERT_TRUE(db.SetEmailBounced(2, 1, true));
    EXPECT_EQ(U("0,5"), Scalar(U("SELECT ") + (m_bPg ? U("string_agg(\"TevState\"::text,',' ORDER BY \"TevTimeUTC\")")
                                                    : U("group_concat(\"TevState\",',')")) +
                              U(" FROM (SELECT * FROM \"TevEmail7\" WHERE \"TevInterview\"=2 AND \"TevType\"=1 ORDER BY \"TevTimeUTC\") s"))
                            );
    EXPECT_FALSE(db.SetEmailBounced(2, 4, false));
    EXPECT_NE(-1, db.m_strErrors.Find(u"Could not set mail status to bounced for list List 7 (ID 7), contact ID 2."));
    db.m_strErrors.Empty();

    // Read twice: 2; a read of no mail is logged and changes nothing.
    db.UpdateContactMailRead(2, 0, Now());
    db.UpdateContactMailRead(2, 0, Now());
    EXPECT_EQ(U("2"), Scalar(U("SELECT \"ReadCount\" FROM \"TevEmail7\" WHERE \"TevInterview\"=2 AND \"TevType\"=0")));
    db.UpdateContactMailRead(2, 9, Now());
    EXPECT_EQ(1U, m_log.CountContaining(u"Could not set email read: Email could not be found. List: 7, Contact: 2, Email: 9."));

    // A response over channel 1 changes nothing; over the web it marks the latest mail read and answered.
    db.UpdateContactLastResponse(40, 1, 1, 5, Now(), 3600);
    EXPECT_EQ(U("NULL"), ColumnText(1, "TevLastWebResult"));
    db.UpdateContactLastResponse(40, 1, 2, 1001, Now(), 3600);
    EXPECT_EQ(U("1001"), ColumnText(1, "TevLastWebResult"));
    EXPECT_EQ(U("3600"), ColumnText(1, "TevLastWebResponseUTCOffsetRespondent"));
    EXPECT_EQ(U("1"), ColumnText(1, "ReadCount", "TevEmail7"));
    EXPECT_EQ(U("1001"), ColumnText(1, "LastResult", "TevEmail7"));
    // No result given: the stored one stays.
    db.UpdateContactLastResponse(40, 1, 2, static_cast<SHORT>(0x8000), Now(), 0);
    EXPECT_EQ(U("1001"), ColumnText(1, "TevLastWebResult"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListMailingTest, CountsLastTypesAndTheModeSwitchReads)
{
    CTestListDB& db = OpenMail();
    Contact(1);  Mail(1, 0, 0, 50);  Mail(1, 1, 0, 40);
    Contact(2, "\"TevLastRecoverUTC\"='2026-03-01 00:00:00'");  Mail(2, 0, 0, 60);  // another cycle
    Contact(3);  Mail(3, 0, 3, 5);  Mail(3, 1, 3, 4);
    Contact(4, "\"TevMode\"=2,\"TevLastWebResult\"=1001,\"TevLastWebResponseUTC\"='2026-03-09 00:00:00'");
    Contact(5, "\"TevMode\"=2,\"TevLastWebResult\"=1001,\"TevLastWebResponseUTC\"='2026-03-10 11:00:00'");
    EXPECT_EQ(1, db.GetCountContactsMailed(0));
    EXPECT_EQ(1, db.GetCountContactsMailed(1));
    EXPECT_EQ(1, db.GetLastMailTypeForContact(1));
    EXPECT_EQ(-1, db.GetLastMailTypeForContact(3));

    db.ResetNumbersWhichFailedDynamicFilter(1, 1);
    EXPECT_EQ(U("0"), Scalar(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevInterview\"=3 AND \"TevType\"=1")));
    EXPECT_EQ(U("1"), Scalar(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevInterview\"=3 AND \"TevType\"=0")));
    db.ResetNumbersWhichFailedDynamicFilter(0, 1);
    EXPECT_EQ(U("0"), Scalar(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevInterview\"=3")));

    const COleDateTime odtBefore = Now() - COleDateTimeSpan(0, 12, 0, 0);
    std::vector<LONG> ids;
    ASSERT_TRUE(db.GetAbandonedWebContacts(odtBefore, ids));
    EXPECT_EQ(std::vector<LONG>{4}, ids);
    ids.clear();
    // Contact 1's highest sent type got no answer; contact 2's did.
    Exec(U("UPDATE \"TevEmail7\" SET \"LastResponseTimeUTC\"=") + Time(1) + U(" WHERE \"TevInterview\"=2"));
    ASSERT_TRUE(db.GetMailedContactsNoReply(odtBefore, ids));
    EXPECT_EQ(std::vector<LONG>{1}, ids);
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListMailingTest);

}  // namespace listmailingtest
