[k]
"a"=dword:1
"A"=dword:2
