#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in the repository
# folder, which holds pics/ and sounds/. Log.txt is written there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target nebula-fray
exec ./build/nebula-fray
