#pragma once
// SHA-256 digests as lower-case hexadecimal text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The 64 hex digits of the bytes' digest.
std::string sha256_hex(std::string_view bytes);

// The digest of a file's bytes, read in pieces; none when it cannot be read.
std::optional<std::string> file_sha256_hex(const std::filesystem::path& file);

// The digest of the bytes of an open file from its start, read in pieces at their offsets
// (the descriptor's own position is left alone); none when it cannot be read.
std::optional<std::string> descriptor_sha256_hex(int fd);
