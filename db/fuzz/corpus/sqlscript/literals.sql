INSERT INTO t VALUES ('a;b'); -- c;d
SELECT "x;y";;SELECT [a;b], `c;d`;