/*
 * Splits model text into lines, words, integers and quoted names without copying it. The views
 * handed back point into the caller's text, so that text must outlive them. LineCursor carries the
 * one piece of state, a byte offset that NextLine moves past each line; the other functions depend
 * on their arguments alone.
 */
#include "convert/loose_text.h"


namespace tb::convert {

std::string_view LineCursor::NextLine(size_t* lineStart) {
    size_t start = pos_;
    if (lineStart) *lineStart = start;
    // An empty line and the end of the text both come back as an empty view, so a reading loop has
    // to ask AtEnd to tell them apart.
    if (start >= text_.size()) return {};
    size_t lf = text_.find('\n', start);
    size_t end = lf == std::string_view::npos ? text_.size() : lf;
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    if (end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        size_t begin = i;
        while (i < s.size() && !IsBlank(s[i])) ++i;
        if (i > begin) words.push_back(s.substr(begin, i - begin));
    }
    return words;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool StartsWithWord(std::string_view s, std::string_view word) {
    // The character after the word decides: "vertex" matches "vertex 8 {" and "vertex{" but not
    // "vertexattr {".
    return StartsWith(s, word) && (s.size() == word.size() || IsBlank(s[word.size()]) ||
                                   s[word.size()] == '{' || s[word.size()] == '"');
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool ReadInt(std::string_view token, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    int64_t v = 0;
    for (; i < token.size(); ++i) {
        if (!IsDigit(token[i])) return false;
        // Later digits are still checked but no longer added, so v stays below 10^13 and cannot
        // overflow.
        if (v < 1000000000000LL) v = v * 10 + (token[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

int32_t BraceBalance(std::string_view line) {
    int32_t balance = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '{') ++balance;
        else if (!quoted && c == '}') --balance;
    }
    return balance;
}

std::string_view QuotedName(std::string_view line) {
    size_t open = line.find('"');
    if (open == std::string_view::npos) return {};
    size_t close = line.find('"', open + 1);
    // With no closing quote, the rest of the line is taken as the name.
    if (close == std::string_view::npos) return line.substr(open + 1);
    return line.substr(open + 1, close - open - 1);
}

}  // namespace tb::convert
