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
add_custom_command(TARGET ZvTarnwick POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/ZvTarnwick.cfg
          $<TARGET_FILE_DIR:ZvTarnwick>/ZvTarnwick.cfg
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_ZLIB_DLL} $<TARGET_FILE_DIR:ZvTarnwick>/zlib1.dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/README-windows.txt
          $<TARGET_FILE_DIR:ZvTarnwick>/README-windows.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/scripts/windows/register-event-source.cmd
          $<TARGET_FILE_DIR:ZvTarnwick>/register-event-source.cmd
  VERBATIM)

add_custom_target(windows-package
  COMMAND ${CMAKE_COMMAND} -E rm -f ZvTarnwick-win64.zip
  COMMAND zip -q -X ZvTarnwick-win64.zip ZvTarnwick.exe zlib1.dll ZvTarnwick.cfg README-windows.txt
          register-event-source.cmd
  WORKING_DIRECTORY $<TARGET_FILE_DIR:ZvTarnwick>
  DEPENDS ZvTarnwick
  VERBATIM)
