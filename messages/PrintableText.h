#pragma once
// Text that came from outside the program (a radio's answers, a settings
// file, a file name) made safe to show: on a terminal a control byte could
// move the cursor, clear the screen, retitle the window or forge a line, and
// in a dialog it shows as nothing or as a box. Every byte that is not shown
// as itself is written as an escape: "\r", "\n", "\t", and "\xNN" (two
// upper-case hexadecimal digits) for the other control bytes (0x00-0x1F,
// 0x7F, and the C1 controls U+0080-U+009F) and for bytes that are not valid
// UTF-8. Printable ASCII and valid UTF-8 characters stay as they are; the
// result is always valid UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

enum class LineBreaks {
    Escape, // "\n" becomes the two characters \ and n: one line of text
    Keep,   // "\n" stays: a message of several lines
};

std::string Printable(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// The length of the valid UTF-8 sequence that starts at text[at] (2 to 4
// bytes), or 0 when none starts there (ASCII included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
