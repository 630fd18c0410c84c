/*
 * Extracts declarations from Java source by token matching and bracket counting, without a full
 * parser, and turns them into class-list lines. Tokenize drops comments and literals and files
 * each doc comment under the index of the token that follows it. TScanner walks the tokens once
 * with a single cursor, p_, and reads the file and type bodies recursively. As a result, each
 * type's record comes before its members, and nested members carry a dotted owner path.
 * JavaDeclsToClassList consumes the vector in that order, which its hidden-owner and interface
 * tracking depend on.
 */
#include "java/editor/text/JavaDeclScanner.h"

#include <QSet>

#include <map>

namespace {

// Type bodies nested deeper than this end the scan: the cursor jumps to the end, so nothing
// further in the file is read.
constexpr int kMaxNesting = 200;

// line is 0-based. word is set for identifiers, keywords, numbers and the literal placeholder, and
// JoinTokens puts spaces only between two words.
struct TToken {
    QString text;
    int line = 0;
    bool word = false;
};

bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool IsIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A doc comment's text: its lines without the leading stars.
QString DocText(const QString &comment)
{
    // Example: " * Returns\n   *  the x " gives "Returns the x".
    QStringList lines;
    for (QString line : comment.split(u'\n')) {
        line = line.trimmed();
        while (line.startsWith(u'*'))
            line.remove(0, 1);
        lines << line.trimmed();
    }
    return lines.join(u' ').simplified();
}

// Comments, strings and character literals vanish; numbers become words.
// A doc comment is kept for the token after it.
std::vector<TToken> Tokenize(const QString &s, std::map<size_t, QString> *docs = nullptr)
{
    std::vector<TToken> tokens;
    const int n = int(s.size());
    int line = 0;
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        // A newline that ends a line comment or an unterminated string is left for this branch, so
        // the line count stays right.
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'/') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int begin = i;
            const bool doc = i + 2 < n && s[i + 2] == u'*';
            i += 2;
            while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/')) {
                if (s[i] == u'\n')
                    ++line;
                ++i;
            }
            if (doc && docs && i - begin > 3)
                (*docs)[tokens.size()] = DocText(s.mid(begin + 3, i - begin - 3));
            // An unterminated comment leaves i at n, and min keeps the cursor from passing the
            // end.
            i = std::min(n, i + 2);
        } else if (c == u'"' || c == u'\'') {
            // A text block is three quotes; anything else ends at its quote
            // or at the line's end.
            const bool block = c == u'"' && s.mid(i, 3) == QLatin1String("\"\"\"");
            i += block ? 3 : 1;
            while (i < n) {
                if (s[i] == u'\\') {
                    // An escape skips the next character, so an escaped quote does not end the
                    // literal.
                    i += 2;
                    continue;
                }
                if (block ? s.mid(i, 3) == QLatin1String("\"\"\"") : s[i] == c) {
                    i += block ? 3 : 1;
                    break;
                }
                if (s[i] == u'\n') {
                    if (!block)
                        break;
                    ++line;
                }
                ++i;
            }
            // Every string, text block and character literal becomes the same word token, so the
            // word checks treat it like a name.
            tokens.push_back({QStringLiteral("\"\""), line, true});
        } else if (IsIdentStart(c) || c.isDigit()) {
            const int start = i;
            // A token that starts with a digit may also take dots, so "3.14f" is one token while
            // "a.b" is three.
            while (i < n && (IsIdentPart(s[i]) || (c.isDigit() && s[i] == u'.')))
                ++i;
            tokens.push_back({s.mid(start, i - start), line, true});
        } else {
            // Every other character is its own token, so the ">>" that closes nested generics is
            // two ">" tokens and angle counting stays balanced.
            tokens.push_back({QString(c), line, false});
            ++i;
        }
    }
    return tokens;
}

const QSet<QString> &Modifiers()
{
    static const QSet<QString> set{"public",   "private",      "protected", "static",   "final",   "abstract",
                                   "native",   "synchronized", "transient", "volatile", "strictfp", "default",
                                   "sealed",   "non-sealed"};
    return set;
}

// Writes tokens as Java source would show them: "List<String>",
// "Map<String, Integer>", "int[]", "? extends T".
QString JoinTokens(const std::vector<TToken> &t, size_t from, size_t to)
{
    QString out;
    // `to` is exclusive; a space goes only between neighbouring words and after each comma.
    for (size_t i = from; i < to; ++i) {
        if (i > from && t[i].word && t[i - 1].word)
            out += u' ';
        out += t[i].text;
        if (t[i].text == QLatin1String(","))
            out += u' ';
    }
    return out;
}

class TScanner {
public:
    // t_ is built in the initializer while docs_ is filled; this works because docs_ is declared
    // before t_ and is therefore already constructed.
    explicit TScanner(const QString &text) : t_(Tokenize(text, &docs_)) {}

    std::vector<TJavaDecl> Run()
    {
        // The file is read as a body with no owner, which is the only level where package and
        // import lines are recognised.
        ReadBody(QString(), false);
        return out_;
    }

private:
    bool At(const char *s) const { return p_ < t_.size() && t_[p_].text == QLatin1String(s); }
    bool End() const { return p_ >= t_.size(); }

    // Skips from an opening bracket to after its partner; stops early at
    // an unbalanced closing brace, which belongs to the body around.
    void SkipBalanced(const QString &open, const QString &close)
    {
        // Starting on the open bracket brings depth to 1, and the matching close brings it back to
        // 0 and is consumed.
        int depth = 0;
        while (!End()) {
            const QString &x = t_[p_].text;
            if (x == open)
                ++depth;
            else if (x == close) {
                if (--depth <= 0) {
                    ++p_;
                    return;
                }
            } else if (x == QLatin1String("}") && open != QLatin1String("{"))
                return;
            ++p_;
        }
    }

    void SkipAnnotation()
    {
        // Example: "@a.b.C(x = 1)" consumes "@", "a", ".b", ".C" and the parenthesised arguments.
        ++p_; // "@"
        if (!End() && t_[p_].word)
            ++p_;
        while (At(".") && p_ + 1 < t_.size() && t_[p_ + 1].word)
            p_ += 2;
        if (At("("))
            SkipBalanced("(", ")");
    }

    // Reads the members of a type body (or the file) up to its "}".
    void ReadBody(const QString &owner, bool isEnum)
    {
        // Past the limit, depth_ stays raised; this is harmless because the cursor is already at
        // the end.
        if (++depth_ > kMaxNesting) {
            p_ = t_.size();
            return;
        }
        if (isEnum)
            SkipEnumConstants();
        while (!End()) {
            const size_t before = p_;
            if (At("}")) {
                ++p_;
                // A stray brace at the file's level ends nothing.
                if (depth_ > 1)
                    break;
                continue;
            }
            ReadMember(owner);
            // Forces at least one token of progress per member, so malformed input cannot stall
            // the loop.
            if (p_ == before)
                ++p_;
        }
        --depth_;
    }

    void SkipEnumConstants()
    {
        // Example: in "A(1), B { int f() { return 0; } }; int x;" the constant body is skipped
        // whole and the loop stops after ";", so "int x" is then read as a field. Without a ";"
        // the constants run up to the body's "}", which is left for ReadBody.
        int paren = 0;
        while (!End()) {
            if (At("("))
                ++paren;
            else if (At(")"))
                --paren;
            else if (At("{")) {
                SkipBalanced("{", "}");
                continue;
            } else if (At("}"))
                return;
            else if (At(";") && paren <= 0) {
                ++p_;
                return;
            }
            ++p_;
        }
    }

    void ReadMember(const QString &owner)
    {
        if (At(";")) {
            ++p_;
            return;
        }
        if (At("{")) { // an initializer block
            SkipBalanced("{", "}");
            return;
        }
        // Example: "import java.util.*;" yields the Import "java.util.*": the tokens are joined
        // and every space is removed. The doc is looked up at from - 1, the keyword itself.
        if (owner.isEmpty() && (At("package") || At("import"))) {
            const bool package = At("package");
            const int line = t_[p_].line;
            const size_t from = ++p_;
            while (!End() && !At(";") && !At("{") && !At("}"))
                ++p_;
            QString name = JoinTokens(t_, from, p_).remove(u' ');
            if (At(";"))
                ++p_;
            out_.push_back({package ? TJavaDecl::Package : TJavaDecl::Import, name, {}, {}, {}, line, {}, DocAt(from - 1)});
            return;
        }
        const size_t first = p_;
        QStringList modifiers;
        while (!End()) {
            // Annotations are skipped and not recorded; "@interface" is left for the type check
            // below.
            if (At("@") && !(p_ + 1 < t_.size() && t_[p_ + 1].text == QLatin1String("interface")))
                SkipAnnotation();
            else if (Modifiers().contains(t_[p_].text))
                modifiers << t_[p_++].text;
            else
                break;
        }
        if (At("@")) // "@interface"
            ++p_;
        if (At("class") || At("interface") || At("enum") || At("record")) {
            // The doc is looked up at the member's first token, before any annotations and
            // modifiers, because that is where Tokenize filed it.
            ReadTypeHead(owner, modifiers, DocAt(first));
            return;
        }
        if (At("static") || At("{")) {
            SkipBalanced("{", "}");
            return;
        }
        // Type parameters of a generic method, as in "<T> T f()", are skipped so they do not
        // become part of the type.
        if (At("<"))
            SkipBalanced("<", ">");
        // Up to "(", "=", ";" or "{" at the outer level of angle brackets.
        const size_t from = p_;
        // Example: "Map<String, Integer> m = ..." stops at "="; a comma never stops the scan, and
        // angle depth keeps a "(" or "=" inside brackets from stopping it.
        int angle = 0;
        while (!End()) {
            const QString &x = t_[p_].text;
            if (x == QLatin1String("<"))
                ++angle;
            else if (x == QLatin1String(">"))
                angle = std::max(0, angle - 1);
            else if (angle == 0 && (x == QLatin1String("(") || x == QLatin1String("=") || x == QLatin1String(";") ||
                                    x == QLatin1String("{") || x == QLatin1String("}")))
                break;
            ++p_;
        }
        // This is not a declaration when the scan hit the end or a "}", read nothing, or stopped
        // after a non-word, as in "a[0] = 1;".
        if (End() || p_ == from || At("}") || !t_[p_ - 1].word) {
            SkipStatement();
            return;
        }
        const TToken &nameToken = t_[p_ - 1];
        TJavaDecl d;
        d.name = nameToken.text;
        d.line = nameToken.line;
        d.owner = owner;
        d.modifiers = modifiers;
        // The type is everything between the modifiers and the name, so "int[] a" gives "int[]"
        // and "Foo(" gives an empty type.
        d.type = JoinTokens(t_, from, p_ - 1);
        d.doc = DocAt(first);
        if (At("(")) {
            // Example: "Foo(int a) {" has no type and is a constructor, while "void f(int a);" is
            // a method.
            d.kind = d.type.isEmpty() ? TJavaDecl::Constructor : TJavaDecl::Method;
            d.params = ReadParams();
            // "throws ...", then a body or ";".
            while (!End() && !At("{") && !At(";") && !At("}"))
                ++p_;
            if (At("{"))
                SkipBalanced("{", "}");
            else if (At(";"))
                ++p_;
            // Example: inside "Outer.Inner" only a constructor named Inner is kept.
            if (d.kind == TJavaDecl::Constructor && owner.section(u'.', -1) != d.name)
                return; // a call or a statement, not a declaration
            out_.push_back(d);
            return;
        }
        // A name with no type before "=" or ";", as in "x = 5;", is a statement, not a field.
        if (d.type.isEmpty()) {
            SkipStatement();
            return;
        }
        d.kind = TJavaDecl::Field;
        out_.push_back(d);
        // Further declarators: ", name" at the outer level.
        int depth = 0;
        while (!End()) {
            const QString &x = t_[p_].text;
            if (x == QLatin1String("(") || x == QLatin1String("{") || x == QLatin1String("["))
                ++depth;
            else if (x == QLatin1String(")") || x == QLatin1String("]"))
                --depth;
            else if (x == QLatin1String("}")) {
                // An unmatched "}" ends the field without being consumed, so the body loop sees
                // it.
                if (depth == 0)
                    return;
                --depth;
            } else if (depth <= 0 && x == QLatin1String(";")) {
                ++p_;
                return;
            } else if (depth <= 0 && x == QLatin1String(",") && p_ + 1 < t_.size() && t_[p_ + 1].word) {
                TJavaDecl more = d;
                more.name = t_[p_ + 1].text;
                more.line = t_[p_ + 1].line;
                out_.push_back(more);
            }
            ++p_;
        }
    }

    void SkipStatement()
    {
        // Parentheses and braces share one counter. The statement ends at a ";" outside them, at a
        // "}" that brings the counter back to 0 (consumed), or at an unmatched "}" (left for the
        // body).
        int depth = 0;
        while (!End()) {
            if (At("{") || At("("))
                ++depth;
            else if (At(")"))
                --depth;
            else if (At("}")) {
                if (depth <= 0)
                    return;
                --depth;
                if (depth == 0) {
                    ++p_;
                    return;
                }
            } else if (At(";") && depth <= 0) {
                ++p_;
                return;
            }
            ++p_;
        }
    }

    QStringList ReadParams()
    {
        QStringList params;
        ++p_; // "("
        std::vector<TToken> current;
        int depth = 0;
        auto flush = [&] {
            // Drop annotations and "final"; the name is the last word.
            std::vector<TToken> kept;
            for (size_t i = 0; i < current.size(); ++i) {
                if (current[i].text == QLatin1String("@")) {
                    ++i;
                    continue;
                }
                if (current[i].text == QLatin1String("final"))
                    continue;
                kept.push_back(current[i]);
            }
            if (kept.size() >= 2 && kept.back().word)
                params << JoinTokens(kept, 0, kept.size() - 1) + u' ' + kept.back().text;
            current.clear();
        };
        while (!End()) {
            const QString &x = t_[p_].text;
            // Stopping at "{", "}" or ";" without consuming them keeps a missing ")" from
            // swallowing the body.
            if (x == QLatin1String("{") || x == QLatin1String("}") || x == QLatin1String(";"))
                break;
            // "(" and "<" share one depth, so commas inside "Map<K, V> m" or inside nested
            // parentheses do not split a parameter; the ")" at depth 0 ends the list and is
            // consumed.
            if (x == QLatin1String("(") || x == QLatin1String("<"))
                ++depth;
            else if (x == QLatin1String(">"))
                --depth;
            else if (x == QLatin1String(")")) {
                if (depth == 0) {
                    ++p_;
                    break;
                }
                --depth;
            }
            if (depth == 0 && x == QLatin1String(","))
                flush();
            else
                current.push_back(t_[p_]);
            ++p_;
        }
        // The last parameter has no comma after it, so it is flushed here.
        flush();
        return params;
    }

    QString DocAt(size_t token) const
    {
        auto it = docs_.find(token);
        return it == docs_.end() ? QString() : it->second;
    }

    void ReadTypeHead(const QString &owner, const QStringList &modifiers, const QString &doc)
    {
        // The keyword is consumed; with no name after it, nothing is recorded.
        const QString keyword = t_[p_++].text;
        if (End() || !t_[p_].word)
            return;
        TJavaDecl d;
        // "record" and "class" both become Class, and the "interface" of "@interface" becomes
        // Interface.
        d.kind = keyword == QLatin1String("interface") ? TJavaDecl::Interface
                 : keyword == QLatin1String("enum")    ? TJavaDecl::Enum
                                                       : TJavaDecl::Class;
        d.name = t_[p_].text;
        d.line = t_[p_].line;
        d.owner = owner;
        d.modifiers = modifiers;
        d.doc = doc;
        ++p_;
        // The type is pushed before its body is read, so its record comes before every member it
        // owns.
        out_.push_back(d);
        // "extends", "implements", type parameters, a record's components.
        while (!End() && !At("{") && !At(";") && !At("}"))
            ++p_;
        if (At("{")) {
            ++p_;
            // Nested types get the dotted path of their enclosing types as owner, such as
            // "Outer.Inner"; ReadBody consumes the body's closing brace.
            ReadBody(owner.isEmpty() ? d.name : owner + u'.' + d.name, d.kind == TJavaDecl::Enum);
        }
    }

    std::map<size_t, QString> docs_;
    std::vector<TToken> t_;
    // Index of the next unread token; every reader advances it.
    size_t p_ = 0;
    // Number of ReadBody calls currently active; 1 means file level.
    int depth_ = 0;
    std::vector<TJavaDecl> out_;
};

} // namespace

std::vector<TJavaDecl> ScanJavaDecls(const QString &text)
{
    return TScanner(text).Run();
}

QStringList JavaDeclsToClassList(const std::vector<TJavaDecl> &decls, bool withReference, bool publicOnly,
                                 std::vector<const TJavaDecl *> *listed)
{
    // Only the first Package declaration counts.
    QString package;
    for (const TJavaDecl &d : decls)
        if (d.kind == TJavaDecl::Package) {
            package = d.name;
            break;
        }
    QStringList lines;
    auto prefixed = [&](const QString &name) { return package.isEmpty() ? name : package + u'.' + name; };
    // The package line has four fields: "p;package;p;" with a reference, "p;package;;" without.
    if (!package.isEmpty())
        lines << package + QStringLiteral(";package;") + (withReference ? package : QString()) + u';';
    // Types not public (or inside a type that is not) stay out of the API.
    QSet<QString> hidden, interfaces;
    for (const TJavaDecl &d : decls) {
        if (d.kind == TJavaDecl::Package || d.kind == TJavaDecl::Import)
            continue;
        // Members of a type hidden earlier are skipped; this relies on a type's record coming
        // before its members in decls.
        if (!d.owner.isEmpty() && hidden.contains(d.owner))
            continue;
        const QString path = d.owner.isEmpty() ? d.name : d.owner + u'.' + d.name;
        // Interface members are public without saying so.
        const bool inInterface = interfaces.contains(d.owner);
        if (d.kind == TJavaDecl::Interface)
            interfaces.insert(path);
        if (publicOnly && !d.Has("public") && !inInterface) {
            if (d.IsType())
                hidden.insert(path);
            continue;
        }
        QString kind, name = prefixed(path), type = d.type;
        switch (d.kind) {
        case TJavaDecl::Class:
        case TJavaDecl::Enum: kind = QStringLiteral("class"); break;
        case TJavaDecl::Interface: kind = QStringLiteral("interface"); break;
        case TJavaDecl::Method: kind = QStringLiteral("method"); break;
        case TJavaDecl::Constructor: kind = QStringLiteral("constructor"); break;
        default: kind = QStringLiteral("field"); break;
        }
        // The reference is taken before the parameters are appended, so it is the bare dotted
        // name.
        const QString ref = withReference ? name : QString();
        // listed gets one pointer per emitted line, in order, but none for the package line; with
        // a package, listed[i] belongs to lines[i + 1].
        if (listed)
            listed->push_back(&d);
        if (d.kind == TJavaDecl::Method || d.kind == TJavaDecl::Constructor)
            name += u'(' + d.params.join(QStringLiteral(", ")) + u')';
        // A constructor's type column holds its class name.
        if (d.kind == TJavaDecl::Constructor)
            type = d.name;
        // Example: a public "int getPixel(int x, int y)" in class Display of package vyla, with
        // references, gives "vyla.Display.getPixel(int x, int
        // y);method;vyla.Display.getPixel;int;;;".
        lines << name + u';' + kind + u';' + ref + u';' + type + u';' + QLatin1String(d.Has("static") ? "static" : "") + u';' +
                     QLatin1String(d.Has("final") ? "final" : "") + u';' + QLatin1String(d.Has("abstract") ? "abstract" : "");
    }
    return lines;
}
