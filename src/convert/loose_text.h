// Reading the loose text of model files as modellers' tools save them:
// lines with any indentation, tokens between runs of white space, and
// numbers in the C library's forms, independent of the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tb::convert {

// Walks the input line by line. A line ends at a line feed; a carriage
// return before it is not part of the line.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Position() const { return pos_; }
    void MoveTo(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    std::string_view Text() const { return text_; }
    // The next line (without its line ending); lineStart receives its offset.
    std::string_view NextLine(size_t* lineStart = nullptr);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

bool IsBlank(char c);
std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);
// Pieces between runs of blanks.
std::vector<std::string_view> Words(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool StartsWithWord(std::string_view s, std::string_view word);

// A whole token as an integer ([sign]digits); false when it is not
// exactly one. Values beyond 10^12 saturate.
bool ReadInt(std::string_view token, int64_t* value);

// Counts "{" and "}" outside double-quoted strings (names may hold
// brace bytes, as the second byte of a Shift-JIS character may be).
int32_t BraceBalance(std::string_view line);
// The text between the first pair of double quotes, or empty.
std::string_view QuotedName(std::string_view line);

}  // namespace tb::convert
