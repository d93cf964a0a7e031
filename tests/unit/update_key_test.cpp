// The key this build trusts for updates: one that only whoever made the build can sign with.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <memory>
#include <string>

#include "build_info.h"
#include "test_util.h"
#include "updater/update_trust.h"

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string base64(const unsigned char* bytes, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, size)));
  return out;
}

Key new_key() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1) EVP_PKEY_keygen(ctx.get(), &made);
  return Key(made, &EVP_PKEY_free);
}

Key read_private_key(const fs::path& file) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(file.c_str(), "r"), &BIO_free);
  return Key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

std::string raw_key(EVP_PKEY* key, bool private_half) {
  std::string raw(32, '\0');
  size_t size = raw.size();
  auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
  const int ok = private_half ? EVP_PKEY_get_raw_private_key(key, bytes, &size)
                              : EVP_PKEY_get_raw_public_key(key, bytes, &size);
  return ok == 1 && size == 32 ? raw : std::string();
}

std::string sign(EVP_PKEY* key, const std::string& text) {
  unsigned char sig[64];
  size_t size = sizeof sig;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
    return {};
  }
  return base64(sig, size);
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// Never the stand-in core's former demo key, whose private half was published with the
// sources, and never a key someone else just made. When the build made its own pair, its
// private half is the user's alone, in the build folder, and in none of the built programs.
TEST(UpdateKey, TheBuildTrustsAKeyOnlyItsMakerCanSignWith) {
  const std::string trusted = build_info::update_public_key;
  if (trusted.empty()) GTEST_SKIP() << "this build trusts no update key (OMBRIK_UPDATE_KEY_PAIR is off)";
  EXPECT_NE(trusted, "cwOH/xxTO+6jOuu3jnS54IsGwMdisytkZHWYuWWxfZQ=");
  const std::string manifest =
      R"({"channel":"beta","file":"Ombrik-Beta-Setup","sha256":")" + std::string(64, '0') +
      R"(","size":217,"version":"99.0.0"})";
  const Key stranger = new_key();
  ASSERT_TRUE(stranger);
  const auto foreign = read_signed_manifest(trusted, manifest, sign(stranger.get(), manifest));
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "the update's signature does not match the publisher key");

  const fs::path key_file = OMBRIK_UPDATE_SIGNING_KEY;
  if (key_file.empty()) return;  // a key from elsewhere: its private half is not here
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  const Key own = read_private_key(key_file);
  ASSERT_TRUE(own) << key_file;
  const std::string raw_public = raw_key(own.get(), false);
  EXPECT_EQ(base64(reinterpret_cast<const unsigned char*>(raw_public.data()), raw_public.size()), trusted);
  EXPECT_TRUE(read_signed_manifest(trusted, manifest, sign(own.get(), manifest)).ok());

  const std::string seed = raw_key(own.get(), true);
  ASSERT_EQ(seed.size(), 32u);
  const std::string seed_base64 = base64(reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  // The program, its library and the stand-in core.
  const fs::path bin = fs::path(OMBRIK_EXE).parent_path();
  int programs = 0;
  for (const fs::path& dir : {bin, bin / "core"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || (name.rfind("ombrik", 0) != 0 && name.rfind("libombrik", 0) != 0)) continue;
      SCOPED_TRACE(name);
      ++programs;
      const std::string bytes = testutil::read_file(entry.path());
      EXPECT_EQ(bytes.find(seed), std::string::npos);
      EXPECT_EQ(bytes.find(seed_base64), std::string::npos);
    }
  }
  EXPECT_GE(programs, 2);
}
