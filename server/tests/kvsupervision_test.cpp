// The telephony server's events for one person, its listen-in and recording reports, its survey queries,
// call-me requests and alarms, sent by the stand-in telephony server; and the commands of supervision,
// recording, predictive dialling and the TSP link as the stand-in receives them.
#include <gtest/gtest.h>

#include <fstream>

#include "model/contacts/contact.h"
#include "server/telephony/kvsocket.h"
#include "server/telephony/vocatralink.h"
#include "server/tests/vocatralinktest.h"
#include "tevcmn/crc32.h"

namespace {

using Strings = std::vector<std::string>;

struct CEventCase {
    std::string strLine;
    Strings arrEvents;
};

class KvSupervisionTest : public KvEventsTest {
protected:
    // Sends the lines one at a time and compares just the events added since, because the host's
    // list keeps growing over the test. An empty expectation therefore means that the line must
    // cause no event. The comparison relies on SendAll returning after the line has been handled.
    void Expect(const std::vector<CEventCase>& arrCases)
    {
        for (const CEventCase& c : arrCases) {
            const size_t nBefore = m_host.Events().size();
            SendAll({c.strLine});
            const Strings arrEvents = m_host.Events();
            EXPECT_EQ(Strings(arrEvents.begin() + static_cast<std::ptrdiff_t>(nBefore), arrEvents.end()), c.arrEvents)
                << c.strLine;
        }
    }
};

}  // namespace

// The person's id picks the connection and is dropped from the relayed line: "CONADD 9 12 4711 1"
// reaches agent 12 as "CONADD 9 4711 1". Some words lose the call id too, as ONHOLD does, and
// CALLOU goes on as BLITRA, but not with result 0.
TEST_F(KvSupervisionTest, EventsForOnePersonReachThatPersonsConnection)
{
    Expect({
        {"ONHOLD 4711 12 3", {"RelayToAgent 12 ONHOLD 3<cr>"}},
        {"TAKBAC 4711 12 0", {"RelayToAgent 12 TAKBAC 0<cr>"}},
        {"NEXCAL 12 1", {"RelayToAgent 12 NEXCAL 1<cr>"}},
        {"TAKCAL 4711 12 2", {"RelayToAgent 12 TAKCAL 2<cr>"}},
        {"REQMAN 12 5", {"RelayToAgent 12 REQMAN 5<cr>"}},
        {"CONADD 9 12 4711 1", {"RelayToAgent 12 CONADD 9 4711 1<cr>"}},
        {"QRESTA 4711 8 12 0", {"RelayToAgent 12 QRESTA 4711 8 0<cr>"}},
        {"QREEND 4711 8 12 1", {"RelayToAgent 12 QREEND 4711 8 1<cr>"}},
        {"PLSSTA 4711 8 12 0", {"RelayToAgent 12 PLSSTA 4711 8 0<cr>"}},
        {"PLSEND 4711 8 12 2", {"RelayToAgent 12 PLSEND 4711 8 2<cr>"}},
        {"BLITRA 12 4711 0", {"RelayToAgent 12 BLITRA 4711 0<cr>"}},
        {"CALLOU 4711 12 0", {}},
        {"CALLOU 4711 12 7", {"RelayToAgent 12 BLITRA 4711 7<cr>"}},
        // The client's text goes on as one parameter; the console's as it came.
        {"CATDIA 12 a\fb", {"RelayToAgent 12 CATDIA a\fb<cr>"}},
        {"SUPDIA 20 a\fb", {"RelayToSupervisor 20 SUPDIA a b<cr> 1"}},
        {"LISPAR 1 4711 20 1 0", {"RelayToSupervisor 20 LISPAR 1 4711 1 0<cr> 0"}},
        {"LISPRI 1 4711 20 0 0", {"RelayToSupervisor 20 LISPRI 1 4711 0 0<cr> 0"}},
        {"LISSTO 1 4711 20 x", {"RelayToSupervisor 20 LISSTO 1 4711 x<cr> 0"}},
        // The administration window: only the state of its own request, and no stop line.
        {"LISPAR 1 4711 -3 1 0", {"SetListenInDialogState 0 1"}},
        {"LISPRI 1 4711 -3 1 2", {}},
        {"LISSTO 1 4711 -3 x", {}},
        {"STAKIN 12 30 77 4711", {"StartAgentKeyIn 12 30 77 4711"}},
        {"STAKIN 99 30 77 4711", {"StartAgentKeyIn 99 30 77 4711"}},
    });
    // Nobody took the key-in of the unknown agent: the telephony server stops it, call id first.
    EXPECT_EQ(Sent("STOKIN"), Strings{"STOKIN 4711 99"});
}

// The supervisor id decides the path. For supervisor 20 the state is turned into a result code, so
// state 2 arrives as 101; the first value of the event is 0 for LISTIN and 1 for LISAGE. For -3
// the state drives the administration window instead: 0 opens the dialog, -1 hides it, 12 shows a
// message.
TEST_F(KvSupervisionTest, ListenInResultsGoToThePartyThatAsked)
{
    Expect({
        {"LISTIN 4711 12 0 20 5 0", {"OnListenInResult 0 20 5 4711 12 0 0"}},
        {"LISTIN 4711 12 0 20 5 2", {"OnListenInResult 0 20 5 4711 12 0 101"}},
        {"LISAGE 4711 12 0 20 5 10", {"OnListenInResult 1 20 5 4711 12 0 122"}},
        {"LISAGE 4711 12 0 20 5 -1", {"OnListenInResult 1 20 5 4711 12 0 714"}},
        {"LISTIN 4711 12 3 -3 5 0", {"OpenListenInDialog 12 3"}},
        {"LISTIN 4711 12 3 -3 5 1", {}},
        {"LISTIN 4711 12 3 -3 5 -1", {"HideListenInDialog"}},
        {"LISTIN 4711 12 3 -3 5 12", {"ShowAdministrationMessage text 62832 1"}},
        // The host's texts carry no placeholder, so the state's text does not show.
        {"LISTIN 4711 12 3 -3 5 8", {"ShowAdministrationMessage text 62493 1"}},
        {"LISAGE 4711 12 3 -3 5 13", {"ShowAdministrationMessage text 62828 1"}},
        {"LISTIN 4711 12 3 -3 5 13", {}},
    });
    // States 1 and 13 both give no event for LISTIN, yet just one line counts as refused. Silence
    // alone does not mean that a line was invalid.
    EXPECT_EQ(TraceCount("text 61417 (LISTIN, 1)"), 1u);

    // Pairs of state and expected code. States without a code of their own fall back to 101, as 40
    // does here.
    const std::pair<int, int> listen[] = {{0, 0}, {1, 701}, {2, 101}, {3, 703}, {6, 101}, {9, 701}, {11, 101},
                                          {16, 706}, {31, 713}, {-1, 714}, {40, 101}};
    for (const auto& [nState, nCode] : listen) EXPECT_EQ(CKvSocket::MapListenInState(nState), nCode) << nState;
    // The same number can mean something else for recordings, so the two mappings must not be
    // swapped: 0 gives 700 instead of 0, and 9 gives 114 instead of 701.
    const std::pair<int, int> record[] = {{0, 700}, {7, 707}, {8, 103}, {9, 114}, {10, 714}, {-1, 714},
                                          {11, 101}, {12, 709}, {15, 712}, {16, 101}};
    for (const auto& [nState, nCode] : record) EXPECT_EQ(CKvSocket::MapRecordListenState(nState), nCode) << nState;
}

TEST_F(KvSupervisionTest, RecordingReportsAreTakenAndStored)
{
    // A mono 8 kHz WAV file with one sample frame.
    const std::string strPath = m_dir.Dir() + "/rec1.wav";
    {
        // The inner block closes the file, so its bytes are on disk before RECEND makes the server
        // read it.
        std::ofstream file(strPath, std::ios::binary);
        const unsigned char header[] = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                        16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0,
                                        'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 2};
        // 46 bytes in all. The RIFF size is 38, the total less its first 8 bytes; the rate bytes
        // 0x40 0x1f are 8000, and 0x80 0x3e are 16000 bytes a second, at 2 bytes a frame.
        file.write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    // RECEND needs an eight-digit date and a file that exists. RECANN queues two annotations when
    // its fifth parameter is 10 and none when it is 9.
    Expect({
        {"RECLIS 0 55 20 8", {"OnRecordListenResult 20 55 103"}},
        {"RECCAL 4711 0 12 20 3", {"OnRecordCallResult 4711 12 20 3"}},
        {"RECEND 4711 12 " + strPath + " 20261219 081500 4 12 0800", {"OnRecordingEnded 4711 12 " + strPath +
                                                                          " 2026-12-19 08:15:00 4 12 0800 1"}},
        {"RECEND 4711 12 " + strPath + " 2026121 081500 4 12 0800", {}},
        {"RECEND 4711 12 " + m_dir.Dir() + "/missing.wav 20261219 081500 4 12 0800", {}},
        {"RECANN 4711 2026-12-19\f08:15:00 2.5 1500 10 3 1",
         {"QueueRecordingAnnotation 9 4711 1 2.5 Indicate when call was recorded on Vocatra server.",
          "QueueRecordingAnnotation 10 4711 1 3 Indicate agent on channel for Vocatra server based recording."}},
        {"RECANN 4711 2026-12-19\f08:15:00 2.5 1500 9 3 1", {}},
        {"STARTP 4711 30 1", {"OnStartRtpStream 4711 30 1"}},
        {"STORTP 4711", {"OnStopRtpStream 4711"}},
    });
    EXPECT_EQ(TraceCount("text 61417 (RECEND, 0)"), 1u);
    // The exception ends that one command, not the connection: the RECANN and STARTP lines after
    // it are still handled.
    EXPECT_EQ(TraceCount("ERROR - EXCEPTION WHILE PROCESSING COMMAND RECEND"), 1u) << "the missing file";
}

TEST_F(KvSupervisionTest, SurveyQueriesAreAlwaysAnswered)
{
    // Survey 30 is known to the host and 31 is not. The failed queries are answered as well, with
    // 1 for SAQURE and CAOUEN and with the empty parameter "\b" for GEQURE.
    SendAll({"SAQURE 30 {G1} Q1 yes", "SAQURE 31 {G1} Q1 yes", "GEQURE 30 {G1} Q2", "GEQURE 31 {G1} Q2",
             "CAOUEN 30 {G1}", "CAOUEN 31 {G1}"});
    EXPECT_EQ(Sent("SAQURE"), (Strings{"SAQURE 30 {G1} 0", "SAQURE 31 {G1} 1"}));
    EXPECT_EQ(Sent("GEQURE"), (Strings{"GEQURE 30 {G1} answer\fto\fQ2", "GEQURE 31 {G1} \b"}));
    EXPECT_EQ(Sent("CAOUEN"), (Strings{"CAOUEN 30 {G1} 2", "CAOUEN 31 {G1} 1"}));
}

TEST_F(KvSupervisionTest, CallMeRequestsBecomeContactsOrAreRefusedAtOnce)
{
    CPropertyList fields;
    fields.SetProperty(u"qelPhone", u"0301");
    // Encoding keeps the property list together as one parameter, since a plain space would split
    // it.
    const std::string strFields = CAsyncSocketEx::EncodeParameter(fields.GetString()).ToUtf8();
    Expect({
        {"CALLME 40 0301 2026-12-24\f18:30:00 " + strFields + " 77 Anna", {"AddCallMeContact 40 0301 2026-12-24 18:30:00 1 CALLME 77 Anna 0301 "}},
        {"CALLME 40 0301 2026-12-24 " + strFields + " 78 Anna", {"AddCallMeContact 40 0301 none 1 CALLME 78 Anna 0301 "}},
        {"CALLME 41 0301 \b \b 79 Anna\fB", {"AddCallMeContact 41 0301 none 0 CALLME 79 Anna\fB 0301 "}},
    });
    // The known list answers from its worker; the unknown one at once.
    EXPECT_EQ(Sent("CALLME"), Strings{"CALLME 79 Anna\fB 0301 4"});
    // The date without a time and the empty time both count. The second belongs to the unknown
    // list 41, so the time is checked even for a request that is then refused.
    EXPECT_EQ(TraceCount("CALLME time not stored because no valid time."), 2u);
    EXPECT_EQ(TraceCount("traced by the list"), 2u);
}

TEST_F(KvSupervisionTest, AlarmsReachTheAlarmEngine)
{
    // ADDALA with nothing but an id is dropped, whereas NEWALA fills in 0 and an empty text. The
    // alarm text is the rest of the line, spaces included.
    Expect({
        {"ADDALA 57 0800 4711 0800 0301 x 12 20", {"OnVocatraAlarmEvent 57 0800 4711 0800 0301 x 12 20"}},
        {"ADDALA 58", {}},
        {"NEWALA A7 2 disk almost full", {"OnNewVocatraAlarm A7 2 disk almost full"}},
        {"NEWALA A8", {"OnNewVocatraAlarm A8 0 "}},
        {"DELALA A7", {"OnDeleteVocatraAlarm A7"}},
    });
    EXPECT_EQ(Sent("NEWALA"), (Strings{"NEWALA A7 0", "NEWALA A8 0"}));
}

TEST_F(KvSupervisionTest, SupervisionAndPredictiveCommandsReachTheTelephonyServerFieldByField)
{
    const std::string strSound = m_dir.Dir() + "/hello.wav";
    {
        std::ofstream file(strSound, std::ios::binary);
        file << "abcdef";
    }
    // Calculated with the project's own CCrc32, so the test shows that the file's six bytes are
    // covered, not that the algorithm is right.
    const DWORD dwCrc = CCrc32::CalcCrc32("abcdef", 6);
    m_pLink->SendLISTIN(3, 41, 4711, 20, 9);
    m_pLink->SendLISAGE(0, 41, 12, 20, 9);
    // An empty string must still take up its place on the line, so it goes out as "\b"; otherwise
    // the 20 would move one field forward.
    m_pLink->SendRECLIS(41, 55, u"", 20);
    // The third argument chooses the field for the id, and the other field becomes -1: 4 puts
    // agent 12 before the -1, 2 puts 20 after it. The sign of the call id is dropped, so -4711 is
    // sent as 4711.
    m_pLink->SendRECCAL(2, -4711, 4, 12);
    m_pLink->SendRECCAL(2, 4711, 2, 20);
    m_pLink->SendLISPAR(1, 4711, 20, true);
    m_pLink->SendLISPRI(1, 4711, 20, false);
    m_pLink->SendLISSTO(1, 4711, 20);
    m_pLink->SendQRESTA(3, 4711, 12, u"/tasks/30/rec/q 1.wav");
    m_pLink->SendQREEND(3, 4711, 12);
    m_pLink->SendPLSSTA(3, 4711, 12, CString::FromUtf8(strSound));
    // A sound file that cannot be found does not stop the command; size and checksum are sent as
    // 0.
    m_pLink->SendPLSSTA(3, 4711, 12, CString::FromUtf8(m_dir.Dir() + "/none.wav"));
    m_pLink->SendPLSEND(3, 4711, 12);
    m_pLink->SendSTARTP(4711, 0, u"10.0.0.9", u"1;2");
    m_pLink->SendSTARTP(4712, 103, u"", u"");
    m_pLink->SendSTORTP(4711, 119);
    m_pLink->SendPDTRIG(4711, 12, 30, 2);
    m_pLink->SendPDCTRI(4711, 12, 30, 2);
    m_pLink->SendLMANDI(12, u"0301 234");
    m_pLink->SendLDROPC(12, 4711);
    m_pLink->SendSTOKIN(4711, 12);
    // Call id 0 is left out of the line altogether, which gives "STOKIN 12" rather than "STOKIN 0
    // 12".
    m_pLink->SendSTOKIN(0, 12);
    CVocatraLink link(m_pLink.get());
    // Without contacts the line is still sent, with a count of 0.
    link.SendPredictiveContacts(5, 12, {}, {});
    CSmartPtr<CContact> pFirst(new CContact()), pSecond(new CContact());
    pFirst->SetCallId(901);
    pFirst->SetListId(40);
    pFirst->SetLastTelephonyResult(3);
    pSecond->SetCallId(902);
    pSecond->SetListId(40);
    pSecond->SetCallAcknowledgementMessage(u"OK?");
    // The numbers in the third argument belong to the contacts by position, so 901 gets 7 and 902
    // gets 0. Each contact adds ten fields. The acknowledgement message of the second one shows up
    // as a recording path and a 1, where the first has "\b" and 0.
    link.SendPredictiveContacts(5, -1, {7, 0}, {pFirst, pSecond});
    const Strings arrExpected = {
        "LISTIN 3 41 4711 20 9",
        "LISAGE 0 41 12 20 9",
        "RECLIS 41 55 \b 20",
        "RECCAL 2 4711 12 -1",
        "RECCAL 2 4711 -1 20",
        "LISPAR 1 4711 20 1",
        "LISPRI 1 4711 20 0",
        "LISSTO 1 4711 20",
        "QRESTA 3 4711 12 /tasks/30/rec/q\f1.wav",
        "QREEND 3 4711 12",
        "PLSSTA 3 4711 12 " + strSound + " 6 " + std::to_string(dwCrc),
        "PLSSTA 3 4711 12 " + m_dir.Dir() + "/none.wav 0 0",
        "PLSEND 3 4711 12",
        "STARTP 4711 0 10.0.0.9 1;2",
        "STARTP 4712 103 \b \b",
        "STORTP 4711 119",
        "PDTRIG 4711 12 30 2",
        "PDCTRI 4711 12 30 2",
        "LMANDI 12 0301 234",
        "LDROPC 12 4711",
        "STOKIN 4711 12",
        "STOKIN 12",
        "PDLGNN 5 12 0 45",
        "PDLGNN 5 -1 2 45 901 \b 3 7 cat5 \b 40 0 \b 0 902 \b 0 0 cat5 rec/all_902.wav 40 1 \b 0",
    };
    CTelephonyPeerLine line;
    // The index counts from 0, so this waits for the second PDLGNN. It is the last line sent, so
    // once it is there the lines before it have arrived too and GetLines is complete.
    ASSERT_TRUE(m_peer.WaitForLine("PDLGNN", line, c_nWaitMs, 1));
    Strings arrSent;
    for (const CTelephonyPeerLine& l : m_peer.GetLines()) {
        // STARTS comes from none of the commands above, so it is left out of the comparison.
        if (l.Word() == "STARTS") continue;
        arrSent.push_back(l.strLine);
        // "LMANDI" carries its number raw, as the table says; every other line has the table's fields.
        if (l.Word() != "LMANDI") {
            EXPECT_TRUE(l.HasTableFieldCount()) << l.strLine;
        }
    }
    // Comparing the whole list also catches a line too many or out of order, not just a wrong
    // field. A new command above needs its line at the same place in arrExpected.
    EXPECT_EQ(arrSent, arrExpected);
}
