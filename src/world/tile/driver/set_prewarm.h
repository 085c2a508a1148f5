// The shared set's prewarm (set_prewarm.cpp): the set made ready before the first
// detail-3 tile asks for it, read from the cache folder where that holds it, else painted
// apart in a child below every session, or in this process where the child can't be had;
// and what a tile that asks meanwhile does to that painting. The set's life as a whole,
// and what each of its states promises, is told in src/world/tile/README.md.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
namespace fs = std::filesystem;

// Makes the process's set ready in the background, once. A start whose cache folder holds
// the whole set reads it from there and paints nothing; else it paints apart
// (wl3PaintApartWith) where it can, else here: below the game (the idle class) where a
// waiting tile may raise it again, else at normal priority on one worker, widened to all
// the moment a tile waits. Only the painting runs idle, on a thread of its own; the task
// that holds the build mutex, writes the memo and trims the heap stays normal
// (platform/thread_class.h).
void wl3Prewarm();
// The prewarm's painting apart, in a child process: `command(folder)` gives the argument
// vector of a child that runs wl3PaintApartMain(folder) (the program: itself with
// --paint-shared-set), started in a session of its own and tied to this process. Used
// where the set has a cache folder (wl3SharedCacheIn) that does not hold it whole yet, no
// tile has asked for the set and none has made it; else, or where the child can't start
// or fails, the prewarm paints in this process as above. What it promises:
// - on a busy machine: the painting ranks below every normal thread of every session
//   (the idle class inside a session group at autogroup nice 19: about 1.5 % of a core a
//   game wants), not only below the program's own threads; an ordinary user may do both;
// - to a tile: it never waits on the child. A tile that asks for the set while the child
//   paints ends it (SIGKILL), waits only until what it finished is in the cache folder
//   and paints at normal priority here; the child keeps its locks and memos in a folder of
//   its own inside the cache folder (kApartHead), so none of them is one a tile waits on;
// - on one machine: the child reads the cache folder's memos first, and a painting that
//   finds the set's memo finished there by someone else ends at its next step and writes
//   nothing;
// - after a power cut or a kill: a memo is moved into the cache folder only whole (written
//   beside and renamed in, read back only whole), and the folder the child left is
//   removed at the next start; the child ends with this process however it ends.
void wl3PaintApartWith(std::function<std::vector<std::string>(const fs::path&)> command);
// The child's side: lowers its session's group and its own class, paints the set into
// the folder's memo (the cache folder around it read first) and returns its exit status:
// 0, the set's memo is there (or in the cache folder already); 2, painted, but the disk
// has no room for the memo (the prewarm then paints nothing more); 1, failed.
int wl3PaintApartMain(const fs::path& dir);
// Removes what paintings of the set left behind in the cache folder, around it and in the
// system's temporary folder (spill folders, the folders of paintings apart) whose writer
// is gone: at every start, before anything paints.
void wl3SweepSetPaintings(const fs::path& cache);
// The program's way out, before `_exit` (which runs no destructor): ends a painting apart
// and removes this process's spill and apart folders and its memo writes under way, so a
// quit leaves the cache folder holding the set once, or not at all.
void wl3SetPaintingQuit();

// Waits until the prewarm's task has ended; with `onATile`, or until it waits for the
// build a tile runs (tests only).
void wl3PrewarmWaitForTest(bool onATile);
// Whether a caller other than the prewarm has asked for the set (tests only).
bool wl3TileAskedForTest();
// The trim the painting of the set runs every tick while it paints (nullptr: the
// allocator's own; tests only).
void wl3PaintTrimForTest(std::function<void()> trim);

// Between the set's builder (shared_sets.cpp) and its prewarm, inside the driver:
namespace setpaint {
// This thread is the prewarm's task.
bool onPrewarm();
// Runs a painting of the set: its heap trim beside it, on this (normal) thread; on the
// prewarm's task, the painting itself on a thread of its own below the game (or narrowed
// to one worker), which takes the prewarm's stop.
void run(const std::function<void()>& paint);
// A caller other than the prewarm asks for the set: no painting of the prewarm starts
// after this, and a child painting apart is ended (this returns once what it finished is
// in the cache folder).
void aTileAsks();
// The caller waits for the build mutex another holds: the prewarm only notes it; a tile
// raises (or widens) a painting below the game, or where the system keeps it idle, stops it.
void buildBusy();
// The prewarm's painting was stopped for a tile that paints instead (on the prewarm's task).
bool handedOver();
// Forgets that a tile asked (wl3SharedResetForTest: as a new process; tests only).
void forgetTileForTest();
}  // namespace setpaint
// Defined by the builder (shared_sets.cpp) for the prewarm: the cache folder ("" for
// none); the file its whole-set memo has ("" for none); whether the set's build has
// started (or it is in the cache folder); and the set made ready without painting (read
// from the cache folder, or made by a tile meanwhile): false where it would have to be
// painted.
fs::path wl3SharedCacheDir();
fs::path wl3SetMemoFile(const fs::path& dir);
bool wl3SetStarted();
void wl3SetInCache();
bool wl3SetReadyWithoutPainting();
}  // namespace ov::tile
