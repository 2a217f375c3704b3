#include "app/CommandLineStart.h"

int main(int argc, char** argv) { return vistrel::StartFromCommandLine(argc, argv); }
