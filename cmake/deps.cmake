# Every third-party library, as imported targets. Their headers are SYSTEM so
# our -Wall -Wextra stays about our own code.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED COMPONENTS iostreams)

set(OV_PKG_MODULES
  libxml-2.0 libxslt libexslt gumbo libcurl libpsl sqlite3 freetype2
  fontconfig icu-uc icu-i18n glew gl egl x11 xext xrandr xcursor libjpeg libpng libwebp
  libwebpdemux libexif libmspack libcrypto++ protobuf zlib libpcre2-8
  gdk-pixbuf-2.0 libraw_r exiv2)
pkg_check_modules(OVDEPS REQUIRED IMPORTED_TARGET ${OV_PKG_MODULES})
find_library(GIF_LIBRARY gif REQUIRED)

add_library(ov_deps INTERFACE)
target_link_libraries(ov_deps INTERFACE
  PkgConfig::OVDEPS ${GIF_LIBRARY} Boost::headers Boost::iostreams
  Threads::Threads ${CMAKE_DL_LIBS})
get_target_property(_ov_dep_includes PkgConfig::OVDEPS INTERFACE_INCLUDE_DIRECTORIES)
if(_ov_dep_includes)
  target_include_directories(ov_deps SYSTEM INTERFACE ${_ov_dep_includes})
endif()

# Duktape is built here from the amalgamated source that duktape-dev ships:
# page script needs the execution time-out check, which the packaged shared
# library is built without. Only platform/browser includes its header.
set(OV_DUKTAPE_DIR ${CMAKE_BINARY_DIR}/duktape)
configure_file(/usr/share/duktape/duktape.h ${OV_DUKTAPE_DIR}/duktape.h COPYONLY)
include(${CMAKE_SOURCE_DIR}/platform/browser/duk_native_checks.cmake)
configure_file(${CMAKE_SOURCE_DIR}/platform/browser/duk_overrides.h.in
  ${OV_DUKTAPE_DIR}/duk_overrides.h COPYONLY)
file(READ /usr/share/duktape/duk_config.h OV_DUK_CONFIG)
string(REPLACE "/* __OVERRIDE_DEFINES__ */" "#include \"duk_overrides.h\""
  OV_DUK_CONFIG "${OV_DUK_CONFIG}")
file(CONFIGURE OUTPUT ${OV_DUKTAPE_DIR}/duk_config.h CONTENT "${OV_DUK_CONFIG}" @ONLY)
set_source_files_properties(${OV_DUKTAPE_DIR}/duktape.c PROPERTIES LANGUAGE CXX)
add_library(ov_duktape STATIC ${OV_DUKTAPE_DIR}/duktape.c)
target_include_directories(ov_duktape SYSTEM PUBLIC ${OV_DUKTAPE_DIR})
# Third-party code: no warnings, and no sanitizers inside the interpreter.
target_compile_options(ov_duktape PRIVATE -w -fno-sanitize=all)
target_link_libraries(ov_duktape PUBLIC m)

find_program(PROTOC protoc REQUIRED)

# Tests and benchmarks. XTest synthesises input on the tests' X servers.
find_package(GTest REQUIRED)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
find_package(benchmark REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
