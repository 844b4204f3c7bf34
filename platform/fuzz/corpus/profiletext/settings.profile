[Software\Vantrel\QEL\Settings]
"LogFile"="/var/log/qel/QelLog.txt"
"DebugLevel"=dword:2
"MainDatabase"="Driver={PostgreSQL Unicode};Server=db;Database=qel"

[Software\Vantrel\QEL\Queue Chart]
"Other group"=dword:0x339AFF
