SELECT 'unterminated; literal
SELECT "open; name