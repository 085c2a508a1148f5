// A fixed desktop for tests: known folders under one home, a process list the
// test sets (or a failure), a record of what was opened, and a readable seal
// ("sealed:" + hex) that unprotect reverses. Safe to use from several threads.
//
//   FakeBackend fake("/tmp/t");            // or FakeBackend fake; for /home/tester
//   ScopedBackend use(fake);               // platform::* now reach the fake
//   fake.setProcesses({{42, "FarmingSimulator2025.exe", ""}});
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
namespace ov::platform {

class FakeBackend : public Backend {
 public:
  // Folders: Home = home, Config = home/.config, Data = home/.local/share,
  // Documents = home/Documents (and Desktop, Pictures, Videos, Music alike),
  // Autostart = home/.config/autostart. Nothing is created on disk.
  explicit FakeBackend(fs::path home = "/home/tester");

  void openURL(const std::string& target) override;
  fs::path knownFolder(Folder f) override;
  std::vector<Process> processList() override;
  std::string protect(std::string_view plain) override;
  std::string unprotect(std::string_view sealed) override;
  // Recorded; the question answers what setAnswer said (No at first).
  bool askYesNo(const std::string& title, const std::string& text) override;
  void inform(const std::string& title, const std::string& text) override;

  struct Dialog {
    std::string kind, title, text;  // kind "question" or "info"
  };
  std::vector<Dialog> dialogs() const;
  void setAnswer(bool yes);

  // Notes are recorded, never shown; recycle and diskFree keep the real behaviour
  // inside the fake's own folders.
  bool trayNote(const std::string& title, const std::string& text) override;
  struct Note {
    std::string title, text;
  };
  std::vector<Note> notes() const;

  // Changes one folder; "" makes it unknown.
  void setFolder(Folder f, fs::path p);
  // Creates every non-empty folder on disk (for tests that write into them).
  void createFolders();

  void setProcesses(std::vector<Process> list);
  // processList then throws ov::Error(message); nullopt lists again.
  void failProcessList(std::optional<std::string> message);

  // Every target openURL accepted, in order (refused ones are not recorded).
  std::vector<std::string> opened() const;
  // openURL then throws ov::Error(message) after the usual target check.
  void failOpen(std::optional<std::string> message);

 private:
  mutable std::mutex mu_;
  std::map<Folder, fs::path> folders_;
  std::vector<Process> processes_;
  std::optional<std::string> processError_;
  std::vector<std::string> opened_;
  std::optional<std::string> openError_;
  std::vector<Dialog> dialogs_;
  bool answer_ = false;
  std::vector<Note> notes_;
};

// Puts a backend in place for one scope and restores the real one afterwards.
class ScopedBackend {
 public:
  explicit ScopedBackend(Backend& b) { setBackend(&b); }
  ~ScopedBackend() { setBackend(nullptr); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;
};
}  // namespace ov::platform
