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
// The calling thread's stop (nullptr: none), for the threads it starts to take with
// wtPoolStopOn: a painting's own tasks end at its stop as its parallel steps do.
const std::atomic<bool>* wtPoolStopOf();
// Throws ov::Error("stopped") once the calling thread's stop is set: for long steps that
// start no parallel step of their own.
void wtPoolCheckStop();
// Work that no one waits for yet: the calling thread goes into the idle class (below the
// game's threads; the threads it starts inherit the class), and while a thread is there
// its parallel steps take no shared helpers: a helper it started would keep the class,
// a normal one would do its work at normal priority. False where the system refuses.
bool wtPoolIdle();
// Someone waits on such work: every idle-class thread of the process goes back to
// normal, and their parallel steps take helpers again. Returns the count of threads the
// system kept idle (raising needs the right to renice).
int wtPoolRaise();
// Work that runs at normal priority on one core until someone waits for it (where the
// system would keep an idle thread idle): the calling thread's parallel steps take no
// shared helpers while *wide is false (nullptr: no such limit). The threads it starts
// take it over (wtPoolNarrowOf), as they take its stop.
void wtPoolNarrowOn(const std::atomic<bool>* wide);
const std::atomic<bool>* wtPoolNarrowOf();
// Someone waits on such work: sets *wide, and the parallel steps under way on one worker
// take their helpers at once (the next ones do anyway).
void wtPoolWiden(std::atomic<bool>& wide);
// The helpers a wtPoolRun of the calling thread takes when it asks for `helpers`.
int wtPoolHelpers(int helpers);
}  // namespace ov::tile
