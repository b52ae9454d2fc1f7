# What `cmake --install` puts under the prefix:
#   lib/libtesra.a (or libtesra.so.<version> with its soname links)
#   include/tesra/tesra.h          games write #include <tesra.h>
#   lib/cmake/Tesra/               find_package(Tesra) gives Tesra::tesra
#   lib/pkgconfig/tesra.pc         pkg-config --cflags --libs tesra
#   bin/nebula-fray, bin/qpkpack   the game and the archive packer
#   share/nebula-fray/pics/        the game's pictures (game/main.cpp finds them)
#   share/nebula-fray/sounds/      the game's sounds, beside its pictures
# The outside libraries the engine's layers link are read from
# TESRA_ENGINE_LIBRARIES, so a library added to a layer reaches the package
# and tesra.pc without changes here.
include(CMakePackageConfigHelpers)

add_library(Tesra::tesra ALIAS tesra)
set_target_properties(tesra PROPERTIES EXPORT_NAME tesra)

# pkg-config modules of the targets CMake's own find modules make.
set(TESRA_PKGCONFIG_MODULE_PNG::PNG libpng)
set(TESRA_PKGCONFIG_MODULE_JPEG::JPEG libjpeg)
set(TESRA_PKGCONFIG_MODULE_Freetype::Freetype freetype2)
set(TESRA_PKGCONFIG_MODULE_ZLIB::ZLIB zlib)
set(TESRA_PKGCONFIG_MODULE_SDL2::SDL2 sdl2)
set(TESRA_PKGCONFIG_MODULE_OpenGL::EGL egl)
set(TESRA_PKGCONFIG_MODULE_OpenGL::GL gl)
set(TESRA_PKGCONFIG_MODULE_OpenGL::OpenGL opengl)

# Turns the layers' outside libraries into what a user of a static libtesra
# needs: pkg-config modules and link flags for tesra.pc, and the calls that
# recreate the imported targets for the CMake package.
set(TESRA_PC_MODULES)
set(TESRA_PC_FLAGS)
set(TESRA_CONFIG_FIND_PACKAGES)
set(TESRA_CONFIG_PKG_MODULES "")
foreach(item IN LISTS TESRA_ENGINE_LIBRARIES)
  if(item MATCHES "^PkgConfig::(.+)$")
    set(prefix ${CMAKE_MATCH_1})
    if(NOT ${prefix}_MODULE_NAME)
      message(FATAL_ERROR "${item}: made by pkg_check_modules with more than one module; "
                          "give each module a prefix of its own")
    endif()
    list(APPEND TESRA_PC_MODULES ${${prefix}_MODULE_NAME})
    list(APPEND TESRA_CONFIG_FIND_PACKAGES PkgConfig)
    string(APPEND TESRA_CONFIG_PKG_MODULES
           "  pkg_check_modules(${prefix} REQUIRED QUIET IMPORTED_TARGET ${${prefix}_MODULE_NAME})\n")
  elseif(item STREQUAL "Threads::Threads")
    list(APPEND TESRA_PC_FLAGS -pthread)
    list(APPEND TESRA_CONFIG_FIND_PACKAGES Threads)
  elseif(item MATCHES "^([A-Za-z0-9_]+)::")
    list(APPEND TESRA_CONFIG_FIND_PACKAGES ${CMAKE_MATCH_1})
    if(DEFINED TESRA_PKGCONFIG_MODULE_${item})
      list(APPEND TESRA_PC_MODULES ${TESRA_PKGCONFIG_MODULE_${item}})
    else()
      message(WARNING "tesra.pc: no pkg-config module known for ${item}; "
                      "add it to TESRA_PKGCONFIG_MODULE_* in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  elseif(item MATCHES "^-")
    list(APPEND TESRA_PC_FLAGS ${item})
  elseif(NOT item STREQUAL "")
    list(APPEND TESRA_PC_FLAGS -l${item})
  endif()
endforeach()
list(REMOVE_DUPLICATES TESRA_PC_MODULES)
list(REMOVE_DUPLICATES TESRA_PC_FLAGS)
list(REMOVE_DUPLICATES TESRA_CONFIG_FIND_PACKAGES)

# A shared libtesra carries its libraries itself: users link -ltesra alone.
# A static one is C++ code, so a C program linking it also needs the C++
# runtime; nothing is private there, since no link succeeds without them, so
# plain `pkg-config --libs` names them too.
get_target_property(TESRA_LIBRARY_TYPE tesra TYPE)
if(TESRA_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  list(APPEND TESRA_PC_FLAGS -lstdc++ -lm)
  string(REPLACE ";" " " TESRA_PC_REQUIRES "${TESRA_PC_MODULES}")
  string(REPLACE ";" " " TESRA_PC_LIBS " ${TESRA_PC_FLAGS}")
  set(TESRA_CONFIG_DEPENDENCIES "")
  foreach(package IN LISTS TESRA_CONFIG_FIND_PACKAGES)
    string(APPEND TESRA_CONFIG_DEPENDENCIES "  find_dependency(${package})\n")
  endforeach()
  string(APPEND TESRA_CONFIG_DEPENDENCIES "${TESRA_CONFIG_PKG_MODULES}")
else()
  set(TESRA_PC_REQUIRES "")
  set(TESRA_PC_LIBS "")
  set(TESRA_CONFIG_DEPENDENCIES "")
endif()

set(TESRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tesra)

install(TARGETS tesra EXPORT TesraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/engine/tesra.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tesra)
install(EXPORT TesraTargets NAMESPACE Tesra:: DESTINATION ${TESRA_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TesraConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TesraConfig.cmake
                              INSTALL_DESTINATION ${TESRA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TesraConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TesraConfig.cmake ${CMAKE_BINARY_DIR}/TesraConfigVersion.cmake
        DESTINATION ${TESRA_CMAKE_DIR})

# tesra.pc names the prefix given at install time (cmake --install --prefix),
# which may differ from the one the build was configured with.
set(TESRA_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tesra.pc.in ${CMAKE_BINARY_DIR}/tesra.pc.in @ONLY)
install(CODE "configure_file(\"${CMAKE_BINARY_DIR}/tesra.pc.in\" \"${CMAKE_BINARY_DIR}/tesra.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/tesra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The game finds libtesra beside its own installed folders, wherever the
# prefix is.
file(RELATIVE_PATH TESRA_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(nebula-fray PROPERTIES INSTALL_RPATH "$ORIGIN/${TESRA_BIN_TO_LIB}")
install(TARGETS nebula-fray RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/pics DESTINATION ${CMAKE_INSTALL_DATADIR}/nebula-fray
        FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sounds DESTINATION ${CMAKE_INSTALL_DATADIR}/nebula-fray
        FILES_MATCHING PATTERN "*.ogg")
if(TARGET qpkpack)
  install(TARGETS qpkpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
