#pragma once
// What the shell checks before it lets downloaded code near the machine: the addresses
// a download may come from, whether an offered version is newer, and the publisher's
// signed manifest of an installer.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

// An address a page may give for the update feed, the installer or the logo pack:
// https://<host>..., or http:// to this machine only (127.0.0.1, localhost, [::1]).
// No user part, no white space or control character anywhere.
bool safe_download_address(std::string_view address);

// A `file://` address.
bool is_file_address(std::string_view address);

// Dotted decimal versions ("0.0.168") compared part by part, a missing part counting as
// 0; false when either is not such a version.
bool version_newer(std::string_view offered, std::string_view current);

// Checks the Ed25519 signature of `message`: both the raw 32-byte public key and the
// 64-byte signature are given in base64.
Status verify_ed25519(std::string_view public_key_base64, std::string_view signature_base64,
                      std::string_view message);

// What the publisher signs for one installer: a compact JSON object
// {"channel","file","sha256","size","version"} as text. The signature covers those bytes,
// so an old installer announced as a newer version keeps its own version.
struct SignedManifest {
  std::string channel;
  std::string file;    // the installer's file name, the last segment of its address
  std::string sha256;  // lower-case hex
  uint64_t size = 0;
  std::string version;
};

// The manifest when the signature of its text verifies with the key and it holds every
// member in its kind; else why not, in plain words.
Result<SignedManifest> read_signed_manifest(std::string_view public_key_base64, std::string_view manifest_text,
                                            std::string_view signature_base64);

// The last path segment of an address, without its query or fragment.
std::string address_file_name(std::string_view address);
