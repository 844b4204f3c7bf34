Select Case x
Case 1, 2: y = "a"
Case 3 To 5: y = "b"
Case Is > 10: y = "c"
Case Else: y = "d"
End Select
On Error Resume Next
z = 1 / 0
If Err.Number <> 0 Then Err.Clear
Err.Raise vbObjectError + 1, "src", "text"
On Error GoTo 0
