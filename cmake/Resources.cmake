# Resources of programs and shared libraries.
#
# rv_add_resources(TARGET target SOURCES res.cpp ... [LIBS lib ...] [HOST_RUNTIME])
#
# Call it in the folder that defines the target (a program or a shared library).
#
# The SOURCES declare the target's resources in RV_RESOURCES blocks
# (platform/window/resource_builder.h). They are built, together with a small main, into a
# generator program <target>_resgen that runs at build time and writes the resource blob. The
# blob is assembled into the target in the ELF section ".rvres" (an .incbin, so tools that read
# module files find it without loading the module), and a static constructor registers it with
# the runtime under the module's HMODULE. LIBS are extra libraries the declarations need (a
# tone generator, say). The target is linked with rv_window for that registration call, unless
# HOST_RUNTIME says that the module takes the runtime from the program that loads it.

set(RV_RESGEN_MAIN ${CMAKE_CURRENT_LIST_DIR}/../platform/window/resgen_main.cpp)

function(rv_add_resources)
  cmake_parse_arguments(R "HOST_RUNTIME" "TARGET" "SOURCES;LIBS" ${ARGN})
  if(NOT R_TARGET OR NOT R_SOURCES)
    message(FATAL_ERROR "rv_add_resources needs TARGET and SOURCES")
  endif()
  get_target_property(kind ${R_TARGET} TYPE)
  if(NOT kind MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    # A static library's registration object would be dropped by the linker.
    message(FATAL_ERROR "rv_add_resources: ${R_TARGET} is a ${kind}; resources belong to programs and shared libraries")
  endif()
  string(MAKE_C_IDENTIFIER "${R_TARGET}" symbol)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_resources)
  set(blob ${dir}/resources.bin)

  set(generator ${R_TARGET}_resgen)
  add_executable(${generator} ${R_SOURCES} ${RV_RESGEN_MAIN})
  target_link_libraries(${generator} PRIVATE rv_window ${R_LIBS})
  set_target_properties(${generator} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})

  add_custom_command(OUTPUT ${blob}
    COMMAND ${generator} ${blob}
    DEPENDS ${generator}
    COMMENT "Generating the resources of ${R_TARGET}"
    VERBATIM)

  file(CONFIGURE OUTPUT ${dir}/resources.S @ONLY CONTENT [[
/* The resource blob of @R_TARGET@, generated at build time. */
        .section .rvres,"a",@progbits
        .balign 16
        .globl rv_resources_begin_@symbol@
        .hidden rv_resources_begin_@symbol@
rv_resources_begin_@symbol@:
        .incbin "@blob@"
        .globl rv_resources_end_@symbol@
        .hidden rv_resources_end_@symbol@
rv_resources_end_@symbol@:
        .section .note.GNU-stack,"",@progbits
]])
  file(CONFIGURE OUTPUT ${dir}/register.cpp @ONLY CONTENT [[
// Registers the resources of @R_TARGET@ with the runtime while the module is loaded.
#include "platform/window/resources.h"

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char rv_resources_begin_@symbol@[];
__attribute__((visibility("hidden"))) extern const unsigned char rv_resources_end_@symbol@[];
}

namespace {
struct ModuleResources {
  ModuleResources() {
    rv::res::RegisterModule(rv_resources_begin_@symbol@, rv_resources_begin_@symbol@,
                            static_cast<std::size_t>(rv_resources_end_@symbol@ - rv_resources_begin_@symbol@));
  }
  ~ModuleResources() { rv::res::UnregisterModule(rv_resources_begin_@symbol@); }
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;
};
const ModuleResources g_moduleResources;
}  // namespace
]])
  set_source_files_properties(${dir}/resources.S PROPERTIES OBJECT_DEPENDS ${blob})
  target_sources(${R_TARGET} PRIVATE ${dir}/resources.S ${dir}/register.cpp)
  if(NOT R_HOST_RUNTIME)
    target_link_libraries(${R_TARGET} PRIVATE rv_window)
  endif()
endfunction()
