#include "app/Tovel.h"

int main(int argc, char** argv) { return tovelMain(argc, argv); }
