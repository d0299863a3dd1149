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

# Google Benchmark, for `make bench`.
BENCH_PACKAGES := libbenchmark-dev

# The editor's browser test: Debian's chromium, driven by playwright-core
# from npm (tests/browser/package-lock.json), which downloads no browser.
BROWSER_PACKAGES := chromium nodejs

# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: help deps preview test test-native clean deps-windows test-windows deps-msvc test-msvc \
	test-package test-asan test-tsan deps-fuzz fuzz deps-bench bench deps-browser test-browser

help:
	@echo "make preview      install what is missing, build zoz7-preview, render preview.png"
	@echo "make test         install what is missing, build, and run every test"
	@echo "make test-browser the zoz7-preview --serve editor in chromium (playwright-core from npm);"
	@echo "                  writes build/editor.png and prints how long a change takes to show"
	@echo "make test-native  the same with CXXFLAGS=\"-O3 -march=native\" (results must not change)"
	@echo "make test-windows cross-build the 32-bit Windows DLLs and tests, run them under wine"
	@echo "make test-msvc    the same in the Microsoft C++ ABI (clang-14, lld-link), checked against"
	@echo "                  this machine's own build, with the Universal C runtime and with msvcrt.dll"
	@echo "make test-package install the library, build the example against it, run it (Linux, Windows,"
	@echo "                  Microsoft C++ ABI)"
	@echo "make test-asan    every test under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "make test-tsan    the concurrency tests under ThreadSanitizer"
	@echo "make fuzz         build the fuzz targets and run each for FUZZ_SECONDS (default 60)"
	@echo "make bench        build in release mode, time shade against its floor, print the ratios"
	@echo "make bench-windows the same for 32-bit Windows (mingw-w64 release build) under wine"
	@echo "make clean        remove the build folders"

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
	cmake --preset default
	cmake --build --preset default --target zoz7-preview
	build/bin/zoz7-preview -o preview.png

test: deps
	cmake --preset default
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
	cmake --preset default
	cmake --build --preset default --target zoz7-preview
	cd tests/browser && npm ci --no-audit --no-fund
	node tests/browser/editor_test.mjs build/bin/zoz7-preview build/editor.png

test-native: deps
	cmake --preset native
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

# The Windows zoz7-shade is compared with the Linux one, line for line.
test-windows: deps-windows
	cmake --preset default
	cmake --build --preset default --target zoz7-shade
	cmake --preset windows -DZOZ7_LINUX_SHADE=$(CURDIR)/build/bin/zoz7-shade
	cmake --build --preset windows
	ctest --preset windows

deps-msvc: deps-windows
	$(call require,$(MSVC_PACKAGES))

# The shading test compares with this machine's own build: its zoz7-shade and
# sample generator are built first, and the msvc preset is given their paths.
# Both C runtimes a host may link: the Universal C runtime (msvc) and
# msvcrt.dll (msvc-msvcrt), each with the whole suite.
test-msvc: deps-msvc
	cmake --preset default
	cmake --build --preset default --target zoz7-shade zoz7_msvc_samples
	cmake --preset msvc
	cmake --build --preset msvc
	ctest --preset msvc
	cmake --preset msvc-msvcrt
	cmake --build --preset msvc-msvcrt
	ctest --preset msvc-msvcrt

# Each build installs into its consumer folder and builds examples/consumer
# on it: Linux, Windows (mingw-w64) and the Microsoft C++ ABI with either C
# runtime.
test-package: deps-msvc
	cmake --preset package
	cmake --build --preset package
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package -DZOZ7_WORK_DIR=$(CURDIR)/build-package/consumer \
	  -P tests/package/consume.cmake
	cmake --preset package-windows
	cmake --build --preset package-windows
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-windows \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-windows/consumer -P tests/package/consume.cmake
	cmake --preset package-msvc
	cmake --build --preset package-msvc
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-msvc \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-msvc/consumer -P tests/package/consume.cmake
	cmake --preset package-msvc-msvcrt
	cmake --build --preset package-msvc-msvcrt
	cmake -DZOZ7_BUILD_DIR=$(CURDIR)/build-package-msvc-msvcrt \
	  -DZOZ7_WORK_DIR=$(CURDIR)/build-package-msvc-msvcrt/consumer -P tests/package/consume.cmake

# The package consumer test is left out: it builds a program outside this
# configure, without the sanitizers, which cannot load the sanitized library.
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

deps-fuzz: deps
	$(call require,$(FUZZ_PACKAGES))

fuzz: deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run $(FUZZ_SECONDS)

deps-bench: deps
	$(call require,$(BENCH_PACKAGES))

# Every benchmark runs five times, interleaved, and the report takes the
# fastest of each: other work on the machine only ever adds time.
bench: deps-bench
	cmake --preset release
	cmake --build --preset release
	@echo "running the benchmarks (a minute or two; all of their output is in build-release/bench.txt)"
	build-release/bin/zoz7_bench --benchmark_repetitions=5 --benchmark_min_time=0.1 \
	  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
	  --benchmark_out=build-release/bench.json --benchmark_out_format=json > build-release/bench.txt 2>&1
	build-release/bin/zoz7_bench_report build-release/bench.json

# The same for the shipped target: the 32-bit Windows release build, run
# under wine, where pow is the C runtime DLL's. Google Benchmark is built
# from its source release, downloaded into build-release-windows/_deps and
# checked against its SHA-256 (bench/CMakeLists.txt); the report that reads
# the results is the Linux release build's.
.PHONY: bench-windows
bench-windows: deps-windows deps-bench
	cmake --preset release
	cmake --build --preset release --target zoz7_bench_report
	cmake --preset release-windows
	cmake --build --preset release-windows
	@echo "running the benchmarks under wine (a minute or two; all of their output is in build-release-windows/bench.txt)"
	build-release-windows/wine-run build-release-windows/bin/zoz7_bench.exe --benchmark_repetitions=5 \
	  --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true \
	  --benchmark_report_aggregates_only=true --benchmark_out=build-release-windows/bench.json \
	  --benchmark_out_format=json > build-release-windows/bench.txt 2>&1
	build-release/bin/zoz7_bench_report build-release-windows/bench.json

clean:
	rm -rf build build-*
