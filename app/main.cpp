// The vesk executable: everything happens in runEntry.
#include "app/entry.h"

int main(int argc, char** argv) { return vesk::runEntry(argc, argv); }
