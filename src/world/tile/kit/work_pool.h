// Helper threads shared by the tile build's parallel steps.
#pragma once
#include <atomic>
#include <functional>
namespace ov::tile {
// Runs body(i) for every i in [0, n): on the calling thread and on at most `helpers`
// shared helper threads (started on first need, ended after a while without work).
// The first exception thrown by a body is rethrown here once every body has ended.
void wtPoolRun(int n, int helpers, const std::function<void(int)>& body);
// Lets a thread's parallel steps be ended early: once *stop is set, every wtPoolRun this
// thread starts throws ov::Error("stopped") before any body runs (nullptr: never).
void wtPoolStopOn(const std::atomic<bool>* stop);
}  // namespace ov::tile
