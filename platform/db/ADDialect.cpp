#include "db/ADDialect.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "rtl/Text.h"

namespace {

enum class TK { Space, Comment, Str, QIdent, Num, Ident, Param, Punct, Semi };

struct Tok {
    TK Kind;
    std::string Text;
};

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}
bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}
bool IsParamChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits the text into tokens; ":NAME" becomes a parameter token "?N".
std::vector<Tok> Tokenize(const std::string& s, std::vector<std::string>& names) {
    std::vector<Tok> out;
    const size_t n = s.size();
    size_t i = 0;
    auto push = [&](TK k, size_t b, size_t e) { out.push_back({k, s.substr(b, e - b)}); };
    while (i < n) {
        const char c = s[i];
        const size_t b = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            push(TK::Space, b, i);
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            push(TK::Comment, b, i);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
            push(TK::Comment, b, i);
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled quote stands for one inside the quotes.
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == '\'' ? TK::Str : TK::QIdent, b, i);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
                if ((s[i] == 'e' || s[i] == 'E') && i + 1 < n &&
                    (s[i + 1] == '+' || s[i + 1] == '-'))
                    ++i;
                ++i;
            }
            push(TK::Num, b, i);
        } else if (IsNameStart(c)) {
            while (i < n && IsNameChar(s[i])) ++i;
            push(TK::Ident, b, i);
        } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            i += 2;
            push(TK::Punct, b, i);
        } else if (c == ':' && i + 1 < n && IsParamChar(s[i + 1])) {
            ++i;
            while (i < n && IsParamChar(s[i])) ++i;
            std::string name = s.substr(b + 1, i - b - 1);
            size_t idx = 0;
            while (idx < names.size() && !SameText(names[idx], name)) ++idx;
            if (idx == names.size()) names.push_back(name);
            out.push_back({TK::Param, "?" + std::to_string(idx + 1)});
        } else if (c == ';') {
            ++i;
            push(TK::Semi, b, i);
        } else {
            static const char* const two[] = {"||", "<>", "!=", "<=", ">=", "==", "<<", ">>"};
            i += 1;
            for (const char* t : two)
                if (s.compare(b, 2, t) == 0) {
                    i = b + 2;
                    break;
                }
            push(TK::Punct, b, i);
        }
    }
    return out;
}

bool Is(const Tok& t, std::string_view word) {
    return t.Kind == TK::Ident && SameText(t.Text, word);
}
bool IsP(const Tok& t, std::string_view p) { return t.Kind == TK::Punct && t.Text == p; }
bool Significant(const Tok& t) { return t.Kind != TK::Space && t.Kind != TK::Comment; }

// Words that end or start no operand of "+".
bool IsKeyword(const Tok& t) {
    static const char* const words[] = {
        "SELECT", "FROM",   "WHERE",  "AND",    "OR",       "NOT",  "IN",    "IS",
        "LIKE",   "AS",     "ON",     "SET",    "VALUES",   "BY",   "WHEN",  "THEN",
        "ELSE",   "CASE",   "END",    "EXISTS", "BETWEEN",  "INTO", "UNION", "JOIN",
        "GROUP",  "ORDER",  "HAVING", "LIMIT",  "DISTINCT", "ALL",  "TOP",   "UPDATE",
        "INSERT", "DELETE", "ESCAPE", "COLLATE"};
    if (t.Kind != TK::Ident) return false;
    for (const char* w : words)
        if (SameText(t.Text, w)) return true;
    return false;
}

// The local time as a date-time number (days since 30 December 1899).
const char* const kNow = "(julianday('now','localtime') - 2415018.5)";

// Rewrites one statement in place. Deleted tokens become empty spaces, so
// that positions and the bracket pairs stay valid throughout.
class TStatement {
public:
    explicit TStatement(std::vector<Tok> toks) : T(std::move(toks)) { MatchBrackets(); }

    bool IsSessionSetting() const {
        int a = Next(-1);
        if (a < 0) return false;
        if (Is(T[a], "SET")) return true;
        int b = Next(a);
        return Is(T[a], "ALTER") && b >= 0 && Is(T[b], "SESSION");
    }

    bool Empty() const { return Next(-1) < 0; }

    void Translate() {
        RewriteWords();
        RewriteTop();
        RewriteConcatenation();
        RewriteComparisons();
    }

    std::string Text() const {
        std::string s;
        for (const Tok& t : T) s += t.Text;
        return Trim(s);
    }

private:
    std::vector<Tok> T;
    std::vector<int> Match;  // partner of each bracket, -1 elsewhere
    std::vector<int> Depth;

    void MatchBrackets() {
        Match.assign(T.size(), -1);
        Depth.assign(T.size(), 0);
        std::vector<int> open;
        for (int i = 0; i < static_cast<int>(T.size()); ++i) {
            Depth[i] = static_cast<int>(open.size());
            if (IsP(T[i], "(")) {
                open.push_back(i);
            } else if (IsP(T[i], ")") && !open.empty()) {
                Match[i] = open.back();
                Match[open.back()] = i;
                open.pop_back();
                Depth[i] = static_cast<int>(open.size());
            }
        }
    }

    int Next(int i) const {
        for (++i; i < static_cast<int>(T.size()); ++i)
            if (Significant(T[i])) return i;
        return -1;
    }
    int Prev(int i) const {
        for (--i; i >= 0; --i)
            if (Significant(T[i])) return i;
        return -1;
    }
    void Drop(int i) { T[i] = {TK::Space, ""}; }
    void DropRange(int a, int b) {
        for (int i = a; i <= b; ++i) Drop(i);
    }
    bool HasTopLevelComma(int open) const {
        for (int i = open + 1; i < Match[open]; ++i)
            if (IsP(T[i], ",") && Depth[i] == Depth[open] + 1) return true;
        return false;
    }

    void RewriteWords() {
        for (int i = 0; i < static_cast<int>(T.size()); ++i) {
            Tok& t = T[i];
            if (t.Kind == TK::Ident && t.Text.size() == 1 &&
                (t.Text[0] == 'N' || t.Text[0] == 'n') && i + 1 < static_cast<int>(T.size()) &&
                T[i + 1].Kind == TK::Str) {
                Drop(i);  // N'text': every SQLite text is Unicode
                continue;
            }
            if (t.Kind != TK::Ident) continue;
            int nx = Next(i);
            int pv = Prev(i);
            bool call = nx >= 0 && IsP(T[nx], "(") && Match[nx] >= 0;
            bool qualified = pv >= 0 && IsP(T[pv], ".");
            if (qualified) continue;
            if (Is(t, "GETDATE") && call && Next(nx) == Match[nx]) {
                t.Text = kNow;
                DropRange(i + 1, Match[nx]);
            } else if (Is(t, "SYSDATE") && !call) {
                t.Text = kNow;
            } else if ((Is(t, "NVL") || Is(t, "ISNULL")) && call && HasTopLevelComma(nx)) {
                t.Text = "IFNULL";
            } else if (Is(t, "CHR") && call) {
                t.Text = "CHAR";
            } else if (call && (Is(t, "VARCHAR") || Is(t, "NVARCHAR") || Is(t, "VARCHAR2") ||
                                Is(t, "NVARCHAR2") || Is(t, "VARBINARY"))) {
                int m = Next(nx);
                if (m >= 0 && Is(T[m], "MAX") && Next(m) == Match[nx]) DropRange(nx, Match[nx]);
            } else if (Is(t, "FROM") && nx >= 0 && Is(T[nx], "DUAL")) {
                int after = Next(nx);
                if (after < 0 || !IsP(T[after], ".")) {
                    Drop(i);
                    Drop(nx);
                }
            }
        }
    }

    // SELECT [ALL | DISTINCT] TOP n | TOP (n): the count moves to a LIMIT at
    // the end of the same select (its bracket or the statement's end).
    void RewriteTop() {
        for (int i = 0; i < static_cast<int>(T.size()); ++i) {
            if (!Is(T[i], "SELECT")) continue;
            int k = Next(i);
            if (k >= 0 && (Is(T[k], "ALL") || Is(T[k], "DISTINCT"))) k = Next(k);
            if (k < 0 || !Is(T[k], "TOP")) continue;
            int c = Next(k);
            if (c < 0) continue;
            std::string count;
            int last;
            if (IsP(T[c], "(") && Match[c] > c) {
                last = Match[c];
                for (int j = c; j <= last; ++j) count += T[j].Text;
            } else if (T[c].Kind == TK::Num || T[c].Kind == TK::Param) {
                last = c;
                count = T[c].Text;
            } else {
                continue;
            }
            int after = Next(last);
            if (after >= 0 && Is(T[after], "PERCENT")) continue;
            DropRange(k, last);
            if (last + 1 < static_cast<int>(T.size()) && T[last + 1].Kind == TK::Space)
                Drop(last + 1);
            int end = static_cast<int>(T.size());
            for (int j = i + 1; j < static_cast<int>(T.size()); ++j)
                if (IsP(T[j], ")") && Depth[j] < Depth[i]) {
                    end = j;
                    break;
                }
            std::string limit = " LIMIT " + count;
            if (end == static_cast<int>(T.size())) T.push_back({TK::Space, limit});
            else T[end].Text = limit + T[end].Text;
            Match.resize(T.size(), -1);
            Depth.resize(T.size(), 0);
        }
    }

    // Operand of "+" ending at token e: its first token, or -1.
    int PrimaryEndingAt(int e) const {
        if (e < 0) return -1;
        const Tok& t = T[e];
        int s;
        if (IsP(t, ")")) {
            if (Match[e] < 0) return -1;
            s = Match[e];
            int p = Prev(s);
            if (p >= 0 && (T[p].Kind == TK::Ident || T[p].Kind == TK::QIdent) && !IsKeyword(T[p]))
                s = p;
            return s;
        }
        if (t.Kind == TK::Str || t.Kind == TK::Num || t.Kind == TK::Param) return e;
        if ((t.Kind == TK::Ident && !IsKeyword(t)) || t.Kind == TK::QIdent) {
            s = e;
            for (;;) {
                int dot = Prev(s);
                if (dot < 0 || !IsP(T[dot], ".")) break;
                int q = Prev(dot);
                if (q < 0 || (T[q].Kind != TK::Ident && T[q].Kind != TK::QIdent)) break;
                s = q;
            }
            return s;
        }
        return -1;
    }

    // Operand of "+" starting at token s: its last token, or -1.
    int PrimaryStartingAt(int s) const {
        if (s < 0) return -1;
        const Tok& t = T[s];
        if (IsP(t, "(")) return Match[s];
        if (t.Kind == TK::Str || t.Kind == TK::Num || t.Kind == TK::Param) return s;
        if ((t.Kind == TK::Ident && !IsKeyword(t)) || t.Kind == TK::QIdent) {
            int nx = Next(s);
            if (nx >= 0 && IsP(T[nx], "(")) return Match[nx];
            int e = s;
            for (;;) {
                int dot = Next(e);
                if (dot < 0 || !IsP(T[dot], ".")) break;
                int q = Next(dot);
                if (q < 0 || (T[q].Kind != TK::Ident && T[q].Kind != TK::QIdent)) break;
                e = q;
            }
            return e;
        }
        return -1;
    }

    static bool IsCharType(const std::string& name) {
        std::string u = UpperCase(name);
        return u.find("CHAR") != std::string::npos || u.find("TEXT") != std::string::npos ||
               u.find("CLOB") != std::string::npos;
    }

    // Whether the operand from s to e is plainly a text.
    bool IsText(int s, int e) const {
        const Tok& t = T[s];
        if (t.Kind == TK::Str) return s == e || Next(s) > e;
        if (IsP(t, "(")) {
            for (int i = s + 1; i < e; ++i)
                if (Depth[i] == Depth[s] + 1 &&
                    (IsP(T[i], "||") || (T[i].Kind == TK::Str && Prev(i) == s && Next(i) == e)))
                    return true;
            return false;
        }
        if (t.Kind != TK::Ident) return false;
        int open = Next(s);
        if (open < 0 || !IsP(T[open], "(") || Match[open] != e) return false;
        static const char* const textFunctions[] = {
            "CHAR",   "NCHAR",     "UPPER",     "LOWER",   "LTRIM",    "RTRIM",
            "TRIM",   "SUBSTRING", "SUBSTR",    "REPLACE", "LEFT",     "RIGHT",
            "CONCAT", "SPACE",     "REPLICATE", "STR",     "QUOTENAME"};
        for (const char* f : textFunctions)
            if (Is(t, f)) return true;
        if (Is(t, "CAST")) {
            for (int i = open + 1; i < e; ++i)
                if (Depth[i] == Depth[open] + 1 && Is(T[i], "AS")) {
                    int ty = Next(i);
                    return ty >= 0 && ty < e && T[ty].Kind == TK::Ident && IsCharType(T[ty].Text);
                }
        }
        if (Is(t, "CONVERT")) {
            int ty = Next(open);
            return ty >= 0 && T[ty].Kind == TK::Ident && IsCharType(T[ty].Text);
        }
        return false;
    }

    // Whether the "=" at i assigns a column in the SET list of an UPDATE.
    bool IsAssignment(int i) const {
        int first = Next(-1);
        if (first < 0 || !Is(T[first], "UPDATE")) return false;
        bool inSet = false;
        for (int j = first; j < i; ++j) {
            if (Depth[j] != Depth[i] || T[j].Kind != TK::Ident) continue;
            if (Is(T[j], "SET")) inSet = true;
            else if (Is(T[j], "WHERE") || Is(T[j], "FROM")) inSet = false;
        }
        return inSet;
    }

    // The servers compare fixed-width texts without their trailing blanks;
    // SQLite's RTRIM collation does the same, and a text function's result
    // carries no column collation, so the comparison names it. Numbers
    // compare alike under any collation.
    void RewriteComparisons() {
        static const char* const ops[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
        std::vector<int> after;
        for (int i = 0; i < static_cast<int>(T.size()); ++i) {
            if (T[i].Kind != TK::Punct) continue;
            bool op = false;
            for (const char* o : ops) op = op || T[i].Text == o;
            if (!op || IsAssignment(i)) continue;
            const int le = Prev(i), rs = Next(i);
            const int ls = PrimaryEndingAt(le), re = PrimaryStartingAt(rs);
            if (ls < 0 || re < 0) continue;
            if (T[le].Kind == TK::Num || T[rs].Kind == TK::Num) continue;
            const int nx = Next(re);
            if (nx >= 0 && Is(T[nx], "COLLATE")) continue;
            after.push_back(re);
        }
        for (int e : after) T[e].Text += " COLLATE RTRIM";
    }

    struct Plus {
        int At, LS, LE, RS, RE;
    };

    void RewriteConcatenation() {
        std::vector<Plus> plus;
        for (int i = 0; i < static_cast<int>(T.size()); ++i) {
            if (!IsP(T[i], "+")) continue;
            int le = Prev(i), rs = Next(i);
            int ls = PrimaryEndingAt(le), re = PrimaryStartingAt(rs);
            if (ls >= 0 && re >= 0) plus.push_back({i, ls, le, rs, re});
        }
        // Inner brackets first, so that a bracket already joined counts as text.
        std::stable_sort(plus.begin(), plus.end(), [this](const Plus& a, const Plus& b) {
            return Depth[a.At] > Depth[b.At];
        });
        std::vector<bool> done(plus.size(), false);
        for (size_t k = 0; k < plus.size(); ++k) {
            if (done[k]) continue;
            // The chain of this "+": operands joined by "+" at the same depth.
            std::vector<size_t> chain{k};
            for (bool grew = true; grew;) {
                grew = false;
                for (size_t j = 0; j < plus.size(); ++j) {
                    if (done[j] || std::find(chain.begin(), chain.end(), j) != chain.end())
                        continue;
                    if (Depth[plus[j].At] != Depth[plus[k].At]) continue;
                    for (size_t c : chain)
                        if (plus[j].LS == plus[c].RS || plus[j].RS == plus[c].LS) {
                            chain.push_back(j);
                            grew = true;
                            break;
                        }
                }
            }
            bool text = false;
            for (size_t c : chain) {
                done[c] = true;
                text = text || IsText(plus[c].LS, plus[c].LE) || IsText(plus[c].RS, plus[c].RE);
            }
            if (text)
                for (size_t c : chain) T[plus[c].At].Text = "||";
        }
    }
};

}  // namespace

TADCommandText ADPreprocessSQL(const std::string& SQL, bool Translate) {
    TADCommandText out;
    std::vector<Tok> toks = Tokenize(SQL, out.ParamNames);
    std::vector<Tok> cur;
    int depth = 0;
    // A trigger's body holds statements of its own, ended by ";" up to END.
    bool trigger = false;
    int body = 0;
    auto flush = [&] {
        TStatement st(std::move(cur));
        cur.clear();
        trigger = false;
        body = 0;
        if (st.Empty()) return;
        if (Translate) {
            if (st.IsSessionSetting()) return;
            st.Translate();
        }
        out.Statements.push_back(st.Text());
    };
    for (Tok& t : toks) {
        if (IsP(t, "(")) ++depth;
        if (IsP(t, ")") && depth > 0) --depth;
        if (Is(t, "TRIGGER") && !cur.empty()) {
            for (const Tok& c : cur)
                if (Significant(c)) {
                    trigger = Is(c, "CREATE");
                    break;
                }
        }
        if (trigger && (Is(t, "BEGIN") || Is(t, "CASE"))) ++body;
        if (trigger && Is(t, "END") && body > 0) --body;
        if (t.Kind == TK::Semi && depth == 0 && body == 0) {
            flush();
            continue;
        }
        cur.push_back(std::move(t));
    }
    flush();
    return out;
}

std::vector<std::string> ADParamNames(const std::string& SQL) {
    std::vector<std::string> names;
    Tokenize(SQL, names);
    return names;
}

std::string ADUpdateTableName(const std::string& SQL) {
    std::vector<std::string> names;
    std::vector<Tok> toks = Tokenize(SQL, names);
    int depth = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        if (t.Kind == TK::Semi && depth == 0) break;
        if (IsP(t, "(")) ++depth;
        if (IsP(t, ")")) --depth;
        if (depth != 0 || !Is(t, "FROM")) continue;
        std::string table;
        for (size_t j = i + 1; j < toks.size(); ++j) {
            const Tok& u = toks[j];
            if (!Significant(u)) continue;
            if (u.Kind == TK::Ident) table = u.Text;
            else if (u.Kind == TK::QIdent) table = u.Text.substr(1, u.Text.size() - 2);
            else return table;
            // A schema-qualified name keeps its last part.
            size_t k = j + 1;
            while (k < toks.size() && !Significant(toks[k])) ++k;
            if (k < toks.size() && IsP(toks[k], ".")) {
                j = k;
                continue;
            }
            return table;
        }
        return table;
    }
    return "";
}
