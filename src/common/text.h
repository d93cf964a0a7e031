#pragma once
// Byte and UTF-8 helpers shared by the log, the settings store and the start-up code.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The bytes after a leading UTF-8 byte-order mark; the bytes unchanged otherwise.
std::string_view strip_utf8_bom(std::string_view bytes);

// Skips every leading byte-order mark, not only the first.
std::string_view strip_all_utf8_boms(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Decodes one UTF-8 sequence at `pos`. Gives the code point and advances `pos`;
// an invalid or cut sequence gives -1 and advances by one byte.
int32_t next_code_point(std::string_view text, size_t& pos);

void append_utf8(std::string& out, uint32_t code_point);

// The bytes as UTF-8 text: each byte of an invalid or cut sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text with A-Z turned into a-z; every other byte as it is.
std::string ascii_lower(std::string_view text);
// True when the text begins with `lower_prefix` (given in lower case), ASCII letters
// compared without case.
bool ascii_starts_with_nocase(std::string_view text, std::string_view lower_prefix);

// Strict signed decimal: an optional sign, then digits only, no overflow.
bool parse_i64(std::string_view text, int64_t& out);
// Strict unsigned decimal: an optional '+', then digits only, no overflow.
bool parse_u64(std::string_view text, uint64_t& out);

// The bytes of the character at `pos` (below the text's size): a lead byte with the
// continuation bytes its form asks for, as many of them as follow. A stray continuation
// byte, or a lead byte no continuation byte follows, is a character of one byte, so a
// broken sequence never takes the byte after it.
size_t utf8_char_length(std::string_view text, size_t pos);

// The text without control characters (C0, DEL and C1), at most `max_chars` characters
// of it; each byte of a broken sequence becomes U+FFFD (one character), so the result
// is always UTF-8 and dropping a control never joins its neighbours into a character.
std::string without_controls(std::string_view raw, size_t max_chars);

// What follows the port of a loopback address: the text after "http://127.0.0.1:" and a
// port of 1 to 5 digits from 1 to 65535, when it is empty or begins with "/" or "?", so the address names no
// other host (no user info, as in "http://127.0.0.1:1@elsewhere/"); none otherwise.
std::optional<std::string_view> loopback_address_rest(std::string_view url);

// True when the text is one of the prefixes (compared exactly) followed by at least one
// base64 character (letters, digits, '+', '/', '=') and nothing else: no space, no line
// end. The payload is not decoded.
bool is_base64_data_url(std::string_view text, std::initializer_list<std::string_view> prefixes);
