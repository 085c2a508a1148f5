#include "shell/startup.h"
int main(int argc, char** argv) { return ov::shell::vornMain(argc, argv); }
