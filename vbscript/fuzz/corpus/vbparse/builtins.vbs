d = DateSerial(2024, 2, 30) + TimeSerial(9, 30, 0)
d = DateAdd("m", 1, d)
n = DateDiff("ww", #1/1/2024#, d, vbMonday)
s = FormatDateTime(d, vbLongDate) & Weekday(d) & MonthName(Month(d))
t = Replace(Join(Split("a,b,c", ","), ";"), ";", "-", 1, -1, vbTextCompare)
ReDim a(2, 3)
ReDim Preserve a(2, 5)
Const c = -5
m = &HFF And Not &O17 Xor 3 Eqv 4 Imp 5
