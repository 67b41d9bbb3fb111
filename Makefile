# Thin wrapper around the CMake presets. `make demo` and `make test` do all
# the set-up a fresh Debian machine needs (tools/deps).
.PHONY: all build test asan-test dist demo demo-travox bench package clean

# The programs; the demo and the package need nothing else, so they are
# built without the test libraries.
PROGRAMS = travox doscmd corv_install corv-mkdist corv-sfx
DEMO_TARGETS = $(PROGRAMS)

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

# The sample distribution in build/dist (dist/sample, built by corv-mkdist).
dist:
	tools/deps demo
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default --target dist

# The sample distribution installed in a sandbox under build/demo.
demo:
	tools/deps demo
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default --target $(DEMO_TARGETS) dist
	tools/demo.sh

# travox alone on a sample tree under build/demo-travox.
demo-travox:
	tools/deps demo
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default --target travox
	tools/demo-travox.sh

bench:
	tools/deps test
	cmake --preset default >/dev/null
	cmake --build --preset default
	bench/run.sh

# A Debian package of the programs, build/corvaline-tools_VERSION_ARCH.deb.
package:
	tools/deps package
	@test -f build/build.ninja || cmake --preset default
	cmake --build --preset default --target $(PROGRAMS)
	cd build && cpack

clean:
	rm -rf build build-asan
