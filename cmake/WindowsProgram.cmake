# The Windows program: ZvTarnwick.exe with its message table and version
# resource, Debian's zlib1.dll beside it, and the zip that carries both.

target_compile_definitions(zvcore PUBLIC UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601)
target_link_libraries(zvcore PUBLIC uuid bcrypt)

set(zv_messages_dir ${CMAKE_CURRENT_BINARY_DIR}/messages)
set(zv_messages_rc ${zv_messages_dir}/ZvTarnwickMessages.rc)
add_custom_command(
  OUTPUT ${zv_messages_rc} ${zv_messages_dir}/ZvTarnwickMessages.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zv_messages_dir}
  COMMAND ${CMAKE_MC_COMPILER} -U -b -h ${zv_messages_dir} -r ${zv_messages_dir}
          ${PROJECT_SOURCE_DIR}/platform/win32/program/ZvTarnwickMessages.mc
  DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/program/ZvTarnwickMessages.mc
  VERBATIM)

add_executable(ZvTarnwick driver/program/GlobalLog.cpp driver/program/WindowsMain.cpp ${zv_messages_rc}
               ${PROJECT_SOURCE_DIR}/platform/win32/program/Version.rc)
set_source_files_properties(${zv_messages_rc} PROPERTIES GENERATED TRUE)
target_include_directories(ZvTarnwick PRIVATE ${zv_messages_dir})
target_link_options(ZvTarnwick PRIVATE -municode)
target_link_libraries(ZvTarnwick PRIVATE zvcore)

set(ZV_ZLIB_DLL /usr/x86_64-w64-mingw32/lib/zlib1.dll CACHE FILEPATH "zlib1.dll shipped with the program")
# Beside the program, as in the zip, so that the tests run it as installed.
add_custom_command(TARGET ZvTarnwick POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/ZvTarnwick.cfg
          $<TARGET_FILE_DIR:ZvTarnwick>/ZvTarnwick.cfg
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/ZvTarnwick-cimv2.cfg
          $<TARGET_FILE_DIR:ZvTarnwick>/ZvTarnwick-cimv2.cfg
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_ZLIB_DLL} $<TARGET_FILE_DIR:ZvTarnwick>/zlib1.dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/README-windows.txt
          $<TARGET_FILE_DIR:ZvTarnwick>/README-windows.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/scripts/windows/register-event-source.cmd
          $<TARGET_FILE_DIR:ZvTarnwick>/register-event-source.cmd
  VERBATIM)

# The zip carries the package's version (cmake/PackageVersion.cmake).
set(ZV_WINDOWS_ZIP ZvTarnwick-${ZV_VERSION}-win64.zip)

# Every text file of the zip with CR LF line ends, and the sample of the
# log settings as the registry editor writes it (UTF-16LE with its mark).
set(zv_stage ${CMAKE_CURRENT_BINARY_DIR}/package)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zv_text ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/windows/windows-text.py)
add_custom_target(windows-package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zv_stage} ${ZV_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zv_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ZvTarnwick> ${ZV_ZLIB_DLL} ${zv_stage}
  COMMAND ${zv_text} ${PROJECT_SOURCE_DIR}/data/ZvTarnwick.cfg ${zv_stage}/ZvTarnwick.cfg
  COMMAND ${zv_text} ${PROJECT_SOURCE_DIR}/data/ZvTarnwick-cimv2.cfg ${zv_stage}/ZvTarnwick-cimv2.cfg
  COMMAND ${zv_text} ${PROJECT_SOURCE_DIR}/data/README-windows.txt ${zv_stage}/README-windows.txt
  COMMAND ${zv_text} ${PROJECT_SOURCE_DIR}/scripts/windows/register-event-source.cmd
          ${zv_stage}/register-event-source.cmd
  COMMAND ${zv_text} --utf16 ${PROJECT_SOURCE_DIR}/data/wbem-settings.reg ${zv_stage}/wbem-settings.reg
  COMMAND ${CMAKE_COMMAND} -E chdir ${zv_stage}
          zip -q -X ${CMAKE_CURRENT_BINARY_DIR}/${ZV_WINDOWS_ZIP} ZvTarnwick.exe zlib1.dll ZvTarnwick.cfg
          ZvTarnwick-cimv2.cfg README-windows.txt register-event-source.cmd wbem-settings.reg
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ZvTarnwick
  VERBATIM)
