# Thin wrapper around the CMake presets. `make demo` and `make test` do all
# the set-up a fresh Debian machine needs (tools/deps).
.PHONY: all build test asan-test dist demo demo-travox bench package fuzz format format-check lint clean

# The programs; the demo and the package need nothing else, so they are
# built without the test libraries.
PROGRAMS = travox doscmd corv_install corv-mkdist corv-sfx
DEMO_TARGETS = $(PROGRAMS)
# The package's bin/travox and bin/doscmd link the shared C++ runtime.
PACKAGE_TARGETS = $(PROGRAMS) travox_shared doscmd_shared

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

# The sample distribution in build/dist (distribution/sample, built by corv-mkdist).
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
	cmake --build --preset default --target $(PACKAGE_TARGETS)
	cd build && cpack

# The libFuzzer targets (clang, preset fuzz), each run for FUZZ_SECONDS on
# its corpus in build-fuzz/corpus, which a few seeds start. libFuzzer's log
# goes to build-fuzz/logs; an input that fails is kept in build-fuzz/findings
# and stops make with the end of its log.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = keydecode_fuzz drives_fuzz names_fuzz mainflow_fuzz archive_fuzz
# Seeds, as printf formats. The main flow's input is the command tail, a NUL
# and the keys; in the tail control characters stand for words (023 is
# C:\SRC\*.TXT, 024 D:\DST, 025 D:\NEW, 026 E:\, 020 /D, 021 /O, 032 C:\SRC\*.*).
FUZZ_SEEDS_mainflow_fuzz = '\023 \024\0y' '\023 \024\0rnew.tx\177\177doc\r' '\020 \032 \024\0 y?a' \
  '\023 \025\0y' '\021 \032 \026' '\032 \024\0\r\rsq' '\032 \024\0dnr\rrA.TXT\ra'
FUZZ_SEEDS_drives_fuzz = 'C=/tmp;D=/tmp,ro,free=100' 'c=.;z=/' 'C=/tmp,free=12k'
FUZZ_SEEDS_names_fuzz = 'readme.txt/README.TXT/.profile/Long File Name.text' 'a.b.c/A.B/x~1/X~1.TXT/caf\303\251' \
  '.corv-part.1-2/readme.txt/.corv-part./.CORV-PART.X'
FUZZ_SEEDS_keydecode_fuzz = '\033[A\033[1;5D\033OP\033\033[17;2~\303\251'
# The archive reader's seeds are made, not written: the archive parts of a
# small distribution that corv-mkdist of the fuzz build makes.
FUZZ_SEEDER_archive_fuzz = distribution/fuzz_seeds.sh build-fuzz/bin/corv-mkdist
# Options of one target: the archive program names every refused entry on
# standard error, no input may make the reader take more than a few MiB at
# once, and the words of tar headers come from a dictionary.
FUZZ_FLAGS_archive_fuzz = -close_fd_mask=2 -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=16384 \
  -dict=distribution/archive_fuzz.dict

# The seeds of target $(1), written when its corpus is new.
define fuzz_seeds
	@test -d build-fuzz/corpus/$(1) || { mkdir -p build-fuzz/corpus/$(1); n=0; \
	  for seed in $(FUZZ_SEEDS_$(1)); do n=$$((n + 1)); printf "$$seed" >build-fuzz/corpus/$(1)/seed$$n; done; \
	  $(if $(FUZZ_SEEDER_$(1)),$(FUZZ_SEEDER_$(1)) build-fuzz/corpus/$(1) || { rm -rf build-fuzz/corpus/$(1); exit 1; };) }

endef

fuzz:
	tools/deps fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@mkdir -p build-fuzz/logs build-fuzz/findings
	$(foreach t,$(FUZZ_TARGETS),$(call fuzz_seeds,$(t)))
	@$(foreach t,$(FUZZ_TARGETS),flags_$(t)='$(FUZZ_FLAGS_$(t))';) \
	for t in $(FUZZ_TARGETS); do \
	  log=build-fuzz/logs/$$t.log; eval "flags=\$$flags_$$t"; \
	  if ! build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 $$flags \
	       -artifact_prefix=build-fuzz/findings/$$t- build-fuzz/corpus/$$t >$$log 2>&1; then \
	    tail -n 40 $$log; echo "fuzz: $$t failed on an input kept in build-fuzz/findings"; exit 1; \
	  fi; \
	  echo "fuzz: $$t ran $$(sed -n 's/^stat::number_of_executed_units: *//p' $$log) inputs" \
	       "in $(FUZZ_SECONDS) s, nothing found; corpus of $$(ls build-fuzz/corpus/$$t | wc -l)"; \
	done

# The one layout of .clang-format, over every C++ file of the tree.
FORMATTED = git ls-files -z '*.cpp' '*.h'

format:
	tools/deps format
	$(FORMATTED) | xargs -0 clang-format -i

format-check:
	tools/deps format
	@$(FORMATTED) | xargs -0 clang-format --dry-run --Werror || \
	  { echo "format: the files above are not formatted; make format formats them"; exit 1; }

# clang-tidy with the checks of .clang-tidy over the build's compilation
# database; any finding fails.
lint:
	tools/deps lint
	cmake --preset default >/dev/null
	cmake --build --preset default
	tools/lint build

clean:
	rm -rf build build-asan build-fuzz
