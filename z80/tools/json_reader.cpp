// Recursive-descent JSON reader; the vector files are a few hundred KB each.
#include "json_reader.h"
#include <cstdlib>
#include <cstring>

// Turns JSON text into a tree of json_value nodes and looks up object members by a linear scan,
// where the first of two equal names wins. json_parse sets a parser's cursor on the input; value
// picks a case by the first character, calls itself for nested values, and leaves the cursor just
// past what it read. A failure returns false up through the callers with the cursor where it
// stopped, which json_parse turns into a byte offset.
const json_value *json_value::find(const char *key) const
{
    for (const auto &f : fields)
        if (f.first == key)
            return &f.second;
    return nullptr;
}

namespace {

// Borrows the input: p and end point into the caller's string, which must outlive the parser.
struct parser {
    const char *p;
    const char *end;
    std::string error;

    void skip_space()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool fail(const char *what)
    {
        // The first message is kept. The false result lets callers write return fail(...).
        if (error.empty())
            error = what;
        return false;
    }
    bool literal(const char *word)
    {
        // The length test comes first so that memcmp stays inside the input: "tru" at the end has
        // 3 bytes left, not 4, and fails.
        size_t n = strlen(word);
        if (size_t(end - p) < n || memcmp(p, word, n) != 0)
            return fail("bad literal");
        p += n;
        return true;
    }
    // Expects p on the opening quote and appends to out without clearing it.
    bool string(std::string &out)
    {
        ++p;  // opening quote
        for (;;) {
            // Plain bytes are copied a run at a time, so UTF-8 text passes through unchanged.
            const char *run = p;
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            out.append(run, size_t(p - run));
            if (p >= end)
                return fail("unterminated string");
            if (*p == '"')
                break;
            if (++p >= end)  // past the backslash
                return fail("unterminated escape");
            switch (*p) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u':
                // Only ASCII escapes appear in the vector files.
                if (end - p < 5)
                    return fail("short \\u escape");
                out += char(strtol(std::string(p + 1, 4).c_str(), nullptr, 16));
                p += 4;
                break;
            // Covers the quote, backslash and slash, which stand for themselves.
            default: out += *p; break;
            }
            ++p;
        }
        ++p;  // closing quote
        return true;
    }
    // v must be a fresh node, since members and elements are appended to it.
    bool value(json_value &v, int depth)
    {
        // The root has depth 0, so depths 0 to 64 are accepted; the limit bounds the recursion.
        if (depth > 64)
            return fail("nesting too deep");
        skip_space();
        if (p >= end)
            return fail("unexpected end");
        switch (*p) {
        case '{': {
            v.kind = json_kind::object;
            ++p;
            skip_space();
            // The empty object is settled here, so the loop can demand a name after each comma:
            // {"a":1,} fails.
            if (p < end && *p == '}') {
                ++p;
                return true;
            }
            for (;;) {
                skip_space();
                if (p >= end || *p != '"')
                    return fail("expected a member name");
                std::string key;
                if (!string(key))
                    return false;
                skip_space();
                if (p >= end || *p != ':')
                    return fail("expected ':'");
                ++p;
                // Added first and then parsed in place. The reference holds because the recursion
                // grows only the child's own vectors.
                v.fields.emplace_back(std::move(key), json_value{});
                if (!value(v.fields.back().second, depth + 1))
                    return false;
                skip_space();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == '}') {
                    ++p;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        case '[': {
            v.kind = json_kind::array;
            ++p;
            skip_space();
            if (p < end && *p == ']') {
                ++p;
                return true;
            }
            for (;;) {
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1))
                    return false;
                skip_space();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == ']') {
                    ++p;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        case '"':
            v.kind = json_kind::string;
            return string(v.text);
        // Booleans also set number, so as_int gives 1 or 0 for them.
        case 't': v.kind = json_kind::boolean; v.number = 1; return literal("true");
        case 'f': v.kind = json_kind::boolean; v.number = 0; return literal("false");
        case 'n': v.kind = json_kind::null_value; return literal("null");
        default: {
            // The input is a std::string, so strtod always meets a terminating NUL.
            char *stop = nullptr;
            v.kind = json_kind::number;
            v.number = strtod(p, &stop);
            if (stop == p || stop > end)
                return fail("unexpected character");
            p = stop;
            return true;
        }
        }
    }
};

}  // namespace

bool json_parse(const std::string &input, json_value &out, std::string &error)
{
    parser ps{input.data(), input.data() + input.size(), {}};
    // Drops what an earlier parse left in out, as value only appends.
    out = json_value{};
    bool ok = ps.value(out, 0);
    if (ok) {
        ps.skip_space();
        // Only white space may follow the value: "1 2" fails at byte 2.
        if (ps.p != ps.end)
            ok = ps.fail("trailing characters");
    }
    if (!ok)
        error = ps.error + " at byte " + std::to_string(ps.p - input.data());
    return ok;
}
