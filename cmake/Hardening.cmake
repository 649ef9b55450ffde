# Warnings and hardening on every target, in every configuration.
#
# chancela_harden is for the project's own targets only: a warning there
# fails the build, so none can pile up unseen. Code from elsewhere (a library
# built from source) gets no chancela_harden and keeps its own flags. Qt's
# headers come in as system headers and do not warn. A packager whose newer
# compiler warns where this one does not can turn it off.
option(CHANCELA_WERROR "Fail the build on a warning in the project's own code" ON)

function(chancela_harden target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough
    -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  if(CHANCELA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # A fuzz build runs under the same sanitizers as the sanitizer build.
  if(CHANCELA_SANITIZE OR CHANCELA_FUZZ)
    set(sanitized ON)
  endif()
  if(NOT sanitized)
    # _FORTIFY_SOURCE needs optimisation and conflicts with ASan's interceptors.
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -pie)
  endif()
  if(sanitized)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(CHANCELA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  # Qt: no silent narrowing of a QString to const char*.
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII)
endfunction()
