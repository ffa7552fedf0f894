#include "data/FilterExpr.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Text.h"

namespace {

enum class TTok { End, Name, Text, Number, LParen, RParen, Op };

struct TToken {
    TTok Kind = TTok::End;
    std::string Text;
};

[[noreturn]] void ExprError(const std::string& message) { throw EDatabaseError(message); }

class TLexer {
public:
    explicit TLexer(const std::string& s) : S(s) {}

    TToken Next() {
        while (P < S.size() && static_cast<unsigned char>(S[P]) <= ' ') ++P;
        TToken t;
        if (P >= S.size()) return t;
        char c = S[P];
        if (c == '\'') {
            ++P;
            t.Kind = TTok::Text;
            for (;;) {
                if (P >= S.size()) ExprError("Unterminated string constant");
                if (S[P] == '\'') {
                    if (P + 1 < S.size() && S[P + 1] == '\'') {
                        t.Text += '\'';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                t.Text += S[P++];
            }
            return t;
        }
        if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            size_t e = S.find(close, P + 1);
            if (e == std::string::npos) ExprError("Unterminated field name");
            t.Kind = TTok::Name;
            t.Text = S.substr(P + 1, e - P - 1);
            P = e + 1;
            return t;
        }
        if (c == '(' || c == ')') {
            ++P;
            t.Kind = c == '(' ? TTok::LParen : TTok::RParen;
            return t;
        }
        if (c == '=' || c == '<' || c == '>' || c == '!') {
            t.Kind = TTok::Op;
            t.Text = c;
            ++P;
            if (P < S.size() && (S[P] == '=' || (c == '<' && S[P] == '>'))) t.Text += S[P++];
            if (t.Text == "!") ExprError("Invalid filter expression character: '!'");
            return t;
        }
        bool sign = (c == '-' || c == '+') && P + 1 < S.size() &&
                    (std::isdigit(static_cast<unsigned char>(S[P + 1])) || S[P + 1] == '.');
        if (std::isdigit(static_cast<unsigned char>(c)) || sign || c == '.') {
            size_t b = P;
            if (sign) ++P;
            while (P < S.size() && (std::isdigit(static_cast<unsigned char>(S[P])) || S[P] == '.'))
                ++P;
            if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
                size_t q = P + 1;
                if (q < S.size() && (S[q] == '+' || S[q] == '-')) ++q;
                if (q < S.size() && std::isdigit(static_cast<unsigned char>(S[q]))) {
                    P = q;
                    while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P;
                }
            }
            t.Kind = TTok::Number;
            t.Text = S.substr(b, P - b);
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
            static_cast<unsigned char>(c) >= 0x80) {
            size_t b = P;
            while (P < S.size() && (std::isalnum(static_cast<unsigned char>(S[P])) || S[P] == '_' ||
                                    S[P] == '.' || static_cast<unsigned char>(S[P]) >= 0x80))
                ++P;
            t.Kind = TTok::Name;
            t.Text = S.substr(b, P - b);
            return t;
        }
        ExprError(std::string("Invalid filter expression character: '") + c + "'");
    }

private:
    const std::string& S;
    size_t P = 0;
};

using TExpr = TDataSet::TFilterExpr;

}  // namespace

// The parser needs the dataset's fields; it lives in this file only.
namespace {
struct TParser {
    const TDataSet& DataSet;
    const TFieldDefs& Defs;
    TLexer Lex;
    TToken Tok;

    TParser(const TDataSet& ds, const TFieldDefs& defs, const std::string& text)
        : DataSet(ds), Defs(defs), Lex(text) {
        Tok = Lex.Next();
    }

    void Advance() { Tok = Lex.Next(); }
    bool IsWord(const char* w) const { return Tok.Kind == TTok::Name && SameText(Tok.Text, w); }

    std::string Found() const {
        return Tok.Kind == TTok::End ? std::string("end of expression") : "'" + Tok.Text + "'";
    }

    // Parentheses and NOT nest by recursion; deeper than this is no filter
    // anyone writes, and would only run the stack out.
    static constexpr int kMaxNesting = 200;
    int Nesting = 0;

    void Enter() {
        if (++Nesting > kMaxNesting) ExprError("Filter expression nested too deeply");
    }

    // A chain of one operator becomes a balanced tree, so that evaluating
    // and freeing a long "A OR B OR C ..." stays shallow; the operands keep
    // their order, and with it the short-circuit of each operator.
    static std::unique_ptr<TExpr::TNode> Chain(TExpr::TKind kind,
                                               std::vector<std::unique_ptr<TExpr::TNode>>& items,
                                               size_t from, size_t to) {
        if (to - from == 1) return std::move(items[from]);
        const size_t mid = from + (to - from) / 2;
        auto n = std::make_unique<TExpr::TNode>();
        n->Kind = kind;
        n->Left = Chain(kind, items, from, mid);
        n->Right = Chain(kind, items, mid, to);
        return n;
    }

    std::unique_ptr<TExpr::TNode> ParseOr() {
        std::vector<std::unique_ptr<TExpr::TNode>> items;
        items.push_back(ParseAnd());
        while (IsWord("OR")) {
            Advance();
            items.push_back(ParseAnd());
        }
        return Chain(TExpr::TKind::Or, items, 0, items.size());
    }

    std::unique_ptr<TExpr::TNode> ParseAnd() {
        std::vector<std::unique_ptr<TExpr::TNode>> items;
        items.push_back(ParseUnary());
        while (IsWord("AND")) {
            Advance();
            items.push_back(ParseUnary());
        }
        return Chain(TExpr::TKind::And, items, 0, items.size());
    }

    std::unique_ptr<TExpr::TNode> ParseUnary() {
        if (IsWord("NOT")) {
            Advance();
            Enter();
            auto n = std::make_unique<TExpr::TNode>();
            n->Kind = TExpr::TKind::Not;
            n->Left = ParseUnary();
            --Nesting;
            return n;
        }
        return ParsePrimary();
    }

    TExpr::TOperand ParseOperand() {
        TExpr::TOperand o;
        switch (Tok.Kind) {
            case TTok::Text:
                o.Literal.Null = false;
                o.Literal.Str = Tok.Text;
                o.LiteralIsText = true;
                break;
            case TTok::Number: {
                double v = 0;
                const char* b = Tok.Text.data();
                if (*b == '+') ++b;
                auto r = std::from_chars(b, Tok.Text.data() + Tok.Text.size(), v);
                if (r.ec != std::errc() || r.ptr != Tok.Text.data() + Tok.Text.size())
                    ExprError("Incorrectly formed filter expression: '" + Tok.Text +
                              "' is not a number");
                o.Literal.Null = false;
                o.Literal.IsNum = true;
                o.Literal.Num = v;
                o.Literal.Str = Tok.Text;
                break;
            }
            case TTok::Name: {
                if (SameText(Tok.Text, "NULL")) {
                    o.IsNullLiteral = true;
                    break;
                }
                TField* f = DataSet.FindField(Tok.Text);
                if (f == nullptr) {
                    if (SameText(Tok.Text, "TRUE") || SameText(Tok.Text, "FALSE")) {
                        o.Literal.Null = false;
                        o.Literal.IsNum = true;
                        o.Literal.Num = SameText(Tok.Text, "TRUE") ? 1 : 0;
                        o.Literal.Str = Tok.Text;
                        break;
                    }
                    DatabaseError("Field '" + Tok.Text + "' not found", &DataSet);
                }
                int col = Defs.IndexOf(f->FieldName());
                if (f->FieldKind() != fkData || col < 0)
                    ExprError("Field '" + f->FieldName() +
                              "' cannot be used in a filter expression");
                o.Column = col;
                break;
            }
            default: ExprError("Expression expected but " + Found() + " found");
        }
        Advance();
        return o;
    }

    // A text compared with a date column is read as a date once, here.
    void Prepare(TExpr::TOperand& lit, const TExpr::TOperand& col) {
        if (lit.Column >= 0 || col.Column < 0 || !lit.LiteralIsText) return;
        TFieldType t = Defs[col.Column].DataType();
        if (t == ftDate || t == ftTime || t == ftDateTime) {
            TDateTime d = t == ftDate   ? StrToDate(lit.Literal.Str)
                          : t == ftTime ? StrToTime(lit.Literal.Str)
                                        : StrToDateTime(lit.Literal.Str);
            lit.Literal.IsNum = true;
            lit.Literal.Num = d;
        } else if (t == ftBoolean) {
            lit.Literal.IsNum = true;
            lit.Literal.Num = SameText(lit.Literal.Str, "TRUE") ? 1 : 0;
        }
    }

    std::unique_ptr<TExpr::TNode> ParsePrimary() {
        if (Tok.Kind == TTok::LParen) {
            Advance();
            Enter();
            auto n = ParseOr();
            if (Tok.Kind != TTok::RParen) ExprError("')' expected but " + Found() + " found");
            Advance();
            --Nesting;
            return n;
        }
        auto n = std::make_unique<TExpr::TNode>();
        n->A = ParseOperand();
        if (IsWord("IS")) {
            Advance();
            bool neg = false;
            if (IsWord("NOT")) {
                neg = true;
                Advance();
            }
            if (!IsWord("NULL")) ExprError("NULL expected but " + Found() + " found");
            Advance();
            n->Kind = neg ? TExpr::TKind::IsNotNull : TExpr::TKind::IsNull;
            return n;
        }
        if (Tok.Kind != TTok::Op)
            ExprError("Incorrectly formed filter expression: operator expected but " + Found() +
                      " found");
        std::string op = Tok.Text;
        Advance();
        n->Kind = TExpr::TKind::Compare;
        n->Op = op == "=" || op == "=="    ? TExpr::TOp::Eq
                : op == "<>" || op == "!=" ? TExpr::TOp::Ne
                : op == "<"                ? TExpr::TOp::Lt
                : op == ">"                ? TExpr::TOp::Gt
                : op == "<="               ? TExpr::TOp::Le
                                           : TExpr::TOp::Ge;
        n->B = ParseOperand();
        if (n->A.IsNullLiteral || n->B.IsNullLiteral) {
            if (n->Op != TExpr::TOp::Eq && n->Op != TExpr::TOp::Ne)
                ExprError("NULL only allowed with = and <>");
            if (n->A.IsNullLiteral) std::swap(n->A, n->B);
            n->Kind = n->Op == TExpr::TOp::Eq ? TExpr::TKind::IsNull : TExpr::TKind::IsNotNull;
            return n;
        }
        Prepare(n->A, n->B);
        Prepare(n->B, n->A);
        return n;
    }
};
}  // namespace

std::shared_ptr<TDataSet::TFilterExpr> TDataSet::TFilterExpr::Parse(const TDataSet& DataSet,
                                                                    const std::string& Text,
                                                                    TFilterOptions Options) {
    auto e = std::make_shared<TFilterExpr>();
    e->Options = Options;
    if (Trim(Text).empty()) {
        e->Root = std::make_unique<TNode>();
        return e;
    }
    TParser p(DataSet, DataSet.FieldDefs(), Text);
    e->Root = p.ParseOr();
    if (p.Tok.Kind != TTok::End)
        ExprError("Filter expression incorrectly terminated at " + p.Found());
    return e;
}

bool TDataSet::TFilterExpr::Eval(const TRecordStore& Store, uint32_t Row) const {
    return EvalNode(*Root, Store, Row);
}

namespace {
void Load(const TRecordStore& store, uint32_t row, const TExpr::TOperand& o, TExpr::TScalar& out,
          const TExpr::TScalar*& ref) {
    if (o.Column < 0) {
        ref = &o.Literal;
        return;
    }
    const TStoreColumn& c = store.Columns[o.Column];
    out.Null = c.Nulls[row] != 0;
    out.IsNum = c.Kind != TColumnKind::Str;
    if (!out.Null) {
        if (c.Kind == TColumnKind::Int) out.Num = static_cast<double>(c.Ints[row]);
        else if (c.Kind == TColumnKind::Float) out.Num = c.Floats[row];
        else out.Str.assign(c.Str(row));
    }
    ref = &out;
}

bool ReadNumber(const std::string& s, double& v) {
    std::string t = Trim(s);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}
}  // namespace

bool TDataSet::TFilterExpr::EvalNode(const TNode& n, const TRecordStore& Store,
                                     uint32_t Row) const {
    switch (n.Kind) {
        case TKind::Constant: return n.Value;
        case TKind::And: return EvalNode(*n.Left, Store, Row) && EvalNode(*n.Right, Store, Row);
        case TKind::Or: return EvalNode(*n.Left, Store, Row) || EvalNode(*n.Right, Store, Row);
        case TKind::Not: return !EvalNode(*n.Left, Store, Row);
        case TKind::IsNull:
        case TKind::IsNotNull: {
            bool isNull =
                n.A.Column >= 0 ? Store.Columns[n.A.Column].Nulls[Row] != 0 : n.A.Literal.Null;
            return n.Kind == TKind::IsNull ? isNull : !isNull;
        }
        case TKind::Compare: {
            TScalar a, b;
            const TScalar* pa;
            const TScalar* pb;
            Load(Store, Row, n.A, a, pa);
            Load(Store, Row, n.B, b, pb);
            return Compare(n.Op, *pa, *pb);
        }
    }
    return false;
}

bool TDataSet::TFilterExpr::Compare(TOp Op, const TScalar& A, const TScalar& B) const {
    if (A.Null || B.Null) return false;
    int c;
    double x = 0, y = 0;
    bool numeric = false;
    if (A.IsNum && B.IsNum) {
        x = A.Num;
        y = B.Num;
        numeric = true;
    } else if (A.IsNum && ReadNumber(B.Str, y)) {
        x = A.Num;
        numeric = true;
    } else if (B.IsNum && ReadNumber(A.Str, x)) {
        y = B.Num;
        numeric = true;
    }
    if (numeric) {
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        std::string s = A.IsNum ? FloatToStr(A.Num) : A.Str;
        std::string t = B.IsNum ? FloatToStr(B.Num) : B.Str;
        bool ci = (Options & foCaseInsensitive) != 0;
        // 'abc*' compares the start of the value.
        if ((Op == TOp::Eq || Op == TOp::Ne) && !(Options & foNoPartialCompare) && !t.empty() &&
            t.back() == '*') {
            std::string prefix = t.substr(0, t.size() - 1);
            std::string head = s.substr(0, std::min(s.size(), prefix.size()));
            bool eq = ci ? SameText(head, prefix) : head == prefix;
            return Op == TOp::Eq ? eq : !eq;
        }
        c = ci ? CompareText(s, t) : CompareStr(s, t);
    }
    switch (Op) {
        case TOp::Eq: return c == 0;
        case TOp::Ne: return c != 0;
        case TOp::Lt: return c < 0;
        case TOp::Gt: return c > 0;
        case TOp::Le: return c <= 0;
        case TOp::Ge: return c >= 0;
    }
    return false;
}
