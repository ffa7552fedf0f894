#include <mutex>
#include <unordered_map>

#include "classes/Classes.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/Text.h"

namespace {

// Writes within this process are read-modify-write of the whole file: one at a time.
std::mutex& IniLock() {
    static std::mutex m;
    return m;
}

bool SameIniName(std::string_view a, std::string_view b) {
    return SameText(a, b) || AnsiUpperCase(a) == AnsiUpperCase(b);
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The lines of the file and its encoding: an editor may save it as UTF-8
// with the byte-order mark, which is then no part of the first line.
struct TIniText {
    std::vector<std::string> lines;
    bool utf8 = false;
};

TIniText LoadLines(const std::string& FileName) {
    TIniText ini;
    std::vector<std::string>& lines = ini.lines;
    if (!FileExists(FileName)) return ini;
    std::string text = ReadFileBytes(FileName);
    ini.utf8 = text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0;
    if (ini.utf8) text.erase(0, kUtf8Bom.size());
    else text = AnsiToUtf8(text);
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        lines.push_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return ini;
}

// The file is replaced as a whole (WriteFileBytes), so a failed write never
// leaves half a file behind. A file read as UTF-8 keeps its mark and its
// encoding.
void SaveLines(const std::string& FileName, const TIniText& ini) {
    std::string text;
    for (const std::string& l : ini.lines) {
        text += l;
        text += "\r\n";
    }
    try {
        WriteFileBytes(FileName, ini.utf8 ? std::string(kUtf8Bom) + text : Utf8ToAnsi(text));
    } catch (const Exception&) {
        throw EIniFileException("Unable to write to " + FileName);
    }
}

bool SectionLine(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimLeft(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

// The line range [first, last) of the first section with that name; first
// is the header's index. False when missing.
bool FindSection(const std::vector<std::string>& lines, std::string_view Section, size_t& first,
                 size_t& last) {
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (SectionLine(lines[i], name) && SameIniName(name, Section)) {
            first = i;
            last = i + 1;
            while (last < lines.size() && !SectionLine(lines[last], name)) ++last;
            return true;
        }
    }
    return false;
}

bool FindKey(const std::vector<std::string>& lines, size_t first, size_t last,
             std::string_view Ident, size_t& at, std::string* value) {
    std::string key, v;
    for (size_t i = first + 1; i < last; ++i) {
        if (KeyLine(lines[i], key, v) && SameIniName(key, Ident)) {
            at = i;
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

// A line break inside a value would start a new line of the file.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 const std::string& Default) const {
    std::lock_guard<std::mutex> lock(IniLock());
    const std::vector<std::string> lines = LoadLines(FFileName).lines;
    size_t first, last, at;
    std::string value;
    if (FindSection(lines, Section, first, last) && FindKey(lines, first, last, Ident, at, &value))
        return value;
    return Default;
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                              int32_t Default) const {
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           const std::string& Value) {
    std::lock_guard<std::mutex> lock(IniLock());
    TIniText ini = LoadLines(FFileName);
    std::vector<std::string>& lines = ini.lines;
    const std::string line = OneLine(Ident) + "=" + OneLine(Value);
    size_t first, last, at;
    if (!FindSection(lines, Section, first, last)) {
        lines.push_back("[" + OneLine(Section) + "]");
        lines.push_back(line);
    } else if (FindKey(lines, first, last, Ident, at, nullptr)) {
        lines[at] = line;
    } else {
        // After the section's last non-empty line, so the blank line before the next section stays.
        size_t pos = last;
        while (pos > first + 1 && Trim(lines[pos - 1]).empty()) --pos;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), line);
    }
    SaveLines(FFileName, ini);
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

namespace {
// The key lines of the first section of that name, in file order, from one
// reading of the file.
std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string& FileName,
                                                                std::string_view Section) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::lock_guard<std::mutex> lock(IniLock());
    const std::vector<std::string> lines = LoadLines(FileName).lines;
    size_t first, last;
    if (!FindSection(lines, Section, first, last)) return entries;
    std::string key, value;
    for (size_t i = first + 1; i < last; ++i)
        if (KeyLine(lines[i], key, value)) entries.emplace_back(key, value);
    return entries;
}
}  // namespace

void TIniFile::ReadSection(std::string_view Section, TStringList& Strings) const {
    Strings.Clear();
    for (const auto& e : SectionEntries(FFileName, Section)) Strings.Add(e.first);
}

void TIniFile::ReadSections(TStringList& Strings) const {
    Strings.Clear();
    std::lock_guard<std::mutex> lock(IniLock());
    const std::vector<std::string> lines = LoadLines(FFileName).lines;
    std::vector<std::string> seen;
    std::string name;
    for (const std::string& l : lines) {
        if (!SectionLine(l, name)) continue;
        bool dup = false;
        for (const std::string& s : seen) dup = dup || SameIniName(s, name);
        if (!dup) {
            seen.push_back(name);
            Strings.Add(name);
        }
    }
}

void TIniFile::ReadSectionValues(std::string_view Section, TStringList& Strings) const {
    const auto entries = SectionEntries(FFileName, Section);
    // A key written twice reads as its first value, as ReadString has it.
    std::unordered_map<std::string, std::string> first;
    for (const auto& e : entries) first.emplace(AnsiUpperCase(e.first), e.second);
    Strings.Clear();
    for (const auto& e : entries) Strings.Add(e.first + "=" + first[AnsiUpperCase(e.first)]);
}

bool TIniFile::SectionExists(std::string_view Section) const {
    TStringList keys;
    ReadSection(Section, keys);
    return keys.Count() > 0;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
    TStringList keys;
    ReadSection(Section, keys);
    for (const std::string& k : keys)
        if (SameIniName(k, Ident)) return true;
    return false;
}

void TIniFile::EraseSection(std::string_view Section) {
    std::lock_guard<std::mutex> lock(IniLock());
    TIniText ini = LoadLines(FFileName);
    std::vector<std::string>& lines = ini.lines;
    size_t first, last;
    bool changed = false;
    while (FindSection(lines, Section, first, last)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(last));
        changed = true;
    }
    if (changed) SaveLines(FFileName, ini);
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
    std::lock_guard<std::mutex> lock(IniLock());
    TIniText ini = LoadLines(FFileName);
    std::vector<std::string>& lines = ini.lines;
    size_t first, last, at;
    if (!FindSection(lines, Section, first, last) ||
        !FindKey(lines, first, last, Ident, at, nullptr))
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    SaveLines(FFileName, ini);
}
