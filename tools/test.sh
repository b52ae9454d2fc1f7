#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and end-to-end tests through CTest, a soak of the game at both colour
# depths (fails on any growth or a block left at shut-down), the install with
# the examples built against it, then each fuzzer briefly on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESRA_BUILD_TESTS=ON -DTESRA_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)")
for depth in 16 32; do
  build/tools/soak/nebula-soak --frames 3000 --depth "$depth" --check
done
# ---- install and examples -------------------------------------------------
# The engine installed into temporary prefixes (the static build above, then a
# shared one in build-shared), the examples built against the installed copy
# with find_package and pkg-config, and run in a virtual X server.
bash tools/check-install.sh build
# ---- end of install and examples -------------------------------------------
if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESRA_BUILD_TESTS=OFF -DTESRA_BUILD_FUZZ=ON
  cmake --build build-fuzz
  bash fuzz/smoke.sh build-fuzz
fi
