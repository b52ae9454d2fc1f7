#include "game/control.h"

CControl* pControl = nullptr;

CControl::CControl() = default;
CControl::~CControl() = default;

// The scene (title, play and result states, both machines) is not built yet;
// a frame draws nothing.
void CControl::Frame() {}
