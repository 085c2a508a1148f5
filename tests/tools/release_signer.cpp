#include "release_signer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace testsign {
namespace {
EVP_PKEY* key(void* p) { return static_cast<EVP_PKEY*>(p); }
}  // namespace

KeyPair::KeyPair() : pkey_(nullptr) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* k = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &k) != 1) throw std::runtime_error("keygen");
  EVP_PKEY_CTX_free(ctx);
  pkey_ = k;
}
KeyPair::~KeyPair() { EVP_PKEY_free(key(pkey_)); }

std::string KeyPair::publicRaw() const {
  unsigned char buf[32];
  size_t n = sizeof buf;
  if (EVP_PKEY_get_raw_public_key(key(pkey_), buf, &n) != 1) throw std::runtime_error("public key");
  return std::string(reinterpret_cast<char*>(buf), n);
}
std::string KeyPair::publicB64() const { return b64(publicRaw()); }

std::string KeyPair::sign(const std::string& message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  size_t n = sizeof sig;
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key(pkey_)) == 1 &&
            EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("sign");
  return std::string(reinterpret_cast<char*>(sig), n);
}
std::string KeyPair::signB64(const std::string& message) const { return b64(sign(message)); }

std::string b64(const std::string& raw) {
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
  out.resize(size_t(n));
  return out;
}

std::string sha256Hex(const std::string& data) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : d) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

std::string message(const std::string& tag, const std::string& version, const std::string& sha256, long long size) {
  std::string lower = sha256;
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return tag + "\nversion=" + version + "\nsha256=" + lower + "\nsize=" + std::to_string(size) + "\n";
}

nlohmann::json record(const KeyPair& k, const std::string& tag, const std::string& version,
                      const std::string& fileBytes, const std::string& url) {
  std::string sha = sha256Hex(fileBytes);
  long long size = (long long)fileBytes.size();
  return {{"version", version}, {"size", size}, {"sha256", sha}, {"url", url},
          {"sig", k.signB64(message(tag, version, sha, size))}};
}
}  // namespace testsign
