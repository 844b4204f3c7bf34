// A contact's MFC archive form byte for byte: the items in their fixed order, the variant forms of its
// field values, object values that cannot be stored here, and archives that end early.
#include <gtest/gtest.h>

#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/contactarchive.h"
#include "model/tests/archivebytes.h"
#include "platform/archive.h"
#include "platform/comerror.h"
#include "platform/memfile.h"
#include "testsupport/assertcount.h"

namespace {

// These tests pin the archive bytes of a contact and of the single variant. Store and Load run
// Serialize over a memory file. CArchiveBytes spells out the expected bytes by hand, so a change
// of order, width or default in the code under test shows as a byte difference. Contacts are
// checked first as a whole: stored, loaded, read through their getters and stored again.
// WriteArchiveVariant and ReadArchiveVariant are then called directly, for each form and for the
// ways they fail. Store returns its vector by value, so the bytes outlive the local file.
std::vector<BYTE> Store(CContactBase& contact)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    contact.Serialize(ar);
    return file.GetData();
}

// Loads into the contact the caller passes, which need not be new: one test relies on values
// already in it. An exception from Serialize passes through to the caller, and the contact keeps
// whatever had been read by then.
void Load(CContactBase& contact, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    contact.Serialize(ar);
}

// Items 11 to 48 of a new contact.
CArchiveBytes& NewContactTail(CArchiveBytes& b)
{
    // The items are appended to b, so a caller writes the head and its field values first and then
    // adds this tail. Time(2) is the null status of COleDateTime and Time(0, 0) a valid date with
    // day count zero. The two are different bytes, so a default that moves from one to the other
    // fails the test.
    b.Long(0)           // time zone
        .Text(u"")      // appointment message
        .Word(-1)       // importance
        .Byte(0)        // for the agent only
        .Long(0)        // appointment agent
        .Byte(0)        // manual
        .Time(2)        // appointment time
        .Text(u"")      // call acknowledgement
        .Long(0)        // mode
        .Byte(0)        // call now
        .Double(0)      // priority
        .Long(0)        // do-not-call list
        .Long(0)        // do-not-mail list
        .Long(0)        // derivation
        .Time(2)        // recovery
        .Time(2)        // telephony available
        .Long(0)        // its shift
        .Time(0, 0)     // last telephony response: the valid zero date
        .Long(0)        // agent offset
        .Long(0)        // respondent offset
        .Long(0)        // last shift
        .Long(-1)       // its percentage
        .Word(0)        // last result
        .Word(0)        // last sub-result
        .Time(0, 0)     // last web response
        .Long(0)        // its respondent offset
        .Long(0)        // last web result
        .Time(2)        // call-backs suspended
        .Byte(0)        // over call-back
        .Word(0)        // quota category: no bytes
        .Word(0)        // skill category
        .Long(0)        // state
        .Long(0)        // call count
        .Long(-1)       // target type
        .Long(0)        // target
        .Long(0)        // survey interview
        .Quad(0)
        .Quad(0)        // interview GUID
        .Byte(0);       // interview filtered
    return b;
}

// Stores a new contact, compares it with the handwritten bytes, then loads those same bytes into a
// second contact and expects them back. Adding an item to the archive or changing a default means
// changing NewContactTail as well.
TEST(ContactArchive, NewContactStoresItsItemsInOrder)
{
    CContact contact;
    CArchiveBytes expected;
    // The head is the id, the list id, five field indexes at -1, the type word of the time zone
    // field and the field count. The count is 0, so no variants stand between it and the tail.
    expected.Long(0).Long(0).Long(-1).Long(-1).Long(-1).Long(-1).Long(-1).Word(0).Long(0);
    NewContactTail(expected);
    EXPECT_EQ(expected.Get(), Store(contact));

    CContact read;
    Load(read, expected.Get());
    EXPECT_EQ(expected.Get(), Store(read));
}

// Gives the items values that differ from those of a new contact, such as 21 and 22 for the two
// lists and 3600, 7200 and -3600 for the three offsets, so that exchanging these items shows in
// the getters. The closing Store then checks the writing side against the same bytes.
TEST(ContactArchive, FilledContactReadsEveryItem)
{
    // The archive holds this as a 32-bit number, two 16-bit numbers and eight single bytes, which
    // is how the end of the byte list below writes it. A new contact has two zero quads in the
    // same 16 bytes.
    const GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    CArchiveBytes bytes;
    // After id 41 and list 7 come the five field indexes 0 to 4. The external unique id has the
    // first of them and the time zone the last, as the getters below confirm. The closing 2 is the
    // number of variants that follow.
    bytes.Long(41).Long(7).Long(0).Long(1).Long(2).Long(3).Long(4).Word(VT_BSTR).Long(2);
    // The length of a text counts bytes and not characters: "abc" is three UTF-16 units, so 6, and
    // no terminator follows. The second value is a type word and the four bytes of -5.
    bytes.Word(VT_BSTR).Long(6).Raw({'a', 0, 'b', 0, 'c', 0}).Word(VT_I4).Long(-5);
    // From here the items follow the order of NewContactTail. Each category is a count word and
    // then its bytes, so Word(2) goes with AB CD and Word(1) with 7F. Leaving out a count would
    // shift each later item.
    bytes.Long(18)
        .Text(u"Ring")
        .Word(3)
        .Byte(1)
        .Long(11)
        .Byte(1)
        .Time(0, 46083.5)
        .Text(u"Ack")
        .Long(1)
        .Byte(1)
        .Double(2.5)
        .Long(21)
        .Long(22)
        .Long(1)
        .Time(0, 46082)
        .Time(0, 46084)
        .Long(2)
        .Time(0, 46083)
        .Long(3600)
        .Long(7200)
        .Long(3)
        .Long(40)
        .Word(-2)
        .Word(5)
        .Time(0, 46081)
        .Long(-3600)
        .Long(1001)
        .Time(0, 0.5)
        .Byte(1)
        .Word(2)
        .Raw({0xAB, 0xCD})
        .Word(1)
        .Raw({0x7F})
        .Long(5)
        .Long(9)
        .Long(0)
        .Long(77)
        .Long(88)
        .Long(0x01020304)
        .Word(0x0506)
        .Word(0x0708)
        .Raw({9, 10, 11, 12, 13, 14, 15, 16})
        .Byte(1);

    CContact contact;
    // Categories keep whether they have a value; the archive gives their bytes.
    contact.SetQuotaCategory([] { CContactCategory c; c.SetBytes(nullptr, 0); return c; }());
    contact.SetSkillCategory([] { CContactCategory c; c.SetBytes(nullptr, 0); return c; }());
    // The categories must be prepared before this call, because loading fills in their bytes but
    // does not set the flag that says they have a value.
    Load(contact, bytes.Get());
    EXPECT_EQ(41, contact.GetId());
    EXPECT_EQ(7, contact.GetListId());
    EXPECT_EQ(0, contact.GetExternalUniqueIdFieldIndex());
    EXPECT_EQ(4, contact.GetTimeZoneFieldIndex());
    EXPECT_EQ(VT_BSTR, contact.GetTimeZoneFieldType());
    // An ASSERT rather than an EXPECT, because the next two lines index the field values and must
    // not run with fewer than two.
    ASSERT_EQ(2, contact.GetFieldCount());
    EXPECT_EQ(_variant_t(u"abc"), contact.GetFieldValue(0));
    EXPECT_EQ(_variant_t(-5), contact.GetFieldValue(1));
    EXPECT_EQ(18, contact.GetTimeZoneId());
    EXPECT_EQ(CString(u"Ring"), contact.GetAppointmentMessage());
    EXPECT_EQ(3, contact.GetAppointmentImportance());
    EXPECT_TRUE(contact.IsAppointmentForAgentOnly());
    EXPECT_EQ(11, contact.GetAppointmentAgentId());
    EXPECT_TRUE(contact.IsAppointmentManual());
    // Dates are day counts with the time as a fraction: 46083 is 2 March 2026 and .5 is noon. The
    // neighbouring counts 46081, 46082 and 46084 give 28 February, 1 March and 3 March in the
    // checks below.
    EXPECT_EQ(COleDateTime(2026, 3, 2, 12, 0, 0), contact.GetAppointmentTime());
    EXPECT_EQ(CString(u"Ack"), contact.GetCallAcknowledgementMessage());
    EXPECT_EQ(1, contact.GetMode());
    EXPECT_TRUE(contact.GetCallNow());
    EXPECT_EQ(2.5, contact.GetPriority());
    EXPECT_EQ(21, contact.GetDoNotCallListId());
    EXPECT_EQ(22, contact.GetDoNotMailListId());
    EXPECT_EQ(1, contact.GetDerivation());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 0, 0, 0), contact.GetRecoverTime());
    EXPECT_EQ(COleDateTime(2026, 3, 3, 0, 0, 0), contact.GetTimeTelephonyAvailable());
    EXPECT_EQ(2, contact.GetShiftAvailable());
    EXPECT_EQ(COleDateTime(2026, 3, 2, 0, 0, 0), contact.GetLastTelephonyResponse());
    EXPECT_EQ(3600, contact.GetLastTelephonyResponseOffsetAgent());
    EXPECT_EQ(7200, contact.GetLastTelephonyResponseOffsetRespondent());
    EXPECT_EQ(3, contact.GetLastTelephonyShift());
    EXPECT_EQ(40, contact.GetLastTelephonyShiftPercentage());
    EXPECT_EQ(-2, contact.GetLastTelephonyResult());
    EXPECT_EQ(5, contact.GetLastTelephonySubResult());
    EXPECT_EQ(COleDateTime(2026, 2, 28, 0, 0, 0), contact.GetLastWebResponse());
    EXPECT_EQ(-3600, contact.GetLastWebResponseOffsetRespondent());
    EXPECT_EQ(1001, contact.GetLastWebResult());
    // The same status and number are read as a span here, not as a date: 0.5 is half a day.
    EXPECT_EQ(COleDateTimeSpan(0.5), contact.GetCallbackSuspended());
    EXPECT_TRUE(contact.IsOverCallBack());
    EXPECT_EQ(CString(u"0xABCD"), contact.GetQuotaCategory().ToHexString());
    EXPECT_EQ(CString(u"0x7F"), contact.GetSkillCategory().ToHexString());
    EXPECT_EQ(5, contact.GetState());
    EXPECT_EQ(9, contact.GetCallCount());
    EXPECT_EQ(0, contact.GetTargetType());
    // The number stored right after the target type comes back as the task id.
    EXPECT_EQ(77, contact.GetTaskId());
    EXPECT_EQ(88, contact.GetSurveyInterviewId());
    EXPECT_EQ(guid, contact.GetTaskInterviewGuid());
    EXPECT_TRUE(contact.IsInterviewFiltered());
    // Run-time members are not in the archive.
    EXPECT_EQ(-1, contact.GetSurveyInterviewState());
    EXPECT_FALSE(contact.IsWrittenAfterConnectionLost());

    // Storing what was loaded must give the input again, which covers the writing of each item and
    // not just its getter.
    EXPECT_EQ(bytes.Get(), Store(contact));
}

// Covers loading into a contact that already has field values, then two archives that are too
// short: one cut in the middle of an item and one whose field count is too high.
TEST(ContactArchive, LoadingAppendsFieldValuesAndStopsWhereTheArchiveEnds)
{
    CArchiveBytes bytes;
    // The count of 3 covers VT_NULL, the short -2 and VT_EMPTY. The first and last are a type word
    // with no data after it, so the three values take eight bytes together.
    bytes.Long(3).Long(4).Long(-1).Long(-1).Long(-1).Long(-1).Long(-1).Word(0).Long(3);
    bytes.Word(VT_NULL).Word(VT_I2).Word(-2).Word(VT_EMPTY);
    NewContactTail(bytes);
    CContact contact;
    contact.SetFieldValue(0, _variant_t(u"kept"));
    contact.SetFieldValue(1, _variant_t(1));
    Load(contact, bytes.Get());
    // Two values were there and three are read, so the archive's values land at indexes 2 to 4 and
    // index 0 keeps its text. Whoever wants just the archive's values must load into a contact
    // without any.
    ASSERT_EQ(5, contact.GetFieldCount());
    EXPECT_EQ(_variant_t(u"kept"), contact.GetFieldValue(0));
    EXPECT_EQ(_variant_t::Null(), contact.GetFieldValue(2));
    EXPECT_EQ(_variant_t(static_cast<SHORT>(-2)), contact.GetFieldValue(3));
    EXPECT_EQ(VT_EMPTY, contact.GetFieldValue(4).vt);

    // An archive that ends early is the archive's error; what was read stays.
    const std::vector<BYTE> cut(bytes.Get().begin(), bytes.Get().begin() + 10);
    // Ten bytes hold the id, the list id and half of the third item, so the exception comes while
    // reading the first field index.
    CContact partial;
    EXPECT_THROW(Load(partial, cut), CArchiveException);
    EXPECT_EQ(3, partial.GetId());
    EXPECT_EQ(4, partial.GetListId());
    // A count that claims more values than the archive holds reads what is there, then fails.
    CArchiveBytes claim;
    // The count claims 2147483647 values but a single VT_BOOL of four bytes follows. The values
    // have to be added as they are read, since making room for the claimed count first would fail
    // in another way than the expected archive exception.
    claim.Long(1).Long(1).Long(-1).Long(-1).Long(-1).Long(-1).Long(-1).Word(0).Long(0x7FFFFFFF).Word(VT_BOOL).Word(0);
    CContact claimed;
    EXPECT_THROW(Load(claimed, claim.Get()), CArchiveException);
    EXPECT_EQ(1, claimed.GetFieldCount());
}

// Each row is written, compared with its bytes, read back and written again. A new variant type
// with an archive form needs a row here.
TEST(ContactArchive, VariantForms)
{
    // The form packs scale and sign into one word, with the scale in the low byte: 0x80 and 2 give
    // 0x8002. The high 32 bits follow and then the low 64.
    DECIMAL dec;
    dec.scale = 2;
    dec.sign = 0x80;
    dec.Hi32 = 1;
    dec.Lo64 = 0x0102030405060708ull;
    // The 64-bit amount is expected as its low half and then its high half. For a negative amount
    // the high half is all ones, hence Long(-1) in the row.
    _variant_t cy;
    cy.vt = VT_CY;
    cy.llVal = -150000;  // -15.0000
    _variant_t error;
    error.vt = VT_ERROR;
    error.scode = static_cast<HRESULT>(0x80020004u);
    // Adding the array flag 0x2000 to VT_I4, which is 3, gives the type word 0x2003. The row
    // expects that word alone, so the 7 must not appear in the bytes.
    _variant_t arrayI4(7);
    arrayI4.vt = VT_I4 | VT_ARRAY;
    // The bytes column starts with the type word and goes on with the value, low byte first. For
    // example 1.5f is 0x3FC00000 and so ends in C0 3F, true is the 16-bit 0xFFFF, and the char -3
    // is the single byte FD.
    const struct {
        const char* pszName;
        _variant_t value;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", _variant_t(), CArchiveBytes().Word(0).Get()},
        {"null", _variant_t::Null(), CArchiveBytes().Word(1).Get()},
        {"short", _variant_t(static_cast<SHORT>(-2)), CArchiveBytes().Word(2).Word(-2).Get()},
        {"long", _variant_t(0x01020304), CArchiveBytes().Word(3).Long(0x01020304).Get()},
        {"float", _variant_t(1.5f), CArchiveBytes().Word(4).Raw({0, 0, 0xC0, 0x3F}).Get()},
        {"double", _variant_t(2.5), CArchiveBytes().Word(5).Double(2.5).Get()},
        {"currency", cy, CArchiveBytes().Word(6).Long(-150000).Long(-1).Get()},
        {"date", _variant_t(46083.5, VT_DATE), CArchiveBytes().Word(7).Double(46083.5).Get()},
        {"text", _variant_t(u"abc"), CArchiveBytes().Word(8).Long(6).Raw({'a', 0, 'b', 0, 'c', 0}).Get()},
        {"error", error, CArchiveBytes().Word(10).Long(0x80020004u).Get()},
        {"true", _variant_t(true), CArchiveBytes().Word(11).Word(0xFFFF).Get()},
        {"decimal", _variant_t(dec), CArchiveBytes().Word(14).Word(0x8002).Long(1).Quad(0x0102030405060708ull).Get()},
        {"char", _variant_t::Char(-3), CArchiveBytes().Word(16).Byte(0xFD).Get()},
        {"byte", _variant_t::Byte(200), CArchiveBytes().Word(17).Byte(200).Get()},
        {"word", _variant_t::UShort(60000), CArchiveBytes().Word(18).Word(60000).Get()},
        {"dword", _variant_t(0xF0000000u), CArchiveBytes().Word(19).Long(0xF0000000u).Get()},
        {"64-bit", _variant_t(static_cast<int64_t>(-2)), CArchiveBytes().Word(20).Quad(static_cast<uint64_t>(-2)).Get()},
        {"unsigned 64-bit", _variant_t(static_cast<uint64_t>(1) << 40), CArchiveBytes().Word(21).Quad(1ull << 40).Get()},
        {"array: the type alone", arrayI4, CArchiveBytes().Word(0x2003).Get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CMemFile file;
        {
            // The block ends the storing archive before the bytes are compared and the file is
            // read.
            CArchive ar(&file, CArchive::store);
            WriteArchiveVariant(ar, c.value);
        }
        EXPECT_EQ(c.bytes, file.GetData());
        // Writing left the position at the end, so without this the load would find no data.
        file.Seek(0, CFile::begin);
        CArchive ar(&file, CArchive::load);
        // The target starts with a text, so reading has to replace an old value, also for types
        // such as VT_EMPTY that bring no data of their own.
        COleVariant read(_variant_t(u"old value"));
        ReadArchiveVariant(ar, read);
        // Only the type is compared here. The value itself is checked by writing it once more
        // below.
        EXPECT_EQ(c.value.vt, read.vt);
        // Read back, the value stores the same bytes again.
        CMemFile again;
        CArchive arAgain(&again, CArchive::store);
        WriteArchiveVariant(arAgain, read);
        EXPECT_EQ(c.bytes, again.GetData());
    }
}

// Two kinds of trouble in one archive form: a type that has none, followed by a good value, and a
// text with a false length.
TEST(ContactArchive, VariantsWithoutAFormKeepTheArchiveInStep)
{
    // A type without archive form is its type word alone, written and read.
    CScopedAssertCount asserts;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The 5 is lost on purpose: just the word VT_INT goes out. Reader and writer must agree on
        // this, or the reader would take the next value's type word for data.
        WriteArchiveVariant(ar, _variant_t(5, VT_INT));
        WriteArchiveVariant(ar, _variant_t(static_cast<SHORT>(9)));
    }
    EXPECT_EQ(CArchiveBytes().Word(VT_INT).Word(VT_I2).Word(9).Get(), file.GetData());
    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load);
    COleVariant first, second;
    ReadArchiveVariant(ar, first);
    ReadArchiveVariant(ar, second);
    EXPECT_EQ(VT_INT, first.vt);
    // The short after the unsupported value arrives intact, which shows that reading took two
    // bytes for VT_INT and no more.
    EXPECT_EQ(_variant_t(static_cast<SHORT>(9)), second);
    // Writing and reading the VT_INT raise two asserts together, and the short adds none.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());

    // A text whose length runs past the archive ends there, without taking room for the length.
    const auto bytes = CArchiveBytes().Word(VT_BSTR).Long(0xFFFFFFF0u).Raw({'a', 0}).Get();
    // The length claims 4294967280 bytes while two are left. The result must be an archive
    // exception and not a failed allocation.
    CMemFile shortFile(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive arShort(&shortFile, CArchive::load);
    COleVariant text;
    EXPECT_THROW(ReadArchiveVariant(arShort, text), CArchiveException);
}

// Object values fail in both directions with a COM error, not with an archive exception, so
// callers have to expect both kinds.
TEST(ContactArchive, ObjectValuesCannotBeStoredHere)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // The object type is refused even when the pointer is null.
    EXPECT_THROW(WriteArchiveVariant(ar, _variant_t::Dispatch(nullptr)), _com_error);

    // Reading takes the class identifier, then fails: no such class can be made here.
    const auto bytes = CArchiveBytes().Word(VT_UNKNOWN).Quad(1).Quad(2).Get();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive arIn(&in, CArchive::load);
    COleVariant value;
    // Written as try and catch because the error code matters as well as the exception type:
    // 0x80040154 is the COM code for a class that is not registered.
    try {
        ReadArchiveVariant(arIn, value);
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(static_cast<HRESULT>(0x80040154u), e.Error());
    }
    // The failed read leaves the variant empty, without the object type.
    EXPECT_EQ(VT_EMPTY, value.vt);
    // All 18 bytes are used, two for the type and sixteen for the class identifier, so the failure
    // comes after the identifier has been taken in full.
    EXPECT_EQ(bytes.size(), in.GetPosition());
}

}  // namespace
