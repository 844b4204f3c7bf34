; by hand
[k]
"a"=expand:"%HOME%\\x \u00e9 \"q\" \ud800"
"b"=hex(7):61,00,00,00,00,00
"c"=hex(3):
