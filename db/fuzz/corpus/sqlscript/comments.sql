/* a; b */ SELECT 1 /* c; */; -- only a comment;
/* unterminated; 