# Every third-party library, as imported targets. Their headers are SYSTEM so
# our -Wall -Wextra stays about our own code.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED COMPONENTS iostreams)

set(OV_PKG_MODULES
  libxml-2.0 libxslt libexslt gumbo duktape libcurl libpsl sqlite3 freetype2
  fontconfig icu-uc icu-i18n glew gl x11 libjpeg libpng libwebp libexif
  libmspack libcrypto++ protobuf zlib)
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

find_program(PROTOC protoc REQUIRED)

# Tests and benchmarks.
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
