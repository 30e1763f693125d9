# The hardening flags Debian's packages are built with, from dpkg-buildflags
# where it is there: stack protector, _FORTIFY_SOURCE, RELRO and BIND_NOW
# (PIE is the compiler's default there). Not for sanitized builds, whose
# runtime takes their place, nor for other systems.
option(KV1SNDX_HARDEN "Build with the hardening flags of Debian's dpkg-buildflags" ON)
if(KV1SNDX_HARDEN AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  find_program(KV1SNDX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(KV1SNDX_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${KV1SNDX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # The build type chooses debug information and optimisation itself.
      list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*)$")
      set(kv1sndx_${kind} ${flags})
    endforeach()
  else()
    set(kv1sndx_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(kv1sndx_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(kv1sndx_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  add_compile_options(${kv1sndx_CPPFLAGS} ${kv1sndx_CXXFLAGS})
  add_link_options(${kv1sndx_LDFLAGS})
endif()
