#include "app/Program.h"

int main(int argc, char** argv) { return vistrel::RunProgram(argc, argv); }
