// Signs release records the way the Hub's owners do (OpenSSL Ed25519), for tests.
#pragma once
#include <string>
#include <nlohmann/json.hpp>
namespace testsign {
class KeyPair {
 public:
  KeyPair();  // a fresh random key
  ~KeyPair();
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
  std::string publicRaw() const;  // 32 bytes
  std::string publicB64() const;
  std::string sign(const std::string& message) const;  // 64 bytes
  std::string signB64(const std::string& message) const;

 private:
  void* pkey_;
};

std::string b64(const std::string& raw);
std::string sha256Hex(const std::string& data);
// The signed text: tag line, version=, sha256= (lower case), size=, each ended by "\n".
std::string message(const std::string& tag, const std::string& version, const std::string& sha256, long long size);
// A record of the given kind for the file's bytes: version, size, sha256, url, sig.
nlohmann::json record(const KeyPair& k, const std::string& tag, const std::string& version,
                      const std::string& fileBytes, const std::string& url);
inline const char* kModTag = "OV-OSTREVANE-RELEASE v1";
inline const char* kVornTag = "OV-OSTREVANE-VORN v1";
inline const char* kAtsTag = "OV-OSTREVANE-ATS-PLUGIN v1";
}  // namespace testsign
