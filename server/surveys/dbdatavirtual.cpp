/*
 * Supplies the defaults that stores share: map-shaped reads built on flat ones, and conversions
 * from database values to plain types. A map read calls the flat overload of the same name and
 * files the values under the loop key made from the loop items. The recordset getters take their
 * value through FieldVariant and switch on its type; an unexpected type asserts and gives zero, an
 * empty text or false. VariantToLong works on a variant already at hand and returns the caller's
 * default without asserting.
 */
#include "server/surveys/dbdatavirtual.h"

#include <algorithm>
#include <cmath>

#include "db/ado/ado.h"
#include "platform/debug.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/statictools.h"

CDBDataVirtual::~CDBDataVirtual() = default;

namespace {

// The loop key of the iteration the loop items name, in their order.
CLoopKey LoopKeyOf(const CDWordArray& arrLoopItems)
{
    // Without loop items the key is empty, and values outside loops are filed under that empty
    // key.
    CLoopKey key;
    key.reserve(static_cast<size_t>(arrLoopItems.GetSize()));
    for (INT_PTR i = 0; i < arrLoopItems.GetSize(); ++i) key.push_back(static_cast<LONG>(arrLoopItems[i]));
    return key;
}

}  // namespace

bool CDBDataVirtual::ReadResponses(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                   const CDWordArray& arrLoopItems, CResponseMaps& arrResult, bool bAllIterations)
{
    // The flat read gives one iteration only.
    if (bAllIterations) return false;
    std::vector<SHORT> arrBlock;
    if (!ReadResponses(question, arrInterviewIds, arrLoopItems, arrBlock)) return false;
    // A question without answer slots is read as one of one; a block shorter than that is read as far as
    // it goes.
    const size_t nCount = static_cast<size_t>(arrInterviewIds.GetSize());
    const size_t nSlots = static_cast<size_t>(std::max(question.GetNbMaxReponse(), 1));
    // Sized by interview, not by answers found, so an interview without answers still has its
    // place.
    arrResult.SetSize(arrInterviewIds.GetSize());
    const CLoopKey key = LoopKeyOf(arrLoopItems);
    for (size_t i = 0; i < nCount; ++i) {
        // The block lies interview by interview: with 3 slots each, entry 4 is i = 1, j = 1, the
        // second slot of the second interview.
        for (size_t j = 0; j < nSlots && i * nSlots + j < arrBlock.size(); ++j) {
            const SHORT nPosition = arrBlock[i * nSlots + j];
            // Zero marks an unused slot: 5, 0, 2 is stored as 5, 2. The key is created by the
            // first non-zero position, so an interview with only zeros gets no entry from this
            // loop.
            if (nPosition != 0) arrResult[static_cast<INT_PTR>(i)][key].push_back(nPosition);
        }
    }
    return true;
}

// Follows the path of ReadResponses with one number per interview. No number is filtered out, so a
// marker for a missing value would reach the map too.
bool CDBDataVirtual::ReadNumerics(const CQuestion& question, const CDWordArray& arrInterviewIds,
                                  const CDWordArray& arrLoopItems, CNumericMaps& arrResult, bool bAllIterations)
{
    if (bAllIterations) return false;
    std::vector<double> arrNumbers;
    if (!ReadNumerics(question, arrInterviewIds, arrLoopItems, arrNumbers)) return false;
    arrResult.SetSize(arrInterviewIds.GetSize());
    const CLoopKey key = LoopKeyOf(arrLoopItems);
    // Both limits are needed: surplus numbers are ignored, and when there are too few, the last
    // interviews get no value for this key.
    for (size_t i = 0; i < arrNumbers.size() && i < static_cast<size_t>(arrInterviewIds.GetSize()); ++i)
        arrResult[static_cast<INT_PTR>(i)][key] = arrNumbers[i];
    return true;
}

bool CDBDataVirtual::ReadOpens(const CQuestion& question, const CDWordArray& arrInterviewIds, const CDWordArray& arrLoopItems,
                               COpenMaps& arrResult, bool bAllIterations)
{
    if (bAllIterations) return false;
    CStringArray arrTexts;
    if (!ReadOpens(question, arrInterviewIds, arrLoopItems, arrTexts)) return false;
    // The size follows the texts returned, so a short flat read gives fewer maps than there are
    // interviews.
    arrResult.SetSize(arrTexts.GetSize());
    const CLoopKey key = LoopKeyOf(arrLoopItems);
    for (INT_PTR i = 0; i < arrTexts.GetSize(); ++i) arrResult[i][key] = arrTexts[i];
    return true;
}

bool CDBDataVirtual::CreateAgent(LONG nAgentId, const CString& strText1, const CString& strText2)
{
    (void)nAgentId, (void)strText1, (void)strText2;
    // A negated string literal is always false, so in builds with assertions this fires whenever
    // it is reached; elsewhere the false result alone tells the caller.
    ASSERT(!"CDBDataVirtual::CreateAgent: no store registers agents");
    return false;
}

namespace {

_variant_t FieldVariant(ado::Recordset& rs, const CString& strField)
{
    return VariantFromDbValue(rs.GetField(strField).GetValue());
}

}  // namespace

// NULL is not accepted here: it asserts and gives 0. Columns that may be NULL belong to
// GetFieldLongOrDefault.
LONG CDBDataVirtual::GetFieldLong(ado::Recordset& rs, const CString& strField)
{
    const _variant_t value = FieldVariant(rs, strField);
    switch (value.vt) {
    case VT_I2:
        return value.iVal;
    case VT_I4:
        return value.lVal;
    default:
        ASSERT(!"CDBDataVirtual::GetFieldLong: not an integer");
        return 0;
    }
}

// nDefault stands in for NULL alone; a value of an unexpected type asserts and gives 0, not
// nDefault.
LONG CDBDataVirtual::GetFieldLongOrDefault(ado::Recordset& rs, const CString& strField, LONG nDefault)
{
    const _variant_t value = FieldVariant(rs, strField);
    switch (value.vt) {
    case VT_NULL:
        return nDefault;
    case VT_I2:
        return value.iVal;
    case VT_I4:
        return value.lVal;
    default:
        ASSERT(!"CDBDataVirtual::GetFieldLongOrDefault: not an integer");
        return 0;
    }
}

// NULL and a stored empty text give the same result.
CString CDBDataVirtual::GetFieldText(ado::Recordset& rs, const CString& strField)
{
    const _variant_t value = FieldVariant(rs, strField);
    switch (value.vt) {
    case VT_NULL:
        return CString();
    case VT_BSTR:
        return value.GetString();
    default:
        ASSERT(!"CDBDataVirtual::GetFieldText: not a text");
        return CString();
    }
}

bool CDBDataVirtual::GetFieldFlag(ado::Recordset& rs, const CString& strField)
{
    const _variant_t value = FieldVariant(rs, strField);
    switch (value.vt) {
    // An empty variant counts as unset here, while the other field getters assert on it.
    case VT_EMPTY:
    case VT_NULL:
        return false;
    case VT_BOOL:
        // Compared with 0 because a true VARIANT_BOOL is -1, not 1.
        return value.boolVal != 0;
    // Flag columns are small integers in both databases.
    case VT_I2:
        return value.iVal != 0;
    case VT_I4:
        return value.lVal != 0;
    default:
        ASSERT(!"CDBDataVirtual::GetFieldFlag: not a flag");
        return false;
    }
}

LONG CDBDataVirtual::VariantToLong(const _variant_t& value, LONG nDefault)
{
    switch (value.vt) {
    case VT_I2:
        return value.iVal;
    case VT_I4:
    // VT_INT shares the variant's storage with lVal and is also 32 bits wide, so one read serves
    // both.
    case VT_INT:
        return value.lVal;
    case VT_R4:
    case VT_R8: {
        // The limits below lie one past the LONG range because the cast drops the fraction:
        // 2147483647.9 still gives 2147483647, while 2147483648.0 gives nDefault. The check must
        // precede the cast, which is undefined for values out of range.
        const double d = value.vt == VT_R4 ? value.fltVal : value.dblVal;
        // Truncated; a value no 32-bit integer holds has no conversion.
        if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) return nDefault;
        return static_cast<LONG>(d);
    }
    case VT_BSTR:
        // nDefault plays no part for texts; the result is whatever ToLong makes of them.
        return CStaticTools::ToLong(value.GetString());
    case VT_BOOL:
        // Turns the variant's true, stored as -1, into 1.
        return value.boolVal != 0 ? 1 : 0;
    default:
        // NULL and empty variants end here too, without an assertion.
        return nDefault;
    }
}
