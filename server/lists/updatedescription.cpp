// The data update's description ("Update" element) read as a stream, in the node tree's syntax (values
// as they stand, a backslash taking the next unit literally); a description cut short is refused. A description can list millions of contact
// ids: they go from the file into the id array as they are read, so that reading costs the ids' own
// memory and not that of the text, its wide copy and a tree over it. Every other value is small or is
// what the description holds (a field's name); elements and attributes nobody reads are skipped.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "server/lists/lsthelper.h"

namespace lsthelper {

namespace {

bool IsSpace(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The bytes of the text in chunks, with a few bytes of look-ahead.
class CByteSource {
public:
    explicit CByteSource(std::FILE* pFile) : m_pFile(pFile) {}
    explicit CByteSource(std::string_view sv) : m_strBuffer(sv) {}

    int Peek(size_t nAhead = 0)
    {
        if (!Fill(nAhead + 1)) return EOF;
        return static_cast<unsigned char>(m_strBuffer[m_nPos + nAhead]);
    }
    int Get()
    {
        const int ch = Peek();
        if (ch != EOF) ++m_nPos;
        return ch;
    }
    bool StartsWith(std::string_view sv)
    {
        for (size_t i = 0; i < sv.size(); ++i)
            if (Peek(i) != static_cast<unsigned char>(sv[i])) return false;
        return true;
    }
    void Skip(size_t n)
    {
        for (size_t i = 0; i < n; ++i) Get();
    }
    // The bytes read in and not taken yet (more are read when none are left); empty at the end.
    std::string_view Available()
    {
        if (!Fill(1)) return {};
        return std::string_view(m_strBuffer).substr(m_nPos);
    }
    void Advance(size_t n) { m_nPos += n; }
    // Takes the bytes up to the first of the two, or to the end; the byte found is not taken.
    int SkipUntil(char chA, char chB)
    {
        for (;;) {
            const std::string_view sv = Available();
            if (sv.empty()) return EOF;
            size_t i = 0;
            while (i < sv.size() && sv[i] != chA && sv[i] != chB) ++i;
            Advance(i);
            if (i < sv.size()) return static_cast<unsigned char>(sv[i]);
        }
    }
    bool Failed() const { return m_bFailed; }

private:
    bool Fill(size_t nWanted)
    {
        if (m_strBuffer.size() - m_nPos >= nWanted) return true;
        if (!m_pFile) return false;
        m_strBuffer.erase(0, m_nPos);
        m_nPos = 0;
        while (m_strBuffer.size() < nWanted) {
            char chunk[65536];
            const size_t nRead = std::fread(chunk, 1, sizeof(chunk), m_pFile);
            if (nRead == 0) {
                m_bFailed = std::ferror(m_pFile) != 0;
                return false;
            }
            m_strBuffer.append(chunk, nRead);
        }
        return true;
    }

    std::FILE* m_pFile = nullptr;
    std::string m_strBuffer;
    size_t m_nPos = 0;
    bool m_bFailed = false;
};

// CStaticTools::ToLong fed one unit at a time: blanks, a sign, digits, the rest ignored.
class CLeadingNumber {
public:
    void Add(int ch)
    {
        if (m_eState == State::Done) return;
        if (m_eState == State::Space) {
            if (IsSpace(ch)) return;
            m_eState = State::Digits;
            if (ch == '+' || ch == '-') {
                m_bNegative = ch == '-';
                return;
            }
        }
        if (ch < '0' || ch > '9') {
            m_eState = State::Done;
            return;
        }
        if (m_n <= int64_t{INT32_MAX} + 1) m_n = m_n * 10 + (ch - '0');
    }
    LONG Value() const
    {
        const int64_t n = m_bNegative ? -m_n : m_n;
        return static_cast<LONG>(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
    }

private:
    enum class State { Space, Digits, Done };
    State m_eState = State::Space;
    bool m_bNegative = false;
    int64_t m_n = 0;
};

// The ids of a separated list as CStaticTools::ReadStringSeparatorArrayLong reads them: each piece between
// commas that is, blanks around it aside, a whole 32-bit number; any other piece is left out.
class CIdList {
public:
    explicit CIdList(std::vector<LONG>& arrIds) : m_arrIds(arrIds) {}
    void Add(int ch)
    {
        if (ch == ',') return End();
        if (IsSpace(ch)) {
            if (!m_strPiece.empty()) m_bTrailing = true;
            return;
        }
        // A unit after the trailing blanks, or a piece longer than any number, cannot be a number.
        if (m_bTrailing || m_strPiece.size() >= kMaxPiece || ch >= 0x80) m_bBad = true;
        if (!m_bBad) m_strPiece += static_cast<char>(ch);
    }
    void End()
    {
        // As tevcmn::ParseWholeInt reads the trimmed piece: ASCII, a "+" in front unless a "-" follows it,
        // then what std::from_chars takes as a whole.
        const char* p = m_strPiece.data();
        const char* pEnd = p + m_strPiece.size();
        if (pEnd - p > 1 && *p == '+' && p[1] != '-') ++p;
        int64_t n = 0;
        const auto [pStop, ec] = std::from_chars(p, pEnd, n);
        if (!m_bBad && p < pEnd && ec == std::errc() && pStop == pEnd && n >= INT32_MIN && n <= INT32_MAX)
            m_arrIds.push_back(static_cast<LONG>(n));
        m_strPiece.clear();
        m_bTrailing = m_bBad = false;
    }

private:
    static constexpr size_t kMaxPiece = 24;
    std::vector<LONG>& m_arrIds;
    std::string m_strPiece;
    bool m_bTrailing = false;
    bool m_bBad = false;
};

// Where an attribute's value goes.
struct CValueSink {
    std::string* pText = nullptr;
    CLeadingNumber* pNumber = nullptr;
    CIdList* pIds = nullptr;
    void Add(int ch) const
    {
        if (pText) *pText += static_cast<char>(ch);
        if (pNumber) pNumber->Add(ch);
        if (pIds) pIds->Add(ch);
    }
    void AddRun(std::string_view sv) const
    {
        if (pText) pText->append(sv);
        if (pNumber)
            for (char ch : sv) pNumber->Add(static_cast<unsigned char>(ch));
        if (pIds)
            for (char ch : sv) pIds->Add(static_cast<unsigned char>(ch));
    }
};

struct SFieldAttributes {
    std::string strName, strRoles;
    CLeadingNumber type, size;
    bool bName = false, bType = false, bSize = false, bRoles = false;
};

class CDescriptionReader {
public:
    CDescriptionReader(CByteSource& source, SUpdateDescription& description) : m_in(source), m_description(description) {}

    bool Read()
    {
        if (!SkipToElement()) return false;
        std::string strName = ReadName();
        if (strName != "Update") return false;
        CIdList ids(m_description.arrContactIds);
        CLeadingNumber add, update;
        bool bIds = false, bAdd = false, bUpdate = false;
        const auto rootSink = [&](const std::string& strAttribute) {
            CValueSink sink;
            if (strAttribute == "Contacts" && !bIds) {
                bIds = true;
                sink.pIds = &ids;
            } else if (strAttribute == "Add" && !bAdd) {
                bAdd = true;
                sink.pNumber = &add;
            } else if (strAttribute == "Update" && !bUpdate) {
                bUpdate = true;
                sink.pNumber = &update;
            }
            return sink;
        };
        bool bEmpty = false;
        if (!ReadAttributes(rootSink, bEmpty)) return false;
        ids.End();
        if (bAdd) m_description.nContactsToAdd = add.Value();
        m_description.bFieldsGiven = bUpdate && update.Value() > 0;
        if (bEmpty) return !m_in.Failed();
        return ReadContent();
    }

private:
    // The first element, past the processing instructions, comments and sections before it.
    bool SkipToElement()
    {
        for (;;) {
            if (m_in.SkipUntil('<', '<') == EOF) return false;
            if (!SkipSpecial()) return true;
            if (m_in.Peek() == EOF) return false;
        }
    }
    // At "<": a processing instruction, comment or CDATA section is skipped (true); anything else stays.
    bool SkipSpecial()
    {
        if (m_in.StartsWith("<?")) return SkipPast(2, "?>");
        if (m_in.StartsWith("<!--")) return SkipPast(4, "-->");
        if (m_in.StartsWith("<![CDATA[")) return SkipPast(9, "]]>");
        return false;
    }
    // Past the marker (or to the end).
    bool SkipPast(size_t nOpen, std::string_view marker)
    {
        m_in.Skip(nOpen);
        for (;;) {
            if (m_in.SkipUntil(marker[0], marker[0]) == EOF) return true;
            if (m_in.StartsWith(marker)) {
                m_in.Skip(marker.size());
                return true;
            }
            m_in.Get();
        }
    }
    // At "<": the element's name (its first units only: no name read here is that long).
    std::string ReadName()
    {
        m_in.Get();
        std::string strName;
        for (int ch; (ch = m_in.Peek()) != EOF && ch != ' ' && ch != '/' && ch != '>' && ch != '\t' && ch != '\r' && ch != '\n';)
            AddNameUnit(strName, m_in.Get());
        return strName;
    }
    static void AddNameUnit(std::string& strName, int ch)
    {
        if (strName.size() < kMaxName) strName += static_cast<char>(ch);
    }
    static constexpr size_t kMaxName = 256;
    // The attributes up to the end of the start tag; bEmpty: it ended with "/>". False for a tag that
    // the text ends in, or one that is closed by a lone "/".
    template <class SinkOf>
    bool ReadAttributes(const SinkOf& sinkOf, bool& bEmpty)
    {
        bEmpty = false;
        for (;;) {
            int ch;
            while (IsSpace(ch = m_in.Peek())) m_in.Get();
            if (ch == EOF) return false;
            if (ch == '>') {
                m_in.Get();
                return true;
            }
            if (ch == '/') {
                m_in.Get();
                if (m_in.Get() != '>') return false;
                bEmpty = true;
                return true;
            }
            std::string strName;
            while ((ch = m_in.Peek()) != EOF && ch != ' ' && ch != '=' && ch != '>' && ch != '/') AddNameUnit(strName, m_in.Get());
            while (IsSpace(m_in.Peek())) m_in.Get();
            if (m_in.Peek() != '=') continue;  // no value
            m_in.Get();
            while (IsSpace(m_in.Peek())) m_in.Get();
            const CValueSink sink = sinkOf(strName);
            const int chQuote = m_in.Peek();
            if (chQuote == '"' || chQuote == '\'') {
                m_in.Get();
                // In runs up to the closing quote or the next escape: a value can be most of the text.
                for (;;) {
                    const std::string_view sv = m_in.Available();
                    if (sv.empty()) return false;
                    size_t i = 0;
                    while (i < sv.size() && sv[i] != chQuote && sv[i] != '\\') ++i;
                    sink.AddRun(sv.substr(0, i));
                    m_in.Advance(i);
                    if (i == sv.size()) continue;
                    if (m_in.Get() == chQuote) break;
                    if ((ch = m_in.Get()) == EOF) return false;
                    sink.Add(ch);
                }
            } else {
                // Unquoted: up to a blank or ">", escaped or not; a backslash at its end goes.
                bool bEscaped = false;
                while ((ch = m_in.Peek()) != EOF && ch != ' ' && ch != '>') {
                    m_in.Get();
                    if (ch == '\\' && !bEscaped) {
                        bEscaped = true;
                        continue;
                    }
                    bEscaped = false;
                    sink.Add(ch);
                }
            }
        }
    }
    // The root's children up to its closing tag; the "Field" elements right below it are read. A closing
    // tag that does not match fails, and so does a text that ends before the root is closed.
    bool ReadContent()
    {
        std::vector<std::string> open{"Update"};
        for (;;) {
            int ch;
            while ((ch = m_in.SkipUntil('<', '\\')) == '\\') m_in.Skip(2);
            // A description cut short, its root left open, is refused: what came before the cut is not all.
            if (ch == EOF) return false;
            if (SkipSpecial()) continue;
            if (m_in.Peek(1) == '/') {
                m_in.Skip(2);
                while (IsSpace(m_in.Peek())) m_in.Get();
                std::string strName;
                while ((ch = m_in.Peek()) != EOF && ch != ' ' && ch != '>') AddNameUnit(strName, m_in.Get());
                while ((ch = m_in.Get()) != EOF && ch != '>') {
                }
                if (strName != open.back()) return false;
                open.pop_back();
                if (open.empty()) return !m_in.Failed();
                continue;
            }
            std::string strName = ReadName();
            bool bEmpty = false;
            if (open.size() == 1 && strName == "Field") {
                SFieldAttributes field;
                const auto fieldSink = [&](const std::string& strAttribute) {
                    CValueSink sink;
                    if (strAttribute == "Name" && !field.bName) {
                        field.bName = true;
                        sink.pText = &field.strName;
                    } else if (strAttribute == "Roles" && !field.bRoles) {
                        field.bRoles = true;
                        sink.pText = &field.strRoles;
                    } else if (strAttribute == "Type" && !field.bType) {
                        field.bType = true;
                        sink.pNumber = &field.type;
                    } else if (strAttribute == "Size" && !field.bSize) {
                        field.bSize = true;
                        sink.pNumber = &field.size;
                    }
                    return sink;
                };
                if (!ReadAttributes(fieldSink, bEmpty)) return false;
                if (m_description.bFieldsGiven) AddField(field);
            } else if (!ReadAttributes([](const std::string&) { return CValueSink(); }, bEmpty)) {
                return false;
            }
            if (!bEmpty) open.push_back(std::move(strName));
        }
    }
    void AddField(const SFieldAttributes& attributes)
    {
        CContactListField field;
        field.SetName(CString::FromUtf8(attributes.strName));
        field.SetType(attributes.type.Value());
        field.SetSize(attributes.size.Value());
        field.SetRolesText(CString::FromUtf8(attributes.strRoles));
        m_description.arrFields.push_back(field);
    }

    CByteSource& m_in;
    SUpdateDescription& m_description;
};

}  // namespace

bool ReadUpdateDescription(const CString& strXml, SUpdateDescription& description)
{
    return ReadUpdateDescription(std::string_view(strXml.ToUtf8()), description);
}

bool ReadUpdateDescription(std::string_view svUtf8, SUpdateDescription& description)
{
    description = SUpdateDescription();
    CByteSource source(svUtf8);
    return CDescriptionReader(source, description).Read();
}

EDescriptionFile ReadUpdateDescriptionFile(const CString& strPath, SUpdateDescription& description)
{
    description = SUpdateDescription();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pFile(std::fopen(strPath.ToUtf8().c_str(), "rb"), &std::fclose);
    if (!pFile) return EDescriptionFile::NotOpened;
    CByteSource source(pFile.get());
    return CDescriptionReader(source, description).Read() ? EDescriptionFile::Read : EDescriptionFile::Invalid;
}

}  // namespace lsthelper
