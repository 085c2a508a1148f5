/*
 * Passes the command line to vornMain, whose result becomes the exit code.
 */
#include "app/startup.h"
int main(int argc, char** argv) { return ov::app::vornMain(argc, argv); }
