#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and end-to-end tests through CTest and a soak of the game at both colour
# depths (fails on any growth or a block left at shut-down); the install with
# the examples built against it; the same test program built with clang's
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests that use threads
# under ThreadSanitizer; then each fuzzer briefly on its seeds. Each stage
# prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"

stage_start=0
begin_stage() {
  stage_start=$SECONDS
  echo "== $1"
}
end_stage() {
  echo "== $1: $((SECONDS - stage_start)) s"
}

bash tools/install-deps.sh

begin_stage "build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESRA_BUILD_TESTS=ON -DTESRA_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)")
end_stage "build and tests"

begin_stage "soak"
for depth in 16 32; do
  build/tools/soak/nebula-soak --frames 3000 --depth "$depth" --check
done
# On the render device with a driver reset at every 300th present: the game
# has to go on playing through each restore. Each restore writes its own log
# lines, so the log grows by design and the growth check stays off here;
# the run fails when the frame loop ends or the device is not made again.
build/tools/soak/nebula-soak --frames 3000 --renderer hardware --lose-at-present-every 300
end_stage "soak"

# ---- install and examples -------------------------------------------------
# The engine installed into temporary prefixes (the static build above, then a
# shared one in build-shared), the examples built against the installed copy
# with find_package and pkg-config, and run in a virtual X server.
begin_stage "install and examples"
bash tools/check-install.sh build
end_stage "install and examples"
# ---- end of install and examples -------------------------------------------

# Every finding stops the test that made it (-fno-sanitize-recover=all), and
# a leak fails the test at its exit. Only system libraries' own caches are
# suppressed (tools/sanitizers/leaks.supp), never engine code.
# intercept_tls_get_addr=0: the runtime's own record of dynamic TLS (built by
# intercepting __tls_get_addr) can hold a garbage range once Mesa's driver
# has made its TLS, and the leak check's scan then crashes in its tracer
# ("Tracer caught signal 11") after a hardware test passed. Without that
# record a block held only in dynamic TLS would be reported as a leak, so
# this can add reports but hides none.
begin_stage "AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESRA_BUILD_TESTS=ON -DTESRA_SANITIZE=address,undefined
cmake --build build-asan
(cd build-asan &&
  ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$here/tools/sanitizers/leaks.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure --no-tests=error -j "$(nproc)")
end_stage "AddressSanitizer and UndefinedBehaviorSanitizer"

# The tests of the parts that run threads: the file access thread (plain
# files, asynchronous archive reads), the API lock, the font service and its
# code-page tables, and the message queue fed from other threads. They run
# on the software renderer: Mesa's llvmpipe has threads of its own whose exit
# handlers ThreadSanitizer reports, and none of these tests is about the GL
# device (the AddressSanitizer stage runs the device tests).
begin_stage "ThreadSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESRA_BUILD_TESTS=ON -DTESRA_SANITIZE=thread \
  -DTESRA_TEST_SOURCE_FILTER='/(plain_file|archive_bad_input|api_lock|font|code_page|main_window|keyboard|graphics_lifecycle|row_bands)_test\.cpp$'
cmake --build build-tsan --target tesra_tests
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" TESRA_RENDERER=software \
  ctest --output-on-failure --no-tests=error -j "$(nproc)")
end_stage "ThreadSanitizer"

if [ -f fuzz/CMakeLists.txt ]; then
  begin_stage "fuzz smoke"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESRA_BUILD_TESTS=OFF -DTESRA_BUILD_FUZZ=ON
  cmake --build build-fuzz
  bash fuzz/smoke.sh build-fuzz
  end_stage "fuzz smoke"
fi
