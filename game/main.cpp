// NEBULA FRAY: the process entry. There is no command line; the game runs in
// the folder that holds pics/.
#include "game/game_loop.h"

int main() { return RunGame(); }
