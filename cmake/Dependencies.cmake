find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavfilter libavutil libswscale libswresample)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The publisher's signatures on update downloads (Ed25519).
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(Threads REQUIRED)

# Qt is only for the desktop program, its dialogs and the uninstaller; the media core never sees it.
find_package(Qt6 COMPONENTS Widgets Network DBus Test QUIET)
if(NOT Qt6_FOUND)
  message(WARNING "Qt 6 not found: the desktop program and the uninstaller are not built")
endif()

find_package(GTest QUIET)

# The media core must never include Qt: a target that links Qt by mistake fails the configure step.
function(brenlow_core_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(TARGET ${name} PROPERTY BRENLOW_CORE TRUE)
endfunction()

function(brenlow_check_core_without_qt)
  foreach(t IN LISTS ARGN)
    get_target_property(libs ${t} LINK_LIBRARIES)
    foreach(l IN LISTS libs)
      if(l MATCHES "^Qt")
        message(FATAL_ERROR "core target ${t} links ${l}: the media core and the task model must stay free of Qt")
      endif()
    endforeach()
  endforeach()
endfunction()
