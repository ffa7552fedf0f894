#pragma once
// UTF-8 text services. Texts are std::string holding UTF-8; where the run time
// counts, cuts or pads characters it counts Unicode code points and never
// splits one. Positions are 1-based, as the run time's are. "Blanks and control
// characters" are the code points 0 to 32. Upper and lower casing touch the
// letters a to z (A to Z) only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Code points in the text. Invalid UTF-8 bytes count one each.
int Length(std::string_view s);
// Count code points from the 1-based Index; out-of-range parts are clipped as
// the run time's Copy does (Index < 1 counts as 1, Count < 0 as 0).
std::string Copy(std::string_view s, int Index, int Count);
// The text from the 1-based Index to the end.
std::string Copy(std::string_view s, int Index);
// 1-based code-point position of Sub in S; 0 when absent or Sub is empty.
int Pos(std::string_view Sub, std::string_view S, int Offset = 1);
// Strip blanks and control characters (code points 0 to 32).
std::string Trim(std::string_view s);
// The same part of s, without a copy.
std::string_view TrimView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// a..z to A..Z (and back); every other character stays as it is.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Full Unicode casing of the letters the system uses (Latin-1 and Latin
// Extended-A included: á to Á, ñ to Ñ).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Comparisons without regard to the case of a..z; CompareText < 0, 0, > 0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);

enum class TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
constexpr TReplaceFlags rfReplaceAll = 1;
constexpr TReplaceFlags rfIgnoreCase = 2;
std::string StringReplace(std::string_view s, std::string_view OldPattern,
                          std::string_view NewPattern, TReplaceFlags Flags);
// Count copies of one code point.
std::string StringOfChar(char32_t c, int Count);
// 'text' with every ' doubled.
std::string QuotedStr(std::string_view s);
// Removes the quotes of a text quoted with Quote (a doubled quote stands for one).
std::string AnsiDequotedStr(std::string_view s, char Quote);
bool StartsText(std::string_view sub, std::string_view s);
bool EndsText(std::string_view sub, std::string_view s);
bool ContainsText(std::string_view s, std::string_view sub);

// The code point whose UTF-8 starts at byte I of S, and the bytes it takes;
// 0 when no whole, shortest, non-surrogate sequence starts there.
int Utf8SequenceAt(std::string_view S, size_t I, char32_t& Cp);

// Code points and UTF-16.
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);
std::string CharToUtf8(char32_t c);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Appends UTF-16 code units given as bytes in the given order. False when a
// surrogate has no partner (it becomes U+FFFD) or a byte is left over.
bool AppendUtf16BytesAsUtf8(std::string& Out, std::string_view Bytes, bool BigEndian);
// Appends ISO-8859-1 bytes: each byte is the code point of its own number.
void AppendLatin1AsUtf8(std::string& Out, std::string_view Bytes);

// The system's ANSI code page (Windows-1252). Characters it cannot hold
// become "?".
std::string Utf8ToAnsi(std::string_view s);
void AppendUtf8AsAnsi(std::string& Out, std::string_view s);
std::string AnsiToUtf8(std::string_view s);
void AppendAnsiAsUtf8(std::string& Out, std::string_view s);

// How text goes into a file: Default reads a byte order mark and otherwise
// means the ANSI code page, as the system's text files are.
enum class TTextEncoding { Default, UTF8, ANSI };

// The lines of a text, split at CR LF, at a lone CR and at a lone LF; a break
// at the very end opens no further line.
std::vector<std::string> SplitLines(std::string_view s);

// The line break of the platform's texts.
inline constexpr const char* sLineBreak = "\r\n";
