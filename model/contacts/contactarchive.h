// The MFC archive form of one variant as a contact's field values use it: the type word, then (unless the
// type is by reference or an array) the value. Besides MFC's own types it carries the decimal and the 1-,
// 2-, 4- and 8-byte integers. A type it does not know is written and read as its type word alone, so the
// archive stays in step.
#pragma once

class CArchive;
class COleVariant;
class _variant_t;

CArchive& WriteArchiveVariant(CArchive& ar, const _variant_t& value);
// Clears the variant first.
CArchive& ReadArchiveVariant(CArchive& ar, COleVariant& value);
