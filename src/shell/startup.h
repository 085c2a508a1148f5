// The program's entry: start mode, single-instance handover, start sequence.
#pragma once
namespace ov::shell {
int vornMain(int argc, char** argv);
}
