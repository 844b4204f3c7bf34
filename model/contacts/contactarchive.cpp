/*
 * Stores and loads a contact's fields through an MFC-style archive, with each variant field value
 * carried as a type word followed by its data. CContactBase::Serialize handles both directions:
 * the storing half hands each field value to WriteArchiveVariant, and the loading half takes it
 * back through ReadArchiveVariant. The archive holds no field names or markers, so writes and
 * reads must keep the same order and widths, and a change on one side needs the same change on the
 * other. Data that ends early, or a variant holding an object, ends the work with an exception.
 */
#include "model/contacts/contactarchive.h"

#include <bit>
#include <vector>

#include "model/contacts/contact.h"
#include "platform/archive.h"
#include "platform/comerror.h"
#include "platform/debug.h"

namespace {

constexpr HRESULT kNoPersistInterface = static_cast<HRESULT>(0x80004002u);  // E_NOINTERFACE
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);  // REGDB_E_CLASSNOTREG
// Byte texts are read in pieces of this size, so a false length costs at most one piece.
constexpr uint32_t kPiece = 4096;

// Appends exactly nLength bytes to the vector or throws. A length of 10000 is read as 4096, 4096
// and 1808 bytes, and the vector grows only by the piece about to be read; a length of 0 reads
// nothing.
void ReadBytes(CArchive& ar, std::vector<BYTE>& bytes, uint64_t nLength)
{
    while (nLength > 0) {
        const uint32_t nChunk = nLength < kPiece ? static_cast<uint32_t>(nLength) : kPiece;
        const size_t nOld = bytes.size();
        bytes.resize(nOld + nChunk);
        // A short read must stop here, because the rest of the piece would otherwise stay as zero
        // bytes and pass for data.
        if (ar.Read(bytes.data() + nOld, nChunk) != nChunk) throw CArchiveException(CArchiveException::endOfFile);
        nLength -= nChunk;
    }
}

}  // namespace

// The width written in each case has to match the read case for the same type: VT_BOOL goes out as
// 16 bits, for example, because ReadArchiveVariant reads it together with VT_I2.
CArchive& WriteArchiveVariant(CArchive& ar, const _variant_t& value)
{
    const VARTYPE vt = value.vt;
    ar << static_cast<WORD>(vt);
    // This test comes before the switch because the flags are combined with a base type: VT_ARRAY
    // | VT_UI1 would match no case and end in the assertion.
    if ((vt & (VT_BYREF | VT_ARRAY)) != 0) return ar;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_I2:
        ar << static_cast<WORD>(value.iVal);
        break;
    case VT_I4:
        ar << static_cast<int32_t>(value.lVal);
        break;
    case VT_R4:
        ar << value.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        ar << value.dblVal;
        break;
    case VT_CY:
        // The 64-bit amount goes out as its low half, then its signed high half. An llVal of
        // -10000 is written as 0xFFFFD8F0 and -1.
        ar << static_cast<uint32_t>(static_cast<uint64_t>(value.llVal)) << static_cast<int32_t>(value.llVal >> 32);
        break;
    case VT_BSTR: {
        const CString& str = value.GetString();
        // The count is in bytes, two for each character, so "AB" is written as 4, 0x0041, 0x0042.
        // There is no terminating zero.
        ar << static_cast<uint32_t>(str.GetLength() * 2);
        for (int i = 0; i < str.GetLength(); ++i) ar << static_cast<WORD>(str[i]);
        break;
    }
    // The type word is already in the archive when this throws, so what has been written by then
    // is not a complete value.
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Objects are stored through their persistent stream; no object of this system has one.
        throw _com_error(kNoPersistInterface, u"WriteArchiveVariant", u"The object cannot be stored in an archive.");
    case VT_ERROR:
        ar << static_cast<int32_t>(value.scode);
        break;
    case VT_BOOL:
        ar << static_cast<WORD>(value.boolVal);
        break;
    case VT_DECIMAL:
        // Scale and sign share one word, scale in the low byte: scale 2 with sign 0x80 becomes
        // 0x8002. The high 32 bits follow, then the low 64.
        ar << static_cast<WORD>(value.decVal.scale | (value.decVal.sign << 8)) << static_cast<uint32_t>(value.decVal.Hi32)
           << static_cast<uint64_t>(value.decVal.Lo64);
        break;
    case VT_I1:
        ar << static_cast<BYTE>(value.cVal);
        break;
    case VT_UI1:
        ar << value.bVal;
        break;
    case VT_UI2:
        ar << static_cast<WORD>(value.uiVal);
        break;
    case VT_UI4:
        ar << static_cast<uint32_t>(value.ulVal);
        break;
    case VT_I8:
        ar << static_cast<int64_t>(value.llVal);
        break;
    case VT_UI8:
        ar << static_cast<uint64_t>(value.ullVal);
        break;
    default:
        ASSERT(!"WriteArchiveVariant: a variant type without archive form");
        break;
    }
    return ar;
}

CArchive& ReadArchiveVariant(CArchive& ar, COleVariant& value)
{
    if (value.vt != VT_EMPTY) value.Clear();
    WORD vt = 0;
    ar >> vt;
    if ((vt & (VT_BYREF | VT_ARRAY)) != 0 || vt == VT_EMPTY || vt == VT_NULL) {
        value.vt = vt;
        return ar;
    }
    WORD w = 0;
    uint32_t dw = 0;
    switch (vt) {
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        ar >> w;
        value.uiVal = w;  // the same 16 bits as iVal and boolVal
        break;
    case VT_I4:
    case VT_ERROR:
    case VT_UI4:
        ar >> dw;
        value.ulVal = dw;  // the same 32 bits as lVal and scode
        break;
    case VT_R4:
        ar >> value.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        ar >> value.dblVal;
        break;
    case VT_CY: {
        int32_t nHigh = 0;
        ar >> dw >> nHigh;
        // The high half is made unsigned before it is widened and shifted, and dw fills the lower
        // 32 bits unchanged. With dw 0xFFFFD8F0 and nHigh -1 the result is -10000 again.
        value.llVal = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(nHigh)) << 32) | dw);
        break;
    }
    case VT_BSTR: {
        // The count is consumed in full even when it is odd, so the next item still starts at the
        // right place: a count of 5 takes five bytes and yields two characters.
        ar >> dw;
        std::vector<BYTE> bytes;
        ReadBytes(ar, bytes, dw);
        // An odd last byte belongs to no character.
        std::u16string str(bytes.size() / 2, u'\0');
        // The low byte comes first, so the bytes 41 00 give 0x0041, the letter A.
        for (size_t i = 0; i < str.size(); ++i) str[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // The assignment sets the type along with the text, so this case returns instead of going
        // on to the common type assignment at the end.
        value = COleVariant(CString(str.data(), static_cast<int>(str.size())));
        return ar;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        CGuid clsid;
        // The identifier is read before the throw so that the message can name the class.
        ar >> clsid;
        // The object would be made from its class identifier; no such class is registered here.
        value.vt = VT_EMPTY;
        throw _com_error(kClassNotRegistered, u"ReadArchiveVariant", u"Class not registered: " + clsid.ToString());
    }
    case VT_DECIMAL:
        // Takes the parts in the order they were written: the shared word, the high 32 bits, then
        // the low 64. A word of 0x8002 splits into scale 2 and sign 0x80.
        ar >> w >> dw >> value.decVal.Lo64;
        value.decVal.scale = static_cast<BYTE>(w & 0xFF);
        value.decVal.sign = static_cast<BYTE>(w >> 8);
        value.decVal.Hi32 = dw;
        break;
    case VT_I1:
    case VT_UI1:
        ar >> value.bVal;  // the same byte as cVal
        break;
    case VT_I8:
    case VT_UI8:
        ar >> value.ullVal;  // the same 64 bits as llVal
        break;
    default:
        ASSERT(!"ReadArchiveVariant: a variant type without archive form");
        break;
    }
    // The type is set after the data. If a read throws partway, the variant still has the empty
    // type it started with, not a type whose data never arrived.
    value.vt = vt;
    return ar;
}

// The storing half casts integers and flags to fixed widths, so the layout does not follow the
// size of members such as the INT_PTR indexes.
void CContactBase::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_nId) << static_cast<int32_t>(m_nListId)
           << static_cast<int32_t>(m_nExternalUniqueIdFieldIndex) << static_cast<int32_t>(m_nPhoneFieldIndex)
           << static_cast<int32_t>(m_nEmailFieldIndex) << static_cast<int32_t>(m_nCliFieldIndex)
           << static_cast<int32_t>(m_nTimeZoneFieldIndex) << static_cast<WORD>(m_vtTimeZoneField)
           << static_cast<int32_t>(m_arrFieldValues.size());
        // The values carry no end mark; the load relies on the count written just before them.
        for (const _variant_t& value : m_arrFieldValues) WriteArchiveVariant(ar, value);
        ar << static_cast<int32_t>(m_nTimeZoneId) << m_strAppointmentMessage << static_cast<WORD>(m_nAppointmentImportance)
           << static_cast<BYTE>(m_bAppointmentForAgentOnly) << static_cast<int32_t>(m_nAppointmentAgentId)
           << static_cast<BYTE>(m_bAppointmentManual) << m_odtAppointment << m_strCallAckMessage
           << static_cast<int32_t>(m_nMode) << static_cast<BYTE>(m_bCallNow) << m_dPriority
           << static_cast<int32_t>(m_nDoNotCallListId) << static_cast<int32_t>(m_nDoNotMailListId)
           << static_cast<int32_t>(m_nDerivation) << m_odtRecover << m_odtTelephonyAvailable
           << static_cast<int32_t>(m_nShiftAvailable) << m_odtLastTelephonyResponse
           << static_cast<int32_t>(m_nLastTelephonyOffsetAgent) << static_cast<int32_t>(m_nLastTelephonyOffsetRespondent)
           << static_cast<int32_t>(m_nLastTelephonyShift) << static_cast<int32_t>(m_nLastTelephonyShiftPercentage)
           << static_cast<WORD>(m_nLastTelephonyResult) << static_cast<WORD>(m_nLastTelephonySubResult)
           << m_odtLastWebResponse << static_cast<int32_t>(m_nLastWebOffsetRespondent)
           << static_cast<int32_t>(m_nLastWebResult) << m_odtsCallbackSuspended << static_cast<BYTE>(m_bOverCallBack);
        m_QuotaCategory.Serialize(ar);
        m_SkillCategory.Serialize(ar);
        ar << static_cast<int32_t>(m_nState) << static_cast<int32_t>(m_nCallCount) << static_cast<int32_t>(m_nTargetType)
           << static_cast<int32_t>(m_nTargetId) << static_cast<int32_t>(m_nSurveyInterviewId) << m_guidTaskInterview
           << static_cast<BYTE>(m_bInterviewFiltered);
        return;
    }
    // Each member is set as soon as it is read, so a short archive leaves the items read so far.
    int32_t n = 0;
    WORD w = 0;
    BYTE by = 0;
    // Indexes travel as 32 bits and are widened with their sign, so a stored -1 comes back as -1.
    // An index that needs more than 32 bits would not survive the trip.
    auto index = [&](INT_PTR& nIndex) {
        ar >> n;
        nIndex = n;
    };
    // Any nonzero byte counts as true.
    auto flag = [&](bool& b) {
        ar >> by;
        b = by != 0;
    };
    // The value passes through an unsigned word and back: -2 is stored as 0xFFFE, and the cast
    // makes it -2 again.
    auto shortValue = [&](SHORT& nValue) {
        ar >> w;
        nValue = static_cast<SHORT>(w);
    };
    ar >> m_nId >> m_nListId;
    index(m_nExternalUniqueIdFieldIndex);
    index(m_nPhoneFieldIndex);
    index(m_nEmailFieldIndex);
    index(m_nCliFieldIndex);
    index(m_nTimeZoneFieldIndex);
    ar >> m_vtTimeZoneField;
    int32_t nValues = 0;
    // A count of zero or below reads no values, and the load goes on with the next field.
    ar >> nValues;
    // Every value takes at least its type word, so the count drives no work beyond the bytes present.
    for (int32_t i = 0; i < nValues; ++i) {
        COleVariant value;
        ReadArchiveVariant(ar, value);
        m_arrFieldValues.push_back(value);
    }
    ar >> m_nTimeZoneId >> m_strAppointmentMessage;
    shortValue(m_nAppointmentImportance);
    flag(m_bAppointmentForAgentOnly);
    ar >> m_nAppointmentAgentId;
    flag(m_bAppointmentManual);
    ar >> m_odtAppointment >> m_strCallAckMessage >> m_nMode;
    flag(m_bCallNow);
    ar >> m_dPriority >> m_nDoNotCallListId >> m_nDoNotMailListId >> m_nDerivation >> m_odtRecover >>
        m_odtTelephonyAvailable >> m_nShiftAvailable >> m_odtLastTelephonyResponse >> m_nLastTelephonyOffsetAgent >>
        m_nLastTelephonyOffsetRespondent >> m_nLastTelephonyShift >> m_nLastTelephonyShiftPercentage;
    shortValue(m_nLastTelephonyResult);
    shortValue(m_nLastTelephonySubResult);
    ar >> m_odtLastWebResponse >> m_nLastWebOffsetRespondent >> m_nLastWebResult >> m_odtsCallbackSuspended;
    flag(m_bOverCallBack);
    m_QuotaCategory.Serialize(ar);
    m_SkillCategory.Serialize(ar);
    ar >> m_nState >> m_nCallCount >> m_nTargetType >> m_nTargetId >> m_nSurveyInterviewId >> m_guidTaskInterview;
    flag(m_bInterviewFiltered);
}
