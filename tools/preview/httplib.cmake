# cpp-httplib, for the editor's server: zoz7::httplib.
#
# Debian's cpp-httplib is a header of declarations and a shared library
# built with OpenSSL, zlib and Brotli; its pkg-config file gives the macros
# that the header must be read with to match that library.
#
# ThreadSanitizer sees only the code it instruments. Through Debian's
# library it reports races on the function-local statics that one of the
# server's threads initialises and another reads without a fence it can
# see, so the ThreadSanitizer build (ZOZ7_SANITIZE=thread) reads the same
# version from Debian's source instead: the orig tarball with Debian's
# patches, pinned by their SHA-256, used as the single header it is, with
# the one macro Debian builds it with. The server needs none of the TLS or
# compression the shared library has. The download stays in the build
# folder (_deps).
if(NOT ZOZ7_SANITIZE MATCHES "thread")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(zoz7::httplib ALIAS PkgConfig::HTTPLIB)
  return()
endif()

include(FetchContent)
set(debian_pool http://deb.debian.org/debian/pool/main/c/cpp-httplib)
FetchContent_Declare(httplib_debian
  URL ${debian_pool}/cpp-httplib_0.11.4+ds-1+deb12u1.debian.tar.xz
  URL_HASH SHA256=a0adf8a38610806f6d94ba69839438635e5e6580775e28ff31d6a081e34f1484
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
FetchContent_Populate(httplib_debian)
file(STRINGS ${httplib_debian_SOURCE_DIR}/patches/series httplib_patches REGEX "^[^#]")
# The patch step runs again on the patched tree whenever its command
# changes (a patch added to the series, the orig tarball the same), so a
# patch that is in already (it comes out cleanly) is left as it is.
set(apply_patches)
foreach(patch IN LISTS httplib_patches)
  set(file ${httplib_debian_SOURCE_DIR}/patches/${patch})
  list(APPEND apply_patches COMMAND sh -c
       "patch -p1 -R -f -s --dry-run -i '${file}' >/dev/null || patch -p1 --forward --quiet -i '${file}'")
endforeach()
FetchContent_Declare(httplib_source
  URL ${debian_pool}/cpp-httplib_0.11.4+ds.orig.tar.xz
  URL_HASH SHA256=8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE
  PATCH_COMMAND ${apply_patches})
# Only the header: its own CMake project would install and test itself.
FetchContent_Populate(httplib_source)

add_library(zoz7_httplib INTERFACE)
add_library(zoz7::httplib ALIAS zoz7_httplib)
# Its header is someone else's: our warnings stop at it.
target_include_directories(zoz7_httplib SYSTEM INTERFACE ${httplib_source_SOURCE_DIR})
target_compile_definitions(zoz7_httplib INTERFACE CPPHTTPLIB_USE_POLL)
target_link_libraries(zoz7_httplib INTERFACE Threads::Threads)
