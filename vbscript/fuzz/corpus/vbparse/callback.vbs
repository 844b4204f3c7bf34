Option Explicit
Dim varContactPriority
varContactPriority = 0.50000000
Dim arrCallHistoryCallResult(1)
arrCallHistoryCallResult(0) = 2
arrCallHistoryCallResult(1) = 7


If arrCallHistoryCallResult(UBound(arrCallHistoryCallResult)) <> 0 Then
  varContactPriority = varContactPriority * 2
End If
