// Kept as our own: the profile files are a format of this project (docs/formats.md) whose reader must
// name the bad line and whose writer must keep other processes' values; no packaged INI library does both.
#include "platform/profilefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/file.h"

namespace {

// Units outside A to Z come back unchanged, so two names that differ only in the case of an
// accented letter stay different names.
char16_t LowerUnit(char16_t ch)
{
    if (ch >= u'A' && ch <= u'Z') return static_cast<char16_t>(ch - u'A' + u'a');
    return ch;
}

// Registry names compare without regard to case; ASCII folding is all the profile's names need.
bool SameName(const CString& a, const CString& b)
{
    // Lengths are compared first, so the index i in the loop is valid for both strings.
    if (a.GetLength() != b.GetLength()) return false;
    for (int i = 0; i < a.GetLength(); ++i)
        if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
    return true;
}

void AppendEscapedUnit(std::string& out, char16_t ch)
{
    static const char* const s_hex = "0123456789ABCDEF";
    out += "\\u";
    for (int nShift = 12; nShift >= 0; nShift -= 4) out += s_hex[(ch >> nShift) & 15];
}

// A quoted text: UTF-8, with escapes for what would break the line or the quotes, and for units that
// are no character on their own (a lone surrogate survives as its escape).
std::string Quote(std::u16string_view sv)
{
    // Units that need no escape are not copied one by one. They gather in a run from nRun up to
    // the next escaped unit, and Flush converts the run in one go. For a"b, Flush(1) writes a and
    // moves nRun to 2, the escape follows, and the last Flush(3) writes b.
    std::string out = "\"";
    size_t nRun = 0;  // start of the units written as they are
    auto Flush = [&](size_t nEnd) {
        out += Utf16ToUtf8(sv.substr(nRun, nEnd - nRun));
        // Skips the unit at nEnd, which the caller writes as an escape. Two escaped units in a row
        // make the next run empty, which adds nothing.
        nRun = nEnd + 1;
    };
    for (size_t i = 0; i < sv.size(); ++i) {
        const char16_t ch = sv[i];
        // A high surrogate counts as half of a pair only when a low one follows directly. Both
        // units then stay in the run, so Utf16ToUtf8 gets the pair whole; skipping the second
        // keeps it from being taken for a lone surrogate.
        const bool bPair = ch >= 0xD800 && ch <= 0xDBFF && i + 1 < sv.size() && sv[i + 1] >= 0xDC00 && sv[i + 1] <= 0xDFFF;
        if (bPair) {
            ++i;
            continue;
        }
        const char* pszEscape = ch == u'\\' ? "\\\\"
                                : ch == u'"'  ? "\\\""
                                : ch == u'\n' ? "\\n"
                                : ch == u'\r' ? "\\r"
                                : ch == u'\t' ? "\\t"
                                              : nullptr;
        if (!pszEscape && ch >= 0x20 && ch != 0x7F && (ch < 0xD800 || ch > 0xDFFF)) continue;
        Flush(i);
        if (pszEscape) out += pszEscape;
        else AppendEscapedUnit(out, ch);
    }
    // Writes the run after the last escape. If the last unit was itself escaped, nRun equals
    // sv.size() and the run is empty.
    Flush(sv.size());
    out += '"';
    return out;
}

// Returns -1 for anything but a digit, so callers use a result of 0 or more as their test. Both
// letter cases are read, as Quote writes capitals and FormatValue small letters.
int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads one quoted text at pos (which holds the opening quote) and moves pos past the closing one.
bool ReadQuoted(std::string_view line, size_t& pos, std::u16string& out, CString& strWhat)
{
    // Text is appended to out as it is decoded, so after a failure out may hold the part before
    // the bad place. On success pos stands just past the closing quote, and the caller must check
    // what follows it.
    ++pos;
    while (pos < line.size()) {
        const unsigned char ch = static_cast<unsigned char>(line[pos]);
        if (ch == '"') {
            ++pos;
            return true;
        }
        if (ch == '\\') {
            // A backslash as the last character has nothing to escape; leaving the loop reports
            // the text as not closed.
            if (pos + 1 >= line.size()) break;
            const char e = line[pos + 1];
            pos += 2;
            if (e == '\\') out += u'\\';
            else if (e == '"') out += u'"';
            else if (e == 'n') out += u'\n';
            else if (e == 'r') out += u'\r';
            else if (e == 't') out += u'\t';
            else if (e == 'u') {
                int nUnit = 0;
                for (int k = 0; k < 4; ++k) {
                    // A line that ends inside the four digits gives -1 here, the same as a wrong
                    // character, so nothing is read past the end.
                    const int d = pos < line.size() ? HexDigit(line[pos]) : -1;
                    if (d < 0) {
                        strWhat = u"\\u needs four hexadecimal digits";
                        return false;
                    }
                    nUnit = nUnit * 16 + d;
                    ++pos;
                }
                // The unit is taken as it is, with no check for surrogates. This is how a lone
                // surrogate written by Quote comes back, while the same value given as UTF-8 bytes
                // is refused below.
                out += static_cast<char16_t>(nUnit);
            } else {
                strWhat = u"unknown escape after a backslash";
                return false;
            }
            continue;
        }
        if (ch < 0x20 || ch == 0x7F) {
            strWhat = u"a control character inside quotes (write it as an escape)";
            return false;
        }
        // One UTF-8 sequence, checked strictly.
        char32_t cp;
        size_t n;
        // The lead byte gives the length and the top bits, and each further byte adds six. For E2
        // 82 AC: n is 3 and cp starts at 2, becomes 0x82, then 0x20AC, the euro sign. A stray
        // continuation byte matches no case and leaves n at 0.
        if (ch < 0x80) cp = ch, n = 1;
        else if ((ch & 0xE0) == 0xC0) cp = ch & 0x1F, n = 2;
        else if ((ch & 0xF0) == 0xE0) cp = ch & 0x0F, n = 3;
        else if ((ch & 0xF8) == 0xF0) cp = ch & 0x07, n = 4;
        else n = 0, cp = 0;
        // The length is checked against the line before any further byte is read, so a sequence
        // cut off at the end of the line is refused.
        bool bValid = n != 0 && pos + n <= line.size();
        for (size_t k = 1; bValid && k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(line[pos + k]);
            bValid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest code point that needs each length, indexed by n. It refuses overlong forms: C0
        // 80 decodes to 0 with n = 2, which is below 0x80.
        static const char32_t s_min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!bValid || cp < s_min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            strWhat = u"the text is not valid UTF-8";
            return false;
        }
        pos += n;
        // Code points above 0xFFFF take two units. For U+1F600 the rest is 0xF600: its upper bits
        // give 0xD83D and its lower ten bits 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    strWhat = u"a quoted text is not closed";
    return false;
}

// May leave pos at line.size(), so callers compare the two before they look at line[pos].
void SkipBlanks(std::string_view line, size_t& pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
}

// A line too short for the word compares unequal rather than failing, but pos itself must not be
// beyond line.size(), because substr throws then.
bool StartsWith(std::string_view line, size_t pos, std::string_view word)
{
    return line.substr(pos, word.size()) == word;
}

// A well-formed registry text: whole UTF-16 units ending in its one null character.
bool IsPlainText(const std::vector<BYTE>& data, std::u16string& text)
{
    // At least one unit is needed for the null character, which also makes the call to back()
    // below valid. The bytes 41 00 00 00 give "A", while 41 00 alone has no null character and is
    // refused, so FormatValue writes it as hex.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i + 2 <= data.size(); i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (text.back() != u'\0') return false;
    text.pop_back();
    return text.find(u'\0') == std::u16string::npos;
}

// The caller must make sure that pos is inside the line, as line[pos] is read without a check.
// Each form is known by its prefix, and nothing but blanks may follow the value.
bool ReadValue(std::string_view line, size_t pos, CProfileValue& value, CString& strWhat)
{
    if (StartsWith(line, pos, "dword:")) {
        pos += 6;
        uint64_t n = 0;
        size_t nDigits = 0;
        if (StartsWith(line, pos, "0x") || StartsWith(line, pos, "0X")) {
            for (pos += 2; pos < line.size() && HexDigit(line[pos]) >= 0; ++pos, ++nDigits) n = n * 16 + HexDigit(line[pos]);
            // The count is what refuses long numbers, as n may have wrapped by then. Setting it to
            // 0 sends 0x100000000, with nine digits, into the same error as 0x with none.
            if (nDigits > 8) nDigits = 0;
        } else {
            // Stops after eleven digits, so n cannot overflow its 64 bits before the range test.
            // 4294967296 has only ten digits and is refused by that test; digits left over from a
            // longer number are refused as text after the value.
            for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && nDigits <= 10; ++pos, ++nDigits)
                n = n * 10 + (line[pos] - '0');
        }
        if (nDigits == 0 || n > 0xFFFFFFFFu) {
            strWhat = u"dword: needs a number from 0 to 4294967295 (or 0x followed by up to eight hexadecimal digits)";
            return false;
        }
        value = CProfileValue::FromDword(static_cast<DWORD>(n));
    } else if (line[pos] == '"' || StartsWith(line, pos, "expand:\"")) {
        const DWORD dwType = line[pos] == '"' ? REG_SZ : REG_EXPAND_SZ;
        // Moves past expand: to the opening quote, where ReadQuoted expects to start.
        if (dwType == REG_EXPAND_SZ) pos += 7;
        std::u16string text;
        if (!ReadQuoted(line, pos, text, strWhat)) return false;
        // The null character marks the end of a stored text, and FromText adds it. One inside the
        // text would give data that IsPlainText does not accept as a text.
        if (text.find(u'\0') != std::u16string::npos) {
            strWhat = u"a text may not hold \\u0000 (use hex(1): for such data)";
            return false;
        }
        value = CProfileValue::FromText(CString(std::move(text)), dwType);
    } else if (StartsWith(line, pos, "hex(")) {
        pos += 4;
        uint64_t nType = 0;
        size_t nDigits = 0;
        for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && nDigits <= 10; ++pos, ++nDigits)
            nType = nType * 10 + (line[pos] - '0');
        if (nDigits == 0 || nType > 0xFFFFFFFFu || !StartsWith(line, pos, "):")) {
            strWhat = u"hex( needs a type number and \"):\"";
            return false;
        }
        pos += 2;
        value.m_dwType = static_cast<DWORD>(nType);
        value.m_data.clear();
        // Takes two digits at a time; the comma between pairs is optional, so 0102 and 01,02 give
        // the same bytes. A single digit left over stays unread and fails the end-of-line test
        // below. No digits at all is valid and gives empty data.
        while (pos < line.size() && HexDigit(line[pos]) >= 0) {
            if (pos + 1 >= line.size() || HexDigit(line[pos + 1]) < 0) break;
            value.m_data.push_back(static_cast<BYTE>(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1])));
            pos += 2;
            if (pos < line.size() && line[pos] == ',') {
                ++pos;
                if (pos >= line.size()) break;  // a trailing comma
            }
        }
        SkipBlanks(line, pos);
        if (pos != line.size()) {
            strWhat = u"hex data is pairs of hexadecimal digits separated by commas";
            return false;
        }
        return true;
    } else {
        strWhat = u"a value is dword:<number>, \"text\", expand:\"text\" or hex(<type>):<bytes>";
        return false;
    }
    SkipBlanks(line, pos);
    if (pos != line.size()) {
        strWhat = u"unexpected text after the value";
        return false;
    }
    return true;
}

// Picks the readable form only when it gives back the same bytes. A REG_DWORD that is not four
// bytes long, or a text without its proper null character, is written as hex with its type number,
// so no data is lost: two bytes 01 02 of type 4 become hex(4):01,02.
std::string FormatValue(const CProfileValue& value)
{
    std::u16string text;
    if (value.m_dwType == REG_DWORD && value.m_data.size() == 4) {
        // The lowest byte comes first. The top byte is cast before the shift because a BYTE is
        // promoted to int, where a value of 0x80 or more shifted by 24 would not fit.
        const DWORD n = value.m_data[0] | (value.m_data[1] << 8) | (value.m_data[2] << 16) |
                        (static_cast<DWORD>(value.m_data[3]) << 24);
        return "dword:" + std::to_string(n);
    }
    if ((value.m_dwType == REG_SZ || value.m_dwType == REG_EXPAND_SZ) && IsPlainText(value.m_data, text))
        return (value.m_dwType == REG_EXPAND_SZ ? "expand:" : "") + Quote(text);
    static const char* const s_hex = "0123456789abcdef";
    std::string out = "hex(" + std::to_string(value.m_dwType) + "):";
    for (size_t i = 0; i < value.m_data.size(); ++i) {
        if (i) out += ',';
        out += s_hex[value.m_data[i] >> 4];
        out += s_hex[value.m_data[i] & 15];
    }
    return out;
}

// Guards key paths, which are written between brackets without escapes: a line feed in one would
// split the key line, and ReadQuoted refuses the other control characters when the file is read
// back.
bool HasControlCharacter(const CString& str)
{
    for (int i = 0; i < str.GetLength(); ++i)
        if (str[i] < 0x20 || str[i] == 0x7F) return true;
    return false;
}

CString ErrnoText(int nError)
{
    return CString::FromUtf8(std::strerror(nError));
}

}  // namespace

CProfileValue CProfileValue::FromDword(DWORD dwValue)
{
    // Lowest byte first, whatever the machine's own byte order: 0x12345678 is stored as 78 56 34
    // 12.
    return CProfileValue{REG_DWORD,
                         {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8), static_cast<BYTE>(dwValue >> 16),
                          static_cast<BYTE>(dwValue >> 24)}};
}

CProfileValue CProfileValue::FromText(const CString& strText, DWORD dwType)
{
    CProfileValue value{dwType, {}};
    value.m_data.reserve(static_cast<size_t>(strText.GetLength() + 1) * 2);
    // Runs one step past the text to add the null character, so "A" is stored as 41 00 00 00 and
    // an empty text as 00 00.
    for (int i = 0; i <= strText.GetLength(); ++i) {
        const char16_t ch = i < strText.GetLength() ? strText[i] : u'\0';
        value.m_data.push_back(static_cast<BYTE>(ch & 0xFF));
        value.m_data.push_back(static_cast<BYTE>(ch >> 8));
    }
    return value;
}

// The pointer leads into m_keys and is valid only until a key is added, since the vector may then
// move its elements.
CProfileHive::CKey* CProfileHive::FindKey(const CString& strKey)
{
    for (CKey& key : m_keys)
        if (SameName(key.m_strPath, strKey)) return &key;
    return nullptr;
}

const CProfileHive::CKey* CProfileHive::FindKey(const CString& strKey) const
{
    // The other overload only searches and changes nothing, which is what permits the cast on a
    // const hive.
    return const_cast<CProfileHive*>(this)->FindKey(strKey);
}

const CProfileValue* CProfileHive::Find(const CString& strKey, const CString& strName) const
{
    const CKey* pKey = FindKey(strKey);
    if (!pKey) return nullptr;
    for (const auto& [strValueName, value] : pKey->m_values)
        if (SameName(strValueName, strName)) return &value;
    return nullptr;
}

void CProfileHive::Set(const CString& strKey, const CString& strName, const CProfileValue& value)
{
    CKey* pKey = FindKey(strKey);
    if (!pKey) {
        // Adding the key may move the others, so pKey is taken anew from the end of the vector.
        m_keys.push_back(CKey{strKey, {}});
        pKey = &m_keys.back();
    }
    for (auto& [strValueName, stored] : pKey->m_values) {
        if (SameName(strValueName, strName)) {
            // A value that exists keeps its place and the spelling of its name as first stored;
            // only the type and data change.
            stored = value;
            return;
        }
    }
    pKey->m_values.emplace_back(strName, value);
}

bool CProfileHive::Remove(const CString& strKey, const CString& strName)
{
    CKey* pKey = FindKey(strKey);
    if (!pKey) return false;
    for (auto it = pKey->m_values.begin(); it != pKey->m_values.end(); ++it) {
        if (SameName(it->first, strName)) {
            // The key stays even when this was its last value. FormatProfileText then writes its
            // bare key line, and parsing brings the empty key back.
            pKey->m_values.erase(it);
            return true;
        }
    }
    return false;
}

bool ParseProfileText(std::string_view text, CProfileHive& hive, int& nErrorLine, CString& strWhat)
{
    hive = CProfileHive();
    // Drops a UTF-8 byte order mark, which would otherwise hide the first character of the first
    // line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    CProfileHive::CKey* pKey = nullptr;
    int nLine = 0;
    // The <= lets a last line without a line feed be read, and ends the loop once nStart is one
    // past the size. For "a\nb" the lines start at 0 and 2, then nStart becomes 4. A text that
    // ends in a line feed gives one more empty line, which is skipped.
    for (size_t nStart = 0; nStart <= text.size();) {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        std::string_view line = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        ++nLine;
        // The carriage return must go first, as blanks that stand before it can be trimmed only
        // afterwards.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        size_t pos = 0;
        SkipBlanks(line, pos);
        // Empties the hive on every error, so a caller never sees the keys read before the bad
        // line. A null pszWhat keeps the reason that ReadQuoted or ReadValue has already put in
        // strWhat.
        auto Fail = [&](const char16_t* pszWhat) {
            if (pszWhat) strWhat = pszWhat;
            nErrorLine = nLine;
            hive = CProfileHive();
            return false;
        };
        if (pos == line.size() || line[pos] == ';' || line[pos] == '#') continue;
        if (line[pos] == '[') {
            // Three characters are the least for a path that is not empty, so [] is refused. Only
            // the last bracket of the line closes the path; one before it belongs to the path.
            if (line.back() != ']' || line.size() - pos < 3) return Fail(u"a key line is [key path]");
            std::u16string path;
            std::string_view inner = line.substr(pos + 1, line.size() - pos - 2);
            // Backslashes and quotes are plain characters in a key path. They are escaped here so
            // that ReadQuoted gives them back unchanged while it checks the UTF-8 and refuses
            // control characters: Software\Demo goes in as Software\\Demo and comes out as it was.
            std::string strQuoted = "\"";
            for (char ch : inner) {
                if (ch == '"' || ch == '\\') strQuoted += '\\';
                strQuoted += ch;
            }
            strQuoted += '"';
            size_t q = 0;
            if (!ReadQuoted(strQuoted, q, path, strWhat)) return Fail(nullptr);
            const CString strPath{std::u16string(path)};
            // A path given a second time, in whatever case, continues the first key, so its values
            // are joined and duplicates are found across both parts.
            pKey = hive.FindKey(strPath);
            if (!pKey) {
                hive.m_keys.push_back(CProfileHive::CKey{strPath, {}});
                pKey = &hive.m_keys.back();
            }
            continue;
        }
        if (line[pos] != '"') return Fail(u"expected a [key path] line or a line \"name\"=value");
        if (!pKey) return Fail(u"a value before the first [key path] line");
        std::u16string name;
        if (!ReadQuoted(line, pos, name, strWhat)) return Fail(nullptr);
        SkipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != '=') return Fail(u"expected = after the value's name");
        ++pos;
        SkipBlanks(line, pos);
        if (pos >= line.size()) return Fail(u"a value is missing after =");
        CProfileValue value;
        if (!ReadValue(line, pos, value, strWhat)) return Fail(nullptr);
        const CString strName{std::u16string(name)};
        // A repeated name is an error here, unlike in Set, which replaces the value.
        for (const auto& stored : pKey->m_values)
            if (SameName(stored.first, strName)) return Fail(u"the value is given twice in its key");
        pKey->m_values.emplace_back(strName, std::move(value));
    }
    return true;
}

std::string FormatProfileText(const CProfileHive& hive)
{
    std::string out;
    for (const CProfileHive::CKey& key : hive.GetKeys()) {
        // The empty line between keys is only for the reader; the parser skips it.
        if (!out.empty()) out += '\n';
        // Key paths hold no control characters (refused when written); brackets and quotes need nothing.
        out += '[' + key.m_strPath.ToUtf8() + "]\n";
        for (const auto& [strName, value] : key.m_values) out += Quote(strName.view()) + '=' + FormatValue(value) + '\n';
    }
    return out;
}

bool CProfileFile::ReadFile(CProfileHive& hive, CString& strError) const
{
    const std::string strPath = m_strPath.ToUtf8();
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file counts as read, which is what lets the first Write create it.
        if (errno == ENOENT) {
            hive = CProfileHive();
            return true;
        }
        strError.Format(u"The profile file '%s' cannot be read: %s", m_strPath, ErrnoText(errno));
        return false;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may set errno itself.
            const int nError = errno;
            close(fd);
            strError.Format(u"The profile file '%s' cannot be read: %s", m_strPath, ErrnoText(nError));
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    int nLine = 0;
    CString strWhat;
    if (!ParseProfileText(text, hive, nLine, strWhat)) {
        strError.Format(u"The profile file '%s' is not valid at line %d: %s", m_strPath, nLine, strWhat);
        return false;
    }
    return true;
}

bool CProfileFile::Load(CString& strError)
{
    // Reads into a local hive and takes the mutex only to store the result, so queries do not wait
    // for the disk. After a failure the stored hive is empty and queries find nothing.
    CProfileHive hive;
    const bool bRead = ReadFile(hive, strError);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hive = std::move(hive);
    m_bUsable = bRead;
    return bRead;
}

bool CProfileFile::IsUsable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bUsable;
}

bool CProfileFile::QueryValue(const CString& strKey, const CString& strName, CProfileValue& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const CProfileValue* pValue = m_hive.Find(strKey, strName);
    if (!pValue) return false;
    // Copied while the mutex is held, since pValue leads into m_hive and a later write may replace
    // that.
    value = *pValue;
    return true;
}

// Reads the file again, applies change to that fresh copy and writes it whole. m_hive is replaced
// only by what the file is then known to hold. The mutex is held throughout, so queries from other
// threads wait for the write.
template <class Change>
bool CProfileFile::Write(Change change, CString* pstrError)
{
    CString strError;
    auto Fail = [&](const CString& strText) {
        if (pstrError) *pstrError = strText;
        return false;
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bUsable) return Fail(CString(u"The profile file '") + m_strPath + u"' was not read; it is left as it is");
    const std::filesystem::path path(m_strPath.ToUtf8());
    const std::string strFolder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(strFolder, ec)) {
        std::filesystem::create_directories(strFolder, ec);
        if (ec) return Fail(CString(u"The folder of the profile file '") + m_strPath + u"' cannot be made: " +
                            CString::FromUtf8(ec.message()));
        // Only a folder that was just made is closed to other users; one that existed keeps its
        // permissions.
        chmod(strFolder.c_str(), 0700);
    }
    // One writer at a time across processes: the folder's lock, since the file itself is replaced.
    const int fdFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) return Fail(CString(u"The folder of the profile file '") + m_strPath + u"' cannot be opened: " + ErrnoText(errno));
    // A signal may interrupt the wait for another process's lock, so the call is repeated.
    while (flock(fdFolder, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Must come after the lock: a read made earlier could miss a value that another process stores
    // in between, and the write would then drop it.
    CProfileHive hive;
    bool bDone = ReadFile(hive, strError);
    if (!bDone) {
        // Every later write is refused at the top until a Load succeeds. m_hive keeps its last
        // good content, so queries still answer.
        m_bUsable = false;  // changed into something unreadable since: never written over
    } else {
        // Taken before change runs, so that a failed write can leave the new value out of memory
        // as well.
        const CProfileHive reread = hive;
        change(hive);
        // A new file is its owner's alone (it may hold a password); an existing one keeps its permissions.
        struct stat st {};
        // The mask strips the file type bits from st_mode and leaves the permission bits.
        const mode_t nMode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
        const int nFailure = WriteFileWhole(path.string(), FormatProfileText(hive), nMode);
        if (nFailure != 0) {
            strError.Format(u"The profile file '%s' cannot be written: %s", m_strPath, ErrnoText(nFailure));
            bDone = false;
            m_hive = reread;  // what the file holds, another process's values included
        } else {
            m_hive = std::move(hive);
        }
    }
    flock(fdFolder, LOCK_UN);
    close(fdFolder);
    return bDone ? true : Fail(strError);
}

bool CProfileFile::SetValue(const CString& strKey, const CString& strName, const CProfileValue& value, CString* pstrError)
{
    // An empty path would be written as [], which the parser refuses, and the whole file would
    // then be unreadable. The value's name needs no such test, as Quote escapes it.
    if (HasControlCharacter(strKey) || strKey.IsEmpty()) {
        if (pstrError) *pstrError = CString(u"A profile key path may not be empty or hold control characters");
        return false;
    }
    return Write([&](CProfileHive& hive) { hive.Set(strKey, strName, value); }, pstrError);
}

bool CProfileFile::DeleteValue(const CString& strKey, const CString& strName, CString* pstrError)
{
    // The result of Remove is not used: deleting a value that is not there succeeds too, and the
    // file is still rewritten.
    return Write([&](CProfileHive& hive) { hive.Remove(strKey, strName); }, pstrError);
}
