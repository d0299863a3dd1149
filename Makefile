# Set-up and entry points. On a fresh Debian machine, as root, every target
# installs the packages it needs first; as another user it names them and
# stops.

SHELL := /bin/bash

# Packages each kind of job needs.
BUILD_PACKAGES := cmake ninja-build g++ make googletest nlohmann-json3-dev libpng-dev

.PHONY: help deps test test-native clean

help:
	@echo "make test         install what is missing, build, and run every test"
	@echo "make test-native  the same with CXXFLAGS=\"-O3 -march=native\" (results must not change)"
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

test: deps
	cmake --preset default
	cmake --build --preset default
	ctest --preset default

test-native: deps
	cmake --preset native
	cmake --build --preset native
	ctest --preset native

clean:
	rm -rf build build-*
