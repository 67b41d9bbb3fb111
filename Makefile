# Thin wrapper around the CMake presets. `make demo` and `make test` do all
# the set-up a fresh Debian machine needs (tools/deps).
.PHONY: all build test asan-test demo bench clean

# What the demo runs; built without the test libraries.
DEMO_TARGETS = travox doscmd corv_install

all: build

build:
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default

# Configured again each time, so that test libraries installed since the
# first configuration are found.
test:
	tools/deps test
	cmake --preset default >/dev/null
	cmake --build --preset default
	ctest --preset default

asan-test:
	tools/deps test
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

demo:
	tools/deps demo
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default --target $(DEMO_TARGETS)
	tools/demo.sh

bench:
	tools/deps test
	cmake --preset default >/dev/null
	cmake --build --preset default
	bench/run.sh

clean:
	rm -rf build build-asan
