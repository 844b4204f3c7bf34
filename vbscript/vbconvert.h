// Coercions between the subtypes of a VBScript variant, with the language's rules: Empty is 0 or "",
// True is -1, numbers round half to even when they become integers, texts become numbers or dates when
// they read as one (in the English (United States) forms: "." decimal point, "," grouping, M/D/Y dates),
// and anything else is a "Type mismatch". Every function throws CVbError.
#pragma once

#include <string_view>

#include "vbscript/vberror.h"
#include "vbscript/vbvalue.h"

double VbToDouble(const CVbValue& v);
float VbToSingle(const CVbValue& v);
LONG VbToLong(const CVbValue& v);
SHORT VbToInteger(const CVbValue& v);
BYTE VbToByte(const CVbValue& v);
LONGLONG VbToCurrency(const CVbValue& v);  // value times 10000
double VbToDate(const CVbValue& v);
bool VbToBool(const CVbValue& v);
CString VbToString(const CVbValue& v);

// A numeric value in its own subtype (strings read as Double, dates as Double, Empty as Integer 0,
// Boolean as Integer); Null stays Null.
CVbValue VbToNumber(const CVbValue& v);

// Half to even, as CInt, CLng and Round do.
double VbRoundHalfEven(double d);

// Numeric text: blanks around, a sign, digits with "," grouping, a "." fraction, an E or D exponent;
// or "&H" hexadecimal and "&O" octal.
bool VbParseNumber(std::u16string_view sv, double& dResult);
// Date text: M/D/Y (also with "-" or "."), Y-M-D, month names ("January 5, 2024", "5 Jan 2024"), each
// with an optional time "H:MM[:SS] [AM|PM]", or a time alone (on 1899-12-30).
bool VbParseDate(std::u16string_view sv, double& dResult);

// Up to nDigits significant digits, in plain notation when it needs at most nDigits digits, else as
// "1.5E+20" (the forms of CStr for Double (15) and Single (7)).
CString VbFormatNumber(double d, int nDigits);
CString VbFormatCurrency(LONGLONG nScaled);
CString VbFormatDate(double dDate);

// Calendar parts of a date, to the nearest second. False outside the years 100 to 9999.
struct SVbDateParts {
    int nYear;
    int nMonth;
    int nDay;
    int nHour;
    int nMinute;
    int nSecond;
    int nWeekday;    // 1 = Sunday
    int nDayOfYear;  // 1 = 1 January
};
bool VbSplitDate(double dDate, SVbDateParts& parts);
// The date of a day number (days since 1899-12-30, any sign) and a time of day in seconds; error 5
// outside the years 100 to 9999.
double VbMakeDate(LONGLONG nDays, double dSecondsOfDay);
// Days since 1899-12-30 of a calendar date whose month and day may run over (month 13, day 0).
LONGLONG VbDayNumber(LONGLONG nYear, LONGLONG nMonth, LONGLONG nDay);
// The linear day count of a date (negative dates count their time forward) and back.
double VbLinearDate(double dDate);
double VbDateFromLinear(double dLinear);
