/*
 * Parses JSON text by recursive descent into a Json tree. value() looks at the next non-blank
 * character to choose an object, array, string, literal or number, and calls itself again for each
 * member or item. Parser holds a reference to the text and a cursor i that each step advances past
 * what it consumed. Its own checks throw std::runtime_error with a message starting "json: ".
 */
#include "Json.hpp"

#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {

struct Parser {
    const std::string& s;
    std::size_t i = 0;

    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    [[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("json: ") + what); }
    // Skips blanks first, so callers compare against the next meaningful character; throws at the
    // end of text instead of reading past it.
    char peek() {
        ws();
        if (i >= s.size()) fail("unexpected end");
        return s[i];
    }
    void expect(char c) {
        if (peek() != c) fail("unexpected character");
        ++i;
    }
    // Copies characters up to the closing quote, decoding escapes. A backslash before any
    // character not listed, such as a quote, backslash or slash, yields that character itself.
    std::string str() {
        expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            char e = s[i++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                // Reads four hex digits and writes the code point as UTF-8 of one to three bytes:
                // 0xE9 becomes 0xC3 0xA9.
                unsigned cp = std::stoul(s.substr(i, 4), nullptr, 16);
                i += 4;
                if (cp < 0x80) {
                    out.push_back(static_cast<char>(cp));
                } else if (cp < 0x800) {
                    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
                    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
                } else {
                    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
                    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
                }
                break;
            }
            default: out.push_back(e);
            }
        }
        expect('"');
        return out;
    }
    Json value() {
        Json v;
        char c = peek();
        if (c == '{') {
            ++i;
            v.type = Json::Object;
            // The empty object is handled before the loop, because the loop always expects a key
            // first.
            if (peek() == '}') {
                ++i;
                return v;
            }
            for (;;) {
                std::string k = str();
                expect(':');
                // A repeated key keeps the value that comes last.
                v.members[k] = value();
                if (peek() == ',') {
                    ++i;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            ++i;
            v.type = Json::Array;
            if (peek() == ']') {
                ++i;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                if (peek() == ',') {
                    ++i;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.type = Json::String;
            v.text = str();
            return v;
        }
        // Literals are matched at the cursor, which is already past the blanks that peek()
        // skipped.
        if (s.compare(i, 4, "true") == 0) {
            i += 4;
            v.type = Json::Bool;
            v.boolean = true;
            return v;
        }
        // boolean defaults to false and a default Json is Null, so false and null set nothing
        // further.
        if (s.compare(i, 5, "false") == 0) {
            i += 5;
            v.type = Json::Bool;
            return v;
        }
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            return v;
        }
        // Any run of digits, signs, dots and exponent letters is taken as a number. text keeps it
        // as written and number holds strtod's reading, so "1e3" gives text "1e3" and number 1000.
        std::size_t start = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' ||
                                s[i] == '.' || s[i] == 'e' || s[i] == 'E'))
            ++i;
        if (start == i) fail("bad value");
        v.type = Json::Number;
        v.text = s.substr(start, i - start);
        v.number = std::strtod(v.text.c_str(), nullptr);
        return v;
    }
};

}  // namespace

// Reads the first value only; any text after it is not examined.
Json Json::parse(const std::string& s) {
    Parser p{s};
    return p.value();
}

}  // namespace testsupport
