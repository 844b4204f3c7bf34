#include "db/odbc/pgsqlhelpers.h"

namespace {

const char16_t* const s_statements[] = {
    // In public, which every session's path holds: a schema first on the path of the session that made it
    // would hide the type from the others.
    u"CREATE EXTENSION IF NOT EXISTS citext SCHEMA public",

    u"CREATE OR REPLACE FUNCTION public.qel_datediff(part text, a timestamp, b timestamp) RETURNS bigint "
    u"LANGUAGE plpgsql IMMUTABLE STRICT AS $f$\n"
    u"DECLARE p text := lower(part);\n"
    u"BEGIN\n"
    u"  IF p IN ('year', 'yy', 'yyyy') THEN\n"
    u"    RETURN extract(year FROM b)::bigint - extract(year FROM a)::bigint;\n"
    u"  ELSIF p IN ('quarter', 'qq', 'q') THEN\n"
    u"    RETURN (extract(year FROM b)::bigint * 4 + (extract(month FROM b)::bigint - 1) / 3)\n"
    u"         - (extract(year FROM a)::bigint * 4 + (extract(month FROM a)::bigint - 1) / 3);\n"
    u"  ELSIF p IN ('month', 'mm', 'm') THEN\n"
    u"    RETURN (extract(year FROM b)::bigint * 12 + extract(month FROM b)::bigint)\n"
    u"         - (extract(year FROM a)::bigint * 12 + extract(month FROM a)::bigint);\n"
    u"  ELSIF p IN ('day', 'dd', 'd', 'dayofyear', 'dy', 'y') THEN\n"
    u"    RETURN b::date - a::date;\n"
    u"  ELSIF p IN ('week', 'wk', 'ww') THEN\n"
    u"    RETURN floor((b::date - DATE '1899-12-31') / 7.0)::bigint - floor((a::date - DATE '1899-12-31') / 7.0)::bigint;\n"
    u"  ELSIF p IN ('hour', 'hh') THEN\n"
    u"    RETURN floor(extract(epoch FROM b) / 3600)::bigint - floor(extract(epoch FROM a) / 3600)::bigint;\n"
    u"  ELSIF p IN ('minute', 'mi', 'n') THEN\n"
    u"    RETURN floor(extract(epoch FROM b) / 60)::bigint - floor(extract(epoch FROM a) / 60)::bigint;\n"
    u"  ELSIF p IN ('second', 'ss', 's') THEN\n"
    u"    RETURN floor(extract(epoch FROM b))::bigint - floor(extract(epoch FROM a))::bigint;\n"
    u"  ELSIF p IN ('millisecond', 'ms') THEN\n"
    u"    RETURN round(extract(epoch FROM b) * 1000)::bigint - round(extract(epoch FROM a) * 1000)::bigint;\n"
    u"  END IF;\n"
    u"  RAISE EXCEPTION 'unknown date part: %', part USING ERRCODE = '22023';\n"
    u"END $f$",

    u"CREATE OR REPLACE FUNCTION public.qel_dateadd(part text, n bigint, d timestamp) RETURNS timestamp "
    u"LANGUAGE plpgsql IMMUTABLE STRICT AS $f$\n"
    u"DECLARE p text := lower(part);\n"
    u"BEGIN\n"
    u"  IF p IN ('year', 'yy', 'yyyy') THEN RETURN d + make_interval(months => (12 * n)::int);\n"
    u"  ELSIF p IN ('quarter', 'qq', 'q') THEN RETURN d + make_interval(months => (3 * n)::int);\n"
    u"  ELSIF p IN ('month', 'mm', 'm') THEN RETURN d + make_interval(months => n::int);\n"
    u"  ELSIF p IN ('day', 'dd', 'd', 'dayofyear', 'dy', 'y') THEN RETURN d + n * interval '1 day';\n"
    u"  ELSIF p IN ('week', 'wk', 'ww') THEN RETURN d + n * interval '7 days';\n"
    u"  ELSIF p IN ('hour', 'hh') THEN RETURN d + n * interval '1 hour';\n"
    u"  ELSIF p IN ('minute', 'mi', 'n') THEN RETURN d + n * interval '1 minute';\n"
    u"  ELSIF p IN ('second', 'ss', 's') THEN RETURN d + n * interval '1 second';\n"
    u"  ELSIF p IN ('millisecond', 'ms') THEN RETURN d + n * interval '1 millisecond';\n"
    u"  END IF;\n"
    u"  RAISE EXCEPTION 'unknown date part: %', part USING ERRCODE = '22023';\n"
    u"END $f$",

    u"CREATE OR REPLACE FUNCTION public.qel_utcnow() RETURNS timestamp LANGUAGE sql STABLE AS "
    u"$f$ SELECT date_trunc('milliseconds', statement_timestamp() AT TIME ZONE 'UTC') $f$",

    // Lengths count UTF-16 units, as the original database did: a character outside the BMP counts two.
    u"CREATE OR REPLACE FUNCTION public.qel_len(x text) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS "
    u"$f$ SELECT (length(rtrim(x, ' ')) + length(regexp_replace(rtrim(x, ' '), '[^\\U00010000-\\U0010FFFF]', '', "
    u"'g')))::bigint $f$",

    u"CREATE OR REPLACE FUNCTION public.qel_datalength(x text) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS "
    u"$f$ SELECT (2 * (length(x) + length(regexp_replace(x, '[^\\U00010000-\\U0010FFFF]', '', 'g'))))::bigint $f$",

    u"CREATE OR REPLACE FUNCTION public.qel_datalength(x bytea) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS "
    u"$f$ SELECT octet_length(x)::bigint $f$",

    // The n-th (from 1) big-endian 32-bit integer of a packed id set; NULL past its end. This one and the
    // next are not declared STRICT, so that the planner inlines them into the statements that unpack sets
    // row by row; their CASE gives NULL for a NULL argument all the same.
    u"CREATE OR REPLACE FUNCTION public.qel_id_at(x bytea, n bigint) RETURNS integer LANGUAGE sql IMMUTABLE AS "
    u"$f$ SELECT CASE WHEN n >= 1 AND 4 * n <= length(x) THEN (get_byte(x, (4 * n - 4)::int) << 24) | "
    u"(get_byte(x, (4 * n - 3)::int) << 16) | (get_byte(x, (4 * n - 2)::int) << 8) | get_byte(x, (4 * n - 1)::int) END $f$",

    // The n-th (from 1) slice of len bytes of a packed category set; NULL past its end. Categories of no
    // bytes are each the empty value, whatever the set holds.
    u"CREATE OR REPLACE FUNCTION public.qel_bytes_at(x bytea, len bigint, n bigint) RETURNS bytea LANGUAGE sql "
    u"IMMUTABLE AS $f$ SELECT CASE WHEN n >= 1 AND len = 0 THEN decode('', 'hex') WHEN n >= 1 AND len >= 1 AND "
    u"len * n <= length(x) THEN substr(x, (len * (n - 1) + 1)::int, len::int) END $f$",

    // The prefix followed by the integer's low-order bytes, big-endian, in the width (zeros in front beyond 8).
    u"CREATE OR REPLACE FUNCTION public.qel_append_int(p bytea, n bigint, w integer) RETURNS bytea LANGUAGE sql "
    u"IMMUTABLE STRICT AS $f$ SELECT CASE WHEN w BETWEEN 1 AND 128 THEN p || decode(repeat('00', greatest(w - 8, 0)), 'hex') || "
    u"substring(int8send(n) from greatest(9 - w, 1)) END $f$",

    // The n-th (from 1) comma-separated item, blanks in front removed; NULL past the last.
    u"CREATE OR REPLACE FUNCTION public.qel_list_item(x text, n bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
    u"$f$ SELECT CASE WHEN n >= 1 AND n <= 2147483647 THEN ltrim((string_to_array(x, ','))[n::int], ' ') END $f$",

    // A 32-bit integer written in decimal (blanks around, a sign in front allowed); NULL for anything else.
    u"CREATE OR REPLACE FUNCTION public.qel_int_or_null(x text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT AS "
    u"$f$ SELECT CASE WHEN btrim(x, ' ') ~ '^[+-]?[0-9]{1,10}$' THEN CASE WHEN btrim(x, ' ')::bigint BETWEEN -2147483648 "
    u"AND 2147483647 THEN btrim(x, ' ')::integer END END $f$",

    u"CREATE OR REPLACE FUNCTION public.qel_helpers_version() RETURNS integer LANGUAGE sql IMMUTABLE AS "
    u"$f$ SELECT 6 $f$",
};

}  // namespace

const std::vector<CString>& PgSqlHelperScript()
{
    static const std::vector<CString> s_script(std::begin(s_statements), std::end(s_statements));
    return s_script;
}
