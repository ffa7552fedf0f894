#include "classes/Classes.h"

#include <algorithm>

#include "rtl/Files.h"
#include "rtl/Text.h"

QUILLON_EXCEPTION_CLASS_IMPL(EComponentError);
QUILLON_EXCEPTION_CLASS_IMPL(EIniFileException);
QUILLON_EXCEPTION_CLASS_IMPL(EThread);
// Out of line so that the vtable and type information live in one object file.
TStringList::~TStringList() = default;
TDataModule::~TDataModule() = default;

void ListIndexError(int Index) {
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

namespace {
[[noreturn]] void SortedError() { throw EListError("Operation not allowed on sorted list"); }
}  // namespace

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go last-in first-out; each leaves the list before it
    // is freed, so a component that frees a sibling meanwhile is no problem.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        RemoveComponent(c);
        delete c;
    }
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
    if (NewName == FName) return;
    if (FOwner && !NewName.empty()) {
        TComponent* other = FOwner->FindComponent(NewName);
        if (other && other != this)
            throw EComponentError("A component named " + NewName + " already exists");
    }
    FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount()) ListIndexError(Index);
    return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (!AComponent->FName.empty()) {
        TComponent* other = FindComponent(AComponent->FName);
        if (other && other != AComponent)
            throw EComponentError("A component named " + AComponent->FName + " already exists");
    }
    if (AComponent->FOwner == this) return;
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    Notification(AComponent, TOperation::opRemove);
    auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
    if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
    AComponent->FOwner = nullptr;
}

// ---------------------------------------------------------------- TStringList

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return CaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

const std::string& TStringList::operator[](int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetStrings(int Index, const std::string& S) {
    if (Sorted) SortedError();
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    FItems[static_cast<size_t>(Index)] = S;
}

int TStringList::Add(const std::string& S) {
    if (!Sorted) {
        FItems.push_back(S);
        return Count() - 1;
    }
    auto it = std::lower_bound(
        FItems.begin(), FItems.end(), S,
        [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
    if (it != FItems.end() && CompareStrings(*it, S) == 0) {
        if (Duplicates == TDuplicates::dupIgnore) return static_cast<int>(it - FItems.begin());
        if (Duplicates == TDuplicates::dupError)
            throw EListError("String list does not allow duplicates");
    }
    it = FItems.insert(it, S);
    return static_cast<int>(it - FItems.begin());
}

void TStringList::Insert(int Index, const std::string& S) {
    if (Sorted) SortedError();
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    FItems.insert(FItems.begin() + Index, S);
}

void TStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear() { FItems.clear(); }

int TStringList::IndexOf(std::string_view S) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (CompareStrings(FItems[i], S) == 0) return static_cast<int>(i);
    return -1;
}

void TStringList::AddStrings(const TStringList& Other) {
    if (&Other == this) {
        std::vector<std::string> copy = FItems;
        for (const std::string& s : copy) Add(s);
        return;
    }
    for (const std::string& s : Other.FItems) Add(s);
}

std::string TStringList::Text() const {
    std::string out;
    size_t bytes = 0;
    for (const std::string& s : FItems) bytes += s.size() + std::string_view(sLineBreak).size();
    out.reserve(bytes);
    for (const std::string& s : FItems) {
        out += s;
        out += sLineBreak;
    }
    return out;
}

void TStringList::SetText(std::string_view S) {
    Clear();
    if (!Sorted) {
        FItems = SplitLines(S);
        return;
    }
    for (std::string& line : SplitLines(S)) Add(line);
}

std::string TStringList::DelimitedText() const {
    if (Count() == 1 && FItems[0].empty()) return std::string(2, QuoteChar);
    std::string out;
    for (size_t k = 0; k < FItems.size(); ++k) {
        const std::string& s = FItems[k];
        bool quote = false;
        for (char c : s) {
            unsigned char b = static_cast<unsigned char>(c);
            if (c == '\0' || c == QuoteChar || c == Delimiter || (!StrictDelimiter && b <= ' ')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            out += QuoteChar;
            for (char c : s) {
                out += c;
                if (c == QuoteChar) out += QuoteChar;
            }
            out += QuoteChar;
        } else {
            out += s;
        }
        if (k + 1 < FItems.size()) out += Delimiter;
    }
    return out;
}

// The platform's reader: a field that opens with the quote is read up to its
// closing quote (a doubled quote is one); whatever follows it up to the next
// delimiter is a field of its own. Without StrictDelimiter blanks separate too
// and blanks around fields are skipped.
void TStringList::SetDelimitedText(std::string_view S) {
    Clear();
    const size_t nul = S.find('\0');  // the text ends at a NUL, as there
    if (nul != std::string_view::npos) S = S.substr(0, nul);
    const size_t n = S.size();
    auto blank = [](char c) {
        return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= ' ';
    };
    size_t i = 0;
    if (!StrictDelimiter)
        while (i < n && blank(S[i])) ++i;
    while (i < n) {
        std::string field;
        if (S[i] == QuoteChar) {
            ++i;
            while (i < n) {
                if (S[i] == QuoteChar) {
                    if (i + 1 < n && S[i + 1] == QuoteChar) {
                        field += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += S[i++];
            }
        } else {
            size_t start = i;
            while (i < n && (StrictDelimiter || static_cast<unsigned char>(S[i]) > ' ') &&
                   S[i] != Delimiter)
                ++i;
            field.assign(S.substr(start, i - start));
        }
        Add(field);
        if (!StrictDelimiter)
            while (i < n && blank(S[i])) ++i;
        if (i < n && S[i] == Delimiter) {
            if (i + 1 >= n) Add(std::string());
            do {
                ++i;
            } while (!StrictDelimiter && i < n && blank(S[i]));
        }
    }
}

std::string TStringList::CommaText() const {
    TStringList copy;
    copy.FItems = FItems;
    return copy.DelimitedText();  // ',' '"' and blanks quoted
}

void TStringList::SetCommaText(std::string_view S) {
    const char d = Delimiter, q = QuoteChar;
    const bool strict = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    try {
        SetDelimitedText(S);
    } catch (...) {
        Delimiter = d;
        QuoteChar = q;
        StrictDelimiter = strict;
        throw;
    }
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

std::string TStringList::Names(int Index) const {
    const std::string& s = (*this)[Index];
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int Index) const {
    const std::string& s = (*this)[Index];
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view Name) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        size_t p = FItems[i].find(NameValueSeparator);
        if (p != std::string::npos &&
            CompareStrings(std::string_view(FItems[i]).substr(0, p), Name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view Name) const {
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view Name, const std::string& Value) {
    int i = IndexOfName(Name);
    if (Value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line = std::string(Name) + NameValueSeparator + Value;
    if (i < 0) Add(line);
    else if (Sorted) {
        Delete(i);
        Add(line);
    } else FItems[static_cast<size_t>(i)] = line;
}

void TStringList::Sort() {
    std::stable_sort(
        FItems.begin(), FItems.end(),
        [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
}

namespace {
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string w;
    w.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]),
             b1 = static_cast<unsigned char>(bytes[i + 1]);
        w.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return Utf16ToUtf8(w);
}
}  // namespace

void TStringList::LoadFromFile(const std::string& FileName, TTextEncoding Encoding) {
    std::string bytes = ReadFileBytes(FileName);
    std::string text;
    const bool utf8Bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (Encoding == TTextEncoding::Default && bytes.size() >= 2 &&
        (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        text = Utf16BytesToUtf8(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
        FEncoding = TTextEncoding::UTF8;  // written back as UTF-8, which holds every character
    } else if ((Encoding == TTextEncoding::Default || Encoding == TTextEncoding::UTF8) && utf8Bom) {
        text = bytes.substr(3);
        FEncoding = TTextEncoding::UTF8;
    } else if (Encoding == TTextEncoding::UTF8) {
        text = std::move(bytes);
        FEncoding = TTextEncoding::UTF8;
    } else {
        text = AnsiToUtf8(bytes);
        FEncoding = TTextEncoding::ANSI;
    }
    SetText(text);
}

void TStringList::SaveToFile(const std::string& FileName, TTextEncoding Encoding) const {
    if (Encoding == TTextEncoding::Default) Encoding = FEncoding;
    // The lines go to the file a slice at a time: no copy of the whole text.
    TFileReplacement file(FileName);
    std::string slice;
    if (Encoding == TTextEncoding::UTF8) slice = "\xEF\xBB\xBF";
    for (const std::string& s : FItems) {
        if (Encoding == TTextEncoding::UTF8) slice += s;
        else AppendUtf8AsAnsi(slice, s);
        slice += sLineBreak;
        if (slice.size() >= 64 * 1024) {
            file.Write(slice);
            slice.clear();
        }
    }
    file.Write(slice);
    file.Commit();
}
