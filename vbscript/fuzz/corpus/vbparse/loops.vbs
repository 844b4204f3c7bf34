For i = 10 To 1 Step -2
  Do While j < i
    j = j + 1
    If j = 5 Then Exit Do
  Loop
Next
For Each v In Array(1, "a", #1/5/2024#)
  s = s & v
Next
While k < 3: k = k + 1: Wend
