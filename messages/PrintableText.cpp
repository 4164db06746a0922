/*
 * Escapes text for display. Printable walks the bytes and copies well-formed UTF-8 sequences and
 * printable ASCII as they stand. It writes \n, \r and \t as escapes, unless LineBreaks::Keep keeps
 * newlines, and writes every other byte as \xHH. Utf8SequenceLength decides which multi-byte
 * sequences count.
 */
#include "PrintableText.h"

#include <cstdint>
#include <cstdio>

// Returns 2 to 4 for a well-formed sequence at at, else 0. Lead bytes C0, C1 and F5 to FF never
// pass, so two-byte over-long forms need no later check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of text is malformed.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Example E2 82 AC: code goes 0x2, 0x82, 0x20AC, which passes with length 3.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Over-long forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

namespace {
void AppendHex(std::string& out, unsigned char c)
{
    // Backslash, x, two hex digits and the terminator.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", c);
    out += escape;
}
} // namespace

std::string Printable(std::string_view text, LineBreaks lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, at);
            // U+0080 to U+009F (C2 80 to C2 9F) are the C1 controls.
            const bool control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
            // Example C2 85: C2 becomes \xC2; then 85 alone has no valid lead byte and becomes
            // \x85.
            if (length == 0 || control) {
                AppendHex(out, c);
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        if (c == '\n' && lineBreaks == LineBreaks::Keep)
            out += '\n';
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            AppendHex(out, c);
        else
            out += static_cast<char>(c);
        ++at;
    }
    return out;
}
