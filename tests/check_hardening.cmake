# Usage: cmake -DPROGRAM=FILE -DLINKAGE=dynamic|static -DFORTIFIED=fortified|unfortified
#              -DCOMPILE_COMMANDS=FILE [-DVARIADIC_UNFORTIFIED=ON]
#              -P check_hardening.cmake -- OBJECT...
# Passes when PROGRAM is hardened as HACKING.md says (Builds and presets):
# - every OBJECT (each object linked into it, its libraries' included) was
#   compiled, as COMPILE_COMMANDS records it, with the strong stack
#   protector, full control-flow protection (x86 only) and _FORTIFY_SOURCE
#   at level 1 or more under optimisation, none of them taken back by a
#   later flag;
# - and, since a source can still take fortification back itself (an
#   #undef _FORTIFY_SOURCE before its includes), no OBJECT calls a member of
#   the printf family in its unchecked form, as nm reads its undefined
#   symbols: gcc turns every such call into its __*_chk form. With
#   VARIADIC_UNFORTIFIED (clang, which cannot fortify the variadic members
#   in C++) only the v* members are held to it;
# - each function that stack_arrays.txt (beside this script) lists for the
#   source of an OBJECT is defined in it and calls the stack protector's
#   failure routine (__stack_chk_fail, or __stack_chk_fail_local of a
#   32-bit x86 position-independent object), as readelf reads the object's
#   relocations: an attribute can take the canary back from one function
#   whatever the flags say;
# - PROGRAM has read-only relocations (GNU_RELRO), and a dynamic one binds
#   every symbol at start (BIND_NOW);
# - unless said to be unfortified (clang cannot fortify printf in C++),
#   PROGRAM calls fortified C library functions (__*_chk).
cmake_minimum_required(VERSION 3.25)

set(objects)
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND objects "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
set(problems)
if(NOT objects)
  list(APPEND problems "no objects given")
endif()

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGN}: failed (${failed})")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

run(header readelf -hW ${PROGRAM})
string(REGEX MATCH "Machine: +[^\n]*" machine "${header}")
set(x86 OFF)
if(machine MATCHES "X86-64|80386")
  set(x86 ON)
endif()

# The compile command of each object, by the object's absolute path.
file(READ ${COMPILE_COMMANDS} database)
string(JSON entries LENGTH "${database}")
math(EXPR last "${entries} - 1")
foreach(i RANGE ${last})
  string(JSON directory GET "${database}" ${i} directory)
  string(JSON command GET "${database}" ${i} command)
  separate_arguments(arguments UNIX_COMMAND "${command}")
  list(FIND arguments -o at)
  if(at LESS 0)
    continue()
  endif()
  math(EXPR at "${at} + 1")
  list(GET arguments ${at} output)
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${directory}" NORMALIZE)
  set("command_of_${output}" "${arguments}")
endforeach()

# The printf family, each of which the C library has a __*_chk form of.
set(printf_family vprintf vfprintf vdprintf vsprintf vsnprintf vasprintf)
if(NOT VARIADIC_UNFORTIFIED)
  list(APPEND printf_family printf fprintf dprintf sprintf snprintf asprintf)
endif()

foreach(object ${objects})
  cmake_path(NORMAL_PATH object)
  if(NOT DEFINED "command_of_${object}")
    list(APPEND problems "${object}: no compile command in ${COMPILE_COMMANDS}")
    continue()
  endif()
  # The last flag of each kind wins; -D and -U act in order.
  set(protector none)
  set(cf none)
  set(fortify 0)
  set(optimised OFF)
  set(definition OFF)
  # -Wp,A,B hands A and B to the preprocessor, as dpkg-buildflags does.
  set(arguments)
  foreach(argument ${command_of_${object}})
    if(argument MATCHES "^-Wp,(.*)")
      string(REPLACE "," ";" parts "${CMAKE_MATCH_1}")
      list(APPEND arguments ${parts})
    else()
      list(APPEND arguments "${argument}")
    endif()
  endforeach()
  foreach(argument ${arguments})
    if(definition)
      set(argument "-D${argument}")
      set(definition OFF)
    endif()
    if(argument STREQUAL "-D")
      set(definition ON)
    elseif(argument MATCHES "^-fstack-protector(-strong|-all)$")
      set(protector on)
    elseif(argument MATCHES "^-f(no-)?stack-protector")
      set(protector none)
    elseif(argument MATCHES "^-fcf-protection(=full)?$")
      set(cf full)
    elseif(argument MATCHES "^-fcf-protection=")
      set(cf none)
    elseif(argument MATCHES "^-D_FORTIFY_SOURCE=([0-9]+)$")
      set(fortify ${CMAKE_MATCH_1})
    elseif(argument STREQUAL "-D_FORTIFY_SOURCE")
      set(fortify 1)
    elseif(argument MATCHES "^-U_FORTIFY_SOURCE$")
      set(fortify 0)
    elseif(argument STREQUAL "-O0")
      set(optimised OFF)
    elseif(argument MATCHES "^-O")
      set(optimised ON)
    endif()
  endforeach()
  if(NOT protector STREQUAL "on")
    list(APPEND problems "${object}: compiled without -fstack-protector-strong")
  endif()
  if(x86 AND NOT cf STREQUAL "full")
    list(APPEND problems "${object}: compiled without -fcf-protection")
  endif()
  if(fortify LESS 1)
    list(APPEND problems "${object}: compiled without _FORTIFY_SOURCE")
  elseif(NOT optimised)
    list(APPEND problems "${object}: _FORTIFY_SOURCE without optimisation, which it needs")
  else()
    # nm --format=posix: one "NAME TYPE" line per symbol.
    run(undefined nm -u --format=posix ${object})
    string(REGEX REPLACE " [^\n]*" "" undefined "${undefined}")
    string(REPLACE "\n" ";" undefined "${undefined}")
    foreach(function ${printf_family})
      if(function IN_LIST undefined)
        string(CONCAT problem "${object}: calls ${function}, not __${function}_chk, though"
                              " compiled with _FORTIFY_SOURCE=${fortify}")
        list(APPEND problems "${problem}")
      endif()
    endforeach()
  endif()
endforeach()

# stack_arrays.txt: "SOURCE FUNCTION" lines, SOURCE the name of the source
# an object is compiled from (CMake names the object SOURCE.o).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/stack_arrays.txt arrays REGEX "^[^#]")
foreach(object ${objects})
  cmake_path(GET object STEM LAST_ONLY source)
  set(functions)
  foreach(entry ${arrays})
    if(entry MATCHES "^([^ ]+) +([A-Za-z_][A-Za-z_0-9]*)$")
      if(CMAKE_MATCH_1 STREQUAL source)
        list(APPEND functions ${CMAKE_MATCH_2})
      endif()
    else()
      list(APPEND problems "stack_arrays.txt: not a line \"SOURCE FUNCTION\": ${entry}")
    endif()
  endforeach()
  if(NOT functions)
    continue()
  endif()
  # The section of each index.
  run(sections readelf -SW ${object})
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^ \n]+" headers "${sections}")
  foreach(header ${headers})
    string(REGEX MATCH "([0-9]+)\\] (.*)" header "${header}")
    set("section_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endforeach()
  # The calls of the failure routine, as "SECTION OFFSET": a relocation
  # section .rela.NAME (.rel.NAME) applies to the section NAME.
  run(relocations readelf -rW ${object})
  string(REPLACE "\n" ";" relocations "${relocations}")
  set(calls)
  foreach(line ${relocations})
    if(line MATCHES "^Relocation section '\\.rela?(\\.[^']*)'")
      set(target "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *([0-9a-f]+) +[0-9a-f]+ +[A-Za-z0-9_]+ +[0-9a-f]+ +__stack_chk_fail(_local)?( |$)")
      list(APPEND calls "${target} ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # Each listed function by its name, mangled as a function outside any
  # namespace (_Z<length><name>...), or as extern "C", and its parts that
  # the compiler split off (NAME.cold and the like) with it.
  run(symbols readelf -sW ${object})
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(function ${functions})
    string(LENGTH "${function}" length)
    set(defined OFF)
    set(protected OFF)
    foreach(line ${symbols})
      # Num: Value Size FUNC Bind Vis [more] Ndx Name; ppc64el's localentry
      # note puts more words before Ndx, so it is read from the end.
      if(NOT line MATCHES "^ *[0-9]+: ([0-9a-f]+) +(0x[0-9a-f]+|[0-9]+) FUNC .* ([0-9]+) ([^ ]+)$")
        continue()
      endif()
      set(value "0x${CMAKE_MATCH_1}")
      set(size "${CMAKE_MATCH_2}")
      set(index "${CMAKE_MATCH_3}")
      set(name "${CMAKE_MATCH_4}")
      if(NOT name MATCHES "^(_ZL?${length}${function}[^0-9]|${function}$|${function}\\.)")
        continue()
      endif()
      set(defined ON)
      # A Thumb function's value has its lowest bit set.
      math(EXPR start "${value} & ~1")
      math(EXPR end "${start} + ${size}")
      foreach(call ${calls})
        string(REPLACE " " ";" call "${call}")
        list(GET call 0 call_section)
        list(GET call 1 call_offset)
        math(EXPR call_offset "0x${call_offset}")
        if(call_section STREQUAL "${section_${index}}" AND call_offset GREATER_EQUAL start
           AND call_offset LESS end)
          set(protected ON)
        endif()
      endforeach()
    endforeach()
    if(NOT defined)
      string(CONCAT problem "${object}: defines no function ${function}, which stack_arrays.txt"
                            " lists for ${source} as holding a local array")
      list(APPEND problems "${problem}")
    elseif(NOT protected)
      string(CONCAT problem "${object}: ${function} holds a local array and checks no stack"
                            " canary (calls no __stack_chk_fail)")
      list(APPEND problems "${problem}")
    endif()
  endforeach()
endforeach()

run(segments readelf -lW ${PROGRAM})
if(NOT segments MATCHES "GNU_RELRO")
  list(APPEND problems "${PROGRAM}: not linked with -z relro")
endif()
if(LINKAGE STREQUAL "static")
  run(symbols nm ${PROGRAM})
else()
  run(dynamic readelf -dW ${PROGRAM})
  if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW|\\(BIND_NOW\\)")
    list(APPEND problems "${PROGRAM}: not linked with -z now")
  endif()
  run(symbols nm -D ${PROGRAM})
endif()
if(FORTIFIED STREQUAL "fortified" AND NOT symbols MATCHES " __[a-z0-9_]+_chk(@|\n)")
  list(APPEND problems "${PROGRAM}: calls no fortified function (__*_chk)")
endif()

# Each problem on a line of its own, as written (a fatal error's message
# would be wrapped).
if(problems)
  list(JOIN problems "\n" problems)
  message("${problems}")
  message(FATAL_ERROR "${PROGRAM}: not hardened as the build promises")
endif()
list(LENGTH objects count)
set(compiled "-fstack-protector-strong")
if(x86)
  string(APPEND compiled ", -fcf-protection")
endif()
set(linked "relro")
if(NOT LINKAGE STREQUAL "static")
  string(APPEND linked ", now")
endif()
message("${PROGRAM}: ${count} objects compiled with ${compiled} and _FORTIFY_SOURCE,"
        " none calling an unchecked printf; linked with ${linked}; ${FORTIFIED}")
