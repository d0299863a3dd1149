# Set-up and entry points. On a fresh Debian machine, as root, every target
# installs the packages it needs first; as another user it names them and
# stops.

SHELL := /bin/bash

# Packages each kind of job needs.
BUILD_PACKAGES := cmake ninja-build g++ make googletest nlohmann-json3-dev libpng-dev pkgconf \
	libfreetype-dev fonts-dejavu-core libcpp-httplib-dev libtinyobjloader-dev libembree-dev
# The 32-bit Windows cross build and wine to run it (wine32 is an i386 package).
WINDOWS_PACKAGES := g++-mingw-w64-i686-posix wine wine32:i386
# The Microsoft C++ ABI cross build: clang for the target, lld-link, and
# llvm's dlltool, readobj and objdump.
MSVC_PACKAGES := clang-14 lld-14 llvm-14
# libFuzzer and its sanitizers come with clang's runtime libraries; GCC's
# sanitizers come with g++ itself.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev

# One clang-format for the layout of every C++ and JavaScript file: `make
# format-check`, `make format`.
FORMAT_PACKAGES := clang-format-14

# Google Benchmark, for `make bench`.
BENCH_PACKAGES := libbenchmark-dev

# The editor's browser test: Debian's chromium, driven by playwright-core
# from npm (tests/browser/package-lock.json), which downloads no browser.
BROWSER_PACKAGES := chromium nodejs

# Warnings as errors (cmake/Warnings.cmake): ON in CI (.ci/run), where the
# compilers are Debian's own; OFF by default, so that a user's newer
# compiler, with warnings of its own, still builds. Every configure below
# is given it, so that it changes an existing build folder too.
ZOZ7_WERROR ?= OFF
CONFIGURE = cmake -DZOZ7_WERROR=$(ZOZ7_WERROR) --preset

# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: help deps preview test test-native clean deps-windows test-windows deps-msvc test-msvc check-data \
	test-package test-asan test-tsan deps-fuzz fuzz deps-bench bench deps-browser test-browser \
	deps-format format-check format

help:
	@echo "make preview      install what is missing, build zoz7-preview, render preview.png"
	@echo "make test         install what is missing, build, and run every test"
	@echo "make test-browser the zoz7-preview --serve editor in chromium (playwright-core from npm);"
	@echo "                  writes build/editor.png and prints how long a change takes to show"
	@echo "make test-native  the same with CXXFLAGS=\"-O3 -march=native\" (results must not change)"
	@echo "make test-windows cross-build the 32-bit Windows DLLs and tests, run them under wine"
	@echo "make test-msvc    the same in the Microsoft C++ ABI (clang-14, lld-link), checked against"
	@echo "                  this machine's own build, with the Universal C runtime and with msvcrt.dll,"
	@echo "                  then zoz7.dll alone at -O0"
	@echo "make check-data   make zoz7-check's data with this machine's build (build/check/zoz7-check.data),"
	@echo "                  which the Windows builds carry and install"
	@echo "make test-package install the library, build the example against it, run it (Linux, Windows,"
	@echo "                  Microsoft C++ ABI)"
	@echo "make test-asan    every test under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "make test-tsan    the concurrency tests under ThreadSanitizer"
	@echo "make fuzz         build the fuzz targets and run each for FUZZ_SECONDS (default 60)"
	@echo "make bench        build in release mode, time shade against its floor, print the ratios"
	@echo "make bench-windows the same for 32-bit Windows (mingw-w64 release build) under wine"
	@echo "make bench-smoke  both benchmark builds, run for a moment, read by the report (the"
	@echo "                  chain works; no timing is checked)"
	@echo "make format-check name every C++ and JavaScript file that differs from .clang-format"
	@echo "make format       rewrite those files as clang-format-14 lays them out"
	@echo "make clean        remove the build folders"
	@echo
	@echo "ZOZ7_WERROR=ON (as CI runs them) makes every build's warnings errors, e.g."
	@echo "  make test ZOZ7_WERROR=ON"

# $(call require,<packages>): install what is missing, or name it and stop.
define require
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "missing packages:$$missing"; \
	    echo "install them with: sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call require,$(BUILD_PACKAGES))

preview: deps
	$(CONFIGURE) default
	cmake --build --preset default --target zoz7-preview
	build/bin/zoz7-preview -o preview.png

test: deps
	$(CONFIGURE) default
	cmake --build --preset default
	ctest --preset default

# nodejs may come from elsewhere than Debian with npm in it; Debian's own
# nodejs has npm apart.
deps-browser: deps
	$(call require,$(BROWSER_PACKAGES))
	@if ! command -v npm >/dev/null; then $(MAKE) --no-print-directory deps-npm; fi
	@node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' || \
	  { echo "playwright-core needs Node.js 18 or later; this is $$(node --version)"; exit 1; }

.PHONY: deps-npm
deps-npm:
	$(call require,npm)

test-browser: deps-browser
	$(CONFIGURE) default
	cmake --build --preset default --target zoz7-preview
	cd tests/browser && npm ci --no-audit --no-fund
	node tests/browser/editor_test.mjs build/bin/zoz7-preview build/editor.png

test-native: deps
	$(CONFIGURE) native
	cmake --build --preset native
	ctest --preset native

# apt knows wine32 only once the i386 architecture is added.
deps-windows: deps
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "adding the i386 architecture"; dpkg --add-architecture i386; \
	  else \
	    echo "wine32 needs the i386 architecture: sudo dpkg --add-architecture i386"; exit 1; \
	  fi; \
	fi
	$(call require,$(WINDOWS_PACKAGES))

# zoz7-check's data: the samples and what this machine's build shades of
# them, made here and never edited by hand. The Windows builds (presets
# windows, msvc and their package presets) carry and install it.
check-data: deps
	$(CONFIGURE) default
	cmake --build --preset default --target zoz7-check-data
	mkdir -p build/check
	build/bin/zoz7-check-data build/check/zoz7-check.data

# The Windows zoz7-shade is compared with the Linux one, line for line.
test-windows: deps-windows check-data
	$(CONFIGURE) default
	cmake --build --preset default --target zoz7-shade
	$(CONFIGURE) windows -DZOZ7_LINUX_SHADE=$(CURDIR)/build/bin/zoz7-shade
	cmake --build --preset windows
	ctest --preset windows

deps-msvc: deps-windows
	$(call require,$(MSVC_PACKAGES))

# The shading test compares with this machine's own build: its zoz7-shade and
# sample generator are built first, and the msvc preset is given their paths.
# Both C runtimes a host may link: the Universal C runtime (msvc) and
# msvcrt.dll (msvc-msvcrt), each with the whole suite.
# Then zoz7.dll alone at -O0 (msvc-debug), where no inline member of a host
# class is inlined away: its tables must still be the interface.
test-msvc: deps-msvc check-data
	$(CONFIGURE) default
	cmake --build --preset default --target zoz7-shade zoz7_msvc_samples
	$(CONFIGURE) msvc
	cmake --build --preset msvc
	ctest --preset msvc
	$(CONFIGURE) msvc-msvcrt
	cmake --build --preset msvc-msvcrt
	ctest --preset msvc-msvcrt
	$(CONFIGURE) msvc-debug
	cmake --build --preset msvc-debug
	ctest --preset msvc-debug

# Each build installs into its consumer folder and builds examples/consumer
# on it: Linux, Windows (mingw-w64) and the Microsoft C++ ABI with either C
# runtime.
test-package: deps-msvc check-data
	$(CONFIGURE) package
	cmake --build --preset package
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package -DZOZ7_WORK_DIR=$(CURDIR)/build-package/consumer \
	  -P tests/package/consume.cmake
	$(CONFIGURE) package-windows
	cmake --build --preset package-windows
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-windows \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-windows/consumer -P tests/package/consume.cmake
	$(CONFIGURE) package-msvc
	cmake --build --preset package-msvc
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-msvc \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-msvc/consumer -P tests/package/consume.cmake
	$(CONFIGURE) package-msvc-msvcrt
	cmake --build --preset package-msvc-msvcrt
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-msvc-msvcrt \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-msvc-msvcrt/consumer -P tests/package/consume.cmake

# The package consumer test is left out: it builds a program outside this
# configure, without the sanitizers, which cannot load the sanitized library.
test-asan: deps
	$(CONFIGURE) asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan: deps
	$(CONFIGURE) tsan
	cmake --build --preset tsan
	ctest --preset tsan

deps-fuzz: deps
	$(call require,$(FUZZ_PACKAGES))

fuzz: deps-fuzz
	$(CONFIGURE) fuzz
	cmake --build --preset fuzz
	fuzz/run $(FUZZ_SECONDS)

deps-bench: deps
	$(call require,$(BENCH_PACKAGES))

# How the benchmarks run: in three processes one after another, since a
# process can run at one cost of a shade throughout (under wine, paired at
# 4 lights, 1.19 in one process and 1.32 in the next), and in each every
# benchmark four times, the repetitions of all of them interleaved at
# random, so that a spell of other work on the machine meets few of one
# benchmark's. The report reads the processes as one run: of a time the
# fastest repetition, of a shade/floor pair the repetitions at the fastest
# one's speed (README, Performance). Every process's results stay in
# <build folder>/bench-N.json, its console output in bench-N.txt.
BENCH_PROCESSES := 1 2 3
BENCH_RUN := --benchmark_repetitions=4 --benchmark_min_time=0.05
# The smoke run checks that the chain works, never a speed: the benchmark
# builds, runs every kind of benchmark briefly, twice (so that there are
# aggregates, as in a full run), in two processes (so that the report reads
# several), and the report reads all they write. The preview on one thread
# and the largest inputs take seconds even so, and leave the account's form
# as it is; they are left out.
BENCH_SMOKE_PROCESSES := 1 2
BENCH_SMOKE := --benchmark_repetitions=2 --benchmark_min_time=0.001 \
	'--benchmark_filter=-/1000000?/|/default/1024x1024/1/'

# $(call run-bench,<program and how it runs>,<build folder>,<output name>,<flags>,<processes>):
# the benchmark run once for each of <processes>, N, its output into
# <build folder>/<output name>-N.json and .txt, then the report on them all;
# a benchmark that fails shows the end of its output.
define run-bench
	@for p in $(5); do \
	  echo "process $$p of $(words $(5))"; \
	  $(1) $(4) --benchmark_enable_random_interleaving=true \
	    --benchmark_out=$(2)/$(3)-$$p.json --benchmark_out_format=json > $(2)/$(3)-$$p.txt 2>&1 || \
	    { tail -n 20 $(2)/$(3)-$$p.txt; echo "zoz7_bench failed: all of its output is in $(2)/$(3)-$$p.txt"; exit 1; }; \
	done
	build-release/bin/zoz7_bench_report $(foreach p,$(5),$(2)/$(3)-$(p).json)
endef

bench: deps-bench
	$(CONFIGURE) release
	cmake --build --preset release
	@echo "running the benchmarks (about four minutes; all of their output is in build-release/bench-N.txt)"
	$(call run-bench,build-release/bin/zoz7_bench,build-release,bench,$(BENCH_RUN),$(BENCH_PROCESSES))

# The same for the shipped target: the 32-bit Windows release build, run
# under wine, where pow is the C runtime DLL's. Google Benchmark is built
# from Debian's source of the version it ships for Linux, downloaded into
# build-release-windows/_deps and checked against its SHA-256
# (bench/CMakeLists.txt); the report that reads the results is the Linux
# release build's.
.PHONY: bench-windows bench-smoke
bench-windows: deps-windows deps-bench
	$(CONFIGURE) release
	cmake --build --preset release --target zoz7_bench_report
	$(CONFIGURE) release-windows
	cmake --build --preset release-windows
	@echo "running the benchmarks under wine (a few minutes; all of their output is in build-release-windows/bench-N.txt)"
	$(call run-bench,build-release-windows/wine-run build-release-windows/bin/zoz7_bench.exe,build-release-windows,bench,$(BENCH_RUN),$(BENCH_PROCESSES))

# Both benchmark builds, each run for a moment and read by the report, which
# fails when it cannot read what the benchmark wrote: for CI. The outputs are
# bench-smoke-N.json and .txt beside each build's bench-N.json.
bench-smoke: deps-windows deps-bench
	$(CONFIGURE) release
	cmake --build --preset release
	$(call run-bench,build-release/bin/zoz7_bench,build-release,bench-smoke,$(BENCH_SMOKE),$(BENCH_SMOKE_PROCESSES))
	$(CONFIGURE) release-windows
	cmake --build --preset release-windows
	$(call run-bench,build-release-windows/wine-run build-release-windows/bin/zoz7_bench.exe,build-release-windows,bench-smoke,$(BENCH_SMOKE),$(BENCH_SMOKE_PROCESSES))

deps-format:
	$(call require,$(FORMAT_PACKAGES))

format-check: deps-format
	.ci/format --check

format: deps-format
	.ci/format

clean:
	rm -rf build build-*
