[k]
"a"="open
