# The suite's install rules, all in one place: included at the end of the
# top CMakeLists.txt, once every target exists.
#
#   bin/                      the programs (the simulator under its training name)
#   lib/oxarxbt/              every shared library of the suite, private to it
#   share/man/man1/           a page per program (packaging/man, gzip -9n)
#   share/doc/oxarxbt/        the READMEs, LICENSE and the Debian copyright file
#   lib/systemd/system/       the units of the two servers (packaging/systemd)
#
# Programs find the libraries through their run path ($ORIGIN/../lib/oxarxbt),
# the libraries find each other through theirs ($ORIGIN). A library loaded by
# name (mesorb, ostrel, grellin, grellan) is loaded by libplatform.so, whose
# run path names its own folder, so the bare name resolves there too.
# `cmake --install <build> --strip` strips the programs and libraries; the
# package build strips through CPack (CPACK_STRIP_FILES, packaging/CPack.cmake).

set(OXAR_INSTALL_PRIVLIBDIR "lib/oxarxbt")
set(OXAR_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/oxarxbt")
set(OXAR_INSTALL_MAN1DIR "${CMAKE_INSTALL_MANDIR}/man1")
set(OXAR_INSTALL_UNITDIR "lib/systemd/system")
# The name the simulator is installed under: it is a training tool, not a
# part of a ship's installation.
set(OXAR_TRAINING_SIM_NAME "oxarxbt-training-sim")

# Program targets; xbtreport's program target is xbtreport_program (its output is named xbtreport).
set(oxar_programs sondrel corvane xbtdrop uplink colpex nembi aclopen)
foreach(optional xbtview xbtreport_program xbtreport)
  if(TARGET ${optional})
    get_target_property(type ${optional} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND oxar_programs ${optional})
    endif()
  endif()
endforeach()
# The programs' installed names (a target's OUTPUT_NAME when it has one).
set(oxar_program_names)
foreach(program ${oxar_programs})
  get_target_property(name ${program} OUTPUT_NAME)
  if(NOT name)
    set(name ${program})
  endif()
  list(APPEND oxar_program_names ${name})
endforeach()

# Every shared library of the suite, wherever it is defined, except those of
# the tests, benchmarks and fuzz targets (folders tests/, bench/, fuzz/).
function(oxar_collect_libraries dir out)
  set(found ${${out}})
  if(NOT dir MATCHES "/(tests|bench|fuzz)(/|$)")
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        list(APPEND found ${target})
      endif()
    endforeach()
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    oxar_collect_libraries("${sub}" found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
set(oxar_libraries)
oxar_collect_libraries("${PROJECT_SOURCE_DIR}" oxar_libraries)
message(STATUS "Installed libraries: ${oxar_libraries}")

# Built with their installed run paths (cmake/Oxar.cmake): the programs look
# in ../lib/oxarxbt (installed), then ../lib (the build tree's lib/, and a
# system folder once installed); the libraries in their own folder.
set_target_properties(${oxar_programs} devsim PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${OXAR_INSTALL_PRIVLIBDIR};$ORIGIN/../lib")
set_target_properties(${oxar_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${oxar_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${oxar_libraries}
  LIBRARY DESTINATION ${OXAR_INSTALL_PRIVLIBDIR}
  NAMELINK_SKIP)
# The simulator keeps its build name (the tests and scripts run bin/devsim);
# installed, it is renamed once its run path has been set and it is stripped.
install(TARGETS devsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RENAME \"\${dir}/devsim\" \"\${dir}/${OXAR_TRAINING_SIM_NAME}\")
  message(STATUS \"Renamed: \${dir}/${OXAR_TRAINING_SIM_NAME}\")
")

# Man pages: one hand-written man(7) source per program in packaging/man,
# compressed at build time. Pages of optional programs only when they are built.
set(oxar_man_sources)
foreach(program ${oxar_program_names} ${OXAR_TRAINING_SIM_NAME})
  set(page "${PROJECT_SOURCE_DIR}/packaging/man/${program}.1")
  if(EXISTS "${page}")
    list(APPEND oxar_man_sources "${page}")
  else()
    message(WARNING "no man page for ${program} (packaging/man/${program}.1)")
  endif()
endforeach()
set(oxar_man_outputs)
foreach(page ${oxar_man_sources})
  get_filename_component(name "${page}" NAME)
  set(out "${CMAKE_BINARY_DIR}/man/${name}.gz")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND gzip -9nc "${page}" > "${out}"
    DEPENDS "${page}" VERBATIM)
  list(APPEND oxar_man_outputs "${out}")
endforeach()
add_custom_target(manpages ALL DEPENDS ${oxar_man_outputs})
install(FILES ${oxar_man_outputs} DESTINATION ${OXAR_INSTALL_MAN1DIR})

# Documentation: the READMEs by folder (README.md, sondrel/README.md as
# README.sondrel.md, ...), the licence, and Debian's machine-readable copyright.
install(FILES README.md LICENSE DESTINATION ${OXAR_INSTALL_DOCDIR})
install(FILES packaging/debian/copyright DESTINATION ${OXAR_INSTALL_DOCDIR})
# The package's changelog, compressed as Debian keeps it (a native package's
# changelog.gz).
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/changelog.gz"
  COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" > "${CMAKE_BINARY_DIR}/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" VERBATIM)
add_custom_target(changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/changelog.gz")
install(FILES "${CMAKE_BINARY_DIR}/changelog.gz" DESTINATION ${OXAR_INSTALL_DOCDIR})
file(GLOB oxar_readmes RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/*/README.md")
foreach(readme ${oxar_readmes})
  get_filename_component(folder "${readme}" DIRECTORY)
  if(folder MATCHES "^(build|packaging|profiles)")
    continue()
  endif()
  install(FILES "${readme}" DESTINATION ${OXAR_INSTALL_DOCDIR} RENAME "README.${folder}.md")
endforeach()
install(FILES docs/platform.md DESTINATION ${OXAR_INSTALL_DOCDIR})

# The servers' systemd units.
install(FILES packaging/systemd/sondrel.service packaging/systemd/corvane.service
  DESTINATION ${OXAR_INSTALL_UNITDIR})

# Build checks of what is installed: the man pages render without a
# warning, systemd accepts the units, an installed tree runs.
if(OXAR_BUILD_TESTS)
  add_test(NAME Packaging.ManPagesRender
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/checks/check-manpages.sh ${oxar_man_sources})
  set_tests_properties(Packaging.ManPagesRender PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
  add_test(NAME Packaging.UnitsVerify
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/checks/check-units.sh
            ${PROJECT_SOURCE_DIR}/packaging/systemd/sondrel.service
            ${PROJECT_SOURCE_DIR}/packaging/systemd/corvane.service)
  set_tests_properties(Packaging.UnitsVerify PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
  # Installed into a scratch prefix, sondrel runs from there with the
  # libraries it loads by name taken from the installed lib/oxarxbt.
  add_test(NAME Packaging.InstallTreeRuns
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/checks/check-install-tree.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Packaging.InstallTreeRuns PROPERTIES TIMEOUT 120)
endif()

include(${PROJECT_SOURCE_DIR}/packaging/CPack.cmake)
