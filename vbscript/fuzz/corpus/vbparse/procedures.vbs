Function Fact(n)
  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)
End Function
Sub Bump(ByRef a, ByVal b)
  a = a + 1: b = b + 1
End Sub
x = Fact(5)
Bump x, 2
Call Bump(x, 3)
