/*
 * Reads a ".x" mesh file, in text or binary form, into one XMeshData of vertices, triangle
 * indices, a material number per triangle and the materials. readXFileFromMemory checks the
 * 16-byte header, a Tokenizer feeds a TreeBuilder, and a MeshBuilder walks the finished tree
 * through ValueCursor. Every stage reports through one ReadContext, which keeps only the first
 * failure's message with its line or byte offset, and every step returns false from then on.
 * Meshes found under nested Frames are moved into world space and appended one after another, each
 * offsetting its indices and material numbers past what came before.
 */
#include "platform/media/x_file_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/regular_file.h"

// The reader works in two steps. A tokenizer (text or binary) turns the bytes
// into one stream of tokens; a tree builder gathers every data object with its
// numbers, strings, nested objects and references. The interpreter then walks
// the Frames and Meshes of that tree. Objects it does not know are kept in the
// tree only so that their braces match.

namespace {

// end is returned with success when the input runs out; other covers brackets, parentheses, "..."
// and the binary codes the builder skips.
enum class TokenKind { end, name, string, number, numberList, openBrace, closeBrace, guid, separator, other };

// text and list point into the file's bytes, so a token is only usable while the buffer given to
// readXFileFromMemory lives.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text;      // name or string
    double number = 0;          // number
    const uint8_t* list = nullptr;  // numberList: raw little-endian values
    uint32_t listCount = 0;
    int listElementSize = 0;    // 4 (DWORD or float) or 8 (double)
    bool listIsFloat = false;
    uint32_t location = 0;      // line (text) or byte offset (binary)
};

// Shared by the tokenizer, the tree builder and the mesh builder; error points at the caller's
// XReadError, and failed turns every later fail into a plain false so the first message survives.
struct ReadContext {
    const char* fileName;
    bool binary;
    XReadError* error;
    bool failed = false;

    // Returns false on every path so callers can write return context.fail(...); the inner text is
    // cut at 384 bytes and the whole message at xErrorCapacity.
    bool fail(uint32_t location, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        if (failed) return false;
        failed = true;
        char what[384];
        va_list args;
        va_start(args, format);
        vsnprintf(what, sizeof what, format, args);
        va_end(args);
        // Binary locations are byte offsets and text ones are lines: "scene.x: offset 40:
        // truncated list" against "scene.x:12: bad number".
        if (binary)
            snprintf(error->message, xErrorCapacity, "%s: offset %u: %s", fileName, location, what);
        else
            snprintf(error->message, xErrorCapacity, "%s:%u: %s", fileName, location, what);
        return false;
    }
};

bool isNameStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// '-' and '.' may follow the first letter, so "Frame-1.2" is one name; a leading digit, '-' or '.'
// starts a number instead.
bool isNameChar(uint8_t c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Hands out one token per call from either encoding; both start reading after the 16 header bytes
// that readXFileFromMemory has already checked.
class Tokenizer {
public:
    Tokenizer(const uint8_t* bytes, size_t size, bool binary, bool doubles, ReadContext& context)
        : bytes_(bytes), size_(size), binary_(binary), doubles_(doubles), context_(context) {}

    // False only after a failure recorded in the context; running out of input is a true return
    // with kind end.
    bool next(Token& token) { return binary_ ? nextBinary(token) : nextText(token); }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 16;  // after the header
    // Counted only on '\n', so CRLF files report the same lines as LF files.
    uint32_t line_ = 1;
    bool binary_;
    bool doubles_;
    ReadContext& context_;

    // Skips whitespace and comments ('#' or "//" to the end of the line) before each token; a
    // comment ending the file leaves pos_ at size_, which yields end.
    bool nextText(Token& token) {
        for (;;) {
            while (pos_ < size_ && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t' || bytes_[pos_] == '\r' ||
                                    bytes_[pos_] == '\n')) {
                if (bytes_[pos_] == '\n') ++line_;
                ++pos_;
            }
            if (pos_ < size_ && (bytes_[pos_] == '#' || (bytes_[pos_] == '/' && pos_ + 1 < size_ &&
                                                         bytes_[pos_ + 1] == '/'))) {
                while (pos_ < size_ && bytes_[pos_] != '\n') ++pos_;
                continue;
            }
            break;
        }
        // The token is reset so no field of the previous token carries over; its location is the
        // line where it starts.
        token = Token{};
        token.location = line_;
        if (pos_ >= size_) return true;  // end
        uint8_t c = bytes_[pos_];
        if (c == '{' || c == '}') {
            token.kind = c == '{' ? TokenKind::openBrace : TokenKind::closeBrace;
            ++pos_;
            return true;
        }
        if (c == ',' || c == ';') {
            token.kind = TokenKind::separator;
            ++pos_;
            return true;
        }
        // Brackets, parentheses and "..." appear only inside templates.
        if (c == '[' || c == ']' || c == '(' || c == ')' || (c == '.' && pos_ + 1 < size_ && bytes_[pos_ + 1] == '.')) {
            token.kind = TokenKind::other;
            ++pos_;
            while (c == '.' && pos_ < size_ && bytes_[pos_] == '.') ++pos_;
            return true;
        }
        // A class id must close on the same line; its contents are not kept, since only references
        // and names are used later.
        if (c == '<') {
            size_t close = pos_ + 1;
            while (close < size_ && bytes_[close] != '>' && bytes_[close] != '\n') ++close;
            if (close >= size_ || bytes_[close] != '>') return context_.fail(line_, "unterminated class id");
            token.kind = TokenKind::guid;
            pos_ = close + 1;
            return true;
        }
        // Strings have no escapes: the first '"' ends one, and a newline or the file's end before
        // it fails.
        if (c == '"') {
            size_t close = pos_ + 1;
            while (close < size_ && bytes_[close] != '"' && bytes_[close] != '\n') ++close;
            if (close >= size_ || bytes_[close] != '"') return context_.fail(line_, "unterminated string");
            token.kind = TokenKind::string;
            token.text = std::string_view(reinterpret_cast<const char*>(bytes_ + pos_ + 1), close - pos_ - 1);
            pos_ = close + 1;
            return true;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            // A leading '+' is stepped over because std::from_chars does not accept it; '-' is
            // left for both parsers.
            size_t start = pos_ + (c == '+' ? 1 : 0);
            if (fastNumber(start, token)) return true;
            // from_chars may look as far as the file's end and stops at the first character that
            // cannot continue a number: "1.5;" stops at ';'.
            const char* first = reinterpret_cast<const char*>(bytes_ + start);
            const char* last = reinterpret_cast<const char*>(bytes_ + size_);
            double value = 0;
            auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc::result_out_of_range) return context_.fail(line_, "number out of range");
            if (result.ec != std::errc() || result.ptr == first) return context_.fail(line_, "bad number");
            // from_chars also accepts the spellings of infinity and NaN; they are refused so every
            // number in the tree is finite.
            if (!std::isfinite(value)) return context_.fail(line_, "number is not finite");
            token.kind = TokenKind::number;
            token.number = value;
            // pos_ moves to where from_chars stopped, so what follows becomes the next token.
            pos_ = static_cast<size_t>(reinterpret_cast<const uint8_t*>(result.ptr) - bytes_);
            return true;
        }
        if (isNameStart(c)) {
            size_t end = pos_ + 1;
            while (end < size_ && isNameChar(bytes_[end])) ++end;
            token.kind = TokenKind::name;
            token.text = std::string_view(reinterpret_cast<const char*>(bytes_ + pos_), end - pos_);
            pos_ = end;
            return true;
        }
        // Any other byte ends the read, reported by its hex value.
        return context_.fail(line_, "unexpected character 0x%02X", c);
    }

    // Plain decimals ("-12.5", "3") make up nearly all of a mesh. With at most
    // 15 significant digits the digits and the power of ten are both exact
    // doubles, so one division gives the correctly rounded value, as the full
    // parser would. Anything else (exponents, long digit strings) goes there.
    bool fastNumber(size_t start, Token& token) {
        // Indexed by the count of digits after the point, which the check below keeps at 15 or
        // fewer.
        static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t at = start;
        bool negative = false;
        if (at < size_ && bytes_[at] == '-') {
            negative = true;
            ++at;
        }
        uint64_t mantissa = 0;
        int digits = 0, fraction = 0;
        bool point = false, any = false;
        for (; at < size_; ++at) {
            const uint8_t d = bytes_[at];
            if (d >= '0' && d <= '9') {
                any = true;
                // Leading zeros add nothing and do not count toward the 15 digits, but after the
                // point they still shift: "0.005" ends with mantissa 5 and fraction 3, giving 5 /
                // 1e3.
                if (mantissa == 0 && d == '0') {
                    if (point) ++fraction;
                    continue;
                }
                // A sixteenth significant digit could make the mantissa inexact as a double, so
                // such a number goes to from_chars.
                if (++digits > 15) return false;
                mantissa = mantissa * 10 + (d - '0');
                if (point) ++fraction;
            } else if (d == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        // !any catches "-" or "." with no digit; a fraction over 15 would index past powers, as in
        // "0.0000000000000001".
        if (!any || fraction > 15) return false;
        // An exponent or a letter right after the digits, as in "1e5", is left to from_chars to
        // parse or stop at.
        if (at < size_ && (bytes_[at] == 'e' || bytes_[at] == 'E' || isNameStart(bytes_[at]))) return false;
        // "-12.5" gives mantissa 125 and fraction 1, so 125 / 1e1 = 12.5, then negated.
        double value = static_cast<double>(mantissa) / powers[fraction];
        token.kind = TokenKind::number;
        token.number = negative ? -value : value;
        pos_ = at;
        return true;
    }

    // pos_ never passes size_, so size_ - pos_ is the bytes left and cannot wrap; values are
    // little-endian.
    bool read16(uint16_t& value) {
        if (size_ - pos_ < 2) return false;
        value = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool read32(uint32_t& value) {
        if (size_ - pos_ < 4) return false;
        value = static_cast<uint32_t>(bytes_[pos_]) | static_cast<uint32_t>(bytes_[pos_ + 1]) << 8 |
                static_cast<uint32_t>(bytes_[pos_ + 2]) << 16 | static_cast<uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

    // Each binary token opens with a 16-bit code; its location is the byte offset of that code.
    bool nextBinary(Token& token) {
        token = Token{};
        token.location = static_cast<uint32_t>(pos_);
        if (pos_ >= size_) return true;  // end
        uint16_t code = 0;
        if (!read16(code)) return context_.fail(token.location, "truncated token");
        uint32_t count = 0;
        switch (code) {
            case 1:  // name
            case 2:  // string
                // The length is checked against the bytes left, so a name or string never reaches
                // past the buffer.
                if (!read32(count) || count > size_ - pos_) return context_.fail(token.location, "truncated name");
                token.kind = code == 1 ? TokenKind::name : TokenKind::string;
                token.text = std::string_view(reinterpret_cast<const char*>(bytes_ + pos_), count);
                pos_ += count;
                // The format ends a string with a DWORD separator; some
                // writers leave it out. Only a separator code followed by a
                // zero high word is taken as one.
                if (code == 2 && size_ - pos_ >= 4 && (bytes_[pos_] == 19 || bytes_[pos_] == 20) &&
                    bytes_[pos_ + 1] == 0 && bytes_[pos_ + 2] == 0 && bytes_[pos_ + 3] == 0)
                    pos_ += 4;
                return true;
            // An integer is an unsigned 32-bit value, held exactly as a double.
            case 3:  // integer
                if (!read32(count)) return context_.fail(token.location, "truncated integer");
                token.kind = TokenKind::number;
                token.number = count;
                return true;
            case 5:  // class id
                // The 16 bytes of a class id are skipped; references find their target by name
                // alone.
                if (size_ - pos_ < 16) return context_.fail(token.location, "truncated class id");
                pos_ += 16;
                token.kind = TokenKind::guid;
                return true;
            case 6:  // integer list
            case 7: {  // float list
                if (!read32(count)) return context_.fail(token.location, "truncated list");
                // Float lists hold 8-byte doubles only when the header said "0064"; integer lists
                // are always 4-byte values.
                int element = code == 7 && doubles_ ? 8 : 4;
                // The count is capped first, so the 64-bit product below cannot overflow before it
                // is checked against the bytes left.
                if (count > xMaxCount * 16u) return context_.fail(token.location, "list of %u values is too long", count);
                if (static_cast<uint64_t>(count) * element > size_ - pos_)
                    return context_.fail(token.location, "list of %u values runs past the end", count);
                token.kind = TokenKind::numberList;
                token.list = bytes_ + pos_;
                token.listCount = count;
                token.listElementSize = element;
                token.listIsFloat = code == 7;
                // The list's elements stay raw in the buffer; the tree builder converts them one
                // by one.
                pos_ += static_cast<size_t>(count) * element;
                return true;
            }
            case 10: token.kind = TokenKind::openBrace; return true;
            case 11: token.kind = TokenKind::closeBrace; return true;
            case 19:
            case 20: token.kind = TokenKind::separator; return true;
            // Code 31 is the word template, so the builder skips what follows as it does a text
            // template.
            case 31:
                token.kind = TokenKind::name;
                token.text = "template";
                return true;
            default:
                // These codes become other tokens, which the tree builder ignores; any code
                // outside the listed ones fails.
                if ((code >= 12 && code <= 18) || (code >= 40 && code <= 53)) {
                    token.kind = TokenKind::other;
                    return true;
                }
                return context_.fail(token.location, "unknown token %u", code);
        }
    }
};

// One value of a data object: a number, or a string (index into strings).
struct XValue {
    double number;
    int32_t stringIndex;  // -1 for a number
    // For an element of a binary list, the byte offset of that element itself rather than of the
    // list.
    uint32_t location;
};

// The value pool's cap, the same as the longest binary list nextBinary accepts, so no single list
// can exceed it.
constexpr size_t xMaxValues = static_cast<size_t>(xMaxCount) * 16;

// Links are indices into TreeBuilder::nodes, so they stay valid while the vector grows during
// parsing.
struct XNode {
    std::string type;       // empty for a reference
    std::string name;       // instance name, or the referenced name
    uint32_t location = 0;
    // A node's own values are one contiguous run of the shared pool, which ValueCursor reads by
    // offset.
    uint32_t firstValue = 0, valueCount = 0;  // into the builder's value pool
    std::vector<int> children;
};

// The pools are public for ValueCursor and MeshBuilder to read once build has returned true.
class TreeBuilder {
public:
    TreeBuilder(Tokenizer& tokenizer, ReadContext& context) : tokenizer_(tokenizer), context_(context) {}

    std::vector<XNode> nodes;
    std::vector<int> roots;
    std::vector<XValue> values;
    std::vector<std::string> strings;

    bool build(size_t fileSize) {
        // Every value takes at least two bytes of text or four of binary:
        // reserving that many leaves the pool in place (untouched reserved
        // memory costs nothing), up to the most the pool will ever take.
        values.reserve(std::min(fileSize / 2 + 16, xMaxValues));
        // At the top level separators are skipped and templates passed over; every other name
        // opens a root object.
        Token token;
        for (;;) {
            if (!tokenizer_.next(token)) return false;
            if (token.kind == TokenKind::end) return true;
            if (token.kind == TokenKind::separator) continue;
            if (token.kind != TokenKind::name) return context_.fail(token.location, "expected a template or data object");
            if (token.text == "template") {
                if (!skipTemplate(token.location)) return false;
                continue;
            }
            int index = -1;
            if (!parseObject(token, 1, index)) return false;
            roots.push_back(index);
        }
    }

private:
    Tokenizer& tokenizer_;
    ReadContext& context_;

    // Counts braces from the template's name onward and returns at the close that brings the depth
    // back down; the file ending first is an error.
    bool skipTemplate(uint32_t location) {
        Token token;
        int depth = 0;
        for (;;) {
            if (!tokenizer_.next(token)) return false;
            if (token.kind == TokenKind::end) return context_.fail(location, "template not closed");
            if (token.kind == TokenKind::openBrace) {
                // The same nesting cap as data objects, so a template cannot be made deeper than a
                // data object may be.
                if (++depth > xMaxNesting) return context_.fail(token.location, "nesting deeper than %d", xMaxNesting);
            } else if (token.kind == TokenKind::closeBrace) {
                if (--depth <= 0) return true;
            }
        }
    }

    // The index is taken before emplace_back, so it names the new node; no token is at hand, hence
    // location 0.
    bool addNode(int& index) {
        if (nodes.size() >= xMaxCount) return context_.fail(0, "more than %u data objects", xMaxCount);
        index = static_cast<int>(nodes.size());
        nodes.emplace_back();
        return true;
    }

    bool addValue(double number, int32_t stringIndex, uint32_t location) {
        if (values.size() >= xMaxValues)
            return context_.fail(location, "too many values");
        values.push_back(XValue{number, stringIndex, location});
        return true;
    }

    // Roots start at depth 1; the depth check bounds the recursion, and so the stack, for any
    // input.
    bool parseObject(const Token& typeToken, int depth, int& index) {
        if (depth > xMaxNesting) return context_.fail(typeToken.location, "nesting deeper than %d", xMaxNesting);
        if (!addNode(index)) return false;
        nodes[index].type.assign(typeToken.text);
        nodes[index].location = typeToken.location;
        Token token;
        if (!tokenizer_.next(token)) return false;
        // The instance name is optional: the token after the type is either a name or must be '{'.
        if (token.kind == TokenKind::name) {
            nodes[index].name.assign(token.text);
            if (!tokenizer_.next(token)) return false;
        }
        if (token.kind != TokenKind::openBrace)
            return context_.fail(token.location, "expected '{' after %s", nodes[index].type.c_str());
        // A data object's own values come before its nested objects, so they
        // go straight into the pool as one run.
        nodes[index].firstValue = static_cast<uint32_t>(values.size());
        // Kept apart until the closing brace; once non-empty it is also ownValue's sign that a
        // nested object has been seen.
        std::vector<int> children;
        auto ownValue = [&](double number, int32_t stringIndex, uint32_t location) {
            if (!children.empty())
                return context_.fail(location, "%s: data after a nested object", nodes[index].type.c_str());
            if (!addValue(number, stringIndex, location)) return false;
            // nodes[index] is looked up afresh on every use, because nested parsing may reallocate
            // nodes and a held reference would dangle.
            ++nodes[index].valueCount;
            return true;
        };
        for (;;) {
            if (!tokenizer_.next(token)) return false;
            switch (token.kind) {
                case TokenKind::end:
                    return context_.fail(token.location, "file ends inside %s", nodes[index].type.c_str());
                case TokenKind::closeBrace:
                    nodes[index].children = std::move(children);
                    return true;
                case TokenKind::number:
                    if (!ownValue(token.number, -1, token.location)) return false;
                    break;
                case TokenKind::numberList:
                    // Each list element becomes its own value, so a list and the same numbers
                    // written one by one read alike later.
                    for (uint32_t i = 0; i < token.listCount; ++i) {
                        const uint8_t* p = token.list + static_cast<size_t>(i) * token.listElementSize;
                        double value;
                        // Doubles and floats are copied out with memcpy, as elements can sit at
                        // any byte offset in the buffer; integer elements are assembled
                        // little-endian.
                        if (token.listElementSize == 8) {
                            memcpy(&value, p, 8);
                        } else if (token.listIsFloat) {
                            float f;
                            memcpy(&f, p, 4);
                            value = f;
                        } else {
                            uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
                            value = u;
                        }
                        // The list token is a 2-byte code and a 4-byte count, so element i sits at
                        // its offset + 6 + i times the element size.
                        uint32_t at = token.location + 6 + i * token.listElementSize;
                        // Binary float bits can encode infinity or NaN, which text numbers already
                        // refuse.
                        if (!std::isfinite(value)) return context_.fail(at, "number is not finite");
                        if (!ownValue(value, -1, at)) return false;
                    }
                    break;
                case TokenKind::string:
                    // Strings get their own pool; the value keeps the pool index, so the type of a
                    // value is known from stringIndex alone.
                    if (strings.size() >= xMaxCount) return context_.fail(token.location, "too many strings");
                    strings.emplace_back(token.text);
                    if (!ownValue(0, static_cast<int32_t>(strings.size() - 1), token.location)) return false;
                    break;
                // A reference becomes a child node with an empty type and the target's name,
                // resolved later by findMaterial.
                case TokenKind::openBrace: {  // a reference: { name [class id] }
                    int child = -1;
                    if (!addNode(child)) return false;
                    nodes[child].location = token.location;
                    for (;;) {
                        if (!tokenizer_.next(token)) return false;
                        if (token.kind == TokenKind::closeBrace) break;
                        // Only the first name inside the braces is kept; class ids and separators
                        // are allowed and ignored.
                        if (token.kind == TokenKind::name && nodes[child].name.empty())
                            nodes[child].name.assign(token.text);
                        else if (token.kind != TokenKind::guid && token.kind != TokenKind::separator)
                            return context_.fail(token.location, "bad reference");
                    }
                    children.push_back(child);
                    break;
                }
                case TokenKind::name: {
                    if (token.text == "template") return context_.fail(token.location, "template inside a data object");
                    int child = -1;
                    // Recursion goes one level deeper, so nested objects share the same depth
                    // limit.
                    if (!parseObject(token, depth + 1, child)) return false;
                    children.push_back(child);
                    break;
                }
                // These carry nothing the mesh builder reads, so they are dropped inside data
                // objects.
                case TokenKind::guid:
                case TokenKind::separator:
                case TokenKind::other:
                    break;
            }
        }
    }
};

// Reads the values of one data object in order.
struct ValueCursor {
    const TreeBuilder& tree;
    const XNode& node;
    ReadContext& context;
    // The index within the node's own run of values, advanced by each take and string.
    uint32_t pos = 0;

    // Past the last value the node's own location stands in, so errors still point somewhere in
    // the file.
    uint32_t location() const {
        if (pos < node.valueCount) return tree.values[node.firstValue + pos].location;
        return node.location;
    }
    // A string where a number is wanted fails at the string's location, naming what was being
    // read.
    bool take(const XValue*& value, const char* what) {
        if (pos >= node.valueCount)
            return context.fail(node.location, "%s data ends before its %s", node.type.c_str(), what);
        value = &tree.values[node.firstValue + pos++];
        if (value->stringIndex >= 0)
            return context.fail(value->location, "%s: expected a number for its %s", node.type.c_str(), what);
        return true;
    }
    // Accepts only whole, non-negative numbers up to limit: 3.5 or -1 fail as not a count, and 12
    // against a limit of 10 fails as over.
    bool count(uint32_t& out, uint32_t limit, const char* what) {
        const XValue* value = nullptr;
        if (!take(value, what)) return false;
        if (value->number < 0 || value->number != std::floor(value->number))
            return context.fail(value->location, "%s: %s is not a count", node.type.c_str(), what);
        if (value->number > limit)
            return context.fail(value->location, "%s: %s %.0f is over %u", node.type.c_str(), what, value->number, limit);
        out = static_cast<uint32_t>(value->number);
        return true;
    }
    // A double can exceed the float range; 1e300 becomes infinity when narrowed and is refused.
    bool real(float& out, const char* what) {
        const XValue* value = nullptr;
        if (!take(value, what)) return false;
        float f = static_cast<float>(value->number);
        if (!std::isfinite(f)) return context.fail(value->location, "%s: %s is out of range", node.type.c_str(), what);
        out = f;
        return true;
    }
    // Loose values past what the counts call for mean the counts are wrong:
    // whatever was read under them cannot be trusted either.
    bool done() {
        // Called once a node's values have all been taken; any value still unread makes the whole
        // node fail.
        if (pos < node.valueCount)
            return context.fail(location(), "%s: more values than its counts say (%u left over)", node.type.c_str(),
                                node.valueCount - pos);
        return true;
    }
    // Fails when the next value is a number; the string is copied out of the pool.
    bool string(std::string& out, const char* what) {
        if (pos >= node.valueCount)
            return context.fail(node.location, "%s data ends before its %s", node.type.c_str(), what);
        const XValue& value = tree.values[node.firstValue + pos++];
        if (value.stringIndex < 0) return context.fail(value.location, "%s: expected a string", node.type.c_str());
        out = tree.strings[value.stringIndex];
        return true;
    }
};

// Row-major, with translation in m[12..14], as the position transform in readMesh reads it.
struct Matrix {
    float m[16];
};

Matrix identityMatrix() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// Row vectors: a·b applies a first.
Matrix multiply(const Matrix& a, const Matrix& b) {
    // r[i][j] is row i of a times column j of b; with row vectors, local times parent places a
    // point in local space first, then in the parent's.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = sum;
        }
    return r;
}

// An exact bitwise compare: a matrix only nearly identity, or with a -0.0 entry, still goes
// through the transform.
bool isIdentity(const Matrix& a) {
    Matrix id = identityMatrix();
    return memcmp(a.m, id.m, sizeof id.m) == 0;
}

void normalize(float v[3]) {
    // Summed in double; a zero vector is left zero, which is how faces with no area and vertices
    // no face uses keep a zero normal.
    double length = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                              static_cast<double>(v[2]) * v[2]);
    if (length > 0) {
        v[0] = static_cast<float>(v[0] / length);
        v[1] = static_cast<float>(v[1] / length);
        v[2] = static_cast<float>(v[2] / length);
    }
}

// White diffuse and ambient, and opaque alpha on specular and emissive; the rest stays as
// MeshMaterial{} leaves it.
void defaultMaterial(MeshMaterial& material) {
    material = MeshMaterial{};
    for (int i = 0; i < 4; ++i) material.diffuse[i] = material.ambient[i] = 1;
    material.specular[3] = 1;
    material.emissive[3] = 1;
}

// Appends each mesh it meets to out_, which readXFileFromMemory cleared before the read.
class MeshBuilder {
public:
    MeshBuilder(const TreeBuilder& tree, ReadContext& context, XMeshData& out)
        : tree_(tree), context_(context), out_(out) {}

    // Roots are visited in file order; a file in which no mesh produced a triangle fails here.
    bool run() {
        for (int root : tree_.roots)
            if (!visit(root, identityMatrix())) return false;
        if (out_.indices.empty()) return context_.fail(0, "no mesh in the file");
        return true;
    }

private:
    const TreeBuilder& tree_;
    ReadContext& context_;
    XMeshData& out_;

    // Only Frame and Mesh nodes matter: other types at this level are skipped, and a Mesh's
    // children are read by readMesh, not visited.
    bool visit(int index, const Matrix& parent) {
        const XNode& node = tree_.nodes[index];
        if (node.type == "Mesh") return readMesh(node, parent);
        if (node.type != "Frame") return true;
        Matrix world = parent;
        for (int child : node.children) {
            const XNode& c = tree_.nodes[child];
            // Only the first FrameTransformMatrix child counts; a Frame without one passes its
            // parent's matrix on unchanged.
            if (c.type != "FrameTransformMatrix") continue;
            ValueCursor cursor{tree_, c, context_};
            Matrix local;
            for (float& v : local.m)
                if (!cursor.real(v, "matrix")) return false;
            // A child translated by (1,0,0) inside a parent translated by (0,2,0) ends up with its
            // origin at (1,2,0).
            world = multiply(local, parent);
            break;
        }
        // Nested Frames and Meshes under this Frame all receive the combined matrix.
        for (int child : node.children)
            if (!visit(child, world)) return false;
        return true;
    }

    // Searches every node in creation order, so a reference can name a Material anywhere in the
    // file and the first match wins.
    const XNode* findMaterial(const std::string& name) const {
        for (const XNode& node : tree_.nodes)
            if (node.type == "Material" && node.name == name) return &node;
        return nullptr;
    }

    // Reads exactly eleven values: RGBA face colour, power, RGB specular, RGB emissive; anything
    // beyond fails in done.
    bool readMaterial(const XNode& node, MeshMaterial& material) {
        ValueCursor cursor{tree_, node, context_};
        material = MeshMaterial{};
        for (int i = 0; i < 4; ++i)
            if (!cursor.real(material.diffuse[i], "face colour")) return false;
        if (!cursor.real(material.power, "power")) return false;
        for (int i = 0; i < 3; ++i)
            if (!cursor.real(material.specular[i], "specular colour")) return false;
        for (int i = 0; i < 3; ++i)
            if (!cursor.real(material.emissive[i], "emissive colour")) return false;
        if (!cursor.done()) return false;
        material.specular[3] = 1;
        material.emissive[3] = 1;
        // Ambient takes the face colour, as the file gives no ambient of its own.
        memcpy(material.ambient, material.diffuse, sizeof material.ambient);
        for (int child : node.children) {
            const XNode& c = tree_.nodes[child];
            // Both spellings of the child's type are accepted; the first such child supplies the
            // name.
            if (c.type != "TextureFilename" && c.type != "TextureFileName") continue;
            ValueCursor names{tree_, c, context_};
            std::string name;
            if (!names.string(name, "file name")) return false;
            // The name must leave room for the terminating zero written below.
            if (name.size() >= meshTextureNameCapacity)
                return context_.fail(c.location, "texture file name is too long");
            memcpy(material.textureName, name.data(), name.size());
            material.textureName[name.size()] = 0;
            break;
        }
        return true;
    }

    // Values come in order: vertex count, three floats per vertex, face count, then each face as
    // its corner count followed by that many vertex indices.
    bool readMesh(const XNode& mesh, const Matrix& world) {
        ValueCursor cursor{tree_, mesh, context_};
        uint32_t vertexCount = 0;
        if (!cursor.count(vertexCount, xMaxVertices, "vertex count")) return false;
        std::vector<float> positions(static_cast<size_t>(vertexCount) * 3);
        for (float& v : positions)
            if (!cursor.real(v, "vertices")) return false;
        uint32_t faceCount = 0;
        if (!cursor.count(faceCount, xMaxCount, "face count")) return false;
        // Faces as (corner count, first corner) into one list of corners.
        std::vector<uint32_t> faceStart(faceCount + 1);
        // faceStart has one more entry than there are faces, so face f's corners run from
        // faceStart[f] up to faceStart[f + 1]; a triangle then a quad give 0, 3, 7.
        std::vector<uint32_t> corners;
        for (uint32_t f = 0; f < faceCount; ++f) {
            uint32_t n = 0;
            uint32_t at = cursor.location();
            if (!cursor.count(n, xMaxCount, "face corner count")) return false;
            // Fewer than three corners cannot fan into triangles, so such a face is refused.
            if (n < 3) return context_.fail(at, "Mesh: a face has %u corners", n);
            // The corner total is capped over all faces, so corners and the per-corner arrays stay
            // bounded.
            if (corners.size() + n > xMaxCount) return context_.fail(at, "Mesh: more than %u face corners", xMaxCount);
            faceStart[f] = static_cast<uint32_t>(corners.size());
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t i = 0;
                at = cursor.location();
                if (!cursor.count(i, xMaxCount, "face index")) return false;
                // Every index is checked here, so later lookups into positions by corner need no
                // further check.
                if (i >= vertexCount) return context_.fail(at, "Mesh: vertex index %u out of range", i);
                corners.push_back(i);
            }
        }
        faceStart[faceCount] = static_cast<uint32_t>(corners.size());
        if (!cursor.done()) return false;

        const XNode* normalsNode = nullptr;
        const XNode* coordsNode = nullptr;
        const XNode* materialsNode = nullptr;
        // Only the first child of each type is used; any repeats are ignored.
        for (int child : mesh.children) {
            const XNode& c = tree_.nodes[child];
            if (c.type == "MeshNormals" && !normalsNode) normalsNode = &c;
            if (c.type == "MeshTextureCoords" && !coordsNode) coordsNode = &c;
            if (c.type == "MeshMaterialList" && !materialsNode) materialsNode = &c;
        }

        // Per corner normal.
        std::vector<float> cornerNormals(corners.size() * 3, 0.0f);
        // With normals in the file, each corner takes the normal its own face lists for it, so a
        // position shared by faces can carry several.
        if (normalsNode) {
            ValueCursor n{tree_, *normalsNode, context_};
            uint32_t normalCount = 0;
            if (!n.count(normalCount, xMaxCount, "normal count")) return false;
            std::vector<float> normals(static_cast<size_t>(normalCount) * 3);
            for (float& v : normals)
                if (!n.real(v, "normals")) return false;
            uint32_t faceNormalCount = 0;
            uint32_t at = n.location();
            if (!n.count(faceNormalCount, xMaxCount, "face count")) return false;
            // The normal faces must match the mesh's faces one for one, and each face's corner
            // count must agree below.
            if (faceNormalCount != faceCount)
                return context_.fail(at, "MeshNormals: %u faces for a mesh of %u", faceNormalCount, faceCount);
            for (uint32_t f = 0; f < faceCount; ++f) {
                uint32_t cornerCount = 0;
                at = n.location();
                if (!n.count(cornerCount, xMaxCount, "face corner count")) return false;
                if (cornerCount != faceStart[f + 1] - faceStart[f])
                    return context_.fail(at, "MeshNormals: face %u has %u corners, the mesh face %u", f, cornerCount,
                                         faceStart[f + 1] - faceStart[f]);
                for (uint32_t k = faceStart[f]; k < faceStart[f + 1]; ++k) {
                    uint32_t i = 0;
                    at = n.location();
                    if (!n.count(i, xMaxCount, "normal index")) return false;
                    if (i >= normalCount) return context_.fail(at, "MeshNormals: normal index %u out of range", i);
                    // Normals are copied as given, not renormalised; only the frame transform
                    // renormalises them.
                    memcpy(&cornerNormals[k * 3], &normals[i * 3], 3 * sizeof(float));
                }
            }
            if (!n.done()) return false;
        } else {
            // Each position gets the normalised sum of the unit normals of the
            // faces around it.
            std::vector<float> sums(positions.size(), 0.0f);
            // Each face fans from its first corner; the summed cross products give a vector along
            // the face normal, which for a triangle is (b - a) × (c - a).
            for (uint32_t f = 0; f < faceCount; ++f) {
                const float* a = &positions[corners[faceStart[f]] * 3];
                double n[3] = {0, 0, 0};
                for (uint32_t k = faceStart[f] + 1; k + 1 < faceStart[f + 1]; ++k) {
                    const float* b = &positions[corners[k] * 3];
                    const float* c = &positions[corners[k + 1] * 3];
                    double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
                    double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
                    n[0] += e1[1] * e2[2] - e1[2] * e2[1];
                    n[1] += e1[2] * e2[0] - e1[0] * e2[2];
                    n[2] += e1[0] * e2[1] - e1[1] * e2[0];
                }
                double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // A face with no area adds nothing; a vertex that lies only on such faces keeps a
                // zero normal.
                if (length <= 0) continue;
                for (uint32_t k = faceStart[f]; k < faceStart[f + 1]; ++k)
                    for (int j = 0; j < 3; ++j) sums[corners[k] * 3 + j] += static_cast<float>(n[j] / length);
            }
            // Every corner of a position then takes the same normal, so smooth shading needs no
            // copies in this case.
            for (uint32_t v = 0; v < vertexCount; ++v) normalize(&sums[v * 3]);
            for (size_t k = 0; k < corners.size(); ++k) memcpy(&cornerNormals[k * 3], &sums[corners[k] * 3], 3 * sizeof(float));
        }

        // Without MeshTextureCoords every vertex keeps (0, 0).
        std::vector<float> coords(static_cast<size_t>(vertexCount) * 2, 0.0f);
        if (coordsNode) {
            ValueCursor t{tree_, *coordsNode, context_};
            uint32_t coordCount = 0;
            uint32_t at = t.location();
            if (!t.count(coordCount, xMaxCount, "coordinate count")) return false;
            // Coordinates are per vertex, not per corner, so their count must equal the vertex
            // count.
            if (coordCount != vertexCount)
                return context_.fail(at, "MeshTextureCoords: %u coordinates for %u vertices", coordCount, vertexCount);
            for (float& v : coords)
                if (!t.real(v, "coordinates")) return false;
            if (!t.done()) return false;
        }

        std::vector<MeshMaterial> materials;
        std::vector<uint32_t> faceMaterial(faceCount, 0);
        if (materialsNode) {
            ValueCursor m{tree_, *materialsNode, context_};
            uint32_t materialCount = 0, indexCount = 0;
            if (!m.count(materialCount, xMaxCount, "material count")) return false;
            uint32_t at = m.location();
            if (!m.count(indexCount, xMaxCount, "face index count")) return false;
            // The index list may be shorter than the face count but never longer.
            if (indexCount > faceCount)
                return context_.fail(at, "MeshMaterialList: %u face indices for %u faces", indexCount, faceCount);
            // With five faces and the indices 0, 1, faces 2 to 4 all take material 1; an empty
            // list leaves every face on material 0.
            for (uint32_t f = 0; f < indexCount; ++f) {
                at = m.location();
                if (!m.count(faceMaterial[f], xMaxCount, "material index")) return false;
                if (faceMaterial[f] >= materialCount)
                    return context_.fail(at, "MeshMaterialList: material index %u out of range", faceMaterial[f]);
            }
            // Its materials follow as nested objects or references, which
            // are not values; only loose numbers can be left over here.
            if (!m.done()) return false;
            // A shorter list repeats its last index over the remaining faces.
            for (uint32_t f = indexCount; f < faceCount && indexCount > 0; ++f) faceMaterial[f] = faceMaterial[indexCount - 1];
            // Each child is either a Material written in place or a reference to one elsewhere,
            // both read the same way.
            for (int child : materialsNode->children) {
                const XNode& c = tree_.nodes[child];
                const XNode* source = &c;
                // An empty type marks a reference, resolved by name against every Material in the
                // file.
                if (c.type.empty()) {
                    source = findMaterial(c.name);
                    if (!source) return context_.fail(c.location, "no material named \"%s\"", c.name.c_str());
                } else if (c.type != "Material") {
                    continue;
                }
                MeshMaterial material;
                if (!readMaterial(*source, material)) return false;
                materials.push_back(material);
            }
            // The materials actually found must match the count the list declared.
            if (materials.size() != materialCount)
                return context_.fail(materialsNode->location, "MeshMaterialList: %zu materials given for %u",
                                     materials.size(), materialCount);
        }
        // A mesh without a material list gets one default material, which every face's index 0
        // names.
        if (materials.empty()) {
            materials.emplace_back();
            defaultMaterial(materials.back());
        }

        // Vertices: file order first; a corner whose normal differs from the
        // one its position already carries reuses or appends a copy.
        const uint32_t base = static_cast<uint32_t>(out_.vertices.size());
        // nextCopy and copyLink form one chain per file vertex: from v, each link leads to the
        // next copy with another normal, and -1 ends it. Copies sit at indices from vertexCount
        // up, so their links live in copyLink[at - vertexCount].
        std::vector<int32_t> nextCopy(vertexCount, -1);  // chain of copies per vertex, by output index
        std::vector<int32_t> copyLink;                    // for appended copies
        std::vector<bool> used(vertexCount, false);
        std::vector<XMeshVertex> vertices(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            XMeshVertex& vertex = vertices[v];
            memcpy(vertex.position, &positions[v * 3], sizeof vertex.position);
            // The normal starts at zero and is set by the first corner that uses the vertex; a
            // vertex no face uses keeps zero.
            memset(vertex.normal, 0, sizeof vertex.normal);
            memcpy(vertex.texCoord, &coords[v * 2], sizeof vertex.texCoord);
        }
        std::vector<uint32_t> cornerVertex(corners.size());
        for (size_t k = 0; k < corners.size(); ++k) {
            uint32_t v = corners[k];
            const float* n = &cornerNormals[k * 3];
            // A position's first corner keeps the file's vertex index, so file order is preserved
            // for every vertex in use.
            if (!used[v]) {
                used[v] = true;
                memcpy(vertices[v].normal, n, sizeof vertices[v].normal);
                cornerVertex[k] = v;
                continue;
            }
            int32_t found = -1;
            int32_t last = -1;
            // Walks the chain for a vertex already carrying this corner's normal; last ends on the
            // chain's tail, where a new copy is linked.
            for (int32_t at = static_cast<int32_t>(v); at >= 0;) {
                if (memcmp(vertices[at].normal, n, sizeof vertices[at].normal) == 0) {
                    found = at;
                    break;
                }
                last = at;
                at = at < static_cast<int32_t>(vertexCount) ? nextCopy[at] : copyLink[at - vertexCount];
            }
            if (found < 0) {
                // Counts this mesh's vertices with those of earlier meshes, as all share one index
                // space.
                if (base + vertices.size() + 1 > xMaxVertices)
                    return context_.fail(mesh.location, "more than %u vertices", xMaxVertices);
                found = static_cast<int32_t>(vertices.size());
                XMeshVertex copy = vertices[v];
                memcpy(copy.normal, n, sizeof copy.normal);
                vertices.push_back(copy);
                copyLink.push_back(-1);
                // A cube corner on three faces with three normals: the first corner sets vertex v,
                // the second appends a copy linked from nextCopy[v], the third another linked from
                // copyLink of that copy.
                if (last < static_cast<int32_t>(vertexCount))
                    nextCopy[last] = found;
                else
                    copyLink[last - vertexCount] = found;
            }
            cornerVertex[k] = static_cast<uint32_t>(found);
        }
        // Also covers meshes that needed no copies but are themselves too large.
        if (base + vertices.size() > xMaxVertices) return context_.fail(mesh.location, "more than %u vertices", xMaxVertices);

        // Frame transform: positions as points, normals by the inverse
        // transpose (the cofactors of the upper 3x3), renormalised.
        if (!isIdentity(world)) {
            // The cofactors of the upper 3×3 equal the inverse transpose times the determinant;
            // that scale is dropped because each normal is renormalised, keeping only the
            // determinant's sign.
            const float* m = world.m;
            float cof[9] = {
                m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8],
                m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9],
                m[1] * m[6] - m[2] * m[5], m[2] * m[4] - m[0] * m[6], m[0] * m[5] - m[1] * m[4],
            };
            // A mirroring frame has a negative determinant; the cofactors
            // alone would turn its normals inward.
            const float det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2];
            // The determinant comes from the first row and its cofactors; a mirroring frame flips
            // every normal back outward.
            const float sign = det < 0 ? -1.0f : 1.0f;
            for (XMeshVertex& vertex : vertices) {
                float p[3], n[3];
                for (int j = 0; j < 3; ++j) {
                    // The position as a row vector times the matrix, with the translation from
                    // m[12..14] added.
                    p[j] = vertex.position[0] * m[0 + j] + vertex.position[1] * m[4 + j] + vertex.position[2] * m[8 + j] + m[12 + j];
                    // n[j] sums each normal component times column j of the cofactor matrix, then
                    // flips with the sign.
                    n[j] = (vertex.normal[0] * cof[0 + j] + vertex.normal[1] * cof[3 + j] + vertex.normal[2] * cof[6 + j]) * sign;
                }
                // A zero normal stays zero rather than being normalised; normalize would leave it
                // zero anyway.
                bool hadNormal = vertex.normal[0] != 0 || vertex.normal[1] != 0 || vertex.normal[2] != 0;
                memcpy(vertex.position, p, sizeof p);
                if (hadNormal) {
                    normalize(n);
                    memcpy(vertex.normal, n, sizeof n);
                }
                // A large matrix can overflow floats even from finite inputs, so each transformed
                // position is checked.
                for (float v : vertex.position)
                    if (!std::isfinite(v)) return context_.fail(mesh.location, "transformed position is not finite");
            }
        }

        // This mesh's material numbers are offset past the materials of meshes already appended.
        const uint32_t materialBase = static_cast<uint32_t>(out_.materials.size());
        size_t triangles = 0;
        // Each face of n corners fans into n - 2 triangles; a quad gives 2.
        for (uint32_t f = 0; f < faceCount; ++f) triangles += faceStart[f + 1] - faceStart[f] - 2;
        // Both totals are checked before anything is appended, so a failing mesh adds nothing of
        // its own.
        if (out_.faceMaterials.size() + triangles > xMaxCount)
            return context_.fail(mesh.location, "more than %u triangles", xMaxCount);
        if (out_.materials.size() + materials.size() > xMaxCount)
            return context_.fail(mesh.location, "more than %u materials", xMaxCount);
        for (const XMeshVertex& vertex : vertices) out_.vertices.push_back(vertex);
        for (uint32_t f = 0; f < faceCount; ++f) {
            uint32_t first = faceStart[f];
            for (uint32_t k = first + 1; k + 1 < faceStart[f + 1]; ++k) {
                // Each triangle is the first corner and two neighbours, with base offsetting past
                // vertices appended by earlier meshes.
                out_.indices.push_back(static_cast<uint16_t>(base + cornerVertex[first]));
                out_.indices.push_back(static_cast<uint16_t>(base + cornerVertex[k]));
                out_.indices.push_back(static_cast<uint16_t>(base + cornerVertex[k + 1]));
                // One material number per triangle, in the same order as the index triples.
                out_.faceMaterials.push_back(materialBase + faceMaterial[f]);
            }
        }
        for (const MeshMaterial& material : materials) out_.materials.push_back(material);
        return true;
    }
};

}  // namespace

// Clears out and the message first, so a caller sees an empty mesh and an empty message unless
// something is read.
bool readXFileFromMemory(const uint8_t* bytes, size_t size, const char* name, XMeshData& out, XReadError& error) {
    out = XMeshData{};
    error.message[0] = 0;
    ReadContext context{name, false, &error};
    if (size > xMaxFileBytes) return context.fail(1, "file is larger than %zu MiB", xMaxFileBytes >> 20);
    if (size < 16 || memcmp(bytes, "xof ", 4) != 0) return context.fail(1, "not an \".x\" file");
    // The header is four fields of four bytes: the magic, the version, the encoding and the float
    // size.
    if (memcmp(bytes + 4, "0302", 4) != 0 && memcmp(bytes + 4, "0303", 4) != 0)
        return context.fail(1, "unsupported version %.4s", reinterpret_cast<const char*>(bytes + 4));
    bool binary;
    if (memcmp(bytes + 8, "txt ", 4) == 0)
        binary = false;
    else if (memcmp(bytes + 8, "bin ", 4) == 0)
        binary = true;
    else
        return context.fail(1, "unsupported format %.4s", reinterpret_cast<const char*>(bytes + 8));
    bool doubles;
    if (memcmp(bytes + 12, "0032", 4) == 0)
        doubles = false;
    else if (memcmp(bytes + 12, "0064", 4) == 0)
        doubles = true;
    else
        return context.fail(1, "unsupported float size %.4s", reinterpret_cast<const char*>(bytes + 12));
    // From here on locations print as byte offsets for binary files.
    context.binary = binary;

    Tokenizer tokenizer(bytes, size, binary, doubles, context);
    TreeBuilder tree(tokenizer, context);
    // A failed tree leaves out untouched, still as cleared above.
    if (!tree.build(size)) return false;
    MeshBuilder builder(tree, context, out);
    // Earlier meshes may already have been appended, so out is cleared again and the caller never
    // sees part of a file.
    if (!builder.run()) {
        out = XMeshData{};
        return false;
    }
    return true;
}

// Opens only a regular file, checks its size, then reads it in 64 KiB pieces before parsing from
// memory.
bool readXFile(const char* path, XMeshData& out, XReadError& error) {
    out = XMeshData{};
    // A pipe would hang the read and a device never end it.
    FILE* file = openRegularFile(path);
    if (!file) {
        snprintf(error.message, xErrorCapacity, "%s: cannot open the file", path);
        return false;
    }
    // The size is checked before reading so a huge file is refused without
    // being loaded; the read loop checks again in case the file grows.
    long fileSize = -1;
    // If seeking or ftell fails, fileSize stays -1 and passes this check; the cap in the read loop
    // still applies.
    if (fseek(file, 0, SEEK_END) == 0) fileSize = ftell(file);
    if (fileSize > static_cast<long>(xMaxFileBytes)) {
        fclose(file);
        snprintf(error.message, xErrorCapacity, "%s: file is larger than %zu MiB", path, xMaxFileBytes >> 20);
        return false;
    }
    // The size probe moved to the end, so the read must start again from the first byte.
    rewind(file);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before each append, so the buffer never holds more than the cap.
        if (bytes.size() + n > xMaxFileBytes) {
            fclose(file);
            snprintf(error.message, xErrorCapacity, "%s: file is larger than %zu MiB", path, xMaxFileBytes >> 20);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // fread returning 0 means either the end or an error; ferror tells them apart before the file
    // is closed.
    bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed) {
        snprintf(error.message, xErrorCapacity, "%s: read error", path);
        return false;
    }
    // The path doubles as the file name in every message from the parser.
    return readXFileFromMemory(bytes.data(), bytes.size(), path, out, error);
}
