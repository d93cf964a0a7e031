/*
 * Judges one name part byte by byte; bytes from 0x80 up pass, so UTF-8 names are accepted.
 */
#include "common/safe_name.h"

bool is_safe_name_part(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}
