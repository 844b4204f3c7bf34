// Single field values: written into a new row, read back by position with the conversions, on both
// backends; and the conversion rules on variants of every type.
#include <cstring>

#include "db/tests/adotestenv.h"
#include "tevcmn/guid.h"

namespace {

template <class T>
T Unset()
{
    T value;
    std::memset(static_cast<void*>(&value), 0x83, sizeof(T));
    return value;
}

class AdoFieldValueTest : public CAdoBackendTest {};

TEST_P(AdoFieldValueTest, ValuesAreWrittenAndReadWithNullsAndConversions)
{
    m_pConn->Execute(CString(u"CREATE TABLE \"V\" (") + Dialect().IdentityColumn(CString(u"ID")) + u", \"L\" " +
                     Type(DbColumnType::Int) + u" DEFAULT 7, \"D\" " + Type(DbColumnType::DateTime) + u", \"S\" " +
                     Type(DbColumnType::Text) + u", \"R\" " + Type(DbColumnType::Double) + u", \"B\" " +
                     Type(DbColumnType::Bit) + u", \"I\" " + Type(DbColumnType::BigInt) + u", \"T\" " +
                     Type(DbColumnType::Text) + u")");
    const COleDateTime odt(2024, 3, 1, 8, 15, 0);
    {
        auto pRs = m_connection.OpenRecordset(CString(u"SELECT * FROM [V] WHERE (1=0)"), ado::adOpenKeyset, ado::adLockOptimistic);
        // Row 1: values of every kind.
        pRs->AddNew();
        CADODatabase::PutFieldValue(*pRs, CString(u"L"), LONG(-5));
        CADODatabase::PutFieldValue(*pRs, CString(u"D"), odt);
        CADODatabase::PutFieldValue(*pRs, CString(u"S"), CString(u"2024-03-01 08:15:00"));
        CADODatabase::PutFieldValue(*pRs, CString(u"R"), -2.9);
        CADODatabase::PutFieldValueBool(*pRs, CString(u"B"), 5);
        CADODatabase::PutFieldValue(*pRs, CString(u"I"), LONGLONG(1) << 40);
        CADODatabase::PutFieldValue(*pRs, CString(u"T"), _variant_t(CString(u"12345678-9ABC-DEF0-1234-56789ABCDEF0")));
        pRs->Update();
        // Row 2: unset values leave the fields alone (L keeps its default); VT_NULL writes nothing; a null
        // date writes NULL.
        pRs->AddNew();
        CADODatabase::PutFieldValue(*pRs, CString(u"L"), Unset<LONG>());
        CADODatabase::PutFieldValue(*pRs, CString(u"R"), Unset<double>());
        CADODatabase::PutFieldValue(*pRs, CString(u"I"), Unset<LONGLONG>());
        CADODatabase::PutFieldValue(*pRs, CString(u"T"), _variant_t::Null());
        COleDateTime odtNull;
        odtNull.SetStatus(COleDateTime::null);
        CADODatabase::PutFieldValue(*pRs, CString(u"D"), odtNull);
        CADODatabase::PutFieldValue(*pRs, CString(u"S"), CString());
        pRs->Update();
    }
    auto pRs = m_connection.OpenRecordset(CString(u"SELECT \"L\", \"D\", \"S\", \"R\", \"B\", \"I\", \"T\" FROM \"V\" ORDER BY \"ID\""),
                                          ado::adOpenForwardOnly, ado::adLockReadOnly);
    ASSERT_FALSE(pRs->IsEOF());
    EXPECT_EQ(CADODatabase::GetFieldLong(*pRs, 0, 0), -5);
    EXPECT_EQ(CADODatabase::GetFieldString(*pRs, 0, CString()), CString(u"-5"));
    EXPECT_NEAR(static_cast<DATE>(CADODatabase::GetFieldDateTime(*pRs, 1)), static_cast<DATE>(odt), 1e-8);
    EXPECT_NEAR(static_cast<DATE>(CADODatabase::GetFieldNumericDateTime(*pRs, 1)), static_cast<DATE>(odt), 1e-8);
    // A date and a time separated by a blank read like the same text with T between them.
    const COleDateTime odtText = CADODatabase::GetFieldDateTime(*pRs, 2, COleDateTime());
    EXPECT_EQ(odtText.GetStatus(), COleDateTime::valid);
    EXPECT_NEAR(static_cast<DATE>(odtText), static_cast<DATE>(odt), 1e-8);
    EXPECT_EQ(CADODatabase::GetFieldInt(*pRs, 3, 0), -2);  // truncated toward zero
    EXPECT_TRUE(CADODatabase::GetFieldBool(*pRs, 3, false));
    EXPECT_EQ(CADODatabase::GetFieldInt(*pRs, 4, 9), 1);   // a boolean 5 was written as 1
    EXPECT_EQ(CADODatabase::GetFieldInt64(*pRs, 5, 0), LONGLONG(1) << 40);
    EXPECT_EQ(CADODatabase::GetFieldUInt64(*pRs, 5, 0), ULONGLONG(1) << 40);
    EXPECT_EQ(CGuid(CADODatabase::GetFieldGuid(*pRs, 6)).ToString(), CString(u"12345678-9ABC-DEF0-1234-56789ABCDEF0"));
    pRs->MoveNext();
    ASSERT_FALSE(pRs->IsEOF());
    EXPECT_EQ(CADODatabase::GetFieldLong(*pRs, 0, 0), 7);
    EXPECT_EQ(CADODatabase::GetFieldDateTime(*pRs, 1, COleDateTime(2000, 1, 1, 0, 0, 0)).GetStatus(), COleDateTime::null);
    EXPECT_EQ(CADODatabase::GetFieldNumericDateTime(*pRs, 1).GetStatus(), COleDateTime::null);
    EXPECT_EQ(CADODatabase::GetFieldString(*pRs, 2, CString(u"default")), CString());  // empty, not NULL
    EXPECT_DOUBLE_EQ(CADODatabase::GetFieldDouble(*pRs, 3, 1.5), 1.5);
    EXPECT_EQ(CADODatabase::GetFieldInt64(*pRs, 5, -1), -1);
    EXPECT_EQ(CADODatabase::GetFieldVariant(*pRs, 6).vt, VT_NULL);
    EXPECT_TRUE(CGuid(CADODatabase::GetFieldGuid(*pRs, 6)).IsNull());
    EXPECT_THROW(CADODatabase::GetFieldLong(*pRs, 9, 0), _com_error);  // no such position
}

QEL_INSTANTIATE_BACKENDS(AdoFieldValueTest);

TEST(AdoFieldConversions, EachConversionTakesItsTypesAndFallsBackToTheDefault)
{
    using D = CADODatabase;
    DECIMAL dec;
    dec.Lo64 = 123456;
    dec.scale = 2;
    dec.sign = 0x80;  // -1234.56
    const _variant_t vDec(dec), vTrue(true), vI2(SHORT(-5)), vI4(70000), vR8(2.9), vR8n(-2.9), vR4(0.5f), vNull = _variant_t::Null();
    const _variant_t vUI4(uint32_t(4000000000u)), vUInt(uint32_t(7), VT_UINT), vI8(int64_t(-1)), vDate(45000.25, VT_DATE);

    EXPECT_EQ(D::ShortFromVariant(vI4, 0), SHORT(70000 & 0xFFFF));  // low 16 bits
    EXPECT_EQ(D::ShortFromVariant(_variant_t::Char(-3), 0), -3);
    EXPECT_EQ(D::IntFromVariant(vNull, 11), 11);
    EXPECT_EQ(D::IntFromVariant(vTrue, 0), 1);
    EXPECT_EQ(D::IntFromVariant(vR8, 0), 2);
    EXPECT_EQ(D::IntFromVariant(vR8n, 0), -2);
    EXPECT_EQ(D::IntFromVariant(vDec, 9), 9);                      // Int does not take a decimal
    EXPECT_EQ(D::LongFromVariant(vDec, 9), 123456);                // Long takes its low 32 bits, sign and scale aside
    EXPECT_EQ(D::LongLongFromVariant(vDec, 9), 123456);
    EXPECT_EQ(D::Int64FromVariant(vDec, 9), -1235);                // the platform conversion rounds
    EXPECT_EQ(D::UInt64FromVariant(vDec, 9u), 9u);                 // negative: the default
    EXPECT_EQ(D::ULongFromVariant(vI2, 8), 8u);                    // rejected
    EXPECT_EQ(D::ULongFromVariant(vUI4, 8), 8u);                   // rejected
    EXPECT_EQ(D::ULongFromVariant(vUInt, 8), 7u);
    EXPECT_EQ(D::Int64FromVariant(vUI4, 0), 4000000000LL);         // zero-extended
    EXPECT_EQ(D::Int64FromVariant(vI8, 0), -1);
    EXPECT_EQ(D::UInt64FromVariant(_variant_t(1.8446744073709550e19), 0), 18446744073709549568ULL);  // above 2^63
    EXPECT_EQ(D::LongFromVariant(vI8, 3), 3);                      // 64-bit values only to the 64-bit results
    EXPECT_DOUBLE_EQ(D::DoubleFromVariant(vTrue, 0), 1.0);
    EXPECT_DOUBLE_EQ(D::DoubleFromVariant(_variant_t(CString(u"1.5")), 4.0), 4.0);
    EXPECT_FALSE(D::BoolFromVariant(_variant_t(0), true));
    EXPECT_TRUE(D::BoolFromVariant(_variant_t(7), false));
    EXPECT_FALSE(D::BoolFromVariant(_variant_t(0.0), true));
    EXPECT_TRUE(D::BoolFromVariant(vR4, false));
    EXPECT_FALSE(D::BoolFromVariant(_variant_t(0.000001), true));
    EXPECT_EQ(D::StringFromVariant(vI2, CString()), CString(u"-5"));
    EXPECT_EQ(D::StringFromVariant(_variant_t(0.1), CString()), CString(u"0.1"));
    EXPECT_EQ(D::StringFromVariant(vDate, CString()), CString(u"45000.25"));
    EXPECT_EQ(D::StringFromVariant(vTrue, CString(u"d")), CString(u"d"));  // a Bit value: the default
    EXPECT_EQ(D::StringFromVariant(_variant_t::ByRefBytes(reinterpret_cast<const BYTE*>("abc")), CString()), CString(u"abc"));
    const COleDateTime odtDefault(2001, 1, 1, 0, 0, 0);
    EXPECT_EQ(D::DateTimeFromVariant(_variant_t(CString(u"not a date")), odtDefault), odtDefault);
    EXPECT_EQ(D::DateTimeFromVariant(vNull, odtDefault).GetStatus(), COleDateTime::null);
    EXPECT_EQ(D::DateTimeFromVariant(vI4, odtDefault), odtDefault);
    EXPECT_DOUBLE_EQ(static_cast<DATE>(D::DateTimeFromVariant(vDate, odtDefault)), 45000.25);
    EXPECT_EQ(D::NumericDateTimeFromVariant(_variant_t(1e9)).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(D::NumericDateTimeFromVariant(_variant_t(CString(u"2024-01-01"))).GetStatus(), COleDateTime::null);
}

}  // namespace
