# Thin wrapper around the CMake presets.
.PHONY: all build test asan-test demo bench clean

all: build

build:
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default

asan-test:
	@test -f build-asan/build.ninja || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

demo: build
	tools/demo.sh

bench: build
	bench/run.sh

clean:
	rm -rf build build-asan
