// The start-up benchmark's peer: a program that returns at once, linked with the
// program's link line (its libraries and link options). Starting it costs what
// loading and relocating those libraries and running their initialisers costs, the
// floor under the program's own start.
int main() { return 0; }
