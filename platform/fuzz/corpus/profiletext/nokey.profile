"a"=dword:1
[k