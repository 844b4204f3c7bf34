/*
 * Checks the call record's two wire forms, a text line and a packed binary image, and the
 * hand-over of its fields to a handler. The round trips fill a record through FullRecord, send it
 * through FormatLine or Store, read it into a fresh CallStat and compare the two with
 * ExpectSameFields. CImageWriter builds images without the record's own code, so reading and
 * writing are also held against a second encoder. The last case fixes how the archive encodes
 * strings, dates and doubles, on which those images rest.
 */
#include "server/telephony/callstat.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"

namespace {

COleDateTime MakeTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    COleDateTime odt;
    odt.SetDateTime(nYear, nMonth, nDay, nHour, nMinute, nSecond);
    return odt;
}

// Runs the record's own serializer in store mode and returns the packed bytes, ready for Load or
// for comparison with CImageWriter::Packed.
std::vector<BYTE> Store(const CallStat& stat)
{
    // SerializeArchive serves both directions and so needs an object it may change; the copy lets
    // callers pass a const record.
    CallStat copy(stat);
    CMemFile file;
    {
        // The inner scope closes the archive before the file's bytes are taken.
        CArchive ar(&file, CArchive::store);
        copy.SerializeArchive(ar);
    }
    return file.GetData();
}

// Reads packed bytes over an existing record. Fields the image does not carry keep the value they
// had, which the older-version cases depend on, and a short image raises CArchiveException out of
// here with the record partly filled.
void Load(const std::vector<BYTE>& arrBytes, CallStat& stat)
{
    CMemFile file(arrBytes.data(), static_cast<UINT>(arrBytes.size()));
    CArchive ar(&file, CArchive::load);
    stat.SerializeArchive(ar);
}

// The unpacked image a telephony server of an older version sends, built byte by byte.
class CImageWriter {
public:
    CImageWriter() : m_ar(&m_file, CArchive::store) {}
    // The argument's type sets its width, which is why callers spell out BYTE, WORD or int32_t: a
    // plain 4 would go out as four bytes instead of one and shift all that follows.
    template <typename T>
    CImageWriter& operator<<(const T& value)
    {
        m_ar << value;
        return *this;
    }
    // Packs the image as the sender does: a byte followed by its twin carries a run count.
    std::vector<BYTE> Packed()
    {
        std::vector<BYTE> arrPacked;
        // Taken while m_ar is still open, so each value must have reached m_file by the time <<
        // returns.
        const std::vector<BYTE>& arr = m_file.GetData();
        for (size_t i = 0; i < arr.size();) {
            // n counts the run from i, at most 255 because the count has to fit one byte. A longer
            // run goes on as a new one: 300 equal bytes become a run of 255 and one of 45.
            size_t n = 1;
            while (i + n < arr.size() && arr[i + n] == arr[i] && n < 255) ++n;
            arrPacked.push_back(arr[i]);
            // A lone byte goes out as it is, a run as byte, byte, count: four zeros become 00 00
            // 04. A mere pair grows from two bytes to three, because two equal bytes tell the
            // reader that a count follows.
            if (n > 1) {
                arrPacked.push_back(arr[i]);
                arrPacked.push_back(static_cast<BYTE>(n));
            }
            i += n;
        }
        return arrPacked;
    }

private:
    // Declared before m_ar, which is built on its address: the file has to exist first and outlive
    // the archive.
    CMemFile m_file;
    CArchive m_ar;
};

// A record with every field away from its default, on whole seconds and with texts the line can carry.
// The fields the binary form leaves out for its direction stay 0 (outbound: group, project, route, number
// and blacklist entry; inbound: the outbound group).
CallStat FullRecord(bool bInbound)
{
    // The 30 tokens stand in the order FormatLine writes them, from the call id to the session id
    // as the 29th and the extra values as the last. Inside that last token \v ends a key and \f
    // ends a value, so it holds v1 under k1 and v2 under k2.
    CallStat stat;
    stat.ParseLine(CString(bInbound ? u" 71 2 1 0301234567 0800111222 20260314 093015 33 12 7 \"0612345678\" 5 9 16 "
                                      u"4 -3 21 14 2 72 8 \"PREVIEW\" 44 3 15 0 60 -300 900 \"k1\vv1\fk2\vv2\f\"\r"
                                    : u" -71 1 0 0301234567 0800111222 20260314 093015 33 0 7 \"0612345678\" 0 9 16 "
                                      u"4 -3 0 0 2 72 0 \"PREVIEW\" 44 3 15 19 60 -300 900 \"k1\vv1\fk2\vv2\f\"\r"));
    return stat;
}

// Version and dialing mode are not compared, as the text line carries neither; the cases that care
// check them on their own. EXPECT rather than ASSERT lets one run report each field that differs.
void ExpectSameFields(const CallStat& a, const CallStat& b)
{
    EXPECT_EQ(a.GetCallId(), b.GetCallId());
    EXPECT_EQ(a.GetCallType(), b.GetCallType());
    EXPECT_EQ(a.IsInbound(), b.IsInbound());
    EXPECT_EQ(a.GetCLI(), b.GetCLI());
    EXPECT_EQ(a.GetDID(), b.GetDID());
    EXPECT_EQ(a.GetTime(), b.GetTime());
    EXPECT_EQ(a.GetUTCOffsetAgent(), b.GetUTCOffsetAgent());
    EXPECT_EQ(a.GetUTCOffsetRespondent(), b.GetUTCOffsetRespondent());
    EXPECT_EQ(a.GetEvent(), b.GetEvent());
    EXPECT_EQ(a.GetInboundGroupId(), b.GetInboundGroupId());
    EXPECT_EQ(a.GetOutboundGroupId(), b.GetOutboundGroupId());
    EXPECT_EQ(a.GetAgentId(), b.GetAgentId());
    EXPECT_EQ(a.GetExternalNumber(), b.GetExternalNumber());
    EXPECT_EQ(a.GetProjectId(), b.GetProjectId());
    EXPECT_EQ(a.GetLocationId(), b.GetLocationId());
    EXPECT_EQ(a.GetDisconnectCause(), b.GetDisconnectCause());
    EXPECT_EQ(a.GetTaskResult(), b.GetTaskResult());
    EXPECT_EQ(a.GetAOCPulses(), b.GetAOCPulses());
    EXPECT_EQ(a.GetRouteId(), b.GetRouteId());
    EXPECT_EQ(a.GetInboundNumberId(), b.GetInboundNumberId());
    EXPECT_EQ(a.GetTaskSubResult(), b.GetTaskSubResult());
    EXPECT_EQ(a.GetOtherCallId(), b.GetOtherCallId());
    EXPECT_EQ(a.GetBlackListId(), b.GetBlackListId());
    EXPECT_EQ(a.GetTag(), b.GetTag());
    EXPECT_EQ(a.GetTaskId(), b.GetTaskId());
    EXPECT_EQ(a.GetTelephonyChannel(), b.GetTelephonyChannel());
    EXPECT_EQ(a.GetListId(), b.GetListId());
    EXPECT_EQ(a.GetSessionIdAgent(), b.GetSessionIdAgent());
    EXPECT_EQ(a.GetExtraCallInfo(), b.GetExtraCallInfo());
}

}  // namespace

TEST(CallStat, DefaultRecordAndItsLine)
{
    // A new record takes the current time as its call time, so the clock is fixed first; otherwise
    // neither the time nor the line below could be foretold.
    CTestClock clock(2026, 3, 14, 9, 30, 15);
    const CallStat stat;
    EXPECT_EQ(4, stat.GetVersion());
    EXPECT_EQ(-1, stat.GetTaskResult());
    EXPECT_EQ(0, stat.GetCallId());
    EXPECT_EQ(0, stat.GetBlackListId());
    EXPECT_FALSE(stat.IsInbound());
    EXPECT_EQ(MakeTime(2026, 3, 14, 9, 30, 15), stat.GetTime());
    // The two empty numbers leave three blanks in a row between direction and date. The -1 is the
    // default task result, and \r closes the line.
    EXPECT_EQ(CString(u" 0 0 0   20260314 093015 0 0 0 \"\" 0 0 0 -1 0 0 0 0 0 0 \"\" 0 0 0 0 0 0 0 \"\"\r"),
              stat.FormatLine());
}

TEST(CallStat, LineRoundTripRestoresEveryFieldButVersionAndMode)
{
    for (bool bInbound : {true, false}) {
        const CallStat stat = FullRecord(bInbound);
        // ParseLine ignores a line that is too short without reporting it, and two default records
        // could then compare equal. These three values prove that FullRecord was read up to its
        // last token.
        ASSERT_EQ(MakeTime(2026, 3, 14, 9, 30, 15), stat.GetTime());
        ASSERT_EQ(900, stat.GetSessionIdAgent());
        ASSERT_EQ(2u, stat.GetExtraCallInfo().size());
        CallStat read;
        read.ParseLine(stat.FormatLine());
        ExpectSameFields(stat, read);
    }
}

TEST(CallStat, ShortLinesChangeOnlyWhatTheyCarry)
{
    // Each part below starts from a copy of this filled record, so a field changed by mistake
    // cannot pass for an untouched default.
    const CallStat full = FullRecord(true);

    // Fewer than 18 tokens: nothing.
    CallStat stat = full;
    stat.ParseLine(u"1 2 1 a b 20260101 000000 3 4 5 \"x\" 6 7 8 9 10 11");
    ExpectSameFields(full, stat);

    // Exactly 18: up to the inbound number, the rest unchanged.
    stat = full;
    // The eighteenth token, 12, goes to the inbound number although the direction is now outbound:
    // the text form does not leave out fields by direction as the binary form does.
    stat.ParseLine(u"1 2 0 a b 20260101 101112 3 4 5 \"x\" 6 7 8 9 10 11 12");
    EXPECT_EQ(1, stat.GetCallId());
    EXPECT_FALSE(stat.IsInbound());
    EXPECT_EQ(MakeTime(2026, 1, 1, 10, 11, 12), stat.GetTime());
    EXPECT_EQ(CString(u"x"), stat.GetExternalNumber());
    EXPECT_EQ(12, stat.GetInboundNumberId());
    EXPECT_EQ(full.GetTaskSubResult(), stat.GetTaskSubResult());
    EXPECT_EQ(full.GetTag(), stat.GetTag());
    EXPECT_EQ(full.GetSessionIdAgent(), stat.GetSessionIdAgent());

    // A date of 7 characters: only call, type, direction and the two numbers.
    stat = full;
    // Nineteen tokens are enough, but the short date stops the reading there, so the event keeps
    // its 33 instead of taking the 3.
    stat.ParseLine(u"1 2 0 a b 2026010 101112 3 4 5 \"x\" 6 7 8 9 10 11 12 13");
    EXPECT_EQ(1, stat.GetCallId());
    EXPECT_EQ(2, stat.GetCallType());
    EXPECT_EQ(CString(u"a"), stat.GetCLI());
    EXPECT_EQ(CString(u"b"), stat.GetDID());
    EXPECT_EQ(full.GetTime(), stat.GetTime());
    EXPECT_EQ(full.GetEvent(), stat.GetEvent());
    EXPECT_EQ(full.GetExternalNumber(), stat.GetExternalNumber());
}

TEST(CallStat, LineNumbersReadLikeTheTelephonyServerWritesThem)
{
    CallStat stat;
    // Malformed numbers read as 0, 16-bit fields keep the low 16 bits, empty tokens come from double
    // separators, and extra values merge into the map.
    stat.ParseLine(u"  12x 65537 7  b 20260101 101112 x 4 5 \"\" 6 7 8 9 10 11 12 13 14 -1 \"\" 0 0 0 0 0 0 0 \"a\v1\f\"");
    // Leading digits count, so 12x gives 12 while a bare x gives 0. 65537 is 65536 + 1 and keeps 1
    // in 16 bits, and a direction of 7 counts as inbound. The double blank after the 7 makes the
    // CLI empty and leaves b to the DID; the blanks at the start of the line make no token.
    EXPECT_EQ(12, stat.GetCallId());
    EXPECT_EQ(1, stat.GetCallType());
    EXPECT_TRUE(stat.IsInbound());
    EXPECT_EQ(CString(), stat.GetCLI());
    EXPECT_EQ(CString(u"b"), stat.GetDID());
    EXPECT_EQ(0, stat.GetEvent());
    // In the blacklist field -1 is a marker and not an entry: GetBlackListId gives it as it is,
    // GetBlackListIdValue turns it into 0, and IsMaxIncomingCallsReached reports it.
    EXPECT_EQ(-1, stat.GetBlackListId());
    EXPECT_EQ(0, stat.GetBlackListIdValue());
    EXPECT_TRUE(stat.IsMaxIncomingCallsReached());
    EXPECT_EQ(CString(u"1"), stat.GetExtraCallInfo().at(u"a"));
}

TEST(CallStat, ExtraCallInfoText)
{
    EXPECT_EQ(CString(u"a\v1\fb\v2\f"), CallStat::FormatExtraCallInfo({{u"b", u"2"}, {u"a", u"1"}}));
    // Keys in ordinal order: upper case before lower case.
    EXPECT_EQ(CString(u"B\v\fa\v\f"), CallStat::FormatExtraCallInfo({{u"a", u""}, {u"B", u""}}));

    CExtraCallInfo map{{u"a", u"old"}, {u"z", u"kept"}};
    // A pair counts once its \f is there, so c is dropped. The second a overwrites the first,
    // which leaves 3, and z stays because the text does not name it.
    CallStat::ParseExtraCallInfo(u"a\v1\fb\v2\fa\v3\fc\v4", map);
    EXPECT_EQ((CExtraCallInfo{{u"a", u"3"}, {u"b", u"2"}, {u"z", u"kept"}}), map);
}

TEST(CallStat, BinaryRoundTripBothDirections)
{
    for (bool bInbound : {true, false}) {
        const CallStat stat = FullRecord(bInbound);
        // Read into a default record, so a field left out for the direction comes back as 0 and
        // matches what FullRecord put there.
        CallStat read;
        Load(Store(stat), read);
        ExpectSameFields(stat, read);
        // The line carries the tag without its mode: written as a pair that is no standard one.
        EXPECT_EQ(CallStat::DIALINGMODE_NONE, read.GetDialingMode());
    }
}

TEST(CallStat, BinaryImageLayout)
{
    // An outbound record with a standard mode and its tag: every byte of the image, then its packing.
    CallStat predictive;
    {
        // Runs pay no heed to field borders. After 04 05 come six zeros, three from the call id,
        // two from the type and one from the direction, then the list id 9; packed, that is 04 05
        // 00 00 06 09.
        CImageWriter image;
        image << BYTE(4) << int32_t(5) << WORD(0) << BYTE(0) << int32_t(9) << int32_t(0) << CString(u"1")
              << CString(u"2") << COleDateTime(1.5) << WORD(3) << int32_t(7) << CString() << int32_t(0) << WORD(0)
              << WORD(0) << int32_t(0) << BYTE(4) << int32_t(0) << WORD(0xFFFF) << WORD(0) << WORD(0) << int32_t(60)
              << int32_t(-60) << int32_t(0) << CString();
        // The mode byte 4 alone is what the telephony server sends for the standard pair.
        Load(image.Packed(), predictive);
    }
    EXPECT_EQ(CallStat::DIALINGMODE_PREDICTIVE, predictive.GetDialingMode());
    EXPECT_EQ(CString(u"PREDICTIVE"), predictive.GetTag());
    EXPECT_EQ(9, predictive.GetListId());
    EXPECT_EQ(COleDateTime(1.5), predictive.GetTime());

    // Stored again, the standard pair is the single byte 4, and the image packs as it was sent.
    CImageWriter expected;
    expected << BYTE(4) << int32_t(5) << WORD(0) << BYTE(0) << int32_t(9) << int32_t(0) << CString(u"1")
             << CString(u"2") << COleDateTime(1.5) << WORD(3) << int32_t(7) << CString() << int32_t(0) << WORD(0)
             << WORD(0) << int32_t(0) << BYTE(4) << int32_t(0) << WORD(0xFFFF) << WORD(0) << WORD(0) << int32_t(60)
             << int32_t(-60) << int32_t(0) << CString();
    // Comparing bytes and not fields also catches a stored image that only this class could read
    // back.
    EXPECT_EQ(expected.Packed(), Store(predictive));

    // The same tag in lower case is no standard pair: 255, the code and the tag follow.
    CImageWriter lower;
    lower << BYTE(4) << int32_t(5) << WORD(0) << BYTE(0) << int32_t(9) << int32_t(0) << CString(u"1")
          << CString(u"2") << COleDateTime(1.5) << WORD(3) << int32_t(7) << CString() << int32_t(0) << WORD(0)
          << WORD(0) << int32_t(0) << BYTE(255) << WORD(4) << CString(u"predictive") << int32_t(0) << WORD(0xFFFF)
          << WORD(0) << WORD(0) << int32_t(60) << int32_t(-60) << int32_t(0) << CString();
    CallStat lowerStat;
    Load(lower.Packed(), lowerStat);
    EXPECT_EQ(CallStat::DIALINGMODE_PREDICTIVE, lowerStat.GetDialingMode());
    EXPECT_EQ(CString(u"predictive"), lowerStat.GetTag());
    EXPECT_EQ(lower.Packed(), Store(lowerStat));

    // A code without a standard tag keeps the long form even with an empty tag: its low byte alone
    // (510 is 254) would read back as another mode.
    for (WORD wMode : {WORD(510), WORD(0xFFFE), WORD(7)}) {
        // 0xFFFE ends in 254 as well, while 7 would fit a byte; each of the three has to go out
        // with 255 in front, as it came in.
        CImageWriter odd;
        odd << BYTE(4) << int32_t(5) << WORD(0) << BYTE(0) << int32_t(9) << int32_t(0) << CString() << CString()
            << COleDateTime(1.5) << WORD(3) << int32_t(7) << CString() << int32_t(0) << WORD(0) << WORD(0) << int32_t(0)
            << BYTE(255) << wMode << CString() << int32_t(0) << WORD(0xFFFF) << WORD(0) << WORD(0) << int32_t(0)
            << int32_t(0) << int32_t(0) << CString();
        CallStat oddStat;
        Load(odd.Packed(), oddStat);
        EXPECT_EQ(odd.Packed(), Store(oddStat)) << wMode;
    }
}

TEST(CallStat, OlderVersionsLeaveLaterFieldsAlone)
{
    CallStat stat = FullRecord(false);
    // Kept because Load overwrites stat itself. The offsets 60 and -300, the session 900 and the
    // two extra values must survive a version 1 image, which ends before them.
    const CallStat before = stat;
    CImageWriter image;
    image << BYTE(1) << int32_t(8) << WORD(1) << BYTE(0) << int32_t(40) << int32_t(41) << CString(u"c")
          << CString(u"d") << COleDateTime(2.0) << WORD(3) << int32_t(7) << CString(u"e") << int32_t(2) << WORD(0)
          << WORD(0) << int32_t(0) << BYTE(1) << int32_t(6) << WORD(2) << WORD(0) << WORD(1);
    Load(image.Packed(), stat);
    // The version comes from the image too, so the default 4 gives way to 1. Version 1 already
    // carries the outbound group, so 41 replaces 19, and the single mode byte 1 brings its
    // standard tag MANUAL.
    EXPECT_EQ(1, stat.GetVersion());
    EXPECT_EQ(41, stat.GetOutboundGroupId());
    EXPECT_EQ(CString(u"MANUAL"), stat.GetTag());
    EXPECT_EQ(before.GetUTCOffsetAgent(), stat.GetUTCOffsetAgent());
    EXPECT_EQ(before.GetUTCOffsetRespondent(), stat.GetUTCOffsetRespondent());
    EXPECT_EQ(before.GetSessionIdAgent(), stat.GetSessionIdAgent());
    EXPECT_EQ(before.GetExtraCallInfo(), stat.GetExtraCallInfo());

    // Version 0 has no outbound group either.
    CallStat v0 = FullRecord(false);
    CImageWriter image0;
    // The first string follows directly on the list id 40. A reader that expected a group here
    // would take the string's first bytes for a number and be out of step with all the rest.
    image0 << BYTE(0) << int32_t(8) << WORD(1) << BYTE(0) << int32_t(40) << CString(u"c") << CString(u"d")
           << COleDateTime(2.0) << WORD(3) << int32_t(7) << CString(u"e") << int32_t(2) << WORD(0) << WORD(0)
           << int32_t(0) << BYTE(0) << int32_t(6) << WORD(2) << WORD(0) << WORD(1);
    Load(image0.Packed(), v0);
    EXPECT_EQ(40, v0.GetListId());
    // The group keeps the 19 of FullRecord, while mode 0 does overwrite the tag: PREVIEW becomes
    // empty.
    EXPECT_EQ(before.GetOutboundGroupId(), v0.GetOutboundGroupId());
    EXPECT_EQ(CString(), v0.GetTag());
}

TEST(CallStat, ShortBinaryRecordRaisesAfterWhatWasRead)
{
    std::vector<BYTE> arrBytes = Store(FullRecord(true));
    // The cut is made in the packed bytes. The first eight, 04 47 00 00 03 02 00 01, unpack to
    // version 4, call id 71, type 2 and direction 1; what is left after them is too little for a
    // whole record.
    arrBytes.resize(12);
    CallStat stat;
    // Nothing is rolled back on failure: fields read before the data ran out stay set, so a caller
    // must not take the record for unchanged.
    EXPECT_THROW(Load(arrBytes, stat), CArchiveException);
    EXPECT_EQ(71, stat.GetCallId());
    EXPECT_TRUE(stat.IsInbound());
}

TEST(CallStat, DispatchHandsEveryFieldOnInOrder)
{
    struct CHandler : ICallStatHandler {
        // Only the named parameters are recorded, ten values spread along the list, the map by its
        // size alone.
        SHORT OnCallStat(LONG nCallId, LONG nOtherCallId, SHORT, bool bInbound, SHORT nEvent, const CString& strCLI,
                         const CString&, const COleDateTime&, LONG, LONG, LONG, LONG, const CString&, LONG, LONG, SHORT,
                         SHORT, SHORT, SHORT, LONG, LONG, LONG nBlackListId, bool bMaxReached, const CString& strTag,
                         LONG, SHORT, LONG, SHORT, LONG, LONG nSessionIdAgent, const CExtraCallInfo& map) override
        {
            m_strSeen.Format(u"%ld %ld %d %d %s %ld %d %s %ld %d", nCallId, nOtherCallId, bInbound ? 1 : 0,
                             static_cast<int>(nEvent), strCLI.GetString(), nBlackListId, bMaxReached ? 1 : 0,
                             strTag.GetString(), nSessionIdAgent, static_cast<int>(map.size()));
            // An answer that depends on the call id shows that Dispatch returns what the handler
            // said.
            return nCallId == 0 ? 0 : 7;
        }
        CString m_strSeen;
    } handler;

    const CallStat stat = FullRecord(true);
    EXPECT_EQ(7, stat.Dispatch(&handler));
    EXPECT_EQ(CString(u"71 72 1 33 0301234567 8 0 PREVIEW 900 2"), handler.m_strSeen);

    CallStat refused;
    // The blacklist value -1 is the 21st and last token here. The handler gets it split in two, as
    // entry 0 with the maximum-reached flag set, and the empty tag leaves two blanks in the
    // expected text.
    refused.ParseLine(u"71 0 1 a b 20260101 000000 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 -1");
    refused.Dispatch(&handler);
    EXPECT_EQ(CString(u"71 0 1 0 a 0 1  0 0"), handler.m_strSeen);
    EXPECT_EQ(0, CallStat().Dispatch(nullptr));
}

TEST(CallStatArchive, CountedStringAndDateTimeEncodings)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << CString() << CString(u"A") << COleDateTime(2.5) << 1.0;
    }
    // The empty string is the mark FF FE FF and a length of 00; "A" is the mark, 01 and one
    // little-endian UTF-16 unit. The date is a four-byte status, 0 for valid, and the double 2.5
    // ending in 04 40; the plain 1.0 ends in F0 3F. That makes 4 + 6 + 12 + 8 = 30 bytes.
    const std::vector<BYTE> expected = {0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                                        0x04, 0x40, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    EXPECT_EQ(expected, file.GetData());
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    CMemFile round;
    {
        CArchive ar(&round, CArchive::store);
        ar << odtNull;
    }
    CMemFile in(round.GetData().data(), static_cast<UINT>(round.GetData().size()));
    CArchive ar(&in, CArchive::load);
    // Starts as a valid date, so a null status afterwards can only have come from the archive.
    COleDateTime odt(3.0);
    ar >> odt;
    EXPECT_EQ(COleDateTime::null, odt.GetStatus());

    // A status outside the four the type knows, as damaged data carry it, reads as invalid.
    CMemFile damaged;
    {
        CArchive arOut(&damaged, CArchive::store);
        arOut << int32_t(825307441) << 2.0;
    }
    CMemFile damagedIn(damaged.GetData().data(), static_cast<UINT>(damaged.GetData().size()));
    CArchive arIn(&damagedIn, CArchive::load);
    // odt is still null from the step above, so invalid shows that this read set the status.
    arIn >> odt;
    EXPECT_EQ(COleDateTime::invalid, odt.GetStatus());
}
