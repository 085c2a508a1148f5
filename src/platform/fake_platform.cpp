/*
 * Answers platform calls from values held in memory, which a test sets beforehand and reads back
 * afterwards. One mutex guards the folders, processes, scripted errors and records, and getters
 * return copies, so a caller can go on reading after the lock is released. A scripted error stays
 * until it is cleared and leaves the stored data as it was. The seal uses no stored state, so it
 * takes no lock.
 */
#include "platform/fake_platform.h"

#include "base/error.h"
namespace ov::platform {
namespace {
constexpr std::string_view kSealed = "sealed:";
constexpr char kHex[] = "0123456789abcdef";

// Takes lower case only, as protect writes it: 'f' gives 15, while 'F' gives -1 and makes
// unprotect throw.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

// Full paths are stored, so changing Home or Config later does not move the folders below it.
FakeBackend::FakeBackend(fs::path home) {
  folders_[Folder::Home] = home;
  folders_[Folder::Config] = home / ".config";
  folders_[Folder::Data] = home / ".local" / "share";
  folders_[Folder::Documents] = home / "Documents";
  folders_[Folder::Desktop] = home / "Desktop";
  folders_[Folder::Pictures] = home / "Pictures";
  folders_[Folder::Videos] = home / "Videos";
  folders_[Folder::Music] = home / "Music";
  folders_[Folder::Downloads] = home / "Downloads";
  folders_[Folder::Autostart] = home / ".config" / "autostart";
}

void FakeBackend::openURL(const std::string& target) {
  // The check comes first, so a refused target throws its own error even while failOpen is in
  // force. Only a target that passes both steps is recorded.
  checkOpenTarget(target);
  std::scoped_lock lock(mu_);
  if (openError_) throw Error(*openError_);
  opened_.push_back(target);
}

fs::path FakeBackend::knownFolder(Folder f) {
  std::scoped_lock lock(mu_);
  // find, unlike operator[], adds no entry for an unknown folder.
  auto it = folders_.find(f);
  return it == folders_.end() ? fs::path() : it->second;
}

std::vector<Process> FakeBackend::processList() {
  std::scoped_lock lock(mu_);
  if (processError_) throw Error(*processError_);
  return processes_;
}

std::string FakeBackend::protect(std::string_view plain) {
  std::string out(kSealed);
  // unsigned matters: as a signed char, a byte from 0x80 up would be negative and index before the
  // start of kHex.
  for (unsigned char c : plain) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string FakeBackend::unprotect(std::string_view sealed) {
  if (!sealed.starts_with(kSealed)) throw Error("can't unseal the secret");
  sealed.remove_prefix(kSealed.size());
  // Pairs are read below, so an even length also keeps sealed[i + 1] in range. Nothing after the
  // prefix is valid and gives an empty text.
  if (sealed.size() % 2) throw Error("can't unseal the secret");
  std::string out;
  for (size_t i = 0; i < sealed.size(); i += 2) {
    int hi = hexDigit(sealed[i]), lo = hexDigit(sealed[i + 1]);
    if (hi < 0 || lo < 0) throw Error("can't unseal the secret");
    // The shift binds before the |, so "41" becomes 4 * 16 + 1 = 65, 'A'.
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

bool FakeBackend::askYesNo(const std::string& title, const std::string& text) {
  std::scoped_lock lock(mu_);
  dialogs_.push_back({"question", title, text});
  return answer_;
}

void FakeBackend::inform(const std::string& title, const std::string& text) {
  std::scoped_lock lock(mu_);
  dialogs_.push_back({"info", title, text});
}

std::vector<FakeBackend::Dialog> FakeBackend::dialogs() const {
  std::scoped_lock lock(mu_);
  return dialogs_;
}

void FakeBackend::setAnswer(bool yes) {
  std::scoped_lock lock(mu_);
  answer_ = yes;
}

void FakeBackend::setFolder(Folder f, fs::path p) {
  std::scoped_lock lock(mu_);
  folders_[f] = std::move(p);
}

// Folders that already exist are fine; a failure on disk throws from create_directories and leaves
// the rest unmade.
void FakeBackend::createFolders() {
  std::scoped_lock lock(mu_);
  for (const auto& [f, p] : folders_)
    if (!p.empty()) fs::create_directories(p);
}

void FakeBackend::setProcesses(std::vector<Process> list) {
  std::scoped_lock lock(mu_);
  processes_ = std::move(list);
}

void FakeBackend::failProcessList(std::optional<std::string> message) {
  std::scoped_lock lock(mu_);
  processError_ = std::move(message);
}

std::vector<std::string> FakeBackend::opened() const {
  std::scoped_lock lock(mu_);
  return opened_;
}

void FakeBackend::failOpen(std::optional<std::string> message) {
  std::scoped_lock lock(mu_);
  openError_ = std::move(message);
}
bool FakeBackend::trayNote(const std::string& title, const std::string& text) {
  std::scoped_lock l(mu_);
  notes_.push_back({title, text});
  return true;
}

std::vector<FakeBackend::Note> FakeBackend::notes() const {
  std::scoped_lock l(mu_);
  return notes_;
}
}  // namespace ov::platform
