# Read by cpack before it makes a package of the build.
if(CPACK_PATHTRACE_SANITIZED)
  message(FATAL_ERROR
    "pathtrace: a sanitizer build is not packaged: its programs need the "
    "sanitizer runtimes, and the package declares the C library alone. "
    "Package a build without PATHTRACE_SANITIZE and PATHTRACE_FUZZ, such as "
    "the release preset's.")
endif()
